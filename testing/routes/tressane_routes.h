#pragma once

#include "testing/server_double.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

class AccountRoutes;
class DocumentRoutes;

// The Dez server's Tressane settings service on the server double, over the accounts of an
// AccountRoutes and the "preferences" document of a DocumentRoutes: GET "/api/tressane" answers
// the stored snapshot with the document's revision as its strategyRevision, and POST "configure"
// saves a paused configuration at the next revision, refusing a stale revision or strategy
// revision with 409.
class TressaneRoutes {
public:
    // How the server treats a configuration it accepted (tests script the odd ones).
    enum class Save { applied, notApplied, raisedTwice, enabled };

    // Installs the routes; neither object may be gone while the server answers.
    TressaneRoutes(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents);
    TressaneRoutes(const TressaneRoutes &) = delete;
    TressaneRoutes &operator=(const TressaneRoutes &) = delete;

    Save save = Save::applied;
    // The configure bodies received, in order.
    QList<QJsonObject> configures;

    // Gives the account's stored answer saved research rules in USD and, when configured, a saved
    // paused configuration on gold.
    void addSettings(const QString &id, bool configured = true);

    // Research rules as the server stores them.
    static QJsonObject researchRules();
    static QJsonObject savedStrategy();
    // A saved configuration of the account in the draft values of testing drafts.
    static QJsonObject configuration(const QString &login, const QString &server, const QString &id);

private:
    DoubleReply read(const LoggedRequest &request) const;
    DoubleReply configure(const LoggedRequest &request);

    AccountRoutes *m_accounts;
    DocumentRoutes *m_documents;
};

// The demo's Tressane settings: every front-door account has its saved research rules, the ready
// ones a paused configuration, over one shared research preferences document.
void addTressaneDemo(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents);

} // namespace dez::testing
