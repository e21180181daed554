#pragma once

#include "kelvaro_workspace/ui/kit/desktop_page_intro.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class DezText;

struct DesktopFeature {
    QString group;
    QString title;
    QString text;
    QString path;
    char32_t icon = 0;
};

// The workspace's "All features" page on desktop layouts: the features by task, with a search.
class DesktopFeatureDirectory : public QWidget {
    Q_OBJECT
public:
    using Open = std::function<void(const QString &title, const QString &path)>;

    static const QList<DesktopFeature> &features();
    // The features whose path this build offers.
    static QList<DesktopFeature> availableFeatures();
    // The available features of a group that match the query (trimmed, any case), in table order.
    static QList<DesktopFeature> matching(const QString &group, const QString &query);
    static const QStringList &groups();

    DesktopFeatureDirectory(Open onOpen, std::function<void()> onSignOut, bool preview, QWidget *parent = nullptr);

    QString query() const { return m_query; }
    QLineEdit *searchField() const { return m_search; }
    QPushButton *signOutButton() const { return m_signOut; }
    // The cards on show, in order.
    QList<DesktopTaskCard *> cards() const;

private:
    void rebuild();

    Open m_onOpen;
    std::function<void()> m_onSignOut;
    QString m_query;
    QLineEdit *m_search;
    QPushButton *m_signOut;
    QVBoxLayout *m_groupsLayout;
    QPointer<QWidget> m_groups;
};

} // namespace dez
