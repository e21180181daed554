/*
 * Keeps a list of journal entries in memory and answers reads and writes of it over a single path.
 * The two handlers and the JournalRoutes object share one State, so a list given to setEntries
 * shows in the next GET and a POST shows in entries(). Nothing is sorted here: the newest-first
 * order comes from each POST putting its entry at the front, so a list given to setEntries must
 * already be in that order.
 */
#include "testing/routes/journal_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>

namespace dez::testing {

namespace {
const QString kPath = QStringLiteral("/api/journal");
}

JournalRoutes::JournalRoutes(ServerDouble &server)
{
    // The handlers capture this shared pointer and not the object, so they keep a valid list even
    // when the JournalRoutes object is gone before the server.
    std::shared_ptr<State> state = m_state;
    server.route(QStringLiteral("GET"), kPath, [state](const LoggedRequest &request) {
        // The presence of the item decides, not its value: a query with a bare "id=" still asks
        // for one entry and not for the list.
        if (request.query.hasQueryItem(QStringLiteral("id"))) {
            const QString id = request.query.queryItemValue(QStringLiteral("id"));
            for (const QJsonObject &entry : state->entries) {
                if (entry.value(u"id").toString() == id)
                    return DoubleReply::json(QJsonObject{{QStringLiteral("entry"), entry}});
            }
            return DoubleReply::json(QJsonObject{{QStringLiteral("entry"), QJsonObject()}});
        }
        QJsonArray list;
        for (const QJsonObject &entry : state->entries)
            list.append(entry);
        return DoubleReply::json(QJsonObject{{QStringLiteral("entries"), list}});
    });
    server.route(QStringLiteral("POST"), kPath, [state](const LoggedRequest &request) {
        QJsonObject entry = request.json();
        const QString id = entry.value(u"id").toString();
        // An id that is missing or is not a string also reads as empty here. The return comes
        // before any change, so the stored list stays as it was.
        if (id.isEmpty())
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("A reflection needs its id.")}}, 400);
        // The count goes up from the revision in the posted entry, not from the stored one:
        // posting 2 saves 3, and an entry without a revision is saved as 1.
        entry.insert(QStringLiteral("revision"), qint64(entry.value(u"revision").toDouble()) + 1);
        entry.insert(QStringLiteral("updatedAt"), deviceNowMillis());
        // With a, b, c stored, posting b gives b, a, c: the others keep their order. A new id just
        // makes the list one longer.
        QList<QJsonObject> kept{entry};
        for (const QJsonObject &other : std::as_const(state->entries)) {
            if (other.value(u"id").toString() != id)
                kept.append(other);
        }
        state->entries = kept;
        return DoubleReply::json(QJsonObject{{QStringLiteral("entry"), entry}});
    });
}

QList<QJsonObject> demoJournalEntries(const QString &accountId, qint64 nowMs)
{
    auto item = [](const char *label, bool checked) {
        return QJsonObject{{QStringLiteral("label"), QLatin1String(label)}, {QStringLiteral("checked"), checked}};
    };
    // The first entry is dated one hour before nowMs (3600000 ms) and the second one day before
    // (86400000 ms), which keeps the list newest first. The second has an empty account and
    // ticket, so it stands for a reflection without a trade.
    return {
        QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-reflection-gold")},
                    {QStringLiteral("revision"), 2},
                    {QStringLiteral("accountId"), accountId},
                    {QStringLiteral("ticket"), QStringLiteral("preview-101")},
                    {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                    {QStringLiteral("note"), QStringLiteral("Waited for the London retest before buying. Took half at 1R "
                                                            "and let the rest run to the planned target.")},
                    {QStringLiteral("tags"), QJsonArray{QStringLiteral("Followed Plan"), QStringLiteral("Patient Exit")}},
                    {QStringLiteral("mood"), 4},
                    {QStringLiteral("rr"), 2.1},
                    {QStringLiteral("checklist"),
                     QJsonArray{item("Trend aligned", true), item("Key level respected", true), item("Entry confirmed", true),
                                item("Risk sized correctly", true), item("News checked", false)}},
                    {QStringLiteral("images"), QJsonArray()},
                    {QStringLiteral("archived"), false},
                    {QStringLiteral("updatedAt"), nowMs - 3600000}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("demo-reflection-euro")},
                    {QStringLiteral("revision"), 1},
                    {QStringLiteral("accountId"), QString()},
                    {QStringLiteral("ticket"), QString()},
                    {QStringLiteral("symbol"), QStringLiteral("EURUSD")},
                    {QStringLiteral("note"), QStringLiteral("Chased the New York open after missing the first move. Next "
                                                            "time I wait for my level or skip the session.")},
                    {QStringLiteral("tags"), QJsonArray{QStringLiteral("FOMO"), QStringLiteral("Early Exit")}},
                    {QStringLiteral("mood"), 2},
                    {QStringLiteral("rr"), -1},
                    {QStringLiteral("checklist"),
                     QJsonArray{item("Trend aligned", false), item("Key level respected", false), item("Entry confirmed", false),
                                item("Risk sized correctly", true), item("News checked", true)}},
                    {QStringLiteral("images"), QJsonArray()},
                    {QStringLiteral("archived"), false},
                    {QStringLiteral("updatedAt"), nowMs - 86400000}},
    };
}

void addJournalDemo(ServerDouble &server, const QString &accountId)
{
    // The demo's routes live as long as its server.
    auto *routes = new JournalRoutes(server);
    routes->setEntries(demoJournalEntries(accountId, deviceNowMillis()));
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
}

} // namespace dez::testing
