#pragma once

#include "kelvaro_workspace/core/social/trader_follows.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QDialog;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {

class DezStore;

// A centred note of an empty or missing list: an icon in a soft accent circle, a title, an
// optional text and an optional outlined action.
class TraderListNote : public QWidget {
    Q_OBJECT
public:
    TraderListNote(char32_t icon, const QString &title, const QString &text, const QString &actionLabel,
                   std::function<void()> onAction, QWidget *parent = nullptr);
};

// One member of a list: the picture, the name with the founder's seal or the team mark, "You" for
// the member's own row, the handle and the relation, and a compact follow button.
class TraderRow : public QWidget {
    Q_OBJECT
public:
    TraderRow(DezStore *store, TraderBrief brief, std::function<void()> onTap, QWidget *parent = nullptr);
    const TraderBrief &brief() const { return m_brief; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TraderBrief m_brief;
    std::function<void()> m_onTap;
};

// The paged list of a member's followers, or of the members they follow. A page read for another
// member of the store than the one it was opened for is dropped.
class TraderListView : public QWidget {
    Q_OBJECT
public:
    TraderListView(DezStore *store, QString traderId, bool followers, QWidget *parent = nullptr);

    // Opens a member's profile from a row; unset leaves the rows inert.
    std::function<void(const QString &traderId)> onOpenTrader;

    const QList<TraderBrief> &items() const { return m_items; }
    const QString &before() const { return m_before; }
    const QString &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool loaded() const { return m_loaded; }
    bool current() const;
    QCoro::Task<> load(bool append = false);

private:
    static QCoro::Task<> read(QPointer<TraderListView> self, bool append);
    void rebuild();
    void near();

    QPointer<DezStore> m_store;
    QString m_traderId;
    bool m_followers;
    QString m_owner;
    QList<TraderBrief> m_items;
    QString m_before;
    QString m_error;
    bool m_loading = true;
    bool m_loaded = false;
    QProgressBar *m_progress;
    QScrollArea *m_scroll;
};

// A dialog window of the social screens: a header with the title (or a given header view) and
// a close button, a line, and the body; it has its own snack-bar area. Its box is the screen less
// 56 by the screen less 80, kept within 300 to maxWidth by 280 to maxHeight.
class SocialWindow : public QWidget {
    Q_OBJECT
public:
    SocialWindow(const QString &title, QWidget *body, int maxWidth, int maxHeight, QWidget *header = nullptr,
                 QWidget *parent = nullptr);
    static QSize boxFor(const QSize &screen, int maxWidth, int maxHeight);
};

// Opens the followers ("Followers") or the follows ("Following") of a member in a window; nothing
// for an empty id. The window is modal and closes with its close button.
QDialog *openTraderList(QWidget *context, DezStore *store, const QString &traderId, bool followers,
                        std::function<void(const QString &traderId)> openTrader = {});

} // namespace dez
