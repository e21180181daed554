/*
 * Runs a ChartAlertSheet against a store that talks to a test server, and checks both what the
 * sheet shows and what ends up in the "workspace" document. Each test builds a Sheet, puts
 * starting rules on the server where it needs them, then calls open(), which loads the document
 * before it makes the sheet. What create() did is read back from the server's copy and from the
 * count of onChanged calls. The order of documents.set() and open() decides the case: rules set
 * before it are known to the sheet, rules set after it stand for another session's save.
 */
#include "kelvaro_workspace/ui/native_chart/chart_alert_sheet.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/terminal_controls.h"

#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The sheet that open() returns calls back into this object through onChanged, so a Sheet has to
// outlive it. The tests declare the Sheet first, and C++ then destroys it last.
struct Sheet {
    Sheet() { f.signIn(QStringLiteral("acc-1")); }
    std::unique_ptr<ChartAlertSheet> open(std::optional<double> price, std::optional<QString> study, bool live = true,
                                          ChartAlertStatus status = {})
    {
        // The load has to finish before the sheet is made: the tests read ruleLines() right after
        // open() without waiting for anything else.
        runTask(f.store->loadDocument(QStringLiteral("workspace")));
        ChartAlertSheetArgs args;
        args.store = f.store.get();
        args.instrument = QStringLiteral("XAU_USD");
        args.timeframe = QStringLiteral("M5");
        args.price = price;
        args.study = study;
        args.live = live;
        args.status = std::move(status);
        args.onChanged = [this] { ++changes; };
        return std::make_unique<ChartAlertSheet>(args);
    }
    // Reads the server's copy and not the store's, so a rule counted here has really been saved.
    QJsonArray rules() const { return documents.value(QStringLiteral("workspace")).toObject().value("rules").toArray(); }

    // Has to stay above documents, which is initialised from f.server; members are built in the
    // order of their declaration.
    StoreFixture f;
    DocumentRoutes documents{f.server};
    int changes = 0;
};

// The key must belong to the indicator catalogue, as the result of the lookup is dereferenced
// without a test.
QString alertStudyTitleForTest(const QString &key)
{
    return terminalIndicatorFamily(key)->title;
}

} // namespace

class ChartAlertSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itStartsInTheModeOfWhatOpenedIt_data()
    {
        QTest::addColumn<QString>("study"); // "" for none
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("a price") << "" << false << "velmora";
        QTest::newRow("a study of the catalogue") << "darevid" << true << "darevid";
        // A study the catalogue lacks still opens the sheet in indicator mode, but the choice
        // stays on "velmora", the same study that the price row ends on.
        QTest::newRow("a study outside it") << "toolkit" << true << "velmora";
    }
    void itStartsInTheModeOfWhatOpenedIt()
    {
        QFETCH(QString, study);
        QFETCH(bool, indicator);
        QFETCH(QString, chosen);
        Sheet x;
        // The empty string of the first row becomes nullopt here, so the sheet is opened as from a
        // price, without a study.
        auto sheet = x.open(2400.5, study.isEmpty() ? std::nullopt : std::optional<QString>(study));
        QCOMPARE(sheet->indicatorMode(), indicator);
        QCOMPARE(sheet->studyChoice()->currentData().toString(), chosen);
        // The price is written with three decimals, so 2400.5 has to read 2400.500, also where the
        // sheet starts in indicator mode.
        QCOMPARE(sheet->priceField()->text(), QStringLiteral("2400.500"));
        QCOMPARE(sheet->pausedText(), QString());
    }

    void aPausedChartSaysSo()
    {
        Sheet x;
        auto sheet = x.open(std::nullopt, std::nullopt, false);
        QCOMPARE(sheet->pausedText(), ChartAlertSheet::kPaused);
    }

    void aNewPriceAlertIsAddedToTheRules()
    {
        Sheet x;
        // The document has a second key, "history", next to the rules, so that the test can tell a
        // save that replaces the whole document from one that changes its rules.
        x.documents.set("workspace", 2, QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", "old"}, {"kind", "price"},
                                                                                     {"instrument", "XAU_USD"}, {"enabled", true},
                                                                                     {"price", 2300}}}},
                                                    {"history", QJsonArray()}});
        auto sheet = x.open(2410.0, std::nullopt);
        // One line before create() and two after it show that the sheet lists its rules anew by
        // itself once the save is done.
        QCOMPARE(sheet->ruleLines().size(), 1);
        runTask(sheet->create());
        QCOMPARE(x.changes, 1);
        const QJsonArray rules = x.rules();
        QCOMPARE(rules.size(), 2);
        // The new rule is looked for at the end of the list: create() appends and leaves "old" in
        // front.
        const QJsonObject added = rules.last().toObject();
        QCOMPARE(added.value("kind").toString(), QStringLiteral("price"));
        QCOMPARE(added.value("price").toDouble(), 2410.0);
        QCOMPARE(added.value("instrument").toString(), QStringLiteral("XAU_USD"));
        QCOMPARE(added.value("enabled"), QJsonValue(true));
        QCOMPARE(added.value("id").toString().size(), 36);
        QCOMPARE(sheet->ruleLines().size(), 2);
        // The rest of the document stays.
        QVERIFY(x.documents.value("workspace").toObject().contains("history"));
    }

    void aPriceThatIsNoNumberSavesNothing()
    {
        Sheet x;
        auto sheet = x.open(std::nullopt, std::nullopt);
        // Not a number in any notation, so create() has to stop at its own check. The count of PUT
        // requests below proves that the stop comes before anything is sent, not merely that the
        // save failed.
        sheet->priceField()->setText(QStringLiteral("soon"));
        runTask(sheet->create());
        QCOMPARE(x.changes, 0);
        QVERIFY(!sheet->errorText().isEmpty());
        QCOMPARE(x.f.server.count("PUT", "/api/workspace"), 0);
    }

    // Each rule's line: its title (an indicator alert with the short label of its timeframe) and
    // its status; a rule switched on that is not watched is marked.
    void rulesAreTitledAndTheUnwatchedOnesMarked_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<bool>("live");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("blocked");
        // The rows are variations of this rule. Its id "w" is the one that the status in the test
        // names as watched; "h" and "p" are not in that list.
        const QJsonObject watched{{"id", "w"}, {"kind", "indicator"}, {"study", "velmora"}, {"instrument", "XAU_USD"},
                                  {"timeframe", "M5"}, {"enabled", true}};
        QJsonObject otherFrame = watched;
        otherFrame.insert("id", "h");
        otherFrame.insert("timeframe", "H4");
        // Copied from the H4 rule and then switched off: it is just as unwatched, yet it must not
        // be marked, because a rule that is off expects no watching.
        QJsonObject off = otherFrame;
        off.insert("enabled", false);
        const QJsonObject price{{"id", "p"}, {"kind", "price"}, {"price", 2300}, {"instrument", "XAU_USD"}, {"enabled", true}};
        const QString velmora = alertStudyTitleForTest("velmora");
        QTest::newRow("watched on this frame") << watched << true << velmora + " \u00B7 5m \u00B7 Watching now" << false;
        QTest::newRow("another frame")
            << otherFrame << true << velmora + " \u00B7 4h \u00B7 Watched only while the 4h chart is open" << true;
        // An empty line tells the test to skip the comparison of the text; this row is about the
        // mark alone.
        QTest::newRow("another frame, switched off") << off << true << QString() << false;
        QTest::newRow("a price on a chart that is not live") << price << false << QString() << true;
    }
    void rulesAreTitledAndTheUnwatchedOnesMarked()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(bool, live);
        QFETCH(QString, line);
        QFETCH(bool, blocked);
        Sheet x;
        x.documents.set("workspace", 2, QJsonObject{{"rules", QJsonArray{rule}}});
        const ChartAlertStatus status(QStringLiteral("XAU_USD"), QStringLiteral("M5"), {QStringLiteral("w")}, {}, QString());
        auto sheet = x.open(std::nullopt, std::nullopt, live, status);
        QCOMPARE(sheet->ruleLines().size(), 1);
        if (!line.isEmpty())
            QCOMPARE(sheet->ruleLines().first(), line);
        // The blocked rules are given by id, so the expected list holds either the row's own id or
        // nothing.
        QCOMPARE(sheet->blockedRules(), blocked ? QStringList{rule.value("id").toString()} : QStringList());
    }

    // Another session saved the rules meanwhile: they are read again and the new rule joins them.
    void aClashKeepsTheOtherSessionsRules()
    {
        Sheet x;
        auto sheet = x.open(std::nullopt, QStringLiteral("sideway"));
        // Set after open(), so the store still holds the document from before it. The first save
        // of create() therefore meets a newer document, and "phone" survives only if the rules are
        // read again.
        x.documents.set("workspace", 5, QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", "phone"}}}}});
        runTask(sheet->create());
        QCOMPARE(x.changes, 1);
        const QJsonArray rules = x.rules();
        QCOMPARE(rules.size(), 2);
        QCOMPARE(rules.first().toObject().value("id").toString(), QStringLiteral("phone"));
        // The study and the timeframe come from the arguments of open(), "sideway" and "M5", and
        // have to survive the second attempt unchanged.
        QCOMPARE(rules.last().toObject().value("study").toString(), QStringLiteral("sideway"));
        QCOMPARE(rules.last().toObject().value("timeframe").toString(), QStringLiteral("M5"));
    }
};

// The .moc include below it is needed because the Q_OBJECT class stands in a .cpp; without it the
// class has no meta-object code to link.
DEZ_TEST_MAIN(ChartAlertSheetTest)
#include "chart_alert_sheet_test.moc"
