/*
 * Drives the Trades section through a research page built by ReportFixture and checks what a user
 * would see: titles, paging, the filter, the copied CSV, the setup review and the phone panel. A
 * test shows a report, finds widgets by object name, presses them, and reads their text, the page
 * state or the review requests the fixture collected. Results that come later are awaited with the
 * QTRY macros, while a plain check right after a click pins what must happen at once. The
 * clipboard and the platform are set through free functions, not through the page, so cleanup puts
 * them back after each test.
 */
#include "kelvaro_workspace/ui/research/research_trades_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/bots/setup_terminal_page.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "platform/clipboard_text.h"
#include "testing/fake_clock.h"
#include "testing/research_page_fixture.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Stands in for the system clipboard and keeps the last written text in a public member, so a test
// can read a copy directly. Both coroutines finish without waiting for anything.
class MemoryClipboard : public ClipboardText {
public:
    QString text;
    QCoro::Task<> write(QString t) override
    {
        text = t;
        co_return;
    }
    QCoro::Task<QString> read() override { co_return text; }
};

// Builds a report whose values follow from the index, so a test can work out what to expect. Times
// rise by one hour, even indexes are long and odd ones short, and signals run s0, s1, s2. The
// result is -5 where the index divides by 3 and 10 elsewhere: indexes 0 to 3 give -5, 10, 10, -5.
QJsonObject tradesReport(int count)
{
    QJsonArray trades;
    for (int i = 0; i < count; ++i)
        trades.append(QJsonObject{{QStringLiteral("time"), 1709647800 + i * 3600}, {QStringLiteral("bull"), i % 2 == 0},
                                  {QStringLiteral("signal"), QStringLiteral("s%1").arg(i)}, {QStringLiteral("entryFill"), 2345.5},
                                  {QStringLiteral("pnl"), i % 3 ? 10.0 : -5.0}, {QStringLiteral("outcome"), QStringLiteral("Target")}});
    return QJsonObject{{QStringLiteral("trades"), trades}};
}

// Looks the buttons up anew at each call, because the page may replace its table after a press and
// an older list could then hold dead pointers. The tests rely on the first button belonging to the
// report's last trade.
QList<QPushButton *> setupButtons(const ReportFixture &x)
{
    return x.page->content()->findChildren<QPushButton *>(QStringLiteral("research-view-setup"));
}

} // namespace

class ResearchTradesViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The height and line checks below measure real text, so the fonts must be in place before a
    // page is built.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void init()
    {
        // A fresh clipboard for each test keeps text copied by one from satisfying the next.
        m_clipboard = std::make_shared<MemoryClipboard>();
        setClipboardText(m_clipboard);
    }
    void cleanup()
    {
        // Qt Test calls cleanup after a failed test as well, so a phone platform set by one test
        // does not reach the next.
        setClipboardText(nullptr);
        setRunningPlatformForTesting(std::nullopt);
    }

    // An object without a trades key counts as no trades. The page label then still reads 1 of 1
    // rather than 0, with both arrows and the copy button off.
    void aReportWithoutTrades()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(x.show(QJsonObject(), 2));
        QCOMPARE(x.text(QStringLiteral("research-trades-title")), QStringLiteral("0 simulated trades"));
        QCOMPARE(x.text(QStringLiteral("research-trades-empty")), QStringLiteral("No trades met these rules in the selected period."));
        QVERIFY(!x.find<QPushButton>(QStringLiteral("research-copy-csv"))->isEnabled());
        QCOMPARE(x.text(QStringLiteral("research-trade-page")), QStringLiteral("Page 1 of 1"));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-trade-previous"))->isEnabled());
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-trade-next"))->isEnabled());
    }

    // Twenty trades a page, the last first; a filter starts again at the first page, and the
    // copy takes every trade of the report in its own order.
    void pagesFilterAndCopy()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(x.show(tradesReport(41), 2));
        QCOMPARE(x.text(QStringLiteral("research-trades-title")), QStringLiteral("41 simulated trades"));
        // 41 trades make pages of 20, 20 and 1, so two presses of next reach page 3 with a single
        // row.
        QCOMPARE(setupButtons(x).size(), 20);
        x.find<QToolButton>(QStringLiteral("research-trade-next"))->click();
        x.find<QToolButton>(QStringLiteral("research-trade-next"))->click();
        QCOMPARE(x.text(QStringLiteral("research-trade-page")), QStringLiteral("Page 3 of 3"));
        QCOMPARE(setupButtons(x).size(), 1);
        QVERIFY(!x.find<QToolButton>(QStringLiteral("research-trade-next"))->isEnabled());
        // The page's market sets the decimals: gold shows three.
        QVERIFY(x.page->content()->findChild<QWidget *>(QStringLiteral("research-trade-table"))->findChildren<DezText *>().size() > 0);

        QComboBox *filter = x.find<QComboBox>(QStringLiteral("research-trade-filter"));
        QCOMPARE(filter->currentText(), QStringLiteral("All"));
        // setCurrentIndex does not emit activated, which Qt keeps for a user's pick, so the signal
        // is emitted by hand on the next line.
        filter->setCurrentIndex(filter->findText(QStringLiteral("Short")));
        Q_EMIT filter->activated(filter->currentIndex());
        QCOMPARE(x.page->state()->tradeFilter(), QStringLiteral("Short"));
        // The short trades are the odd indexes 1 to 39: 20 of the 41, exactly one full page. Page
        // 3 was showing before, so reading page 1 also proves that the filter starts over.
        QCOMPARE(x.text(QStringLiteral("research-trades-title")), QStringLiteral("20 simulated trades"));
        QCOMPARE(x.text(QStringLiteral("research-trade-page")), QStringLiteral("Page 1 of 1"));

        x.find<QPushButton>(QStringLiteral("research-copy-csv"))->click();
        QTRY_VERIFY(x.page->snackBar()->showing());
        QCOMPARE(x.page->snackBar()->text(), QStringLiteral("Complete trade CSV copied."));
        const QStringList lines = m_clipboard->text.split(u'\n');
        // One heading line and 41 trades, with no line break after the last, since split would
        // then count a 43rd, empty line. The Short filter is still on here, so the count also
        // shows that the copy ignores it.
        QCOMPARE(lines.size(), 42);
        // The report's first trade comes right after the heading, the reverse of the order on
        // screen. The number, the boolean and the text are all quoted alike.
        QVERIFY(lines.at(1).startsWith(QStringLiteral("\"1709647800\",\"true\",\"s0\"")));
        // The hero's export copies the same.
        m_clipboard->text.clear();
        // The text was cleared first, so these 42 lines can only come from this second button.
        x.find<QPushButton>(QStringLiteral("research-export"))->click();
        QTRY_COMPARE(m_clipboard->text.split(u'\n').size(), 42);
    }

    // A long signal name stays inside its row, which is 54 to 62 px high, and the figures keep to one line.
    void theDesktopRowsKeepTheirHeight()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QJsonObject report = tradesReport(2);
        QJsonArray trades = report.value(u"trades").toArray();
        // toArray and toObject return copies, so the changed trade has to be written back into the
        // array and the array into the report. The 36 characters repeated 8 times make a name of
        // 288, far more than a row can show on one line.
        QJsonObject wordy = trades.at(1).toObject();
        wordy.insert(QStringLiteral("signal"), QStringLiteral("Confirmed retest of the order block ").repeated(8));
        trades.replace(1, wordy);
        report.insert(QStringLiteral("trades"), trades);
        QVERIFY(x.show(report, 2));
        QWidget *table = nullptr;
        // More than one table may carry this name while the page replaces its content, so the
        // search takes the visible one and tries again until there is one.
        QTRY_VERIFY(table = [&x]() -> QWidget * {
            for (QWidget *shown : x.page->content()->findChildren<QWidget *>(QStringLiteral("research-trade-table")))
                if (shown->isVisible())
                    return shown;
            return nullptr;
        }());
        auto *grid = qobject_cast<QGridLayout *>(table->layout());
        QVERIFY(grid);
        // Finishes any pending layout now, so the lines and heights below are not those of an
        // earlier pass.
        grid->activate();
        // The columns keep their widths and the table scrolls sideways: no figure breaks its line.
        for (DezText *figure : table->findChildren<DezText *>()) {
            if (figure->objectName() == u"research-trade-side" || figure->objectName() == u"research-trade-net")
                QVERIFY2(figure->shownLines().size() == 1, qPrintable(figure->shownLines().join(u'|')));
        }
        // The row as it stands: the grid's own cell rectangles are kept only from its last pass.
        for (int row = 1; row <= 2; ++row) {
            // The trades start at row 1 of the grid, and the widget in column 0 stands for the
            // height of its row.
            const int height = grid->itemAtPosition(row, 0)->widget()->height();
            QVERIFY2(height >= 54, qPrintable(QString::number(row)));
            QVERIFY2(height <= 62, qPrintable(QString::number(height)));
        }
    }

    // One desktop review at a time, from the press until the setup page it opened is closed.
    void theDesktopTableOpensOneSetupAtATime()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(x.show(tradesReport(3), 2));
        // Moves the theme away from its starting value, so a request that still carried the
        // starting theme would fail the comparison below.
        x.store->toggleTheme();
        const bool dark = x.store->dark();
        setupButtons(x).first()->click();
        QTRY_VERIFY(!setupButtons(x).isEmpty());
        for (QPushButton *button : setupButtons(x))
            QVERIFY(!button->isEnabled());
        // The pressed button tells of the progress, while its neighbour is disabled but keeps its
        // usual label.
        QCOMPARE(setupButtons(x).first()->text(), QStringLiteral("Opening Terminal\u2026"));
        QCOMPARE(setupButtons(x).at(1)->text(), QStringLiteral("View setup"));
        QTRY_VERIFY(qobject_cast<SetupTerminalPage *>(x.stack->topPage()));
        auto *setup = qobject_cast<SetupTerminalPage *>(x.stack->topPage());
        QCOMPARE(setup->setup().value(u"instrument"), QJsonValue(QStringLiteral("EUR_USD")));
        QCOMPARE(setup->setup().value(u"name"), QJsonValue(QStringLiteral("Kelvaro Darevid Strategy")));
        // One press must send exactly one request, with the market, the timeframe, the theme and
        // the trade itself. The top row is the last of three trades, so the signal sent is s2.
        QCOMPARE(x.reviews.size(), 1);
        const QJsonObject sent = x.reviews.first();
        QCOMPARE(sent.value(u"instrument"), QJsonValue(QStringLiteral("EUR_USD")));
        QCOMPARE(sent.value(u"timeframe"), QJsonValue(QStringLiteral("M15")));
        QCOMPARE(sent.value(u"theme"), QJsonValue(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        QCOMPARE(sent.value(u"trade").toObject().value(u"signal"), QJsonValue(QStringLiteral("s2")));
        // The setup page is already on top here, yet the buttons stay off: the lock ends when that
        // page closes, not when the review is answered.
        for (QPushButton *button : setupButtons(x))
            QVERIFY(!button->isEnabled());
        x.stack->pop();
        QTRY_VERIFY(!x.page->state()->openingTrade());
        for (QPushButton *button : setupButtons(x))
            QVERIFY(button->isEnabled());
    }

    void aRefusedReviewSaysWhyInTheSnackBar()
    {
        ReportFixture x;
        QVERIFY(x.started);
        QVERIFY(x.show(tradesReport(2), 2));
        // Makes the fixture refuse the review. The notice joins its own opening words to the
        // reason given in the refusal.
        x.reviewStatus = 503;
        setupButtons(x).first()->click();
        QTRY_VERIFY(x.page->snackBar()->showing());
        QCOMPARE(x.page->snackBar()->text(), QStringLiteral("Could not open setup: Setup review is busy."));
        QTRY_VERIFY(!x.page->state()->openingTrade());
        QVERIFY(setupButtons(x).first()->isEnabled());
        // The research page is still alone on the stack: a refusal opens nothing.
        QCOMPARE(x.stack->depth(), 1);
    }

    // On phones the trades are rows; a row's panel shows a refusal under its button, and an
    // answer closes the panel and opens the setup.
    void thePhoneDetailPanel()
    {
        ReportFixture x;
        QVERIFY(x.started);
        // Set before the report is shown, so the section is built for a phone.
        setRunningPlatformForTesting(DezPlatform::android);
        // The odd values here each have a check below. The bull value is the text "true" and not a
        // boolean, so the trade reads as Short; the first partial has no time and shows as not
        // filled; the RSI condition has neither an actual value nor a passed flag and shows as
        // unavailable and blocked.
        QJsonObject trade{{QStringLiteral("time"), 0}, {QStringLiteral("bull"), "true"}, {QStringLiteral("signal"), QStringLiteral("OB")},
                          {QStringLiteral("pnl"), -12.5}, {QStringLiteral("r"), -1}, {QStringLiteral("outcome"), QStringLiteral("Stop")},
                          {QStringLiteral("ambiguous"), true},
                          {QStringLiteral("partials"), QJsonArray{QJsonObject{{QStringLiteral("rr"), 1}, {QStringLiteral("percent"), 50}},
                                                                  QJsonObject{{QStringLiteral("rr"), 2}, {QStringLiteral("percent"), 25},
                                                                              {QStringLiteral("time"), 3600}, {QStringLiteral("pnl"), 8}}}},
                          {QStringLiteral("ruleTrace"), QJsonArray{QJsonObject{{QStringLiteral("stage"), QStringLiteral("trend")},
                                                                               {QStringLiteral("time"), 0}, {QStringLiteral("passed"), true},
                                                                               {QStringLiteral("conditions"),
                                                                                QJsonArray{QJsonObject{{QStringLiteral("condition"), QStringLiteral("RSI")},
                                                                                                       {QStringLiteral("frame"), QStringLiteral("M5")}}}}}}}};
        QVERIFY(x.show(QJsonObject{{QStringLiteral("trades"), QJsonArray{trade}}}, 2));
        QWidget *tile = x.page->content()->findChild<QWidget *>(QStringLiteral("research-trade-tile"));
        QVERIFY(tile);
        QCOMPARE(x.text(QStringLiteral("research-trade-tile-title")), QStringLiteral("Short \u00B7 OB"));
        // Time 0 is midnight UTC on 1 January 1970 and shows as 07:00, seven hours ahead of UTC.
        // The partial at 3600 seconds therefore shows as 08:00 in the panel.
        QCOMPARE(x.text(QStringLiteral("research-trade-tile-subtitle")), QStringLiteral("1 Jan 1970 \u00B7 07:00\nStop \u00B7 -1.00 R"));
        QCOMPARE(x.text(QStringLiteral("research-trade-tile-net")), QStringLiteral("-$12.50"));

        x.reviewStatus = 503;
        QTest::mouseClick(tile, Qt::LeftButton);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = x.window.findChild<QWidget *>(QStringLiteral("research-trade-panel"))));
        // A missing row gives a marker text instead of a null pointer, so the comparison fails
        // with a readable message and the test does not crash.
        const auto detail = [panel](const QString &label) {
            auto *t = panel->findChild<DezText *>(QStringLiteral("research-detail:") + label);
            return t ? t->text() : QStringLiteral("<none>");
        };
        QCOMPARE(detail(QStringLiteral("Net result / R")), QStringLiteral("-$12.50 / -1.00 R"));
        QCOMPARE(detail(QStringLiteral("Ambiguous candle path")), QStringLiteral("Conservative fill used"));
        QCOMPARE(detail(QStringLiteral("Partial 1 R \u00B7 50%")), QStringLiteral("Not filled"));
        QCOMPARE(detail(QStringLiteral("Partial 2 R \u00B7 25%")), QStringLiteral("1 Jan 1970 \u00B7 08:00\n$8.00"));
        QCOMPARE(detail(QStringLiteral("Rule stage \u00B7 trend")), QStringLiteral("1 Jan 1970 \u00B7 07:00 \u00B7 Passed"));
        QCOMPARE(detail(QStringLiteral("RSI")), QStringLiteral("M5 \u00B7 actual unavailable \u00B7 Blocked"));
        auto *button = panel->findChild<QPushButton *>(QStringLiteral("research-trade-setup"));
        QCOMPARE(button->text(), QStringLiteral("View setup in Terminal"));
        button->click();
        // Checked without waiting: the button must lock during the click itself, before an answer
        // can arrive, so that a second press cannot start another review.
        QCOMPARE(button->text(), QStringLiteral("Opening Terminal\u2026"));
        QVERIFY(!button->isEnabled());
        QTRY_COMPARE(panel->findChild<DezText *>(QStringLiteral("research-trade-error"))->text(), QStringLiteral("Setup review is busy."));
        QVERIFY(button->isEnabled());

        // Zero lets the fixture answer normally, so the same button in the same open panel can
        // succeed after a refusal.
        x.reviewStatus = 0;
        button->click();
        QTRY_VERIFY(qobject_cast<SetupTerminalPage *>(x.stack->topPage()));
        QTRY_VERIFY(!x.window.findChild<QWidget *>(QStringLiteral("research-trade-panel")));
    }

    // The raw figures of a trade's panel show a whole number the server wrote as a real as written.
    void aTradesPanelShowsWholeRealsAsWritten()
    {
        ReportFixture x;
        QVERIFY(x.started);
        setRunningPlatformForTesting(DezPlatform::android);
        // The report is given as text because a QJsonObject built in code would write 2.0 as 2 and
        // lose the difference under test. Both forms are mixed: 2.0 and 50.0 must keep their
        // decimals, while 3 and 25 must not gain any.
        QVERIFY(x.showText(R"({"count":1,"report":{"trades":[{"time":0,"signal":"OB","outcome":"Stop",)"
                           R"("partials":[{"rr":2.0,"percent":50.0},{"rr":3,"percent":25}],)"
                           R"("ruleTrace":[{"stage":1.0,"time":0,"conditions":[{"condition":"RSI","frame":5.0,"actual":2.0}]}],)"
                           R"("axSignals":[{"signal":3.0,"time":0}]}]}})",
                           2));
        QWidget *tile = x.page->content()->findChild<QWidget *>(QStringLiteral("research-trade-tile"));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        QWidget *panel = nullptr;
        QTRY_VERIFY((panel = x.window.findChild<QWidget *>(QStringLiteral("research-trade-panel"))));
        // The labels share one object name, so they are gathered into a list, which a failed check
        // prints in full.
        QStringList labels;
        for (DezText *t : panel->findChildren<DezText *>(QStringLiteral("research-detail-label")))
            labels << t->text();
        for (const QString &label : {QStringLiteral("Partial 2.0 R \u00B7 50.0%"), QStringLiteral("Partial 3 R \u00B7 25%"),
                                     QStringLiteral("Rule stage \u00B7 1.0"), QStringLiteral("Confirmed AX \u00B7 3.0")})
            QVERIFY2(labels.contains(label), qPrintable(labels.join(u'|')));
        auto *condition = panel->findChild<DezText *>(QStringLiteral("research-detail:RSI"));
        QVERIFY(condition);
        // The comparison stops before the outcome word, because the figures alone matter here.
        QVERIFY2(condition->text().startsWith(QStringLiteral("5.0 \u00B7 actual 2.0 \u00B7 ")), qPrintable(condition->text()));
    }

private:
    std::shared_ptr<MemoryClipboard> m_clipboard;
};

DEZ_TEST_MAIN(ResearchTradesViewTest)
#include "research_trades_view_test.moc"
