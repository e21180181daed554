/*
 * Drives the Bot-suite client against an in-process account double and checks both what comes back
 * and what was sent. Each test starts from a fresh fixture holding one licence, the quick-scalp
 * Bot at revision 1 with a LotSize of 0.01, and an emptied request log. A test then loads a state,
 * hands it to a selection or a save, and compares the resulting state or the refusal sentence with
 * the logged request bodies. Counting the logged requests shows that a command goes out once, or
 * not at all when it is refused.
 */
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"

#include "testing/automation_fixture.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kQuick = QStringLiteral("tavio-quick-scalp");
const QString kSemi = QStringLiteral("tavio-semi-auto");
const QString kQuickId = QStringLiteral("7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
// The trailing space is part of the text: this sentence and the selection one below serve as
// prefixes, and the cause follows directly. When there is no further cause, the prefix alone is
// the whole refusal, space included.
const QString kSaveUnknown =
    QStringLiteral("Save is not confirmed. Refresh the saved revision before any further change. No automatic retry. ");
const QString kSelectionUnknown =
    QStringLiteral("Follow this selection\u2019s saved result before trying again. No automatic retry. ");
const QString kTransportDown = QStringLiteral("The Bot service is busy.");

// The default LotSize of 0.02 differs from the 0.01 that init() stores, so a save with it really
// changes the draft.
QJsonObject saveRequest(const QJsonObject &settings = {{QStringLiteral("LotSize"), 0.02}})
{
    return QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                       {QStringLiteral("timeframe"), QStringLiteral("M5")},
                       {QStringLiteral("settings"), settings}};
}

// Answers with status 502 and a JSON error; that error text is what the tests expect at the very
// end of the refusal sentence.
DoubleReply gatewayDown()
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), kTransportDown}}, 502);
}
} // namespace

class DezBotSuiteApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;
    // Declared after the fixture because the client keeps a bare pointer to the fixture's
    // transport; members are destroyed in reverse order, so the client goes first.
    std::unique_ptr<DezBotSuiteApi> api;

    // This runs a complete load with requests of its own, so a test that counts reads must allow
    // for every call to it.
    BotSuiteState loaded() { return runTask(api->load(f->session, f->catalog, f->account())); }
    QList<QJsonObject> selections() const { return f->bodies(QStringLiteral("/api/bots/suite")); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<AutomationFixture>(false, QStringLiteral("XAUUSD"));
        QVERIFY(f->started);
        f->bots->addLicense(AutomationFixture::kAccount, kQuick, kQuickId, 1, QJsonObject{{QStringLiteral("LotSize"), 0.01}});
        api = std::make_unique<DezBotSuiteApi>(f->transport, f->currency());
        // Empties the log last, so that the counts in a test cover only what that test sends.
        f->server.clearLog();
    }
    void cleanup()
    {
        // The order matters for the same reason as the member order: the fixture owns the
        // transport that the client points to.
        api.reset();
        f.reset();
    }

    // One load makes one request for the book, which names the market both as XAU_USD and as
    // XAUUSD. The control status is asked for by account, while the Bot list is asked for without
    // any query.
    void loadReadsTheThreeAnswersOnce()
    {
        const BotSuiteState state = loaded();
        QCOMPARE(state.blocker(), std::nullopt);
        QCOMPARE(state.revision(kQuick), 1);
        const QList<LoggedRequest> books = f->server.requests(QStringLiteral("/api/trading"));
        QCOMPARE(books.size(), 1);
        QCOMPARE(books.first().query.queryItemValue(QStringLiteral("instrument")), QStringLiteral("XAU_USD"));
        QCOMPARE(books.first().query.queryItemValue(QStringLiteral("symbol")), QStringLiteral("XAUUSD"));
        QCOMPARE(f->server.requests(QStringLiteral("/api/tressane")).first().query.queryItemValue(QStringLiteral("accountId")),
                 AutomationFixture::kAccount);
        QCOMPARE(f->server.requests(QStringLiteral("/api/bots")).first().query.isEmpty(), true);
    }

    // The book never becomes complete here, so the first read is followed by kBookRereads more: 1
    // + 2 = 3. Running out of rereads is no failure; the load still returns a state, and the
    // reason is found in its blocker.
    void aBookThatStaysIncompleteIsReadThreeTimes()
    {
        f->editBook([](QJsonObject &book) { book.insert(QStringLiteral("pendingControls"), 2); });
        const BotSuiteState state = loaded();
        QCOMPARE(f->server.requests(QStringLiteral("/api/trading")).size(), 3);
        QCOMPARE(state.blocker().value_or(QString()), QStringLiteral("Waiting for the complete native account book."));
    }

    // The refusal has a fixed first part and an optional reason. A remote that is not connected
    // adds the reason; with a `suite` of 1 the sentence ends after the first part, trailing space
    // included.
    void anUnprovenConnectorIsNamed()
    {
        f->accounts->editRemote(AutomationFixture::kAccount, [](QJsonObject &remote) { remote.insert(QStringLiteral("connected"), false); });
        QCOMPARE(refusedBy(api->load(f->session, f->catalog, f->account())).sentence,
                 QStringLiteral("Waiting for this account\u2019s verified connector. Wait for the native connector proof."));
        f->accounts->editRemote(AutomationFixture::kAccount, [](QJsonObject &remote) { remote.insert(QStringLiteral("suite"), 1); });
        QCOMPARE(refusedBy(api->load(f->session, f->catalog, f->account())).sentence,
                 QStringLiteral("Waiting for this account\u2019s verified connector. "));
    }

    void aSelectionIsSentOnceAndProvenByTheNextRead()
    {
        // The body must carry the licence id and the revision that the load found, here 1, because
        // the selection names one exact saved draft and not just a product.
        const BotSuiteState after = runTask(api->selectPaused(f->session, f->catalog, loaded(), kQuick));
        QVERIFY(after.matches(kQuick));
        QCOMPARE(selections().size(), 1);
        const QJsonObject body = selections().first();
        QCOMPARE(body.value(u"id").toString(), TressaneRoutes::engineId(AutomationFixture::kAccount));
        QCOMPARE(body.value(u"profileId").toString(), kQuickId);
        QCOMPARE(body.value(u"revision").toInteger(), 1);
        QCOMPARE(body.value(u"product").toString(), kQuick);
        QCOMPARE(body.value(u"flatConfirmed"), QJsonValue(true));

        // Already running exactly this revision: nothing is sent again.
        runTask(api->selectPaused(f->session, f->catalog, after, kQuick));
        QCOMPARE(selections().size(), 1);
    }

    // Sent again after a lost answer, a selection is a new command with an id of its own.
    void everySelectionCarriesANewRequestId()
    {
        // The replacement route serves a single POST, so the second selection reaches the normal
        // double again. Both are logged, which is why two bodies can be compared although only one
        // succeeded.
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/bots/suite"), gatewayDown());
        QCOMPARE(refusedBy(api->selectPaused(f->session, f->catalog, loaded(), kQuick)).sentence, kSelectionUnknown + kTransportDown);
        runTask(api->selectPaused(f->session, f->catalog, loaded(), kQuick));
        QCOMPARE(selections().size(), 2);
        QCOMPARE(selections().at(1).value(u"requestId").toString().size(), 36);
        QVERIFY(selections().at(1).value(u"requestId") != selections().at(0).value(u"requestId"));
    }

    // The `operation` column steers refusals(): "select" calls selectPaused and every other word
    // calls savePaused. "other chart" and "changed" also alter the request or the stored draft
    // beforehand.
    void refusals_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("an unknown Bot") << QStringLiteral("tavio-turbo") << QStringLiteral("select") << QStringLiteral("Choose an installed Bot.");
        QTest::newRow("a Bot without saved settings")
            << kSemi << QStringLiteral("select") << QStringLiteral("Save this Bot\u2019s settings and verify its access first.");
        QTest::newRow("saving Tressane here") << QStringLiteral("tressane") << QStringLiteral("save")
                                             << QStringLiteral("Use this Bot\u2019s separate settings page.");
        QTest::newRow("saving for another chart") << kQuick << QStringLiteral("other chart")
                                                 << QStringLiteral("Keep the installed connector chart for this pilot.");
        QTest::newRow("a draft that changed after the review")
            << kQuick << QStringLiteral("changed")
            << QStringLiteral("The account, selected Bot or saved settings changed. Refresh before continuing.");
    }
    void refusals()
    {
        QFETCH(QString, product);
        QFETCH(QString, operation);
        QFETCH(QString, sentence);
        // The state is taken before the double is edited, so in the "changed" row it stands for
        // what the member reviewed, and the edit for what happened since.
        const BotSuiteState state = loaded();
        QJsonObject request = saveRequest();
        if (operation == u"other chart")
            request.insert(QStringLiteral("timeframe"), QStringLiteral("H1"));
        // Only the draft's settings are replaced, from 0.01 to 0.05; the other fields of the
        // licence stay as they were. The client therefore has to compare the draft's content and
        // not only its revision number. Qt's JSON values are copies, so each changed level must be
        // put back into the one above it.
        if (operation == u"changed") {
            QJsonArray licenses = f->accounts->bots.value(u"licenses").toArray();
            for (qsizetype i = 0; i < licenses.size(); ++i) {
                QJsonObject license = licenses.at(i).toObject();
                if (license.value(u"id") == QJsonValue(kQuickId)) {
                    QJsonObject draft = license.value(u"draft").toObject();
                    draft.insert(QStringLiteral("settings"), QJsonObject{{QStringLiteral("LotSize"), 0.05}});
                    license.insert(QStringLiteral("draft"), draft);
                    licenses.replace(i, license);
                }
            }
            f->accounts->bots.insert(QStringLiteral("licenses"), licenses);
        }
        const Refused refused = operation == u"select" ? refusedBy(api->selectPaused(f->session, f->catalog, state, product))
                                                       : refusedBy(api->savePaused(f->session, f->catalog, state, product, request));
        QCOMPARE(refused.sentence, sentence);
        // Counts both writing routes, to show that the refusal came before anything was sent.
        QCOMPARE(f->posts(QStringLiteral("/api/bots")) + f->posts(QStringLiteral("/api/bots/suite")), 0);
    }

    // The request carries the revision it builds on, 1, and the state read afterwards must show 2.
    // Because the licence already exists, the body names the Bot by `botId` and leaves `product`
    // out.
    void aSaveIsProvenByReadingTheDraftBack()
    {
        const BotSuiteState saved = runTask(api->savePaused(f->session, f->catalog, loaded(), kQuick, saveRequest()));
        QCOMPARE(saved.revision(kQuick), 2);
        const QJsonObject body = f->bodies(QStringLiteral("/api/bots")).first();
        QVERIFY(!body.contains(u"product"));
        QCOMPARE(body.value(u"revision").toInteger(), 1);
        QCOMPARE(body.value(u"botId").toString(), kQuick);
        QCOMPARE(body.value(u"action").toString(), QStringLiteral("configure"));
        QCOMPARE(selections().size(), 0); // not the selected Bot: nothing else is sent
    }

    // The fixture has no licence for this Bot, so the save starts from revision 0 and must name
    // the product. The result is revision 1, with the product recorded in the draft.
    void aFirstSaveOfSemiAutoMakesItsProfile()
    {
        const BotSuiteState saved =
            runTask(api->savePaused(f->session, f->catalog, loaded(), kSemi, saveRequest({{QStringLiteral("MaxOpenTrades"), 2}})));
        const QJsonObject body = f->bodies(QStringLiteral("/api/bots")).first();
        QCOMPARE(body.value(u"product").toString(), kSemi);
        QCOMPARE(body.value(u"revision").toInteger(), 0);
        QCOMPARE(saved.revision(kSemi), 1);
        QCOMPARE(saved.draft(kSemi)->value(u"product").toString(), kSemi);
    }

    // The id is right, but a save on top of revision 1 must be acknowledged as 2. An answer of 3
    // is reported as an unknown outcome, not as a success.
    void anAcknowledgementOfAnotherRevisionIsNoSave()
    {
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/bots"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("id"), kQuickId}, {QStringLiteral("revision"), 3}}));
        QCOMPARE(refusedBy(api->savePaused(f->session, f->catalog, loaded(), kQuick, saveRequest())).sentence, kSaveUnknown);
    }

    // Saving the running Bot takes two commands: the save makes revision 2, then a selection moves
    // the connector from 1 to 2. That gives two selections in the log, the first from the explicit
    // selectPaused.
    void savingTheSelectedBotSelectsItsNewRevision()
    {
        const BotSuiteState selected = runTask(api->selectPaused(f->session, f->catalog, loaded(), kQuick));
        const BotSuiteState saved = runTask(api->savePaused(f->session, f->catalog, selected, kQuick, saveRequest()));
        QVERIFY(saved.matches(kQuick));
        QCOMPARE(selections().size(), 2);
        QCOMPARE(selections().at(1).value(u"revision").toInteger(), 2);

        // Here the save itself is accepted and only the selection after it fails. The sentence
        // nests accordingly: save unknown, then selection unknown, then the cause.
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/bots/suite"), gatewayDown());
        QCOMPARE(refusedBy(api->savePaused(f->session, f->catalog, saved, kQuick,
                                           saveRequest({{QStringLiteral("LotSize"), 0.03}})))
                     .sentence,
                 kSaveUnknown + kSelectionUnknown + kTransportDown);
    }

    void theSelectedBotIsSavedOnlyOnceItsSelectionIsConfirmed()
    {
        // Sets only the `selected` name, so the suite names the Bot without the rest of a
        // confirmed selection. A save must then wait, and nothing is posted.
        f->accounts->editSuite(AutomationFixture::kAccount, [](QJsonObject &suite) {
            suite.insert(QStringLiteral("selected"), QStringLiteral("tavio-quick-scalp"));
        });
        QCOMPARE(refusedBy(api->savePaused(f->session, f->catalog, loaded(), kQuick, saveRequest())).sentence,
                 QStringLiteral("Wait for the selected Bot settings to confirm."));
        QCOMPARE(f->posts(QStringLiteral("/api/bots")), 0);
    }
};

// The test class has Q_OBJECT inside a .cpp file, so the .moc include after this line must stay,
// or its meta-object code would be missing at link time.
DEZ_TEST_GUILESS_MAIN(DezBotSuiteApiTest)
#include "dez_bot_suite_api_test.moc"
