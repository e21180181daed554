/*
 * Pins what the three progress functions answer for given JSON: step counts, flags and the exact
 * sentences shown to the user. Each group is a pair of slots: Qt Test runs the one ending in _data
 * first to fill a table, then runs its partner once per row. The columns hold the input and the
 * expected results, so a changed wording in the implementation has to be changed in the matching
 * row too. No server or MT5 link is involved, and the rows share no state, so their order does not
 * matter.
 */
#include "kelvaro_workspace/core/bots/bot_progress.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {
// Stands for the saved settings of a licence; the rows vary only the revision, which is compared
// with the one MT5 reports back.
QJsonObject draft(qint64 revision)
{
    return QJsonObject{{u"revision"_s, revision}};
}
} // namespace

// Qt Test finds the private slots through the meta-object, so a new test must be declared in this
// section to run. Q_OBJECT in a .cpp file also needs the .moc include at the end of the file, or
// the class does not link.
class BotProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setupProgress_data();
    void setupProgress();
    void serverProgressIsHandedOnUnlessACompatibleEngineHasNoInstallation();
    void engineProgress_data();
    void engineProgress();
    void confirmation_data();
    void confirmation();
};

// The rows follow a setup from no draft to a confirmed installation, with the blocked and waiting
// states between. Each expects a step count out of 3.
void BotProgressTest::setupProgress_data()
{
    // Values are streamed into a row in the order of these columns and must have exactly their
    // types. QFETCH and QTEST look columns up by these names, so a rename has to reach
    // setupProgress() as well.
    QTest::addColumn<QJsonObject>("license");
    QTest::addColumn<bool>("compatible");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("completed");
    QTest::addColumn<bool>("needsAttention");
    QTest::addColumn<bool>("canInstall");

    // An empty licence has completed nothing and cannot be installed yet, since there is no draft
    // to install.
    QTest::newRow("nothing") << QJsonObject() << false << u"Set up your trade engine"_s
                             << u"Choose an account and its exact broker contract, then save your setup. No order is placed."_s
                             << 0 << false << false;
    // A draft alone counts as step 1 and is what opens canInstall.
    QTest::newRow("saved, not installed")
        << QJsonObject{{u"draft"_s, draft(2)}} << false << u"Settings saved · ready to install"_s
        << u"Next, install your saved settings with trading paused. Saving alone does not install or start a Bot."_s << 1
        << false << true;
    // Same licence as the row before, with only the compatible flag changed: the count goes from 1
    // to 3. canInstall stays true because this licence still has no installation of its own.
    QTest::newRow("compatible engine")
        << QJsonObject{{u"draft"_s, draft(2)}} << true << u"Installed · connected"_s
        << u"MT5 confirmed the installation. Manual access is included automatically. Open Terminal to trade; automatic rules require separate activation."_s
        << 3 << false << true;
    // Removal drops the count back to 1 and allows installing again. The reason of the rejected
    // command replaces the usual detail and raises needsAttention.
    QTest::newRow("removed with a rejected command")
        << QJsonObject{{u"draft"_s, draft(2)},
                       {u"installation"_s, QJsonObject{{u"phase"_s, u"removed"_s}}},
                       {u"remote"_s, QJsonObject{{u"command"_s, QJsonObject{{u"status"_s, u"rejected"_s}, {u"reason"_s, u"Account not flat."_s}}}}}}
        << false << u"Installation removed"_s << u"Account not flat."_s << 1 << true << true;
    // The installation has an error code, yet needsAttention is false: this is a wait that Dez
    // resolves by checking again, and canInstall stays false so that nobody installs twice.
    QTest::newRow("waiting for the execution channel")
        << QJsonObject{{u"draft"_s, draft(2)},
                       {u"installation"_s, QJsonObject{{u"phase"_s, u"installing"_s}, {u"errorCode"_s, u"waiting_execution_channel"_s}}}}
        << false << u"Verifying trading connection"_s
        << u"The Bot is installed. Verifying its direct trading connection and native engine before setup can finish. Dez checks automatically; do not install again."_s
        << 2 << false << false;
    // Differs from the row before in phase and link: the phase is already ready, but the paired
    // remote is not connected. Title and detail stay the same, while needsAttention turns true.
    QTest::newRow("execution channel while ready without connection")
        << QJsonObject{{u"draft"_s, draft(2)},
                       {u"installation"_s, QJsonObject{{u"phase"_s, u"ready"_s}, {u"errorCode"_s, u"waiting_execution_channel"_s}}},
                       {u"remote"_s, QJsonObject{{u"paired"_s, true}, {u"connected"_s, false}}}}
        << false << u"Verifying trading connection"_s
        << u"The Bot is installed. Verifying its direct trading connection and native engine before setup can finish. Dez checks automatically; do not install again."_s
        << 2 << true << false;
    // This error needs the user to act, so needsAttention is true although the phase is only
    // queued. The count is 2, and canInstall is false because setup resumes without a new
    // installation.
    QTest::newRow("account not flat")
        << QJsonObject{{u"draft"_s, draft(2)},
                       {u"installation"_s, QJsonObject{{u"phase"_s, u"queued"_s}, {u"errorCode"_s, u"account_not_flat"_s}}}}
        << false << u"Setup needs attention"_s
        << u"Open positions or pending orders are blocking installation. Your settings are saved. Setup resumes after the account is flat."_s
        << 2 << true << false;
    // Step 3 needs more than the ready phase: the remote is paired and connected, and its applied
    // command carries revision 3, the same as the draft.
    QTest::newRow("ready and confirmed on the saved revision")
        << QJsonObject{{u"draft"_s, draft(3)},
                       {u"installation"_s, QJsonObject{{u"phase"_s, u"ready"_s}}},
                       {u"remote"_s, QJsonObject{{u"paired"_s, true}, {u"connected"_s, true},
                                                  {u"command"_s, QJsonObject{{u"status"_s, u"applied"_s}, {u"revision"_s, 3}}}}}}
        << false << u"Installed · connected"_s
        << u"MT5 confirmed the installation. Manual access is included automatically. Open Terminal to trade; automatic rules require separate activation."_s
        << 3 << false << false;
    // Only the command's revision differs from the row above: 2 was applied while 3 is saved. The
    // count therefore stays at 2, and this is treated as waiting, not as something that needs
    // attention.
    QTest::newRow("ready but confirmed on an older revision")
        << QJsonObject{{u"draft"_s, draft(3)},
                       {u"installation"_s, QJsonObject{{u"phase"_s, u"ready"_s}}},
                       {u"remote"_s, QJsonObject{{u"paired"_s, true}, {u"connected"_s, true},
                                                  {u"command"_s, QJsonObject{{u"status"_s, u"applied"_s}, {u"revision"_s, 2}}}}}}
        << false << u"Waiting for Bot confirmation"_s
        << u"Your request is saved and continues in the background. Trading stays paused during setup."_s << 2 << false
        << false;
}

// QTEST compares a value with the named column of the current row, so one body serves the whole
// table.
void BotProgressTest::setupProgress()
{
    QFETCH(QJsonObject, license);
    QFETCH(bool, compatible);
    const QJsonObject progress = botSetupProgress(license, compatible);
    QTEST(progress.value(u"title").toString(), "title");
    QTEST(progress.value(u"detail").toString(), "detail");
    QTEST(progress.value(u"completed").toInt(), "completed");
    // These two hold for every row and so have no column: the total is fixed at 3, and complete
    // must be true exactly when completed equals 3.
    QCOMPARE(progress.value(u"total").toInt(), 3);
    QCOMPARE(progress.value(u"complete").toBool(), progress.value(u"completed").toInt() == 3);
    QTEST(progress.value(u"needsAttention").toBool(), "needsAttention");
    QTEST(progress.value(u"canInstall").toBool(), "canInstall");
}

// Covers which source wins when the licence already brings a "setup": the ready-made one, except
// when a compatible engine exists and the licence has no "accountInstallation".
void BotProgressTest::serverProgressIsHandedOnUnlessACompatibleEngineHasNoInstallation()
{
    // Deliberately sparse: it has no total, steps or flags, so comparing whole objects also proves
    // that nothing is filled in.
    const QJsonObject setup{{u"title"_s, u"From the server"_s}, {u"completed"_s, 1}};
    QCOMPARE(botSetupProgress(QJsonObject{{u"setup"_s, setup}}), setup);
    // The compatible flag is true here as well, but the accountInstallation keeps the ready-made
    // setup in force.
    QCOMPARE(botSetupProgress(QJsonObject{{u"setup"_s, setup}, {u"accountInstallation"_s, QJsonObject{{u"phase"_s, u"ready"_s}}}}, true),
             setup);
    // Without an accountInstallation the compatible engine wins, and the title is worked out
    // locally although the licence has no draft either.
    QCOMPARE(botSetupProgress(QJsonObject{{u"setup"_s, setup}}, true).value(u"title").toString(), u"Installed · connected"_s);
}

// Rows for an engine already on the account. The working column replaces canInstall, which has one
// fixed answer for all of them.
void BotProgressTest::engineProgress_data()
{
    QTest::addColumn<QJsonObject>("installation");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("completed");
    QTest::addColumn<bool>("needsAttention");
    QTest::addColumn<bool>("working");

    // The title comes from the product, not from the name: "Connector" does not appear in the
    // expected text.
    QTest::newRow("connector ready") << QJsonObject{{u"phase"_s, u"ready"_s}, {u"connected"_s, true}, {u"manualReady"_s, true},
                                                    {u"product"_s, u"dar-udada-ziredo"_s}, {u"name"_s, u"Connector"_s}}
                                     << u"Dar Udada Ziredo installed · connected"_s << 3 << false << false;
    // Same flags as the connector row, but for this product the title uses the installation's
    // name.
    QTest::newRow("other engine ready") << QJsonObject{{u"phase"_s, u"ready"_s}, {u"connected"_s, true}, {u"manualReady"_s, true},
                                                       {u"product"_s, u"tavio-semi-auto"_s}, {u"name"_s, u"Dazo"_s}}
                                        << u"Engine available through Dazo"_s << 3 << false << false;
    // Missing connected and manualReady keys count as false, so a ready phase alone reaches 2 of 3
    // and asks for attention. With no name given, the title falls back to "Existing Bot".
    QTest::newRow("ready without connection") << QJsonObject{{u"phase"_s, u"ready"_s}}
                                              << u"Existing Bot installed · trading connection needs attention"_s << 2 << true
                                              << false;
    // The error code does not raise needsAttention while a removal is running; the phase decides,
    // and the engine still counts as working.
    QTest::newRow("removing with an error") << QJsonObject{{u"phase"_s, u"removing"_s}, {u"errorCode"_s, u"x"_s}}
                                            << u"Existing Bot · removal in progress"_s << 1 << false << true;
    QTest::newRow("queued") << QJsonObject{{u"phase"_s, u"queued"_s}} << u"Existing Bot · installation queued"_s << 1 << false
                            << true;
}

void BotProgressTest::engineProgress()
{
    QFETCH(QJsonObject, installation);
    const QJsonObject progress = accountEngineProgress(installation);
    QTEST(progress.value(u"title").toString(), "title");
    QTEST(progress.value(u"completed").toInt(), "completed");
    QTEST(progress.value(u"needsAttention").toBool(), "needsAttention");
    QTEST(progress.value(u"working").toBool(), "working");
    // Another engine's progress must not offer an installation, whatever its phase.
    QCOMPARE(progress.value(u"canInstall").toBool(), false);
}

// The rows hold just the remote's command; confirmation() wraps it in the remote object, so each
// row is checked under three link states.
void BotProgressTest::confirmation_data()
{
    QTest::addColumn<QJsonObject>("command");
    QTest::addColumn<qint64>("saved");
    QTest::addColumn<QString>("text");

    // The LL suffix gives the literal the type of the qint64 column; Qt Test checks streamed types
    // at run time, and a plain 5 would be an int.
    QTest::newRow("applied older") << QJsonObject{{u"status"_s, u"applied"_s}, {u"revision"_s, 4}} << 5LL
                                   << u"MT5 confirmed revision 4. Saved revision 5 is not confirmed."_s;
    QTest::newRow("applied saved") << QJsonObject{{u"status"_s, u"applied"_s}, {u"revision"_s, 5}} << 5LL
                                   << u"MT5 confirmed saved revision 5."_s;
    // The spaces around the reason are trimmed before it is placed between the two sentences.
    QTest::newRow("rejected with reason") << QJsonObject{{u"status"_s, u"rejected"_s}, {u"revision"_s, 5}, {u"reason"_s, u"  Bad lot. "_s}}
                                          << 5LL << u"MT5 rejected revision 5. Bad lot. Check the result before sending another change."_s;
    QTest::newRow("no revision") << QJsonObject{{u"status"_s, u"requested"_s}} << 5LL
                                 << u"Waiting for the first MT5 settings confirmation."_s;
    // 1e300 is far beyond a 64-bit integer, about 9.2e18 at most, so it is treated like a missing
    // revision even though the status is applied.
    QTest::newRow("revision past a whole number's range") << QJsonObject{{u"status"_s, u"applied"_s}, {u"revision"_s, 1e300}} << 5LL
                                                          << u"Waiting for the first MT5 settings confirmation."_s;
    QTest::newRow("delivered") << QJsonObject{{u"status"_s, u"delivered"_s}, {u"revision"_s, 5}} << 5LL
                               << u"MT5 received revision 5. Waiting for it to apply the settings."_s;
    QTest::newRow("queued") << QJsonObject{{u"status"_s, u"requested"_s}, {u"revision"_s, 5}} << 5LL
                            << u"Revision 5 is queued. Waiting for MT5 confirmation."_s;
    // A modeOnly command changes the running mode and not the settings, so its text names the
    // action: "paused" reads as Stop and, in the next row, "protect" as Pause.
    QTest::newRow("stop rejected") << QJsonObject{{u"modeOnly"_s, true}, {u"mode"_s, u"paused"_s}, {u"status"_s, u"rejected"_s}, {u"reason"_s, u"Busy."_s}}
                                   << 5LL << u"MT5 could not confirm Stop. Busy. Settings were not changed by this request."_s;
    QTest::newRow("pause rejected without reason") << QJsonObject{{u"modeOnly"_s, true}, {u"mode"_s, u"protect"_s}, {u"status"_s, u"rejected"_s}}
                                                   << 5LL << u"MT5 could not confirm Pause. Settings were not changed by this request."_s;
    QTest::newRow("mode change waiting") << QJsonObject{{u"modeOnly"_s, true}, {u"mode"_s, u"paused"_s}, {u"status"_s, u"delivered"_s}}
                                         << 5LL << u"Stop requested. Waiting for MT5; this request does not change settings."_s;
    QTest::newRow("mode applied, settings unverified")
        << QJsonObject{{u"modeOnly"_s, true}, {u"mode"_s, u"paused"_s}, {u"status"_s, u"applied"_s}} << 5LL
        << u"MT5 confirmed Stop. Its retained settings need verification before starting."_s;
    // With settingsConfirmed and a revision, the mode command counts as a settings confirmation
    // too, and the text is the same as for an ordinary applied command.
    QTest::newRow("mode applied, settings confirmed")
        << QJsonObject{{u"modeOnly"_s, true}, {u"mode"_s, u"paused"_s}, {u"status"_s, u"applied"_s}, {u"settingsConfirmed"_s, true}, {u"revision"_s, 5}}
        << 5LL << u"MT5 confirmed saved revision 5."_s;
}

void BotProgressTest::confirmation()
{
    QFETCH(QJsonObject, command);
    QFETCH(qint64, saved);
    QTEST(botSettingsConfirmation(QJsonObject{{u"paired"_s, true}, {u"command"_s, command}}, saved), "text");
    // Removed access outranks the command, so the same sentence is expected for every row.
    QCOMPARE(botSettingsConfirmation(QJsonObject{{u"paired"_s, true}, {u"disabled"_s, true}, {u"command"_s, command}}, saved),
             u"Bot control access is removed."_s);
    // Without "paired" the command is ignored as well, even an applied one, and the user is sent
    // to the installation step.
    QCOMPARE(botSettingsConfirmation(QJsonObject{{u"command"_s, command}}, saved),
             u"Install the saved settings with trading paused."_s);
}

DEZ_TEST_GUILESS_MAIN(BotProgressTest)
#include "bot_progress_test.moc"
