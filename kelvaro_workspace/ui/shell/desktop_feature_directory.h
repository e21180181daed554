#pragma once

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

// The heading row of a desktop page: title over text, an optional action at the right.
class DesktopPageIntro : public QWidget {
    Q_OBJECT
public:
    DesktopPageIntro(const QString &title, const QString &text, QWidget *action = nullptr, QWidget *parent = nullptr);
};

// A glass card of one task: tinted mark, title, text and a button that runs the task.
class DesktopTaskCard : public QWidget {
    Q_OBJECT
public:
    DesktopTaskCard(const QString &title, const QString &text, const QString &actionLabel, char32_t icon,
                    std::function<void()> onPressed, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QPushButton *button() const { return m_button; }

private:
    QString m_title;
    QPushButton *m_button;
};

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
