/*
 * Checks the research page and its helper functions with QtTest, from figure formatting up to
 * whole runs against a local server double. The formatting tests hand JSON straight to the
 * overview builders and read the labels back by object name. The page tests build a fixture that
 * starts the server, attaches a session to a store and fixes the clock, then show a page and wait
 * for it to load. From there they click buttons or emit combo box signals and compare the page
 * state with the visible text. As the page rebuilds its parts at each change, many lookups are
 * repeated after an action.
 */
#include "kelvaro_workspace/ui/research/research_page.h"

#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/research/research_equity_painter.h"
#include "kelvaro_workspace/ui/research/research_overview.h"
#include "testing/fake_clock.h"
#include "testing/rebuild_keeps.h"
#include "testing/research_page_fixture.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/research_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QCalendarWidget>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace dez;
using namespace dez::testing;

namespace {

// Malformed text gives an empty object instead of an error, so a typo in a literal shows up as
// dashes in the figures compared later.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

QString shown(const QWidget *root, const QString &name)
{
    auto *t = root->findChild<DezText *>(name);
    return t ? t->text() : QStringLiteral("<none>");
}

// The values of the phone metrics in their order.
QStringList metricValues(const QWidget *overview)
{
    // Expects a metric grid below `overview` and a "metric-value" label in each card; neither
    // pointer is checked. The list follows the grid's card order, which lets the tests address a
    // figure by its index.
    QStringList out;
    for (GlassCard *card : overview->findChild<MetricGrid *>()->cards())
        out << card->findChild<DezText *>(QStringLiteral("metric-value"))->text();
    return out;
}

// A missing label gives an invalid colour, which differs from any valid theme colour, so the
// comparison fails instead of crashing.
QColor colourOf(const QWidget *root, const QString &name)
{
    auto *t = root->findChild<DezText *>(name);
    return t ? t->resolvedColour() : QColor();
}

// The member order matters: the server must exist and be started before the routes and the store
// use it, and the store, declared last, is destroyed first, while the server is still there. The
// clock stands at noon UTC on 16 December 2026, which is 19:00 in UTC+7, so the date is the same
// in both zones.
struct PageFixture {
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc())};
    TempFolders folders;
    ApiServerDouble server;
    // Starting happens in the initialiser, before the constructor body asks for the origin. The
    // result is kept because a failed check inside a constructor would not end the test; each test
    // verifies it first.
    bool started = server.start();
    DocumentRoutes documents{server};
    ResearchRoutes research{server, 300};
    std::unique_ptr<TestStore> store;

    PageFixture()
    {
        // The store is made here and not in an initialiser because its options need the origin of
        // the running server.
        DezApiOptions options;
        options.origin = server.origin();
        store = std::make_unique<TestStore>(
            std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options)),
            std::make_shared<MemoryDevicePreferences>(), std::make_shared<ResearchCache>());
        // Waits until the session is attached, so a page built afterwards finds a member and an
        // account in the store.
        runTask(store->attachPresentationSession(
            QJsonObject{{QStringLiteral("strategy"), QJsonObject{{QStringLiteral("balance"), 10000}, {QStringLiteral("rr"), 2}}}},
            QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QStringLiteral("acc-1"), validSession()));
    }
};

// The phone arrangement for the life of one test.
struct PhoneLayout {
    // Declare it before the page: the page is then built under the phone platform and destroyed
    // before the platform is reset. The destructor does the reset, so a check that fails and
    // returns early does not leave the phone arrangement to the next test.
    PhoneLayout() { setRunningPlatformForTesting(DezPlatform::android); }
    ~PhoneLayout() { setRunningPlatformForTesting(std::nullopt); }
};

// Collects the texts in widget tree order, so comparing the list checks the order of the controls
// as well as their wording.
QStringList captions(const QWidget *root)
{
    QStringList out;
    for (DezText *t : root->findChildren<DezText *>(QStringLiteral("research-field-label")))
        out << t->text();
    return out;
}

} // namespace

// QtTest runs each private slot as a test of its own, apart from `initTestCase` and the `_data`
// slot, which have special roles. The tests share no members, so each one builds what it needs.
class ResearchPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other tests; if the fonts do not load, QtTest skips the rest of the
    // class.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void thePhoneOverviewShowsTheReportFigures()
    {
        // The values are picked for their edge cases: a finite profit factor beside the infinite
        // flag, a count given as a string, a fractional streak, and a "long" side without a
        // "short" one.
        const QJsonObject report = json(R"({"net":-250.5,"returnPercent":-2.505,"winRate":41.25,"profitFactor":0.8,
            "profitFactorInfinite":true,"closedCount":12,"expectancy":-0.1,"maxDrawdown":400,"maxDrawdownPercent":4,
            "averageWin":90,"averageLoss":-60,"balance":9749.5,"unrealized":12,"costs":18.25,"partialCloses":3,
            "partialRealized":44,"breakevenMoves":2,"breakevenExits":1,"wins":5,"losses":6,"breakeven":1,
            "maxWinStreak":2,"maxLossStreak":3.5,"ambiguous":1,"skipped":"4","averageBars":7.5,
            "long":{"count":7,"winRate":42.857,"net":-100},"equity":[]})");
        std::unique_ptr<QWidget> overview(researchOverview(report));
        // The infinite flag wins over the factor 0.8, giving the infinity sign. The win rate 41.25
        // is an exact tie and is rounded up to 41.3, while -2.505 becomes -2.5. Losses carry the
        // minus before the dollar sign.
        QCOMPARE(metricValues(overview.get()),
                 (QStringList{"-$250.50", "-2.5%", "41.3%", "\u221E", "12", "-0.10 R", "$400.00", "4.0%", "$90.00", "-$60.00",
                              "$9,749.50", "$12.00"}));
        QCOMPARE(shown(overview.get(), "research-detail:Transaction costs"), QStringLiteral("$18.25"));
        QCOMPARE(shown(overview.get(), "research-detail:Break-even moves / exits"), QStringLiteral("2 / 1"));
        // A streak is not forced to a whole number: 3.5 stays 3.5.
        QCOMPARE(shown(overview.get(), "research-detail:Longest win / loss run"), QStringLiteral("2 / 3.5"));
        // The report carries this count as the string "4", and it reads like a number.
        QCOMPARE(shown(overview.get(), "research-detail:Skipped setups"), QStringLiteral("4"));
        QCOMPARE(shown(overview.get(), "research-detail:Average holding time"), QStringLiteral("7.50 candles"));
        // Both sides use the same row names, so the lookup has to start at the side's own widget.
        QWidget *longSide = overview->findChild<QWidget *>(QStringLiteral("research-side-long"));
        QCOMPARE(shown(longSide, "research-detail:Closed / win rate"), QStringLiteral("7 / 42.9%"));
        QCOMPARE(shown(longSide, "research-detail:Net result"), QStringLiteral("-$100.00"));
        QWidget *shortSide = overview->findChild<QWidget *>(QStringLiteral("research-side-short"));
        // Without a "short" object the count prints the word "null", while the win rate beside it
        // turns into a dash.
        QCOMPARE(shown(shortSide, "research-detail:Closed / win rate"), QStringLiteral("null / \u2014"));
        // The curve keeps its full height even though the equity list is empty.
        QCOMPARE(overview->findChild<ResearchEquityCurve *>()->height(), 190);
    }

    void anEmptyReportReadsAsDashes()
    {
        std::unique_ptr<QWidget> overview(researchOverview(QJsonObject()));
        const QStringList values = metricValues(overview.get());
        // Indexes 0, 3 and 5 are the net result, the profit factor and the expectancy. The
        // expectancy keeps its unit behind the dash.
        QCOMPARE(values.first(), QStringLiteral("\u2014"));
        QCOMPARE(values.at(3), QStringLiteral("\u2014"));
        QCOMPARE(values.at(5), QStringLiteral("\u2014 R"));
        // No net result counts as profit.
        auto *net = overview->findChild<MetricGrid *>()->cards().first()->findChild<DezText *>(QStringLiteral("metric-value"));
        QCOMPARE(net->resolvedColour(), argb(tone::gainGreen));
        // The curve widget is still made for a report without equity; it just has no points to
        // draw.
        QVERIFY(overview->findChild<ResearchEquityCurve *>()->painter().points()->isEmpty());
    }

    // The desktop overview draws on two objects: the figures and sides come from the report, the
    // months from the result around it.
    void theDesktopOverviewShowsStatsSidesAndMonths()
    {
        const QJsonObject report = json(R"({"net":1250,"returnPercent":12.5,"winRate":55,"closedCount":20,"profitFactor":1.754,
            "expectancy":0.3,"maxDrawdown":300,"maxDrawdownPercent":2.9,"ambiguous":1,"skipped":0,"breakevenMoves":2,
            "breakevenExits":"1","short":{"count":"9","winRate":50,"net":80}})");
        // Each month tests another source of the amount. January has both values and shows net
        // 120, not pnl 100; February's net is null, so pnl -40 is used; the third has a number for
        // its month and no usable amount.
        const QJsonObject result = json(R"({"months":[{"month":"2026-01","pnl":100,"net":120},{"month":"2026-02","pnl":-40,"net":null},
            {"month":202603,"pnl":"x"}]})");
        std::unique_ptr<QWidget> overview(researchDesktopOverview(report, result));
        QWidget *net = overview->findChild<QWidget *>(QStringLiteral("research-stat:NET REALIZED P&L"));
        QCOMPARE(shown(net, "research-stat-value"), QStringLiteral("$1,250.00"));
        QCOMPARE(shown(net, "research-stat-note"), QStringLiteral("12.5% simulated return"));
        QWidget *factor = overview->findChild<QWidget *>(QStringLiteral("research-stat:PROFIT FACTOR"));
        // 1.754 is cut to two decimals, whereas the percentages keep one.
        QCOMPARE(shown(factor, "research-stat-value"), QStringLiteral("1.75"));
        QCOMPARE(shown(factor, "research-stat-note"), QStringLiteral("0.30 R expectancy"));
        QCOMPARE(shown(overview->findChild<QWidget *>(QStringLiteral("research-stat:WIN RATE")), "research-stat-note"),
                 QStringLiteral("20 closed trades"));
        QCOMPARE(shown(overview.get(), "research-detail:Break-even moves / exits"), QStringLiteral("2 / 1"));
        // A skipped count of zero is a real value and shows as 0, not as a dash.
        QCOMPARE(shown(overview.get(), "research-detail:Ambiguous / skipped"), QStringLiteral("1 / 0"));

        // The report has no "long" object. Here all three rows become dashes, unlike the phone's
        // combined row, which prints "null" for the count.
        QWidget *longSide = overview->findChild<QWidget *>(QStringLiteral("research-side-long"));
        for (const char *row : {"research-detail:Closed trades", "research-detail:Win rate", "research-detail:Net result"})
            QCOMPARE(shown(longSide, QLatin1String(row)), QStringLiteral("\u2014"));
        QWidget *shortSide = overview->findChild<QWidget *>(QStringLiteral("research-side-short"));
        QCOMPARE(shown(shortSide, "research-detail:Closed trades"), QStringLiteral("9"));
        QCOMPARE(shown(shortSide, "research-detail:Win rate"), QStringLiteral("50.0%"));

        // Names and values are gathered in one pass, so the two lists stay aligned tile by tile.
        QStringList months, values;
        for (QWidget *tile : overview->findChildren<QWidget *>(QStringLiteral("research-month-tile"))) {
            months << shown(tile, "research-month-name");
            values << shown(tile, "research-month-value");
        }
        QCOMPARE(months, (QStringList{"2026-01", "2026-02", "202603"}));
        // The string "x" is not a number, so the last tile shows a dash instead of $0.00.
        QCOMPARE(values, (QStringList{"$120.00", "-$40.00", "\u2014"}));
        const auto tiles = overview->findChildren<QWidget *>(QStringLiteral("research-month-tile"));
        // The colour goes with the amount shown: February is red because of the -40 taken from
        // pnl.
        QCOMPARE(colourOf(tiles.at(1), "research-month-value"), argb(tone::lossRed));
        QCOMPARE(overview->findChild<ResearchEquityCurve *>()->height(), 270);
    }

    void aMonthCardWithoutMonthsStaysEmpty()
    {
        std::unique_ptr<QWidget> overview(researchDesktopOverview(QJsonObject(), QJsonObject()));
        // The card itself must be there without months; only its tiles are missing.
        QVERIFY(overview->findChild<QWidget *>(QStringLiteral("research-months")));
        QVERIFY(overview->findChildren<QWidget *>(QStringLiteral("research-month-tile")).isEmpty());
    }

    void summaryLine()
    {
        // A first time of 0 is a valid moment, the Unix epoch, and reads 07:00 on 1 January 1970
        // in UTC+7. The last time is text, not a number, so it becomes a dash.
        const QJsonObject result{{QStringLiteral("count"), 123456}, {QStringLiteral("warmup"), 500},
                                 {QStringLiteral("first"), 0}, {QStringLiteral("last"), QStringLiteral("late")}};
        QCOMPARE(researchSummaryLine(result, true),
                 QStringLiteral("123,456 candles \u00B7 500 warm-up \u00B7 1 Jan 1970 \u00B7 07:00 \u2192 \u2014"));
        // The phone line differs from the desktop line just by the word "completed".
        QCOMPARE(researchSummaryLine(result, false),
                 QStringLiteral("123,456 completed candles \u00B7 500 warm-up \u00B7 1 Jan 1970 \u00B7 07:00 \u2192 \u2014"));
    }


    // Feeds `controlColumns`, which runs once for each row. The rows sit on both sides of the two
    // limits: 739 gives 2 columns and 740 gives 3, 999 still gives 3 and 1000 gives 6.
    void controlColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("739") << 739 << 2;
        QTest::newRow("740") << 740 << 3;
        QTest::newRow("999") << 999 << 3;
        QTest::newRow("1000") << 1000 << 6;
    }
    void controlColumns()
    {
        QFETCH(int, width);
        // Compares the result with the "columns" cell of the current row.
        QTEST(researchControlColumns(width), "columns");
    }

    void periodPresetsAndTimeframes()
    {
        QStringList labels;
        for (int months : researchPeriodPresets())
            labels << researchPeriodLabel(months);
        QCOMPARE(labels, (QStringList{"1 month", "3 months", "6 months", "1 year", "2 years", "5 years", "10 years", "20 years"}));
        // A fixed today keeps the results independent of the real date. 240 months before 13
        // December 2025 is 13 December 2005, the 20-year preset.
        const QDate today(2025, 12, 13);
        QCOMPARE(researchPeriodPreset(QDate(2005, 12, 13), today, today), std::optional<int>(240));
        QCOMPARE(researchPeriodPreset(QDate(2025, 6, 13), today, today), std::optional<int>(6));
        // Once the day has moved on past the end, the same dates are custom.
        QCOMPARE(researchPeriodPreset(QDate(2025, 6, 13), today, today.addDays(1)), std::nullopt);
        // One day too early is enough to lose the preset; the match is exact to the day, not to
        // the nearest month.
        QCOMPARE(researchPeriodPreset(QDate(2025, 6, 12), today, today), std::nullopt);
        QCOMPARE(timeframeLabel(QStringLiteral("H2")), QStringLiteral("2h"));
        QCOMPARE(timeframeLabel(QStringLiteral("D")), QStringLiteral("1D"));
        QCOMPARE(timeframeLabel(QStringLiteral("M15")), QStringLiteral("15m"));
    }

    // A preset sets the period up to today; a date picked with "From" makes it custom. The
    // picker offers no day before 2006 or after today.
    void aPresetThenAPickedStartIsCustom()
    {
        PageFixture x;
        QVERIFY(x.started);
        ResearchPage page(x.store.get(), QStringLiteral("tressane"));
        page.resize(1200, 900);
        page.show();
        // Loading starts after the page's first frame, so the page has to be shown before this
        // wait can end. Choosing a period earlier would race with the preferences still on their
        // way.
        QTRY_VERIFY(!page.state()->preferences().isEmpty());
        // The box is looked up anew at each call because its object name contains the dates and a
        // change rebuilds the controls. A stored pointer could outlive its widget.
        const auto period = [&page] {
            for (QComboBox *box : page.content()->findChildren<QComboBox *>())
                if (box->objectName().startsWith(QStringLiteral("period-")))
                    return box;
            return static_cast<QComboBox *>(nullptr);
        };
        QCOMPARE(period()->currentText(), QStringLiteral("1 year"));
        // The item data is the month count, so 6 selects the six-month preset whatever its
        // position.
        period()->setCurrentIndex(period()->findData(6));
        // Setting the index in code does not emit `activated`, which Qt sends for a user's choice,
        // so the test emits it itself.
        Q_EMIT period()->activated(period()->currentIndex());
        // Six months before the clock's 16 December 2026 is 16 June 2026.
        QCOMPARE(page.state()->start(), QDate(2026, 6, 16));
        QCOMPARE(period()->currentText(), QStringLiteral("6 months"));
        QCOMPARE(period()->objectName(), QStringLiteral("period-2026-06-16-2026-12-16"));

        page.content()->findChild<QPushButton *>(QStringLiteral("research-from"))->click();
        QCalendarWidget *calendar = nullptr;
        // The picker opens from a coroutine and belongs to the window, not to the page content.
        // The assignment inside the check retries until the calendar exists and keeps its pointer.
        QTRY_VERIFY((calendar = page.window()->findChild<QCalendarWidget *>(QStringLiteral("research-date-calendar"))));
        QCOMPARE(calendar->minimumDate(), QDate(2006, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2026, 12, 16));
        calendar->setSelectedDate(QDate(2026, 5, 2));
        // Selecting a day does not yet change the period; the OK button confirms it, and the start
        // follows once the coroutine resumes, hence the wait below.
        page.window()->findChild<QPushButton *>(QStringLiteral("research-date-ok"))->click();
        QTRY_COMPARE(page.state()->start(), QDate(2026, 5, 2));
        // From 2 May to 16 December is no whole preset, so the box falls back to custom dates.
        QCOMPARE(period()->currentText(), QStringLiteral("Custom dates"));
        QCOMPARE(page.content()->findChild<QPushButton *>(QStringLiteral("research-from"))->text(), QStringLiteral("From 2026-05-02"));
    }

    void phoneMarketAndTimeframeStackUnder340()
    {
        auto *a = new QWidget, *b = new QWidget;
        a->setFixedHeight(30);
        b->setFixedHeight(30);
        ResearchPair pair(a, b);
        // A visible widget gets its resize event at once; a hidden one would get it later, and the
        // geometry checks would read old positions.
        pair.show();
        pair.resize(339, pair.heightForWidth(339));
        QVERIFY(!pair.sideBySide());
        // Stacked, the second widget starts below the first one's 30 px and the 12 px gap, at 42,
        // and takes the full width.
        QCOMPARE(b->geometry(), QRect(0, 42, 339, 30));
        pair.resize(340, pair.heightForWidth(340));
        QVERIFY(pair.sideBySide());
        QCOMPARE(a->geometry(), QRect(0, 0, 164, 30));
        // Side by side, the 340 px less the 12 px gap leave 164 px for each; the second starts at
        // 164 + 12 = 176.
        QCOMPARE(b->geometry(), QRect(176, 0, 164, 30));
    }

    // On a phone the page shows the feature header, labelled controls, section chips and the help tile.
    void thePhoneLayoutHasItsOwnCardChipsAndHelp()
    {
        PhoneLayout phone;
        PageFixture x;
        QVERIFY(x.started);
        ResearchPage page(x.store.get(), QStringLiteral("tressane"));
        page.resize(420, 900);
        page.show();
        QTRY_VERIFY(!page.state()->preferences().isEmpty());
        QWidget *content = page.content();
        // The hero and its export button belong to the desktop arrangement, so the phone must have
        // neither.
        QVERIFY(!content->findChild<StudioHero *>());
        QVERIFY(!content->findChild<QPushButton *>(QStringLiteral("research-export")));
        QVERIFY(content->findChild<QWidget *>(QStringLiteral("research-run-header")));
        QCOMPARE(captions(content), (QStringList{QStringLiteral("Market"), QStringLiteral("Timeframe"), QStringLiteral("Backtest period")}));
        QCOMPARE(shown(content, QStringLiteral("research-note")),
                 QStringLiteral("UTC+7 \u00B7 Completed candles \u00B7 500 warm-up bars \u00B7 Up to 250,000 test bars"));
        QVERIFY(content->findChild<ResearchPair *>());
        QCOMPARE(content->maximumWidth(), 1050);

        auto *help = content->findChild<DezExpansionTile *>(QStringLiteral("research-help"));
        QVERIFY(help);
        QVERIFY(!help->isExpanded());
        QVERIFY(shown(content, QStringLiteral("research-help-text")).startsWith(QStringLiteral("Each run starts flat")));
        // The tile is opened before the section changes, so the checks below can tell a kept tile
        // from a new one, which would be closed.
        help->setExpanded(true);

        auto *chip = content->findChild<QPushButton *>(QStringLiteral("research-chip-3"));
        QVERIFY(chip);
        QVERIFY(content->findChild<QPushButton *>(QStringLiteral("research-chip-0"))->isChecked());
        chip->click();
        // The number in a chip's name is the index of the section it opens.
        QCOMPARE(page.state()->section(), 3);
        // The same chip pointer is used after the click, so the chips must be updated in place and
        // not made again.
        QVERIFY(chip->isChecked());
        QVERIFY(!content->findChild<QPushButton *>(QStringLiteral("research-chip-0"))->isChecked());
        // The sections are rebuilt; the help tile keeps its open state.
        QCOMPARE(content->findChild<DezExpansionTile *>(QStringLiteral("research-help")), help);
        QVERIFY(help->isExpanded());
        // Switching the section is a matter of view. If it counted as a changed input, the page
        // would call the report outdated.
        QVERIFY(!page.state()->inputsChanged());
    }

    // With a report on the phone, a changed input raises the banner over the run card.
    void thePhoneBannerSaysTheReportStaysUntilTheNextRun()
    {
        PhoneLayout phone;
        PageFixture x;
        QVERIFY(x.started);
        ResearchPage page(x.store.get(), QStringLiteral("kelvaro-premium"));
        page.resize(420, 900);
        page.show();
        // One workspace request and then the empty section show that loading is over and that
        // there is no saved report, so the run below starts from a known state.
        QTRY_VERIFY(x.server.count(QStringLiteral("GET"), QStringLiteral("/api/workspace")) == 1);
        QTRY_VERIFY(page.content()->findChild<QWidget *>(QStringLiteral("research-empty")));
        QVERIFY(shown(page.content(), QStringLiteral("research-help-text")).startsWith(QStringLiteral("Kelvaro Darevid uses")));
        QVERIFY(!page.content()->findChild<QWidget *>(QStringLiteral("research-banner")));
        auto button = [&page] { return page.content()->findChild<QPushButton *>(QStringLiteral("research-run")); };
        QTest::mouseClick(button(), Qt::LeftButton);
        // The result can be there while the run is still finishing, so both conditions are
        // awaited. The limit is longer than QtTest's usual five seconds because a whole streamed
        // run has to pass.
        QTRY_VERIFY_WITH_TIMEOUT(page.state()->result().has_value() && !page.state()->running(), 20000);
        // A report that matches its inputs raises no banner; this is the baseline for the change
        // made below.
        QVERIFY(!page.content()->findChild<QWidget *>(QStringLiteral("research-banner")));
        QVERIFY(shown(page.content(), QStringLiteral("research-summary")).contains(QStringLiteral(" completed candles \u00B7 ")));

        QComboBox *frame = nullptr;
        for (QComboBox *box : page.content()->findChildren<QComboBox *>())
            if (box->objectName().startsWith(QStringLiteral("research-frame:")))
                frame = box;
        QVERIFY(frame);
        // Just the signal is sent, with the index of H4, and the page must take the choice from
        // that argument.
        Q_EMIT frame->activated(frame->findData(QStringLiteral("H4")));
        QTRY_VERIFY(page.content()->findChild<QWidget *>(QStringLiteral("research-banner")));
        QCOMPARE(shown(page.content(), QStringLiteral("research-banner-text")),
                 QStringLiteral("Inputs changed. Your previous report stays visible until you run again."));
    }

    // A whole number the server wrote as a real keeps its point and zero, in the report of the run
    // and in the same report restored from the device.
    void wholeRealsShowAsTheServerWroteThem()
    {
        PageFixture x;
        QVERIFY(x.started);
        // Replaces the streamed answer by one fixed line that mixes both spellings: 500.0, 4.0 and
        // 3.0 are reals, 1 and 0 are integers. Read as plain doubles the two kinds would look
        // alike, so the spelling has to be carried separately.
        x.server.streamRoute(QStringLiteral("POST"), QStringLiteral("/api/mobile/research"),
                             StreamReply::ndjson({StreamPiece{0, QByteArrayLiteral(
                                 R"({"type":"result","result":{"count":10,"warmup":500.0,"first":0,"last":0,)"
                                 R"("report":{"closedCount":4.0,"wins":3.0,"losses":1,"breakeven":0}}})" "\n")}}));
        // The first pass runs the test; the second builds a new page on the same store and runs
        // nothing, so its report can come only from what the first pass saved.
        for (const bool restored : {false, true}) {
            ResearchPage page(x.store.get(), QStringLiteral("tressane"));
            page.resize(1200, 900);
            page.show();
            if (!restored) {
                QTRY_VERIFY(x.server.count(QStringLiteral("GET"), QStringLiteral("/api/workspace")) == 1);
                // Waits for the run to finish, saving included, before the page goes out of scope
                // and the second pass depends on the saved report.
                runTask(page.state()->_run());
            }
            QTRY_VERIFY(page.content()->findChild<QWidget *>(QStringLiteral("research-desktop-overview")));
            // A notice appears just for the restored report, which proves that the second pass did
            // not show a fresh run.
            QCOMPARE(page.state()->notice().has_value(), restored);
            // The message prints the line actually shown, since a failed `contains` alone would
            // not reveal it.
            QVERIFY2(shown(page.content(), QStringLiteral("research-summary")).contains(QStringLiteral(" 500.0 warm-up ")),
                     qPrintable(shown(page.content(), QStringLiteral("research-summary"))));
            QCOMPARE(shown(page.content(), QStringLiteral("research-detail:Wins / Losses / Break-even")), QStringLiteral("3.0 / 1 / 0"));
            QCOMPARE(shown(page.content()->findChild<QWidget *>(QStringLiteral("research-stat:WIN RATE")), QStringLiteral("research-stat-note")),
                     QStringLiteral("4.0 closed trades"));
        }
    }

    // The member runs a test from the page and reads the report the server double streamed.
    // A choice in the run card and a run's answer make the page's parts again: the methodology the
    // member opened, the list they chose in and the place they scrolled to in the trades stay.
    void aRebuildKeepsTheMembersChoiceAndPlace()
    {
        ReportFixture x;
        QVERIFY(x.started);
        // Twenty trades, one hour apart and alternating in direction, give the section a list long
        // enough to have a place worth keeping.
        QJsonArray trades;
        for (int i = 0; i < 20; ++i)
            trades.append(QJsonObject{{QStringLiteral("time"), 1709647800 + i * 3600}, {QStringLiteral("bull"), i % 2 == 0},
                                      {QStringLiteral("signal"), QStringLiteral("s%1").arg(i)},
                                      {QStringLiteral("entryFill"), 2345.5}, {QStringLiteral("pnl"), 10.0},
                                      {QStringLiteral("outcome"), QStringLiteral("Target")}});
        QVERIFY(x.show(QJsonObject{{QStringLiteral("trades"), trades}}, 2));
        x.window.resize(1300, 640);
        x.stack->resize(1300, 640);
        QComboBox *market = nullptr;
        for (QComboBox *box : x.page->content()->findChildren<QComboBox *>()) {
            if (box->objectName().startsWith(u"research-market:"))
                market = box;
        }
        QVERIFY(market);
        RebuildKeeps keeps;
        keeps.screen = x.page;
        // The key is taken before any rebuild, so the list can be recognised again after its
        // widget has been replaced.
        keeps.field = kitKey(market);
        // The field is a list, not a text box, so there is nothing typed to compare.
        keeps.typed.clear();
        keeps.rebuilds = {
            {QStringLiteral("another timeframe"),
             [&x] {
                 for (QComboBox *frame : x.page->content()->findChildren<QComboBox *>()) {
                     // Lists of other names and hidden ones are passed over, so the choice is made
                     // in the list the member sees.
                     if (!frame->objectName().startsWith(u"research-frame:") || frame->isHidden())
                         continue;
                     // Picks an index different from the current one, so each call is a real
                     // change. The list needs at least two entries for this.
                     const int other = frame->currentIndex() == 0 ? 1 : 0;
                     frame->setCurrentIndex(other);
                     Q_EMIT frame->activated(other);
                     return;
                 }
                 // Reached when no visible timeframe list was found; without it the step would
                 // pass having changed nothing.
                 QFAIL("no timeframe list");
             }},
            {QStringLiteral("a run's answer"), [&x] { runTask(x.page->state()->_run()); }},
        };
        checkRebuildKeeps(keeps);
    }

    void theRunButtonRunsAndCancels()
    {
        PageFixture x;
        QVERIFY(x.started);
        ResearchPage page(x.store.get(), QStringLiteral("tressane"));
        page.resize(1200, 900);
        page.show();
        QTRY_VERIFY(x.server.count(QStringLiteral("GET"), QStringLiteral("/api/workspace")) == 1);
        QTRY_VERIFY(page.content()->findChild<QWidget *>(QStringLiteral("research-empty")));
        // The button is looked up at each use because a run rebuilds the card it sits in.
        auto button = [&page] { return page.content()->findChild<QPushButton *>(QStringLiteral("research-run")); };
        QCOMPARE(button()->text(), QStringLiteral("Run backtest"));
        // The run is the filled button with an icon; the dates and the export are outlined.
        QCOMPARE(button()->property("dezButton").toString(), QStringLiteral("filled"));
        QVERIFY(!button()->icon().isNull());
        for (const char *key : {"research-from", "research-through", "research-export"})
            QCOMPARE(page.content()->findChild<QPushButton *>(QLatin1String(key))->property("dezButton").toString(),
                     QStringLiteral("outlined"));
        // On the blue hero the export reads in white, not in the primary blue of the hero itself.
        QCOMPARE(page.content()->findChild<QPushButton *>(QStringLiteral("research-export"))->palette().color(QPalette::Active, QPalette::ButtonText),
                 QColor(Qt::white));
        QTest::mouseClick(button(), Qt::LeftButton);
        // One button serves both actions, and its text tells which one the next click performs.
        QTRY_COMPARE(button()->text(), QStringLiteral("Cancel research"));
        // The report appears before the run has ended, so the button's text is awaited separately
        // below.
        QTRY_VERIFY(page.content()->findChild<QWidget *>(QStringLiteral("research-desktop-overview")));
        // The run ends once the report is kept on the device.
        QTRY_COMPARE(button()->text(), QStringLiteral("Run backtest"));
        QVERIFY(shown(page.content(), QStringLiteral("research-summary")).contains(QStringLiteral(" candles \u00B7 500 warm-up \u00B7 ")));
        QVERIFY(page.content()->findChild<ResearchEquityCurve *>()->painter().points()->size() > 2);
        // One click must have sent exactly one streamed request.
        QCOMPARE(x.server.streamed().size(), 1);

        QTest::mouseClick(button(), Qt::LeftButton);
        QTRY_COMPARE(button()->text(), QStringLiteral("Cancel research"));
        // The same button, pressed during the second run, cancels it.
        QTest::mouseClick(button(), Qt::LeftButton);
        QTRY_COMPARE(shown(page.content(), QStringLiteral("research-error")), QStringLiteral("Research cancelled. No partial result was saved."));
        QCOMPARE(button()->text(), QStringLiteral("Run backtest"));
        // Cancelling leaves the first run's report on the page; the error sentence is shown in
        // addition to it.
        QVERIFY(page.content()->findChild<QWidget *>(QStringLiteral("research-desktop-overview")));
    }
};

// Supplies the program's entry point for the class. The moc output is included after it because a
// class with Q_OBJECT declared in a source file needs its generated code in the same translation
// unit.
DEZ_TEST_MAIN(ResearchPageTest)
#include "research_page_test.moc"
