#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"

#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"
#include "kelvaro_workspace/ui/order_flow/flow_divider.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"
#include "kelvaro_workspace/ui/order_flow/flow_strips.h"
#include "kelvaro_workspace/ui/order_flow/flow_tabs.h"
#include "kelvaro_workspace/ui/order_flow/flow_hunt_panel.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/recording_painter.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// Answers yes without suspending, so a controller made with it needs no server for its access.
QCoro::Task<bool> open()
{
    co_return true;
}
// Hands back a null socket: a controller built on this gets no frames by itself, and the test
// feeds it by hand through accept().
QCoro::Task<std::unique_ptr<QWebSocket>> noStream()
{
    co_return std::unique_ptr<QWebSocket>();
}

// Presses, moves and releases the left button, dx pixels to the right, or to the left when dx is
// negative. Events go straight to the widget with sendEvent, so each is handled before the next
// one is made.
void drag(QWidget *widget, double dx)
{
    const QPointF at(3, 10);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The local point stays at (3, 10) and only the global one travels, so the widget has to
    // measure a drag by global position. A move is caused by no button, hence NoButton, while the
    // left one is listed as held.
    QMouseEvent move(QEvent::MouseMove, at, global + QPointF(dx, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global + QPointF(dx, 0), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Counts the paints of a widget and of the widgets inside it.
class PaintCount : public QObject {
public:
    // The filter sits on the application, not on the root, so widgets created inside the root
    // after this point are counted too. Counting starts here: what was painted earlier is not in
    // the number.
    explicit PaintCount(QWidget *root) : m_root(root) { QCoreApplication::instance()->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        // isAncestorOf() is false for the root itself, which is why it is compared separately, and
        // also false across windows, so a popup or dialog opened from the root does not count.
        if (event->type() == QEvent::Paint && widget && (widget == m_root || m_root->isAncestorOf(widget)))
            ++paints;
        return false;
    }

private:
    QWidget *m_root;
};

// Counts the widgets placed in a scroll area's viewport: each is a column built.
class PlacedCount : public QObject {
public:
    // Only children added from now on are seen. A test has to install this before the column is
    // built, or the count misses it.
    explicit PlacedCount(QWidget *viewport) { viewport->installEventFilter(this); }
    int placed = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ChildAdded can arrive while the child is still being constructed, so nothing but
        // isWidgetType() is asked of it. Layouts and other plain objects are passed over.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++placed;
        return false;
    }
};

// Calls back at the first paint of the widget it watches, with what the widget holds then.
class PaintWatch : public QObject {
public:
    // One callback serves one paint: after it has run, watch() must be called again for another.
    explicit PaintWatch(std::function<void(QWidget *)> painted) : m_painted(std::move(painted)) {}
    void watch(QWidget *widget)
    {
        m_widget = widget;
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the widget handles the paint, so the callback sees the children
        // as they stand just before drawing. Removing the filter first keeps a paint set off by
        // the callback from calling it a second time.
        if (event->type() == QEvent::Paint && watched == m_widget) {
            m_widget->removeEventFilter(this);
            m_painted(m_widget);
            m_widget = nullptr;
        }
        return false;
    }

private:
    std::function<void(QWidget *)> m_painted;
    // Guarded, since the watched widget may be deleted before it is ever painted; the pointer is
    // then null and nothing matches it.
    QPointer<QWidget> m_widget;
};

// Whether a label under the widget shows the text.
bool shownTextsHave(const QWidget *root, const QString &text)
{
    // Labels at any depth are looked at, and the whole text has to match, not a part of it.
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == text)
            return true;
    return false;
}

// Runs what is due now: queued calls, zero timers, layouts, paints and the widgets let go.
void drain()
{
    // Work done in one pass can queue more, such as a layout that asks for a paint or a deletion
    // that changes a layout, so the queue is gone through three times.
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        // Widgets let go with deleteLater() are not destroyed by processEvents() when it is called
        // outside a running event loop, so their deletion is asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The demo's studio shown at a width, with a stand-in for every panel around the chart, until its
// data has come; or as the hosted workspace holds it, with its own panels, from the start.
struct DemoPage {
    // Members are destroyed from the last to the first: the page goes before the store and server
    // it uses, and those before their folders.
    TempFolders folders;
    StoreFixture f;
    std::unique_ptr<OrderFlowStudioPage> page;
    explicit DemoPage(int width, bool hosted = false)
    {
        f.signIn();
        // The demo is laid out around the present time, so its bars and times differ from run to
        // run; tests compare relations and states, not fixed prices or clock times.
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        page = std::make_unique<OrderFlowStudioPage>(f.store.get(), hosted);
        if (!hosted)
            for (const char *name : {"ladder", "side", "cvd", "imbalance", "Hunt", "Levels", "Trades", "Depth", "Profile", "Tape"})
                page->setPanel(QString::fromLatin1(name), new QLabel(QString::fromLatin1(name)));
        page->resize(width, hosted ? 800 : 700);
        page->show();
        // A hosted page is handed over before its data has come, so that a test can put its
        // filters in place first and see the panels being filled.
        if (!hosted)
            QVERIFY(QTest::qWaitFor([this] { return bool(page->controller()->snapshot()); }));
    }
    QWidget *panel(const QString &name) const
    {
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (label->text() == name)
                return label;
        }
        return nullptr;
    }
};
} // namespace

// Each test slot builds its own page or controller, so none depends on what another left behind. A
// slot ending in _data supplies the rows for the slot of the same name, which then runs once for
// each row.
class OrderFlowStudioPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dataStateLine_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("color");
        QTest::newRow("simulated") << "simulated" << "SIMULATED" << 0xFF8157C8u;
        QTest::newRow("recorded") << "recorded" << "Recorded" << 0xFFFF9800u;
        QTest::newRow("region") << "region" << "Unavailable in this region" << 0xFFFF9800u;
        QTest::newRow("restricted") << "restricted" << "Restricted" << 0xFFFF9800u;
        QTest::newRow("stale") << "stale" << "Waiting for fresh market data" << 0xFFFF9800u;
        QTest::newRow("reconnecting") << "reconnecting" << "Gold market data is reconnecting" << 0xFFFF9800u;
        QTest::newRow("synchronizing") << "synchronizing" << "Synchronizing depth" << 0xFFFF9800u;
        // A state without wording of its own is shown by its raw name, in the same colour as the
        // other warnings, so a new state still gets a line.
        QTest::newRow("loading shows its own text") << "loading" << "loading" << 0xFFFF9800u;
    }
    void dataStateLine()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(quint32, color);
        const auto line = OrderFlowStudioPage::statusFor(state);
        QVERIFY(line);
        QCOMPARE(line->text, text);
        QCOMPARE(line->color, color);
        // "live" is the one state here with no line at all: an empty optional, not an empty text.
        QVERIFY(!OrderFlowStudioPage::statusFor(QStringLiteral("live")));
    }

    void desktopColumnsMakeRoomForTheCharts_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("rightWidth");
        QTest::addColumn<bool>("ladder");
        QTest::addColumn<bool>("side");
        // With the 180 px ladder set below, 1000 leaves 1000 - 180 - 300 = 520 for the middle and
        // both columns stay. At 900 both would leave 420, so the ladder goes and 600 remains. At
        // 850 a 400 px side panel leaves 450 even without the ladder, so it goes too; the ladder
        // does not come back, though alone it would leave 670.
        QTest::newRow("1000: both") << 1000.0 << 300.0 << true << true;
        QTest::newRow("900: the ladder goes") << 900.0 << 300.0 << false << true;
        QTest::newRow("850 with a wide panel: both go") << 850.0 << 400.0 << false << false;
    }
    void desktopColumnsMakeRoomForTheCharts()
    {
        QFETCH(double, width);
        QFETCH(double, rightWidth);
        QFETCH(bool, ladder);
        QFETCH(bool, side);
        FlowSettings settings;
        settings.ladder = true;
        settings.tape = true;
        settings.leftWidth = 180;
        settings.rightWidth = rightWidth;
        // The extra parentheses are needed: the preprocessor does not treat braces as grouping and
        // would split the macro's argument at the comma inside them.
        QCOMPARE(OrderFlowStudioPage::desktopColumns(width, settings), (OrderFlowStudioPage::Columns{ladder, side}));
    }

    void breakpointAndPhoneTabs()
    {
        // One pixel under the breakpoint, the widest page that still counts as a phone.
        DemoPage demo(849);
        OrderFlowStudioPage &page = *demo.page;
        QVERIFY(page.phone());
        auto *tabs = page.findChild<FlowTabs *>();
        QTRY_VERIFY(tabs->isVisible());
        // The settings start with the hunt on, so the full list of seven is expected without
        // setting anything.
        QCOMPARE(tabs->labels(), OrderFlowStudioPage::phoneTabs(true));
        QVERIFY(!demo.panel(QStringLiteral("ladder"))->isVisible());

        // "Levels" is the third tab; without the hunt the third is "Trades".
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center().toPoint());
        QTRY_VERIFY(demo.panel(QStringLiteral("Levels"))->isVisible());
        // settings() gives the controller's own settings to write in place; the changed() after it
        // is what tells the page to take them up.
        page.controller()->settings().hunt = false;
        page.controller()->changed(false);
        QTRY_VERIFY(demo.panel(QStringLiteral("Trades"))->isVisible());
        // The page keeps the index, not the name: 2 was "Levels" with "Hunt" before it and is
        // "Trades" once "Hunt" has left the list.
        QCOMPARE(page.phoneTab(), 2);

        // "Tape" stays "Tape" while the list is one shorter.
        page.controller()->settings().hunt = true;
        page.controller()->changed(false);
        QTRY_COMPARE(tabs->labels().size(), 7);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(6).center().toPoint());
        page.controller()->settings().hunt = false;
        page.controller()->changed(false);
        // Index 6 is past the end of six tabs, so the last one, 5, is selected, and that is "Tape"
        // again. When the hunt comes back the selection returns to 6 without another tap.
        QTRY_COMPARE(tabs->selected(), 5);
        QVERIFY(demo.panel(QStringLiteral("Tape"))->isVisible());
        page.controller()->settings().hunt = true;
        page.controller()->changed(false);
        QTRY_COMPARE(tabs->selected(), 6);

        // Exactly 850 is already the desktop, because phone() asks for a width strictly below the
        // breakpoint.
        page.resize(850, 700);
        QTRY_VERIFY(!tabs->isVisible());
        QVERIFY(!page.phone());
    }

    void latestBarsButtonWhilePinnedOnThePhone()
    {
        DemoPage demo(600);
        auto *latest = demo.page->findChild<QWidget *>(QStringLiteral("flow-latest-bars"));
        QVERIFY(!latest->isVisible());
        // Pins the view one minute, 60000 ms, before the newest bar. While nothing is pinned the
        // chart is at the latest bars and the button has nothing to do.
        demo.page->controller()->setPinnedTo(demo.page->controller()->series().newest()->at - 60000);
        demo.page->controller()->changed(false);
        QTRY_VERIFY(latest->isVisible());
        QTest::mouseClick(latest, Qt::LeftButton);
        // Checked without waiting: the click itself has to clear the pin.
        QCOMPARE(demo.page->controller()->pinnedTo(), std::nullopt);
    }

    void dividersResizeTheColumnsWithinBounds()
    {
        DemoPage demo(1400);
        // A reference to the controller's settings, so each width read below is what the last drag
        // wrote.
        FlowSettings &settings = demo.page->controller()->settings();
        settings.ladder = true;
        settings.tape = true;
        demo.page->controller()->changed(false);
        QTRY_VERIFY(demo.panel(QStringLiteral("ladder"))->isVisible());
        QVERIFY(demo.panel(QStringLiteral("side"))->isVisible());
        const QList<FlowDivider *> dividers = demo.page->findChildren<FlowDivider *>();
        QCOMPARE(dividers.size(), 2);
        // findChildren() says nothing about place on screen, so the two dividers are told apart by
        // their x within the page.
        FlowDivider *left = dividers.first()->mapTo(demo.page.get(), QPoint()).x() <
                                    dividers.last()->mapTo(demo.page.get(), QPoint()).x()
                                ? dividers.first()
                                : dividers.last();
        FlowDivider *right = left == dividers.first() ? dividers.last() : dividers.first();
        // Starts from a left width of 180, so 20 to the right gives 200. The next drag asks for
        // 600 and is held at 320.
        drag(left, 20);
        QCOMPARE(settings.leftWidth, 200.0);
        drag(left, 400);
        QCOMPARE(settings.leftWidth, 320.0);
        // The right column lies to the right of its divider, so dragging left widens it: 300 + 50
        // = 350. The drag of 400 the other way would give -50 and is held at 180.
        drag(right, -50);
        QCOMPARE(settings.rightWidth, 350.0);
        drag(right, 400);
        QCOMPARE(settings.rightWidth, 180.0);
        // The setting changes during the drag, the panel only at the next layout, hence the wait.
        QTRY_COMPARE(demo.panel(QStringLiteral("side"))->width(), 180);
    }

    void largeTradeNoticeNamesSizePriceAndTime()
    {
        // A controller with no page and no server, keeping its preferences in memory; the notice
        // is a static function of its state and needs no widgets.
        OrderFlowController controller{[] { return open(); }, [] { return noStream(); },
                                       std::make_shared<MemoryFlowPreferences>(), [] { return true; }};
        // The row's 265000 reads as 2650.00 and its 25000 as 25.0 XAU. Its time, 999000 ms after
        // the epoch, is 00:16:39 in UTC, shown as 07:16:39 in the time zone the settings start
        // with.
        const QJsonArray tape{QJsonValue(QJsonArray{2, 999000, 265000, 25000, 1})};
        const QJsonObject doc = flowDocument(1000000, {}, tape);
        controller.accept(QJsonDocument::fromJson(flowFrame(QStringLiteral("snapshot"), 2, 1, doc).toUtf8()).object());
        QCOMPARE(OrderFlowStudioPage::largeTradeNoticeOf(controller),
                 std::optional<QString>(QStringLiteral("Large buy ↑  25.0 XAU at 2650.00  ·  07:16:39")));
        // No changed() is needed here, as the notice is worked out from the settings at each call.
        controller.settings().timezone = QStringLiteral("UTC");
        QVERIFY(OrderFlowStudioPage::largeTradeNoticeOf(controller)->endsWith(u"00:16:39"));
        // A threshold of 0 turns the notice off; it does not let every trade through.
        controller.settings().largeTrade = 0;
        QCOMPARE(OrderFlowStudioPage::largeTradeNoticeOf(controller), std::nullopt);
    }

    void refusedAccessShowsTheAccessScreen()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        routeFlowAccess(f.server, flowAccessAnswer({{QStringLiteral("canOpen"), false}}));
        OrderFlowStudioPage page(f.store.get());
        page.resize(1000, 700);
        page.show();
        QVERIFY(page.controller());
        auto *title = page.findChild<QLabel *>(QStringLiteral("flow-state-title"));
        // The answer comes through the event loop after show(), so both the state and the title
        // are waited for.
        QTRY_COMPARE(page.controller()->state(), QStringLiteral("restricted"));
        QTRY_COMPARE(title->text(), QStringLiteral("Studio access"));
        auto *refresh = page.findChild<QPushButton *>(QStringLiteral("flow-refresh-access"));
        QVERIFY(refresh->isVisible());
        // The icon is present only on this screen; preparingScreenUntilTheSnapshot checks that it
        // is left empty when access is granted.
        QVERIFY(!refresh->icon().isNull());
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("flow-retry-connection"))->isVisible());
        auto *line = page.findChild<QWidget *>(QStringLiteral("flow-data-notice"));
        // The state line under the body stays visible together with the access screen, since
        // "restricted" has a line of its own.
        QVERIFY(line->isVisible());
    }

    void preparingScreenUntilTheSnapshot()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        routeFlowAccess(f.server, flowAccessAnswer());
        // The stream's route has nothing to send, so no snapshot arrives and the page stays on its
        // preparing screen for the whole test.
        f.server.socketRoute(DoubleOrderFlowServer::kStreamPath, {});
        OrderFlowStudioPage page(f.store.get(), true);
        page.resize(1000, 700);
        page.show();
        auto *title = page.findChild<QLabel *>(QStringLiteral("flow-state-title"));
        // Compared straight after show(), without waiting: the page must not start out blank.
        QCOMPARE(title->text(), QStringLiteral("Preparing Gold workspace"));
        auto *message = page.findChild<QLabel *>(QStringLiteral("flow-state-message"));
        QCOMPARE(message->text(), QStringLiteral("Connecting the shared research feed and building recorded chart data."));
        // The sentence shows whole, every line of it at the width it was given.
        QTRY_VERIFY2(message->width() > 0 && message->height() >= message->heightForWidth(message->width()),
                     qPrintable(QStringLiteral("%1 px high for %2").arg(message->height()).arg(message->heightForWidth(message->width()))));
        // The wait is told as one: a bar with no end, as screen readers know it.
        auto *busy = page.findChild<QProgressBar *>(QStringLiteral("flow-state-progress"));
        QVERIFY(busy && busy->isVisible());
        // With minimum and maximum both 0, QProgressBar shows a busy indicator in place of a
        // percentage.
        QCOMPARE(busy->maximum(), 0);
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("flow-retry-connection"))->isVisible());
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("flow-large-trade-notice"))->isVisible());
        // The refresh of a refused access is not drawn for a studio that opens.
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("flow-refresh-access"))->icon().isNull());
    }

    void theScreenDrawsTheBarsAsTheyWereRead()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        OrderFlowStudioPage page(f.store.get());
        page.resize(1400, 800);
        page.show();
        QTRY_VERIFY(page.controller() && page.controller()->viewport());
        (void)page.grab();
        // grab() has just rendered the page into a pixmap, so whatever drawing asks of the bars
        // has been asked by now.
        const FlowSeries &series = page.controller()->series();
        QVERIFY(!series.bars().empty());
        for (const auto &[at, bar] : series.bars()) {
            // Shows that the bar did come from text; without this the next check would pass for a
            // bar that never had anything to decode.
            QVERIFY(bar.raw.readFromText());
            QVERIFY2(!bar.raw.decoded(), qPrintable(QString::number(at)));
        }
    }

    void aHiddenStripComputesNothingUntilShown_data()
    {
        QTest::addColumn<QString>("strip");
        QTest::newRow("cumulative delta") << QStringLiteral("flow-cvd");
        QTest::newRow("book imbalance") << QStringLiteral("flow-imbalance");
    }
    void aHiddenStripComputesNothingUntilShown()
    {
        QFETCH(QString, strip);
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        OrderFlowStudioPage page(f.store.get());
        page.resize(1400, 800);
        page.show();
        OrderFlowController *c = nullptr;
        QTRY_VERIFY((c = page.controller()) && c->snapshot());
        auto *widget = page.findChild<FlowStrip *>(strip);
        QVERIFY(widget);
        // The two strips have painters of different types, so only the address is compared: a new
        // address means the strip worked out its drawing again.
        const auto painter = [&]() -> const void * {
            if (auto *cvd = qobject_cast<FlowCvd *>(widget))
                return cvd->painter();
            return qobject_cast<FlowImbalance *>(widget)->painter();
        };
        // A reference into the controller's settings, so one test can switch either strip on and
        // off.
        bool &shown = strip == u"flow-cvd" ? c->settings().cvd : c->settings().imbalance;
        shown = true;
        c->changed(false);
        // Waits for a painter to exist; comparing two null pointers later would prove nothing.
        QTRY_VERIFY(widget->isVisible() && painter());
        shown = false;
        c->changed(false);
        QTRY_VERIFY(!widget->isVisible());
        const void *hidden = painter();
        QSignalSpy updates(c, &OrderFlowController::updated);
        // The demo stream goes on while the strip is hidden. At least two updates have to pass it
        // by before the unchanged painter says anything.
        QTRY_VERIFY(updates.size() >= 2);
        QCOMPARE(painter(), hidden);
        shown = true;
        c->changed(false);
        QTRY_VERIFY(widget->isVisible());
        // Data moved on in the meantime, so showing the strip again has to bring a new painter,
        // not the one kept from before.
        QVERIFY(painter() != hidden);
    }

    void demoStreamShowsTheChart()
    {
        TempFolders folders;
        StoreFixture f;
        f.signIn();
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        OrderFlowStudioPage page(f.store.get());
        page.resize(1000, 700);
        page.show();
        QTRY_VERIFY(page.controller()->snapshot());
        auto *chart = page.findChild<QWidget *>(QStringLiteral("flow-chart"));
        QTRY_VERIFY(chart->isVisible());
        QCOMPARE(page.findChild<QWidget *>(QStringLiteral("flow-state-screen"))->isVisible(), false);
        QTRY_VERIFY(page.controller()->viewBarCount());
        QTRY_VERIFY(page.controller()->viewport());
        // The hunt view draws lasting walls; without the hunt the book's heat image comes from a worker.
        QVERIFY(!page.chart()->heatImage());
        // Switching the hunt off is what asks for the heat image; it is made off the main thread,
        // so it is waited for.
        page.controller()->settings().hunt = false;
        page.controller()->changed(false);
        QTRY_VERIFY(page.chart()->heatImage());
        QVERIFY(page.chart()->heatImage()->highXau > page.chart()->heatImage()->lowXau);
        // The image has to reach the painter's inputs as well, not only be held by the chart.
        QVERIFY(page.chart()->painter()->inputs().image);
    }

    // What arrives without changing anything on screen leaves the studio as it is: the
    // controller's clock tick paints no part of it afresh, and neither the tick nor a book frame
    // with the book on show makes the hunt column again. (The chart and the strips draw each new
    // data revision, which every frame brings.)
    // The studio's columns take their widths before they are shown: the hunt column is built once,
    // at the width it is shown at, not narrow first and again wide.
    void theHuntColumnIsBuiltOnceAtItsWidth()
    {
        DemoPage studio(1280, true);
        OrderFlowStudioPage &page = *studio.page;
        // The panels stand once the studio starts; its data has not come yet. The phone's tabs
        // hold a hunt column too, out of sight on the desktop.
        OrderFlowController *c = page.controller();
        // A precondition: if the data were already here, a column could have been built before the
        // counters were installed.
        QVERIFY(!c->snapshot());
        // The counters are QObjects, which cannot be moved or copied, so the growing vector holds
        // them by pointer. The panels belong to the page.
        std::vector<std::pair<FlowHuntPanel *, std::unique_ptr<PlacedCount>>> columns;
        for (auto *hunt : page.findChildren<FlowHuntPanel *>()) {
            auto *scroll = hunt->findChild<QScrollArea *>(QStringLiteral("flow-hunt-panel"));
            QVERIFY(scroll);
            columns.emplace_back(hunt, std::make_unique<PlacedCount>(scroll->viewport()));
        }
        QTRY_VERIFY(c->snapshot() && c->viewport());
        QTRY_VERIFY(page.chart()->isVisible());
        // Gives a second, late build the chance to happen, so that it would show in the count.
        drain();
        const auto shown = std::find_if(columns.begin(), columns.end(), [](const auto &column) { return column.first->isVisible(); });
        QVERIFY(shown != columns.end());
        QVERIFY(shown->first->content());
        // Asking for content() just before must not place another column either, since it is
        // counted here as well.
        QCOMPARE(shown->second->placed, 1);
        QVERIFY(shown->first->content()->width() >= FlowHuntPanel::kWide);
    }

    // The hunt column shows its first section with the data that brought it; the sections
    // under it are built one by one after the column's first paint, a frame's work each, and
    // asking for the column hands it whole.
    void theHuntColumnComesSectionBySection()
    {
        DemoPage studio(1280, true);
        OrderFlowStudioPage &page = *studio.page;
        OrderFlowController *c = page.controller();
        QVERIFY(!c->snapshot());
        // Empty means not looked at yet, which is different from looked at and found absent; the
        // waits below depend on that.
        std::optional<bool> zonesAtOnce;
        std::optional<bool> zonesAtFirstPaint;
        QPointer<QScrollArea> scroll;
        PaintWatch firstPaint([&](QWidget *column) {
            zonesAtFirstPaint = column->findChild<QWidget *>(QStringLiteral("flow-hunt-zone-headings")) != nullptr;
        });
        // Slots run in the order they were connected, so this one comes after those connected
        // while the page was being shown.
        QObject::connect(c, &OrderFlowController::updated, &page, [&] {
            auto *hunt = page.findChild<FlowHuntPanel *>();
            // Takes only the first update for which the column is visible with data; later ones
            // would find sections added since.
            if (zonesAtOnce || !c->snapshot() || !hunt || !hunt->isVisible())
                return;
            // Reads the column through the scroll area and not through content(), which would
            // build the remaining sections and spoil what is being measured.
            scroll = hunt->findChild<QScrollArea *>(QStringLiteral("flow-hunt-panel"));
            if (!scroll->widget()->findChild<QWidget *>(QStringLiteral("flow-hunt-state")))
                return;
            zonesAtOnce = scroll->widget()->findChild<QWidget *>(QStringLiteral("flow-hunt-zone-headings")) != nullptr;
            // Set within the same update that brought the first section, before control returns to
            // the event loop and the column can be painted.
            firstPaint.watch(scroll->widget());
        });
        QTRY_VERIFY(zonesAtOnce.has_value());
        QVERIFY(!*zonesAtOnce);
        // Its first paint shows the first section alone: nothing under it was built before.
        QTRY_VERIFY(zonesAtFirstPaint.has_value());
        QVERIFY(!*zonesAtFirstPaint);
        QTRY_VERIFY(scroll && scroll->widget()->findChild<QWidget *>(QStringLiteral("flow-hunt-zone-headings")));
        auto *hunt = page.findChild<FlowHuntPanel *>();
        // The whole column is the same widget that was shown in part: sections are added to it and
        // it is not replaced.
        QCOMPARE(hunt->content(), scroll->widget());
        // Depending on the demo's data the log has rows or its sentence for none; either one shows
        // that the log section is built.
        QVERIFY(hunt->content()->findChild<QWidget *>(QStringLiteral("flow-hunt-log-0"))
                || shownTextsHave(hunt->content(), QStringLiteral("No zone has been taken on this chart yet.")));
    }

    // Each heading of the stop-zone table is drawn whole inside its own column, at the widths the
    // hosted studio is shown at: a heading wider than its share is fitted, never cut or run into
    // its neighbour.
    void theStopZoneHeadingsFitTheirColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("beside the workspace's sidebar") << 1208;
        QTest::newRow("the whole window") << 1440;
    }
    void theStopZoneHeadingsFitTheirColumns()
    {
        QFETCH(int, width);
        DemoPage studio(width, true);
        OrderFlowStudioPage &page = *studio.page;
        OrderFlowController *c = page.controller();
        QTRY_VERIFY(c->snapshot() && c->viewport());
        FlowHuntPanel *hunt = nullptr;
        // The page also holds a hidden hunt panel for the phone's tabs, so the visible one is
        // picked out.
        for (FlowHuntPanel *each : page.findChildren<FlowHuntPanel *>())
            hunt = each->isVisible() ? each : hunt;
        QVERIFY(hunt);
        QWidget *headings = nullptr;
        QTRY_VERIFY(hunt->content() && (headings = hunt->content()->findChild<QWidget *>(QStringLiteral("flow-hunt-zone-headings"))));
        drain();
        QVERIFY(headings->isVisible());
        // Records the draw calls in place of pixels, which gives the exact text and rectangle of
        // each heading.
        RecordingPaintDevice device(headings->size());
        headings->render(&device);
        const QStringList wanted{QStringLiteral("ZONE"), QStringLiteral("STOPS SIT"), QStringLiteral("AT LEVEL, XAU"), QStringLiteral("AWAY")};
        QStringList drawn;
        for (const RecordedPaint &run : device.calls(RecordedPaint::Text)) {
            // A heading shortened with an ellipsis matches none of the wanted texts and is skipped
            // here; the comparison after the loop then finds it missing.
            if (!wanted.contains(run.text))
                continue;
            drawn << run.text;
            // The cell that holds the text: the child of the row under the run's middle.
            QWidget *cell = headings->childAt(run.rect.center().toPoint());
            QVERIFY2(cell, qPrintable(run.text));
            // childAt() gives the deepest widget at the point, so this climbs to the direct child
            // of the row, whose geometry is in the same coordinates as the recorded rectangle.
            while (cell->parentWidget() != headings)
                cell = cell->parentWidget();
            // Text rectangles have fractions where widget geometry has whole pixels, so half a
            // pixel is allowed on each side.
            const QRectF column = QRectF(cell->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5);
            // The message adds 1 because QRect::right() is left + width - 1: a cell at 10 with a
            // width of 50 ends at 60, while right() gives 59.
            QVERIFY2(column.contains(run.rect),
                     qPrintable(QStringLiteral("%1 drawn from %2 to %3 in a column from %4 to %5")
                                    .arg(run.text).arg(run.rect.left()).arg(run.rect.right())
                                    .arg(cell->geometry().left()).arg(cell->geometry().right() + 1)));
        }
        // Compares order and number too, so a heading drawn twice or out of turn fails as well.
        QCOMPARE(drawn, wanted);
    }

    void aNoticeThatChangesNothingPaintsNothing_data()
    {
        QTest::addColumn<bool>("book");
        QTest::newRow("clock tick") << false;
        QTest::newRow("the book on show") << true;
    }
    void aNoticeThatChangesNothingPaintsNothing()
    {
        QFETCH(bool, book);
        DemoPage studio(1280, true);
        OrderFlowStudioPage &page = *studio.page;
        OrderFlowController *c = page.controller();
        QTRY_VERIFY(c->snapshot() && c->viewport());
        // A heat image still in the making would cause a paint when it arrives and be counted
        // against the notice.
        QTRY_VERIFY(page.chart()->isVisible() && !page.chart()->heatBusy());
        auto *hunt = page.findChild<FlowHuntPanel *>();
        QVERIFY(hunt && hunt->content());
        drain();
        // A guarded pointer turns null when the column is deleted, so a rebuilt one is noticed
        // even if it lands at the same address.
        const QPointer<QWidget> column = hunt->content();
        PaintCount painted(&page);
        QSignalSpy updated(c, &OrderFlowController::updated);

        if (book) {
            // The demo's stream opened with its snapshot, sequence 1; an update names its window.
            QJsonObject same;
            // Copies these values from the snapshot as they are, so the update carries the book
            // that is already on show.
            for (const char *key : {"at", "timeframe", "group", "from", "book"})
                same.insert(QLatin1String(key), c->snapshot()->value(QLatin1String(key)));
            c->acceptText(flowFrame(QStringLiteral("update"), 2, 2, same, 1, QStringLiteral("simulated")));
        } else {
            // Sends the controller's signal by hand with no data behind it, which is all that a
            // clock tick amounts to for the page.
            Q_EMIT c->updated();
        }
        drain();
        // Makes sure the notice really went out; for the book this means the frame was accepted.
        // Otherwise an untouched column would prove nothing.
        QVERIFY(!updated.isEmpty());
        if (!book)
            QCOMPARE(painted.paints, 0);
        QVERIFY(column);
        QCOMPARE(hunt->content(), column.data());
    }
};

DEZ_TEST_MAIN(OrderFlowStudioPageTest)
#include "order_flow_studio_page_test.moc"
