/*
 * Runs the workspace host as a real widget against a local server double and checks what it shows,
 * requests, opens and releases. Each widget test builds a Host fixture, adjusts its inputs, calls
 * open() and then waits until shown() reports the state it needs, because opening is a coroutine
 * that finishes in the event loop. Callbacks in the inputs record into lists on the fixture, so a
 * test can tell which way a path left the host. Coroutine helpers stand in for the account home's
 * lease: they give a store, refuse one or hold it back. Deep links, chat hooks and the running
 * platform are process-wide, so tests close, reset or restore what they touch.
 */
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "platform/deep_links.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/liquid_glass.h"
#include "kelvaro_workspace/ui/chat/chat_desktop_layer.h"
#include "kelvaro_workspace/ui/chat/chat_header_button.h"
#include "kelvaro_workspace/ui/chat/chat_list_view.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/calendar/calendar_alert_settings.h"
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/kelvaro_feed_page.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/shell/dez_menu.h"
#include "kelvaro_workspace/ui/shop/affiliates_page.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "testing/count_badge_seen.h"
#include "testing/widget_moves.h"
#include "testing/routes/activity_routes.h"
#include "testing/routes/affiliate_routes.h"
#include "testing/routes/smart_calendar_routes.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

// The macro specialises a Qt template, so it has to stand at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(dez::DezSection)

namespace {

// The fixture signs every store in as this member and also gives the id to the host, so the two
// agree unless a test changes inputs.memberId.
const QString kMember = QStringLiteral("m1");
// The hosted account: the leased store is signed in to it, and its id goes into the billing answer
// of the set-up path test.
const HostedAccount kAccount{QStringLiteral("acc-1"), QStringLiteral("5100231"), QStringLiteral("KelvaroMarkets-Live")};
// The second account of the member's list and the target of the replacement review; its login
// comes back in the review's title as "#7730118".
const HostedAccount kOther{QStringLiteral("acc-2"), QStringLiteral("7730118"), QStringLiteral("Lirunex-Live")};
// Destination and invoice together make the payment's key, here
// "billing:11111111-2222-3333-4444-555555555555", by which the host knows that the same return is
// already open.
const QString kLink =
    QStringLiteral("zuzovizize://payment/return?invoice=11111111-2222-3333-4444-555555555555&destination=billing");

// The store is taken by value, so the coroutine's frame keeps its own reference until it answers.
// A null store is passed on as null, which is how a test says that the lease has none and sends
// the host to createStore.
QCoro::Task<std::shared_ptr<DezStore>> giveStore(std::shared_ptr<DezStore> store)
{
    // This keyword makes the function a coroutine; the result reaches the host through its
    // co_await, as a real lease's answer would.
    co_return store;
}

QCoro::Task<std::shared_ptr<DezStore>> refuse()
{
    throw DezApiError(QStringLiteral("Refresh the selected account’s workspace access."), 409);
    // Never reached, but needed: without a co_return the function would be no coroutine, and the
    // error would leave at the call itself instead of being kept in the task and thrown where the
    // task is awaited.
    co_return std::shared_ptr<DezStore>();
}

// Answers once the gate is pressed: the opening waits on it meanwhile.
QCoro::Task<std::shared_ptr<DezStore>> storeOnceOpened(QAbstractButton *gate, std::shared_ptr<DezStore> store)
{
    // Suspends until the button emits clicked, so a test decides when the store comes by calling
    // gate.click().
    co_await qCoro(gate, &QAbstractButton::clicked);
    co_return store;
}

// Builds a post from name and text pairs; the values are strings only, so numbers and nested
// objects need a QJsonObject written out. Fields left out are absent, not empty.
QJsonObject post(std::initializer_list<std::pair<const char *, QString>> fields)
{
    QJsonObject out;
    for (const auto &[key, value] : fields)
        out.insert(QLatin1String(key), value);
    return out;
}

// The object is copied into the coroutine's frame, so a caller may pass a temporary.
QCoro::Task<QJsonObject> giveControls(QJsonObject controls)
{
    co_return controls;
}

QCoro::Task<QJsonObject> failingControls()
{
    throw DezApiError(QStringLiteral("Server unavailable"), 503);
    // Makes this a coroutine, so the 503 arrives at the review's co_await and not while the review
    // is still calling the function.
    co_return QJsonObject();
}

// A workspace host over the server double, with a store of the lease and stores it may make.
struct Host {
    // Wires a complete set of inputs that a test may change before open(). The lambdas capture
    // this, so a Host has to stay at one address and outlive the widget made from it.
    Host()
    {
        accounts.addAccount(kAccount.id, kAccount.login, kAccount.server);
        accounts.addAccount(kOther.id, kOther.login, kOther.server);
        leased = makeStore(kAccount.id);
        inputs.memberId = kMember;
        inputs.account = kAccount;
        inputs.accounts = {kAccount, kOther};
        // Reads the flag at each call, so a test can withdraw permission after the workspace has
        // opened, simply by setting allowed to false.
        inputs.actionAllowed = [this] { return allowed; };
        // The three path callbacks write to three lists. A test can therefore tell a route opened
        // by the host (routed) from a move it merely reports (shownPaths) and from a refresh
        // followed by an opening (reopened).
        inputs.onOpenRoute = [this](const QString &path) { routed.append(path); };
        inputs.onPathChanged = [this](const QString &path) { shownPaths.append(path); };
        inputs.refreshAndOpen = [this](const QString &path) { reopened.append(path); };
        // Looks up leased when called, not when wired, and hands out the same store each time, so
        // a retry receives the store the test already holds.
        inputs.storeFor = [this] { return giveStore(leased); };
        // Keeps a second reference to the store made for a review, so its disposal can still be
        // checked after the host has let go. It stays null until a review asks for a store, which
        // is how a test proves that a refusal came earlier.
        inputs.createReviewStore = [this](HostedAccount account, std::function<bool()>) {
            reviewStore = makeStore(account.id);
            return giveStore(reviewStore);
        };
    }
    // Makes a store with an HTTP client of its own and a vault and preferences held in memory, so
    // nothing stored by one store reaches another. All of them talk to the fixture's server, which
    // counts their requests together.
    std::shared_ptr<DezStore> makeStore(const QString &accountId)
    {
        DezApiOptions options;
        options.origin = fixture.server.origin();
        auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                            std::move(options));
        auto store = std::make_shared<TestStore>(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                                 std::make_shared<NoResearchCache>());
        // Signed in as kMember whatever inputs.memberId says: a host opened with another member id
        // therefore holds a store that is not that member's.
        store->signIn(QJsonObject{{QStringLiteral("id"), kMember}}, accountId);
        return store;
    }
    // The widget gets a copy of the inputs, so later changes to x.inputs reach it only through
    // setInputs(); state the lambdas read, such as allowed, still takes effect. The fixture owns
    // the widget, and the returned pointer is good until host.reset(). At 1200 by 800 the shell
    // takes its desktop layout.
    RaduvideWorkspace *open()
    {
        host = std::make_unique<RaduvideWorkspace>(inputs);
        host->resize(1200, 800);
        return host.get();
    }
    // Counts GET requests only; a test that looks for a PATCH asks the server itself.
    int sent(const QString &path) const { return fixture.server.count(QStringLiteral("GET"), path); }

    // Declared first because the initializers of accounts and views below take its server, and
    // members are built in the order of their declaration.
    StoreFixture fixture;
    AccountRoutes accounts{fixture.server, kMember};
    WorkspaceHostRoutes views{fixture.server, accounts};
    std::shared_ptr<DezStore> leased;
    std::shared_ptr<DezStore> reviewStore;
    bool allowed = true;
    QStringList routed;
    QStringList shownPaths;
    QStringList reopened;
    RaduvideWorkspaceInputs inputs;
    // Last, so it is destroyed first: the widget goes while the stores, the recording lists and
    // the server it refers to still exist.
    std::unique_ptr<RaduvideWorkspace> host;
};

} // namespace

// QtTest runs each private slot as a test in this order. A slot whose name ends in _data is not a
// test: it fills the table for the slot named before the suffix, which then runs once for each
// row.
class WorkspaceHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsTurnIntoPaths_data();
    void sectionsTurnIntoPaths();
    void aSharedPostIsTitledByItsText_data();
    void aSharedPostIsTitledByItsText();
    void opensTheLeasedStoreAndReadsTheAccountViews();
    void withoutAnAccountNothingIsReadAtOpening();
    void theHostStartsChatAndTheHeaderShowsItsBadge();
    void thePhoneDocksChatPlaceWearsTheOneBadge();
    void theMenusChatsRowWearsTheOneBadge();
    void chatOnLendsTheFeedItsShareHook();
    void aChatNoticeOpensItsConversationOverTheShell();
    void aConversationChosenInThePanelOpensOverTheShell();
    void messagingAMemberBringsTheirWindowOutFromUnderPages();
    void theOpeningShowsTheStartupSplashUntilTheStoreComes();
    void aRefusedOpeningOffersARetry();
    void aStoreTheHostMadeItselfIsReleasedWithIt();
    void aStoreMadeAfterTheHostWentIsReleased();
    void aPaymentReturnOpensOncePerInvoiceAtATime();
    void thePaymentPageOpensItsPathThroughTheAccountHome();
    void aPaymentReturnOpensOverTheSetUpPathToo();
    void theHostBuildsOnlyItsOwnPages();
    void theBankDetailsPageTakesTheWorkspacesAppBar();
    void theShellIsMadeInItsPlaceUnderTheNavigator();
    void theShellDrawsTheMembersGlassLevel();
    void theSmartCalendarOpensInTheShellWithTheMembersAlertSwitches();
    void pathsWithoutAScreenOfTheirOwnAreToolsPages();
    void theFeedOpensInTheShellAsLiveCards();
    void theStudioPaneBesideTheTerminalClosesFromItsOwnBar();
    void aSocialNoticeOpensItsPostOverTheShell();
    void aPostLinkInChatOpensThePostOverTheShell();
    void theReplacementReviewRunsOnItsOwnStoreAndReleasesIt();
    void theReplacementReviewRefusesAnotherAccountOrMember();
    void aTressaneReviewThatCannotReadSaysSo();
    void theTressaneReviewStartsOnOpenOnlyWhileEntriesAreOff_data();
    void theTressaneReviewStartsOnOpenOnlyWhileEntriesAreOff();
    void aChartAlertOfTheTerminalShowsAsTheWorkspacesToast();
};

void WorkspaceHostTest::sectionsTurnIntoPaths_data()
{
    QTest::addColumn<std::optional<DezSection>>("section");
    QTest::addColumn<QString>("path");
    QTest::newRow("smart calendar") << std::optional(DezSection::smartCalendar) << "/app/smart-calendar";
    // In this row and the next two the path does not follow from the section's name, so a path
    // made up from the name would fail here.
    QTest::newRow("trade") << std::optional(DezSection::trade) << "/app/bots";
    QTest::newRow("connection") << std::optional(DezSection::connection) << "/app/automation";
    QTest::newRow("profile") << std::optional(DezSection::profile) << "/app/account";
    // An empty optional has no entry in the page table and falls back to the overview.
    QTest::newRow("none") << std::optional<DezSection>() << "/app/overview";
}

void WorkspaceHostTest::sectionsTurnIntoPaths()
{
    QFETCH(std::optional<DezSection>, section);
    QFETCH(QString, path);
    QCOMPARE(raduvidePath(section), path);
    // An empty optional cannot be dereferenced, so the table is checked only for a real section.
    // at() throws when the section has no row, which fails the test instead of comparing with an
    // empty path.
    if (section)
        QCOMPARE(raduvidePages().at(*section).second, path);
}

void WorkspaceHostTest::aSharedPostIsTitledByItsText_data()
{
    QTest::addColumn<QJsonObject>("post");
    QTest::addColumn<QString>("title");
    // 30 + 1 + 50 = 81 characters, one over the limit. The only space is at position 30, too early
    // to be worth cutting at, so the expected title is the first 80 characters, in the middle of
    // the second word, and an ellipsis.
    const QString at30 = QString(30, u'a') + u' ' + QString(50, u'b');
    // 50 + 1 + 40 = 91 characters. The space at position 50 is late enough to cut there, so the
    // title is the 50 letters before it and an ellipsis. With the row above this fixes the turning
    // point somewhere after 30 and no later than 50.
    const QString at50 = QString(50, u'a') + u' ' + QString(40, u'b');
    // The title wins over the body and loses its outer white space.
    QTest::newRow("trimmed title") << post({{"title", QStringLiteral("  Gold  ")}, {"body", QStringLiteral("ignored")}}) << "Gold";
    QTest::newRow("nothing at all") << QJsonObject() << "Post";
    // A body of spaces counts as empty, so the choice moves on to the author.
    QTest::newRow("only an author") << post({{"body", QStringLiteral("   ")}, {"author", QStringLiteral("Dara")}}) << "Post by Dara";
    QTest::newRow("white space runs") << post({{"body", QStringLiteral(" Gold\n\n  breaks\tout ")}}) << "Gold breaks out";
    // Exactly at the limit nothing is cut and no ellipsis is added; the ellipsis of the longer
    // rows comes on top of the 80 characters.
    QTest::newRow("80 characters") << post({{"body", QString(80, u'x')}}) << QString(80, u'x');
    QTest::newRow("81, its space at 30") << post({{"body", at30}}) << at30.left(80) + u'…';
    QTest::newRow("91, its space at 50") << post({{"body", at50}}) << QString(50, u'a') + u'…';
    // 81 characters in 82 UTF-16 units: the emoji is the 80th character and stays whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x9A\x80");
    QTest::newRow("an emoji at the cut") << post({{"body", QString(79, u'a') + emoji + u'b'}})
                                         << QString(79, u'a') + emoji + u'…';
    // 80 characters but 81 UTF-16 units, so a limit measured with QString::size() would cut this
    // title and fail the row.
    QTest::newRow("80 characters with an emoji") << post({{"body", QString(79, u'a') + emoji}})
                                                 << QString(79, u'a') + emoji;
}

void WorkspaceHostTest::aSharedPostIsTitledByItsText()
{
    // This local variable hides the helper function post() for the rest of the slot.
    QFETCH(QJsonObject, post);
    QFETCH(QString, title);
    QCOMPARE(sharedPostTitle(post), title);
}

void WorkspaceHostTest::opensTheLeasedStoreAndReadsTheAccountViews()
{
    Host x;
    // Stops here when the server double could not start; otherwise each wait below would run to
    // its timeout and point at the wrong cause.
    QVERIFY(x.fixture.started);
    // The history section is the shell's tab 2, which is checked after opening and again after the
    // rebuild.
    x.inputs.section = DezSection::history;
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QCOMPARE(host->store(), x.leased);
    // The store came from storeFor, so the host must not count it as its own; this decides whether
    // it is disposed with the widget.
    QVERIFY(!host->ownsStore());
    QVERIFY(host->activity());
    QCOMPARE(host->shell()->tab(), 2);
    // The account reads go out after the shell is shown, hence the waiting form. The expected
    // count is one request for each view, not at least one.
    QTRY_COMPARE(x.sent(QStringLiteral("/api/billing")), 1);
    QTRY_COMPARE(x.sent(QStringLiteral("/api/tressane")), 1);
    QTRY_VERIFY(x.leased->resource(QStringLiteral("billing"))->data());
    // The activity's inbox opens the notifications page through the account home.
    host->activity()->onOpenInbox();
    QCOMPARE(x.routed, QStringList{QStringLiteral("/app/notifications")});
    // A moved member is told to the account home; a rebuild with a new request shows the section again.
    host->shell()->select(1);
    // Choosing a tab in the shell goes to onPathChanged and not to onOpenRoute, so routed keeps
    // its single entry.
    QCOMPARE(x.shownPaths, QStringList{QStringLiteral("/app/positions")});
    RaduvideWorkspaceInputs again = x.inputs;
    // The section is still history, as at opening; the changed request number is what asks for it
    // again. The member stood on tab 1, so the rebuild has to bring back tab 2.
    again.pathRequest = 1;
    host->setInputs(again);
    QCOMPARE(host->shell()->tab(), 2);
    x.host.reset();
    QVERIFY(!x.leased->disposed()); // the lease's store stays with the lease
}

void WorkspaceHostTest::theHostStartsChatAndTheHeaderShowsItsBadge()
{
    Host x;
    addChatRoutes(x.fixture.server, demoChat(kMember, QStringLiteral("Me"), 1000000000));
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // A QPointer turns null when the controller is deleted, which lets the end of the test see
    // that it went with the workspace.
    QPointer<ChatController> chat(host->chat());
    QVERIFY(chat);
    QTRY_VERIFY(chat->enabled());
    // Chat works on the leased store itself, so it shares that store's sign-in and needs no second
    // one.
    QCOMPARE(chat->store(), x.leased.get());
    QCOMPARE(x.sent(QStringLiteral("/api/chat")), 1);
    // Every view below the host finds the controller.
    QCOMPARE(ChatScope::read(host->shell()), chat.data());
    ChatHeaderButton *button = host->shell()->chatButton();
    QTRY_VERIFY(button->isVisible());
    QCOMPARE(button->toolTip(), QStringLiteral("4 unread in Chats"));
    button->click();
    // Whether the panel is open is state of the controller, not of the button; the button toggles
    // it and the layer follows.
    QVERIFY(chat->panelOpen());
    // The panel over the page area shows the conversation list; the button closes it again.
    auto *layer = host->shell()->findChild<ChatDesktopLayer *>();
    QVERIFY(layer && layer->isVisible());
    QVERIFY(layer->list() && layer->list()->isVisible());
    QCOMPARE(layer->list()->controller(), chat.data());
    button->click();
    QVERIFY(!chat->panelOpen());
    QVERIFY(!layer->isVisible());
    x.host.reset();
    QVERIFY(!chat); // ended with the workspace
    QVERIFY(!x.leased->disposed());
}

// On a phone the dock's Chat place counts the unread messages with the badge of the header's chat button.
void WorkspaceHostTest::thePhoneDocksChatPlaceWearsTheOneBadge()
{
    // Set before the Host is made, so the workspace is built as a phone's from the start. The
    // platform is one value for the whole process, hence the guard that follows.
    setRunningPlatformForTesting(DezPlatform::android);
    // Runs on every way out, including the early return of a failed check. It is declared before
    // the Host, so the widget is already gone when the desktop platform comes back.
    const auto restore = qScopeGuard([] {
        setRunningPlatformForTesting(std::nullopt);
        setWideTouchLayout(false);
    });
    Host x;
    addChatRoutes(x.fixture.server, demoChat(kMember, QStringLiteral("Me"), 1000000000));
    auto *host = x.open();
    host->resize(390, 844);
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QPointer<ChatController> chat(host->chat());
    QTRY_VERIFY(chat && chat->enabled() && chat->unread() > 0);
    // Taken once, so the grabbed image and the failure message speak of the same number.
    const qint64 unread = chat->unread();
    QTRY_VERIFY(host->shell()->phoneLayout() && host->shell()->dock());
    QAbstractButton *place = nullptr;
    // places().value(3) gives null while there is no such entry, and the conditions after it are
    // then not evaluated, so the wait can repeat until the dock has been filled.
    QTRY_VERIFY((place = host->shell()->dock()->places().value(3)) && place->text() == u"Chat" && place->isVisible());
    QVERIFY2(kitCountBadgeIn(place->grab().toImage(), unread),
             qPrintable(QStringLiteral("the Chat place shows no kit badge of %1").arg(unread)));
    x.host.reset();
}

// The Dez menu's Chats row counts with the badge of the header's chat button, at its own size.
void WorkspaceHostTest::theMenusChatsRowWearsTheOneBadge()
{
    Host x;
    addChatRoutes(x.fixture.server, demoChat(kMember, QStringLiteral("Me"), 1000000000));
    auto *host = x.open();
    host->show();
    // The menu is opened by a real mouse click, which needs a window that is already on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(host));
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QPointer<ChatController> chat(host->chat());
    QTRY_VERIFY(chat && chat->enabled() && chat->unread() > 0);
    QWidget *brand = host->shell()->frame()->header()->brand();
    QTest::mouseClick(brand, Qt::LeftButton, {}, brand->rect().center());
    DezMenu *menu = nullptr;
    QTRY_VERIFY((menu = host->findChild<DezMenu *>()));
    QWidget *row = menu->row(QStringLiteral("chat-menu-entry"));
    QVERIFY(row);
    // A row without a width has not been laid out yet, and grabbing it would give no picture to
    // look for the badge in.
    QTRY_VERIFY(row->isVisible() && row->width() > 0);
    QVERIFY2(kitCountBadgeIn(row->grab().toImage(), chat->unread()),
             qPrintable(QStringLiteral("the Chats row shows no kit badge of %1").arg(chat->unread())));
    // The menu is closed before the workspace is destroyed, with an empty result since nothing was
    // chosen.
    closeDezPanel(menu, QVariant());
    x.host.reset();
}

void WorkspaceHostTest::chatOnLendsTheFeedItsShareHook()
{
    Host x;
    // Kept as a reference: the test changes the server's answer later through routes.home, and the
    // next refresh reads the change.
    ChatRoutes &routes = addChatRoutes(x.fixture.server, demoChat(kMember, QStringLiteral("Me"), 1000000000));
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QTRY_VERIFY(host->chat()->enabled());
    QVERIFY(feedShareToChat());
    QVERIFY(memberChatOpener() && feedChatOpener());
    QVERIFY(host->chatHooks());
    // The hook is removed only for the owner that installed it. The fixture's address serves as a
    // foreign owner here, so the call must change nothing; this lets one host go without taking
    // away the hook of another.
    removeFeedShareToChat(&x); // another owner's removal leaves the host's hook
    QVERIFY(feedShareToChat());

    // The feed hands over a post: the sheet opens with the post's title.
    feedShareToChat()(host, post({{"id", QStringLiteral("post-9")}, {"body", QStringLiteral(" Gold  broke\nout ")}}));
    QDialog *dialog = nullptr;
    // The share sheet is a window of its own, so it is looked for among the top-level widgets by
    // its object name, again and again until it is visible.
    QTRY_VERIFY((dialog = qobject_cast<QDialog *>(
                     [] {
                         for (QWidget *top : QApplication::topLevelWidgets()) {
                             if (top->objectName() == u"share-to-chat" && top->isVisible())
                                 return top;
                         }
                         // The cast gives both return statements the type QWidget *; a plain
                         // nullptr would have another type, and the lambda's return type could not
                         // be deduced.
                         return static_cast<QWidget *>(nullptr);
                     }())));
    QCOMPARE(dialog->findChild<DezText *>(QStringLiteral("share-post-title"))->text(), QStringLiteral("Gold broke out"));
    dialog->reject();

    // Chat off: the hook goes; on again: it comes back; the host goes: it goes with it.
    routes.home.insert(QStringLiteral("enabled"), false);
    // runTask() drives the refresh to its end, so the hooks can be checked at once on the lines
    // after it.
    runTask(host->chat()->refresh());
    QVERIFY(!host->chat()->enabled());
    QVERIFY(!feedShareToChat());
    QVERIFY(!memberChatOpener() && !feedChatOpener());
    routes.home.insert(QStringLiteral("enabled"), true);
    runTask(host->chat()->refresh());
    QVERIFY(feedShareToChat());
    QVERIFY(memberChatOpener());
    x.host.reset();
    QVERIFY(!feedShareToChat());
    QVERIFY(!memberChatOpener() && !feedChatOpener());
}

void WorkspaceHostTest::aChatNoticeOpensItsConversationOverTheShell()
{
    Host x;
    addChatRoutes(x.fixture.server, demoChat(kMember, QStringLiteral("Me"), 1000000000));
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QTRY_VERIFY(host->chat()->enabled());
    // The notice's data names both the chat and the peer. The result true says that the
    // conversation could be opened.
    QVERIFY(host->activity()->openConversation(QJsonObject{{QStringLiteral("chat"), QStringLiteral("1")},
                                                           {QStringLiteral("peer"), QStringLiteral("ana-lopez")}}));
    // On the desktop the conversation is a window of the chat layer over the shell.
    ChatWindow *window = nullptr;
    // The object name ends in the thread's key, "peer:" and the member's handle, so this finds the
    // window of this very conversation.
    QTRY_VERIFY((window = host->findChild<ChatWindow *>(QStringLiteral("chat-window-peer:ana-lopez"))));
    QVERIFY(window->isVisible());
    ChatThreadView *view = window->view();
    QCOMPARE(view->thread()->key(), QStringLiteral("peer:ana-lopez"));
    QCOMPARE(window->findChild<DezText *>(QStringLiteral("chat-header-title"))->text(), QStringLiteral("Ana Lopez"));
    // A conversation in a desktop window is listed in threads() but is not the controller's shown
    // thread, which stays empty here.
    QVERIFY(!host->chat()->shownThread());
    QTRY_VERIFY(view->findChild<QWidget *>(QStringLiteral("chat-message-7")));
    // "Close chat" ends it.
    window->findChild<QToolButton *>(QStringLiteral("chat-window-close"))->click();
    // Closing ends the thread at once, while its view is removed a little later, so only the next
    // check waits.
    QVERIFY(host->chat()->threads().isEmpty());
    QTRY_VERIFY(!host->findChild<ChatThreadView *>());
}

void WorkspaceHostTest::aConversationChosenInThePanelOpensOverTheShell()
{
    Host x;
    addChatRoutes(x.fixture.server, demoChat(kMember, QStringLiteral("Me"), 1000000000));
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QTRY_VERIFY(host->chat()->enabled());
    host->shell()->chatButton()->click();
    auto *layer = host->shell()->findChild<ChatDesktopLayer *>();
    QVERIFY(layer && layer->list());
    ChatListItem *ana = nullptr;
    QTRY_VERIFY((ana = layer->list()->findChild<ChatListItem *>(QStringLiteral("chat-item-peer:ana-lopez"))));
    QTest::mouseClick(ana, Qt::LeftButton, {}, ana->rect().center());
    QTRY_VERIFY(layer->windows().size() == 1);
    QCOMPARE(layer->windows().constFirst()->view()->thread()->key(), QStringLiteral("peer:ana-lopez"));
    QVERIFY(layer->windows().constFirst()->isVisible());
    // Choosing a conversation closes the panel, so the new window is not left beside an open list.
    QVERIFY(!host->chat()->panelOpen());
    QVERIFY(!host->chat()->shownThread());
}

namespace {
QCoro::Task<> pushPage(DezPageStack *navigator, DezRoute route)
{
    // The route is a parameter by value and lives in this coroutine's frame, so it stays valid
    // however long the page is open, after the caller's statement has ended.
    co_await navigator->push(std::move(route)); // what the page is closed with is not needed
}
} // namespace

void WorkspaceHostTest::messagingAMemberBringsTheirWindowOutFromUnderPages()
{
    Host x;
    addChatRoutes(x.fixture.server, demoChat(kMember, QStringLiteral("Me"), 1000000000));
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QTRY_VERIFY(host->chat()->enabled());
    QVERIFY(memberChatOpener());
    // A page over the shell (a profile, say) covers the chat layer.
    DezPageStack *navigator = DezPageStack::of(host->shell());
    QVERIFY(navigator);
    QPointer<QWidget> page;
    // The builder runs when the page is pushed, not here, and keeps what it built in the test's
    // QPointer. That pointer serves as the context below and does not dangle when the page is
    // taken away.
    startDetached(pushPage(navigator, workspacePageRoute(host->shell(), [&page]() -> QWidget * {
                               page = new QWidget;
                               return page;
                           })));
    QTRY_VERIFY(page);
    // The shell counts as a page of the stack, so one page over it makes two.
    QCOMPARE(navigator->depth(), 2);

    memberChatOpener()(page, QStringLiteral("tom-chan"));
    auto *layer = host->shell()->findChild<ChatDesktopLayer *>();
    // The window belongs to a layer inside the shell, so it would stay hidden under the page; the
    // opener takes the stack back to the shell first. The page passed as context is itself among
    // those removed.
    QTRY_COMPARE(navigator->depth(), 1);
    QCOMPARE(layer->windows().size(), 1);
    QCOMPARE(layer->windows().constFirst()->thread()->key(), QStringLiteral("peer:tom-chan"));
    QVERIFY(layer->windows().constFirst()->isVisible());

    // Someone the chat server does not know: its sentence, and nothing opens.
    memberChatOpener()(host->shell(), QStringLiteral("ghost"));
    BriefNotice *notice = nullptr;
    QTRY_VERIFY((notice = host->window()->findChild<BriefNotice *>(QStringLiteral("chat-notice"))) && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("Conversation not found."));
    // Still only the conversation opened before: the refused name must not leave an empty thread
    // behind.
    QCOMPARE(host->chat()->threads().size(), 1);

    // A mention names a conversation of the inbox: it opens as the newest window.
    feedChatOpener()(QString(), QStringLiteral("ana-lopez"));
    // The opener works without a chat id: the first argument is empty and the handle alone finds
    // the conversation. Windows are kept in the order of opening, so the newest is the last.
    QTRY_COMPARE(layer->windows().size(), 2);
    QCOMPARE(layer->windows().constLast()->thread()->key(), QStringLiteral("peer:ana-lopez"));
    QVERIFY(!host->chat()->shownThread());
}

void WorkspaceHostTest::withoutAnAccountNothingIsReadAtOpening()
{
    Host x;
    // The account is optional, and a host without one still opens its shell; only the reads made
    // for an account are left out.
    x.inputs.account.reset();
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QCoreApplication::sendPostedEvents(); // reads queued at opening would have started now
    QCOMPARE(x.sent(QStringLiteral("/api/billing")), 0);
    QCOMPARE(x.sent(QStringLiteral("/api/tressane")), 0);
}

void WorkspaceHostTest::theOpeningShowsTheStartupSplashUntilTheStoreComes()
{
    Host x;
    QPushButton gate;
    x.inputs.storeFor = [&x, &gate] { return storeOnceOpened(&gate, x.leased); };
    auto *host = x.open();
    host->show();
    // Checked without waiting: the opening is suspended on the button, so no shell can have
    // replaced the splash yet.
    QCOMPARE(host->shown(), RaduvideWorkspace::Shown::splash);
    auto *splash = host->findChild<DezStartupSplash *>();
    QVERIFY(splash && splash->isVisible());
    QCOMPARE(splash->status(), RaduvideWorkspace::kOpening);
    gate.click();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // The shell is reported as shown before the splash has been deleted, so its absence has to be
    // waited for.
    QTRY_VERIFY(!host->findChild<DezStartupSplash *>());
}

void WorkspaceHostTest::aRefusedOpeningOffersARetry()
{
    Host x;
    bool refusing = true;
    // The host calls storeFor anew on each attempt, so flipping the captured flag turns the same
    // function from refusing to answering, and the retry succeeds without new inputs.
    x.inputs.storeFor = [&x, &refusing] { return refusing ? refuse() : giveStore(x.leased); };
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::failure);
    auto *text = host->findChild<DezText *>(QStringLiteral("host-failure-text"));
    QVERIFY(text);
    QCOMPARE(text->text(), RaduvideWorkspace::kOpenFailed);
    auto *retry = host->findChild<QPushButton *>(QStringLiteral("host-retry"));
    QCOMPARE(retry->text(), RaduvideWorkspace::kRetry);
    QVERIFY(!retry->icon().isNull()); // whatever icons the desktop has
    refusing = false;
    retry->click();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
}

void WorkspaceHostTest::aStoreTheHostMadeItselfIsReleasedWithIt()
{
    Host x;
    std::shared_ptr<DezStore> made;
    // A null store from the lease is not a failure: the host goes on to createStore, and what
    // comes from there is its own.
    x.inputs.storeFor = [] { return giveStore(nullptr); };
    x.inputs.createStore = [&x, &made] {
        made = x.makeStore(kAccount.id);
        return giveStore(made);
    };
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QCOMPARE(host->store(), made);
    QVERIFY(host->ownsStore());
    x.host.reset();
    // The test still holds a reference, so the store has not been destroyed; the host must have
    // disposed of it explicitly, and dropping its pointer would not be enough.
    QVERIFY(made->disposed());
}

void WorkspaceHostTest::aStoreMadeAfterTheHostWentIsReleased()
{
    Host x;
    std::shared_ptr<DezStore> made;
    x.inputs.storeFor = [] { return giveStore(nullptr); };
    x.inputs.createStore = [&x, &made] {
        made = x.makeStore(kAccount.id);
        return giveStore(made);
    };
    // The widget still exists in this test; what has gone is the permission, which the host has to
    // ask for again once the awaited store arrives. A store that comes too late has no other
    // owner, so the host must release it.
    x.allowed = false; // the account home moved on while the store was made
    auto *host = x.open();
    QTRY_VERIFY(made);
    QTRY_VERIFY(made->disposed());
    // The late result is dropped quietly: it leads neither to the shell nor to the failure view.
    QCOMPARE(host->shown(), RaduvideWorkspace::Shown::splash);
}

void WorkspaceHostTest::aPaymentReturnOpensOncePerInvoiceAtATime()
{
    Host x;
    // Counts the pages built, while given keeps the hooks of the latest one, so the test can act
    // in the page's place and call close().
    int built = 0;
    PaymentReturnPageHooks given;
    x.inputs.paymentReturnPage = [&built, &given](const PaymentReturn &payment, PaymentReturnPageHooks hooks) {
        ++built;
        given = hooks;
        auto *page = new QWidget;
        page->setObjectName(payment.key());
        return page;
    };
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // A link that is no payment return passes without building anything.
    DeepLinks::instance().deliver({QStringLiteral("https://example.com/not-a-payment")});
    DeepLinks::instance().deliver({kLink});
    DeepLinks::instance().deliver({kLink});
    // The second delivery carries the key of the page already open and is ignored, so three links
    // have built one page. The count is compared at once, as a link is handled while it is
    // delivered.
    QCOMPARE(built, 1);
    QCOMPARE(host->paymentKey().value_or(QString()), QStringLiteral("billing:11111111-2222-3333-4444-555555555555"));
    given.close();
    // The key goes only after the page has been taken away, hence the wait; until then the same
    // invoice would still count as open.
    QTRY_VERIFY(!host->paymentKey());
    DeepLinks::instance().deliver({kLink});
    QCOMPARE(built, 2);
    // Nothing opens while the workspace is not the account home's current one.
    given.close();
    QTRY_VERIFY(!host->paymentKey());
    x.allowed = false;
    DeepLinks::instance().deliver({kLink});
    // The invoice is free again here, so the refused permission alone keeps the count at 2.
    QCOMPARE(built, 2);
}

// A member who pays for the membership from the set-up path comes back to it through the link.
void WorkspaceHostTest::aPaymentReturnOpensOverTheSetUpPathToo()
{
    Host x;
    // The billing view is put into the store before opening: with the account listed there as not
    // connected, the host shows the set-up path instead of the shell.
    x.leased->updateResource(QStringLiteral("billing"),
                             QJsonObject{{QStringLiteral("accounts"),
                                          QJsonArray{QJsonObject{{QStringLiteral("id"), kAccount.id}, {QStringLiteral("connected"), 0}}}}});
    int built = 0;
    x.inputs.paymentReturnPage = [&built](const PaymentReturn &, PaymentReturnPageHooks) {
        ++built;
        return new QWidget;
    };
    auto *host = x.open();
    QTRY_VERIFY(host->setupPathView());
    DeepLinks::instance().deliver({kLink});
    QCOMPARE(built, 1);
    auto *navigator = DezPageStack::of(host->setupPathView());
    QVERIFY(navigator);
    // The set-up path has a page stack of its own, as the shell does; the payment page is pushed
    // over it, making two.
    QTRY_COMPARE(navigator->depth(), 2);
}

void WorkspaceHostTest::thePaymentPageOpensItsPathThroughTheAccountHome()
{
    Host x;
    PaymentReturnPageHooks given;
    x.inputs.paymentReturnPage = [&given](const PaymentReturn &, PaymentReturnPageHooks hooks) {
        given = hooks;
        return new QWidget;
    };
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    DeepLinks::instance().deliver({kLink});
    auto *navigator = DezPageStack::of(host->shell());
    QTRY_COMPARE(navigator->depth(), 2);
    given.open(QStringLiteral("/app/billing"));
    // The payment page is removed before the path is opened, so the stack is already back at the
    // shell when the account home takes over.
    QCOMPARE(navigator->depth(), 1);
    // The path goes to refreshAndOpen, not to onOpenRoute, so the account is read again after the
    // payment before its page is shown.
    QCOMPARE(x.reopened, QStringList{QStringLiteral("/app/billing")});
    QTRY_VERIFY(!host->paymentKey());
}

void WorkspaceHostTest::theHostBuildsOnlyItsOwnPages()
{
    Host x;
    QStringList asked;
    x.inputs.hostPages = [&asked](QWidget *, const QString &path) -> QWidget * {
        asked.append(path);
        return new QWidget;
    };
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // The path is handed to the page builder whole, with its query, so the page can find the event
    // it names.
    host->shell()->openDesktop(QStringLiteral("Smart Calendar"), QStringLiteral("/app/smart-calendar?event=e7"));
    host->shell()->select(2);
    host->shell()->openDesktop(QStringLiteral("My Account"), QStringLiteral("/app/account"));
    // Choosing tab 2 in between left no entry: the tabs do not ask hostPages, only the pages
    // opened by path do.
    QCOMPARE(asked, (QStringList{QStringLiteral("/app/smart-calendar?event=e7"), QStringLiteral("/app/account")}));
}

// The payout bank details, opened from the Affiliates page, are pushed over the shell and head
// themselves as every pushed page does: the kit's app bar, whose back chevron leads back.
void WorkspaceHostTest::theBankDetailsPageTakesTheWorkspacesAppBar()
{
    Host x;
    addAffiliateRoutes(x.fixture.server, demoAffiliates(QDateTime::currentMSecsSinceEpoch()));
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    host->shell()->openDesktop(QStringLiteral("Affiliates"), QStringLiteral("/app/affiliates"));
    QPushButton *open = nullptr;
    QTRY_VERIFY((open = host->shell()->findChild<QPushButton *>(QStringLiteral("affiliates-bank"))) && open->isVisible());
    open->click();
    DezPageStack *navigator = DezPageStack::of(host->shell());
    // The page may be on the stack itself or inside a wrapper pushed for it, so either counts.
    QTRY_VERIFY(qobject_cast<BankDetailsPage *>(navigator->topPage()) || navigator->topPage()->findChild<BankDetailsPage *>());
    auto *bank = navigator->topPage()->findChild<PageAppBar *>();
    QVERIFY2(bank, "the bank details page heads itself without the workspace's app bar");
    QCOMPARE(bank->titleText()->text(), QStringLiteral("Payout bank details"));
    QToolButton *back = bank->backButton();
    QVERIFY(back);
    QTRY_VERIFY(back->isVisible());
    QVERIFY(back->text().isEmpty() && !back->icon().isNull()); // the kit's chevron, not a typed arrow
    QCOMPARE(back->toolTip(), QStringLiteral("Back"));
    back->click();
    // The back button removes the page, so the top is the very shell from before, with the
    // Affiliates page still in it.
    QTRY_COMPARE(navigator->topPage(), host->shell());
    QVERIFY(host->shell()->findChild<AffiliatesPage *>()->isVisible());
}

void WorkspaceHostTest::theShellIsMadeInItsPlaceUnderTheNavigator()
{
    // A shell made whole and moved in afterwards is styled again, every widget of it.
    Host x;
    // Has to exist before open(), since the shell is made during the opening; it is stopped before
    // its count is read.
    WidgetMoves<OriginalDezShell> shells;
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    shells.stop();
    QCOMPARE(shells.moves, 0);
    DezPageStack *navigator = DezPageStack::of(host->shell());
    QVERIFY(navigator);
    QCOMPARE(navigator->objectName(), QStringLiteral("host-navigator"));
    QCOMPARE(navigator->topPage(), host->shell());
}

void WorkspaceHostTest::theShellDrawsTheMembersGlassLevel()
{
    Host x;
    // The level is set before opening, so the first scope around the shell must already carry it.
    x.leased->setGlassLevel(glassClear);
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    QVERIFY(host->shell());
    auto scope = LiquidGlassScope::of(host->shell());
    QVERIFY(scope);
    QCOMPARE(scope->level, int(glassClear));
    // A level chosen later reaches the shell without a new one.
    QPointer<OriginalDezShell> shell(host->shell());
    x.leased->setGlassLevel(glassSolid);
    QTRY_COMPARE(LiquidGlassScope::of(shell)->level, int(glassSolid));
    // The same object as before the change: a new glass level is taken over in place, so the
    // member's open pages are kept.
    QCOMPARE(host->shell(), shell.data());
    QVERIFY(dockGlassFor(shell, false).solid);
}

void WorkspaceHostTest::theSmartCalendarOpensInTheShellWithTheMembersAlertSwitches()
{
    Host x;
    SmartCalendarRoutes calendar(x.fixture.server);
    calendar.setAnswer(demoSmartCalendar(QDateTime::currentMSecsSinceEpoch()));
    addActivityRoutes(x.fixture.server, {});
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // The event named in the query gets the focus once the calendar's data has arrived, which is
    // what the wait for its title checks.
    host->shell()->openDesktop(QStringLiteral("Smart Calendar"), QStringLiteral("/app/smart-calendar?event=usd-claims"));
    auto *page = host->findChild<SmartCalendarPage *>();
    QVERIFY(page);
    QCOMPARE(page->store(), x.leased.get());
    QTRY_VERIFY(page->content()->findChild<QWidget *>(QStringLiteral("calendar-focus-title")));
    page->content()->findChild<QPushButton *>(QStringLiteral("calendar-alerts"))->click();
    QVERIFY(page->alertRoute());
    auto *settings = page->alertRoute()->findChild<CalendarAlertSettings *>();
    // The switch stays disabled until the preferences have been read, and a click before that
    // would do nothing.
    QTRY_VERIFY(settings->alertSwitch(QStringLiteral("news_reminders"))->isEnabled());
    QVERIFY(settings->alertSwitch(QStringLiteral("news_reminders"))->isChecked());
    settings->alertSwitch(QStringLiteral("news_reminders"))->click();
    QTRY_COMPARE(x.fixture.server.count(QStringLiteral("PATCH"), QStringLiteral("/api/activity/preferences")), 1);
    // Only the switch that changed is sent, so a save cannot overwrite a preference changed on
    // another device; news_analysis is checked below to have kept its value.
    QCOMPARE(x.fixture.server.requests(QStringLiteral("/api/activity/preferences")).constLast().json(),
             (QJsonObject{{QStringLiteral("news_reminders"), false}}));
    QTRY_COMPARE(settings->status(), QStringLiteral("Saved across your devices."));
    QVERIFY(!settings->alertSwitch(QStringLiteral("news_reminders"))->isChecked());
    QVERIFY(settings->alertSwitch(QStringLiteral("news_analysis"))->isChecked());
}

void WorkspaceHostTest::pathsWithoutAScreenOfTheirOwnAreToolsPages()
{
    Host x;
    int signOuts = 0;
    x.inputs.signOut = [&signOuts] { ++signOuts; };
    QStringList asked;
    x.inputs.toolsPage = [&asked](DezStore *store, const QString &title, const QString &path,
                                  std::function<void()> signOut) -> QWidget * {
        // Title, path and the presence of a store go into one string, so a single comparison
        // covers all three for every page asked for.
        asked.append(title + u'|' + path + u'|' + (store ? u"store"_s : u"none"_s));
        // The sign-out is an empty function for every path but the account page, and calling an
        // empty std::function throws, so it has to be tested first.
        if (signOut)
            signOut();
        return new QWidget;
    };
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    host->shell()->openDesktop(QStringLiteral("My Account"), QStringLiteral("/app/account"));
    host->shell()->openDesktop(QStringLiteral("Plans & Billing"), QStringLiteral("/app/billing?tab=plans"));
    host->shell()->openDesktop(QStringLiteral("Academy"), QStringLiteral("/app/academy")); // a screen of its own
    // Two entries for three openings: the Academy has its own screen and never asks toolsPage. The
    // billing path keeps its query.
    QCOMPARE(asked, (QStringList{u"My Account|/app/account|store"_s, u"Plans & Billing|/app/billing?tab=plans|store"_s}));
    QCOMPARE(signOuts, 1); // the host's sign-out goes to its own "My Account" only
}

void WorkspaceHostTest::theFeedOpensInTheShellAsLiveCards()
{
    Host x;
    FeedRoutes routes;
    routes.memberId = QStringLiteral("m1");
    routes.memberName = QStringLiteral("Mara");
    const QString id = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");
    routes.posts = {QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("author"), QStringLiteral("Ana Reyes")},
                                {QStringLiteral("authorId"), QStringLiteral("t1")}, {QStringLiteral("body"), QStringLiteral("Gold holds.")},
                                {QStringLiteral("repostCount"), 0}}};
    addFeedRoutes(x.fixture.server, routes);
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    host->shell()->openDesktop(QStringLiteral("Kelvaro Feed"), QStringLiteral("/app/feed"));
    auto *column = host->findChild<KelvaroFeedPage *>();
    QVERIFY(column);
    QTRY_VERIFY(column->card(id));
    // The card works on the leased store itself, so it shares the member's sign-in and data with
    // the rest of the workspace.
    QCOMPARE(column->card(id)->inputs().store.data(), x.leased.get());
    // The feed opens under its hero and compose bar.
    QVERIFY(column->head()->findChild<QWidget *>(QStringLiteral("feed-hero")));
    QVERIFY(column->head()->findChild<QWidget *>(QStringLiteral("feed-compose-bar")));
}

void WorkspaceHostTest::theStudioPaneBesideTheTerminalClosesFromItsOwnBar()
{
    Host x;
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // The studio opened as a page of the shell has no pane to close.
    host->shell()->openDesktop(QStringLiteral("Order Flow Studio"), QStringLiteral("/app/order-flow"));
    auto *page = host->findChild<flow::OrderFlowStudioPage *>();
    QVERIFY(page);
    // isVisibleTo() asks whether the button would show if the page did, so the check holds
    // whatever covers the page at the moment.
    QVERIFY(!page->findChild<QToolButton *>(QStringLiteral("flow-close"))->isVisibleTo(page));

    host->shell()->select(5);
    // The pane's visibility is kept in the store and the shell follows it; the first argument is
    // left empty, so only the visibility is set.
    x.leased->setDesktopTerminalStudio(std::nullopt, true);
    TerminalStudioPane *pane = nullptr;
    QTRY_VERIFY((pane = host->findChild<TerminalStudioPane *>()) && pane->isVisible());
    auto *studio = qobject_cast<flow::OrderFlowStudioPage *>(pane->child());
    QVERIFY(studio);
    QVERIFY(studio->embedded());
    auto *close = studio->findChild<QToolButton *>(QStringLiteral("flow-close"));
    QTRY_VERIFY(close->isVisible());
    QCOMPARE(close->toolTip(), QStringLiteral("Close Studio pane"));
    QVERIFY(!studio->findChild<QToolButton *>(QStringLiteral("flow-full-screen"))->isVisible());
    close->click();
    // The close button writes back to the store, so the pane stays closed for everyone who reads
    // that state, not just in this view.
    QVERIFY(!x.leased->desktopTerminalStudioVisible());
    // The pane may be deleted or merely hidden; both count as closed.
    QTRY_VERIFY(!host->findChild<TerminalStudioPane *>() || !host->findChild<TerminalStudioPane *>()->isVisible());
}

namespace {
// A shown workspace whose server holds one post by Ana with the given id.
RaduvideWorkspace *openWithOnePost(Host &x, const QString &id)
{
    FeedRoutes routes;
    routes.memberId = QStringLiteral("m1");
    routes.memberName = QStringLiteral("Mara");
    routes.posts = {QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("author"), QStringLiteral("Ana Reyes")},
                                {QStringLiteral("authorId"), QStringLiteral("t1")}, {QStringLiteral("body"), QStringLiteral("Gold holds.")}}};
    addFeedRoutes(x.fixture.server, routes);
    auto *host = x.open();
    host->show();
    // Returned without waiting for the shell: the QtTest checks leave with a bare return, which a
    // function with a result cannot use, so each caller waits itself.
    return host;
}

// Waits for the post's page, then for its thread view. A failed check returns from this helper
// only and the caller runs on, so it stands last in its tests.
void expectThreadOf(RaduvideWorkspace *host, const QString &id)
{
    FeedPostPage *page = nullptr;
    QTRY_VERIFY((page = host->findChild<FeedPostPage *>()));
    QTRY_VERIFY(page->shown() && page->shown()->objectName() == u"feed-thread");
    QCOMPARE(page->book()->posts().constFirst().value(u"id").toString(), id);
}
} // namespace

void WorkspaceHostTest::aSocialNoticeOpensItsPostOverTheShell()
{
    Host x;
    const QString id = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");
    auto *host = openWithOnePost(x, id);
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // A push about a reply to the member's post opens that post with its replies.
    QVERIFY(host->activity()->onOpenNotice);
    // The notice carries the kind of event and the post's id; true means the host has taken it and
    // opened a page.
    QVERIFY(host->activity()->onOpenNotice(QJsonObject{{QStringLiteral("social"), QStringLiteral("reply")}, {QStringLiteral("post"), id}}));
    expectThreadOf(host, id);
}

void WorkspaceHostTest::aPostLinkInChatOpensThePostOverTheShell()
{
    Host x;
    const QString id = QStringLiteral("5a1d9c3e-2b7f-4e60-8d14-9c3b2a7f6e05");
    auto *host = openWithOnePost(x, id);
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // A post shared into a conversation is a link there: it opens that post with its replies.
    QVERIFY(host->chat()->openPost);
    // The shell is the context from which the page stack is found, so the post is pushed over it.
    host->chat()->openPost(host->shell(), id);
    expectThreadOf(host, id);
}

void WorkspaceHostTest::theReplacementReviewRunsOnItsOwnStoreAndReleasesIt()
{
    Host x;
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // The review ends only when its dialog is closed, so it has to run beside the test; runTask()
    // would wait here for a click that could never come.
    RunningTask review(host->flowActions().reviewReplacementBot(kOther.id));
    QTRY_VERIFY(host->findChild<QPushButton *>(QStringLiteral("host-review-close")));
    QVERIFY(host->reviewRunning());
    QVERIFY(x.reviewStore && !x.reviewStore->disposed());
    auto *title = host->findChild<DezText *>(QStringLiteral("host-review-title"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Stop review · #7730118"));
    // One review at a time.
    QVERIFY_THROWS_EXCEPTION(StateError, runTask(host->reviewReplacementBot(kOther.id)));
    auto *close = host->findChild<QPushButton *>(QStringLiteral("host-review-close"));
    QCOMPARE(close->text(), QStringLiteral("Return to replacement"));
    close->click();
    QVERIFY(review.finish());
    QVERIFY(!review.failure());
    QVERIFY(x.reviewStore->disposed());
    QVERIFY(!host->reviewRunning());
    // Only the review's own store is released; the workspace goes on using the lease's.
    QVERIFY(!x.leased->disposed());
}

void WorkspaceHostTest::theReplacementReviewRefusesAnotherAccountOrMember()
{
    Host x;
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    try {
        runTask(host->flowActions().reviewReplacementBot(QStringLiteral("acc-unknown")));
        // QFAIL records the failure and returns; it is not an exception, so the handler below
        // cannot swallow it.
        QFAIL("an unknown account was reviewed");
    } catch (const StateError &error) {
        QCOMPARE(error.sentence(), RaduvideWorkspace::kReopenReview);
    }
    // Only the member id differs: accounts and lease are the same, so the refusal that follows can
    // come only from the mismatch with the signed-in member.
    RaduvideWorkspaceInputs other = x.inputs;
    other.memberId = QStringLiteral("m2");
    RaduvideWorkspace foreign(other);
    QTRY_COMPARE(foreign.shown(), RaduvideWorkspace::Shown::shell);
    QVERIFY_THROWS_EXCEPTION(StateError, runTask(foreign.reviewReplacementBot(kOther.id)));
    // Both refusals came before createReviewStore was called, so there is no store that would have
    // to be released.
    QVERIFY(!x.reviewStore);
}

void WorkspaceHostTest::aTressaneReviewThatCannotReadSaysSo()
{
    Host x;
    x.inputs.tressaneControls = [] { return failingControls(); };
    auto *host = x.open();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // Unlike the replacement review, this one does not pass the error on: the task ends normally
    // and the member reads the reason in the snack bar.
    runTask(host->flowActions().reviewTressane());
    QCOMPARE(host->snack(), RaduvideWorkspace::kTressaneFailed);
    // The flag is cleared after a failure too; left set, it would block every later review.
    QVERIFY(!host->reviewRunning());
}

void WorkspaceHostTest::theTressaneReviewStartsOnOpenOnlyWhileEntriesAreOff_data()
{
    QTest::addColumn<QJsonObject>("settings");
    // The value expected as the panel's last argument, "stopped". In all four rows it is the
    // opposite of enabled, whatever entriesEnabled says.
    QTest::addColumn<bool>("startOnOpen");
    QTest::newRow("running, entries on")
        << QJsonObject{{"enabled", true}, {"status", QJsonObject{{"revision", 3}, {"entriesEnabled", true}}}} << false;
    // The settings say whether entries are on, also while the engine has not caught up.
    QTest::newRow("started, the engine not yet running")
        << QJsonObject{{"enabled", true}, {"status", QJsonObject{{"revision", 3}, {"entriesEnabled", false}}}} << false;
    QTest::newRow("paused, the engine still running")
        << QJsonObject{{"enabled", false}, {"status", QJsonObject{{"revision", 3}, {"entriesEnabled", true}}}} << true;
    // Without a status there is no revision to go by either; enabled is false, and that alone
    // gives true.
    QTest::newRow("never confirmed") << QJsonObject{{"enabled", false}} << true;
}

void WorkspaceHostTest::theTressaneReviewStartsOnOpenOnlyWhileEntriesAreOff()
{
    QFETCH(QJsonObject, settings);
    QFETCH(bool, startOnOpen);
    Host x;
    x.inputs.tressaneControls = [settings] { return giveControls(QJsonObject{{"settings", settings}}); };
    // Optional, so that a panel that was never built differs from one given false.
    std::optional<bool> given;
    x.inputs.tressanePanel = [&given](const QJsonObject &, std::function<void(const QJsonObject &)>, bool stopped) {
        given = stopped;
        return new QWidget;
    };
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    RunningTask review(host->flowActions().reviewTressane());
    QTRY_VERIFY(host->findChild<QPushButton *>(QStringLiteral("host-review-close")));
    QCOMPARE(given, std::optional<bool>(startOnOpen));
    host->findChild<QPushButton *>(QStringLiteral("host-review-close"))->click();
    QVERIFY(review.finish());
    QVERIFY(!host->reviewRunning());
}

// The terminal tab announces a fired chart alert to the workspace's activity, whose toast shows
// over the workspace until the member closes it or its time runs out.
void WorkspaceHostTest::aChartAlertOfTheTerminalShowsAsTheWorkspacesToast()
{
    Host x;
    WorkspaceChartRoutes chart(x.fixture.server);
    DocumentRoutes documents(x.fixture.server);
    // The saved rule watches XAU_USD for a price of 2000; the toast writes these as "XAU/USD" and
    // "2000.00".
    documents.set(QStringLiteral("workspace"), 1,
                  QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", "gold"},
                                                               {"kind", "price"},
                                                               {"instrument", "XAU_USD"},
                                                               {"enabled", true},
                                                               {"price", 2000}}}}});
    auto *host = x.open();
    host->show();
    QTRY_COMPARE(host->shown(), RaduvideWorkspace::Shown::shell);
    // The toast widget exists from the start and is only hidden, so it can be asked before there
    // is anything to show.
    QVERIFY(!host->toast()->isVisible());
    host->shell()->openDesktop(QStringLiteral("Terminal"), QStringLiteral("/app/terminal"));
    QTRY_VERIFY(host->toast()->isVisible());
    QCOMPARE(host->toast()->text(), QStringLiteral("Chart alert · XAU/USD reached 2000.00"));
    QCOMPARE(host->activity()->toast()->value("title").toString(), host->toast()->text());
    // The toast is placed in the workspace's own coordinates and must lie wholly inside it.
    QVERIFY(host->rect().contains(host->toast()->geometry()));
    host->toast()->closeButton()->click();
    // Closing the widget clears the activity's toast as well; if it stayed, the state and the view
    // would disagree.
    QVERIFY(!host->activity()->toast());
    QVERIFY(!host->toast()->isVisible());

    // A toast with a second line shows both; the activity's timer ends it.
    host->activity()->announce(QStringLiteral("Chart alert · Gold"), QStringLiteral("+ 2 more in Chart alerts › History"));
    QVERIFY(host->toast()->isVisible());
    // Title and second line are joined by a line break; a toast without a second line, like the
    // first one, has none.
    QCOMPARE(host->toast()->text(), QStringLiteral("Chart alert · Gold\n+ 2 more in Chart alerts › History"));
    // Ends the toast directly, so the test need not wait for the time to run out.
    host->activity()->dismissToast();
    QVERIFY(!host->toast()->isVisible());
    x.host.reset();
}

DEZ_TEST_MAIN(WorkspaceHostTest)
#include "workspace_host_test.moc"
