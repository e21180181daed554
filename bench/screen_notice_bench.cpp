// A notification that changes nothing on the heaviest screens: the Terminal tab, Kelvaro Feed,
// Order Flow Studio and My Account (the member's own profile), each in a 1280×800 window over the demo's data for the demo member
// (the server double runs in a child process of this program, so its work is not counted). Each
// notice that arrives in normal use without changing what the screen shows: the store's changed()
// with the same data; on the terminal a quote at the price it shows; on the feed a chat typing
// frame (the chat controller's changed()) and a like count that is already shown; on the studio
// the controller's clock tick and a book frame with the book it shows; on My Account the store's
// changed() with the views it reads as they were (every other view's answer brings one), and an
// answer that changes one of its parts (the own posts told again with a like more). The figure is the UI
// thread's processor time from the notice until the posted work it set off (layouts, the paint
// of what it marked dirty) is done. Beside it, the baseline: the screen's first build
// (construct, show, first paint once its data has arrived), measured in the same run.
// Budget: a notice at most 1 ms of UI-thread work (an input event's), held on the median; the
// slowest notice is printed beside it. The first build of the Terminal tab, Kelvaro Feed and Order
// Flow Studio at most 50 ms, of My Account at most 100 ms (a screen's whole opening), also held
// on the median; My Account's answer for one part at most 16 ms, a frame. The feed's story
// viewer, opened on a story already read, at most 16 ms from its making to its story painted
// with its picture, held on the median; a frame of its opening (the story laid out and drawn at
// the size its route grows it to) at most 8 ms, held on the median, the slowest printed beside it.
// The Terminal tab chosen again (its page kept, made active and shown) at most 50 ms until its
// reloaded chart is painted, held on the median.
// Beside the milliseconds, which depend on the machine, each first build's instructions on the UI
// thread: the program runs itself again under callgrind (its counting run) and reads the count of
// each screen's build, the median of three after one that warms the caches, beside a bare
// window's from the same run. Each is held to 60 % of the count its build took before it was made
// lighter (kBefore below).
#include "bench/bench_child_double.h"
#include "bench/bench_demo_member.h"
#include "bench/bench_ui_work.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/feed/feed_timeline.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"
#include "kelvaro_workspace/ui/feed/kelvaro_feed_page.h"
#include "kelvaro_workspace/ui/kit/dez_backdrop.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/accounts/account_overview.h"
#include "kelvaro_workspace/ui/accounts/account_settings_card.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "kelvaro_workspace/ui/social/creator_profile.h"
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "platform/dez_origin.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/demo_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <valgrind/callgrind.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr int kNotices = 60;
constexpr int kBuilds = 5;
constexpr double kNoticeBudgetMs = 1.0;
constexpr double kBuildBudgetMs = 50.0;
constexpr double kAccountBuildBudgetMs = 100.0;
// The Terminal tab chosen again: its kept page reloads its chart; the window's longest stall.
constexpr double kAgainBudgetMs = 50.0;
constexpr double kAnswerBudgetMs = 16.0;
constexpr int kZoneReads = 9;
constexpr double kZoneNamesBudgetMs = 1.0;
// The story viewer's opening: its stories are already read, so a frame's worth past the
// picture's own arrival.
constexpr double kStoryBudgetMs = 16.0;
// A frame of the viewer's opening: its route grows it from 96 % of the window to all of it while
// it fades in, so each frame lays the story out and draws it at a new size. Half a 60 Hz frame.
constexpr double kStoryFrameBudgetMs = 8.0;
constexpr int kStoryFrames = 11;
const QString kAccount = QStringLiteral("acc-ready");
constexpr int kCountedBuilds = 3;
// A screen's first build in instructions before it was made lighter; its budget is 60 % of it.
struct Counted {
    const char *key;
    const char *screen;
    double before;
};
const Counted kCounted[] = {
    {"terminal", "Terminal tab", 118.31e6},
    {"feed", "Kelvaro Feed", 146.52e6},
    {"studio", "Order Flow Studio", 115.24e6},
    {"account", "My Account", 135.15e6},
};
constexpr double kCountedShare = 0.60;
const QSize kWindow(1280, 800);

// A screen in a window of its own at the workspace's size.
struct Shown {
    std::unique_ptr<QWidget> window;
    QWidget *page = nullptr;
};

using Build = std::function<QWidget *()>;
using Ready = std::function<bool(QWidget *)>;

Shown show(const Build &build, const std::function<void(QWidget &)> &dress)
{
    Shown shown;
    shown.window = std::make_unique<QWidget>();
    if (dress)
        dress(*shown.window);
    auto *box = new QVBoxLayout(shown.window.get());
    box->setContentsMargins(0, 0, 0, 0);
    shown.page = build();
    box->addWidget(shown.page);
    shown.window->resize(kWindow);
    shown.window->show();
    return shown;
}

// The screen's first builds; the last one stays for the notices. Each is timed from the
// construction until its data has arrived and the screen that shows it is painted.
std::optional<Shown> firstBuilds(const char *name, const Build &build, const Ready &ready, UiWork &figures,
                                 const std::function<void(QWidget &)> &dress = {})
{
    std::optional<Shown> kept;
    for (int i = 0; i < kBuilds; ++i) {
        kept.reset();
        settleUiWork();
        bool arrived = false;
        figures.time([&] {
            kept = show(build, dress);
            arrived = waitUntilReady([&] { return ready(kept->page); }, 60000);
            drainUiWork();
        });
        if (!arrived) {
            std::fprintf(stderr, "screen_notice_bench: %s did not show its data\n", name);
            return std::nullopt;
        }
    }
    return kept;
}

// In the counting run under callgrind: the screen built once to warm the caches, then built
// again kCountedBuilds times, each build's instructions on the UI thread dumped under the key.
bool countBuilds(const char *key, const Build &build, const Ready &ready,
                 const std::function<void(QWidget &)> &dress = {})
{
    for (int i = 0; i <= kCountedBuilds; ++i) {
        std::optional<Shown> kept;
        settleUiWork();
        const bool counted = i > 0;
        if (counted)
            CALLGRIND_TOGGLE_COLLECT;
        kept = show(build, dress);
        const bool arrived = waitUntilReady([&] { return ready(kept->page); }, 600000);
        drainUiWork();
        if (counted) {
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT(key);
        }
        if (!arrived) {
            std::fprintf(stderr, "screen_notice_bench: %s did not show its data\n", key);
            return false;
        }
    }
    return true;
}

// The counting run: this program again under callgrind, collecting only inside the counted
// builds. The instructions of each dump by its key, or nothing when the run could not be made.
std::optional<std::map<QString, std::vector<double>>> countedRun(const QStringList &passed)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::fprintf(stderr, "screen_notice_bench: valgrind is not installed (scripts/setup installs it); "
                             "the first builds are not counted\n");
        return std::nullopt;
    }
    QTemporaryDir dumps;
    if (!dumps.isValid())
        return std::nullopt;
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.setStandardOutputFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--tool=callgrind"), QStringLiteral("--collect-atstart=no"),
                          QStringLiteral("--quiet"), QStringLiteral("--callgrind-out-file=") + dumps.filePath(QStringLiteral("counts")),
                          QCoreApplication::applicationFilePath(), QStringLiteral("--count-first-builds")};
    arguments += passed;
    run.start(valgrind, arguments);
    if (!run.waitForFinished(1800000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        std::fprintf(stderr, "screen_notice_bench: the counting run under callgrind failed\n");
        return std::nullopt;
    }
    std::map<QString, std::vector<double>> counts;
    static const QRegularExpression trigger(QStringLiteral("^desc: Trigger: Client Request: (.+)$"),
                                            QRegularExpression::MultilineOption);
    static const QRegularExpression totals(QStringLiteral("^(?:totals|summary): (\\d+)"),
                                           QRegularExpression::MultilineOption);
    const QDir folder(dumps.path());
    for (const QString &name : folder.entryList({QStringLiteral("counts.*")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        const QRegularExpressionMatch key = trigger.match(text);
        const QRegularExpressionMatch total = totals.match(text);
        if (key.hasMatch() && total.hasMatch())
            counts[key.captured(1).trimmed()].push_back(total.captured(1).toDouble());
    }
    return counts;
}

void notices(UiWork &figures, const std::function<void(int)> &notice)
{
    for (int i = 0; i < kNotices; ++i) {
        settleUiWork();
        figures.time([&] {
            notice(i);
            drainUiWork();
        });
    }
}

bool report(const char *screen, const char *what, const UiWork &figures, const UiWork &build)
{
    const double held = figures.workMedian();
    std::printf("%-18s %-24s UI-thread work median %7.3f ms, slowest %7.3f ms (budget %.0f ms%s); wall median %7.3f ms; "
                "first build: work median %7.2f ms, slowest %7.2f ms\n",
                screen, what, held, figures.workSlowest(), kNoticeBudgetMs, held <= kNoticeBudgetMs ? "" : ", OVER",
                figures.wallMedian(), build.workMedian(), build.workSlowest());
    return held <= kNoticeBudgetMs;
}

// A notice that changes one part of the screen: at most a frame of work, the whole screen's
// build beside it.
bool reportAnswer(const char *screen, const char *what, const UiWork &figures)
{
    const double held = figures.workMedian();
    std::printf("%-18s %-24s UI-thread work median %7.2f ms, slowest %7.2f ms (budget %.0f ms%s)\n", screen, what,
                held, figures.workSlowest(), kAnswerBudgetMs, held <= kAnswerBudgetMs ? "" : ", OVER");
    return held <= kAnswerBudgetMs;
}

// The first build (or the work named) beside the same window with nothing in it, shown and painted.
bool reportBuild(const char *screen, const UiWork &build, double budget, const UiWork &bare,
                 const char *what = "first build")
{
    const double held = build.workMedian();
    std::printf("%-18s %-24s UI-thread work median %7.2f ms, slowest %7.2f ms (budget %.0f ms%s); a bare window: "
                "work median %5.2f ms\n",
                screen, what, held, build.workSlowest(), budget, held <= budget ? "" : ", OVER",
                bare.workMedian());
    return held <= budget;
}

bool terminalShown(QWidget *widget)
{
    auto *page = static_cast<TerminalPage *>(widget);
    TerminalPageState &state = page->state();
    return !state.loading() && !state.showingCachedView() && !state.chart().value(u"candles").toArray().isEmpty()
        && page->sentence().isEmpty() && (page->chart() || page->paintedChart()->isVisible());
}

bool feedShown(QWidget *widget)
{
    auto *page = static_cast<KelvaroFeedPage *>(widget);
    const FeedTimeline *timeline = page->timeline();
    return !timeline->loading() && !timeline->posts().isEmpty()
        && page->card(timeline->posts().first().value(u"id").toString()) != nullptr;
}

// The story on the viewer's page, its picture with it when it has one.
bool storyShown(QWidget *widget)
{
    auto *viewer = static_cast<FeedStoryViewer *>(widget);
    QWidget *page = viewer->currentPage();
    if (!page)
        return false;
    const FeedMediaImage *picture = page->findChild<FeedMediaImage *>();
    return !picture || !picture->shown().isNull();
}

bool studioShown(QWidget *widget)
{
    auto *page = static_cast<flow::OrderFlowStudioPage *>(widget);
    const flow::OrderFlowController *controller = page->controller();
    return controller && controller->state() == u"ready" && controller->snapshot().has_value();
}

// My Account as the workspace's tools page holds it: built into the page once it is shown, in the
// page's scrolling column over its backdrop, in the section's view; the window keeps its size
// while the answers come and the column scrolls.
class AccountToolsPage : public QWidget {
public:
    explicit AccountToolsPage(DezStore *store)
        : m_store(store)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (m_body)
            return;
        // The workspace opens the page in a window already on screen. A window's first exposure
        // paints it at once, before the updates every shown widget posts: a page shown with the
        // window would be painted whole twice.
        QWindow *shown = window()->windowHandle();
        if (!shown || shown->isExposed())
            build();
        else
            shown->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && !m_body && static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(this, [this] {
                if (!m_body)
                    build();
            }, Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    void build()
    {
        m_body = new QWidget(this);
        m_body->setObjectName(QStringLiteral("tools-body"));
        auto *column = new QVBoxLayout(m_body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *content = new QWidget;
        auto *list = new QVBoxLayout(content);
        list->setContentsMargins(24, 16, 24, 0);
        list->setSpacing(0);
        QScrollArea *scroll = transparentScrollArea(content);
        scroll->setObjectName(QStringLiteral("tools-scroll"));
        column->addWidget(new DezBackdrop(scroll), 1);
        auto *view = new QWidget(content);
        view->setObjectName(QStringLiteral("tools-section"));
        auto *section = new QVBoxLayout(view);
        section->setContentsMargins(0, 0, 0, 0);
        section->setSpacing(4);
        list->addWidget(view);
        list->addSpacing(24);
        list->addStretch(1);
        layout()->addWidget(m_body);
        auto *holder = new QWidget(view);
        auto *held = new QVBoxLayout(holder);
        held->setContentsMargins(0, 0, 0, 0);
        held->addWidget(new NativeCreatorProfile(m_store, [] { return AccountSettingsFields(); }, [](const QString &) {}, holder));
        section->addWidget(holder);
    }

    DezStore *m_store;
    QWidget *m_body = nullptr;
};

// The own profile on the tools page that holds it.
NativeCreatorProfile *ownProfileOf(QWidget *page)
{
    return page->findChild<NativeCreatorProfile *>();
}

bool accountShown(QWidget *widget)
{
    NativeCreatorProfile *page = ownProfileOf(widget);
    return page && page->profileRead() && page->overview() && page->overview()->state().posts.has_value();
}

} // namespace

int main(int argc, char **argv)
{
    if (servesAsChild(argc, argv)) {
        QCoreApplication app(argc, argv);
        return serveDemoDouble("screen_notice_bench");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLifecycle::instance().reset();
    // The hosted workspace's store of the demo member on its first account.
    DemoMemberStore run("screen_notice_bench", kAccount);
    if (!run.store())
        return 2;
    DezStore &store = *run.store();
    ChatController chat(&store);
    runTask(chat.start());
    const auto withChat = [&chat](QWidget &window) { ChatScope::install(&window, &chat); };

    // --only terminal|feed|story|studio|account measures one screen (for a profile of it); the
    // feed's includes its story viewer.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype only = arguments.indexOf(QStringLiteral("--only"));
    const auto measured = [&arguments, only](const char *screen) {
        return only < 0 || only + 1 >= arguments.size() || arguments.at(only + 1) == QLatin1String(screen);
    };
    // Each screen as the program builds it.
    const Build bareWindow = [] { return new QWidget; };
    const Ready bareReady = [](QWidget *) { return true; };
    const Build terminalTab = [&store] { return new TerminalPage(&store, std::nullopt, true); };
    const Build feedPage = [&store] { return new KelvaroFeedPage(&store); };
    const Build studioPage = [&store] { return new flow::OrderFlowStudioPage(&store, true, [] {}); };
    const Build accountPage = [&store] { return new AccountToolsPage(&store); };
    // My Account's page is shown once the account views are read.
    const auto readAccount = [&store] {
        runTask(store.load(QStringLiteral("tools:/api/account"), QStringLiteral("/api/account")));
        runTask(store.load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary")));
    };

    if (arguments.contains(QStringLiteral("--count-first-builds"))) {
        // The counting run, under callgrind: the builds alone, no notice.
        bool counted = countBuilds("a bare window", bareWindow, bareReady);
        if (measured("terminal"))
            counted = counted && countBuilds("terminal", terminalTab, terminalShown);
        if (measured("feed"))
            counted = counted && countBuilds("feed", feedPage, feedShown, withChat);
        if (measured("studio"))
            counted = counted && countBuilds("studio", studioPage, studioShown);
        if (measured("account")) {
            readAccount();
            counted = counted && countBuilds("account", accountPage, accountShown);
        }
        chat.dispose();
        AppLifecycle::instance().reset();
        return counted ? 0 : 2;
    }

    bool within = true;
    UiWork bare;
    if (!firstBuilds("a bare window", bareWindow, bareReady, bare))
        return 2;

    // The Terminal tab, as the shell's tab builds it.
    if (measured("terminal")) {
        // Its first chart of a run reads the names of the zone database; the file's read beside it.
        UiWork zoneRead;
        UiWork zoneNames;
        for (int i = 0; i < kZoneReads; ++i) {
            QByteArray database;
            zoneRead.time([&database] {
                QFile file(QStringLiteral("/usr/share/zoneinfo/tzdata.zi"));
                if (file.open(QIODevice::ReadOnly))
                    database = file.readAll();
            });
            qsizetype named = 0;
            zoneNames.time([&database, &named] { named = nativeChartZoneNamesOf(database).size(); });
            if (!database.isEmpty() && named == 0) {
                std::fprintf(stderr, "screen_notice_bench: the zone database named no zone\n");
                return 2;
            }
        }
        const double zonesHeld = zoneNames.workMedian();
        std::printf("%-18s %-24s UI-thread work median %7.3f ms, slowest %7.3f ms (budget %.0f ms%s); reading the file: "
                    "work median %5.3f ms\n",
                    "Terminal tab", "zone names", zonesHeld, zoneNames.workSlowest(), kZoneNamesBudgetMs,
                    zonesHeld <= kZoneNamesBudgetMs ? "" : ", OVER", zoneRead.workMedian());
        within = zonesHeld <= kZoneNamesBudgetMs && within;

        UiWork build;
        std::optional<Shown> shown = firstBuilds("the Terminal tab", terminalTab, terminalShown, build);
        if (!shown)
            return 2;
        auto *page = static_cast<TerminalPage *>(shown->page);
        TerminalPageState &state = page->state();
        int taken = 0;
        QObject::connect(&state, &TerminalPageState::liveBarsChanged, [&taken] { ++taken; });
        // The quote the chart shows, or the last candle's close before the first one came.
        const auto sameQuote = [&state](int n) {
            ChartPriceTick tick;
            if (const std::optional<ChartPriceTick> &held = state.livePrice().heldTick()) {
                tick = *held;
            } else {
                const QJsonObject last = state.chart().value(u"candles").toArray().last().toObject();
                tick.instrument = state.instrument();
                tick.bid = last.value(u"close").toDouble();
                tick.ask = tick.bid;
                tick.time = last.value(u"time").toDouble();
            }
            tick.time += 0.001 * (n + 1);
            return tick;
        };
        state.onChartPrice(sameQuote(0));
        settleUiWork();
        UiWork changed;
        notices(changed, [&store](int) { Q_EMIT store.changed(); });
        UiWork quote;
        taken = 0;
        notices(quote, [&state, &sameQuote](int n) { state.onChartPrice(sameQuote(n + 1)); });
        // The tab chosen again, its page kept by the shell: made inactive and hidden as another tab
        // is chosen, then made active and shown, timed until its reloaded chart is painted.
        UiWork again;
        for (int i = 0; i < kBuilds; ++i) {
            page->setActive(false);
            page->hide();
            settleUiWork();
            bool reloaded = false;
            again.time([&] {
                page->setActive(true);
                page->show();
                reloaded = waitUntilReady([&] { return !state.loading() && terminalShown(page); }, 60000);
                settleUiWork();
            });
            if (!reloaded) {
                std::fprintf(stderr, "screen_notice_bench: the terminal chosen again did not show its data\n");
                return 2;
            }
        }
        within = report("Terminal tab", "store changed()", changed, build) && within;
        within = report("Terminal tab", "quote at the same price", quote, build) && within;
        within = reportBuild("Terminal tab", build, kBuildBudgetMs, bare) && within;
        within = reportBuild("Terminal tab", again, kAgainBudgetMs, bare, "chosen again") && within;
        if (taken == 0) {
            std::fprintf(stderr, "screen_notice_bench: the terminal took none of the quotes\n");
            return 2;
        }
    }

    // Kelvaro Feed, as the hosted workspace opens it, under the workspace's chat.
    if (measured("feed")) {
        UiWork build;
        std::optional<Shown> shown = firstBuilds("Kelvaro Feed", feedPage, feedShown, build, withChat);
        if (!shown)
            return 2;
        auto *page = static_cast<KelvaroFeedPage *>(shown->page);
        UiWork changed;
        notices(changed, [&store](int) { Q_EMIT store.changed(); });
        UiWork typing;
        notices(typing, [&chat](int) { Q_EMIT chat.changed(); });
        // A like count the card already shows, as the lobby repeats it.
        const QJsonObject post = page->timeline()->posts().first();
        const QJsonObject likes{{QStringLiteral("t"), QStringLiteral("feed")},
                                {QStringLiteral("kind"), QStringLiteral("likes")},
                                {QStringLiteral("post"), post.value(u"id")},
                                {QStringLiteral("likeCount"), post.value(u"likeCount")}};
        UiWork liked;
        notices(liked, [&chat, &likes](int) { Q_EMIT chat.feedEvent(likes); });
        within = report("Kelvaro Feed", "store changed()", changed, build) && within;
        within = report("Kelvaro Feed", "chat typing frame", typing, build) && within;
        within = report("Kelvaro Feed", "the same like count", liked, build) && within;
        within = reportBuild("Kelvaro Feed", build, kBuildBudgetMs, bare) && within;
    }

    // The feed's story viewer, as a tap on the tray's first story of another member opens it:
    // from the tap until the story is painted with its picture. Each opening reads the stories
    // again first (not counted), so that it starts at the same story.
    if (measured("feed") || measured("story")) {
        UiWork opening;
        UiWork frames;
        for (int i = 0; i < kBuilds; ++i) {
            FeedStoryBook book(&store);
            runTask(book.load());
            std::shared_ptr<FeedStoryGroup> group;
            for (const std::shared_ptr<FeedStoryGroup> &g : book.groups()) {
                if (!g->mine && !group)
                    group = g;
            }
            if (!group) {
                std::fprintf(stderr, "screen_notice_bench: the demo has no story of another member\n");
                return 2;
            }
            settleUiWork();
            std::optional<Shown> shown;
            bool painted = false;
            opening.time([&] {
                shown = show([&store, &book, &group] { return new FeedStoryViewer(&store, &book, group); }, {});
                painted = waitUntilReady([&] { return storyShown(shown->page); }, 60000);
                drainUiWork();
            });
            if (!painted) {
                std::fprintf(stderr, "screen_notice_bench: the story viewer did not show its story\n");
                return 2;
            }
            for (int frame = 0; frame < kStoryFrames; ++frame) {
                const double scale = 0.96 + 0.04 * frame / (kStoryFrames - 1);
                frames.time([&] {
                    shown->page->setGeometry(QRect(QPoint(), (QSizeF(kWindow) * scale).toSize()));
                    shown->window->repaint();
                });
            }
            shown.reset();
            book.dispose();
        }
        within = reportBuild("Story viewer", opening, kStoryBudgetMs, bare) && within;
        within = reportBuild("Story viewer", frames, kStoryFrameBudgetMs, bare, "a frame of its opening") && within;
    }

    // Order Flow Studio, as the hosted workspace opens it beside the terminal.
    if (measured("studio")) {
        UiWork build;
        std::optional<Shown> shown = firstBuilds("Order Flow Studio", studioPage, studioShown, build);
        if (!shown)
            return 2;
        auto *page = static_cast<flow::OrderFlowStudioPage *>(shown->page);
        flow::OrderFlowController *controller = page->controller();
        // The book it shows again, in the window it shows, after the demo's snapshot (the stream's
        // first frame).
        QJsonObject book;
        for (const char *key : {"at", "timeframe", "group", "from", "book"})
            book.insert(QLatin1String(key), controller->snapshot()->value(QLatin1String(key)));
        qint64 sequence = 1;
        const auto sameBook = [controller, &book, &sequence] {
            controller->acceptText(flowFrame(QStringLiteral("update"), 2, sequence + 1, book, sequence,
                                             QStringLiteral("simulated")));
            ++sequence;
        };
        UiWork changed;
        notices(changed, [&store](int) { Q_EMIT store.changed(); });
        UiWork tick;
        notices(tick, [controller](int) { Q_EMIT controller->updated(); });
        int taken = 0;
        QObject::connect(controller, &flow::OrderFlowController::updated, [&taken] { ++taken; });
        UiWork booked;
        notices(booked, [&sameBook](int) { sameBook(); });
        within = report("Order Flow Studio", "store changed()", changed, build) && within;
        within = report("Order Flow Studio", "clock tick (updated())", tick, build) && within;
        within = report("Order Flow Studio", "the same book", booked, build) && within;
        within = reportBuild("Order Flow Studio", build, kBuildBudgetMs, bare) && within;
        // A frame out of sequence would have been refused without a notice.
        if (taken < kNotices) {
            std::fprintf(stderr, "screen_notice_bench: the studio took %d of %d book frames\n", taken, kNotices);
            return 2;
        }
    }

    // My Account: the member's own profile over the account view, as the workspace's tools page
    // shows it once that view is read.
    if (measured("account")) {
        readAccount();
        UiWork build;
        std::optional<Shown> shown = firstBuilds("My Account", accountPage, accountShown, build);
        if (!shown)
            return 2;
        UiWork changed;
        notices(changed, [&store](int) { Q_EMIT store.changed(); });
        // An answer that changes one part, as the profile, the posts and the counts each do while
        // the page opens: here the own posts told again with one more like.
        AccountOverview *overview = ownProfileOf(shown->page)->overview();
        QList<QJsonObject> posts = *overview->state().posts;
        if (posts.isEmpty())
            posts.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("bench-post")}, {QStringLiteral("mine"), true}});
        const bool more = overview->state().hasMore;
        UiWork answered;
        notices(answered, [&](int n) {
            posts.first().insert(QStringLiteral("likeCount"), n + 1);
            overview->heardPosts(posts, more);
        });
        within = report("My Account", "store changed()", changed, build) && within;
        within = reportAnswer("My Account", "an answer for one part", answered) && within;
        within = reportBuild("My Account", build, kAccountBuildBudgetMs, bare) && within;
    }

    chat.dispose();
    AppLifecycle::instance().reset();

    // The first builds in instructions, from the counting run, beside a bare window's.
    QStringList passed;
    if (only >= 0 && only + 1 < arguments.size())
        passed << QStringLiteral("--only") << arguments.at(only + 1);
    const std::optional<std::map<QString, std::vector<double>>> counts = countedRun(passed);
    if (!counts)
        return 1;
    const auto countOf = [&counts](const char *key) {
        const auto found = counts->find(QLatin1String(key));
        return found == counts->end() ? -1.0 : UiWork::median(found->second);
    };
    const double bareCount = countOf("a bare window");
    for (const Counted &screen : kCounted) {
        if (!measured(screen.key))
            continue;
        const double count = countOf(screen.key);
        const double budget = kCountedShare * screen.before;
        const bool held = count >= 0 && count <= budget;
        std::printf("%-18s %-24s UI-thread instructions median %8.2f M (budget %.2f M, 60 %% of %.2f M before%s); "
                    "a bare window: %6.2f M\n",
                    screen.screen, "first build, counted", count / 1e6, budget / 1e6, screen.before / 1e6,
                    held ? "" : ", OVER", bareCount / 1e6);
        within = held && within;
    }
    return within ? 0 : 1;
}
