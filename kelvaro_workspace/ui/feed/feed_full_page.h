#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QDialog;
class QScrollArea;

namespace dez {

class DezPageStack;
class FeedGlyphButton;

// The frame of the feed's full-screen views: a top bar with Close, the title and an optional
// action, the body in a centred reading column, an optional bottom bar, and Escape to close.
class FeedFullPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumn = 680;

    struct Parts {
        QString title;
        QWidget *titleView = nullptr;
        QWidget *action = nullptr;
        QWidget *body = nullptr;
        QWidget *bottomBar = nullptr;
        bool busy = false;
        bool scrolls = true;
    };

    explicit FeedFullPage(Parts parts, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    // While busy (a send or an upload runs) neither Close nor Escape leaves the page.
    void setBusy(bool busy);
    FeedGlyphButton *closeButton() const { return m_close; }
    QScrollArea *scroll() const { return m_scroll; }
    QWidget *body() const { return m_body; }
    // Pops the page's route with no result, unless busy; false when it stayed.
    bool leave();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_busy;
    FeedGlyphButton *m_close;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body;
};

// Pushes a full page over the whole workspace, keeping the opener's theme; completes with the
// route's result once the page is closed.
QCoro::Task<QVariant> openFeedFull(QWidget *context, std::function<QWidget *()> builder);

// A modal window over the workspace that holds the context. It lies in the workspace's own tree
// (on the page that holds the context), so what a view finds by looking up from inside it (the
// page stack, the workspace navigation, the chat, the theme) is what the opener found. While a
// page pushed later on the outermost stack lies over the window, the window steps aside, and it
// comes back when that page closes.
QDialog *feedWorkspaceWindow(QWidget *context);
// Closes the windows of feedWorkspaceWindow over the stack's workspace, shown or stepped aside.
void closeFeedWorkspaceWindows(DezPageStack *stack);

} // namespace dez
