/*
 * Tests the inbox page at two levels. The free functions get hand-made JSON and are checked
 * without a page, while the page tests run a real activity and store against a test server's
 * routes. The fixture signs in, creates the activity and shows the page, which starts its first
 * read by itself. Results that depend on a request are therefore awaited with the QTRY macros, and
 * those that follow directly from a call are compared at once.
 */
#include "kelvaro_workspace/ui/pages/member_notifications_page.h"

#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "testing/routes/activity_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Undefined leaves the key out altogether, which lets a test tell a missing revision from a
// present one. The id doubles as the title, so the titles on the page identify the items.
QJsonObject item(const QString &id, QJsonValue revision, QJsonValue readRevision, const QString &state)
{
    QJsonObject i{{QStringLiteral("id"), id}, {QStringLiteral("state"), state}, {QStringLiteral("title"), id},
                  {QStringLiteral("category"), QStringLiteral("bots")}, {QStringLiteral("login"), QString()}};
    if (!revision.isUndefined())
        i.insert(QStringLiteral("revision"), revision);
    if (!readRevision.isUndefined())
        i.insert(QStringLiteral("read_revision"), readRevision);
    return i;
}

// Members are destroyed in reverse order: the page goes first, then the activity, and last the
// store that both point to.
struct PageFixture {
    StoreFixture f;
    std::unique_ptr<MemberActivity> activity;
    std::unique_ptr<MemberNotificationsPage> page;

    explicit PageFixture(QList<QJsonObject> items)
    {
        // The routes and the sign-in must be in place before the page is created, because its
        // constructor already asks for the inbox.
        addActivityRoutes(f.server, std::move(items));
        f.signIn(QStringLiteral("acc-1"));
        activity = std::make_unique<MemberActivity>(f.store.get());
        page = std::make_unique<MemberNotificationsPage>(activity.get(), f.store.get());
        page->resize(900, 800);
        page->show();
    }
    QStringList titles() const
    {
        QStringList out;
        for (DezText *t : page->findChildren<DezText *>(QStringLiteral("notification-title")))
            out << t->text();
        return out;
    }
    // An empty string means that the empty notice is not on the page at all.
    QString emptyTitle() const
    {
        auto *t = page->findChild<DezText *>(QStringLiteral("notification-empty-title"));
        return t ? t->text() : QString();
    }
};

} // namespace

class MemberNotificationsPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void itemsNameOnlyTheMembersAccountsAndWorkspacePages_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("switchTo");
        QTest::addColumn<QString>("path");
        QTest::newRow("own account and page") << "acc-2" << "/app/bots" << "acc-2" << "/app/bots";
        // Naming the account in use asks for no switch, and the query part of the address is kept.
        QTest::newRow("the account in use") << "acc-1" << "/app/history?day=3" << "" << "/app/history?day=3";
        QTest::newRow("another member's account") << "acc-9" << "/app/bots" << "" << "/app/bots";
        QTest::newRow("no page") << "" << "" << "" << "/app/overview";
        QTest::newRow("a web address") << "acc-2" << "https://elsewhere.example/app/" << "acc-2" << "/app/overview";
        QTest::newRow("a path outside the workspace") << "" << "/api/billing" << "" << "/app/overview";
        // Begins with the workspace prefix but leads out of it, so a check on the prefix alone
        // would let this row fail.
        QTest::newRow("a climb out of it") << "" << "/app/../api/mt5" << "" << "/app/overview";
        QTest::newRow("the bare prefix without slash") << "" << "/apps" << "" << "/app/overview";
    }
    void itemsNameOnlyTheMembersAccountsAndWorkspacePages()
    {
        QFETCH(QString, account);
        QFETCH(QString, href);
        QFETCH(QString, switchTo);
        QFETCH(QString, path);
        const QJsonObject notice{{QStringLiteral("account_id"), account}, {QStringLiteral("href"), href}};
        const NoticeTarget target = noticeTarget(notice, {QStringLiteral("acc-1"), QStringLiteral("acc-2")}, QStringLiteral("acc-1"));
        // An absent account becomes an empty string, which is how the table writes "no switch".
        QCOMPARE(target.account.value_or(QString()), switchTo);
        QCOMPARE(target.path, path);
    }

    void unreadAndFilters()
    {
        // The three cases are a revision never read, no revisions at all, and the same revision
        // written once as 2 and once as 2.0, which must count as equal.
        QVERIFY(noticeUnread(item(QStringLiteral("a"), 2, QJsonValue::Undefined, {})));
        QVERIFY(!noticeUnread(item(QStringLiteral("a"), QJsonValue::Undefined, QJsonValue::Undefined, {})));
        QVERIFY(!noticeUnread(item(QStringLiteral("a"), 2, 2.0, {})));
        // The item is already read, which shows that this filter goes by state and ignores the
        // revisions.
        QVERIFY(noticeShown(item(QStringLiteral("a"), 1, 1, QStringLiteral("error")), QStringLiteral("Needs attention")));
        QVERIFY(!noticeShown(item(QStringLiteral("a"), 1, 1, QStringLiteral("success")), QStringLiteral("Needs attention")));
        // 7 March 2026 09:05 at UTC+7 is 02:05 UTC.
        const qint64 at = QDateTime(QDate(2026, 3, 7), QTime(2, 5), Qt::UTC).toMSecsSinceEpoch();
        QCOMPARE(noticeTimeLine(QJsonObject{{QStringLiteral("updated_at"), double(at)}}), QStringLiteral("3/7 · 09:05  ·  View details"));
    }

    void filtersTheInboxAndSaysWhenNothingIsLeft()
    {
        PageFixture x({item(QStringLiteral("Bot started"), 2, 2, QStringLiteral("success")),
                       item(QStringLiteral("Connection lost"), 3, 1, QStringLiteral("warning"))});
        // The first read is still under way when the fixture is ready, so the titles are awaited.
        // Changing the filter rebuilds before setFilter() returns, and a plain comparison is
        // enough after it.
        QTRY_COMPARE(x.titles(), (QStringList{QStringLiteral("Bot started"), QStringLiteral("Connection lost")}));
        x.page->setFilter(QStringLiteral("Unread"));
        QCOMPARE(x.titles(), QStringList{QStringLiteral("Connection lost")});
        QVERIFY(x.page->markReadButton()->isEnabled());
        // Under "Unread" the press covers only "Connection lost". Once it is marked read the
        // filter hides it too, which leaves the empty notice and a disabled button.
        x.page->markReadButton()->click();
        QTRY_COMPARE(x.titles(), QStringList{});
        QCOMPARE(x.emptyTitle(), QStringLiteral("You’re all caught up"));
        QVERIFY(!x.page->markReadButton()->isEnabled());
    }

    void aPullReadsTheInboxAgain()
    {
        PageFixture x({item(QStringLiteral("Bot started"), 2, 2, QStringLiteral("success"))});
        QTRY_COMPARE(x.titles().size(), 1);
        // The first read must be over before requests are counted, or the pull could not be told
        // apart from it.
        QTRY_VERIFY(!x.activity->loading());
        const int reads = x.f.sent(QStringLiteral("/api/activity"));
        x.page->pullRefresh()->trigger();
        // The pull counts as running as soon as it is triggered. When it ends, the count must have
        // risen by exactly one.
        QVERIFY(x.page->pullRefresh()->running());
        QTRY_VERIFY(!x.page->pullRefresh()->running());
        QCOMPARE(x.f.sent(QStringLiteral("/api/activity")), reads + 1);
    }

    void openingAnItemSwitchesOnlyToTheMembersAccount()
    {
        QJsonObject foreign = item(QStringLiteral("Foreign"), 1, 1, QStringLiteral("success"));
        foreign.insert(QStringLiteral("account_id"), QStringLiteral("acc-77"));
        foreign.insert(QStringLiteral("href"), QStringLiteral("https://elsewhere.example"));
        PageFixture x({foreign});
        x.f.server.route(QStringLiteral("GET"), QStringLiteral("/api/billing"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("accounts"),
                                                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")}},
                                                                   QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-2")}}}}}));
        // openItem() uses only billing data already in the store. Without this load the list of
        // own accounts would be empty, and the switch to acc-2 at the end would not happen.
        runTask(x.f.store->load(QStringLiteral("billing"), QStringLiteral("/api/billing")));
        QTRY_COMPARE(x.titles().size(), 1);
        x.page->openItem(foreign);
        // The billing data lists acc-1 and acc-2 but not acc-77, so the account in use stays as it
        // was.
        QCOMPARE(x.f.store->accountId(), QStringLiteral("acc-1"));
        // Only the account differs from the first item; the outside address stays. The switch
        // therefore depends on the account alone.
        QJsonObject own = foreign;
        own.insert(QStringLiteral("account_id"), QStringLiteral("acc-2"));
        x.page->openItem(own);
        QCOMPARE(x.f.store->accountId(), QStringLiteral("acc-2"));
    }
};

DEZ_TEST_MAIN(MemberNotificationsPageTest)
#include "member_notifications_page_test.moc"
