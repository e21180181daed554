/*
 * Tests the context chips, the account picker and the phone's trade tabs against a store filled by
 * hand. Most tests sign in as acc-1, put JSON into the billing, bots or live resource, and compare
 * the texts that come out. The picker test goes the full way round: a tap opens the panel, a
 * button changes the store, and the bar follows. The tab tests need no store, but they do change
 * global settings and must put them back.
 */
#include "kelvaro_workspace/ui/shell/account_context_bar.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/phone_trade_tabs.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Holds the five fields a picker row reads. Broker and server are the same throughout, because the
// tests tell accounts apart by id, login and status.
QJsonObject account(const QString &id, const QString &login, const QString &status)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("login"), login}, {QStringLiteral("broker"), QStringLiteral("Exness")},
                       {QStringLiteral("server"), QStringLiteral("Exness-Real")}, {QStringLiteral("status"), status}};
}

QJsonObject billingOf(QJsonArray accounts)
{
    return QJsonObject{{QStringLiteral("accounts"), accounts}};
}

} // namespace

// The cases with a matching _data slot run once per row of their table.
class AccountContextBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theAccountChipFallsBackThroughItsSources_data();
    void theAccountChipFallsBackThroughItsSources();
    void theBotChipNamesItsStatus_data();
    void theBotChipNamesItsStatus();
    void theActiveBotComesFromTheSuiteOnHomeOnly();
    void tappingTheBotChipOpensBots();
    void thePickerSummarisesTheBillingAccounts_data();
    void thePickerSummarisesTheBillingAccounts();
    void thePickerSwitchesOnlyToApprovedAccounts();
    void tradeTabsReportEveryTap();
    void tradeTabsMoveTheirFill_data();
    void tradeTabsMoveTheirFill();
};

void AccountContextBarTest::theAccountChipFallsBackThroughItsSources_data()
{
    QTest::addColumn<QJsonObject>("billing");
    QTest::addColumn<QJsonObject>("live");
    QTest::addColumn<QString>("member");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    const QJsonObject inUse = billingOf({account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("approved"))});
    const QJsonObject live{{QStringLiteral("info"), QJsonObject{{QStringLiteral("login"), QStringLiteral("7001")}}}};
    // All the sources are filled with different logins, so the result shows which one won. The
    // next rows take away the strongest source one at a time.
    QTest::newRow("account in use") << inUse << live << QStringLiteral("9001") << false << QStringLiteral("MT5 account") << QStringLiteral("#5001");
    QTest::newRow("live view") << QJsonObject() << live << QStringLiteral("9001") << false << QStringLiteral("MT5 account") << QStringLiteral("#7001");
    QTest::newRow("member") << QJsonObject() << QJsonObject() << QStringLiteral("9001") << false << QStringLiteral("MT5 account") << QStringLiteral("#9001");
    // With no login anywhere the prompt appears, without a hash sign.
    QTest::newRow("nothing known") << QJsonObject() << QJsonObject() << QString() << false << QStringLiteral("MT5 account") << QStringLiteral("Select account");
    // Preview changes the caption alone; the login is still found the usual way.
    QTest::newRow("sample") << inUse << QJsonObject() << QString() << true << QStringLiteral("Sample account") << QStringLiteral("#5001");
}

// Fills only the sources that the row names, then reads the texts from a newly built bar.
void AccountContextBarTest::theAccountChipFallsBackThroughItsSources()
{
    QFETCH(QJsonObject, billing);
    QFETCH(QJsonObject, live);
    QFETCH(QString, member);
    QFETCH(bool, preview);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    StoreFixture f;
    // This id matches the one in the billing row, which makes that account the selected one.
    f.signIn(QStringLiteral("acc-1"));
    if (preview)
        f.store->startPreview();
    // An empty column is skipped, so the source is truly absent rather than present with an empty
    // login.
    if (!member.isEmpty())
        f.store->setMemberRecord(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("trading_account"), member}});
    if (!billing.isEmpty())
        f.store->updateResource(QStringLiteral("billing"), billing);
    // The live key is asked of the store after sign-in, and the chip looks its data up by the same
    // call.
    if (!live.isEmpty())
        f.store->updateResource(f.store->liveKey(), live);
    AccountContextBar bar(f.store.get(), true, {});
    QCOMPARE(bar.accountChip()->texts().caption, caption);
    QCOMPARE(bar.accountChip()->texts().value, value);
}

void AccountContextBarTest::theBotChipNamesItsStatus_data()
{
    QTest::addColumn<QString>("bot");
    QTest::addColumn<QJsonObject>("bots");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("status");
    // Licence rows leave out a suite, which sends the status down the licence branch.
    const auto license = [](const QString &bot, const QString &mode) {
        return QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-1")}, {QStringLiteral("botId"), bot},
                           {QStringLiteral("remote"), QJsonObject{{QStringLiteral("paired"), true}, {QStringLiteral("mode"), mode}}}};
    };
    // Takes the fields that vary and adds the account and the selected bot, so that the suite is
    // found for acc-1.
    const auto suite = [](const QString &selected, QJsonObject extra) {
        extra.insert(QStringLiteral("accountId"), QStringLiteral("acc-1"));
        extra.insert(QStringLiteral("selected"), selected);
        return extra;
    };
    const QString scalp = QStringLiteral("tavio-quick-scalp");
    const QString semi = QStringLiteral("tavio-semi-auto");
    // The bots resource is loaded but has neither suites nor licences, so both lookups come back
    // empty.
    QTest::newRow("no licence") << scalp << QJsonObject{} << QStringLiteral("Trade manager") << QStringLiteral("Rarur Uzore") << QStringLiteral("SELECT");
    // The licence's paused mode comes out as STANDBY, whereas a paused suite further down reads
    // PAUSED.
    QTest::newRow("paused licence") << scalp << QJsonObject{{QStringLiteral("licenses"), QJsonArray{license(scalp, QStringLiteral("paused"))}}}
                                    << QStringLiteral("Trade manager") << QStringLiteral("Rarur Uzore") << QStringLiteral("STANDBY");
    // An active licence reads RUNNING; an active suite reads ACTIVE.
    QTest::newRow("running licence") << semi << QJsonObject{{QStringLiteral("licenses"), QJsonArray{license(semi, QStringLiteral("active"))}}}
                                     << QStringLiteral("Dazo zuza") << QStringLiteral("Dazo Zuza") << QStringLiteral("RUNNING");
    // The suite does not say that it is connected, yet pending is tested first and wins.
    QTest::newRow("suite confirming") << scalp << QJsonObject{{QStringLiteral("suites"), QJsonArray{suite(scalp, {{QStringLiteral("pending"), true}})}}}
                                      << QStringLiteral("Trade manager") << QStringLiteral("Rarur Uzore") << QStringLiteral("CONFIRMING");
    // The suite is connected but has selected the other bot. Caption and value still describe the
    // user's bot, and the mismatch shows in the status alone.
    QTest::newRow("suite runs another") << scalp << QJsonObject{{QStringLiteral("suites"), QJsonArray{suite(semi, {{QStringLiteral("connected"), true}})}}}
                                        << QStringLiteral("Trade manager") << QStringLiteral("Rarur Uzore") << QStringLiteral("INACTIVE");
    // The selected bot matches here, so the check goes on to the connection.
    QTest::newRow("suite offline") << scalp << QJsonObject{{QStringLiteral("suites"), QJsonArray{suite(scalp, {{QStringLiteral("connected"), false}})}}}
                                   << QStringLiteral("Trade manager") << QStringLiteral("Rarur Uzore") << QStringLiteral("CONNECTING");
    QTest::newRow("suite paused") << scalp
                                  << QJsonObject{{QStringLiteral("suites"), QJsonArray{suite(scalp, {{QStringLiteral("connected"), true}, {QStringLiteral("mode"), QStringLiteral("paused")}})}}}
                                  << QStringLiteral("Trade manager") << QStringLiteral("Rarur Uzore") << QStringLiteral("PAUSED");
    QTest::newRow("suite active") << scalp
                                  << QJsonObject{{QStringLiteral("suites"), QJsonArray{suite(scalp, {{QStringLiteral("connected"), true}, {QStringLiteral("mode"), QStringLiteral("active")}})}}}
                                  << QStringLiteral("Trade manager") << QStringLiteral("Rarur Uzore") << QStringLiteral("ACTIVE");
}

// Asks the chip function directly, without a widget. The flag is false, so the bot under test is
// the one chosen by selectBot and not the suite's.
void AccountContextBarTest::theBotChipNamesItsStatus()
{
    QFETCH(QString, bot);
    QFETCH(QJsonObject, bots);
    QFETCH(QString, caption);
    QFETCH(QString, value);
    QFETCH(QString, status);
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    f.store->updateResource(QStringLiteral("billing"), billingOf({account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("approved"))}));
    f.store->updateResource(QStringLiteral("bots"), bots);
    f.store->selectBot(bot);
    const ContextChipTexts texts = contextBotChip(f.store.get(), false);
    QCOMPARE(texts.caption, caption);
    QCOMPARE(texts.value, value);
    QCOMPARE(texts.status, status);
}

// One store state is read with the flag on and off. The user has picked quick scalp while the
// suite runs semi-auto, so the two readings must differ in both caption and status.
void AccountContextBarTest::theActiveBotComesFromTheSuiteOnHomeOnly()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    f.store->selectBot(QStringLiteral("tavio-quick-scalp"));
    // No mode is given, which counts as active.
    f.store->updateResource(QStringLiteral("bots"), QJsonObject{{QStringLiteral("suites"),
        QJsonArray{QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-1")}, {QStringLiteral("selected"), QStringLiteral("tavio-semi-auto")},
                               {QStringLiteral("connected"), true}}}}});
    QCOMPARE(contextBotChip(f.store.get(), true).caption, QStringLiteral("Dazo zuza"));
    QCOMPARE(contextBotChip(f.store.get(), true).status, QStringLiteral("ACTIVE"));
    QCOMPARE(contextBotChip(f.store.get(), false).caption, QStringLiteral("Trade manager"));
    QCOMPARE(contextBotChip(f.store.get(), false).status, QStringLiteral("INACTIVE"));
}

// Covers the tap callback and, on the same bar, the refresh on a store change.
void AccountContextBarTest::tappingTheBotChipOpensBots()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    int opened = 0;
    AccountContextBar bar(f.store.get(), false, [&opened] { ++opened; });
    // mouseClick aims at the middle of the chip, and the chip checks that the release lies inside
    // it, so the bar needs a real size.
    bar.resize(390, 60);
    bar.show();
    QTest::mouseClick(bar.botChip(), Qt::LeftButton);
    QCOMPARE(opened, 1);
    // The chips follow the store without being rebuilt.
    f.store->updateResource(QStringLiteral("billing"), billingOf({account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("approved"))}));
    QCOMPARE(bar.accountChip()->texts().value, QStringLiteral("#5001"));
}

void AccountContextBarTest::thePickerSummarisesTheBillingAccounts_data()
{
    QTest::addColumn<QJsonArray>("accounts");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("pill");
    // Zero takes the plural, and an empty list must not count as all approved.
    QTest::newRow("none") << QJsonArray{} << QStringLiteral("0 accounts") << QStringLiteral("REFERRAL REVIEW");
    QTest::newRow("one approved") << QJsonArray{account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("approved"))}
                                  << QStringLiteral("1 account") << QStringLiteral("ALL APPROVED");
    // One pending account is enough to change the pill, even beside an approved one.
    QTest::newRow("one under review")
        << QJsonArray{account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("approved")),
                      account(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("pending"))}
        << QStringLiteral("2 accounts") << QStringLiteral("REFERRAL REVIEW");
}

// The panel is not shown: its constructor has already filled the list, so the texts can be read
// straight away.
void AccountContextBarTest::thePickerSummarisesTheBillingAccounts()
{
    QFETCH(QJsonArray, accounts);
    QFETCH(QString, count);
    QFETCH(QString, pill);
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    f.store->updateResource(QStringLiteral("billing"), billingOf(accounts));
    AccountPickerPanel panel(f.store.get());
    // The widgets are found by object name, so those names are part of what the test relies on.
    QCOMPARE(panel.findChild<DezText *>(QStringLiteral("account-picker-count"))->text(), count);
    QCOMPARE(panel.findChild<QWidget *>(QStringLiteral("account-picker-pill"))->findChild<DezText *>()->text(), pill);
}

// Opens the picker twice: first to press the account already in use, then to change to another.
// The third account is pending and has to stay disabled.
void AccountContextBarTest::thePickerSwitchesOnlyToApprovedAccounts()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    f.store->updateResource(QStringLiteral("billing"), billingOf({account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("approved")),
                                                                  account(QStringLiteral("acc-2"), QStringLiteral("5002"), QStringLiteral("approved")),
                                                                  account(QStringLiteral("acc-3"), QStringLiteral("5003"), QStringLiteral("pending"))}));
    QWidget window;
    window.resize(420, 800);
    window.show();
    // The bar is a child of this window, so the panel it opens can be looked for under the same
    // window.
    AccountContextBar *bar = new AccountContextBar(f.store.get(), true, {}, &window);
    bar->show();
    QTest::mouseClick(bar->accountChip(), Qt::LeftButton);
    // The panel is shown by a detached task, so the test waits for it rather than expecting it on
    // return from the click.
    QTRY_VERIFY(window.findChild<AccountPickerPanel *>());
    // Looks the panel up anew at each call, because the second opening makes a new one. Call it
    // only while a panel is open, as the result of the search is used without a check.
    auto button = [&window](const QString &id) {
        return window.findChild<AccountPickerPanel *>()->findChild<QPushButton *>(QStringLiteral("account-use:") + id);
    };
    QCOMPARE(button(QStringLiteral("acc-1"))->text(), QStringLiteral("Selected"));
    QVERIFY(button(QStringLiteral("acc-1"))->isEnabled());
    QCOMPARE(button(QStringLiteral("acc-2"))->text(), QStringLiteral("Use"));
    // An account that is not approved shows its raw status on the button.
    QCOMPARE(button(QStringLiteral("acc-3"))->text(), QStringLiteral("pending"));
    QVERIFY(!button(QStringLiteral("acc-3"))->isEnabled());
    // Pressing "Selected" closes the panel and keeps the account.
    button(QStringLiteral("acc-1"))->click();
    QTRY_VERIFY(!window.findChild<AccountPickerPanel *>());
    QCOMPARE(f.store->accountId(), QStringLiteral("acc-1"));
    QTest::mouseClick(bar->accountChip(), Qt::LeftButton);
    QTRY_VERIFY(window.findChild<AccountPickerPanel *>());
    button(QStringLiteral("acc-2"))->click();
    // Waits for the panel to be gone from the window before the store is read.
    QTRY_VERIFY(!window.findChild<AccountPickerPanel *>());
    QCOMPARE(f.store->accountId(), QStringLiteral("acc-2"));
    // The same bar shows the new login, so it followed the store rather than being rebuilt.
    QCOMPARE(bar->accountChip()->texts().value, QStringLiteral("#5002"));
}

// Separates two signals of a tap: the callback reports every tap, while the selection click comes
// just for a change of tab.
void AccountContextBarTest::tradeTabsReportEveryTap()
{
    QList<int> chosen;
    QList<int> clicked; // the choice in hand at each selection click
    // Records how many choices had been reported when the click came. The first tap hits the
    // selected tab: chosen becomes {1} and nothing clicks. The second clicks while that count is
    // 1, and then chosen becomes {1, 2}. Had the report come first, the recorded count would be 2.
    setKitSelectionClickObserver([&chosen, &clicked] { clicked << int(chosen.size()); });
    PhoneTradeTabs tabs(1, [&chosen](int i) { chosen << i; });
    tabs.resize(360, 42);
    tabs.show();
    QCOMPARE(tabs.segments().size(), 3);
    QCOMPARE(tabs.segments()[1]->objectName(), QStringLiteral("phone-trade-tab-History"));
    QVERIFY(tabs.segments()[1]->isChecked());
    QTest::mouseClick(tabs.segments()[1], Qt::LeftButton); // the selected one again
    QTest::mouseClick(tabs.segments()[2], Qt::LeftButton);
    // The observer is global and refers to local lists, so it must be removed before they go out
    // of scope.
    setKitSelectionClickObserver({});
    QCOMPARE(chosen, (QList<int>{1, 2}));
    QCOMPARE(clicked, QList<int>{1}); // only the tap that changes the tab clicks, before it is reported
    QVERIFY(tabs.segments()[1]->isChecked()); // it stays selected until the page moves
    QVERIFY(!tabs.segments()[2]->isChecked());
}

// The tabs under test show index 1, so 0 stands for a different tab, 1 for the same one and -1 for
// no earlier tab.
void AccountContextBarTest::tradeTabsMoveTheirFill_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("reducedMotion");
    QTest::addColumn<bool>("moving");
    QTest::newRow("from another tab") << 0 << false << true;
    // The tab changes here too, but reduced motion puts the fill in place at once.
    QTest::newRow("from another tab, reduced motion") << 0 << true << false;
    QTest::newRow("first shown") << -1 << false << false;
    QTest::newRow("the same tab again") << 1 << false << false;
}

// Built again for the new page, the tabs move the fill over from the tab shown before.
void AccountContextBarTest::tradeTabsMoveTheirFill()
{
    QFETCH(int, from);
    QFETCH(bool, reducedMotion);
    QFETCH(bool, moving);
    PlatformAccessibility settings;
    settings.reducedMotion = reducedMotion;
    // The setting is global. It is in force just while the tabs are built and is put back before
    // they are shown, so the constructor has to take it into account and later tests are not
    // affected.
    setPlatformAccessibility(settings);
    PhoneTradeTabs tabs(1, [](int) {}, nullptr, from);
    setPlatformAccessibility({});
    tabs.resize(360, 42);
    tabs.show();
    // A value below 1 means that the fill is still on its way. This is read before the event loop
    // is given time to move it.
    QCOMPARE(tabs.fillShown() < 1, moving);
    // Moving or not, the fill ends at 1 in every row.
    QTRY_COMPARE(tabs.fillShown(), 1.0);
}

DEZ_TEST_MAIN(AccountContextBarTest)
#include "account_context_bar_test.moc"
