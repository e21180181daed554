/*
 * Checks the strong-level sheet by what it renders: the text of its rows, its buttons and its zone
 * cards. Most sheet cases build a LevelRig, which feeds a hand-made snapshot into a real
 * controller and then puts a FlowLevelSheet on top. A click changes the controller's settings and
 * the sheet rebuilds its rows, so the cases look texts and buttons up again after each click. The
 * summary and height cases call their free functions with table rows and need neither controller
 * nor widget.
 */
#include "kelvaro_workspace/ui/order_flow/flow_level_sheet.h"

#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QWebSocket>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// Completes on the call, since it awaits nothing, and so gives the controller an access check that
// says yes without an event loop.
QCoro::Task<bool> granted()
{
    co_return true;
}
// Yields a null socket, so no case opens a network connection; the rig passes its snapshot in
// through acceptText() instead.
QCoro::Task<std::unique_ptr<QWebSocket>> noStream()
{
    co_return std::unique_ptr<QWebSocket>();
}

// The bar count is fixed at 240, which is where the "240 completed source candles" row comes from.
// The seconds become the label (300 is M5, 900 is M15), and the state is shown with spaces for
// underscores.
QJsonObject coverageEntry(int seconds, const QString &state)
{
    return QJsonObject{{QStringLiteral("timeframeSeconds"), seconds},
                       {QStringLiteral("completedBars"), 240},
                       {QStringLiteral("state"), state}};
}

// A snapshot at 1000 s with one M5 demand zone confirmed at 950 s, and the M5 and M15 histories.
QJsonObject levelDocument(const QJsonArray &reasons)
{
    // Prices are whole hundredths: 265100 and 265200 are shown as 2651.00–2652.00, lower edge
    // first. Times here are in seconds, as is the timeframe, while the settings hold timeframes in
    // milliseconds (300 here, 300000 there).
    const QJsonObject level{{QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                            {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                            {QStringLiteral("id"), QStringLiteral("z1")},
                            {QStringLiteral("bull"), true},
                            {QStringLiteral("timeframeSeconds"), 300},
                            {QStringLiteral("top"), 265200},
                            {QStringLiteral("bottom"), 265100},
                            {QStringLiteral("from"), 900},
                            {QStringLiteral("confirmedAt"), 950},
                            {QStringLiteral("confluenceTimeframes"), QJsonArray{300}},
                            {QStringLiteral("reasons"), reasons}};
    // This time is in milliseconds, so 1000000 is the same moment as the asOf of 1000 seconds
    // below.
    QJsonObject document = flowDocument(1000000);
    document.insert(QStringLiteral("strongLevels"),
                    QJsonObject{{QStringLiteral("enabled"), true},
                                {QStringLiteral("instrumentId"), QStringLiteral("wx_6t9319q4")},
                                {QStringLiteral("feedId"), QStringLiteral("gold-primary")},
                                {QStringLiteral("mode"), QStringLiteral("scalping")},
                                {QStringLiteral("state"), QStringLiteral("ready")},
                                {QStringLiteral("asOf"), 1000},
                                {QStringLiteral("levels"), QJsonArray{level}},
                                {QStringLiteral("coverage"),
                                 QJsonArray{coverageEntry(300, QStringLiteral("ready")),
                                            coverageEntry(900, QStringLiteral("insufficient_history"))}}});
    return document;
}

// A controller and the sheet built on it. The sheet is declared after the controller and is
// therefore destroyed before it, so the sheet never outlives the object it watches.
struct LevelRig {
    std::unique_ptr<OrderFlowController> controller = std::make_unique<OrderFlowController>(
        [] { return granted(); }, [] { return noStream(); }, std::make_shared<MemoryFlowPreferences>(),
        [] { return true; });
    std::unique_ptr<FlowLevelSheet> sheet;
    explicit LevelRig(const QJsonArray &reasons = {QStringLiteral("Displacement"), QStringLiteral("Fresh zone")})
    {
        // Set before the sheet is built, so that the confirmation time is the same on every
        // machine: 950 seconds in UTC is 00:15:50.
        controller->settings().timezone = QStringLiteral("UTC");
        controller->acceptText(flowFrame(QStringLiteral("snapshot"), 2, 1, levelDocument(reasons)));
        // Built after the snapshot is accepted, so the first build already has the zone and the
        // coverage to show.
        sheet = std::make_unique<FlowLevelSheet>(controller.get());
    }
    // Searches below content(), the rows of the last build, and collects anew on each call; a list
    // taken before a click does not follow the sheet.
    QStringList texts() const
    {
        QStringList list;
        for (DezText *text : sheet->content()->findChildren<DezText *>())
            list << text->text();
        return list;
    }
    // The label must match exactly. The result is nullptr when no button carries it, which is how
    // the check for "Fit price" can fail.
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : sheet->content()->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    int cards() const { return int(sheet->content()->findChildren<QWidget *>(QStringLiteral("flow-level-card")).size()); }
};

const QString kNoZones = QStringLiteral(
    "No qualifying zones are available for this selection. Weak zones and missing history are not substituted.");
} // namespace

class FlowLevelSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fix which condition wins. Each message that is not a count is paired with the input
    // that must bring it up, even where other inputs would allow a count.
    void summary_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("matches");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        // The state is ready and two zones are counted, yet the switched-off setting decides the
        // text.
        QTest::newRow("hidden") << false << "ready" << true << 2 << "Levels hidden";
        QTest::newRow("unavailable") << true << "unavailable" << true << 0 << "Higher-timeframe context unavailable";
        // The state is ready here too; only the failed match turns the text into the updating
        // message.
        QTest::newRow("another selection") << true << "ready" << false << 0 << "Updating context…";
        QTest::newRow("no eligible timeframe")
            << true << "no_eligible_timeframe" << true << 0 << "Choose a source at or above this chart timeframe";
        QTest::newRow("waiting") << true << "context_unavailable" << true << 0
                                 << "Waiting for confirmed source history";
        // One zone takes the singular and three take the plural. The sources part stays 1/2 in
        // both, as it does not depend on the zone count.
        QTest::newRow("one zone") << true << "ready" << true << 1 << "1 strong zone · 1/2 sources ready";
        QTest::newRow("three zones") << true << "ready" << true << 3 << "3 strong zones · 1/2 sources ready";
    }
    void summary()
    {
        QFETCH(bool, shown);
        QFETCH(QString, state);
        QFETCH(bool, matches);
        QFETCH(int, count);
        QFETCH(QString, text);
        FlowSettings settings;
        settings.strongLevels = shown;
        FlowStrongContext context;
        context.state = state;
        // One of the two entries is ready and the other is loading, which gives the 1/2 of the
        // count rows.
        context.coverage = {{300, 240, QStringLiteral("ready")}, {900, 10, QStringLiteral("loading")}};
        QCOMPARE(flowLevelSummary(context, settings, count, matches), text);
    }

    // 468 is 78 percent of 600, but the same share of 1000 would be 780. The second row therefore
    // pins a height that no longer grows in proportion to the screen.
    void heightFollowsTheScreen_data()
    {
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("height");
        QTest::newRow("600 px") << 600 << 468;
        QTest::newRow("1000 px") << 1000 << 640;
    }
    void heightFollowsTheScreen()
    {
        QFETCH(int, screen);
        QFETCH(int, height);
        QCOMPARE(flowLevelSheetHeight(screen), height);
    }

    void selectedZoneWithItsSourcesAndReasons()
    {
        LevelRig x;
        const QStringList texts = x.texts();
        QVERIFY2(texts.contains(QStringLiteral("1 strong zone · 1/2 sources ready")), qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("M5 · ready")));
        QVERIFY(texts.contains(QStringLiteral("M15 · insufficient history")));
        QVERIFY(texts.contains(QStringLiteral("240 completed source candles")));
        QVERIFY(texts.contains(QStringLiteral("M5 · Demand")));
        // Joins the whole path in one string: prices scaled from hundredths, the time in the
        // chosen zone, then the reasons in document order.
        QVERIFY(texts.contains(QStringLiteral("2651.00–2652.00 USD\nConfirmed 00:15:50 · Displacement · Fresh zone")));
        QVERIFY(!texts.contains(kNoZones));
        QCOMPARE(x.cards(), 1);
        QVERIFY(x.button(QStringLiteral("Fit levels"))->isEnabled());

        // The fit flips and recentres the chart.
        const int revision = x.controller->viewportRevision();
        x.button(QStringLiteral("Fit levels"))->click();
        QVERIFY(x.controller->settings().fitStrongLevels);
        QVERIFY(x.controller->viewportRevision() > revision);
        // The button names the next action, so its label changes once the fit is on.
        QVERIFY(x.button(QStringLiteral("Fit price")));
    }

    // With an empty reasons array the separator stays and nothing follows it; the trailing space
    // is part of the expected text.
    void aLevelWithoutReasonsEndsAfterTheSeparator()
    {
        LevelRig x(QJsonArray{});
        QVERIFY(x.texts().contains(QStringLiteral("2651.00–2652.00 USD\nConfirmed 00:15:50 · ")));
    }

    // Hiding the levels takes away the card and disables the fit, but the source rows stay, since
    // coverage is listed whether or not zones are drawn.
    void hiddenLevelsKeepTheCoverage()
    {
        LevelRig x;
        x.button(QStringLiteral("Show on chart"))->click();
        QVERIFY(!x.controller->settings().strongLevels);
        const QStringList texts = x.texts();
        QVERIFY(texts.contains(QStringLiteral("Levels hidden")));
        QVERIFY(texts.contains(kNoZones));
        QVERIFY(texts.contains(QStringLiteral("M5 · ready")));
        QCOMPARE(x.cards(), 0);
        QVERIFY(!x.button(QStringLiteral("Fit levels"))->isEnabled());
    }

    void untickingEverySourceLeavesTheListEmpty()
    {
        LevelRig x;
        x.button(QStringLiteral("M5"))->click();
        // Both M5 and M15 start ticked, so one click leaves 900000 alone. The snapshot was made
        // for the earlier choice and no stream brings another, so the summary stays at the
        // updating text.
        QCOMPARE(x.controller->settings().levelTimeframes, (QList<qint64>{900000}));
        QVERIFY(x.texts().contains(QStringLiteral("Updating context…")));
        x.button(QStringLiteral("M15"))->click();
        QVERIFY(x.controller->settings().levelTimeframes.isEmpty());
        // H1 is clicked before M5, yet the expected list is ascending: the order of the clicks
        // does not show in the setting.
        x.button(QStringLiteral("H1"))->click();
        x.button(QStringLiteral("M5"))->click();
        QCOMPARE(x.controller->settings().levelTimeframes, (QList<qint64>{300000, 3600000}));
    }

    void theControlsWrapOnANarrowSheet()
    {
        LevelRig x;
        x.sheet->resize(300, 600);
        x.sheet->show();
        // The positions below mean something only once the layout has run at the 300-pixel width,
        // hence the wait for a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(x.sheet.get()));
        QPushButton *show = x.button(QStringLiteral("Show on chart"));
        QPushButton *fit = x.button(QStringLiteral("Fit levels"));
        // The button's own position is relative to its parent, so it is mapped to the sheet before
        // it is compared with the sheet's width.
        const QRect fitInSheet(fit->mapTo(x.sheet.get(), QPoint()), fit->size());
        // Every control stays inside the width; those that do not fit on the first line go under it.
        QVERIFY2(fitInSheet.right() < x.sheet->width(), qPrintable(QString::number(fitInSheet.right())));
        QVERIFY(fit->mapTo(x.sheet.get(), QPoint()).y() > show->mapTo(x.sheet.get(), QPoint()).y());
    }

    // Builds its controller by hand because LevelRig would supply a snapshot. That runTask() comes
    // back at all shows the task ended without waiting for a panel to be closed.
    void noSnapshotOpensNothing()
    {
        QWidget window;
        window.resize(900, 700);
        window.show();
        auto controller = std::make_unique<OrderFlowController>([] { return granted(); }, [] { return noStream(); },
                                                                std::make_shared<MemoryFlowPreferences>(),
                                                                [] { return true; });
        runTask(flowLevelDetails(&window, controller.get()));
        QVERIFY(!openDezPanel(&window));
    }
};

// The moc include after this is needed because the Q_OBJECT class is declared in a .cpp file.
DEZ_TEST_MAIN(FlowLevelSheetTest)
#include "flow_level_sheet_test.moc"
