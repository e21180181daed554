#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace dez {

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

} // namespace dez
