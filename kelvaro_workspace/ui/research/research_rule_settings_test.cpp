/*
 * Checks the rule rows as plain data, then drives the page's buttons, editors and saves against a
 * server double. The page tests build a RulesFixture, wait until its rules have arrived, show the
 * rules section and find buttons by object name. Replies and rebuilds need turns of the event
 * loop, so results are awaited with the QTRY macros, and an editor is fetched only once it is the
 * top page of the stack. Saves are judged by the number of PUT requests and by the document the
 * double holds afterwards.
 */
#include "kelvaro_workspace/ui/research/research_rule_settings.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/ui/bots/settings_editor.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "kelvaro_workspace/ui/research/strategy_rule_editor.h"
#include "kelvaro_workspace/ui/terminal/darevid_exit_editor.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "testing/fake_clock.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/research_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Text that is not valid JSON gives an empty object without a complaint, so a typing slip in a
// test's rules looks like missing settings.
QJsonObject parsed(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// Reads the strings two at a time as label and value. A last string without a partner is dropped,
// so the lists below need an even length.
QList<ResearchRuleRow> rowsOf(const QStringList &pairs)
{
    QList<ResearchRuleRow> rows;
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2)
        rows.append({pairs.at(i), pairs.at(i + 1)});
    return rows;
}

// Spelled out again because the constant in the source file sits in an unnamed namespace; a change
// of wording has to be made in both places.
const QString kWarning = QStringLiteral("These saved exit levels differ from the indicator. Open the 3 TP editor to align them.");

// A research page over a page stack, its store on the server double with the member's rules.
struct RulesFixture {
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc())};
    TempFolders folders;
    ApiServerDouble server;
    // Member order matters here: the server starts before the routes are attached and before the
    // constructor body asks for its origin. A constructor cannot fail a test, so the tests check
    // this flag themselves.
    bool started = server.start();
    DocumentRoutes documents{server};
    ResearchRoutes research{server, 50};
    std::unique_ptr<TestStore> store;
    QWidget window;
    DezPageStack *stack = new DezPageStack(&window);
    ResearchPage *page = nullptr;

    RulesFixture(const QString &strategy, const QJsonObject &rules)
    {
        // Revision 4 is what opened() waits for, and a first accepted save moves it to 5.
        documents.set(QStringLiteral("preferences"), 4, rules);
        DezApiOptions options;
        options.origin = server.origin();
        store = std::make_unique<TestStore>(
            std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options)),
            std::make_shared<MemoryDevicePreferences>(), std::make_shared<ResearchCache>());
        // The session is attached before the page is created. The targets 1, 2 and 3 agree with
        // kDarevidRules, whose levels stand at 1 and 2 with a final rr of 3, so changing one level
        // is enough to make them differ.
        runTask(store->attachPresentationSession(
            QJsonObject{{QStringLiteral("darevid"), QJsonObject{{QStringLiteral("tp1"), 1}, {QStringLiteral("tp2"), 2}, {QStringLiteral("tp3"), 3}}}},
            QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QStringLiteral("acc-1"), validSession()));
        page = new ResearchPage(store.get(), strategy);
        stack->setRoot(page);
        window.resize(1200, 900);
        stack->resize(1200, 900);
        window.show();
    }
    ~RulesFixture()
    {
        // The stack goes first, while the store it works on is still there. Deleting a child also
        // takes it off its parent, so the window does not delete it again.
        delete stack;
        store->dispose();
    }

    // Both parts are needed before a test acts: the revision shows which document arrived, and the
    // second check that its rules reached the page.
    bool opened()
    {
        return page->state()->preferencesRevision() == 4 && !page->state()->preferences().isEmpty();
    }
    void showRules() { page->state()->setSection(3); }
    // Looks the button up anew at each call, because the page rebuilds its content and an old
    // pointer may no longer be valid. Null means there is no such button at the moment.
    QPushButton *button(const QString &name) const { return page->content()->findChild<QPushButton *>(name); }
    // No error label counts as no error, so both cases give an empty string.
    QString errorLine() const
    {
        auto *t = page->content()->findChild<DezText *>(QStringLiteral("research-error"));
        return t ? t->text() : QString();
    }
    QJsonObject savedRules() const { return documents.value(QStringLiteral("preferences")).toObject(); }
    // Counts requests, not successes: a save that the server refuses is included.
    int saves() const { return server.count(QStringLiteral("PUT"), QStringLiteral("/api/workspace")); }
};

// Holds several keys that the risk editor sets aside but no "pressure", which covers both the kept
// and the absent case. The separate "strategy" entry is there to show that a Darevid save leaves
// it alone.
const QString kDarevidRules = QStringLiteral(R"({"instrument":"EUR_USD","darevidStrategy":{"balance":5000,"rr":3,
    "partialEnabled":true,"partialLevels":[{"rr":1,"percent":33},{"rr":2,"percent":33}],"enabled":true,"nearATR":0.4,
    "advancedRules":{"enabled":false},"delta":900,"confirmationBars":2},"strategy":{"rr":2}})");

} // namespace

class ResearchRuleSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A failure here stops the whole run, as Qt Test skips the test functions when initTestCase
    // fails.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void rows_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("darevid");
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<QStringList>("rows");
        // The third share is worked out: 100 - 33 - 33 is 34, printed as "34.0" beside the stored
        // "33". No warning row is expected, as nothing in the indicator contradicts the levels.
        QTest::newRow("darevid, two closes") << R"({"balance":5000,"riskPercent":1,"rr":3,"partialEnabled":true,
            "partialLevels":[{"rr":1,"percent":33},{"rr":2,"percent":33}],"breakevenEnabled":true,"breakevenRR":1.5})"
            << true << "{}"
            << QStringList{"Starting balance", "$5,000.00", "Risk per trade", "1.0%", "Final take profit", "3.00 R",
                           "Entry workflow", "Bollinger/RSI confirmed reversal", "Partial exits", "2 levels",
                           "TP1 / TP2 / TP3 allocation", "33% / 33% / 34.0% of original size",
                           "Move stop to break-even", "1.50 R"};
        // The second level has no percent, so it counts as 0 and the rest is 100 - 25.5 = 74.5.
        // Its rr of 2 against a tp2 of 2.5 brings the warning, placed right after the allocation
        // with an empty label.
        QTest::newRow("darevid, tp2 differs from the indicator") << R"({"rr":3,"partialEnabled":true,
            "partialLevels":[{"rr":1,"percent":25.5},{"rr":2}]})" << true << R"({"tp2":2.5})"
            << QStringList{"Starting balance", "\u2014", "Risk per trade", "\u2014", "Final take profit", "3.00 R",
                           "Entry workflow", "Bollinger/RSI confirmed reversal", "Partial exits", "2 levels",
                           "TP1 / TP2 / TP3 allocation", "25.5% / 0% / 74.5% of original size", "", kWarning,
                           "Move stop to break-even", "Off"};
        // With three levels the allocation row is left out, because it is worked out for two. The
        // advanced workflow is named even though this is the Darevid page.
        QTest::newRow("darevid, three closes") << R"({"riskMode":"amount","riskAmount":75,"partialEnabled":true,
            "partialLevels":[{"rr":1},{"rr":2},{"rr":3}],"advancedRules":{"enabled":true}})" << true << "{}"
            << QStringList{"Starting balance", "\u2014", "Risk per trade", "$75.00", "Final take profit", "\u2014 R",
                           "Entry workflow", "Advanced indicator conditions", "Partial exits", "3 levels",
                           "Move stop to break-even", "Off"};
        // The two threshold rows appear just in this case: neither Darevid nor advanced. The
        // missing riskMode falls back to the percentage.
        QTest::newRow("tressane, original entries") << R"({"riskPercent":0.5,"pressure":60,"delta":-800})" << false << "{}"
            << QStringList{"Starting balance", "\u2014", "Risk per trade", "0.5%", "Final take profit", "\u2014 R",
                           "Entry workflow", "Original Tressane", "Buyer / seller threshold", "60.00%", "Signed AX delta", "-800",
                           "Partial exits", "Off", "Move stop to break-even", "Off"};
        // The stored pressure of 60 must not show while advanced rules are on, and partial exits
        // without a level list count as 0.
        QTest::newRow("tressane, advanced rules") << R"({"pressure":60,"advancedRules":{"enabled":true},"partialEnabled":true})"
            << false << "{}"
            << QStringList{"Starting balance", "\u2014", "Risk per trade", "\u2014", "Final take profit", "\u2014 R",
                           "Entry workflow", "Advanced indicator conditions", "Partial exits", "0 levels",
                           "Move stop to break-even", "Off"};
    }
    void rows()
    {
        QFETCH(QString, settings);
        QFETCH(bool, darevid);
        QFETCH(QString, indicator);
        QFETCH(QStringList, rows);
        // Compares whole lists, so a missing, extra or misplaced row fails as well as a wrong
        // value.
        QCOMPARE(researchRuleRows(parsed(settings), darevid, parsed(indicator)), rowsOf(rows));
    }

    // The risk editor of the Darevid page neither shows nor changes the entry keys; the save
    // keeps them and goes against the revision the editor opened on.
    void theRiskEditorKeepsTheKeysItSetsAside()
    {
        RulesFixture x(QStringLiteral("kelvaro-premium"), parsed(kDarevidRules));
        QVERIFY(x.started);
        QTRY_VERIFY(x.opened());
        x.showRules();
        QTRY_VERIFY(x.button(QStringLiteral("research-rules-edit:darevidStrategy")));
        // The advanced button belongs to the other page, so its absence confirms that this
        // strategy key opened the Darevid one.
        QVERIFY(!x.button(QStringLiteral("research-rules-advanced")));
        x.button(QStringLiteral("research-rules-edit:darevidStrategy"))->click();
        QTRY_VERIFY(qobject_cast<SettingsEditor *>(x.stack->topPage()));
        auto *editor = qobject_cast<SettingsEditor *>(x.stack->topPage());
        QVERIFY(editor->field(QStringLiteral("balance")));
        // Looks at the values the editor holds, not just at its fields: a key left in there could
        // be written back changed.
        for (const char *aside : {"nearATR", "delta", "confirmationBars", "enabled", "advancedRules"})
            QVERIFY2(!editor->values().contains(QLatin1String(aside)), aside);
        editor->field(QStringLiteral("balance"))->input()->setText(QStringLiteral("7000"));
        editor->apply();
        QTRY_COMPARE(x.saves(), 1);
        // The page has to take on the new revision, or its next save would go out against the old
        // one.
        QTRY_COMPARE(x.page->state()->preferencesRevision(), 5);
        const QJsonObject saved = x.savedRules().value(u"darevidStrategy").toObject();
        QCOMPARE(saved.value(u"balance").toDouble(), 7000.0);
        QCOMPARE(saved.value(u"nearATR").toDouble(), 0.4);
        QCOMPARE(saved.value(u"delta").toInteger(), 900);
        QCOMPARE(saved.value(u"enabled"), QJsonValue(true));
        QCOMPARE(saved.value(u"advancedRules"), QJsonValue(QJsonObject{{QStringLiteral("enabled"), false}}));
        QVERIFY(saved.contains(u"pressure")); // never set, so written back as null
        QCOMPARE(saved.value(u"pressure"), QJsonValue(QJsonValue::Null));
        // A save of one entry must leave the other entries of the document as they were.
        QCOMPARE(x.savedRules().value(u"strategy"), QJsonValue(QJsonObject{{QStringLiteral("rr"), 2}}));
        QVERIFY(x.errorLine().isEmpty());
    }

    // Rules another session saved meanwhile are not overwritten: the save is refused, the page
    // says so and takes the newer rules.
    void aSaveOverNewerRulesIsRefusedAndTheRulesReload_data()
    {
        // Sets who notices the conflict: the server, on receiving the save, or the page's side,
        // which already knows the newer revision.
        QTest::addColumn<bool>("storeHasTheNewerRevision");
        QTest::newRow("the server refuses") << false;
        QTest::newRow("the store already holds them") << true;
    }
    void aSaveOverNewerRulesIsRefusedAndTheRulesReload()
    {
        QFETCH(bool, storeHasTheNewerRevision);
        RulesFixture x(QStringLiteral("kelvaro-premium"), parsed(kDarevidRules));
        QVERIFY(x.started);
        QTRY_VERIFY(x.opened());
        x.showRules();
        QTRY_VERIFY(x.button(QStringLiteral("research-rules-exits")));
        x.button(QStringLiteral("research-rules-exits"))->click();
        QTRY_VERIFY(dynamic_cast<DarevidExitEditor *>(x.stack->topPage()));
        auto *editor = dynamic_cast<DarevidExitEditor *>(x.stack->topPage());

        // The newer rules arrive while the editor is open, so the editor still carries revision 4
        // when the server is at 9. The changed instrument marks which version is seen later.
        QJsonObject newer = parsed(kDarevidRules);
        newer.insert(QStringLiteral("instrument"), QStringLiteral("GBP_USD"));
        x.documents.set(QStringLiteral("preferences"), 9, newer);
        // The page's state moves to 9, but the coroutine keeps the 4 it read before opening the
        // editor. If it read the revision after the wait, the conflict would pass unseen.
        if (storeHasTheNewerRevision) {
            runTask(x.store->loadDocument(QStringLiteral("preferences"), true));
            QCOMPARE(x.page->state()->preferencesRevision(), 9);
        }
        editor->field(3)->input()->setText(QStringLiteral("40"));
        QVERIFY(editor->save());
        QTRY_COMPARE(x.errorLine(), ResearchPageState::kRulesConflict);
        // With the newer rules in the store the save is dropped before any request, hence 0.
        // Otherwise one PUT goes out and is refused.
        QCOMPARE(x.saves(), storeHasTheNewerRevision ? 0 : 1);
        QCOMPARE(x.documents.revision(QStringLiteral("preferences")), 9);
        // After the refusal the page itself has to move to revision 9; in the first data row
        // nothing in the test loads it.
        QTRY_COMPARE(x.page->state()->preferencesRevision(), 9);
        QCOMPARE(x.page->state()->preferences().value(u"instrument"), QJsonValue(QStringLiteral("GBP_USD")));
        QCOMPARE(x.savedRules(), newer);
    }

    void theExitEditorSavesTheWholeDarevidSettings()
    {
        RulesFixture x(QStringLiteral("kelvaro-premium"), parsed(kDarevidRules));
        QVERIFY(x.started);
        QTRY_VERIFY(x.opened());
        x.showRules();
        QTRY_VERIFY(x.button(QStringLiteral("research-rules-exits")));
        x.button(QStringLiteral("research-rules-exits"))->click();
        QTRY_VERIFY(dynamic_cast<DarevidExitEditor *>(x.stack->topPage()));
        auto *editor = dynamic_cast<DarevidExitEditor *>(x.stack->topPage());
        // This field holds the second level's target, as the saved rr of 2.5 below shows.
        editor->field(1)->input()->setText(QStringLiteral("2.5"));
        QVERIFY(editor->save());
        QTRY_COMPARE(x.saves(), 1);
        const QJsonObject saved = x.savedRules().value(u"darevidStrategy").toObject();
        // Compares both levels in full, so the first level and the two percents are shown to be
        // unchanged.
        QCOMPARE(saved.value(u"partialLevels"), QJsonValue(QJsonArray{QJsonObject{{QStringLiteral("rr"), 1}, {QStringLiteral("percent"), 33}},
                                                                      QJsonObject{{QStringLiteral("rr"), 2.5}, {QStringLiteral("percent"), 33}}}));
        // The exits coroutine does no merging of its own, so this key survives only if the editor
        // gives the whole entry back.
        QCOMPARE(saved.value(u"nearATR").toDouble(), 0.4);
        // The indicator's TP2 is 2, so the section now warns.
        QTRY_VERIFY(x.page->content()->findChild<DezText *>(QStringLiteral("research-rules-warning")));
    }

    void theAdvancedRulesNeedTheServersVersion_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("not enabled") << false;
        QTest::newRow("version 1") << true;
    }
    void theAdvancedRulesNeedTheServersVersion()
    {
        QFETCH(bool, enabled);
        RulesFixture x(QStringLiteral("tressane"), parsed(R"({"strategy":{"rr":2,"pressure":55}})"));
        QVERIFY(x.started);
        // Set before the editor saves. Without advancedRulesVersion in the chart reply the save
        // has to be refused on the page's side.
        x.server.route(QStringLiteral("GET"), QStringLiteral("/api/mobile/chart"),
                       DoubleReply::json(enabled ? QJsonObject{{QStringLiteral("advancedRulesVersion"), 1}} : QJsonObject()));
        QTRY_VERIFY(x.opened());
        // Changes only the page's inputs, not the stored rules. The checks after the save show
        // that instrument and timeframe are written along with the advanced rules.
        x.page->state()->_changed([](ResearchInputs &inputs) {
            inputs.instrument = QStringLiteral("USD_JPY");
            inputs.timeframe = QStringLiteral("M15");
        });
        x.showRules();
        QTRY_VERIFY(x.button(QStringLiteral("research-rules-advanced")));
        x.button(QStringLiteral("research-rules-advanced"))->click();
        QTRY_VERIFY(qobject_cast<StrategyRuleEditor *>(x.stack->topPage()));
        auto *editor = qobject_cast<StrategyRuleEditor *>(x.stack->topPage());
        editor->change([](QJsonObject &rules) { rules.insert(QStringLiteral("enabled"), true); });
        // Started detached, because the save waits for replies and the test has to go on to the
        // QTRY checks, which run the event loop.
        startDetached(editor->save()); // the editor shows its own failure
        if (!enabled) {
            QTRY_COMPARE(editor->error(), std::optional<QString>(ResearchPageState::kAdvancedRulesOff));
            QCOMPARE(x.saves(), 0);
            // Nothing was saved in this case, so the checks of the stored document do not apply.
            return;
        }
        QTRY_COMPARE(x.saves(), 1);
        const QJsonObject saved = x.savedRules();
        QCOMPARE(saved.value(u"instrument"), QJsonValue(QStringLiteral("USD_JPY")));
        QCOMPARE(saved.value(u"timeframe"), QJsonValue(QStringLiteral("M15")));
        // Pressure was not touched in the editor. It comes from the strategy settings captured
        // when the editor opened, and must survive the save.
        QCOMPARE(saved.value(u"strategy").toObject().value(u"pressure").toInteger(), 55);
        QCOMPARE(saved.value(u"strategy").toObject().value(u"advancedRules").toObject().value(u"enabled"), QJsonValue(true));
    }

    void everyButtonWaitsWhileATestRuns()
    {
        RulesFixture x(QStringLiteral("tressane"), parsed(R"({"strategy":{"rr":2}})"));
        QVERIFY(x.started);
        QTRY_VERIFY(x.opened());
        x.showRules();
        QTRY_VERIFY(x.button(QStringLiteral("research-rules-advanced")));
        // Confirms the button is enabled before the run, so that the check further down shows a
        // change.
        QVERIFY(x.button(QStringLiteral("research-rules-advanced"))->isEnabled());
        // The page rebuilds as the run starts, before any answer.
        startDetached(x.page->state()->_run());
        // Checked without waiting: the state has to report the run as soon as it is started.
        QVERIFY(x.page->state()->running());
        // Searches the content again, since the buttons found earlier belong to the pane from
        // before the run.
        for (QPushButton *button : x.page->content()->findChild<QWidget *>(QStringLiteral("research-rules"))->findChildren<QPushButton *>())
            QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
        // Ends the run before the fixture takes down the page and the store.
        x.page->state()->_cancel();
    }
};

DEZ_TEST_MAIN(ResearchRuleSettingsTest)
#include "research_rule_settings_test.moc"
