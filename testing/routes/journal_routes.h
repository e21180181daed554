#pragma once

#include "testing/server_double.h"

#include <QJsonObject>
#include <QList>

#include <memory>

namespace dez::testing {

// The trading journal on the server double: GET "/api/journal" lists {"entries": [...]}, newest
// first; with the query "id" it answers {"entry": {...}} (an empty object for an unknown id).
// POST "/api/journal" takes a whole entry: one with the same "id" is replaced, the saved copy
// goes first with "revision" counted up and "updatedAt" now, and the answer is {"entry": saved}.
class JournalRoutes {
public:
    explicit JournalRoutes(ServerDouble &server);

    QList<QJsonObject> entries() const { return m_state->entries; }
    void setEntries(QList<QJsonObject> entries) { m_state->entries = std::move(entries); }

private:
    struct State {
        QList<QJsonObject> entries;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Two reflections of the demo member, one of them linked to a trade of the first account.
QList<QJsonObject> demoJournalEntries(const QString &accountId, qint64 nowMs);
void addJournalDemo(ServerDouble &server, const QString &accountId);

} // namespace dez::testing
