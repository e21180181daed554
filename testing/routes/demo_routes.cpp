#include "testing/routes/demo_routes.h"

#include "testing/routes/academy_routes.h"
#include "testing/routes/account_cards_routes.h"
#include "testing/routes/affiliate_routes.h"
#include "testing/routes/account_deletion_routes.h"
#include "testing/routes/activity_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/card_settings_routes.h"
#include "testing/routes/chat_routes.h"
#include "testing/routes/creator_profile_routes.h"
#include "testing/routes/feed_upload_routes.h"
#include "testing/routes/media_routes.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/routes/research_routes.h"
#include "testing/routes/story_routes.h"
#include "testing/routes/company_chart_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/feed_comment_routes.h"
#include "testing/routes/feed_compose_routes.h"
#include "testing/routes/feed_routes.h"
#include "testing/routes/gif_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/fund_routes.h"
#include "testing/routes/journal_routes.h"
#include "testing/routes/billing_routes.h"
#include "testing/routes/khqr_routes.h"
#include "testing/routes/newcomer_routes.h"
#include "testing/routes/scale_up_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/routes/shop_routes.h"
#include "testing/routes/smart_calendar_routes.h"
#include "testing/routes/terminal_page_routes.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/routes/tools_routes.h"
#include "testing/routes/trading_accounts_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/server_double.h"

#include <QDateTime>

#include <cstdio>

namespace dez::testing {

void addDemoRoutes(ServerDouble &server)
{
    // The demo's routes live as long as its server, which is the whole process. A later route
    // wins: the terminal's own account list goes first, so the front door's members and
    // accounts are the ones every screen reads.
    TerminalRoutes &terminal = addTerminalDemoRoutes(server);
    auto *frontDoor = new FrontDoorRoutes(server);
    for (const QString &line : frontDoor->signInLines())
        std::printf("%s\n", qPrintable(line));
    addTerminalPageDemo(server, terminal, frontDoor->accounts);
    // After the terminal page's studies: the maker's indicator output joins its chart answers.
    addCompanyChartDemo(terminal);
    addSetupDemo(server, frontDoor->accounts);
    addAccountCardsDemo(server, frontDoor->accounts);
    // Before the hosted workspace's views: its billing view (the later route) lists the accounts.
    addKhqrDemo(server, QDateTime::currentMSecsSinceEpoch());
    WorkspaceHostRoutes &host = addWorkspaceHostDemo(server, frontDoor->accounts);
    TicketRoutes &desk = addTicketDemo(server, frontDoor->accounts.accounts);
    showDeskBook(host, desk);
    addOwnAccountDemo(server, frontDoor->accounts, QLatin1String(FrontDoorRoutes::kMemberEmail));
    addActivityRoutes(server, demoActivityItems(QDateTime::currentMSecsSinceEpoch()));
    ChatRoutes &chat = addChatRoutes(server, demoChat(frontDoor->accounts.member.value(u"id").toString(),
                                                      frontDoor->accounts.member.value(u"name").toString(),
                                                      QDateTime::currentMSecsSinceEpoch()));
    addDemoChatCards(server, chat, frontDoor->accounts.member.value(u"id").toString(),
                     frontDoor->accounts.member.value(u"name").toString(), QDateTime::currentMSecsSinceEpoch());
    // Anyone the demo member may message without a conversation yet: the searchable members and the
    // feed's story authors.
    QList<QJsonObject> newcomers;
    for (const QJsonValue &member : std::as_const(chat.members)) {
        const QString id = member.toObject().value(u"id").toString();
        if (!chat.pages.contains(QStringLiteral("peer:") + id))
            newcomers.append(member.toObject());
    }
    const auto storyAuthor = [](const char *id, const char *name, const char *avatar) {
        return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)}, {QStringLiteral("name"), QString::fromUtf8(name)},
                           {QStringLiteral("alias"), QString()}, {QStringLiteral("avatar"), QString::fromUtf8(avatar)},
                           {QStringLiteral("team"), false}};
    };
    newcomers.append(storyAuthor("demo-trader-sokha", "Sokha Chan", "teal"));
    newcomers.append(storyAuthor("demo-trader-dara", "Dara Lim", "blue"));
    addDemoChatNewcomers(chat, newcomers);
    // The chat sockets: the hub greets with the unread total; every 40 seconds a room moves or Ana
    // writes again, so the header's chat count grows.
    ChatLiveRoutes chatLive;
    chatLive.sender = frontDoor->accounts.member.value(u"id").toString();
    chatLive.hubOnOpen = {QJsonObject{{QStringLiteral("t"), QStringLiteral("hello")},
                                      {QStringLiteral("total"), chat.home.value(u"total")}}};
    chatLive.activityMs = 40000;
    chatLive.home = &chat;
    addChatLiveRoutes(server, chatLive);
    MediaRoutes &media = addMediaRoutes(server, demoMedia());
    addDemoChatMedia(chat, media, frontDoor->accounts.member.value(u"id").toString(), QDateTime::currentMSecsSinceEpoch());
    // The GIF service that the media map names answers on the same double (KELVARO_GIF_ORIGIN),
    // and the double serves its pictures too: nothing is asked of another host.
    addGifRoutes(server, demoGifs(server.origin()));
    // Uploaded feed files are served back through the media routes, and stories name them.
    FeedUploadRoutes uploads;
    uploads.media = &media;
    FeedUploadRoutes &uploaded = addFeedUploadRoutes(server, uploads);
    StoryRoutes stories = demoStories(frontDoor->accounts.member.value(u"id").toString(),
                                      frontDoor->accounts.member.value(u"name").toString(), QDateTime::currentMSecsSinceEpoch());
    stories.media = &media;
    addStoryRoutes(server, stories);
    // After the media pass and the stories: the feed's post and follow reads hand those reads on.
    FeedRoutes &feed = addFeedRoutes(server, demoFeed(server.origin(), frontDoor->accounts.member.value(u"id").toString(),
                                                      frontDoor->accounts.member.value(u"name").toString(),
                                                      QDateTime::currentMSecsSinceEpoch()));
    // After the feed's: the composer's mention search, trade and P&L pickers and publishing,
    // with photos and videos on posts.
    feed.features.insert(QStringLiteral("media"), true);
    // The stories tray heads the demo feed, with the stories above.
    feed.features.insert(QStringLiteral("stories"), true);
    // Worn looks, a chart photo and the member's published trader card.
    addDemoFeedLooks(feed, media, QDateTime::currentMSecsSinceEpoch());
    // The decorations shop that the feed's "Decorations" button opens.
    addShopRoutes(server, demoShop(QDateTime::currentMSecsSinceEpoch()));
    // Likes and new posts reach the feed page live through the chat lobby.
    // The newcomer reads a feed of its own, which these events do not change.
    addFeedLiveDemo(server, feed, 10000, [frontDoor](const LoggedRequest &opened) {
        return frontDoor->auth.memberOf(opened) != QLatin1String(FrontDoorRoutes::kNewcomerId);
    });
    addFeedComposeRoutes(server, demoFeedCompose(&feed, &uploaded, frontDoor->accounts.accounts,
                                                 QDateTime::currentMSecsSinceEpoch()));
    // After the feed's: the posts' comment threads, with replies under the first post.
    FeedCommentRoutes comments;
    comments.feed = &feed;
    comments.media = &media;
    FeedCommentRoutes &threads = addFeedCommentRoutes(server, std::move(comments));
    addDemoFeedComments(threads, QDateTime::currentMSecsSinceEpoch(), server.origin());
    // After the feed's: the member's creator profile; the feed answers the member's counts.
    addCreatorProfileDemo(server, frontDoor->accounts.member.value(u"id").toString(),
                          frontDoor->accounts.member.value(u"name").toString(), {});
    feed.profiles[feed.memberId].insert(QStringLiteral("published"), true); // the member's card is public
    // After the feed's: the trader card settings of the member's accounts.
    addCardSettingsRoutes(server, demoCardSettings(frontDoor->accounts.accounts));
    // After the terminal's: its chart answer and the workspace documents are the later routes.
    // One document double serves the chart's and Tressane's workspace documents alike.
    DocumentRoutes &documents = addWorkspaceChartDemo(server, terminal);
    addTressaneDemo(server, frontDoor->accounts, documents);
    // After the server change and the payments: the Tools page's routes hand those requests on.
    addToolsDemo(server, frontDoor->accounts, host);
    addTradingAccountsDemo(server, frontDoor->accounts, host);
    // After the Tools page's quote: the checkouts and the payment history.
    addBillingDemo(server, host);
    addJournalDemo(server, frontDoor->accounts.accounts.isEmpty() ? QString()
                                                                  : frontDoor->accounts.accounts.constFirst().value(u"id").toString());
    addBotsDemo(server, frontDoor->accounts, terminal.symbols);
    addSmartCalendarDemo(server);
    addOrderFlowDemo(server, QDateTime::currentMSecsSinceEpoch());
    addAcademyDemo(server);
    // The research run streams its answer, which only the streaming double can send.
    if (auto *streaming = qobject_cast<ApiServerDouble *>(&server))
        addResearchDemo(*streaming);
    addScaleUpRoutes(server, ScaleUpRoutes{demoScaleUpPlan(), 1});
    addAffiliateRoutes(server, demoAffiliates(QDateTime::currentMSecsSinceEpoch()));
    // After the chat's application cards, which its view passes on to.
    addFundRoutes(server, demoFund(QDateTime::currentMSecsSinceEpoch()));
    // Last, as their answers stand in front of all of the above for their own members only.
    addNewcomerDemo(server, *frontDoor, NewcomerInputs{&feed, &threads, &uploaded, &documents}, QDateTime::currentMSecsSinceEpoch());
    addAccountlessDemo(server, *frontDoor);
}

} // namespace dez::testing
