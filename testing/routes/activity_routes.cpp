/*
 * Scripts the member activity endpoints on a server double, backed by one in-memory inbox. The
 * handlers that read or change the inbox share it, so a PATCH that marks items read or switches a
 * category shows up in the next GET of the feed. The push and notification switch paths give fixed
 * answers and leave the inbox alone. Two builders at the end make item lists to start it with:
 * plain unread items for counting, and a varied set for the demo.
 */
#include "testing/routes/activity_routes.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "testing/server_double.h"

#include <QJsonArray>

#include <memory>

namespace dez::testing {

namespace {

// State shared by the inbox handlers. The starting preferences leave one category off, trading, so
// its items stay hidden until a preferences PATCH turns it on.
struct Inbox {
    QList<QJsonObject> items;
    QJsonObject preferences{{QStringLiteral("trading"), false}, {QStringLiteral("bots"), true},
                            {QStringLiteral("social"), true}, {QStringLiteral("feed_posts"), true}};
};

// Only a stored false hides an item. A category with no preference, such as news_reminders or
// connection, reads as undefined, which differs from false, so its items are shown.
bool shown(const Inbox &inbox, const QJsonObject &item)
{
    return inbox.preferences.value(item.value(QLatin1StringView("category")).toString()) != QJsonValue(false);
}

// Builds the feed afresh from the inbox on each call, so it reflects the latest marks and
// preferences. Hidden items are left out of both the list and the unread count, but they stay in
// the inbox and come back when their category is turned on.
QJsonObject inboxAnswer(const Inbox &inbox)
{
    QJsonArray items;
    int unread = 0;
    for (const QJsonObject &item : inbox.items) {
        if (!shown(inbox, item))
            continue;
        items.append(item);
        // An item is unread while its two revisions differ, so raising revision makes a read item
        // unread again: 2 against 1 counts, 2 against 2 does not.
        if (item.value(QLatin1StringView("revision")) != item.value(QLatin1StringView("read_revision")))
            ++unread;
    }
    return QJsonObject{{QStringLiteral("items"), items},
                       {QStringLiteral("preferences"), inbox.preferences},
                       {QStringLiteral("nextBefore"), QJsonValue::Null},
                       {QStringLiteral("unread"), unread},
                       {QStringLiteral("enabled"), true}};
}

} // namespace

void addActivityRoutes(ServerDouble &server, QList<QJsonObject> items)
{
    // Shared ownership keeps the inbox alive inside the handlers after this function has returned.
    auto inbox = std::make_shared<Inbox>();
    inbox->items = std::move(items);
    const QJsonObject ok{{QStringLiteral("ok"), true}};
    server.route(QStringLiteral("GET"), QStringLiteral("/api/activity"),
                 [inbox](const LoggedRequest &) { return DoubleReply::json(inboxAnswer(*inbox)); });
    server.route(QStringLiteral("PATCH"), QStringLiteral("/api/activity"), [inbox, ok](const LoggedRequest &request) {
        // Stores the revision the client says it has read, not the item's current one. Marking
        // revision 1 of an item now at revision 2 therefore leaves it unread. Ids that match no
        // item are ignored, and the answer is the same ok.
        for (const QJsonObject &marked : objects(request.json().value(QLatin1StringView("items"))))
            for (QJsonObject &item : inbox->items)
                if (textValue(item.value(QLatin1StringView("id"))) == textValue(marked.value(QLatin1StringView("id"))))
                    item.insert(QStringLiteral("read_revision"), marked.value(QLatin1StringView("revision")));
        return DoubleReply::json(ok);
    });
    server.route(QStringLiteral("PATCH"), QStringLiteral("/api/activity/preferences"), [inbox](const LoggedRequest &request) {
        const QJsonObject change = request.json();
        // Merges the change instead of replacing the preferences: keys not sent keep their value,
        // values that are not booleans are skipped, and a new category name is added. The reply
        // carries the whole merged set.
        for (auto it = change.constBegin(); it != change.constEnd(); ++it)
            if (it.value().isBool())
                inbox->preferences.insert(it.key(), it.value());
        return DoubleReply::json(QJsonObject{{QStringLiteral("preferences"), inbox->preferences}});
    });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/activity/push"),
                 DoubleReply::json(QJsonObject{{QStringLiteral("configured"), false}}));
    // Registering or removing a push target stores nothing, so the GET above keeps answering that
    // push is not configured.
    server.route(QStringLiteral("POST"), QStringLiteral("/api/activity/push"), DoubleReply::json(ok));
    server.route(QStringLiteral("DELETE"), QStringLiteral("/api/activity/push"), DoubleReply::json(ok));
    server.route(QStringLiteral("PATCH"), QStringLiteral("/api/account/notifications"), DoubleReply::json(ok));
}

QList<QJsonObject> unreadActivityItems(int count)
{
    QList<QJsonObject> items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{QStringLiteral("id"), QString::number(i)}, {QStringLiteral("category"), QStringLiteral("bots")},
                                 {QStringLiteral("revision"), 2}, {QStringLiteral("read_revision"), 1}});
    return items;
}

QList<QJsonObject> demoActivityItems(qint64 nowMillis)
{
    // Every demo item is at revision 2, so a readRevision of 2 makes it read and 0 makes it
    // unread. With the starting preferences none of the five is hidden, and the feed reports three
    // unread: the bot start, the connection and the chat.
    auto item = [nowMillis](const char *id, const char *state, const char *category, const char *title, const char *body,
                            qint64 agoMs, int readRevision, const char *href = "/app/bots") {
        return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)},
                           {QStringLiteral("revision"), 2},
                           {QStringLiteral("read_revision"), readRevision},
                           {QStringLiteral("state"), QString::fromUtf8(state)},
                           {QStringLiteral("category"), QString::fromUtf8(category)},
                           {QStringLiteral("updated_at"), double(nowMillis - agoMs)},
                           {QStringLiteral("title"), QString::fromUtf8(title)},
                           {QStringLiteral("body"), QString::fromUtf8(body)},
                           {QStringLiteral("login"), QStringLiteral("5100231")},
                           {QStringLiteral("server"), QStringLiteral("KelvaroMarkets-Live")},
                           {QStringLiteral("href"), QString::fromUtf8(href)}};
    };
    return {
        item("demo-bot-start", "success", "bots", "Bot started", "Tavio Quick Scalp is running on 5100231.", 120000, 0),
        item("demo-connection", "warning", "connection", "Connection restored", "MT5 reconnected after a short break.", 3600000, 0),
        item("demo-news", "success", "news_reminders", "USD news in 15 minutes", "Core retail sales are released at 19:30.", 7200000, 2,
             "/app/smart-calendar?event=usd-retail"),
        item("demo-originals", "success", "account", "Kelvaro originals",
             "Kelvaro Concept and Velmora Order Flow X are ready for your charts.", 86400000, 2, "/app/custom-dez"),
        // A chat notice: opening it opens the conversation with Ana.
        [&item] {
            // The empty href replaces the default /app/bots, leaving the data object to say which
            // conversation the notice belongs to.
            QJsonObject chat = item("demo-chat-ana", "success", "social", "Ana Lopez sent you a message",
                                    "Did you see the gold breakout?", 240000, 0, "");
            chat.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("chat"), QStringLiteral("1")},
                                                            {QStringLiteral("peer"), QStringLiteral("ana-lopez")}});
            return chat;
        }(),
    };
}

} // namespace dez::testing
