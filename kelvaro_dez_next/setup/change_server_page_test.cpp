/*
 * Drives the page through its buttons and public coroutines against a scripted server double, then
 * compares the visible texts, the page's state and the requests that arrived. PageFixture signs a
 * store in on one account and hands the page the two free server-call functions as callbacks, so a
 * test covers the page, the request and the reading of the answer together. A test that needs
 * another answer edits the account card routes or queues a one-time reply before the read or
 * change that should meet it. The last test puts the page on a page stack through
 * showChangeServerPage and also checks the answer given on closing.
 */
#include "kelvaro_dez_next/setup/change_server_page.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"
#include "testing/routes/account_cards_routes.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Lets a DoubleReply be a test data column, which Qt Test stores in a QVariant. The macro
// specialises a Qt template, so it has to stand outside any namespace and before the first
// addColumn or QFETCH of the type.
Q_DECLARE_METATYPE(dez::testing::DoubleReply)

namespace {

// The offer is read with GET and the change is sent with POST on this same path, so tests tell the
// two apart by method or by position in the request list.
const QString kMt5 = QStringLiteral("/api/mt5");

// A signed-in store on account a1 (login 7001 on "Lirunex-Live"), its server change offer on the
// double, and the page over the store's server client.
struct PageFixture {
    // Members are built in this order and destroyed in reverse: the routes need the server inside
    // the store fixture, and the card routes need the account routes.
    TempFolders folders;
    StoreFixture s;
    AccountRoutes accounts{s.server, QStringLiteral("m1")};
    AccountCardRoutes cards{s.server, accounts};
    int accountsOpened = 0;
    // Declared last so that it is destroyed first, while the store whose client its callbacks hold
    // is still alive.
    std::unique_ptr<ChangeServerPage> page;

    // The script runs after the sign-in and before the page exists, so a one-time reply queued in
    // it is there for the page's own first read.
    explicit PageFixture(bool refused = false, const std::function<void(ApiServerDouble &)> &script = {})
    {
        accounts.addAccount(QStringLiteral("a1"), QStringLiteral("7001"), QStringLiteral("Lirunex-Live"));
        cards.offers.insert(QStringLiteral("a1"), AccountCardRoutes::Offer{
            QStringLiteral("Lirunex Limited"),
            {QStringLiteral("Lirunex-Live"), QStringLiteral("Lirunex-Access2"), QStringLiteral("Lirunex-Demo")}, true, {}});
        s.signIn(QStringLiteral("a1"));
        if (script)
            script(s.server);
        // The callbacks copy this raw pointer, so the page must not outlive the store.
        DezApi *api = s.store->api();
        page = std::make_unique<ChangeServerPage>([api] { return readServerChangeOffer(api); },
                                                  [api](ServerChangeOffer offer, QString server) {
                                                      return changeServer(api, std::move(offer), std::move(server));
                                                  },
                                                  [this] { ++accountsOpened; }, refused);
        page->resize(600, 800);
        page->show();
    }
    // Starts nothing: the page begins its first read by itself, and this waits until that read has
    // ended, well or badly. A test that wants a second read runs page->read().
    bool read() { return spinUntil([&] { return !page->loading(); }); }
    // findChildren also returns hidden widgets. isVisibleTo drops those hidden anywhere below the
    // page, and it does not depend on the window being on screen.
    QStringList texts(const QString &key) const
    {
        QStringList out;
        for (const DezText *t : page->findChildren<DezText *>(key))
            if (t->isVisibleTo(page.get()))
                out.append(t->text());
        return out;
    }
    // Gives the first visible match, or null when there is none, so a test about the button being
    // there checks the pointer.
    QPushButton *button(const QString &key) const
    {
        for (QPushButton *b : page->findChildren<QPushButton *>(key))
            if (b->isVisibleTo(page.get()))
                return b;
        return nullptr;
    }
};

} // namespace

namespace {
// Both parameters are taken by value, so the coroutine frame keeps the task and the shared slot
// alive while it is suspended. The slot stays empty until the awaited task has ended.
QCoro::Task<> noteAnswer(QCoro::Task<ServerChangeClosed> task, std::shared_ptr<std::optional<ServerChangeClosed>> answer)
{
    *answer = co_await std::move(task);
}
} // namespace

class ChangeServerPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The first row shows what is filtered: the empty string and the number 3 fall out, while
    // order and the repeated "A" stay, giving A, B, A. The others show that a permission counts
    // only as a JSON true, not as the text "true", and only with at least one server to choose.
    void offerIsReadFromTheAnswer_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QStringList>("servers");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("allowed with servers") << QJsonObject{{"allowed", true}, {"servers", QJsonArray{"A", "", 3, "B", "A"}}}
                                              << QStringList{"A", "B", "A"} << true;
        QTest::newRow("allowed without servers") << QJsonObject{{"allowed", true}, {"servers", QJsonArray()}} << QStringList()
                                                 << false;
        QTest::newRow("allowed as text") << QJsonObject{{"allowed", "true"}, {"servers", QJsonArray{"A"}}} << QStringList{"A"}
                                         << false;
        QTest::newRow("no list") << QJsonObject{{"allowed", true}} << QStringList() << false;
    }
    void offerIsReadFromTheAnswer()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QStringList, servers);
        QFETCH(bool, allowed);
        const ServerChangeOffer offer = ServerChangeOffer::fromDez(QJsonObject{{QStringLiteral("serverChange"), change}});
        QCOMPARE(offer.servers, servers);
        QCOMPARE(offer.allowed, allowed);
        // A "serverChange" that is not an object reads as an empty offer without a throw, but
        // inside an object a "servers" value of the wrong type is an error.
        QVERIFY(ServerChangeOffer::fromDez(QJsonObject{{QStringLiteral("serverChange"), 5}}).servers.isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatError, ServerChangeOffer::fromDez(QJsonObject{
            {QStringLiteral("serverChange"), QJsonObject{{QStringLiteral("servers"), QStringLiteral("A")}}}}));
    }

    // Follows one change from the first read to the final message, on a page opened with the
    // refused flag set.
    void chosenServerIsSentOnce()
    {
        PageFixture f(true);
        QVERIFY(f.read());
        QCOMPARE(f.s.server.requests(kMt5).first().query.queryItemValue(QStringLiteral("serverChange")), QStringLiteral("1"));
        // Three servers are offered, but the account's current one, Lirunex-Live, is left out of
        // the list.
        QCOMPARE(f.page->listed(), (QStringList{QStringLiteral("Lirunex-Access2"), QStringLiteral("Lirunex-Demo")}));
        QCOMPARE(f.texts(QStringLiteral("change-server-refused")),
                 QStringList{QStringLiteral("The broker refused the sign-in on this server.")});
        QCOMPARE(f.button(QStringLiteral("change-server-use"))->text(), QStringLiteral("Choose a server"));
        QVERIFY(!f.button(QStringLiteral("change-server-use"))->isEnabled());
        QTest::mouseClick(f.button(QStringLiteral("change-server-Lirunex-Access2")), Qt::LeftButton);
        // A search that hides the choice keeps it.
        f.page->searchField()->setText(QStringLiteral("  DEMO "));
        // The search ignores outer spaces and letter case, so "  DEMO " still finds Lirunex-Demo.
        QCOMPARE(f.page->listed(), QStringList{QStringLiteral("Lirunex-Demo")});
        f.page->searchField()->setText(QStringLiteral(" ACCESS "));
        QCOMPARE(f.page->listed(), QStringList{QStringLiteral("Lirunex-Access2")});
        f.page->searchField()->setText(QStringLiteral("zzz"));
        QTRY_COMPARE(f.texts(QStringLiteral("change-server-none")),
                     QStringList{QStringLiteral("No server of Lirunex Limited matches. Check the spelling in MT5.")});
        // The list is empty now, yet the button names the earlier choice, since filtering does not
        // clear it. The press below sends that hidden choice.
        QCOMPARE(f.button(QStringLiteral("change-server-use"))->text(), QStringLiteral("Use Lirunex-Access2"));
        QTest::mouseClick(f.button(QStringLiteral("change-server-use")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return f.page->done().has_value(); }));
        QCOMPARE(f.s.server.count(QStringLiteral("POST"), kMt5), 1);
        // Comparing objects ignores key order; theChangeKeepsItsKeyOrder checks the order on the
        // raw bytes.
        QCOMPARE(f.s.server.requests(kMt5).last().json(),
                 (QJsonObject{{"action", "change_server"}, {"login", "7001"}, {"previousServer", "Lirunex-Live"},
                              {"server", "Lirunex-Access2"}, {"confirm", true}}));
        QCOMPARE(f.texts(QStringLiteral("change-server-message-title")), QStringList{QStringLiteral("Server changed")});
        QCOMPARE(f.texts(QStringLiteral("change-server-message-text")),
                 QStringList{QStringLiteral("Your trading server is now Lirunex-Access2.")});
    }

    // A long list scrolls above the bottom area: the button stays on the page, and a choice keeps
    // where the member scrolled to.
    void aLongListScrollsAboveTheButton()
    {
        PageFixture f;
        QVERIFY(f.read());
        QStringList servers{QStringLiteral("Lirunex-Live")};
        for (int i = 1; i <= 60; ++i)
            servers.append(QStringLiteral("Lirunex-Real%1").arg(i));
        // The first read has already used the short offer, so the longer one reaches the page only
        // through the second read below.
        f.cards.offers[QStringLiteral("a1")].servers = servers;
        f.page->resize(600, 500);
        runTask(f.page->read());
        QPushButton *use = f.button(QStringLiteral("change-server-use"));
        QVERIFY(use);
        auto *scroll = f.page->findChild<QScrollArea *>(QStringLiteral("change-server-scroll"));
        QVERIFY(scroll);
        // The button must sit outside the scroll area, otherwise a list of 60 rows would push it
        // out of reach.
        QVERIFY(!scroll->isAncestorOf(use));
        QPushButton *last = f.button(QStringLiteral("change-server-Lirunex-Real60"));
        QVERIFY(scroll->isAncestorOf(last));
        // The scroll range is set when the layout is worked out, which can come after the read has
        // ended, so this polls instead of comparing once.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        // Maps the button's rectangle into page coordinates; contains() fails if even part of it
        // lies below the 500 pixel height.
        QVERIFY(f.page->rect().contains(QRect(use->mapTo(f.page.get(), QPoint(0, 0)), use->size())));
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        const int at = scroll->verticalScrollBar()->value();
        QTest::mouseClick(last, Qt::LeftButton);
        QCOMPARE(f.page->chosen(), std::optional(QStringLiteral("Lirunex-Real60")));
        QTRY_COMPARE(f.button(QStringLiteral("change-server-use"))->text(), QStringLiteral("Use Lirunex-Real60"));
        // Looked up again because a choice may replace the widgets, which would leave the earlier
        // pointers stale. The position has to survive either way.
        scroll = f.page->findChild<QScrollArea *>(QStringLiteral("change-server-scroll"));
        QCOMPARE(scroll->verticalScrollBar()->value(), at);
        use = f.button(QStringLiteral("change-server-use"));
        QVERIFY(f.page->rect().contains(QRect(use->mapTo(f.page.get(), QPoint(0, 0)), use->size())));
    }

    // The change leaves with its keys in the order the gate reads them.
    void theChangeKeepsItsKeyOrder()
    {
        PageFixture f;
        QVERIFY(f.read());
        f.page->choose(QStringLiteral("Lirunex-Demo"));
        runTask(f.page->use());
        QVERIFY(f.page->done());
        // The raw body is compared because a parsed QJsonObject sorts its keys and would hide a
        // changed order.
        const QByteArray body = f.s.server.requests(kMt5).last().body;
        QCOMPARE(body, QByteArray(R"({"action":"change_server","login":"7001","previousServer":"Lirunex-Live",)"
                                  R"("server":"Lirunex-Demo","confirm":true})"));
    }

    // A failed send must leave the page ready for another press without choosing again.
    void aFailedChangeKeepsTheChoice()
    {
        PageFixture f;
        QVERIFY(f.read());
        f.page->choose(QStringLiteral("Lirunex-Demo"));
        // Only the next POST gets the 503; the one after it falls back to the normal route and
        // succeeds.
        f.s.server.routeOnce(QStringLiteral("POST"), kMt5,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("MT5 is busy.")}}, 503));
        runTask(f.page->use());
        QVERIFY(f.page->error());
        QCOMPARE(f.texts(QStringLiteral("change-server-error")), QStringList{*f.page->error()});
        QCOMPARE(f.page->chosen(), std::optional(QStringLiteral("Lirunex-Demo")));
        QCOMPARE(f.button(QStringLiteral("change-server-use"))->text(), QStringLiteral("Use Lirunex-Demo"));
        f.cards.changedMessage = QStringLiteral("Moved to Lirunex-Demo.");
        runTask(f.page->use());
        // When the server's answer carries a message, that text becomes the done text.
        QCOMPARE(f.page->done(), std::optional(QStringLiteral("Moved to Lirunex-Demo.")));
        // One failed and one successful press make exactly two sends, so the page did not retry by
        // itself.
        QCOMPARE(f.s.server.count(QStringLiteral("POST"), kMt5), 2);
    }

    // The first row is a plain refusal with a reason and a login. The second says allowed but
    // lists no servers, which counts as not allowed; without a reason the page shows its own text,
    // and without a login it shows no account card.
    void refusalShowsTheReasonAndTheWayOut_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("card");
        QTest::newRow("with a reason") << QJsonObject{{"allowed", false}, {"servers", QJsonArray{"B"}}, {"login", "7001"},
                                                      {"reason", "A change is pending."}}
                                       << "A change is pending." << true;
        QTest::newRow("allowed, nothing to choose, no login") << QJsonObject{{"allowed", true}, {"servers", QJsonArray()}}
                                                              << "Open Trading accounts to change the account or its server."
                                                              << false;
    }
    void refusalShowsTheReasonAndTheWayOut()
    {
        QFETCH(QJsonObject, change);
        QFETCH(QString, reason);
        QFETCH(bool, card);
        PageFixture f;
        QVERIFY(f.read());
        // Queued after the fixture's first read, so it is the second read that gets the refusal
        // and has to replace the list already shown.
        f.s.server.routeOnce(QStringLiteral("GET"), kMt5, DoubleReply::json(QJsonObject{{QStringLiteral("serverChange"), change}}));
        runTask(f.page->read());
        QCOMPARE(f.texts(QStringLiteral("change-server-closed")), QStringList{QStringLiteral("The server cannot be changed here now")});
        QCOMPARE(f.texts(QStringLiteral("change-server-reason")), QStringList{reason});
        QCOMPARE(bool(f.page->findChild<QWidget *>(QStringLiteral("change-server-account"))), card);
        QTest::mouseClick(f.button(QStringLiteral("change-server-accounts")), Qt::LeftButton);
        QCOMPARE(f.accountsOpened, 1);
    }

    // One row fails on the server's side, the other brings an answer whose "servers" is text and
    // makes the parsing throw. Both must end in the same message with a way to try again.
    void aFailedReadOffersTryAgain_data()
    {
        QTest::addColumn<DoubleReply>("reply");
        QTest::newRow("server failure") << DoubleReply::json(
            QJsonObject{{QStringLiteral("error"), QStringLiteral("MT5 status is unavailable.")}}, 500);
        QTest::newRow("servers not a list") << DoubleReply::json(
            QJsonObject{{QStringLiteral("serverChange"), QJsonObject{{QStringLiteral("servers"), QStringLiteral("x")}}}});
    }
    void aFailedReadOffersTryAgain()
    {
        QFETCH(DoubleReply, reply);
        // The reply has to wait on the double before the page is built, because the page's first
        // read is the one that should fail.
        PageFixture f(false, [&](ApiServerDouble &server) { server.routeOnce(QStringLiteral("GET"), kMt5, reply); });
        QVERIFY(f.read());
        QVERIFY(!f.page->offer());
        QCOMPARE(f.texts(QStringLiteral("change-server-message-title")),
                 QStringList{QStringLiteral("Your servers could not be read")});
        QCOMPARE(f.texts(QStringLiteral("change-server-message-text")), QStringList{*f.page->error()});
        QVERIFY(!f.page->error()->isEmpty());
        QTest::mouseClick(f.button(QStringLiteral("change-server-message-action")), Qt::LeftButton);
        // The failing reply is used up, so the second attempt meets the normal route and the offer
        // appears without a new page.
        QVERIFY(spinUntil([&] { return f.page->offer().has_value(); }));
        QVERIFY(f.button(QStringLiteral("change-server-use")));
    }

    void shownOverTheWorkspaceItReloadsSlotsAndLeavesForAccounts_data()
    {
        QTest::addColumn<bool>("leave");
        QTest::newRow("change, then back to the setup") << false;
        QTest::newRow("out to Trading accounts") << true;
    }
    // Builds its own fixture instead of PageFixture, because here showChangeServerPage creates the
    // page and wires its callbacks from the store.
    void shownOverTheWorkspaceItReloadsSlotsAndLeavesForAccounts()
    {
        QFETCH(bool, leave);
        TempFolders folders;
        StoreFixture s;
        AccountRoutes accounts{s.server, QStringLiteral("m1")};
        AccountCardRoutes cards{s.server, accounts};
        accounts.addAccount(QStringLiteral("a1"), QStringLiteral("7001"), QStringLiteral("Lirunex-Live"));
        cards.offers.insert(QStringLiteral("a1"), AccountCardRoutes::Offer{QStringLiteral("Lirunex Limited"),
                                                                           {QStringLiteral("Lirunex-Demo")}, true, {}});
        s.signIn(QStringLiteral("a1"));
        QStringList opened;
        // Records the path of each tools screen that gets opened. Both rows expect none: the page
        // only reports that the member left, and opening Trading accounts is up to the caller.
        setWorkspaceScreenBuilder(WorkspaceScreen::tools, [&](const WorkspaceScreenRequest &r) -> QWidget * {
            opened.append(r.target.path);
            return new QWidget;
        });
        QWidget window;
        auto *stack = new DezPageStack(&window);
        auto *root = new QWidget;
        stack->setRoot(root);
        window.resize(600, 800);
        stack->resize(600, 800);
        window.show();
        auto forAccounts = std::make_shared<std::optional<ServerChangeClosed>>();
        RunningTask shown(noteAnswer(showChangeServerPage(root, s.store.get(), false), forAccounts));
        // The root counts as one, so the pushed page makes two.
        QCOMPARE(stack->depth(), 2);
        // Accepts both layouts: the page inside a wrapper on the stack, or the page itself as the
        // top entry.
        auto *page = stack->topPage()->findChild<ChangeServerPage *>();
        if (!page)
            page = qobject_cast<ChangeServerPage *>(stack->topPage());
        QVERIFY(page);
        QVERIFY(spinUntil([&] { return !page->loading(); }));
        if (leave) {
            for (QPushButton *b : page->findChildren<QPushButton *>(QStringLiteral("change-server-accounts")))
                if (b->isVisibleTo(page))
                    QTest::mouseClick(b, Qt::LeftButton);
            QVERIFY(shown.finish());
            // The set-up path that opened the page opens Trading accounts over itself.
            QVERIFY(*forAccounts == ServerChangeClosed({true, false}));
            QVERIFY(opened.isEmpty());
            // Nothing was changed, so the slots must not be reloaded.
            QCOMPARE(s.sent(QStringLiteral("/api/accounts/summary")), 0);
            while (stack->pop()) {
            }
            // Deferred deletes normally wait for the event loop. Sending them here removes the
            // popped pages while the store and the server double still exist.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The builder captures local variables by reference, so it has to be taken out before
            // this function returns; the other row does the same at its end.
            setWorkspaceScreenBuilder(WorkspaceScreen::tools, {});
            return;
        }
        page->choose(QStringLiteral("Lirunex-Demo"));
        runTask(page->use());
        QVERIFY(page->done());
        // The reload is expected while the page is still open, not only after it closes.
        QVERIFY(spinUntil([&] { return s.sent(QStringLiteral("/api/accounts/summary")) == 1; }));
        for (QPushButton *b : page->findChildren<QPushButton *>(QStringLiteral("change-server-message-action")))
            if (b->isVisibleTo(page))
                QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(shown.finish());
        QCOMPARE(stack->depth(), 1);
        // Back to the setup, not to Trading accounts; the setup then reads the slots once more.
        QVERIFY(*forAccounts == ServerChangeClosed({false, true}));
        QVERIFY(opened.isEmpty());
        setWorkspaceScreenBuilder(WorkspaceScreen::tools, {});
    }
};

// The test class is declared in a .cpp file, so its generated meta-object code has to be included
// after the class.
DEZ_TEST_MAIN(ChangeServerPageTest)
#include "change_server_page_test.moc"
