#include "kelvaro_workspace/ui/shell/desktop_sidebar.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QMenu>
#include <QWidgetAction>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QStringList kLabels{"Home", "Trade", "History", "Stats", "Trade Manager", "Terminal", "Research", "More"};

DesktopSidebarInputs inputsFor(DezStore *store, bool collapsed = false)
{
    DesktopSidebarInputs in;
    in.store = store;
    in.labels = kLabels;
    in.collapsed = collapsed;
    return in;
}

QStringList entryLabels(const DesktopSidebar &sidebar)
{
    QStringList out;
    for (const DesktopSidebarEntry *entry : sidebar.findChildren<DesktopSidebarEntry *>())
        out.append(entry->objectName().mid(QStringLiteral("sidebar-").size()));
    return out;
}

QJsonObject account(const QJsonValue &id, const QString &login, const QJsonValue &connected)
{
    return QJsonObject{{QStringLiteral("id"), id},          {QStringLiteral("login"), login},
                       {QStringLiteral("broker"), QStringLiteral("Exness")},
                       {QStringLiteral("server"), QStringLiteral("Exness-Real7")},
                       {QStringLiteral("connected"), connected}};
}

} // namespace

class DesktopSidebarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void communityEntriesNeedASignedInMember();
    void theFundLockShowsOnlyExpanded();
    void withoutBillingTheMenuOffersOnlyManaging();
    void theSelectorReadsTheAccountsTolerantly();
    void choosingAnAccountSwitchesOnlyToAnother();
};

void DesktopSidebarTest::communityEntriesNeedASignedInMember()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    DesktopSidebar member;
    member.setInputs(inputsFor(f.store.get()));
    const QStringList all = entryLabels(member);
    QCOMPARE(all.size(), 21);
    QCOMPARE(all.mid(5, 7), (QStringList{"Terminal", "Order Flow Studio", "Kelvaro Feed", "Kelvaro Strategy Dez",
                                         "Smart Calendar", "P&L Calendar", "Academy"}));
    QCOMPARE(all.last(), QStringLiteral("Getting started"));
    f.store->startPreview();
    DesktopSidebar sample;
    sample.setInputs(inputsFor(f.store.get()));
    QStringList expected = all;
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
    QVERIFY(collapsed.entry(QStringLiteral("Private fund")));
    QVERIFY(!collapsed.findChild<QWidget *>(QStringLiteral("sidebar-lock-Private fund")));
    QVERIFY(!collapsed.findChild<DezText *>()); // glyphs alone, and dividers instead of titles
    QCOMPARE(collapsed.targetWidth(), 64);
    f.store->noteFundState(QStringLiteral("active"));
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
    QCOMPARE(actions.size(), 1);
    // What the member reads: a lone ampersand would mark a shortcut instead of showing.
    QCOMPARE(actions.first()->iconText(), QStringLiteral("Manage accounts & slots"));
    QCOMPARE(actions.first()->data().toString(), QStringLiteral("manage"));
}

void DesktopSidebarTest::theSelectorReadsTheAccountsTolerantly()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    f.store->updateResource(QStringLiteral("billing"),
                            QJsonObject{{QStringLiteral("accounts"),
                                         QJsonArray{account(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("true")),
                                                    account(42, QStringLiteral("5002"), 1), account(QJsonValue(), QString(), true)}}});
    QVERIFY(!desktopAccountConnected(f.store.get())); // the text "true" is not true
    QCOMPARE(desktopAccountLabel(f.store.get()), QStringLiteral("Exness · 5001"));
    const QList<DesktopAccountChoice> choices = desktopAccountChoices(f.store.get());
    QCOMPARE(choices.size(), 3);
    QCOMPARE(choices[0].title, QStringLiteral("5001 · Exness"));
    QCOMPARE(choices[0].subtitle, QStringLiteral("Exness-Real7"));
    QVERIFY(choices[0].current);
    QCOMPARE(choices[1].value, QStringLiteral("42"));
    QVERIFY(!choices[1].current);
    QCOMPARE(choices[2].value, QStringLiteral("—"));
    QCOMPARE(choices[2].title, QStringLiteral("— · Exness"));
    DesktopAccountSelector selector(f.store.get(), false);
    QMenu *menu = selector.buildMenu();
    QCOMPARE(menu->actions().size(), 5); // three accounts, the divider, managing
    QVERIFY(menu->actions().at(3)->isSeparator());
}

void DesktopSidebarTest::choosingAnAccountSwitchesOnlyToAnother()
{
    StoreFixture f;
    f.signIn(QStringLiteral("acc-1"));
    QWidget host;
    QStringList opened;
    WorkspaceNavigation::install(&host, [&opened](const QString &title, const QString &path) { opened.append(title + u'@' + path); });
    QWidget inside(&host);
    const qint64 generation = f.store->accountGeneration();
    chooseDesktopAccount(f.store.get(), QStringLiteral("acc-1"), &inside);
    chooseDesktopAccount(f.store.get(), QStringLiteral("—"), &inside); // an account without an id
    QCOMPARE(f.store->accountGeneration(), generation);
    QCOMPARE(f.store->accountId(), QStringLiteral("acc-1"));
    chooseDesktopAccount(f.store.get(), QStringLiteral("acc-2"), &inside);
    QCOMPARE(f.store->accountId(), QStringLiteral("acc-2"));
    chooseDesktopAccount(f.store.get(), QStringLiteral("manage"), &inside);
    QCOMPARE(opened, QStringList{QStringLiteral("Trading Accounts@/app/accounts")});
}

DEZ_TEST_MAIN(DesktopSidebarTest)
#include "desktop_sidebar_test.moc"
