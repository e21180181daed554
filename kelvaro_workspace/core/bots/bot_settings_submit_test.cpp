/*
 * Checks the settings helpers with data tables, and the save itself by running submitBotSettings
 * against a server double. SubmitFixture provides a signed-in store with one licence, and body()
 * builds a request that fits that licence. runTask drives the coroutine to its end, after which
 * the tests read the bodies the double recorded in bots.saves. Failures go through failureOf,
 * which turns a thrown DezApiError into its sentence for comparison. Tests that need a certain
 * refusal or a malformed answer put it in with routeOnce before the call.
 */
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"

#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QRegularExpression>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
// The account, its licence, the sign-in and the request bodies all use this id, so they have to
// change together.
const QString kAccount = u"acc-1"_s;
const QString kLicense = u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s;

// A signed-in store over the double, with one Rarur Uzore licence at revision 2.
struct SubmitFixture {
    // The order of these members matters: accounts is built from f.server, and bots from f.server
    // and accounts. C++ initialises members in declaration order and destroys them in reverse.
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    BotRoutes bots{f.server, accounts};

    SubmitFixture()
    {
        accounts.addAccount(kAccount, u"5550001"_s, u"Kelvaro-Demo"_s);
        // The licence starts at revision 2, the number body() sends; a successful save then
        // answers with 3.
        bots.addLicense(kAccount, u"tavio-quick-scalp"_s, kLicense, 2, BotRoutes::quickScalpSettings());
        f.signIn(kAccount);
    }
    // Carries no product, which a quick-scalp save does without. The revision is fixed at 2, so a
    // second save on the same fixture has to overwrite it with 3.
    QJsonObject body(const QJsonObject &settings = BotRoutes::quickScalpSettings()) const
    {
        return QJsonObject{{u"accountId"_s, kAccount}, {u"botId"_s, u"tavio-quick-scalp"_s}, {u"revision"_s, 2},
                           {u"symbol"_s, u"XAUUSD"_s}, {u"timeframe"_s, u"M5"_s}, {u"settings"_s, settings}};
    }
};

// Answers the review once with the given approval and counts the sentences it was shown.
struct Review {
    // Set to false before the call to play a user who declines.
    bool approve = true;
    // Stays empty when the review was never asked, which is how a test proves that no review took
    // place.
    QStringList sentences;
};

// Both parameters are taken by value because a coroutine copies them into its frame. With
// references, the sentence or the review could be gone by the time the body runs.
QCoro::Task<bool> answerReview(std::shared_ptr<Review> review, QString sentence)
{
    review->sentences << sentence;
    co_return review->approve;
}

ExitReview reviewer(const std::shared_ptr<Review> &review)
{
    // The lambda is an ordinary function that hands its capture on as an argument. Were it a
    // coroutine itself, the capture would live in the lambda object and could be destroyed before
    // the task ends.
    return [review](QString sentence) { return answerReview(review, std::move(sentence)); };
}

bool uuid(const QJsonValue &value)
{
    // Accepts a version 4 UUID in lower case: the third group must start with 4 and the fourth
    // with 8, 9, a or b. Anchoring makes the whole text match, so extra characters fail. A value
    // that is not a string reads as empty and fails too.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"_s));
    return pattern.match(value.toString()).hasMatch();
}

// Gives an empty string when the task succeeds, so comparing with a real sentence also catches a
// save that should have failed but did not. Exceptions of other types pass through to the caller.
QString failureOf(QCoro::Task<QJsonObject> task)
{
    try {
        runTask(std::move(task));
    } catch (const DezApiError &failure) {
        return failure.sentence();
    }
    return {};
}
} // namespace

// Qt Test runs the private slots as tests and calls the slot with the same name plus _data first
// to fill its table. As the class is declared in a .cpp file, the .moc include at the end is
// needed for its meta-object.
class BotSettingsSubmitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void brokerStopAsSent_data();
    void brokerStopAsSent();
    void exitChanges_data();
    void exitChanges();
    void basketTargets_data();
    void basketTargets();
    void plainSaveSendsConfigureOnly();
    void liveApplyNeedsTheFlatConfirmationBeforeSending();
    void liveApplyCarriesOneRequestId();
    void suiteUpdateAfterApprovedReviewResendsWithTheSameRequestId();
    void declinedReviewSendsNothingMore();
    void refusalWithoutReviewKeepsTheServersSentence();
    void incompleteAnswersFail_data();
    void incompleteAnswersFail();
};

void BotSettingsSubmitTest::brokerStopAsSent_data()
{
    QTest::addColumn<QString>("bot");
    QTest::addColumn<QJsonObject>("settings");
    QTest::addColumn<QJsonValue>("sent");

    const QJsonValue left(QJsonValue::Undefined);
    QTest::newRow("switched off is left out")
        << u"tavio-quick-scalp"_s << QJsonObject{{u"DisasterStop"_s, false}, {u"EnableMartingale"_s, false}} << left;
    QTest::newRow("off with the grid on is left out")
        << u"tavio-quick-scalp"_s << QJsonObject{{u"DisasterStop"_s, false}, {u"EnableMartingale"_s, true}} << left;
    QTest::newRow("on with the grid off")
        << u"tavio-quick-scalp"_s << QJsonObject{{u"DisasterStop"_s, true}, {u"EnableMartingale"_s, false}} << QJsonValue(true);
    QTest::newRow("on with the grid on is left out")
        << u"tavio-quick-scalp"_s << QJsonObject{{u"DisasterStop"_s, true}, {u"EnableMartingale"_s, true}} << left;
    // Same settings as the row before, but another Bot id: the grid rule applies to the
    // quick-scalp Bot alone, so the stop stays on.
    QTest::newRow("other bots unchanged")
        << u"tavio-semi-auto"_s << QJsonObject{{u"DisasterStop"_s, true}, {u"EnableMartingale"_s, true}} << QJsonValue(true);
}

void BotSettingsSubmitTest::brokerStopAsSent()
{
    QFETCH(QString, bot);
    QFETCH(QJsonObject, settings);
    QFETCH(QJsonValue, sent);
    const QJsonObject out = dezBotSettings(bot, settings);
    QCOMPARE(out.value(u"DisasterStop"_s), sent);
    // The grid switch decides about the stop but must itself pass through unchanged.
    QCOMPARE(out.value(u"EnableMartingale"_s), settings.value(u"EnableMartingale"_s));

    // The same reaches the server.
    SubmitFixture x;
    QJsonObject body = x.body(settings);
    body.insert(u"botId"_s, bot);
    // The fixture licenses only the quick-scalp Bot, so a row for another Bot needs a licence of
    // its own, at the revision the body carries.
    x.bots.addLicense(kAccount, bot, u"1b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s, 2);
    runTask(submitBotSettings(x.f.store->api(), body, false, false, false));
    QCOMPARE(x.bots.saves.last().value(u"settings"_s).toObject().value(u"DisasterStop"_s), sent);
}

void BotSettingsSubmitTest::exitChanges_data()
{
    QTest::addColumn<QString>("bot");
    QTest::addColumn<QJsonObject>("saved");
    QTest::addColumn<QJsonObject>("next");
    QTest::addColumn<QStringList>("changed");

    // QJsonObject keeps its keys sorted, which would put SL_Value first. Expecting TP_Mode first
    // proves that the order comes from the exit key list.
    QTest::newRow("in table order") << u"tavio-quick-scalp"_s << QJsonObject{{u"SL_Value"_s, 2}, {u"TP_Mode"_s, 1}}
                                    << QJsonObject{{u"SL_Value"_s, 3}, {u"TP_Mode"_s, 0}} << QStringList{u"TP_Mode"_s, u"SL_Value"_s};
    // The stop is on in neither object, so dropping an explicit false is no change that needs a
    // review.
    QTest::newRow("broker stop false and absent are the same")
        << u"tavio-quick-scalp"_s << QJsonObject{{u"DisasterStop"_s, false}} << QJsonObject() << QStringList();
    QTest::newRow("broker stop switched on") << u"tavio-quick-scalp"_s << QJsonObject() << QJsonObject{{u"DisasterStop"_s, true}}
                                             << QStringList{u"DisasterStop"_s};
    // TP_Value changes from 1 to 2 as well but is not reported, because it is no exit key of the
    // semi-automatic Bot.
    QTest::newRow("semi keys") << u"tavio-semi-auto"_s << QJsonObject{{u"TP_Value"_s, 1}, {u"TargetEquityAmount"_s, 100}}
                               << QJsonObject{{u"TP_Value"_s, 2}, {u"TargetEquityAmount"_s, 150}}
                               << QStringList{u"TargetEquityAmount"_s};
    // One value is built from an int and the other from a double; equal numbers must not set off
    // an exit review.
    QTest::newRow("a whole number equals its real") << u"tavio-quick-scalp"_s << QJsonObject{{u"TP_Value"_s, 2}}
                                                    << QJsonObject{{u"TP_Value"_s, 2.0}} << QStringList();
}

void BotSettingsSubmitTest::exitChanges()
{
    QFETCH(QString, bot);
    QFETCH(QJsonObject, saved);
    QFETCH(QJsonObject, next);
    QTEST(changedExitSettings(bot, saved, next), "changed");
}

void BotSettingsSubmitTest::basketTargets_data()
{
    QTest::addColumn<QJsonObject>("saved");
    QTest::addColumn<QJsonObject>("next");
    QTest::addColumn<QString>("text");

    // Both modes are 1, so the unit is written once, after the new value.
    QTest::newRow("same unit") << QJsonObject{{u"TP_Mode"_s, 1}, {u"TP_Value"_s, 1.5}} << QJsonObject{{u"TP_Mode"_s, 1}, {u"TP_Value"_s, 2}}
                               << u"1.5 → 2 pips"_s;
    // The mode goes from 0 to 1, so each value needs its own unit to be understood.
    QTest::newRow("unit changed") << QJsonObject{{u"TP_Mode"_s, 0}, {u"TP_Value"_s, 20}} << QJsonObject{{u"TP_Mode"_s, 1}, {u"TP_Value"_s, 2}}
                                  << u"20 in account money → 2 pips"_s;
    // Mode 9 has no unit text, so the old value stands bare. The number is 3 on both sides, and
    // only the unit shows what changed.
    QTest::newRow("unknown unit") << QJsonObject{{u"TP_Mode"_s, 9}, {u"TP_Value"_s, 3}} << QJsonObject{{u"TP_Mode"_s, 3}, {u"TP_Value"_s, 3}}
                                  << u"3 → 3 % of balance"_s;
}

void BotSettingsSubmitTest::basketTargets()
{
    QFETCH(QJsonObject, saved);
    QFETCH(QJsonObject, next);
    QTEST(basketTargetChange(saved, next, u"TP"_s), "text");
}

void BotSettingsSubmitTest::plainSaveSendsConfigureOnly()
{
    SubmitFixture x;
    // The three flags are apply, suite and flatConfirmed, in that order, here and in the other
    // calls.
    const QJsonObject result = runTask(submitBotSettings(x.f.store->api(), x.body(), false, false, false));
    QCOMPARE(x.bots.saves.size(), 1);
    const QJsonObject sent = x.bots.saves.first();
    QCOMPARE(sent.value(u"action"_s).toString(), u"configure"_s);
    // These keys belong to applies and suite updates; a plain save must not carry them even as
    // false.
    QVERIFY(!sent.contains(u"requestId"_s));
    QVERIFY(!sent.contains(u"flatConfirmed"_s));
    QVERIFY(!sent.contains(u"exitsReviewed"_s));
    QCOMPARE(result.value(u"revision"_s).toInteger(), 3);
    QCOMPARE(result.value(u"application"_s).toString(), u"saved"_s);
    QCOMPARE(result.value(u"message"_s).toString(), u"Settings saved. Next, install the Bot with trading paused."_s);
}

// The missing confirmation is found before the request is made, so the double has recorded
// nothing.
void BotSettingsSubmitTest::liveApplyNeedsTheFlatConfirmationBeforeSending()
{
    SubmitFixture x;
    QCOMPARE(failureOf(submitBotSettings(x.f.store->api(), x.body(), true, false, false)),
             u"Confirm the account has no open positions or pending orders before applying changes."_s);
    QVERIFY(x.bots.saves.isEmpty());
}

void BotSettingsSubmitTest::liveApplyCarriesOneRequestId()
{
    SubmitFixture x;
    const QJsonObject result = runTask(submitBotSettings(x.f.store->api(), x.body(), true, false, true));
    const QJsonObject sent = x.bots.saves.first();
    QCOMPARE(sent.value(u"action"_s).toString(), u"configure-and-apply"_s);
    QCOMPARE(sent.value(u"flatConfirmed"_s), QJsonValue(true));
    QVERIFY(uuid(sent.value(u"requestId"_s)));
    QCOMPARE(result.value(u"application"_s).toString(), u"requested"_s);
    QCOMPARE(result.value(u"message"_s).toString(), u"Settings sent. Waiting for Bot confirmation."_s);
    QVERIFY(result.value(u"remote"_s).isObject());

    // The first apply raised the licence to revision 3, so the second has to start from there. It
    // must get a new request id, since ids are shared only by the resend within one call.
    QJsonObject again = x.body();
    again.insert(u"revision"_s, 3);
    runTask(submitBotSettings(x.f.store->api(), again, true, false, true));
    QVERIFY(x.bots.saves.at(1).value(u"requestId"_s) != sent.value(u"requestId"_s));
}

void BotSettingsSubmitTest::suiteUpdateAfterApprovedReviewResendsWithTheSameRequestId()
{
    SubmitFixture x;
    // With this text set, the double refuses the suite update until the exits are reviewed, and
    // the text arrives as the review's sentence.
    x.bots.exitReview = u"Review the changed exits with the open trades."_s;
    auto review = std::make_shared<Review>();
    QJsonObject wider = BotRoutes::quickScalpSettings();
    wider.insert(u"TP_Value"_s, 25);
    runTask(submitBotSettings(x.f.store->api(), x.body(wider), false, true, false, reviewer(review)));
    QCOMPARE(review->sentences, QStringList{x.bots.exitReview});
    // The double records the refused body too, so index 0 is the first attempt and index 1 the
    // resend.
    QCOMPARE(x.bots.saves.size(), 2);
    QCOMPARE(x.bots.saves.at(0).value(u"action"_s).toString(), u"configure-suite"_s);
    QCOMPARE(x.bots.saves.at(0).value(u"exitsReviewed"_s), QJsonValue(false));
    QCOMPARE(x.bots.saves.at(1).value(u"exitsReviewed"_s), QJsonValue(true));
    QVERIFY(uuid(x.bots.saves.at(0).value(u"requestId"_s)));
    // Both attempts carry one id, which marks the resend as the same request and not a second
    // update.
    QCOMPARE(x.bots.saves.at(1).value(u"requestId"_s), x.bots.saves.at(0).value(u"requestId"_s));
}

void BotSettingsSubmitTest::declinedReviewSendsNothingMore()
{
    SubmitFixture x;
    x.bots.exitReview = u"Review the exits."_s;
    auto review = std::make_shared<Review>();
    review->approve = false;
    QJsonObject wider = BotRoutes::quickScalpSettings();
    wider.insert(u"SL_Value"_s, 4);
    QCOMPARE(failureOf(submitBotSettings(x.f.store->api(), x.body(wider), false, true, false, reviewer(review))),
             BotSettingsNotSent::kSentence);
    // The single entry is the refused first attempt; after the decline nothing is sent.
    QCOMPARE(x.bots.saves.size(), 1);
}

void BotSettingsSubmitTest::refusalWithoutReviewKeepsTheServersSentence()
{
    SubmitFixture x;
    auto review = std::make_shared<Review>();
    // Covers the two ways a 428 ends without a review: a plain save that was given a callback, and
    // a suite update without one. In both, the message of the answer becomes the failure's
    // sentence.
    x.f.server.routeOnce(u"POST"_s, u"/api/bots"_s, DoubleReply::json(QJsonObject{{u"message"_s, u"Exits need review."_s}}, 428));
    // A plain save hands no review on even when given one.
    QCOMPARE(failureOf(submitBotSettings(x.f.store->api(), x.body(), false, false, false, reviewer(review))),
             u"Exits need review."_s);
    QVERIFY(review->sentences.isEmpty());
    x.f.server.routeOnce(u"POST"_s, u"/api/bots"_s, DoubleReply::json(QJsonObject{{u"message"_s, u"Exits need review."_s}}, 428));
    QCOMPARE(failureOf(submitBotSettings(x.f.store->api(), x.body(), false, true, false)), u"Exits need review."_s);
}

// The answers come with status 200, so these rows test the check of the content. The revision must
// be a whole number above 0 and of number type, and the id must be text. The last row has a valid
// id and revision and fails only because an apply needs "requested" as its application.
void BotSettingsSubmitTest::incompleteAnswersFail_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<QString>("sentence");

    const QString incomplete = u"Settings confirmation was incomplete. Refresh before retrying."_s;
    QTest::newRow("revision 0") << QByteArray(R"({"id":"x","revision":0})") << false << incomplete;
    QTest::newRow("revision not whole") << QByteArray(R"({"id":"x","revision":2.5})") << false << incomplete;
    QTest::newRow("revision as text") << QByteArray(R"({"id":"x","revision":"3"})") << false << incomplete;
    QTest::newRow("id not text") << QByteArray(R"({"id":7,"revision":3})") << false << incomplete;
    QTest::newRow("apply not requested") << QByteArray(R"({"id":"x","revision":3,"application":"saved"})") << true
                                         << u"MT5 did not confirm the settings request. Refresh its status before retrying."_s;
}

void BotSettingsSubmitTest::incompleteAnswersFail()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, apply);
    SubmitFixture x;
    x.f.server.routeOnce(u"POST"_s, u"/api/bots"_s, DoubleReply::text(answer, 200, QByteArrayLiteral("application/json")));
    // apply is passed as flatConfirmed too; otherwise the apply row would stop at the flat check
    // and never reach the answer.
    QTEST(failureOf(submitBotSettings(x.f.store->api(), x.body(), apply, false, apply)), "sentence");
}

DEZ_TEST_GUILESS_MAIN(BotSettingsSubmitTest)
#include "bot_settings_submit_test.moc"
