/*
 * Checks the sidebar, its account selector and the selector's menu against a store from
 * StoreFixture, without the frame around them. Each test signs the fixture in, brings the store to
 * a state, then builds a widget and reads back what it shows. Entries and locks are found by
 * object name, so those names are part of what the sidebar must keep. Pages change only through
 * setInputs, the same call the frame makes on its layout passes.
 */
#include "kelvaro_workspace/ui/shell/desktop_sidebar.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QMenu>
#include <QWidgetAction>
#include <QHelpEvent>
#include <QToolTip>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QStringList kLabels{"Home", "Trade", "History", "Stats", "Trade Manager", "Terminal", "Research", "More"};

// Leaves the tab at 0, extraPath unset and the callbacks empty. A test that needs another page
// sets it on the returned copy.
DesktopSidebarInputs inputsFor(DezStore *store, bool collapsed = false)
{
    DesktopSidebarInputs in;
    in.store = store;
    in.labels = kLabels;
    in.collapsed = collapsed;
    return in;
}

// Takes the labels from object names, so "sidebar-Academy" gives "Academy", also when collapsed
// entries carry no text. findChildren follows the order in which children were added, and the
// comparisons below depend on that order.
QStringList entryLabels(const DesktopSidebar &sidebar)
{
    QStringList out;
    for (const DesktopSidebarEntry *entry : sidebar.findChildren<DesktopSidebarEntry *>())
        out.append(entry->objectName().mid(QStringLiteral("sidebar-").size()));
    return out;
}

// The id and the connected flag stay raw JSON values, so a test can pass text, a number or null in
// their place. Broker and server are the same for every account.
QJsonObject account(const QJsonValue &id, const QString &login, const QJsonValue &connected)
{
    return QJsonObject{{QStringLiteral("id"), id},          {QStringLiteral("login"), login},
                       {QStringLiteral("broker"), QStringLiteral("Exness")},
                       {QStringLiteral("server"), QStringLiteral("Exness-Real7")},
                       {QStringLiteral("connected"), connected}};
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for the
// slot with the rest of its name. Both names must change together.
class DesktopSidebarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void communityEntriesNeedASignedInMember();
    void theFundLockShowsOnlyExpanded();
    void withoutBillingTheMenuOffersOnlyManaging();
    void theSelectorReadsTheAccountsTolerantly();
    void choosingAnAccountSwitchesOnlyToAnother();
    void theConnectedDotSaysSo_data();
    void theConnectedDotSaysSo();
    void aChosenPageIsMarkedInPlace_data();
    void aChosenPageIsMarkedInPlace();
};

void DesktopSidebarTest::communityEntriesNeedASignedInMember()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    DesktopSidebar member;
    member.setInputs(inputsFor(f.store.get()));
    const QStringList all = entryLabels(member);
    QCOMPARE(all.size(), 21);
    // Skips the first five entries and takes the next seven, indexes 5 to 11, which include two of
    // the entries that need a member.
    QCOMPARE(all.mid(5, 7), (QStringList{"Terminal", "Order Flow Studio", "Kelvaro Feed", "Kelvaro Strategy Dez",
                                         "Smart Calendar", "P&L Calendar", "Academy"}));
    QCOMPARE(all.last(), QStringLiteral("Getting started"));
    // The preview starts on the same store, so the member's labels had to be copied out before
    // this call.
    f.store->startPreview();
    DesktopSidebar sample;
    sample.setInputs(inputsFor(f.store.get()));
    QStringList expected = all;
    // Removing by name leaves the order of the rest alone, so the comparison also demands that the
    // remaining 18 of 21 entries keep their places.
    for (const char *gone : {"Kelvaro Feed", "Academy", "Private fund"})
        expected.removeAll(QString::fromUtf8(gone));
    QCOMPARE(entryLabels(sample), expected);
}

void DesktopSidebarTest::theFundLockShowsOnlyExpanded()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    DesktopSidebar expanded;
    expanded.setInputs(inputsFor(f.store.get()));
    QVERIFY(expanded.findChild<QWidget *>(QStringLiteral("sidebar-lock-Private fund")));
    QCOMPARE(expanded.targetWidth(), 232);
    DesktopSidebar collapsed;
    collapsed.setInputs(inputsFor(f.store.get(), true));
    // Collapsing takes away the lock but not the entry.
    QVERIFY(collapsed.entry(QStringLiteral("Private fund")));
    QVERIFY(!collapsed.findChild<QWidget *>(QStringLiteral("sidebar-lock-Private fund")));
    QVERIFY(!collapsed.findChild<DezText *>()); // glyphs alone, and dividers instead of titles
    QCOMPARE(collapsed.targetWidth(), 64);
    f.store->noteFundState(QStringLiteral("active"));
    // These inputs equal the first ones; only the fund state inside the store differs. The check
    // below passes only if setInputs also notices what the store says, and if the old lock has
    // left the widget tree by the time it returns.
    expanded.setInputs(inputsFor(f.store.get()));
    QVERIFY(!expanded.findChild<QWidget *>(QStringLiteral("sidebar-lock-Private fund")));
}

void DesktopSidebarTest::withoutBillingTheMenuOffersOnlyManaging()
{
    StoreFixture f;
    f.signIn();
    QCOMPARE(desktopAccountLabel(f.store.get()), QStringLiteral("Connect an account"));
    DesktopAccountSelector selector(f.store.get(), false);
    QMenu *menu = selector.buildMenu();
    const QList<QAction *> actions = menu->actions();
    // One action in all means there is no divider either when no account is offered.
    QCOMPARE(actions.size(), 1);
    // What the member reads: a lone ampersand would mark a shortcut instead of showing.
    QCOMPARE(actions.first()->iconText(), QStringLiteral("Manage accounts & slots"));
    QCOMPARE(actions.first()->data().toString(), QStringLiteral("manage"));
}

void DesktopSidebarTest::theSelectorReadsTheAccountsTolerantly()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    // Three shapes of account: a text id that is the one in use, a numeric id, and one with a null
    // id and an empty login.
    f.store->updateResource(QStringLiteral("billing"),
                            QJsonObject{{QStringLiteral("accounts"),
                                         QJsonArray{account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("true")),
                                                    account(42, QStringLiteral("5002"), 1), account(QJsonValue(), QString(), true)}}});
    QVERIFY(!desktopAccountConnected(f.store.get())); // the text "true" is not true
    // The label puts the broker first, while the title of a choice below puts the login first.
    QCOMPARE(desktopAccountLabel(f.store.get()), QStringLiteral("Exness · 5001"));
    const QList<DesktopAccountChoice> choices = desktopAccountChoices(f.store.get());
    QCOMPARE(choices.size(), 3);
    QCOMPARE(choices[0].title, QStringLiteral("5001 · Exness"));
    QCOMPARE(choices[0].subtitle, QStringLiteral("Exness-Real7"));
    QVERIFY(choices[0].current);
    // A numeric id becomes text, since the value of a choice is a string.
    QCOMPARE(choices[1].value, QStringLiteral("42"));
    QVERIFY(!choices[1].current);
    // A missing id and an empty login both read as a dash, and the account is still offered.
    QCOMPARE(choices[2].value, QStringLiteral("—"));
    QCOMPARE(choices[2].title, QStringLiteral("— · Exness"));
    DesktopAccountSelector selector(f.store.get(), false);
    QMenu *menu = selector.buildMenu();
    QCOMPARE(menu->actions().size(), 5); // three accounts, the divider, managing
    // Indexes 0 to 2 are the accounts, so the divider is at 3 and managing at 4.
    QVERIFY(menu->actions().at(3)->isSeparator());
}

void DesktopSidebarTest::choosingAnAccountSwitchesOnlyToAnother()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    QWidget host;
    QStringList opened;
    // The handler is installed on the host while the choices are made from a child of it, so the
    // page must find its way up to the host. Title and path are joined by "@" to check both in one
    // string.
    WorkspaceNavigation::install(&host, [&opened](const QString &title, const QString &path) { opened.append(title + u'@' + path); });
    QWidget inside(&host);
    // Noted before any choice: choosing the account already in use, or one without an id, must not
    // count as a switch.
    const qint64 generation = f.store->accountGeneration();
    chooseDesktopAccount(f.store.get(), QStringLiteral("acc-1"), &inside);
    chooseDesktopAccount(f.store.get(), QStringLiteral("—"), &inside); // an account without an id
    QCOMPARE(f.store->accountGeneration(), generation);
    QCOMPARE(f.store->accountId(), QStringLiteral("acc-1"));
    chooseDesktopAccount(f.store.get(), QStringLiteral("acc-2"), &inside);
    QCOMPARE(f.store->accountId(), QStringLiteral("acc-2"));
    chooseDesktopAccount(f.store.get(), QStringLiteral("manage"), &inside);
    // Exactly one opened page also shows that the three account choices before it opened nothing.
    QCOMPARE(opened, QStringList{QStringLiteral("Trading Accounts@/app/accounts")});
}

// The third row has a connected account but a collapsed selector, which draws no dot, so the
// general tip must appear at the same point.
void DesktopSidebarTest::theConnectedDotSaysSo_data()
{
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<QJsonValue>("connected");
    QTest::addColumn<QString>("tip"); // over the dot's place
    QTest::newRow("connected") << false << QJsonValue(true) << QStringLiteral("Account connected");
    QTest::newRow("not connected") << false << QJsonValue(false) << QStringLiteral("Switch trading account");
    QTest::newRow("collapsed") << true << QJsonValue(true) << QStringLiteral("Switch trading account");
}

void DesktopSidebarTest::theConnectedDotSaysSo()
{
    QFETCH(bool, collapsed);
    QFETCH(QJsonValue, connected);
    QFETCH(QString, tip);
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    f.store->updateResource(QStringLiteral("billing"),
                            QJsonObject{{QStringLiteral("accounts"),
                                         QJsonArray{account(QStringLiteral("acc-1"), QStringLiteral("5001"), connected)}}});
    DesktopAccountSelector selector(f.store.get(), collapsed);
    // The size is fixed because the point below is worked out from a width of 200 and a height of
    // 36.
    selector.resize(200, 36);
    selector.show();
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    // The dot sits left of the 14-pixel arrow, 6 pixels from it, 10 from the right edge.
    const QPoint dot(200 - 10 - 14 - 6 - 4, 18);
    // The point comes to x = 166, y = 18: the dot's right edge is at 170, and 4 pixels further
    // left lies inside it. Sending the event directly avoids waiting for a real hover.
    QHelpEvent hover(QEvent::ToolTip, dot, selector.mapToGlobal(dot));
    QCoreApplication::sendEvent(&selector, &hover);
    QTRY_COMPARE(QToolTip::text(), tip);
    // The tooltip is shared by the whole application, so it is put away before the next row reads
    // it.
    QToolTip::hideText();
}

// An empty path means the tab alone decides the page. One path carries a query, and the test still
// requires exactly one marked entry for it.
void DesktopSidebarTest::aChosenPageIsMarkedInPlace_data()
{
    QTest::addColumn<bool>("collapsed");
    QTest::addColumn<int>("fromTab");
    QTest::addColumn<QString>("fromPath");
    QTest::addColumn<int>("toTab");
    QTest::addColumn<QString>("toPath");
    QTest::newRow("tab to tab") << false << 0 << QString() << 4 << QString();
    QTest::newRow("tab to page") << false << 0 << QString() << 0 << QStringLiteral("/app/smart-calendar?event=e1");
    QTest::newRow("page to tab") << false << 0 << QStringLiteral("/app/fund") << 2 << QString();
    QTest::newRow("page to page") << false << 0 << QStringLiteral("/app/fund") << 0 << QStringLiteral("/app/setup");
    QTest::newRow("collapsed") << true << 1 << QString() << 3 << QString();
}

void DesktopSidebarTest::aChosenPageIsMarkedInPlace()
{
    QFETCH(bool, collapsed);
    QFETCH(int, fromTab);
    QFETCH(QString, fromPath);
    QFETCH(int, toTab);
    QFETCH(QString, toPath);
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    auto inputs = [&](int tab, const QString &path) {
        DesktopSidebarInputs in = inputsFor(f.store.get(), collapsed);
        in.tab = tab;
        if (!path.isEmpty())
            in.extraPath = path;
        return in;
    };
    DesktopSidebar moved;
    moved.setInputs(inputs(fromTab, fromPath));
    // A QPointer turns null when its entry is destroyed, so a rebuilt entry is noticed even if it
    // were to reuse the old address.
    QList<QPointer<DesktopSidebarEntry>> before;
    for (DesktopSidebarEntry *entry : moved.findChildren<DesktopSidebarEntry *>())
        before.append(entry);
    moved.setInputs(inputs(toTab, toPath));
    // The same entries, every one showing what a sidebar built for the new page shows.
    DesktopSidebar fresh;
    fresh.setInputs(inputs(toTab, toPath));
    const QList<DesktopSidebarEntry *> now = moved.findChildren<DesktopSidebarEntry *>();
    const QList<DesktopSidebarEntry *> wanted = fresh.findChildren<DesktopSidebarEntry *>();
    // The sizes come first because the loop uses one index for all three lists.
    QCOMPARE(now.size(), before.size());
    QCOMPARE(now.size(), wanted.size());
    int marked = 0;
    for (qsizetype i = 0; i < now.size(); ++i) {
        QCOMPARE(now[i], before[i].data());
        QCOMPARE(now[i]->objectName(), wanted[i]->objectName());
        QCOMPARE(now[i]->selected(), wanted[i]->selected());
        marked += now[i]->selected() ? 1 : 0;
        const QList<DezIcon *> icons = now[i]->findChildren<DezIcon *>();
        const QList<DezIcon *> wantedIcons = wanted[i]->findChildren<DezIcon *>();
        QCOMPARE(icons.size(), wantedIcons.size());
        for (qsizetype k = 0; k < icons.size(); ++k)
            QCOMPARE(icons[k]->resolvedColour(), wantedIcons[k]->resolvedColour());
        auto *text = now[i]->findChild<DezText *>();
        auto *wantedText = wanted[i]->findChild<DezText *>();
        // Collapsed entries have no text, so both sides may be null, but never just one of them.
        QCOMPARE(bool(text), bool(wantedText));
        if (text) {
            QCOMPARE(text->resolvedFont(), wantedText->resolvedFont());
            QCOMPARE(text->resolvedColour(), wantedText->resolvedColour());
        }
    }
    // Without this count, two sidebars that both marked nothing would agree and pass.
    QCOMPARE(marked, 1);
}

DEZ_TEST_MAIN(DesktopSidebarTest)
#include "desktop_sidebar_test.moc"
