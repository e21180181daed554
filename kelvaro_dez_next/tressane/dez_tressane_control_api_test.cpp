/*
 * Runs the control client against a scripted server and a movable clock, and judges it by three
 * things: the value or refusal sentence a call ends with, the requests the server logged, and the
 * entry left in the activation journal. A typical case edits the account's answers, takes a review
 * or state, changes something in between, then makes the control call. Counting the posts matters
 * as much as the sentence, since a refusal must also show whether a command had already left.
 * Cases share nothing but the fixture, which is rebuilt for each of them.
 */
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"

#include "testing/automation_fixture.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Refusal sentences are compared whole here and below, so a change of wording in the client has to
// be made in these tests too.
const QString kStartUnknown = QStringLiteral("Start has no confirmed result. Refresh its status before any further action. "
                                             "No automatic retry was sent.");
const QString kReviewedChanged = QStringLiteral("The reviewed account, balance or settings changed. No Start was sent. Review again.");

// Gives the exact set of fields of a sent body, so a field too many fails a test as surely as a
// missing one. The order is the plain case-sensitive one, and the lists compared with it must be
// sorted the same way.
QStringList keysOf(const QJsonObject &body)
{
    QStringList keys = body.keys();
    keys.sort();
    return keys;
}
} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so edits to
// the server, the clock or the journals do not reach the next case.
class DezTressaneControlApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;

    // Meant for reads that should succeed. Where a refusal is expected, the tests hand the task to
    // refusedBy instead, which gives back its sentence.
    TressaneControlState controls() { return runTask(f->control->controls(f->session, f->catalog, f->account())); }
    // Reads the journal directly rather than through the client, so a test sees what was really
    // recorded. An empty optional means no Start is waiting for a result for this member and
    // account.
    std::optional<QJsonObject> journalEntry() { return runTask(f->activation.pending(f->memberId(), AutomationFixture::kAccount)); }

    // The shared engine runs the manual connector, ready for a switch.
    void manualConnector()
    {
        // Assigning the new fixture alone would build it while the old one still exists, because
        // the right side is evaluated first. Edits made before this call go with the old fixture,
        // so call it at the start of a test.
        f.reset(); // one fixture at a time: each owns the device clock and the folders
        f = std::make_unique<AutomationFixture>(false);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AutomationFixture>();
        // A failed check in init() makes Qt Test skip the test function, so no case runs on a
        // fixture that did not start.
        QVERIFY(f->started);
    }
    void cleanup() { f.reset(); }

    void controlsReadsTheAccountBookOfTheSavedChart()
    {
        const TressaneControlState state = controls();
        QVERIFY(state.selected());
        QCOMPARE(state.startBlocker(), std::nullopt);
        QCOMPARE(state.engineId(), TressaneRoutes::engineId(AutomationFixture::kAccount));
        const QList<LoggedRequest> books = f->server.requests(QStringLiteral("/api/trading"));
        QCOMPARE(books.size(), 1); // a fresh, complete book needs no second read
        QCOMPARE(books.first().query.queryItemValue(QStringLiteral("instrument")), QStringLiteral("XAU_USD"));
        QCOMPARE(books.first().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("XAUUSD.m"));
        QCOMPARE(books.first().query.queryItemValue(QStringLiteral("accountId")), AutomationFixture::kAccount);
        QCOMPARE(f->server.count(QStringLiteral("GET"), QStringLiteral("/api/bots")), 1);
    }

    void aQuoteThatStaysOldIsReadThreeTimesMore()
    {
        // The quote is dated 15 seconds before the fixture's clock, and the edit stays in place,
        // so each reread meets the same old time.
        const QString old = f->clock.now().addMSecs(-15000).toString(Qt::ISODateWithMs);
        f->editBook([&](QJsonObject &book) {
            QJsonObject quote = book.value(u"quote").toObject();
            quote.insert(QStringLiteral("time"), old);
            book.insert(QStringLiteral("quote"), quote);
        });
        QCOMPARE(refusedBy(f->control->controls(f->session, f->catalog, f->account())).sentence,
                 QStringLiteral("Waiting for a fresh broker quote. No selection or Start was sent."));
        // One first read plus kBookRereads (3) makes 4. The refusal comes only after the last of
        // them.
        QCOMPARE(f->server.requests(QStringLiteral("/api/trading")).size(), 4);
    }

    void controlsWithoutSavedSettings()
    {
        // Without a saved configuration there is no chart to read a book for, and the member is
        // told to save settings first.
        f->editAnswer([](QJsonObject &a) { a.remove(QStringLiteral("configuration")); });
        QCOMPARE(refusedBy(f->control->controls(f->session, f->catalog, f->account())).sentence,
                 QStringLiteral("Save this account\u2019s paused settings first."));
    }

    void startBody_data()
    {
        QTest::addColumn<QJsonValue>("advancedRules");
        QTest::addColumn<bool>("versioned");
        // Undefined stands for a strategy that has no advancedRules value from this row. It must
        // give the same body as rules that are present but switched off: the version field depends
        // on enabled being true, not on the object being there.
        QTest::newRow("no advanced rules") << QJsonValue(QJsonValue::Undefined) << false;
        QTest::newRow("advanced rules off") << QJsonValue(QJsonObject{{QStringLiteral("enabled"), false}}) << false;
        QTest::newRow("advanced rules on") << QJsonValue(QJsonObject{{QStringLiteral("enabled"), true}}) << true;
    }
    void startBody()
    {
        QFETCH(QJsonValue, advancedRules);
        QFETCH(bool, versioned);
        f->editAnswer([&](QJsonObject &a) {
            QJsonObject configuration = a.value(u"configuration").toObject();
            QJsonObject preferences = configuration.value(u"preferences").toObject();
            QJsonObject strategy = preferences.value(u"strategy").toObject();
            if (!advancedRules.isUndefined())
                strategy.insert(QStringLiteral("advancedRules"), advancedRules);
            // QJsonObject values are copies, so the changed strategy must be put back level by
            // level, from the inside out. Leaving out one of these inserts would lose the edit
            // without any error.
            preferences.insert(QStringLiteral("strategy"), strategy);
            configuration.insert(QStringLiteral("preferences"), preferences);
            a.insert(QStringLiteral("configuration"), configuration);
        });
        auto review = runTask(f->control->prepareStart(f->session, f->catalog, f->account()));
        const TressaneSettings after = runTask(f->control->confirmStart(f->session, f->catalog, review));
        QVERIFY(strict::isTrue(after.answer().value(u"enabled")));
        const QList<QJsonObject> sent = f->bodies();
        QCOMPARE(sent.size(), 1);
        // These five fields go with every Start in the table. With advanced rules on,
        // advancedRulesVersion is appended last and the sort then moves it between action and
        // confirm, to match keysOf.
        QStringList expected{QStringLiteral("action"), QStringLiteral("confirm"), QStringLiteral("login"),
                             QStringLiteral("revision"), QStringLiteral("server")};
        if (versioned)
            expected.append(QStringLiteral("advancedRulesVersion"));
        expected.sort();
        QCOMPARE(keysOf(sent.first()), expected);
        QCOMPARE(sent.first().value(u"revision").toInteger(), 3);
        if (versioned)
            QCOMPARE(sent.first().value(u"advancedRulesVersion").toInteger(), 1);
        // The engine confirmed entries on: the Start is settled and leaves no journal entry.
        QCOMPARE(journalEntry(), std::nullopt);
    }

    void aReviewConfirmsOneStart()
    {
        auto review = runTask(f->control->prepareStart(f->session, f->catalog, f->account()));
        runTask(f->control->confirmStart(f->session, f->catalog, review));
        // The first confirmation consumed the review, so the second is refused although account,
        // balance and settings still fit. The count of 1 shows that the refusal came before a
        // second send.
        QCOMPARE(refusedBy(f->control->confirmStart(f->session, f->catalog, review)).sentence,
                 QStringLiteral("Open a fresh Start review and confirm its exact account and risk."));
        QCOMPARE(f->posts(), 1);
    }

    void aBalanceThatMovedStopsTheStart()
    {
        auto review = runTask(f->control->prepareStart(f->session, f->catalog, f->account()));
        // The balance changes between review and confirmation, which proves that confirmStart
        // reads the book again instead of relying on the reviewed figures.
        f->editBook([](QJsonObject &book) {
            QJsonObject account = book.value(u"account").toObject();
            account.insert(QStringLiteral("balance"), 1000.01);
            book.insert(QStringLiteral("account"), account);
        });
        QCOMPARE(refusedBy(f->control->confirmStart(f->session, f->catalog, review)).sentence, kReviewedChanged);
        QCOMPARE(f->posts(), 0);
        // The refusal comes before the Start is journaled. An entry left here would block later
        // Starts over a command that was never sent.
        QCOMPARE(journalEntry(), std::nullopt);
    }

    void aLostStartStaysJournaledUntilTheEngineSettlesIt()
    {
        auto review = runTask(f->control->prepareStart(f->session, f->catalog, f->account()));
        // The 502 replaces one answer only. The client cannot tell from it whether the engine took
        // the Start, so it reports an unknown result and keeps the entry.
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        const Refused lost = refusedBy(f->control->confirmStart(f->session, f->catalog, review));
        QCOMPARE(lost.sentence, kStartUnknown);
        QCOMPARE(lost.code, QStringLiteral("START_RESULT_UNKNOWN"));
        const auto entry = journalEntry();
        QVERIFY(entry);
        // The entry holds the revision the Start was sent for. It is the mark that later answers
        // are measured against when the entry is settled.
        QCOMPARE(entry->value(u"revision").toInteger(), 3);
        QCOMPARE(entry->value(u"generation").toString(), f->tressane->generation(AutomationFixture::kAccount));

        TressaneControlState state = controls();
        QVERIFY(state.pendingStart());
        QCOMPARE(state.startBlocker().value_or(QString()),
                 QStringLiteral("A previous Start has no confirmed result. Pause new entries and verify before starting again."));
        // While the entry stands, prepareStart refuses with the very sentence the control state
        // shows as its blocker, so no new review can be opened.
        QCOMPARE(refusedBy(f->control->prepareStart(f->session, f->catalog, f->account())).sentence,
                 state.startBlocker().value_or(QString()));

        // The engine shows entries paused beyond the recorded revision: the Start is settled.
        f->editAnswer([](QJsonObject &a) {
            // Entries off at revision 4 lie past the journaled 3, so the lost Start can no longer
            // be the latest change. Reading the controls is enough to clear the entry; no separate
            // call is needed.
            a.insert(QStringLiteral("revision"), 4);
            a.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 4}, {QStringLiteral("entriesEnabled"), false}});
        });
        state = controls();
        QVERIFY(!state.pendingStart());
        QCOMPARE(journalEntry(), std::nullopt);
    }

    void aStartReviewThatRanOutIsNotSent()
    {
        auto review = runTask(f->control->prepareStart(f->session, f->catalog, f->account()));
        // The clock moves by exactly the window, which pins the limit: a review of that age is
        // already too old.
        f->clock.advance(TressaneStartReview::kWindowMs);
        QCOMPARE(refusedBy(f->control->confirmStart(f->session, f->catalog, review)).sentence,
                 QStringLiteral("Open a fresh Start review and confirm its exact account and risk."));
        QCOMPARE(f->posts(), 0);
    }

    void pauseAccount_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("odd");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<int>("posts");
        QTest::newRow("already paused") << false << QString() << QString() << 0;
        QTest::newRow("entries on") << true << QString() << QString() << 1;
        // The answer says entries are off but carries the old revision. One pause has been sent,
        // yet it counts as unconfirmed, and it is not sent again.
        QTest::newRow("revision did not move") << true << QStringLiteral("same revision")
                                               << QStringLiteral("Pause is not confirmed. Refresh status; no automatic retry was sent.") << 1;
        // The answer is too old to act on, so the refusal comes before any pause leaves and the
        // count stays 0.
        QTest::newRow("answer 31 s old") << true << QStringLiteral("old") << QStringLiteral("Refresh this account\u2019s Tressane status first.")
                                         << 0;
    }
    void pauseAccount()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, odd);
        QFETCH(QString, sentence);
        QFETCH(int, posts);
        f->editAnswer([&](QJsonObject &a) {
            a.insert(QStringLiteral("enabled"), enabled);
            a.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("entriesEnabled"), enabled}});
        });
        if (odd == u"old")
            f->accounts->serverTimeSkewMs = -31000;
        if (odd == u"same revision") {
            // Copied after the edit above, so the reply keeps the revision the client has just
            // read and only its enabled value differs.
            QJsonObject same = f->accounts->tressaneAnswer(AutomationFixture::kAccount);
            same.insert(QStringLiteral("enabled"), false);
            f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"), DoubleReply::json(same));
        }
        // An empty sentence means the task ended without a refusal, which lets one comparison
        // serve the rows that succeed and those that fail.
        const Refused refused = refusedBy(f->control->pauseAccount(f->session, f->catalog, f->account()));
        QCOMPARE(refused.sentence, sentence);
        QCOMPARE(f->posts(), posts);
        if (posts == 1 && sentence.isEmpty()) {
            const QJsonObject body = f->bodies().first();
            // A pause carries no confirm field, unlike a Start. The list is written in sorted
            // order because keysOf sorts.
            QCOMPARE(keysOf(body), (QStringList{QStringLiteral("action"), QStringLiteral("login"), QStringLiteral("revision"),
                                                QStringLiteral("server")}));
            QCOMPARE(body.value(u"action").toString(), QStringLiteral("pause"));
            // Looks at the server's own state, not at the client's result, to show that the pause
            // took effect there.
            QVERIFY(!strict::isTrue(f->accounts->tressane.value(AutomationFixture::kAccount).value(u"enabled")));
        }
    }

    // The home goes with its clients at sign-out while a status read is held: the late answer ends
    // the read with the client's refusal, and nothing of the freed client is read (the address
    // sanitizer of the test build stops the run on any such read).
    void aStatusReadThatOutlivesItsClientEndsWithoutIt()
    {
        const TressaneSettings settings = runTask(f->control->load(f->session, f->catalog, f->account()));
        f->server.route(QStringLiteral("GET"), QStringLiteral("/api/tressane"),
                        DoubleReply::json(f->accounts->tressaneAnswer(AutomationFixture::kAccount)).held());
        // The outcome is shared between the test and the running read, which writes to it after
        // the client is gone.
        auto outcome = std::make_shared<detail::Outcome<TressaneSettings>>();
        auto reading = detail::capture<TressaneSettings>(f->control->refreshStatus(f->session, f->catalog, settings), outcome);
        // The client may be freed only once the request has reached the server. Freed earlier, the
        // read might not be waiting on an answer and the test would prove nothing.
        QTRY_VERIFY(f->server.heldCount() > 0);
        f->control.reset();
        f->server.releaseAll();
        QTRY_VERIFY(outcome->done);
        QVERIFY(outcome->failure);
        try {
            std::rethrow_exception(outcome->failure);
        } catch (const AuthFailure &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Refresh your paid account before continuing."));
        }
    }

    void pauseEntriesRereadsAnOldSnapshotFirst()
    {
        f->editAnswer([](QJsonObject &a) {
            a.insert(QStringLiteral("enabled"), true);
            a.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("entriesEnabled"), true}});
        });
        const TressaneSettings snapshot = runTask(f->control->load(f->session, f->catalog, f->account()));
        // At exactly kTrustMs the snapshot no longer counts as current, so pauseEntries has to
        // read the status before it sends.
        f->clock.advance(TressaneSettings::kTrustMs);
        f->editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("revision"), 5); });
        const TressaneSettings paused = runTask(f->control->pauseEntries(f->session, f->catalog, snapshot));
        // Revision 5 was set after the snapshot was taken, so the body can only have it from the
        // reread. The confirmed pause then raises it to 6.
        QCOMPARE(f->bodies().first().value(u"revision").toInteger(), 5);
        QCOMPARE(paused.answer().value(u"enabled"), QJsonValue(false));
        QCOMPARE(paused.answer().value(u"revision").toInteger(), 6);
    }

    void selectingTressaneSendsOneSelectionAndRereads()
    {
        manualConnector();
        const TressaneControlState manual = controls();
        // The manual connector must be reported as not selected yet selectable; otherwise the
        // selection below would not test a real switch.
        QVERIFY(!manual.selected());
        QVERIFY(manual.canSelect());
        const TressaneControlState after = runTask(f->control->selectPaused(f->session, f->catalog, manual));
        QVERIFY(after.selected());
        QCOMPARE(f->bots->selections.size(), 1);
        const QJsonObject body = f->bots->selections.first();
        const QString engine = TressaneRoutes::engineId(AutomationFixture::kAccount);
        QCOMPARE(body.value(u"id").toString(), engine);
        QCOMPARE(body.value(u"profileId").toString(), engine);
        QCOMPARE(body.value(u"product").toString(), QStringLiteral("tressane"));
        QCOMPARE(body.value(u"revision").toInteger(), 2);
        QCOMPARE(body.value(u"requestId").toString().size(), 36);
    }

    // Each selection the member sends is a new command, also one sent again after a lost answer.
    void everySelectionCarriesANewRequestId()
    {
        manualConnector();
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/bots/suite"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        // Only some refusal is asked for here, not its wording. The argument controls() is read
        // anew for both calls, so each selection starts from a current reviewed state.
        QVERIFY(!refusedBy(f->control->selectPaused(f->session, f->catalog, controls())).sentence.isEmpty());
        runTask(f->control->selectPaused(f->session, f->catalog, controls()));
        const QList<QJsonObject> sent = f->bodies(QStringLiteral("/api/bots/suite"));
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).value(u"requestId").toString().size(), 36);
        QVERIFY(sent.at(1).value(u"requestId") != sent.at(0).value(u"requestId"));
    }

    void aSelectionNeedsAnUnchangedReviewedState()
    {
        manualConnector();
        const TressaneControlState reviewed = controls();
        // The licence draft changes after the review, so the state read again inside selectPaused
        // no longer matches the reviewed one.
        f->accounts->editLicense(AutomationFixture::kAccount, [](QJsonObject &license) {
            license.insert(QStringLiteral("draft"), QJsonObject{{QStringLiteral("revision"), 3}});
        });
        QCOMPARE(refusedBy(f->control->selectPaused(f->session, f->catalog, reviewed)).sentence,
                 QStringLiteral("The account or connector settings changed. Review the selection again."));
        // This time controls() is read after the edit, so nothing differs from the review. The
        // refusal comes from the state itself, because entries are on.
        f->editAnswer([](QJsonObject &a) { a.insert(QStringLiteral("enabled"), true); });
        QCOMPARE(refusedBy(f->control->selectPaused(f->session, f->catalog, controls())).sentence,
                 QStringLiteral("Review a fresh flat account with trading paused before selecting Tressane."));
        QCOMPARE(f->bots->selections.size(), 0);
    }

    void brokerSymbols_data()
    {
        QTest::addColumn<QJsonValue>("stale");
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("given");
        // Written 0LL because Qt Test needs the value's type to match the qint64 column; a plain 0
        // is an int and stops the run.
        QTest::newRow("checked just now") << QJsonValue(false) << 0LL << true;
        QTest::newRow("checked almost 7 hours ago") << QJsonValue(false) << DezTressaneControlApi::kSymbolListWindowMs - 1 << true;
        // The window's end is excluded: a list aged 25199999 ms is given, one aged 25200000 ms is
        // refused.
        QTest::newRow("checked 7 hours ago") << QJsonValue(false) << DezTressaneControlApi::kSymbolListWindowMs << false;
        QTest::newRow("marked stale") << QJsonValue(true) << 0LL << false;
        // A missing stale field refuses the list just as true does. Only an explicit false lets it
        // through.
        QTest::newRow("staleness unknown") << QJsonValue(QJsonValue::Undefined) << 0LL << false;
    }
    void brokerSymbols()
    {
        QFETCH(QJsonValue, stale);
        QFETCH(qint64, ageMs);
        QFETCH(bool, given);
        QJsonObject answer{{QStringLiteral("checkedAt"), f->clock.nowMillis() - ageMs},
                           {QStringLiteral("candidates"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("XAUUSD.m")}}}},
                           {QStringLiteral("symbols"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("XAUUSD.m")}}}}};
        if (!stale.isUndefined())
            answer.insert(QStringLiteral("stale"), stale);
        // The reply is dated by the same clock that checkedAt is counted from, so the age under
        // test is exactly ageMs.
        f->server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/broker-symbols"),
                            DoubleReply::json(answer).date(f->clock.now()));
        const Refused refused =
            refusedBy(f->control->brokerSymbols(f->session, f->catalog, f->account(), QStringLiteral("XAU_USD")));
        QCOMPARE(refused.sentence, given ? QString() : QStringLiteral("The broker symbol list needs a fresh connection."));
        const LoggedRequest read = f->server.requests(QStringLiteral("/api/broker-symbols")).first();
        QCOMPARE(read.query.queryItemValue(QStringLiteral("instrument")), QStringLiteral("XAU_USD"));
        QCOMPARE(read.query.queryItemValue(QStringLiteral("accountId")), AutomationFixture::kAccount);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated meta-object code has to be included
// below, after the full class.
DEZ_TEST_GUILESS_MAIN(DezTressaneControlApiTest)
#include "dez_tressane_control_api_test.moc"
