/*
 * Drives real suite cards against a server double and checks what they show, what they send and
 * which widgets they keep. Most tests make a small world of their own: the double gets an account,
 * a saved licence and a suite, the store signs in, and a card is put in a shown window. A press
 * then opens a review sheet in that window, the helper picks its answer, and the test waits for
 * the request count to rise and the card to be idle again. The last two tests reach the card
 * through the bot screen and the Tressane selector instead. Tests share nothing but constants, so
 * their order does not matter.
 */
#include "kelvaro_workspace/ui/bots/bot_suite_card.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/bot_workspace.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/screen_place.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
const QString kAccount = u"acc-1"_s;
const QString kOther = u"acc-2"_s;
const QString kBot = u"tavio-quick-scalp"_s;
const QString kLicense = u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s;
const QString kEngine = u"engine-1"_s;
const QString kSuitePath = u"/api/bots/suite"_s;

// A ready suite on the account; `edit` changes it before it is served.
QJsonObject readySuite(const QString &accountId = kAccount, const QString &engineId = kEngine)
{
    // Another module is selected and trading is paused, so a card for kBot starts out offering to
    // switch. Tests about a running or already chosen Bot overwrite "selected" and "mode" before
    // they build the card.
    return QJsonObject{{u"accountId"_s, accountId}, {u"engineId"_s, engineId}, {u"generation"_s, 1},
                       {u"installed"_s, true},      {u"ready"_s, true},         {u"healthy"_s, true},
                       {u"pending"_s, false},       {u"selected"_s, u"tavio-semi-auto"_s},
                       {u"mode"_s, u"paused"_s}};
}

// A card of Rarur Uzore over the double, its licence saved at `revision`.
struct Card {
    // The order of these members counts. The routes are built on the fixture's server, and since
    // members are destroyed in reverse, the window takes the card down while the store and routes
    // still exist.
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    BotRoutes bots{f.server, accounts};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    BotSuiteCard *card = nullptr;
    int reloads = 0;

    // A revision of 0 stands for a licence with nothing saved yet. The account, licence and suite
    // are given to the double before signing in, so they are there for whatever the store reads
    // then.
    explicit Card(QJsonObject suite = readySuite(), qint64 revision = 2, QJsonObject settings = BotRoutes::quickScalpSettings())
    {
        accounts.addAccount(kAccount, u"5550001"_s, u"Kelvaro-Demo"_s);
        bots.addLicense(kAccount, kBot, kLicense, revision, settings);
        bots.addSuite(suite);
        f.signIn(kAccount);
        BotSuiteCard::Inputs inputs{suite, kBot, bots.license(kLicense), u"5550001"_s, u"Kelvaro-Demo"_s, false};
        // The callback keeps this Card's address, so a Card has to stay where it was made for as
        // long as its window lives.
        card = new BotSuiteCard(f.store.get(), std::move(inputs), [this] { return reload(this); }, window.get());
        window->resize(700, 700);
        window->show();
    }
    // The Card comes in as a parameter, which the coroutine copies into its own frame. A coroutine
    // lambda would instead depend on its captures, and they live in the lambda object.
    static QCoro::Task<> reload(Card *self)
    {
        ++self->reloads;
        co_return;
    }
    QDialog *sheet() const
    {
        // A sheet that was already answered may still be a child of the window for a while, so
        // hidden ones are passed over.
        for (QDialog *d : window->findChildren<QDialog *>(u"bot-sheet-dialog"_s)) {
            if (d->isVisible())
                return d;
        }
        return nullptr;
    }
    // The sheet opens from a task, hence the wait before its button is looked up. A failed wait
    // returns from this helper, not from the test that called it.
    void choose(const QString &button) const
    {
        QTRY_VERIFY(sheet());
        sheet()->findChild<QPushButton *>(button)->click();
    }
    int commands() const { return int(bots.suiteCommands.size()); }
    // Presses "Use" and picks the sheet's action; waits for the answer.
    void useIt()
    {
        QVERIFY(card->useButton() && card->useButton()->isEnabled());
        // Counted before the press, so that "before + 1" proves one new request. The server's own
        // count is used because it includes a request answered with an error, which commands()
        // leaves out.
        const int before = f.server.count(u"POST"_s, kSuitePath);
        card->useButton()->click();
        choose(u"bot-sheet-use"_s);
        QTRY_VERIFY(f.server.count(u"POST"_s, kSuitePath) == before + 1 && !card->busy());
    }
    QString status() const
    {
        return card->findChild<DezText *>(u"bot-suite-status"_s)->text();
    }
};
} // namespace

// Qt Test runs each private slot as a test, apart from the one ending in "_data", which supplies
// the rows for the slot of the same name.
class BotSuiteCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutSavedSettingsNothingIsSent()
    {
        Card c(readySuite(), 0);
        QVERIFY(c.card->shownTexts().contains(
            u"Review and save TAVIO Rarur Uzore settings below, then select it here. Saving does not start trading."_s));
        QVERIFY(!c.card->useButton());
        // The actions are called directly because the card offers no "Use" button here. This
        // proves that send() itself holds back without saved settings, whatever the buttons show.
        for (const QString &action : {u"select"_s, u"start"_s, u"stop"_s, u"settings"_s})
            runTask(c.card->send(action));
        QVERIFY(!c.sheet());
        QCOMPARE(c.f.server.count(u"POST"_s, kSuitePath), 0);
    }

    void aLargeBasketStopNeedsAConnectorUpdate_data()
    {
        QTest::addColumn<QJsonValue>("maxPercent");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("no limit given: 5") << QJsonValue() << true;
        QTest::newRow("limit 10") << QJsonValue(10) << false;
    }
    void aLargeBasketStopNeedsAConnectorUpdate()
    {
        QFETCH(QJsonValue, maxPercent);
        QFETCH(bool, tooLarge);
        QJsonObject suite = readySuite();
        suite.insert(u"startSelects"_s, true);
        if (!maxPercent.isUndefined())
            suite.insert(u"maxBasketStopPercent"_s, maxPercent);
        QJsonObject settings = BotRoutes::quickScalpSettings();
        // The stop of 6 lies between the two rows: over the 5 in the first row's name, so the card
        // refuses it, and under the 10 of the second, so "Use" is enabled.
        settings.insert(u"SL_Mode"_s, 3);
        settings.insert(u"SL_Value"_s, 6);
        Card c(suite, 2, settings);
        const QString sentence = u"Connector update needed for this basket stop. Your saved settings are kept; select "
                                 u"or start this Bot after its update is confirmed."_s;
        QCOMPARE(c.card->shownTexts().contains(sentence), tooLarge);
        QCOMPARE(c.card->useButton()->isEnabled(), !tooLarge);
        QVERIFY(c.card->startButton());
        if (tooLarge)
            QVERIFY(!c.card->startButton()->isEnabled());
    }

    void aRetryAfterAFailureKeepsTheRequestId()
    {
        Card c;
        QCOMPARE(c.status(), u"In use on this account: Dazo Zuza"_s);
        QCOMPARE(c.card->useButton()->text(), u"Use TAVIO Rarur Uzore"_s);
        // This reply serves a single POST. The first press gets the 503 and the second reaches the
        // usual suite route, which accepts it.
        c.f.server.routeOnce(u"POST"_s, kSuitePath,
                             DoubleReply::json(QJsonObject{{u"message"_s, u"Dez is busy. Try again shortly."_s}}, 503));
        c.useIt();
        QVERIFY(c.card->requestId());
        QCOMPARE(c.card->message().value_or(QString()), u"Dez is busy. Try again shortly."_s);
        QCOMPARE(c.card->feedbackText(), u"Dez is busy. Try again shortly."_s);
        // The double answered the failed request before the suite route saw it, so no command was
        // recorded although one POST was sent.
        QCOMPARE(c.commands(), 0);
        // The id is taken from the request as it arrived, then compared with the card's. The
        // second press must carry this same value, which lets a server recognise a repeat.
        const QString first = c.f.server.requests(kSuitePath).last().json().value(u"requestId"_s).toString();
        QCOMPARE(first, *c.card->requestId());

        c.useIt();
        const QJsonObject sent = c.f.server.requests(kSuitePath).last().json();
        QCOMPARE(sent.value(u"requestId"_s).toString(), first);
        QCOMPARE(sent.value(u"action"_s).toString(), u"select"_s);
        QCOMPARE(sent.value(u"id"_s).toString(), kEngine);
        QCOMPARE(sent.value(u"profileId"_s).toString(), kLicense);
        QCOMPARE(sent.value(u"revision"_s).toInteger(), 2);
        // Switching modules was reviewed in the sheet, so the command states that the account is
        // flat. It names the saved revision, 2, and leaves the settings values out.
        QCOMPARE(sent.value(u"flatConfirmed"_s), QJsonValue(true));
        QVERIFY(!sent.contains(u"configuration"_s));
        // An answer ends the life of the id. If it were kept, the start below would go out under
        // the id of the finished switch.
        QVERIFY(!c.card->requestId());
        // Two sends but one reload: the owner is asked to read again for the accepted command, not
        // for the failed one.
        QCOMPARE(c.reloads, 1);
        // The answer is shown as MT5's confirmation of the switch.
        QCOMPARE(c.card->findChild<DezText *>(u"bot-suite-outcome"_s)->text(),
                 u"MT5 confirmed this. Rarur Uzore is stopped."_s);

        // Once answered, the next command is a new one.
        c.card->startButton()->click();
        c.choose(u"bot-sheet-true"_s);
        // Two recorded commands are the accepted switch and this start; the 503 attempt is still
        // not among them.
        QTRY_VERIFY(c.commands() == 2 && !c.card->busy());
        const QJsonObject start = c.bots.suiteCommands.last();
        QCOMPARE(start.value(u"action"_s).toString(), u"start"_s);
        QVERIFY(start.value(u"requestId"_s).toString() != first);
        QCOMPARE(c.status(), u"TAVIO Rarur Uzore · Running"_s);
    }

    void applyingSavedSettingsDoesNotClaimAFlatAccount()
    {
        QJsonObject suite = readySuite();
        suite.insert(u"selected"_s, kBot);
        suite.insert(u"settingsUpdateReady"_s, true);
        // The last applied command carries revision 1 while the licence is saved at 2. That gap,
        // on the module already in use, is what turns the button into "Apply saved settings".
        suite.insert(u"command"_s, QJsonObject{{u"status"_s, u"applied"_s}, {u"profileId"_s, kLicense},
                                              {u"revision"_s, 1}, {u"sequence"_s, 4}});
        Card c(suite);
        QCOMPARE(c.card->useButton()->text(), u"Apply saved settings"_s);
        c.card->useButton()->click();
        QTRY_VERIFY(c.commands() == 1 && !c.card->busy());
        QVERIFY(!c.sheet());
        const QJsonObject sent = c.bots.suiteCommands.first();
        QCOMPARE(sent.value(u"action"_s).toString(), u"settings"_s);
        // No sheet asked about open trades, so the command must not claim the account is flat.
        // Unlike a switch, it carries the saved draft itself as its configuration.
        QCOMPARE(sent.value(u"flatConfirmed"_s), QJsonValue(false));
        QCOMPARE(sent.value(u"configuration"_s).toObject(), c.bots.license(kLicense).value(u"draft"_s).toObject());
    }

    void aRejectedChangeIsSaidInWords()
    {
        QJsonObject suite = readySuite();
        // The server gives a code, and the card is expected to put it in lower case with spaces:
        // ACCOUNT_NOT_FLAT becomes "account not flat".
        suite.insert(u"command"_s, QJsonObject{{u"status"_s, u"rejected"_s}, {u"reason"_s, u"ACCOUNT_NOT_FLAT"_s}});
        Card c(suite);
        QCOMPARE(c.card->findChild<DezText *>(u"bot-suite-outcome"_s)->text(),
                 u"MT5 did not confirm the last change (account not flat)."_s);
    }

    void aStopThatNeedsAttentionClosesAllWithItsReview()
    {
        QJsonObject suite = readySuite();
        suite.insert(u"selected"_s, kBot);
        suite.insert(u"mode"_s, u"active"_s);
        suite.insert(u"stop"_s, QJsonObject{{u"status"_s, u"needs_attention"_s}, {u"reason"_s, u"Two trades stayed open."_s}});
        Card c(suite);
        QCOMPARE(c.status(), u"Two trades stayed open."_s);
        QCOMPARE(c.card->stopButton()->text(), u"Review remaining trades"_s);
        c.card->stopButton()->click();
        // No stop choice: the review of what closes comes straight from the server.
        c.choose(u"bot-sheet-true"_s);
        // One press makes two commands. The first asks the server what would be closed, the sheet
        // shows that, and the second confirms it.
        QTRY_VERIFY(c.commands() == 2 && !c.card->busy());
        QCOMPARE(c.bots.suiteCommands.at(0).value(u"action"_s).toString(), u"stop-review"_s);
        const QJsonObject confirm = c.bots.suiteCommands.at(1);
        QCOMPARE(confirm.value(u"action"_s).toString(), u"stop-confirm"_s);
        QCOMPARE(c.card->suite().value(u"mode"_s).toString(), u"paused"_s);
        QVERIFY(c.card->shownTexts().contains(u"1 closed · 0 rejected · 0 uncertain"_s));
        QVERIFY(c.card->shownTexts().contains(u"#1001 · XAUUSD · closed\nClosed at market"_s));
        // The rows of the result wait under its counts until the member opens them.
        auto *result = c.card->findChild<DezExpansionTile *>(u"bot-suite-stop-result"_s);
        QVERIFY(result);
        QVERIFY(!result->isExpanded());
    }

    void aPlainStopAsksWhatToKeep()
    {
        QJsonObject suite = readySuite();
        suite.insert(u"selected"_s, kBot);
        suite.insert(u"mode"_s, u"active"_s);
        Card c(suite);
        c.card->stopButton()->click();
        // An active Bot without a stop in trouble gets the choice sheet first. Keeping the trades
        // needs no review from the server, so a single "stop" is sent.
        c.choose(u"bot-sheet-SuiteStopChoice.keepTrades"_s);
        QTRY_VERIFY(c.commands() == 1 && !c.card->busy());
        const QJsonObject sent = c.bots.suiteCommands.first();
        QCOMPARE(sent.value(u"action"_s).toString(), u"stop"_s);
        QCOMPARE(sent.value(u"confirm"_s), QJsonValue(true));
        QCOMPARE(c.status(), u"TAVIO Rarur Uzore · Stopped"_s);
    }

    void theSameSuiteKeepsEveryWidgetAndANewModeOnlyItsWords()
    {
        QJsonObject suite = readySuite();
        suite.insert(u"selected"_s, kBot);
        suite.insert(u"mode"_s, u"active"_s);
        Card c(suite);
        QVERIFY(QTest::qWaitForWindowExposed(c.window.get()));
        // Qt gives keyboard focus to widgets of the active window, so without this the focus check
        // at the end could not hold.
        QApplication::setActiveWindow(c.window.get());
        // A QPointer turns null when its widget is destroyed, so a button that was rebuilt instead
        // of kept is noticed below.
        const QPointer<QPushButton> stop = c.card->stopButton();
        const QPointer<QPushButton> start = c.card->startButton();
        QVERIFY(stop && start);
        stop->setFocus(Qt::TabFocusReason);
        // Widgets released with deleteLater() stay until their deferred delete is handled. The
        // second call forces that, so a replaced widget is really gone before the places are
        // compared.
        const auto settle = [] {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        settle();

        // The owner hands the same suite again, and the card's own poll reads it once more.
        BotSuiteCard::Inputs inputs{suite, kBot, c.bots.license(kLicense), u"5550001"_s, u"Kelvaro-Demo"_s, false};
        ScreenPlace before = ScreenPlace::of(c.window.get());
        c.card->setInputs(inputs);
        runTask(c.card->poll());
        settle();
        ScreenPlace::Changes changes = ScreenPlace::of(c.window.get()).since(before);
        QVERIFY2(changes.untouched() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));

        // New trades paused: the status and the start button say so, on the same widgets.
        suite.insert(u"mode"_s, u"protect"_s);
        // JSON objects are values, so changing `suite` did not reach the copy in `inputs`; the new
        // mode has to be assigned again.
        inputs.suite = suite;
        before = ScreenPlace::of(c.window.get());
        c.card->setInputs(inputs);
        settle();
        changes = ScreenPlace::of(c.window.get()).since(before);
        QVERIFY2(changes.onlyTheValue() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));
        QCOMPARE(c.status(), u"New entries are paused. Review this Bot before starting it again."_s);
        QCOMPARE(c.card->startButton(), start.data());
        QCOMPARE(c.card->stopButton(), stop.data());
        QCOMPARE(start->text(), u"Resume"_s);
        QVERIFY(stop->hasFocus());
    }

    void theBotScreenShowsTheCardOfItsModule()
    {
        StoreFixture f;
        AccountRoutes accounts{f.server, u"m1"_s};
        BotRoutes bots{f.server, accounts};
        accounts.addAccount(kAccount, u"5550001"_s, u"Kelvaro-Demo"_s);
        bots.addLicense(kAccount, kBot, kLicense, 2, BotRoutes::quickScalpSettings());
        bots.addSuite(readySuite());
        bots.serveContracts({u"XAUUSD"_s});
        f.signIn(kAccount);
        QWidget window;
        auto *screen = new BotWorkspace(f.store.get(), kBot, BotWorkspace::Options{true, true, {}, {}}, &window);
        window.resize(800, 900);
        window.show();
        // load() adopts the answer and refreshes without waiting in between, so once this wait
        // sees loading end the card is already built.
        QTRY_VERIFY(!screen->loading());
        BotSuiteCard *card = screen->findChild<BotSuiteCard *>();
        QVERIFY(card);
        QCOMPARE(card->suite().value(u"engineId"_s).toString(), kEngine);
        QCOMPARE(card->useButton()->text(), u"Use TAVIO Rarur Uzore"_s);
    }

    void theTressaneSelectorFollowsTheAccountsSuite()
    {
        StoreFixture f;
        AccountRoutes accounts{f.server, u"m1"_s};
        BotRoutes bots{f.server, accounts};
        accounts.addAccount(kAccount, u"5550001"_s, u"Kelvaro-Demo"_s);
        accounts.addAccount(kOther, u"5550002"_s, u"Kelvaro-Demo"_s);
        // The suite belongs to the second account alone. Signed in on the first, the selector must
        // stay empty even after the answer has been read; changing the store's account then has to
        // bring the card up.
        bots.addSuite(readySuite(kOther, u"engine-2"_s));
        f.signIn(kAccount);
        TressaneSuiteSelector selector(f.store.get());
        selector.show();
        QTRY_VERIFY(f.sent(u"/api/bots"_s) >= 1);
        QVERIFY(f.laterReadAnswered()); // the suites answer has been read by then
        QVERIFY(!selector.card());
        f.store->setAccount(kOther);
        QTRY_VERIFY(selector.card());
        QCOMPARE(selector.card()->suite().value(u"engineId"_s).toString(), u"engine-2"_s);
        QVERIFY(selector.card()->shownTexts().contains(u"#5550002 · Kelvaro-Demo"_s));
        QCOMPARE(selector.card()->findChild<DezText *>(u"bot-suite-status"_s)->text(),
                 u"In use on this account: Dazo Zuza"_s);
    }
};

// The class is declared in this source file, so its generated meta-object code is included after
// it; without that the slots would not link.
DEZ_TEST_MAIN(BotSuiteCardTest)
#include "bot_suite_card_test.moc"
