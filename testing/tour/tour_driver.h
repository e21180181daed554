#pragma once

#include "testing/paint_probe.h"
#include "testing/tour/tour_input.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace dez::tour {

// Finds the widget a step waits for; nullptr while it is not there yet.
using Finder = std::function<QWidget *()>;
using Match = std::function<bool(QWidget *)>;

// Widgets a member can see and reach: shown, in a shown window, not scrolled or clipped away.
QWidget *findVisible(const std::function<bool(QWidget *)> &match);
// Shown, though perhaps scrolled out of view.
QWidget *findShown(const std::function<bool(QWidget *)> &match);
QWidget *byName(const QString &objectName);
QWidget *byNamePrefix(const QString &prefix);
// A widget whose text, accessible name or tool tip is `text`.
QWidget *byText(const QString &text);
QString textOf(QWidget *widget);
bool reachable(QWidget *widget);

// The walk through the running program, and its figures.
class TourDriver : public QObject {
    Q_OBJECT
public:
    explicit TourDriver(QString outFolder, QString signIn);
    ~TourDriver() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> walk();
    QCoro::Task<> walkWorkspace();
    QCoro::Task<> walkFeatures();
    QCoro::Task<> walkFeed();
    QCoro::Task<> walkTerminal();
    QCoro::Task<> walkOrderFlow();
    QCoro::Task<> walkChat();
    QCoro::Task<> walkHeader();
    QCoro::Task<> signOut();
    void quitAsAnInstallerDoes();
    QCoro::Task<> openSidebar(QString label);
    // From a screen shown in place of the shell, its back button.
    QCoro::Task<> backToShell();
    QStringList sidebarEntries();
    // The page the shell shows once it no longer waits for its data; with `changes`, only a page
    // other than the one shown now.
    Finder pageReady(bool changes);
    // `ready`, once the page shown carries `title`.
    Finder titled(Finder ready, QString title);
    // Waits for the widget, then scrolls it into view with the wheel.
    QCoro::Task<QWidget *> reach(QString what, Match match);

    // A step's limit only ends a wait for a screen that never comes; a loaded machine is slow, so
    // it is far above what a healthy screen takes there.
    static constexpr int kStepLimitMs = 120000;
    // Waits, through the event loop, until `finder` gives a widget; fails the tour after `timeoutMs`.
    QCoro::Task<QWidget *> until(QString what, Finder finder, int timeoutMs = kStepLimitMs, bool fatal = true);
    // Lets the events already queued (the X server's replies to the input just sent) arrive.
    QCoro::Task<> settle();
    // A click (or any input) that opens a screen: starts its stall figure, waits for the widget
    // that shows its data and for that widget's first paint since it was last seen waiting, and
    // takes the screen's picture. An input that brings nothing fails.
    // A page shown already before the input has nothing new to paint: its first paint is the one it has.
    QCoro::Task<QWidget *> open(QString screen, std::function<void()> input, Finder ready, int timeoutMs = kStepLimitMs,
                                bool shownAlready = false);
    // Keeps what the frames painted since the screen's input showed; endScreen judges them.
    void keepFrames();
    // Waits until the control stops moving, as a member waits before clicking.
    QCoro::Task<> holdStill(QPointer<QWidget> kept);
    // The first paint of the widget or of a widget inside it at or after `since`; -1 when none.
    qint64 paintedSince(QWidget *widget, qint64 since) const;
    // The widget as the last picture shows it.
    QImage region(QWidget *widget) const;
    void resume();
    // Freezes the window, reaches for other addresses or prints a watched warning, when the
    // tour is asked to show that its own rules catch these.
    QCoro::Task<> plant(QString what);
    QCoro::Task<QWidget *> openByClick(QString screen, Finder target, Finder ready, int timeoutMs = kStepLimitMs);
    void click(QWidget *widget);
    void clickAt(QWidget *widget, QPoint local);
    void endScreen();
    QImage picture(const QString &name);
    void dumpWidgets();
    [[noreturn]] void fail(const QString &reason);
    void beat();

    QString m_out;
    QString m_email;
    QString m_password;
    TourInput m_input;
    QElapsedTimer m_clock;
    QTimer m_beat;
    qint64 m_lastBeat = 0;
    std::atomic<qint64> m_lastBeatShared{0};
    std::atomic<bool> m_watching{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_watchdog;
    QString m_screen;
    qint64 m_longestStall = 0;
    qint64 m_longestBusy = 0;
    qint64 m_lastCpu = 0;
    qint64 m_inputAt = -1;
    QHash<QObject *, QList<qint64>> m_paints;
    std::unique_ptr<testing::PaintProbe> m_probe;
    QStringList m_frameFaults;
    int m_framesLooked = 0;
    bool m_paused = false;
    QImage m_lastShot;
    QPoint m_shotOrigin;
    int m_pictures = 0;
    QCoro::Task<> m_walk;
};

} // namespace dez::tour
