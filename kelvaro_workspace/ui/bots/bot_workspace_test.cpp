/*
 * Runs the bot screen against a double of the server and checks which commands and saves reach it,
 * which sentence the member then reads, and how the screen's widgets are built, styled and kept.
 * Most tests open a Screen, which prepares the double, signs in, makes the widget and waits for
 * its first reads; they then press buttons or run the screen's coroutines and look at what the
 * double recorded. Presses start work that ends in a later turn of the event loop, so a count is
 * awaited, and an absence is checked only after something has proved that time has passed. A
 * change to the double reaches an open screen only with its next read, which is why edits are
 * followed by a reload.
 */
#include "kelvaro_workspace/ui/bots/bot_workspace.h"

#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/ui/bots/inline_bot_settings.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/ui/bots/bot_sheet.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/original_flow_actions.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/screen_place.h"
#include "testing/rebuild_keeps.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
// The account signed in, on which the licences of these tests are placed. The other account holds
// none and is there to be switched to.
const QString kAccount = u"acc-1"_s;
const QString kOther = u"acc-2"_s;
const QString kBot = u"tavio-quick-scalp"_s;
// The licence of the Bot the screen shows, so the id its own commands must carry. The second id is
// for a different Bot that already stands on the account.
const QString kLicense = u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s;
const QString kInstalled = u"7c6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s;

// Counts, while it lives, the moves of widgets of one name made whole (named once made) to
// another parent: a tree moved into a styled one is styled again from top to bottom.
class NamedMoves : public QObject {
public:
    explicit NamedMoves(QString name)
        : m_name(std::move(name))
    {
        // The filter sits on the application, so it also hears widgets made after the counter. A
        // counter therefore has to be made before the code it measures and after the set-up it
        // should ignore.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~NamedMoves() override { QCoreApplication::instance()->removeEventFilter(this); }
    int moves = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A parent change that comes before the widget has its name is compared with an empty name
        // and not counted; a move after naming is.
        if (event->type() == QEvent::ParentChange && watched->objectName() == m_name)
            ++moves;
        // False passes the event on to its receiver, so counting does not alter what is counted.
        return false;
    }

private:
    QString m_name;
};

// Counts, while it lives, the style changes each widget hears: one as it comes under the styled
// window, and one more each time a style sheet above it is set or it moves to another styled parent.
class StyleChanges : public QObject {
public:
    StyleChanges() { QCoreApplication::instance()->installEventFilter(this); }
    ~StyleChanges() override { QCoreApplication::instance()->removeEventFilter(this); }
    // A widget that heard no style change gives 0. The key is an address that is only compared,
    // never followed.
    int of(const QObject *widget) const { return m_counts.value(widget); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType())
            ++m_counts[watched];
        return false;
    }

private:
    QHash<const QObject *, int> m_counts;
};

// The bot screen of a signed-in member over the double: one account with a paired Rarur Uzore
// licence at revision 2 and nothing else installed, unless the set-up says otherwise.
struct Screen {
    // The order of these members matters: the account routes take the server, and the bot routes
    // take both. Destruction runs backwards, so the window and the screen in it go while the store
    // and the server still live.
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    BotRoutes bots{f.server, accounts};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Owned by the window as its child; this pointer is not deleted here.
    BotWorkspace *screen = nullptr;
    int setupsOpened = 0;

    // With paired false the licence has settings but no paired terminal, so pressing Apply makes a
    // plain save without the flat confirmation.
    explicit Screen(const std::function<void(Screen &)> &setup = {}, bool paired = true)
    {
        accounts.addAccount(kAccount, u"5550001"_s, u"Kelvaro-Demo"_s);
        accounts.addAccount(kOther, u"5550002"_s, u"Kelvaro-Demo"_s);
        accounts.bots.insert(u"accountInstallations"_s, QJsonArray());
        bots.addLicense(kAccount, kBot, kLicense, 2, BotRoutes::quickScalpSettings());
        if (paired)
            bots.pair(kLicense);
        bots.serveContracts({u"XAUUSD"_s, u"EURUSD"_s});
        // Runs after the default routes, so it can override them, and before the sign-in and the
        // widget, so the screen's first answer already holds its changes.
        if (setup)
            setup(*this);
        f.signIn(kAccount);
        window->resize(700, 900);
        // Embedded and active, with no change-Bot callback and no builder for the progress card.
        screen = new BotWorkspace(f.store.get(), kBot, BotWorkspace::Options{true, true, {}, {}}, window.get());
        window->show();
        // Both reads must have ended: a command needs the licence and its revision, and a save is
        // refused while its contract is not among those of the account.
        QTRY_VERIFY(!screen->loading() && screen->contractsLoaded());
    }
    QPushButton *button(const QString &name) const { return window->findChild<QPushButton *>(name); }
    QDialog *dialog(const QString &name) const
    {
        // A dialog closed earlier in a test can still be a child of the window under the same
        // name, so only a visible one counts. This lets a test open the same dialog twice.
        for (QDialog *d : window->findChildren<QDialog *>(name)) {
            if (d->isVisible())
                return d;
        }
        return nullptr;
    }
    // Passes at once when nothing is under way. A test whose command starts later must first wait
    // for it to show in the double, or this returns too early.
    void settle() const { QTRY_VERIFY(!screen->busy()); }
    void answer(const QString &dialogName, const QString &buttonName) const
    {
        // The dialog opens in answer to a press and may need some turns of the event loop, so it
        // is awaited before its button is looked up.
        QTRY_VERIFY(dialog(dialogName));
        dialog(dialogName)->findChild<QPushButton *>(buttonName)->click();
    }
    void reload() const { runTask(screen->load()); }
    void editDraft(qint64 revision)
    {
        // Changes the double alone: the screen goes on with the revision it read last until
        // reload() is run.
        accounts.editBotsEntries(u"licenses"_s, kAccount, [revision](QJsonObject &l) {
            if (l.value(u"id"_s).toString() != kLicense)
                return;
            // The draft taken from the entry is a copy, so it has to be put back after the change;
            // without the last insert the entry would keep its old revision.
            QJsonObject draft = l.value(u"draft"_s).toObject();
            draft.insert(u"revision"_s, revision);
            l.insert(u"draft"_s, draft);
        });
    }
    // No message and an empty one look the same here. Tests that need there to be none ask the
    // screen's optional itself.
    QString message() const { return screen->message().value_or(QString()); }
    // Types into a setting's input as the member would, also inside a closed section.
    void type(const QString &name, const QString &text) const
    {
        auto *edit = window->findChild<QLineEdit *>(u"bot-setting:"_s + name);
        QVERIFY(edit);
        // Selecting all first makes the typed text replace the old value: 0.02 would otherwise be
        // added to what the field already holds.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // The inputs of the form's earlier build go once its rebuild is done.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void pressApply() const { window->findChild<QPushButton *>(u"inline-bot-apply"_s)->click(); }
};

bool uuid(const QJsonValue &value)
{
    // The form of a random (version 4) UUID in lower case: the third group begins with 4 and the
    // fourth with 8, 9, a or b. The pattern must match the whole text, and a missing value reads
    // as an empty string and fails.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"_s));
    return pattern.match(value.toString()).hasMatch();
}

QJsonObject suite(const QString &selected, bool liveSettings = false)
{
    // When the selected product is this screen's Bot, a save concerns the running Bot; with
    // another one selected it is only stored. The 2 in ownBook comes back in the exit review as "2
    // trades or orders".
    return QJsonObject{{u"accountId"_s, kAccount}, {u"engineId"_s, u"engine-1"_s}, {u"selected"_s, selected},
                       {u"mode"_s, u"active"_s}, {u"settingsUpdateReady"_s, true}, {u"liveSettingsReady"_s, liveSettings},
                       {u"ownBook"_s, 2}};
}
} // namespace

// Each test makes its own double and window, so the recorded commands and saves start empty and an
// expected count such as 1 belongs to that test alone.
class BotWorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void commands_data();
    void commands();
    void twoCommandsCarryTwoRequestIds();
    void revisionMovedDuringTheDialogSendsNothing();
    void anotherAccountDuringTheDialogDropsTheCommandSilently();
    void setupOnlyNeverStarts();
    void insideTheHostedWorkspaceInstallAndReplaceOpenSetup();
    void changeover();
    void changeoverWithoutSavedSettingsDoesNothing();
    void plainSave();
    void liveApplyWaitsForTheFlatConfirmation();
    void saveForAnotherSelectedBot();
    void exitReviewApprovedAfterTheRevisionMovedIsNotSent();
    void exitReviewApprovedIsSentAgain();
    void contractMustBeOneOfTheAccounts();
    void pollWait_data();
    void pollWait();
    void previewSendsNothing();
    void theSameAnswerKeepsTheStatusAndANewOneOnlyItsValues();
    void theSettingsFormIsBuiltOnceAsTheScreenOpens();
    void theBodyIsMadeInItsScrollArea();
    void eachWidgetIsStyledOnceAsTheScreenOpens();
    void theFoldedSectionsComeAfterTheFirstPaint_data();
    void theFoldedSectionsComeAfterTheFirstPaint();
    void theSettingsFormKeepsWhatTheMemberHeld();
    void theSheetRisesFromTheBottomOnAPhone_data();
    void theSheetRisesFromTheBottomOnAPhone();
    void theSettingsComeInTheOrderTheirDefaultsWereWritten();
    void theOutcomeIsReadOutWhenItsSentenceChanges();
};

void BotWorkspaceTest::commands_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("answer"); // the dialog button pressed, empty when none opens
    QTest::addColumn<QString>("action"); // the command sent, empty when none

    // An empty answer means that no dialog may open: pausing is the one command in this table that
    // goes without a review.
    QTest::newRow("pause goes at once") << u"bot-pause"_s << QString() << u"pause"_s;
    QTest::newRow("resume after its review") << u"bot-resume"_s << u"confirmButton"_s << u"resume"_s;
    QTest::newRow("resume declined") << u"bot-resume"_s << u"confirmCancel"_s << QString();
    // The button says remove, while the command it sends is named revoke.
    QTest::newRow("remove after its review") << u"bot-remove"_s << u"confirmButton"_s << u"revoke"_s;
}

void BotWorkspaceTest::commands()
{
    QFETCH(QString, button);
    QFETCH(QString, answer);
    QFETCH(QString, action);
    Screen x;
    QVERIFY(x.button(button) && x.button(button)->isEnabled());
    x.button(button)->click();
    if (answer.isEmpty()) {
        // Checked directly after the click, before the event loop runs again, so it covers a
        // dialog opened by the click itself.
        QVERIFY(!x.dialog(u"confirmAction"_s));
    } else {
        QTRY_VERIFY(x.dialog(u"confirmAction"_s));
        // While the review stands open nothing may have been sent; the command waits for the
        // confirm button.
        QVERIFY(x.bots.commands.isEmpty());
        x.answer(u"confirmAction"_s, answer);
    }
    // Waiting for the arrival comes before settle(), which could otherwise pass before the command
    // has begun.
    if (!action.isEmpty())
        QTRY_COMPARE(x.bots.commands.size(), 1);
    x.settle();
    if (action.isEmpty()) {
        QVERIFY(x.f.laterReadAnswered()); // a command sent by the click has reached the double by then
        QVERIFY(x.bots.commands.isEmpty());
        // Declining is not an outcome to report, so no sentence appears.
        QVERIFY(!x.screen->message());
        return;
    }
    // Counted once more after the screen has settled: the wait above ends at the first command and
    // would not see a second one sent behind it.
    QCOMPARE(x.bots.commands.size(), 1);
    const QJsonObject sent = x.bots.commands.first();
    QCOMPARE(sent.value(u"id"_s).toString(), kLicense);
    // The revision the licence was set up with. The command names the settings the member saw, so
    // it must carry this number and not just the licence.
    QCOMPARE(sent.value(u"revision"_s).toInteger(), 2);
    QCOMPARE(sent.value(u"action"_s).toString(), action);
    QCOMPARE(sent.value(u"confirm"_s), QJsonValue(true));
    QVERIFY(uuid(sent.value(u"requestId"_s)));
    QCOMPARE(x.message(), u"Request sent. Waiting for Bot confirmation."_s);
    // The command is followed quickly while MT5 has not answered.
    QCOMPARE(x.screen->pollInterval(), std::optional<int>(1000));
}

void BotWorkspaceTest::twoCommandsCarryTwoRequestIds()
{
    Screen x;
    // Calling send() directly and running it to its end keeps the two commands apart; the second
    // starts after the first has finished.
    runTask(x.screen->send(u"pause"_s));
    runTask(x.screen->send(u"stop"_s));
    QCOMPARE(x.bots.commands.size(), 2);
    // The id marks one command, so a new press needs a new one. Sending an approved save again is
    // the opposite case and keeps its id.
    QVERIFY(x.bots.commands.at(0).value(u"requestId"_s) != x.bots.commands.at(1).value(u"requestId"_s));
}

void BotWorkspaceTest::revisionMovedDuringTheDialogSendsNothing()
{
    Screen x;
    x.button(u"bot-resume"_s)->click();
    QTRY_VERIFY(x.dialog(u"confirmAction"_s));
    // The dialog was opened at revision 2. The double moves to 3 and the reload lets the screen
    // learn of it while the dialog still stands, so confirming finds 3 where 2 was reviewed and
    // the command is dropped with a sentence.
    x.editDraft(3);
    x.reload();
    x.answer(u"confirmAction"_s, u"confirmButton"_s);
    QTRY_COMPARE(x.message(), u"Settings changed. Review the current account again."_s);
    QVERIFY(x.bots.commands.isEmpty());
}

void BotWorkspaceTest::anotherAccountDuringTheDialogDropsTheCommandSilently()
{
    Screen x;
    x.button(u"bot-resume"_s)->click();
    QTRY_VERIFY(x.dialog(u"confirmAction"_s));
    // The dialog still asks about the first account when the screen changes to the second.
    // Confirming then must not send to either account, and unlike a moved revision it leaves no
    // message.
    x.screen->selectAccount(kOther);
    x.answer(u"confirmAction"_s, u"confirmButton"_s);
    QVERIFY(x.f.laterReadAnswered()); // a command sent on confirming has reached the double by then
    QVERIFY(x.bots.commands.isEmpty());
    QVERIFY(!x.screen->message());
}

void BotWorkspaceTest::setupOnlyNeverStarts()
{
    Screen x([](Screen &s) {
        s.accounts.editBotsEntries(u"licenses"_s, kAccount, [](QJsonObject &l) {
            // Access is allowed, yet limited to set-up, so it is the second flag that must stop a
            // start.
            l.insert(u"access"_s, QJsonObject{{u"allowed"_s, true}, {u"setupOnly"_s, true}});
        });
    });
    QVERIFY(!x.button(u"bot-resume"_s)->isEnabled());
    // Calling send() goes round the disabled button and shows that the command checks the access
    // itself. Both calls run to their end with no dialog left to answer.
    runTask(x.screen->send(u"start"_s));
    runTask(x.screen->send(u"resume"_s));
    QVERIFY(!x.dialog(u"confirmAction"_s));
    QVERIFY(x.bots.commands.isEmpty());
}

void BotWorkspaceTest::insideTheHostedWorkspaceInstallAndReplaceOpenSetup()
{
    Screen x;
    int opened = 0;
    // The hooks are put on the window, an ancestor of the screen, and the first of them counts how
    // often set-up is asked for.
    OriginalFlowActions::install(x.window.get(), {[&opened] { ++opened; }, {}, {}});
    runTask(x.screen->send(u"install"_s));
    runTask(x.screen->send(u"revoke"_s));
    // No licence in this set-up has this id, and set-up is opened all the same. With install and
    // revoke that makes the three openings expected below.
    runTask(x.screen->replaceInstalledBot(QJsonObject{{u"botId"_s, kInstalled}}));
    QCOMPARE(opened, 3);
    QVERIFY(x.bots.commands.isEmpty());
}

void BotWorkspaceTest::changeover()
{
    Screen x([](Screen &s) {
        // The other Bot is the installed one, with saved settings at revision 4, while the
        // screen's Bot is at revision 2. The different numbers show whose revision the command
        // carries.
        s.bots.addLicense(kAccount, u"dar-udada-ziredo"_s, kInstalled, 4);
        s.accounts.bots.insert(u"accountInstallations"_s,
                               QJsonArray{QJsonObject{{u"accountId"_s, kAccount}, {u"botId"_s, kInstalled}, {u"name"_s, u"Dar Udada Ziredo"_s},
                                                      {u"phase"_s, u"ready"_s}, {u"product"_s, u"dar-udada-ziredo"_s}}});
    });
    QPushButton *replace = x.button(u"bot-replace"_s);
    QVERIFY(replace && replace->isEnabled());
    QVERIFY(!x.button(u"bot-pause"_s)); // the replacement card stands instead
    replace->click();
    x.answer(u"confirmAction"_s, u"confirmButton"_s);
    QTRY_COMPARE(x.bots.commands.size(), 1);
    x.settle();
    QCOMPARE(x.bots.commands.size(), 1);
    const QJsonObject sent = x.bots.commands.first();
    QCOMPARE(sent.value(u"action"_s).toString(), u"changeover"_s);
    // The changeover is addressed to the Bot that leaves: its licence and its revision 4. The Bot
    // that comes is named only by its product.
    QCOMPARE(sent.value(u"id"_s).toString(), kInstalled);
    QCOMPARE(sent.value(u"revision"_s).toInteger(), 4);
    QCOMPARE(sent.value(u"targetProduct"_s).toString(), kBot);
    QCOMPARE(sent.value(u"flatConfirmed"_s), QJsonValue(true));
    QCOMPARE(x.message(), u"\u2014"_s);
}

void BotWorkspaceTest::changeoverWithoutSavedSettingsDoesNothing()
{
    Screen x([](Screen &s) {
        // Revision 0 stands for a licence whose settings were never saved. It is the difference
        // from the changeover above that makes the request end early.
        s.bots.addLicense(kAccount, u"dar-udada-ziredo"_s, kInstalled, 0);
        s.accounts.bots.insert(u"accountInstallations"_s,
                               QJsonArray{QJsonObject{{u"accountId"_s, kAccount}, {u"botId"_s, kInstalled}, {u"phase"_s, u"ready"_s}}});
    });
    // Takes the installation from the model and runs the command to its end. A dialog would keep
    // the task waiting, so its return already shows that none was opened.
    runTask(x.screen->replaceInstalledBot(x.screen->model().otherInstallation()));
    QVERIFY(!x.dialog(u"confirmAction"_s));
    QVERIFY(x.bots.commands.isEmpty());
}

void BotWorkspaceTest::plainSave()
{
    Screen x({}, false);
    InlineBotSettings *form = x.screen->settingsForm();
    x.type(u"LotSize"_s, u"0.02"_s);
    x.pressApply();
    // As settle() passes at once on an idle screen, this relies on the press marking the screen
    // busy before it returns.
    x.settle();
    QCOMPARE(x.bots.saves.size(), 1);
    const QJsonObject sent = x.bots.saves.first();
    QCOMPARE(sent.value(u"action"_s).toString(), u"configure"_s);
    // A plain save only stores the settings, so it carries no request id, no flat confirmation and
    // no product.
    QVERIFY(!sent.contains(u"requestId"_s));
    QVERIFY(!sent.contains(u"flatConfirmed"_s));
    QVERIFY(!sent.contains(u"product"_s));
    QCOMPARE(sent.value(u"symbol"_s).toString(), u"XAUUSD"_s);
    // The screen's timeframe starts as M1 and the test chooses none, so M5 shows that the value
    // was replaced as the screen opened.
    QCOMPARE(sent.value(u"timeframe"_s).toString(), u"M5"_s);
    QCOMPARE(sent.value(u"settings"_s).toObject().value(u"LotSize"_s).toDouble(), 0.02);
    QCOMPARE(x.message(), u"Settings saved. Next, install the Bot with trading paused."_s);
    // The save moves the licence from revision 2 to 3, and the screen has read that by now. The
    // form then holds what is saved and no longer counts as edited.
    QCOMPARE(x.screen->model().revision(), 3);
    QVERIFY(!form->edited());
}

void BotWorkspaceTest::liveApplyWaitsForTheFlatConfirmation()
{
    Screen x;
    x.type(u"TP_Value"_s, u"16"_s);
    x.pressApply();
    QTRY_VERIFY(x.dialog(u"bot-flat-dialog"_s));
    QDialog *flat = x.dialog(u"bot-flat-dialog"_s);
    // Apply stays disabled until the member ticks the box that confirms the account is flat.
    QVERIFY(!flat->findChild<QPushButton *>(u"bot-flat-apply"_s)->isEnabled());
    x.answer(u"bot-flat-dialog"_s, u"bot-flat-keep"_s);
    QVERIFY(x.f.laterReadAnswered()); // a save sent on keeping has reached the double by then
    QVERIFY(x.bots.saves.isEmpty());
    QVERIFY(!x.screen->message());

    // Keeping the settings does not discard the edit: the same form can be applied again without
    // typing, and the dialog asks afresh.
    x.pressApply();
    QTRY_VERIFY(x.dialog(u"bot-flat-dialog"_s));
    x.dialog(u"bot-flat-dialog"_s)->findChild<QCheckBox *>(u"bot-flat-box"_s)->setChecked(true);
    x.answer(u"bot-flat-dialog"_s, u"bot-flat-apply"_s);
    QTRY_COMPARE(x.bots.saves.size(), 1);
    x.settle();
    QCOMPARE(x.bots.saves.size(), 1);
    // On a paired Bot the save and its application are one request, which carries the confirmation
    // given in the dialog.
    QCOMPARE(x.bots.saves.first().value(u"action"_s).toString(), u"configure-and-apply"_s);
    QCOMPARE(x.bots.saves.first().value(u"flatConfirmed"_s), QJsonValue(true));
}

void BotWorkspaceTest::saveForAnotherSelectedBot()
{
    Screen x([](Screen &s) { s.bots.addSuite(suite(u"tavio-semi-auto"_s)); });
    // The base revision 2 matches the licence, so the save is accepted. It runs to its end without
    // a flat dialog because the account's selected Bot is another one, and the action is therefore
    // a plain configure.
    QVERIFY(runTask(x.screen->apply(x.screen->model().settingsValues(), 2)));
    QCOMPARE(x.bots.saves.first().value(u"action"_s).toString(), u"configure"_s);
    QCOMPARE(x.message(), u"Settings saved for this Bot. Select it when you want to use it."_s);
}

void BotWorkspaceTest::exitReviewApprovedAfterTheRevisionMovedIsNotSent()
{
    Screen x([](Screen &s) {
        s.bots.addSuite(suite(kBot, true));
        // Makes the double answer a save with this sentence instead of accepting it, which opens
        // the review sheet.
        s.bots.exitReview = u"Exits change for 2 open trades."_s;
    });
    QJsonObject edited = x.screen->model().settingsValues();
    edited.insert(u"TP_Value"_s, 30);
    // The save has to run beside the test, since it waits on a sheet that the test itself must
    // answer. The lambda takes its values as parameters, not captures: parameters are copied into
    // the coroutine, while captures would die with the temporary lambda.
    RunningTask save([](QPointer<BotWorkspace> screen, QJsonObject settings) -> QCoro::Task<> {
        co_await screen->apply(settings, 2);
    }(x.screen, edited));
    QTRY_VERIFY(x.dialog(u"bot-sheet-dialog"_s));
    QCOMPARE(x.dialog(u"bot-sheet-dialog"_s)->findChild<DezText *>(u"bot-sheet-message"_s)->text(), x.bots.exitReview);
    // The sheet was opened for settings based on revision 2. With 5 read before the approval, the
    // approved save no longer fits what is stored and is not sent.
    x.editDraft(5);
    x.reload();
    x.answer(u"bot-sheet-dialog"_s, u"bot-sheet-true"_s);
    QVERIFY(save.finish(10000));
    // The one save is the first, which brought up the review; the approval adds none.
    QCOMPARE(x.bots.saves.size(), 1);
    QCOMPARE(x.message(), BotSettingsNotSent::kSentence);
}

void BotWorkspaceTest::exitReviewApprovedIsSentAgain()
{
    Screen x([](Screen &s) {
        s.bots.addSuite(suite(kBot, true));
        s.bots.exitReview = u"Exits change for 2 open trades."_s;
    });
    QJsonObject edited = x.screen->model().settingsValues();
    // Two settings change here, the mode and the value, but the sheet joins them in one row: 15
    // pips becomes 30 in account money.
    edited.insert(u"TP_Mode"_s, 0);
    edited.insert(u"TP_Value"_s, 30);
    RunningTask save([](QPointer<BotWorkspace> screen, QJsonObject settings) -> QCoro::Task<> {
        co_await screen->apply(settings, 2);
    }(x.screen, edited));
    QTRY_VERIFY(x.dialog(u"bot-sheet-dialog"_s));
    // One take-profit row and the open trades of the Bot.
    QStringList values;
    for (DezText *value : x.dialog(u"bot-sheet-dialog"_s)->findChildren<DezText *>(u"bot-sheet-fact-value"_s))
        values << value->text();
    QCOMPARE(values, (QStringList{u"15 pips → 30 in account money"_s, u"2 trades or orders"_s}));
    x.answer(u"bot-sheet-dialog"_s, u"bot-sheet-true"_s);
    QVERIFY(save.finish(10000));
    // The first save was answered with the review; the second is the same request with the
    // approval added, so its request id is unchanged.
    QCOMPARE(x.bots.saves.size(), 2);
    QCOMPARE(x.bots.saves.at(1).value(u"exitsReviewed"_s), QJsonValue(true));
    QCOMPARE(x.bots.saves.at(1).value(u"requestId"_s), x.bots.saves.at(0).value(u"requestId"_s));
}

void BotWorkspaceTest::contractMustBeOneOfTheAccounts()
{
    Screen x;
    // The double serves only XAUUSD and EURUSD. The base revision 2 is right, so the contract is
    // the sole reason for this refusal, and it comes before the flat dialog.
    x.screen->chooseSymbol(u"BTCUSD"_s);
    QVERIFY(!runTask(x.screen->apply(x.screen->model().settingsValues(), 2)));
    QCOMPARE(x.message(), u"Choose an exact broker contract before saving."_s);
    QVERIFY(!x.dialog(u"bot-flat-dialog"_s));
    // The contract is still wrong, but the base is now 1 against a saved 2. The sentence changes
    // to the one on moved settings, so the revision is checked before the contract.
    QVERIFY(!runTask(x.screen->apply(x.screen->model().settingsValues(), 1)));
    QCOMPARE(x.message(), u"Saved settings changed. Your edits are kept; review the latest settings before applying."_s);
    QVERIFY(x.bots.saves.isEmpty());
}

void BotWorkspaceTest::pollWait_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<int>("wait");

    // The three waits in milliseconds: slow when everything is confirmed, quickest while a
    // delivered command is not yet applied, and in between while an installation runs with no
    // command open.
    QTest::newRow("confirmed") << u"applied"_s << u"ready"_s << 15000;
    QTest::newRow("command delivered") << u"delivered"_s << u"ready"_s << 1000;
    QTest::newRow("installing") << u"applied"_s << u"installing"_s << 5000;
}

void BotWorkspaceTest::pollWait()
{
    QFETCH(QString, status);
    QFETCH(QString, phase);
    Screen x([&](Screen &s) {
        s.accounts.editBotsEntries(u"licenses"_s, kAccount, [&](QJsonObject &l) {
            QJsonObject remote = l.value(u"remote"_s).toObject();
            remote.insert(u"command"_s, QJsonObject{{u"status"_s, status}, {u"revision"_s, 2}});
            l.insert(u"remote"_s, remote);
            l.insert(u"installation"_s, QJsonObject{{u"phase"_s, phase}});
        });
    });
    QFETCH(int, wait);
    // A 1 s wait may already have run out on a loaded machine: a read is then under way, and the
    // answer sets the same wait again.
    QTRY_COMPARE(x.screen->pollInterval().value_or(-1), wait);
    // An inactive screen has no wait at all, and this holds at once, without another read.
    x.screen->setActive(false);
    QCOMPARE(x.screen->pollInterval(), std::nullopt);
}

void BotWorkspaceTest::previewSendsNothing()
{
    StoreFixture f;
    // Preview takes the place of a sign-in, which is why the Screen helper, which signs in, is not
    // used here.
    f.store->startPreview();
    QWidget window;
    // The default options leave the screen active, so the missing poll wait below comes from the
    // preview and not from an inactive screen.
    auto *screen = new BotWorkspace(f.store.get(), kBot, BotWorkspace::Options{}, &window);
    window.show();
    QTRY_VERIFY(!screen->loading());
    runTask(screen->send(u"pause"_s));
    QVERIFY(!runTask(screen->apply(QJsonObject(), 0)));
    QCOMPARE(f.server.requests(u"/api/bots/remote"_s).size(), 0);
    // Not even the read of the bots goes out, although loading has ended.
    QCOMPARE(f.server.requests(u"/api/bots"_s).size(), 0);
    QCOMPARE(screen->pollInterval(), std::nullopt);
}

void BotWorkspaceTest::theSameAnswerKeepsTheStatusAndANewOneOnlyItsValues()
{
    Screen x;
    // A widget has the keyboard focus only in the active window; without this the focus check at
    // the end could not hold.
    QApplication::setActiveWindow(x.window.get());
    // Guarded pointers turn null when a button is deleted, so a status that was built anew cannot
    // pass for the old one.
    const QPointer<QPushButton> pause = x.button(u"bot-pause"_s);
    const QPointer<QPushButton> resume = x.button(u"bot-resume"_s);
    QVERIFY(pause && resume && resume->isEnabled());
    pause->setFocus(Qt::TabFocusReason);
    // Delivers the waiting events and then the deferred deletions, which need their own call here.
    // Widgets a refresh threw away are thus gone before the screen is compared.
    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    settle();

    // The store's notice and a read of the same answer.
    ScreenPlace before = ScreenPlace::of(x.window.get());
    Q_EMIT x.f.store->changed();
    x.reload();
    settle();
    ScreenPlace::Changes changes = ScreenPlace::of(x.window.get()).since(before);
    QVERIFY2(changes.untouched() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));

    // MT5 disconnects: Resume waits, on the same button, the keyboard still on Pause.
    x.accounts.editBotsEntries(u"licenses"_s, kAccount, [](QJsonObject &l) {
        QJsonObject remote = l.value(u"remote"_s).toObject();
        remote.insert(u"connected"_s, false);
        l.insert(u"remote"_s, remote);
    });
    before = ScreenPlace::of(x.window.get());
    x.reload();
    settle();
    changes = ScreenPlace::of(x.window.get()).since(before);
    QVERIFY2(changes.onlyTheValue() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));
    // The same address as before: the button was changed in place and not replaced by an equal
    // one.
    QCOMPARE(x.button(u"bot-resume"_s), resume.data());
    QVERIFY(!resume->isEnabled());
    QVERIFY(pause->hasFocus());
}

// The form is built once from the first inputs the screen gives it, with the store's read
// answer or without one; an answer that changes the settings builds it again.
void BotWorkspaceTest::theSettingsFormIsBuiltOnceAsTheScreenOpens()
{
    Screen x;
    // The store has already read its answer here, so the second screen has its inputs from the
    // start and must not build a first form without them.
    auto *again = new BotWorkspace(x.f.store.get(), kBot, BotWorkspace::Options{true, true, {}, {}}, x.window.get());
    QVERIFY(again->settingsForm()->findChild<QLineEdit *>());
    QCOMPARE(again->settingsForm()->builds(), 1);
    // Signed in but with no answer read, the other way a screen can open. The screen made on it
    // has no parent and is held by the pointer, which is destroyed before the store.
    StoreFixture unread;
    unread.signIn(kAccount);
    const std::unique_ptr<BotWorkspace> fresh =
        std::make_unique<BotWorkspace>(unread.store.get(), kBot, BotWorkspace::Options{true, true, {}, {}});
    QCOMPARE(fresh->settingsForm()->builds(), 1);
}

void BotWorkspaceTest::theBodyIsMadeInItsScrollArea()
{
    Screen x;
    // Made after the first screen, so only the second one's body is counted.
    NamedMoves moved(u"bot-workspace-body"_s);
    auto *again = new BotWorkspace(x.f.store.get(), kBot, BotWorkspace::Options{true, true, {}, {}}, x.window.get());
    // Without a widget of this name a count of 0 would prove nothing.
    QVERIFY(again->findChild<QWidget *>(u"bot-workspace-body"_s));
    QCOMPARE(moved.moves, 0);
}

// Made in a styled window, every widget of the screen (the form's, the contract picker's) is styled
// once, a widget of its own style sheet once more: none is styled again by a sheet set above it
// or by a move into the styled form.
void BotWorkspaceTest::eachWidgetIsStyledOnceAsTheScreenOpens()
{
    Screen x;
    QWidget styled;
    // The theme is set before the screen is made and before counting begins, so a second count on
    // a widget comes from how the screen is put together.
    installDezTheme(&styled, dezTheme(false, true));
    styled.resize(900, 900);
    StyleChanges changes;
    auto *again = new BotWorkspace(x.f.store.get(), kBot, BotWorkspace::Options{true, true, {}, {}}, &styled);
    QStringList restyled;
    for (const QWidget *w : again->findChildren<QWidget *>()) {
        // A combo box's popup is a window of its own, styled as its box is.
        if (w->window() != &styled || changes.of(w) <= (w->styleSheet().isEmpty() ? 1 : 2))
            continue;
        // Climbs to the nearest ancestor with a name, since many inner widgets have none and the
        // failure text must say where the widget sits.
        const QWidget *named = w;
        while (named->objectName().isEmpty() && named->parentWidget())
            named = named->parentWidget();
        restyled << QString::fromLatin1(w->metaObject()->className()) + u" in "_s + named->objectName() + u" ×"_s
                + QString::number(changes.of(w));
    }
    QVERIFY2(restyled.isEmpty(), qPrintable(restyled.join(u", "_s)));
}

void BotWorkspaceTest::theFoldedSectionsComeAfterTheFirstPaint_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("as the event loop idles") << QString();
    QTest::newRow("opened before that") << u"open"_s;
    QTest::newRow("read before that") << u"read"_s;
}

// The folded Advanced section, hidden as the screen opens, is not made (nor styled) in the piece
// that ends with the first paint: its inputs come as the event loop idles, or at once when the
// member opens it or the form reads its draft first.
void BotWorkspaceTest::theFoldedSectionsComeAfterTheFirstPaint()
{
    QFETCH(QString, before);
    Screen x;
    auto *again = new BotWorkspace(x.f.store.get(), kBot, BotWorkspace::Options{true, true, {}, {}}, x.window.get());
    // From the making of the screen to the checks below the event loop does not run. A waiting
    // check in between would let the folded section be filled and defeat the test.
    auto *advanced = again->findChild<DezExpansionTile *>(u"inline-bot-advanced"_s);
    QVERIFY(advanced && !advanced->isExpanded());
    QVERIFY(again->settingsForm()->findChild<QLineEdit *>(u"bot-setting:TP_Value"_s));
    QVERIFY(!advanced->findChild<QLineEdit *>(u"bot-setting:LotSize"_s));
    if (before == u"open") {
        advanced->setExpanded(true);
        QVERIFY(advanced->findChild<QLineEdit *>(u"bot-setting:LotSize"_s));
    } else if (before == u"read") {
        // The draft must hold the settings of a folded section too, so reading it makes the
        // missing inputs first; LotSize would otherwise be absent from what is saved.
        const std::optional<QJsonObject> draft = again->settingsForm()->readDraft();
        QVERIFY(draft && draft->contains(u"LotSize"_s));
        QVERIFY(advanced->findChild<QLineEdit *>(u"bot-setting:LotSize"_s));
    } else {
        QTRY_VERIFY(advanced->findChild<QLineEdit *>(u"bot-setting:LotSize"_s));
    }
    // Filling in a folded section completes the same build and is not counted as a new one.
    QCOMPARE(again->settingsForm()->builds(), 1);
}

// The packaged presentation settings, read into the store as the program does, give the form's
// sections and fields in the order the file wrote their defaults: a sorted order puts "Basket
// protection" first and the take-profit switch away from the other basket exits.
void BotWorkspaceTest::theSettingsComeInTheOrderTheirDefaultsWereWritten()
{
    Screen x([](Screen &s) {
        QFile file(dezAssetPath(u"assets/mobile-config.json"_s));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // QJsonObject keeps its keys sorted, so the written order is lost once the text is parsed.
        // It is read from the raw bytes and given to the store before the settings that need it.
        s.f.store->setPresentationOrder(JsonKeyOrder::read(text));
        runTask(s.f.store->attachPresentationSession(QJsonDocument::fromJson(text).object(), QJsonObject{{u"id"_s, u"m1"_s}},
                                                     kAccount, validSession()));
    });
    auto *advanced = x.screen->findChild<DezExpansionTile *>(u"inline-bot-advanced"_s);
    QVERIFY(advanced);
    advanced->setExpanded(true);
    // Gives the names in the order seen on the screen, top to bottom and then left to right.
    // Positions are taken in the window because the widgets may have different parents.
    const auto placed = [&](const QList<QWidget *> &widgets, const QString &prefix) {
        QList<QWidget *> sorted = widgets;
        std::stable_sort(sorted.begin(), sorted.end(), [&](QWidget *a, QWidget *b) {
            const QPoint pa = a->mapTo(x.window.get(), QPoint());
            const QPoint pb = b->mapTo(x.window.get(), QPoint());
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList names;
        for (QWidget *w : sorted)
            names << w->objectName().mid(prefix.size());
        return names;
    };
    const auto named = [](QWidget *under, const QString &prefix) {
        QList<QWidget *> out;
        for (QWidget *w : under->findChildren<QWidget *>()) {
            if (w->objectName().startsWith(prefix))
                out << w;
        }
        return out;
    };
    // The groups can arrive after the section is opened, so they are awaited. The next check is
    // retried as well, since their positions hold only once the layout has run.
    QTRY_VERIFY(!named(advanced, u"inline-bot-group:"_s).isEmpty());
    QTRY_COMPARE(placed(named(advanced, u"inline-bot-group:"_s), u"inline-bot-group:"_s),
             (QStringList{u"Account & calculation"_s, u"Basket protection"_s, u"Optional grid"_s, u"Display & alerts"_s}));
    auto *basket = advanced->findChild<DezExpansionTile *>(u"inline-bot-group:Basket protection"_s);
    basket->setExpanded(true);
    QTRY_COMPARE(placed(named(basket, u"bot-switch:"_s), u"bot-switch:"_s),
             (QStringList{u"EnableBasketTP"_s, u"EnableBasketSL"_s, u"AutoCloseAtSL"_s}));
}

// The outcome line is a live region: its sentence is read out when it comes, not again at each
// refresh that shows it (every poll's answer refreshes the screen).
void BotWorkspaceTest::theOutcomeIsReadOutWhenItsSentenceChanges()
{
    Screen x;
    // The spy listens before the press, so it would also catch a sentence read out too early or
    // twice.
    QSignalSpy said(kitLiveRegion(x.screen, u"live:bot-message"_s), &KitLiveRegion::announced);
    x.button(u"bot-pause"_s)->click(); // sent at once
    QTRY_COMPARE(x.bots.commands.size(), 1);
    x.settle();
    QTRY_COMPARE(said.size(), 1);
    QCOMPARE(said.last().first().toString(), x.message());
    // Two reads that leave the sentence as it is: each refreshes the screen, and neither may have
    // it read out again.
    x.reload();
    x.reload();
    bool turned = false; // the region reads out a turn after it is placed: one turn more has passed
    QTimer::singleShot(0, x.screen, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(said.size(), 1);
}

// The settings form is made again at every keystroke and switch: the sections the member opened,
// the field they type in and where they scrolled stay.
void BotWorkspaceTest::theSettingsFormKeepsWhatTheMemberHeld()
{
    Screen x;
    x.window->resize(700, 600);
    x.window->activateWindow();
    // The typing and focus part of the test needs a window that is really active, so it is awaited
    // and not just asked for.
    QVERIFY(QTest::qWaitForWindowActive(x.window.get()));
    RebuildKeeps keeps;
    keeps.screen = x.screen;
    keeps.field = u"bot-setting:TP_Value"_s;
    keeps.typed = u"25"_s;
    // Three different causes of a refresh: an edit within the form, an answer from the server and
    // a notice from the store. Each must keep the open sections, the field and the scroll place.
    keeps.rebuilds = {
        {u"a switch"_s, [&x] { x.window->findChild<QPushButton *>(u"bot-switch:EnableBasketSL"_s)->click(); }},
        {u"a read's answer"_s, [&x] { x.reload(); }},
        {u"the store's notice"_s, [&x] { Q_EMIT x.f.store->changed(); }},
    };
    checkRebuildKeeps(keeps);
}

void BotWorkspaceTest::theSheetRisesFromTheBottomOnAPhone_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<QVariant>("given");
    QTest::newRow("an action") << u"bot-sheet-install"_s << QVariant(u"install"_s);
    // An invalid value stands for a sheet closed without a choice.
    QTest::newRow("cancel") << u"bot-sheet-cancel"_s << QVariant();
}

void BotWorkspaceTest::theSheetRisesFromTheBottomOnAPhone()
{
    QFETCH(QString, press);
    QFETCH(QVariant, given);
    setRunningPlatformForTesting(DezPlatform::android);
    // The platform is set for the whole program, so it is put back even when a failed check leaves
    // the test early; otherwise later tests would run as on a phone.
    auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
    QWidget window;
    window.resize(400, 800);
    window.show();
    // Two layers tell two things apart: the outer one is filled when the sheet has ended, the
    // inner one when an action was chosen. Cancel gives a filled outer layer with nothing inside.
    std::optional<std::optional<QVariant>> chosen;
    // Runs beside the test, which must press the button the sheet waits for. The pointers passed
    // in stay valid because the window and the result outlive the wait below.
    startDetached([](QWidget *context, std::optional<std::optional<QVariant>> *out) -> QCoro::Task<> {
        const QList<BotSheetAction> actions{BotSheetAction{u"Install paused"_s, u"install"_s}};
        const QList<BotSheetFact> facts;
        *out = co_await showBotSheet(context, actions, facts, u"The Bot begins paused."_s, u"#5001 · Kel-Live"_s,
                                     u"Install with trading paused?"_s);
    }(&window, &chosen));
    // Looked up directly after the start, without waiting: the coroutine runs on until the sheet
    // stands open and only then gives control back.
    DezPanelOverlay *sheet = openDezPanel(&window);
    QVERIFY(sheet);
    QVERIFY(!sheet->desktop());
    // On a phone the sheet is a panel inside the window, and the dialog used elsewhere must not
    // appear beside it.
    QVERIFY(!window.findChild<QDialog *>(u"bot-sheet-dialog"_s));
    auto *button = sheet->findChild<QPushButton *>(press);
    QVERIFY(button);
    button->click();
    QTRY_VERIFY(chosen.has_value());
    QCOMPARE(chosen->has_value(), given.isValid());
    if (given.isValid())
        QCOMPARE(**chosen, given);
}

// The test class is declared in a source file and not in a header, so its moc output has to be
// included here, after the class.
DEZ_TEST_MAIN(BotWorkspaceTest)
#include "bot_workspace_test.moc"
