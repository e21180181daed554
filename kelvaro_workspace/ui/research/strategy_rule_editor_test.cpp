/*
 * Drives the editor through its own widgets, finding them by object name, and checks the working
 * copy, the error line, the review lines and what reaches the store. The pages from editor() send
 * a save to the fixture's Store and the closing answer to m_closed, so a test can tell a page
 * still open from one closed with or without a save. A Gate holds a save half way, and a fake
 * clipboard carries presets in and out. Clicks that start asynchronous work are followed by
 * spinUntil, while tasks a test holds itself go through runTask.
 */
#include "kelvaro_workspace/ui/research/strategy_rule_editor.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/research/strategy_rules.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "platform/clipboard_text.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroSignal>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using dez::testing::runTask;
using dez::testing::spinUntil;

namespace {

// Lets a test decide when a pending save goes on: store() waits for the signal.
class Gate : public QObject {
    Q_OBJECT
public:
    // The signal is not remembered. A save must already be waiting when this is called, or it
    // would wait for a second release.
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

// Holds the clipboard in memory. Tests set text to prepare an import and read it to see what a
// copy wrote.
class FakeClipboard : public ClipboardText {
public:
    QString text;
    QCoro::Task<> write(QString t) override
    {
        text = t;
        co_return;
    }
    QCoro::Task<QString> read() override { co_return text; }
};

// Stores what it is given, after the gate opens when one is set; fails when told to.
struct Store {
    QList<QJsonObject> saved;
    // Not owned. The Gate lives on the stack of one test, and init() replaces the Store, so the
    // pointer does not carry over to the next test.
    Gate *gate = nullptr;
    std::optional<QString> failWith;
};

// Both parameters are taken by value so that the coroutine frame owns them: the Store and the
// rules stay alive while the save waits, even when the page that started it is gone.
QCoro::Task<> store(std::shared_ptr<Store> s, QJsonObject rules)
{
    if (s->gate)
        co_await qCoro(s->gate, &Gate::released);
    // Checked after the gate, so a gated failure arrives while the page is already in its saving
    // state. Throwing here also skips the append, which leaves saved as it was.
    if (s->failWith)
        throw Failure(*s->failWith);
    s->saved.append(rules);
}

// The default document with the advanced rules switched on. It passes the checks made on saving as
// it stands, so a test breaks or extends just the part it is about.
QJsonObject enabledRules()
{
    QJsonObject doc = defaultStrategyRules();
    doc.insert(QStringLiteral("enabled"), true);
    return doc;
}

// Gives null when no child has that name and type, which tests use to assert that a control is not
// offered. Names end in the node's path: "trend/0/1" is the second child of the first child of
// trend. A change builds the page anew, so look a control up again after one.
template<typename T>
T *control(QWidget *page, const QString &key)
{
    return page->findChild<T *>(key);
}

// Reads the stored values, such as "gte", not the labels the member sees.
QStringList items(QComboBox *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out.append(combo->itemData(i).toString());
    return out;
}

// Picks an entry as a member would. A missing value fails the test, but QVERIFY returns from this
// helper only, so the caller still runs on.
void choose(QComboBox *combo, const QString &value)
{
    const int index = combo->findData(value);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand.
    Q_EMIT combo->activated(index);
}

} // namespace

class StrategyRuleEditorTest : public QObject {
    Q_OBJECT
private:
    std::shared_ptr<FakeClipboard> m_clipboard;
    std::shared_ptr<Store> m_store;
    // Empty until the page reports that it closed, then the answer it gave. This keeps "still
    // open" apart from "closed without saving".
    std::optional<bool> m_closed;

    // The caller owns the page, which has no parent. The save callback holds its own reference to
    // the Store, so a save that outlasts the page still has somewhere to go.
    std::unique_ptr<StrategyRuleEditor> editor(const QJsonValue &doc, const QString &timeframe = QStringLiteral("M5"))
    {
        auto s = m_store;
        auto page = std::make_unique<StrategyRuleEditor>(
            doc, timeframe, [s](QJsonObject rules) { return store(s, std::move(rules)); },
            [this](bool saved) { m_closed = saved; });
        page->resize(900, 1400);
        page->show();
        return page;
    }

    // The lines of the page's current build that the deleted builds no longer count in.
    QString errorLine(StrategyRuleEditor *page)
    {
        auto *line = control<DezText>(page, QStringLiteral("rules-error"));
        // A missing line and a hidden one both read as empty. Visibility is asked relative to the
        // page, so it does not depend on the window being on screen.
        return line && line->isVisibleTo(page) ? line->text() : QString();
    }

private Q_SLOTS:
    // Runs before each test and each data row, so no saved rules, clipboard text or closing answer
    // leak from one to the next.
    void init()
    {
        m_clipboard = std::make_shared<FakeClipboard>();
        setClipboardText(m_clipboard);
        m_store = std::make_shared<Store>();
        m_closed.reset();
    }
    void cleanup() { setClipboardText(nullptr); }

    void enabledDocumentNeedsSetupAndEntry()
    {
        QJsonObject doc = enabledRules();
        doc.insert(QStringLiteral("setup"), QJsonObject{{QStringLiteral("op"), QStringLiteral("all")}, {QStringLiteral("children"), QJsonArray()}});
        auto page = editor(doc);
        control<QPushButton>(page.get(), QStringLiteral("rules-save"))->click();
        QCOMPARE(errorLine(page.get()), QStringLiteral("Add setup and entry conditions before enabling advanced rules."));
        QVERIFY(m_store->saved.isEmpty());
        QVERIFY(!m_closed);

        // The setup group stays empty. Switching the rules off is enough to make the same document
        // acceptable, which the second save shows.
        control<QCheckBox>(page.get(), QStringLiteral("rules-enabled"))->click();
        QCOMPARE(page->rules().value(u"enabled").toBool(), false);
        QCOMPARE(errorLine(page.get()), QString()); // a change clears the error line
        QCOMPARE(page->reviewLines(), QStringList{QStringLiteral("Original Tressane rules")});
        control<QPushButton>(page.get(), QStringLiteral("rules-save"))->click();
        QVERIFY(spinUntil([this] { return m_closed.has_value(); }));
        QCOMPARE(*m_closed, true);
        QCOMPARE(m_store->saved.size(), 1);
        QCOMPARE(m_store->saved.first(), page->rules());
    }

    void sixteenChildrenFillAGroup()
    {
        // Fifteen children are one short of the limit. A group counts as one child like a
        // condition does, so adding one gives 16 and disables both add buttons; removing a child
        // brings the count back to 15 and enables them.
        QJsonObject doc = enabledRules();
        QJsonArray fifteen;
        for (int i = 0; i < 15; ++i)
            fifteen.append(ruleCondition(QStringLiteral("ax")));
        doc.insert(QStringLiteral("trend"), QJsonObject{{QStringLiteral("op"), QStringLiteral("all")}, {QStringLiteral("children"), fifteen}});
        auto page = editor(doc);
        control<QPushButton>(page.get(), QStringLiteral("rules-add-group:trend"))->click();
        QCOMPARE(page->rules().value(u"trend").toObject().value(u"children").toArray().size(), 16);
        // The new node goes to the end and is a group, not another condition.
        QVERIFY(ruleGroup(page->rules().value(u"trend").toObject().value(u"children").toArray().last().toObject()));
        QVERIFY(!control<QPushButton>(page.get(), QStringLiteral("rules-add-condition:trend"))->isEnabled());
        QVERIFY(!control<QPushButton>(page.get(), QStringLiteral("rules-add-group:trend"))->isEnabled());
        control<QToolButton>(page.get(), QStringLiteral("rules-remove:trend/0"))->click();
        QVERIFY(control<QPushButton>(page.get(), QStringLiteral("rules-add-condition:trend"))->isEnabled());
        QVERIFY(control<QPushButton>(page.get(), QStringLiteral("rules-add-group:trend"))->isEnabled());
        // The addition and the removal count once each; loading the document counts nothing.
        QCOMPARE(page->changeCount(), 2);
    }

    // A new group already holds one AX condition, so a group added inside it lands at index 1.
    // That is why the paths run trend/0, trend/0/1, trend/0/1/1. At the deepest level the button
    // for a further group is absent, not just disabled, while conditions can still be added.
    void groupsNestAsDeepAsValidationAllows()
    {
        auto page = editor(enabledRules());
        control<QPushButton>(page.get(), QStringLiteral("rules-add-group:trend"))->click();
        control<QPushButton>(page.get(), QStringLiteral("rules-add-group:trend/0"))->click();
        control<QPushButton>(page.get(), QStringLiteral("rules-add-group:trend/0/1"))->click();
        QVERIFY(control<QPushButton>(page.get(), QStringLiteral("rules-add-condition:trend/0/1/1")));
        QVERIFY(!control<QPushButton>(page.get(), QStringLiteral("rules-add-group:trend/0/1/1")));
        // The deepest tree the page can build must also pass validation, so the two limits have to
        // move together.
        QCOMPARE(strategyRulesError(page->rules(), QStringLiteral("M5")), std::nullopt);
        QCOMPARE(page->reviewLines().first(),
                 QStringLiteral("Trend filter: ((AX confirmation · entry timeframe · ≥ 1 · 1 candle(s)) OR ((AX confirmation · entry "
                                "timeframe · ≥ 1 · 1 candle(s)) OR ((AX confirmation · entry timeframe · ≥ 1 · 1 candle(s)))))"));
    }

    void choosingAKindResetsItsFields()
    {
        QJsonObject doc = enabledRules();
        // Starts from lookback 5 and frame H1 so that a reset shows: a kept value stays 5 or H1, a
        // reset one becomes 1 or "chart".
        QJsonObject bos = ruleCondition(QStringLiteral("bos"));
        bos.insert(QStringLiteral("lookback"), 5);
        bos.insert(QStringLiteral("frame"), QStringLiteral("H1"));
        doc.insert(QStringLiteral("trend"), QJsonObject{{QStringLiteral("op"), QStringLiteral("all")},
                                                         {QStringLiteral("children"), QJsonArray{bos, bos}}});
        auto page = editor(doc);
        // Reads the rules afresh on each call, since a copy taken earlier would not show later
        // choices.
        const auto node = [&page](int i) { return page->rules().value(u"trend").toObject().value(u"children").toArray().at(i).toObject(); };

        // Going from bos to fvg keeps lookback and frame.
        choose(control<QComboBox>(page.get(), QStringLiteral("rules-kind:trend/0")), QStringLiteral("fvg"));
        QCOMPARE(node(0).value(u"lookback").toInt(), 5);
        QCOMPARE(node(0).value(u"frame").toString(), QStringLiteral("H1"));

        // Choosing rsi brings a threshold of 50 and "gte", and puts lookback back from 5 to 1 with
        // its field locked.
        choose(control<QComboBox>(page.get(), QStringLiteral("rules-kind:trend/0")), QStringLiteral("rsi"));
        QCOMPARE(node(0).value(u"value").toInt(), 50);
        QCOMPARE(node(0).value(u"compare").toString(), QStringLiteral("gte"));
        QCOMPARE(node(0).value(u"lookback").toInt(), 1);
        QCOMPARE(items(control<QComboBox>(page.get(), QStringLiteral("rules-compare:trend/0"))),
                 (QStringList{QStringLiteral("gte"), QStringLiteral("gt"), QStringLiteral("lte"), QStringLiteral("lt")}));
        QVERIFY(control<QLineEdit>(page.get(), QStringLiteral("rules-value:trend/0")));
        QVERIFY(!control<QLineEdit>(page.get(), QStringLiteral("rules-lookback:trend/0"))->isEnabled());

        // A blockTouch condition is tied to the chart frame and a lookback of 1, has two
        // comparisons instead of four and shows no threshold field.
        choose(control<QComboBox>(page.get(), QStringLiteral("rules-kind:trend/1")), QStringLiteral("blockTouch"));
        QCOMPARE(node(1).value(u"frame").toString(), QStringLiteral("chart"));
        QCOMPARE(node(1).value(u"lookback").toInt(), 1);
        QVERIFY(!control<QComboBox>(page.get(), QStringLiteral("rules-frame:trend/1"))->isEnabled());
        QCOMPARE(items(control<QComboBox>(page.get(), QStringLiteral("rules-compare:trend/1"))),
                 (QStringList{QStringLiteral("gte"), QStringLiteral("lt")}));
        QVERIFY(!control<QLineEdit>(page.get(), QStringLiteral("rules-value:trend/1")));
    }

    // Offered frames are whole multiples of the entry timeframe: for M3, M15 is 5 × 3 minutes, but
    // M5 and M10 do not divide evenly. Being a multiple is not enough, as H2 is 24 × M5 and still
    // not in the M5 row. "chart" comes first in each row and is all that is left for MN.
    void timeframeChoiceOffersExactMultiples_data()
    {
        QTest::addColumn<QString>("timeframe");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("M5") << QStringLiteral("M5")
                            << QStringList{"chart", "M5", "M10", "M15", "M30", "H1", "H4", "D"};
        QTest::newRow("M3") << QStringLiteral("M3") << QStringList{"chart", "M3", "M15", "M30", "H1", "H4", "D"};
        QTest::newRow("H2") << QStringLiteral("H2") << QStringList{"chart", "H4", "D"};
        QTest::newRow("MN") << QStringLiteral("MN") << QStringList{"chart"};
    }
    void timeframeChoiceOffersExactMultiples()
    {
        QFETCH(QString, timeframe);
        QFETCH(QStringList, offered);
        auto page = editor(enabledRules(), timeframe);
        QCOMPARE(items(control<QComboBox>(page.get(), QStringLiteral("rules-frame:entry/0"))), offered);
    }

    void typedTextThatIsNoNumberStoresNothing()
    {
        auto page = editor(enabledRules());
        auto *lookback = control<QLineEdit>(page.get(), QStringLiteral("rules-lookback:entry/0"));
        lookback->setFocus();
        QTest::keyClicks(lookback, QStringLiteral("2x"));
        // The key stays in the node with a JSON null. isNull() is false for a missing key, so this
        // also proves that the field was not dropped. The null is what the save below refuses.
        QVERIFY(page->rules().value(u"entry").toObject().value(u"children").toArray().at(0).toObject().value(u"lookback").isNull());
        // A field edit rebuilds nothing: the field the member types in stays.
        QCOMPARE(control<QLineEdit>(page.get(), QStringLiteral("rules-lookback:entry/0")), lookback);
        control<QPushButton>(page.get(), QStringLiteral("rules-save"))->click();
        QCOMPARE(errorLine(page.get()), QStringLiteral("Check the condition, threshold and lookback (1–100 candles)."));

        auto *expiry = control<QLineEdit>(page.get(), QStringLiteral("rules-expiry"));
        // Selecting first makes the typed digits replace the present lifetime instead of extending
        // it.
        expiry->selectAll();
        QTest::keyClicks(expiry, QStringLiteral("35"));
        QCOMPARE(page->rules().value(u"expiryBars").toInt(), 35);
        QCOMPARE(page->reviewLines().last(), QStringLiteral("Expires after 35 entry candles. Entry may confirm on the retest candle."));
        QVERIFY(!errorLine(page.get()).isEmpty()); // an edit without a change keeps the error line
    }

    // An empty error column means that the import goes through. The oversized text is all blanks
    // and the deep one is 5000 unclosed brackets, yet each must be refused for its size or depth,
    // not as malformed JSON. The "invalid" row is well-formed JSON that fails on its missing
    // lifetime.
    void importReplacesOrRefuses_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("error");
        QJsonObject twoStages = enabledRules();
        twoStages.insert(QStringLiteral("expiryBars"), 44);
        QTest::newRow("a preset") << rulePresetText(twoStages) << QString();
        QTest::newRow("null") << QStringLiteral("null") << QString();
        QTest::newRow("too large") << QString(kRulePresetMaxLength + 1, u' ') << QStringLiteral("Could not import rules: Rule preset is too large.");
        QTest::newRow("invalid") << QStringLiteral("{\"version\": 2}")
                                 << QStringLiteral("Could not import rules: Choose a setup lifetime from 1 to 500 whole candles.");
        QTest::newRow("deep") << QString(5000, u'[') << QStringLiteral("Could not import rules: Rule preset is nested too deeply.");
    }
    void importReplacesOrRefuses()
    {
        QFETCH(QString, clip);
        QFETCH(QString, error);
        QJsonObject start = enabledRules();
        // Marks the starting rules with a lifetime of 9, to tell them from the preset's 44.
        start.insert(QStringLiteral("expiryBars"), 9);
        auto page = editor(start);
        m_clipboard->text = clip;
        runTask(page->importRules());
        QCOMPARE(errorLine(page.get()), error);
        if (!error.isEmpty()) {
            // A refused import leaves the whole working copy alone, not just the lifetime.
            QCOMPARE(page->rules(), start);
        } else if (clip == u"null") {
            // A JSON null is accepted and stands for the default rules.
            QCOMPARE(page->rules(), defaultStrategyRules());
        } else {
            QCOMPARE(page->rules().value(u"expiryBars").toInt(), 44);
            // The field has to follow as well, which shows that the page was brought up to date
            // with the imported rules.
            QCOMPARE(control<QLineEdit>(page.get(), QStringLiteral("rules-expiry"))->text(), QStringLiteral("44"));
        }
    }

    void copiedPresetImportsBack()
    {
        QJsonObject doc = enabledRules();
        doc.insert(QStringLiteral("expiryBars"), 3);
        auto page = editor(doc);
        control<QPushButton>(page.get(), QStringLiteral("rules-copy"))->click();
        QVERIFY(spinUntil([this] { return !m_clipboard->text.isEmpty(); }));
        QVERIFY(control<DezText>(page.get(), QStringLiteral("rules-notice"))->isVisibleTo(page.get()));
        // Starts from the default rules, so the match with doc can only have come through the
        // clipboard.
        auto other = editor(defaultStrategyRules());
        runTask(other->importRules());
        QCOMPARE(other->rules(), doc);
    }

    void failedSaveKeepsThePage()
    {
        Gate gate;
        m_store->gate = &gate;
        m_store->failWith = QStringLiteral("This server has not enabled advanced rules yet.");
        auto page = editor(enabledRules());
        // One pointer serves the whole test: a failed save puts the same button back in use and
        // does not replace it.
        auto *save = control<QPushButton>(page.get(), QStringLiteral("rules-save"));
        save->click();
        // No event loop runs in between: the click itself takes the save as far as the gate, so
        // the page must be locked by the time it returns.
        QVERIFY(page->saving());
        QCOMPARE(save->text(), QStringLiteral("Saving rules…"));
        QVERIFY(!save->isEnabled());
        QVERIFY(!control<QPushButton>(page.get(), QStringLiteral("rules-import"))->isEnabled());
        save->click(); // ignored: one save at a time
        gate.release();
        QVERIFY(spinUntil([&page] { return !page->saving(); }));
        QCOMPARE(errorLine(page.get()), QStringLiteral("This server has not enabled advanced rules yet."));
        QVERIFY(save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("Save research rules"));
        QVERIFY(!m_closed);
    }

    // The save must survive the loss of its page: the rules still reach the store, but nothing
    // touches the page or calls its closing callback afterwards.
    void pageClosedDuringSaveChangesNothing()
    {
        Gate gate;
        m_store->gate = &gate;
        auto page = editor(enabledRules());
        auto saving = page->save();
        // Has to fall between starting the save and opening the gate, so that the coroutine
        // resumes with the page already destroyed.
        page.reset();
        gate.release();
        runTask(std::move(saving));
        QCOMPARE(m_store->saved.size(), 1); // the caller's store still heard it
        QVERIFY(!m_closed);
    }

    void pushedPageAnswersTrueOnlyAfterASave()
    {
        DezPageStack stack;
        stack.resize(900, 1200);
        auto *root = new QWidget;
        stack.setRoot(root);
        stack.show();
        auto s = m_store;
        auto pushed = showStrategyRuleEditor(root, QJsonValue(), QStringLiteral("M5"),
                                             [s](QJsonObject rules) { return store(s, std::move(rules)); });
        // The page is pushed before the task first waits, so it can be used at once.
        QCOMPARE(stack.depth(), 2);
        auto *page = qobject_cast<StrategyRuleEditor *>(stack.topPage());
        QVERIFY(page);
        QCOMPARE(page->rules(), defaultStrategyRules()); // no document yet: the default one
        // Going back ends the first task with false and stores nothing; the single saved document
        // counted at the end comes from the second page.
        control<QToolButton>(page, QStringLiteral("rules-back"))->click();
        QCOMPARE(runTask(std::move(pushed)), false);

        auto again = showStrategyRuleEditor(root, enabledRules(), QStringLiteral("M5"),
                                            [s](QJsonObject rules) { return store(s, std::move(rules)); });
        control<QPushButton>(qobject_cast<StrategyRuleEditor *>(stack.topPage()), QStringLiteral("rules-save"))->click();
        QCOMPARE(runTask(std::move(again)), true);
        // By the time the task answers, the editor has left the stack and only the root remains.
        QCOMPARE(stack.depth(), 1);
        QCOMPARE(m_store->saved.size(), 1);
    }
};

// Gate and the test class declare Q_OBJECT in this .cpp, so the moc output has to be included
// here, after both are defined.
DEZ_TEST_MAIN(StrategyRuleEditorTest)
#include "strategy_rule_editor_test.moc"
