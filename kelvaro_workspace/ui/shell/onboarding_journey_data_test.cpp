/*
 * Builds journeys from small JSON objects and checks the states, texts, buttons and callbacks that
 * come out. Helpers make the steps and answers and fold a journey's stations into a string of
 * digits for comparing. Many cases are table rows: Qt Test calls the _data slot first and then the
 * test of the same name once for each row. Some tests also call the stored callbacks and use a
 * counter or a list to see what they did.
 */
#include "kelvaro_workspace/ui/shell/onboarding_journey_data.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;

namespace {
QJsonObject step(const QString &id, const QString &state)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("state"), state}};
}

// An empty state leaves the field out, so that the default status is exercised rather than an
// empty text. The steps go in after extra and would replace a steps field given there.
QJsonObject answer(QJsonArray steps, const QString &state = QString(), QJsonObject extra = {})
{
    QJsonObject result = extra;
    result.insert(QStringLiteral("steps"), steps);
    if (!state.isEmpty())
        result.insert(QStringLiteral("state"), state);
    return result;
}

// Each digit is the number of the enum value, so the expected strings depend on the order of
// JourneyState: "014444" reads done, current and four upcoming.
QString statesOf(const OnboardingJourneyData &data)
{
    QString out;
    for (const JourneyStation &station : data.stations)
        out += QString::number(int(station.state));
    return out;
}

// Completes stations 1 and 2, so the next open station is 3 unless a test adds more steps. Tests
// append to a copy, since the array is const and shared.
const QJsonArray kThroughMembership{step("referral", "complete"), step("membership", "complete"), step("slot", "complete")};
} // namespace

class OnboardingJourneyDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stationStates_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("states"); // 0 done, 1 current, 2 working, 3 attention, 4 upcoming
        QTest::addColumn<QString>("title");
        // Without steps station 0 is still done, which makes station 1 the current one, and the
        // title comes from the station table.
        QTest::newRow("no steps") << QJsonObject() << "014444" << "Add your trading account";
        QTest::newRow("no steps, answer's words")
            << QJsonObject{{"title", "Almost"}, {"state", "needs_attention"}} << "034444" << "Almost";
        // Station 2 needs both membership and slot. As only the slot is open, the general screen
        // is used, and its default title reads the same as the membership screen's.
        QTest::newRow("sibling step pending keeps station 2 open")
            << answer({step("referral", "complete"), step("membership", "complete"), step("slot", "pending")})
            << "001444" << "Choose your membership";
        // The 0 at position 3 shows that a later station keeps its done state while station 2 is
        // current.
        QTest::newRow("station 3 done before station 2")
            << answer({step("referral", "complete"), step("signin", "complete")}) << "001044" << "Choose your membership";
        QTest::newRow("waiting for Dez is working")
            << answer(kThroughMembership, "waiting_for_dez") << "000244" << "Connect MT5";
        // Station 4 has only the ea step here, and that is enough when it is complete. The sixth 0
        // follows from the first five.
        QTest::newRow("all five done")
            << answer(QJsonArray(kThroughMembership) << step("signin", "complete") << step("ea", "complete"))
            << "000000" << "Choose how you trade";
    }
    void stationStates()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, states);
        QFETCH(QString, title);
        const OnboardingJourneyData data = setupJourney(answer, QJsonValue(), QString(), {}, {}, {}, QJsonValue());
        QCOMPARE(statesOf(data), states);
        QCOMPARE(data.title, title);
    }

    // The dash and the 9 stand for a missing value, so one column can hold both cases; they must
    // not be values that a screen can really produce.
    void screensAndActions_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("action");    // "-": no button
        QTest::addColumn<QString>("opens");     // "-": disabled or none
        QTest::addColumn<QString>("secondary"); // "-": none
        QTest::addColumn<double>("progress");   // 9: none
        const QJsonArray atSignIn = kThroughMembership;
        // The pending ea step keeps station 4 open while everything before it is done.
        const QJsonArray atInstall = QJsonArray(kThroughMembership) << step("signin", "complete") << step("ea", "pending");
        QTest::newRow("station 4, empty action: password again")
            << answer(atInstall, "action_required") << "Enter MT5 password again" << "/app/automation#mt5-password"
            << "Wrong server? Change it" << 9.0;
        // The answer has no state and no title: the status falls back to action_required and the
        // title to "Connect MT5", which is not one of the two that open the MT5 screen.
        QTest::newRow("station 3, default title: step screen with the password offer")
            << answer(atSignIn) << "Enter MT5 password again" << "/app/automation#mt5-password"
            << "Wrong server? Change it" << 9.0;
        QTest::newRow("station 3, MT5 screen")
            << answer(atSignIn, "action_required", {{"title", "Connect your approved MT5 account"}}) << "Connect MT5"
            << "/app/automation" << "Wrong server? Change it" << 9.0;
        // The password offer belongs to stations 3 and 4, so at station 1 an empty action leaves
        // no button.
        QTest::newRow("station 1, no action") << answer({}, "action_required") << "-" << "-" << "-" << 9.0;
        // The label is set but the callback is empty, as there is no path to open.
        QTest::newRow("label without href: disabled")
            << answer({}, "action_required", {{"action", QJsonObject{{"label", "Check"}}}}) << "Check" << "-" << "-" << 9.0;
        QTest::newRow("action without label reads Open")
            << answer({}, "action_required", {{"action", QJsonObject{{"href", "/app/tools"}}}}) << "Open" << "/app/tools"
            << "-" << 9.0;
        QTest::newRow("installing") << answer(atInstall, "working") << "-" << "-" << "-" << -1.0;
        QTest::newRow("station 3 working: moving bar, no change offer")
            << answer(atSignIn, "working") << "-" << "-" << "-" << -1.0;
        // The station counts as working on the path, yet there is no bar, since only the status
        // working sets one.
        QTest::newRow("waiting for Dez at station 3: change offer, no bar")
            << answer(atSignIn, "waiting_for_dez", {{"action", QJsonObject{{"label", "Wait"}}}}) << "Wait" << "-"
            << "Wrong server? Change it" << 9.0;
    }
    void screensAndActions()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, action);
        QFETCH(QString, opens);
        QFETCH(QString, secondary);
        QFETCH(double, progress);
        QStringList opened;
        int changes = 0;
        const OnboardingJourneyData data = setupJourney(
            answer, QJsonValue(), QString(), [&changes] { ++changes; }, {},
            [&opened](const QString &path) { opened.append(path); }, QJsonValue());
        QCOMPARE(data.actionLabel.value_or(QStringLiteral("-")), action);
        QCOMPARE(bool(data.onAction), opens != u"-");
        if (data.onAction) {
            data.onAction();
            QCOMPARE(opened, QStringList{opens});
        }
        QCOMPARE(data.secondaryLabel.value_or(QStringLiteral("-")), secondary);
        if (data.onSecondary) {
            data.onSecondary();
            QCOMPARE(changes, 1);
        }
        QCOMPARE(data.progress.value_or(9.0), progress);
    }

    // The presence of a terminal step selects the flow that begins with the signed-in terminal.
    // The first node follows that step and the second follows history, so the pending history step
    // leaves the second open.
    void installingFlowFollowsTheSteps()
    {
        const QJsonArray steps = QJsonArray(kThroughMembership) << step("signin", "complete")
                                                                << step("terminal", "complete") << step("history", "pending");
        const OnboardingJourneyData data = setupJourney(answer(steps, "working"), QJsonValue(), QString(), {}, {}, {}, QJsonValue());
        QCOMPARE(data.flow.size(), 3);
        QCOMPARE(data.flow[0].label, QStringLiteral("Terminal signed in"));
        QVERIFY(data.flow[0].done);
        QVERIFY(!data.flow[1].done);
        QCOMPARE(data.note.value_or(QString()), QStringLiteral("This takes a few minutes. You can close the app; it goes on."));
    }

    void readyScreenAndDerivedValues()
    {
        const QJsonArray all = QJsonArray(kThroughMembership) << step("signin", "complete") << step("broker", "complete");
        int ready = 0;
        const OnboardingJourneyData data =
            setupJourney(answer(all), QJsonValue(123456), QStringLiteral("  Dara  Sok "), {}, [&ready] { ++ready; }, {},
                         QJsonValue());
        QVERIFY(data.complete());
        QCOMPARE(data.done(), 6);
        // With all six done the index stays at the last station instead of becoming 6.
        QCOMPARE(data.currentIndex(), 5);
        QCOMPARE(data.name, QStringLiteral("Dara"));
        QCOMPARE(data.stations[1].fact.value_or(QString()), QStringLiteral("#123456 · approved"));
        data.onAction();
        QCOMPARE(ready, 1);
    }

    void accountLine_data()
    {
        QTest::addColumn<QJsonValue>("login");
        QTest::addColumn<QJsonValue>("server");
        QTest::addColumn<QString>("line");
        QTest::newRow("number, no server") << QJsonValue(987) << QJsonValue() << "#987";
        QTest::newRow("login and server") << QJsonValue("55") << QJsonValue("Exness-MT5Real17") << "#55 · Exness-MT5Real17";
        QTest::newRow("no login") << QJsonValue() << QJsonValue("Exness") << "your account";
    }
    void accountLine()
    {
        QFETCH(QJsonValue, login);
        QFETCH(QJsonValue, server);
        QFETCH(QString, line);
        // This title opens the MT5 screen, whose detail carries the account line between "password
        // of " and " once.", so the wording can be checked through the public function.
        const OnboardingJourneyData data = setupJourney(
            answer(kThroughMembership, "action_required", {{"title", "Connect your trading account"}}), login, QString(),
            {}, {}, {}, server);
        QVERIFY(data.detail.contains(QStringLiteral("password of ") + line + QStringLiteral(" once.")));
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("first");
        QTest::newRow("two words, spaces around") << "  Dara \t Sok  " << "Dara";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("empty") << "" << "";
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(QString, first);
        QCOMPARE(onboardingName(name), first);
    }

    void refusedSignIn()
    {
        QVERIFY(signInRefused({{"title", "Check your MT5 password"}}));
        QVERIFY(signInRefused({{"title", "Check your MT5 login and server"}}));
        // One added full stop is enough to miss, as the title is compared whole.
        QVERIFY(!signInRefused({{"title", "Check your MT5 password."}}));
    }

    void registration_data()
    {
        QTest::addColumn<QJsonObject>("member");
        QTest::addColumn<QJsonObject>("review");
        QTest::addColumn<QString>("states");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::newRow("no account yet") << QJsonObject() << QJsonObject() << "014444" << "Add your trading account"
                                        << "Add trading account";
        QTest::newRow("pending") << QJsonObject{{"status", "pending"}, {"trading_account", "77"}} << QJsonObject()
                                 << "024444" << "We\u2019re checking your account" << "-";
        QTest::newRow("rejected, may resubmit")
            << QJsonObject{{"status", "rejected"}} << QJsonObject{{"canResubmit", true}} << "034444"
            << "This account was not approved" << "Send another account";
        // Only the JSON value true allows sending again; as text it leaves the screen without a
        // button.
        QTest::newRow("rejected, canResubmit as text")
            << QJsonObject{{"status", "rejected"}} << QJsonObject{{"canResubmit", "true"}} << "034444"
            << "This account was not approved" << "-";
        // The object has a field, so this is not the screen for a missing account; without a
        // status it ends as on hold.
        QTest::newRow("no status: on hold") << QJsonObject{{"broker", "Exness"}} << QJsonObject() << "034444"
                                            << "Your access is on hold" << "-";
    }
    void registration()
    {
        QFETCH(QJsonObject, member);
        QFETCH(QJsonObject, review);
        QFETCH(QString, states);
        QFETCH(QString, title);
        QFETCH(QString, action);
        const OnboardingJourneyData data = registrationJourney(member, QStringLiteral("Dara"), [] {}, [] {}, review);
        QCOMPARE(statesOf(data), states);
        QCOMPARE(data.title, title);
        QCOMPARE(data.actionLabel.value_or(QStringLiteral("-")), action);
        for (const JourneyStation &station : data.stations)
            QVERIFY(!station.fact);
    }

    void pendingDetailNamesBrokerAndAccount()
    {
        const OnboardingJourneyData data = registrationJourney(
            {{"status", "pending"}, {"trading_account", "77"}, {"trading_server", "Lirunex-Live"}}, QString(), {}, {}, {});
        QCOMPARE(data.detail, QStringLiteral("We are confirming with the broker that #77 · Lirunex-Live was opened "
                                             "through Kelvaro\u2019s partner link. This page moves on by itself."));
        // The fallback 0 differs from -1, so an unset progress fails the check too.
        QCOMPARE(data.progress.value_or(0), -1.0);
        QVERIFY(data.flow[0].done);
    }
};

DEZ_TEST_APPLESS_MAIN(OnboardingJourneyDataTest)
#include "onboarding_journey_data_test.moc"
