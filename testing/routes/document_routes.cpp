/*
 * Keeps revisioned JSON documents by key and serves them to HTTP requests and to the test's direct
 * calls. The routes and the object share one State, so set and holdSaves affect the very next
 * request.
 */
#include "testing/routes/document_routes.h"

namespace dez::testing {

const QString DocumentRoutes::kConflict = QStringLiteral("This document changed in another session.");

DocumentRoutes::DocumentRoutes(ServerDouble &server)
{
    const QString path = QStringLiteral("/api/workspace");
    // The handlers capture the shared state, not this, so they keep working after the
    // DocumentRoutes object is gone.
    std::shared_ptr<State> state = m_state;
    server.route(QStringLiteral("GET"), path, [state](const LoggedRequest &request) {
        const Document document = state->documents.value(request.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded));
        return DoubleReply::json(QJsonObject{{QStringLiteral("revision"), document.revision},
                                             {QStringLiteral("value"), document.value}});
    });
    server.route(QStringLiteral("PUT"), path, [state](const LoggedRequest &request) {
        const QString key = request.query.queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded);
        const QJsonObject body = request.json();
        Document &document = state->documents[key];
        DoubleReply reply;
        // A missing revision reads as -1 and conflicts with a document at 0 or above. A new key
        // starts at 0: saving with 0 makes it 1, and repeating that save gets the 409.
        if (body.value(QStringLiteral("revision")).toInteger(-1) != document.revision) {
            reply = DoubleReply::json(QJsonObject{{QStringLiteral("error"), kConflict}}, 409);
        } else {
            document.revision += 1;
            document.value = body.value(QStringLiteral("value"));
            reply = DoubleReply::json(QJsonObject{{QStringLiteral("revision"), document.revision},
                                                  {QStringLiteral("key"), key}});
        }
        // Only the answer waits; the document has already changed, and refusals are held too.
        if (state->hold)
            reply.held();
        return reply;
    });
}

void DocumentRoutes::set(const QString &key, qint64 revision, const QJsonValue &value)
{
    m_state->documents.insert(key, Document{revision, value});
}

qint64 DocumentRoutes::revision(const QString &key) const
{
    return m_state->documents.value(key).revision;
}

QJsonValue DocumentRoutes::value(const QString &key) const
{
    return m_state->documents.value(key).value;
}

void DocumentRoutes::holdSaves(bool hold)
{
    m_state->hold = hold;
}

} // namespace dez::testing
