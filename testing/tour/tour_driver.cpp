#include "testing/tour/tour_driver.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTextStream>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QWindow>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace dez::tour {

namespace {

constexpr int kBeatMs = 16;
// A member gives up on a window that has not answered for this long (KELVARO_TOUR_SILENT_MS for a
// build that runs several times slower than a member's).
qint64 notAnsweringMs()
{
    bool ok = false;
    const qint64 set = qEnvironmentVariableIntValue("KELVARO_TOUR_SILENT_MS", &ok);
    return ok && set > 0 ? set : 5000;
}
// A stall a member notices as the window freezing, not as a slow frame (KELVARO_TOUR_STALL_MS for a
// build that runs several times slower than a member's).
qint64 stallFailsMs()
{
    bool ok = false;
    const qint64 set = qEnvironmentVariableIntValue("KELVARO_TOUR_STALL_MS", &ok);
    return ok && set > 0 ? set : 1000;
}

void say(const QString &line)
{
    std::fprintf(stderr, "tour: %s\n", qPrintable(line));
    std::fflush(stderr);
}

// The page the shell shows now (defined with the walk's finders below).
QWidget *shownPage();

// The program's main window: the widest window shown, not a menu.
QWidget *mainWindow()
{
    QWidget *widest = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->inherits("QMenu") && (!widest || window->width() > widest->width()))
            widest = window;
    }
    return widest;
}

// Processor time the calling thread has used.
qint64 threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

} // namespace

bool reachable(QWidget *widget)
{
    if (!widget->isVisible() || !widget->window()->isVisible() || widget->window()->isMinimized())
        return false;
    return !widget->visibleRegion().isEmpty();
}

QString textOf(QWidget *widget)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    const QVariant text = widget->property("text");
    if (text.isValid())
        return text.toString();
    return QString();
}

QWidget *findShown(const std::function<bool(QWidget *)> &match)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (child->isVisible() && match(child))
                return child;
        }
    }
    return nullptr;
}

QWidget *findVisible(const std::function<bool(QWidget *)> &match)
{
    // The newest top-level first, so a dialog or menu wins over what it covers.
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto window = windows.crbegin(); window != windows.crend(); ++window) {
        if (!(*window)->isVisible())
            continue;
        if (match(*window) && reachable(*window))
            return *window;
        const QList<QWidget *> children = (*window)->findChildren<QWidget *>();
        for (QWidget *child : children) {
            if (match(child) && reachable(child))
                return child;
        }
    }
    return nullptr;
}

QWidget *byName(const QString &objectName)
{
    return findVisible([&](QWidget *w) { return w->objectName() == objectName; });
}

QWidget *byNamePrefix(const QString &prefix)
{
    return findVisible([&](QWidget *w) { return w->objectName().startsWith(prefix); });
}

QWidget *byText(const QString &text)
{
    return findVisible([&](QWidget *w) {
        return textOf(w) == text || w->accessibleName() == text || w->toolTip() == text;
    });
}

TourDriver::TourDriver(QString outFolder, QString signIn)
    : m_out(std::move(outFolder))
{
    const qsizetype space = signIn.indexOf(u' ');
    m_email = signIn.left(space);
    m_password = space < 0 ? QString() : signIn.mid(space + 1);
    m_clock.start();
    QDir().mkpath(m_out);
    qApp->installEventFilter(this);
    m_beat.setTimerType(Qt::PreciseTimer);
    m_beat.setInterval(kBeatMs);
    connect(&m_beat, &QTimer::timeout, this, &TourDriver::beat);
    m_beat.start();
    static pthread_t uiThread;
    uiThread = pthread_self();
    // Where the UI thread is while it holds the window, printed once a stall passes half a second.
    signal(SIGUSR2, [](int) {
        void *frames[48];
        const int n = backtrace(frames, 48);
        static const char head[] = "tour: the UI thread is busy here:\n";
        [[maybe_unused]] const auto written = write(2, head, sizeof head - 1);
        backtrace_symbols_fd(frames, n, 2);
    });
    m_watchdog = std::thread([this] {
        qint64 sampled = -1;
        while (!m_stopping) {
            std::this_thread::sleep_for(100ms);
            if (!m_watching)
                continue;
            const qint64 beat = m_lastBeatShared;
            const qint64 silent = m_clock.elapsed() - beat;
            if (silent > stallFailsMs() && sampled != beat) {
                sampled = beat;
                pthread_kill(uiThread, SIGUSR2);
            }
            if (silent > notAnsweringMs()) {
                std::fprintf(stderr, "tour: FAIL the window stopped answering for %lld ms\n", silent);
                std::fflush(stderr);
                std::_Exit(4);
            }
        }
    });
    m_walk = walk();
}

TourDriver::~TourDriver()
{
    m_stopping = true;
    if (m_watchdog.joinable())
        m_watchdog.join();
}

void TourDriver::beat()
{
    const qint64 now = m_clock.elapsed();
    const qint64 cpu = threadCpuMs();
    if (m_lastBeat > 0 && !m_screen.isEmpty() && !m_paused) {
        m_longestStall = std::max(m_longestStall, now - m_lastBeat - kBeatMs);
        m_longestBusy = std::max(m_longestBusy, cpu - m_lastCpu);
    }
    m_lastBeat = now;
    m_lastCpu = cpu;
    m_lastBeatShared = now;
}

bool TourDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_inputAt >= 0)
        m_paints[watched].append(m_clock.elapsed());
    return false;
}

qint64 TourDriver::paintedSince(QWidget *widget, qint64 since) const
{
    // The widget's own paints and its children's: a window repainting around a pressed button
    // says nothing of the page inside it.
    qint64 first = -1;
    auto look = [&](QObject *o) {
        const auto found = m_paints.constFind(o);
        if (found == m_paints.cend())
            return;
        for (qint64 at : *found) {
            if (at >= since && (first < 0 || at < first))
                first = at;
        }
    };
    look(widget);
    for (QWidget *child : widget->findChildren<QWidget *>())
        look(child);
    return first;
}

void TourDriver::resume()
{
    m_paused = false;
    m_lastBeat = m_clock.elapsed();
    m_lastCpu = threadCpuMs();
}

void TourDriver::fail(const QString &reason)
{
    say(QStringLiteral("FAIL ") + reason);
    picture(QStringLiteral("failed"));
    dumpWidgets();
    std::_Exit(3);
}

void TourDriver::dumpWidgets()
{
    // What the member could see when the tour stopped, for whoever reads why.
    QFile file(m_out + QStringLiteral("/widgets.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    std::function<void(QWidget *, int)> write = [&](QWidget *w, int depth) {
        if (!w->isVisible())
            return;
        out << QString(depth * 2, u' ') << w->metaObject()->className() << ' ' << w->objectName();
        const QString text = textOf(w);
        if (!text.isEmpty())
            out << " \"" << text.left(60) << '"';
        if (!w->accessibleName().isEmpty())
            out << " [" << w->accessibleName() << ']';
        out << '\n';
        for (QObject *child : w->children()) {
            if (auto *cw = qobject_cast<QWidget *>(child))
                write(cw, depth + 1);
        }
    };
    for (QWidget *window : QApplication::topLevelWidgets())
        write(window, 0);
}

QImage TourDriver::picture(const QString &name)
{
    // The tour's own picture taking is not the screen's stall.
    m_paused = true;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // What the member sees: the screen where the program's main window lies (its menus included).
    QRect area;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && !window->inherits("QMenu") && window->frameGeometry().width() > area.width())
            area = window->frameGeometry();
    }
    const QPixmap shot = area.isEmpty() ? screen->grabWindow(0)
                                        : screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
    while (file.endsWith(u'-'))
        file.chop(1);
    const QString path = m_out + u'/' + QStringLiteral("%1-").arg(++m_pictures, 2, 10, QChar(u'0')) + file.toLower()
        + QStringLiteral(".png");
    shot.save(path);
    m_shotOrigin = area.topLeft();
    resume();
    return shot.toImage();
}

QCoro::Task<QWidget *> TourDriver::until(QString what, Finder finder, int timeoutMs, bool fatal)
{
    const qint64 deadline = m_clock.elapsed() + timeoutMs;
    QPointer<TourDriver> self(this);
    while (true) {
        if (QWidget *found = finder())
            co_return found;
        if (m_clock.elapsed() > deadline) {
            if (!fatal)
                co_return nullptr;
            fail(QStringLiteral("waited %1 s for %2").arg(timeoutMs / 1000).arg(what));
        }
        co_await QCoro::sleepFor(20ms);
    }
}

QCoro::Task<> TourDriver::settle()
{
    // The X server answers each fake event before the next request of ours; a sync then a turn of
    // the event loop brings what it sent.
    co_await QCoro::sleepFor(0ms);
    QCoreApplication::processEvents();
}

void TourDriver::click(QWidget *widget)
{
    clickAt(widget, widget->rect().center());
}

void TourDriver::clickAt(QWidget *widget, QPoint local)
{
    m_input.click(widget->mapToGlobal(local));
}

void TourDriver::endScreen()
{
    if (m_screen.isEmpty())
        return;
    // Wall time from the input: a UI thread blocked on a lock or a read freezes the window as
    // surely as one that computes.
    if (m_longestStall > stallFailsMs())
        fail(QStringLiteral("%1 held the UI thread for %2 ms at once (%3 ms of it busy)")
                 .arg(m_screen)
                 .arg(m_longestStall)
                 .arg(m_longestBusy));
    say(QStringLiteral("screen %1: longest stall %2 ms (%3 ms of it busy)").arg(m_screen).arg(m_longestStall).arg(m_longestBusy));
    // A member sees each frame: one with a card below its hint, a widget its layout holds but has
    // not shown yet, or a page gone blank, is a fault of the screen, however soon the next mends it.
    if (!m_frameFaults.isEmpty())
        fail(QStringLiteral("%1 painted a frame before it was laid out (%2 frames looked at): %3")
                 .arg(m_screen)
                 .arg(m_framesLooked)
                 .arg(m_frameFaults.mid(0, 6).join(QStringLiteral("; "))));
    m_screen.clear();
}

QCoro::Task<QWidget *> TourDriver::open(QString screen, std::function<void()> input, Finder ready, int timeoutMs,
                                        bool shownAlready)
{
    endScreen();
    m_paints.clear();
    m_inputAt = m_clock.elapsed();
    // The screen's figures count from the input, the building before its first paint included.
    m_screen = screen;
    m_longestStall = 0;
    m_longestBusy = 0;
    // Every frame from the input to the screen's picture, its first with its data among them, is
    // looked at as it is painted.
    m_probe = std::make_unique<testing::PaintProbe>(mainWindow(), [] { return shownPage(); });
    resume();
    input();
    QPointer<TourDriver> self(this);
    // The last moment the screen was seen without its data: its first paint with the data comes after.
    qint64 notReadyAt = m_inputAt;
    QWidget *shown = nullptr;
    for (const qint64 deadline = m_inputAt + timeoutMs; !(shown = ready());) {
        notReadyAt = m_clock.elapsed();
        if (notReadyAt > deadline)
            fail(QStringLiteral("waited %1 s for %2: the input did nothing").arg(timeoutMs / 1000).arg(screen));
        co_await QCoro::sleepFor(20ms);
    }
    QPointer<QWidget> kept(shown);
    if (shownAlready) {
        // The input changed nothing on show; a paint may not come at all.
        say(QStringLiteral("screen %1: first paint 0 ms after the input (shown already)").arg(screen));
        m_inputAt = -1;
        m_lastShot = picture(screen);
        keepFrames();
        co_return kept.data();
    }
    auto step3 = until(screen + QStringLiteral(" painted"), [this, kept, notReadyAt]() -> QWidget * {
        return kept && paintedSince(kept, notReadyAt) >= 0 ? kept.data() : nullptr;
    }, timeoutMs);
    co_await std::move(step3);
    const qint64 painted = paintedSince(kept, notReadyAt);
    say(QStringLiteral("screen %1: first paint %2 ms after the input").arg(screen).arg(painted - m_inputAt));
    m_inputAt = -1;
    m_lastShot = picture(screen);
    keepFrames();
    co_return kept.data();
}

void TourDriver::keepFrames()
{
    // The frames up to the screen's picture are the screen's: what comes after is the next step's.
    const std::unique_ptr<testing::PaintProbe> probe = std::move(m_probe);
    m_framesLooked = probe ? probe->frames() : 0;
    m_frameFaults = probe ? probe->faults() : QStringList();
}

QCoro::Task<> TourDriver::holdStill(QPointer<QWidget> kept)
{
    // A control found while data still arrives can move before the click lands (a line shown above it):
    // wait until it holds its place for 150 ms, as a member waits for a screen to stop moving, but not past 5 s.
    auto place = [kept] { return kept ? QRect(kept->mapToGlobal(QPoint()), kept->size()) : QRect(); };
    for (const qint64 deadline = m_clock.elapsed() + 5000; kept && m_clock.elapsed() < deadline;) {
        const QRect before = place();
        co_await QCoro::sleepFor(150ms);
        if (place() == before)
            break;
    }
}

QCoro::Task<QWidget *> TourDriver::openByClick(QString screen, Finder target, Finder ready, int timeoutMs)
{
    // A member waits for a greyed-out control to come alive before clicking it: a click on it
    // while it waits (a ticket's Buy before the broker's first quote) does nothing.
    auto step4 = until(screen + QStringLiteral("'s control"), [target]() -> QWidget * {
        QWidget *w = target();
        return w && w->isEnabled() ? w : nullptr;
    }, timeoutMs);
    QWidget *widget = co_await std::move(step4);
    QPointer<QWidget> kept(widget);
    auto still = holdStill(kept);
    co_await std::move(still);
    auto step5 = open(screen, [this, kept] {
        if (kept)
            click(kept);
    }, ready, timeoutMs);
    co_return co_await std::move(step5);
}

QCoro::Task<> TourDriver::walk()
{
    if (!m_input.ready())
        fail(QStringLiteral("no X server with the test extension"));
    auto step6 = until(QStringLiteral("the sign-in page"), [] { return byName(QStringLiteral("auth-email")); }, 180000);
    QWidget *email = co_await std::move(step6);
    m_watching = true;
    m_lastBeatShared = m_clock.elapsed();
    picture(QStringLiteral("sign-in"));
    m_input.focus(email);
    click(email);
    auto step7 = settle();
    co_await std::move(step7);
    m_input.type(m_email);
    m_input.key("Tab");
    m_input.type(m_password);
    auto step8 = open(QStringLiteral("Signed in"), [this] { m_input.key("Return"); },
                  [] { return byName(QStringLiteral("desktop-sidebar")); }, 120000);
    co_await std::move(step8);
    const QString planted = qEnvironmentVariable("KELVARO_TOUR_PLANT");
    if (!planted.isEmpty()) {
        auto planting = plant(planted);
        co_await std::move(planting);
    } else {
        auto step9 = walkWorkspace();
        co_await std::move(step9);
    }
    auto step10 = signOut();
    co_await std::move(step10);
    endScreen();
    say(QStringLiteral("done"));
    m_watching = false;
    quitAsAnInstallerDoes();
}

namespace {

// What shows that a screen is still waiting for its data.
bool loading(QWidget *w)
{
    if (auto *bar = qobject_cast<QProgressBar *>(w))
        return bar->minimum() == 0 && bar->maximum() == 0; // a bar with no end is a wait
    return w->inherits("dez::ReadViewSkeleton") || w->inherits("dez::ChatSpinner") || w->inherits("dez::AcademySpinner")
        || w->inherits("dez::BusyCircle") || w->inherits("dez::PaymentSpinner");
}

bool anyLoading(QWidget *within)
{
    const QList<QWidget *> children = within->findChildren<QWidget *>();
    // A page that shows nothing yet waits for its first answer as surely as one with a spinner.
    const bool empty = std::none_of(children.cbegin(), children.cend(), [](QWidget *w) { return w->isVisible(); });
    return empty || std::any_of(children.cbegin(), children.cend(), [](QWidget *w) { return loading(w) && w->isVisible(); });
}

// The page the shell shows now: the widget its stack shows, or what that slot holds; a screen the
// account's workspace shows instead of the shell (the set-up path) is that screen.
QWidget *shownPage()
{
    QWidget *shell = byName(QStringLiteral("dez-shell"));
    if (!shell) {
        QWidget *workspace = byName(QStringLiteral("account-workspace"));
        if (!workspace)
            return nullptr;
        for (QObject *child : workspace->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && w->isVisible())
                return w;
        }
        return nullptr;
    }
    auto *stack = shell->findChild<QStackedWidget *>();
    if (!stack || !stack->currentWidget())
        return nullptr;
    QWidget *page = stack->currentWidget();
    QWidget *held = nullptr;
    for (QObject *child : page->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (w && w->isVisible()) {
            if (held)
                return page;
            held = w;
        }
    }
    return held ? held : page;
}

QString shownTitle()
{
    QWidget *title = byName(QStringLiteral("desktop-title"));
    return title ? textOf(title) : QString();
}

} // namespace

Finder TourDriver::titled(Finder ready, QString title)
{
    // The page named, not merely another one: the shell's title says so, or a screen shown in
    // place of the shell carries the name in its own heading.
    // Entries whose screen, shown in place of the shell, is headed with its own words.
    static const QHash<QString, QString> headings{{QStringLiteral("Getting started"), QStringLiteral("Set up all Bots")}};
    return [ready, title]() -> QWidget * {
        QWidget *page = ready();
        if (!page)
            return nullptr;
        if (byName(QStringLiteral("dez-shell")))
            return shownTitle() == title ? page : nullptr;
        const QString heading = headings.value(title, title);
        const QList<QWidget *> children = page->findChildren<QWidget *>();
        const bool named = std::any_of(children.cbegin(), children.cend(), [&](QWidget *w) {
            return reachable(w) && textOf(w) == heading;
        });
        return named ? page : nullptr;
    };
}

QImage TourDriver::region(QWidget *widget) const
{
    if (m_lastShot.isNull() || !widget)
        return {};
    const QRect at(widget->mapToGlobal(QPoint()) - m_shotOrigin, widget->size());
    return m_lastShot.copy(at);
}

Finder TourDriver::pageReady(bool changes)
{
    QPointer<QWidget> before(shownPage());
    return [changes, before]() -> QWidget * {
        QWidget *page = shownPage();
        if (!page || (changes && page == before))
            return nullptr;
        return anyLoading(page) ? nullptr : page;
    };
}

namespace {

// True when a click at the widget's centre reaches it, not a widget over it.
bool underThePointer(QWidget *w)
{
    if (!w->visibleRegion().boundingRect().contains(w->rect().center()))
        return false;
    QWidget *hit = QApplication::widgetAt(w->mapToGlobal(w->rect().center()));
    return hit && (hit == w || w->isAncestorOf(hit));
}

} // namespace

QCoro::Task<QWidget *> TourDriver::reach(QString what, Match match)
{
    // A control below the fold is scrolled to with the wheel, as a member does.
    auto step11 = until(what, [match] { return findShown(match); });
    QWidget *w = co_await std::move(step11);
    QPointer<QWidget> kept(w);
    for (int turn = 0; turn < 60 && kept; ++turn) {
        QScrollArea *area = nullptr;
        for (QWidget *p = kept->parentWidget(); p && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea *>(p);
        // A member brings a control wholly into sight before pressing it: one cut by the foot of
        // the view lies on the window's edge, where a press grabs the frame.
        const QRect inView = area ? QRect(kept->mapTo(area->viewport(), QPoint()), kept->size()) : QRect();
        const bool whole = !area || inView.height() > area->viewport()->height() || area->viewport()->rect().contains(inView);
        if (underThePointer(kept) && whole)
            co_return kept.data();
        if (!area)
            break;
        const QPoint inArea = inView.center();
        // Above the middle of the view it comes down, below it goes up, where nothing floats over it.
        const int notches = inArea.y() < area->viewport()->height() / 2 ? 1 : -1;
        const int before = area->verticalScrollBar()->value();
        m_input.wheel(area->viewport()->mapToGlobal(area->viewport()->rect().center()), notches);
        auto step12 = until(what + QStringLiteral(" scrolled towards"), [area = QPointer<QScrollArea>(area), before]() -> QWidget * {
            if (!area)
                return nullptr;
            return area->verticalScrollBar()->value() != before ? area.data() : nullptr;
        }, 3000, false);
        QWidget *moved = co_await std::move(step12);
        if (!moved)
            break; // the view is at its end
    }
    if (!kept)
        fail(what + QStringLiteral(" went away while it was scrolled to"));
    // A brief notice over it goes by itself; the member waits for it.
    auto step13 = until(what + QStringLiteral(" uncovered"), [kept]() -> QWidget * {
        return kept && underThePointer(kept) ? kept.data() : nullptr;
    }, kStepLimitMs, false);
    co_await std::move(step13);
    if (!kept)
        fail(what + QStringLiteral(" went away while it was scrolled to"));
    if (!underThePointer(kept)) {
        QWidget *hit = QApplication::widgetAt(kept->mapToGlobal(kept->rect().center()));
        fail(what + QStringLiteral(" cannot be clicked: ") + (hit ? QString::fromLatin1(hit->metaObject()->className()) + u' ' + hit->objectName() : QStringLiteral("nothing")) + QStringLiteral(" is over it"));
    }
    co_return kept.data();
}

QStringList TourDriver::sidebarEntries()
{
    QStringList labels;
    QWidget *content = byName(QStringLiteral("desktop-sidebar-content"));
    if (!content)
        return labels;
    for (QWidget *w : content->findChildren<QWidget *>()) {
        if (w->inherits("dez::DesktopSidebarEntry") && w->objectName().startsWith(QStringLiteral("sidebar-")))
            labels.append(w->objectName().mid(8));
    }
    return labels;
}

QCoro::Task<> TourDriver::backToShell()
{
    if (byName(QStringLiteral("dez-shell")))
        co_return;
    auto step14 = until(QStringLiteral("a way back to the workspace"), [] {
        return findVisible([](QWidget *w) {
            return w->inherits("QAbstractButton") && w->accessibleName().startsWith(QStringLiteral("Back"));
        });
    });
    QWidget *back = co_await std::move(step14);
    click(back);
    auto step15 = until(QStringLiteral("the workspace again"), [] { return byName(QStringLiteral("dez-shell")); });
    co_await std::move(step15);
}

QCoro::Task<> TourDriver::openSidebar(QString label)
{
    auto step16 = backToShell();
    co_await std::move(step16);
    const QString name = QStringLiteral("sidebar-") + label;
    auto step17 = reach(label, [name](QWidget *w) { return w->objectName() == name; });
    QWidget *entry = co_await std::move(step17);
    QPointer<QWidget> kept(entry);
    auto still = holdStill(kept);
    co_await std::move(still);
    // The page shown already (the first one after signing in) is opened again without changing.
    const bool shown = shownTitle() == label;
    auto step18 = open(label, [this, kept] {
        if (kept)
            click(kept);
    }, titled(pageReady(!shown), label), kStepLimitMs, shown);
    co_await std::move(step18);
}

QCoro::Task<> TourDriver::plant(QString what)
{
    if (what == u"freeze") {
        // Blocked, not busy: a lock or a synchronous read freezes the window just the same.
        const auto held = std::chrono::milliseconds(stallFailsMs() + 1000);
        auto frozen = open(QStringLiteral("Planted freeze"), [held] {
            std::this_thread::sleep_for(held);
            if (QWidget *shell = byName(QStringLiteral("dez-shell")))
                shell->update();
        }, [] { return byName(QStringLiteral("dez-shell")); });
        co_await std::move(frozen);
        endScreen();
        co_return;
    }
    // A connection to a port nobody listens on, datagrams to an unheard port and to QUIC's, a
    // name lookup, and two watched warnings, one of them sharing its line with other output.
    auto *tcp = new QTcpSocket(this);
    tcp->connectToHost(QHostAddress(QStringLiteral("203.0.113.7")), 8443);
    QUdpSocket udp;
    udp.writeDatagram(QByteArray("planted"), QHostAddress(QStringLiteral("198.51.100.7")), 5000);
    udp.writeDatagram(QByteArray("planted"), QHostAddress(QStringLiteral("198.51.100.7")), 443);
    QHostInfo::lookupHost(QStringLiteral("planted.example"), this, [](const QHostInfo &) {});
    qWarning("QObject::startTimer: Timers cannot be started from another thread");
    std::fprintf(stderr, "planted output without its line break ");
    qWarning("QPixmap: It is not safe to use pixmaps outside the GUI thread");
    QPointer<QTcpSocket> refused(tcp);
    auto answered = until(QStringLiteral("the planted connection to be refused"), [refused]() -> QWidget * {
        return refused && refused->state() == QAbstractSocket::UnconnectedState ? byName(QStringLiteral("dez-shell")) : nullptr;
    });
    co_await std::move(answered);
}

void TourDriver::quitAsAnInstallerDoes()
{
    // The program's own way to end from outside: the quit-for-update message on this user's socket.
    const QString name = QStringLiteral("ZuzovizIze.QuitForUpdate.v1");
    const QString path = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/kelvaro-dez-")
        + QString::number(::getuid()) + u'/' + name;
    auto *socket = new QLocalSocket(this);
    socket->connectToServer(path);
    if (!socket->waitForConnected(5000))
        fail(QStringLiteral("the program's quit message has no listener at ") + path);
    socket->write(name.toUtf8() + '\n');
    socket->flush();
}

QCoro::Task<> TourDriver::walkWorkspace()
{
    const QStringList entries = sidebarEntries();
    if (entries.isEmpty())
        fail(QStringLiteral("the sidebar has no entries"));
    say(QStringLiteral("sidebar: ") + entries.join(QStringLiteral(", ")));
    for (const QString &label : entries) {
        if (label == u"Terminal" || label == u"Order Flow Studio" || label == u"Kelvaro Feed")
            continue; // walked below with their own steps
        auto step19 = openSidebar(label);
        co_await std::move(step19);
    }
    auto step20 = backToShell();
    co_await std::move(step20);
    auto step21 = walkFeatures();
    co_await std::move(step21);
    auto step22 = walkFeed();
    co_await std::move(step22);
    auto step23 = walkChat();
    co_await std::move(step23);
    auto step24 = walkHeader();
    co_await std::move(step24);
    auto step25 = walkOrderFlow();
    co_await std::move(step25);
    auto step26 = walkTerminal();
    co_await std::move(step26);
}

QCoro::Task<> TourDriver::walkFeatures()
{
    auto step27 = openSidebar(QStringLiteral("All features"));
    co_await std::move(step27);
    QStringList titles;
    for (QWidget *card : byName(QStringLiteral("desktop-feature-directory"))->findChildren<QWidget *>(QStringLiteral("desktop-task-card")))
        titles.append(card->accessibleName());
    for (const QString &title : std::as_const(titles)) {
        if (!byName(QStringLiteral("desktop-feature-directory"))) {
            auto step28 = openSidebar(QStringLiteral("All features"));
            co_await std::move(step28);
        }
        auto step29 = reach(title, [title](QWidget *w) {
            if (w->objectName() != u"desktop-task-card-action")
                return false;
            QWidget *card = w->parentWidget();
            while (card && card->objectName() != u"desktop-task-card")
                card = card->parentWidget();
            return card && card->accessibleName() == title;
        });
        QWidget *card = co_await std::move(step29);
        QPointer<QWidget> kept(card);
        auto still = holdStill(kept);
        co_await std::move(still);
        auto step30 = open(QStringLiteral("All features · ") + title, [this, kept] {
            if (kept)
                click(kept);
        }, titled(pageReady(true), title));
        co_await std::move(step30);
        auto step31 = backToShell();
        co_await std::move(step31);
    }
}

QCoro::Task<> TourDriver::walkFeed()
{
    auto step32 = openSidebar(QStringLiteral("Kelvaro Feed"));
    co_await std::move(step32);
    auto step33 = reach(QStringLiteral("a story"), [](QWidget *w) {
        const QString name = w->objectName();
        return name.startsWith(QStringLiteral("feed-story-")) && name != u"feed-story-mine" && name != u"feed-story-hint"
            && !name.startsWith(QStringLiteral("feed-story-add")) && name != u"feed-story-picture"
            && name != u"feed-story-ring" && name != u"feed-story-play" && w->parentWidget()
            && w->parentWidget()->objectName() != u"feed-stories";
    });
    QWidget *story = co_await std::move(step33);
    QPointer<QWidget> kept(story);
    auto step34 = open(QStringLiteral("Story viewer"), [this, kept] {
        if (kept)
            click(kept);
    }, [] { return findVisible([](QWidget *w) { return w->inherits("dez::FeedStoryViewer"); }); });
    co_await std::move(step34);
    m_input.key("Escape");
    auto step35 = until(QStringLiteral("the story viewer to close"), [] {
        return findVisible([](QWidget *w) { return w->inherits("dez::FeedStoryViewer"); }) ? nullptr : byName(QStringLiteral("dez-shell"));
    });
    co_await std::move(step35);
}

QCoro::Task<> TourDriver::walkChat()
{
    auto step36 = openByClick(QStringLiteral("Chat panel"), [] { return byName(QStringLiteral("desktop-chat")); },
                         [] {
                             QWidget *panel = byName(QStringLiteral("chat-panel"));
                             return panel && !anyLoading(panel) ? panel : nullptr;
                         });
    co_await std::move(step36);
    // The first conversation with a member in the list.
    auto step37 = reach(QStringLiteral("a conversation"), [](QWidget *w) {
        if (!w->objectName().startsWith(QStringLiteral("chat-item-peer:")))
            return false;
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (p->objectName() == u"chat-panel")
                return true;
        }
        return false;
    });
    QWidget *row = co_await std::move(step37);
    QPointer<QWidget> kept(row);
    auto step38 = open(QStringLiteral("Conversation"), [this, kept] {
        if (kept)
            click(kept);
    }, [] { return byNamePrefix(QStringLiteral("chat-window-")); });
    QWidget *window = co_await std::move(step38);
    QPointer<QWidget> conversation(window);
    auto step39 = until(QStringLiteral("the conversation's composer"), [conversation]() -> QWidget * {
        if (!conversation)
            return nullptr;
        for (QWidget *w : conversation->findChildren<QWidget *>()) {
            if ((w->inherits("QLineEdit") || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit")) && reachable(w))
                return w;
        }
        return nullptr;
    });
    QWidget *composer = co_await std::move(step39);
    m_input.focus(composer);
    click(composer);
    auto step40 = settle();
    co_await std::move(step40);
    const QString message = QStringLiteral("Hello from the tour");
    m_input.type(message);
    auto step41 = open(QStringLiteral("Conversation · sent"), [this] { m_input.key("Return"); }, [conversation, message]() -> QWidget * {
        if (!conversation)
            return nullptr;
        for (QWidget *w : conversation->findChildren<QWidget *>()) {
            if (textOf(w) == message && reachable(w))
                return w;
        }
        return nullptr;
    });
    co_await std::move(step41);
    // scripts/tour checks that the double heard it, not only that the conversation drew it.
    say(QStringLiteral("sent chat message ") + message);
}

QCoro::Task<> TourDriver::walkHeader()
{
    // The conversation window closes first, as a member would before going on.
    if (QWidget *window = byNamePrefix(QStringLiteral("chat-window-"))) {
        QPointer<QWidget> conversation(window);
        QWidget *close = findVisible([conversation](QWidget *w) {
            return conversation && conversation->isAncestorOf(w) && w->inherits("QAbstractButton")
                && (w->accessibleName().startsWith(QStringLiteral("Close")) || w->toolTip().startsWith(QStringLiteral("Close")));
        });
        if (close) {
            click(close);
            auto step42 = until(QStringLiteral("the conversation window to close"), [] {
                return byNamePrefix(QStringLiteral("chat-window-")) ? nullptr : byName(QStringLiteral("dez-shell"));
            });
            co_await std::move(step42);
        }
    }
    auto step43 = openByClick(QStringLiteral("Notifications"), [] { return byName(QStringLiteral("desktop-notifications")); },
                         pageReady(true));
    co_await std::move(step43);
    auto step44 = openByClick(QStringLiteral("Kelvaro menu"), [] { return byName(QStringLiteral("desktop-brand")); },
                         [] { return byName(QStringLiteral("dez-menu")); });
    co_await std::move(step44);
    m_input.key("Escape");
    auto step45 = until(QStringLiteral("the Kelvaro menu to close"), [] {
        return byName(QStringLiteral("dez-menu")) ? nullptr : byName(QStringLiteral("dez-shell"));
    });
    co_await std::move(step45);
    auto step46 = openByClick(QStringLiteral("Account menu"), [] { return byName(QStringLiteral("desktop-account-selector")); },
                         [] { return byName(QStringLiteral("desktop-account-menu")); });
    co_await std::move(step46);
    m_input.key("Escape");
    auto step47 = until(QStringLiteral("the account menu to close"), [] {
        return byName(QStringLiteral("desktop-account-menu")) ? nullptr : byName(QStringLiteral("dez-shell"));
    });
    co_await std::move(step47);
}

QCoro::Task<> TourDriver::walkOrderFlow()
{
    auto step48 = openSidebar(QStringLiteral("Order Flow Studio"));
    co_await std::move(step48);
    QImage before;
    for (const char *mode : {"footprint", "heatmap", "combined"}) {
        const QString name = QString::fromLatin1(mode);
        const qint64 clicked = m_clock.elapsed();
        // The chart in the mode asked for, painted after the click.
        auto step49 = openByClick(QStringLiteral("Order Flow Studio · ") + name,
                             [name] { return byName(QStringLiteral("flow-mode-") + name); },
                             [this, name, clicked]() -> QWidget * {
                                 QWidget *area = byName(QStringLiteral("flow-chart-area"));
                                 if (!area)
                                     return nullptr;
                                 for (QWidget *w : area->findChildren<QWidget *>()) {
                                     if (w->inherits("dez::flow::FlowChart") && reachable(w) && w->property("mode").toString() == name
                                         && paintedSince(w, clicked) >= 0)
                                         return w;
                                 }
                                 return nullptr;
                             });
        QWidget *chart = co_await std::move(step49);
        const QImage now = region(chart);
        if (!before.isNull() && now == before)
            fail(QStringLiteral("Order Flow Studio in ") + name + QStringLiteral(" mode draws the same picture as before"));
        before = now;
    }
}

QCoro::Task<> TourDriver::walkTerminal()
{
    auto step50 = openSidebar(QStringLiteral("Terminal"));
    co_await std::move(step50);
    auto step51 = until(QStringLiteral("the terminal's chart"), [] {
        return findShown([](QWidget *w) { return w->objectName() == u"native-chart-candidate"; });
    });
    QWidget *chart = co_await std::move(step51);
    QPointer<QWidget> area(chart);
    const QPoint middle = area->mapToGlobal(area->rect().center());
    // Each gesture shows when the chart's range moved and the chart painted it.
    auto moved = [this, area](const char *property) -> Finder {
        const double before = area ? area->property(property).toDouble() : 0;
        const qint64 since = m_clock.elapsed();
        return [this, area, property, before, since]() -> QWidget * {
            if (!area || area->property(property).toDouble() == before || paintedSince(area, since) < 0)
                return nullptr;
            return area.data();
        };
    };
    auto step52 = open(QStringLiteral("Terminal · zoomed"), [this, middle] { m_input.wheel(middle, 3); }, moved("visibleBars"));
    co_await std::move(step52);
    auto step53 = open(QStringLiteral("Terminal · panned"), [this, middle] {
        m_input.move(middle);
        m_input.press();
        for (int step = 1; step <= 10; ++step)
            m_input.move(middle + QPoint(-20 * step, 0));
        m_input.release();
    }, moved("rightOffset"));
    co_await std::move(step53);

    // A trend line: the Lines group's menu, its first tool, then the line's two ends on the chart.
    auto step54 = openByClick(QStringLiteral("Terminal · drawing tools"), [] { return byName(QStringLiteral("drawing-tool-group:Lines")); },
                         [] { return findVisible([](QWidget *w) { return w->inherits("QMenu"); }); });
    co_await std::move(step54);
    auto *menu = qobject_cast<QMenu *>(findVisible([](QWidget *w) { return w->inherits("QMenu"); }));
    QAction *trend = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->objectName() == u"drawing-tool:trend_line")
            trend = action;
    }
    if (!trend)
        fail(QStringLiteral("the Lines menu has no trend line"));
    m_input.click(menu->mapToGlobal(menu->actionGeometry(trend).center()));
    auto step55 = until(QStringLiteral("the drawing menu to close"), [] {
        return findVisible([](QWidget *w) { return w->inherits("QMenu"); }) ? nullptr : byName(QStringLiteral("native-chart-candidate"));
    });
    co_await std::move(step55);
    auto step56 = open(QStringLiteral("Terminal · trend line"), [this, middle] {
        m_input.click(middle + QPoint(-150, 60));
        m_input.click(middle + QPoint(120, -40));
    }, [] { return byName(QStringLiteral("native-drawing-selection-toolbar")); });
    co_await std::move(step56);

    // The order ticket beside the chart, and the review of a buy; the review is cancelled, never confirmed.
    if (!byName(QStringLiteral("quick-trade-buy"))) {
        auto step57 = openByClick(QStringLiteral("Terminal · order ticket"), [] { return byName(QStringLiteral("terminal-order-ticket")); },
                             [] { return byName(QStringLiteral("quick-trade-buy")); });
        co_await std::move(step57);
    }
    auto step58 = openByClick(QStringLiteral("Terminal · order review"), [] { return byName(QStringLiteral("quick-trade-buy")); },
                         [] { return byName(QStringLiteral("chart-review-confirm")); });
    co_await std::move(step58);
    auto step59 = openByClick(QStringLiteral("Terminal · review cancelled"), [] { return byName(QStringLiteral("chart-review-cancel")); },
                         [] { return byName(QStringLiteral("chart-review")) ? nullptr : byName(QStringLiteral("quick-trade-buy")); });
    co_await std::move(step59);
}

QCoro::Task<> TourDriver::signOut()
{
    auto step60 = openSidebar(QStringLiteral("All features"));
    co_await std::move(step60);
    // The directory keeps the place the member left it at: its sign-out may lie above the view.
    auto toSignOut = reach(QStringLiteral("Sign out"), [](QWidget *w) { return w->objectName() == u"feature-directory-sign-out"; });
    co_await std::move(toSignOut);
    auto step61 = openByClick(QStringLiteral("Signed out"), [] { return byName(QStringLiteral("feature-directory-sign-out")); },
                         [] { return byName(QStringLiteral("auth-email")); });
    co_await std::move(step61);
}

} // namespace dez::tour

namespace {

QtMessageHandler previousHandler = nullptr;

// A painting, widget, connection or layout warning fails the tour; where it came from helps mend it.
void tellWhere(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
    // The same prefixes scripts/tour watches, less its allowed list.
    static const QStringList watched{QStringLiteral("QPainter::"), QStringLiteral("QWidget::"),
                                     QStringLiteral("QWidgetEffectSourcePrivate::"), QStringLiteral("QObject::connect"),
                                     QStringLiteral("QObject::startTimer"), QStringLiteral("QObject::killTimer"),
                                     QStringLiteral("QObject: Cannot create children"), QStringLiteral("QObject::setParent"),
                                     QStringLiteral("QPaintDevice:"), QStringLiteral("QBackingStore::"),
                                     QStringLiteral("QPixmap: It is not safe"), QStringLiteral("QLayout"),
                                     QStringLiteral("QBoxLayout"), QStringLiteral("QGridLayout"), QStringLiteral("QFormLayout"),
                                     QStringLiteral("QStackedWidget::"), QStringLiteral("QMetaObject::invokeMethod")};
    static const QStringList allowed = [] {
        QStringList prefixes;
        QFile file(qEnvironmentVariable("KELVARO_TOUR_ALLOWED_WARNINGS"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
                const QString prefix = line.section(u'\t', 0, 0);
                if (!prefix.isEmpty() && !prefix.startsWith(u'#'))
                    prefixes.append(prefix);
            }
        }
        return prefixes;
    }();
    auto starts = [&](const QStringList &list) {
        return std::any_of(list.cbegin(), list.cend(), [&](const QString &w) { return message.startsWith(w); });
    };
    if ((type != QtWarningMsg && type != QtCriticalMsg) || !starts(watched) || starts(allowed))
        return;
    void *frames[40];
    const int n = backtrace(frames, 40);
    std::fprintf(stderr, "tour: the warning above came from:\n");
    std::fflush(stderr);
    backtrace_symbols_fd(frames, n, 2);
}

// Runs once the application object exists; the library does nothing unless the tour asked for it.
void startTour()
{
    const QString out = qEnvironmentVariable("KELVARO_TOUR_OUT");
    if (out.isEmpty())
        return;
    previousHandler = qInstallMessageHandler(tellWhere);
    // The walk starts from the event loop, once the program has made its window.
    QTimer::singleShot(0, qApp, [out] {
        new dez::tour::TourDriver(out, qEnvironmentVariable("KELVARO_TOUR_SIGN_IN"));
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startTour)
