#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

class AccountRoutes;
class DocumentRoutes;

// The Dez server's Tressane service on the server double, over the accounts of an AccountRoutes and
// the "preferences" document of a DocumentRoutes: GET "/api/tressane" answers the stored snapshot
// with the document's revision as its strategyRevision; POST "configure" saves a paused
// configuration at the next revision, "start" and "pause" switch entries at the next revision
// (the engine confirms at once), "retry-confirmation" asks the engine to confirm again,
// "test-prepare" makes a checked 0.01-lot signal test that expires
// in 120 s and "test-send" settles it; a stale revision gets 409. An account given a book also
// gets its "/api/trading" answer for the saved symbol, flat and fresh at every read.
class TressaneRoutes {
public:
    // How the server treats a configuration it accepted (tests script the odd ones).
    enum class Save { applied, notApplied, raisedTwice, enabled };

    // Installs the routes; neither object may be gone while the server answers.
    TressaneRoutes(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents);
    TressaneRoutes(const TressaneRoutes &) = delete;
    TressaneRoutes &operator=(const TressaneRoutes &) = delete;

    // What the engine makes of a signal test that was sent.
    enum class TestSend { filled, rejected, submitted };

    Save save = Save::applied;
    TestSend testSend = TestSend::filled;
    // The configure bodies received, in order, and the bodies of every other action.
    QList<QJsonObject> configures;
    QList<QJsonObject> actions;
    // The trading answers of accounts with a book, as stored; serverTime and quote time are stamped.
    QHash<QString, QJsonObject> books;
    // The indicative entry of a prepared test and the broker ticket of a filled one.
    double testEntry = 2000;
    QString testTicket = QStringLiteral("880200");

    // Gives the account's stored answer saved research rules in USD and, when configured, a saved
    // paused configuration on gold.
    void addSettings(const QString &id, bool configured = true);
    // Makes the account's shared engine ready for the Tressane controls (a licence id in UUID form,
    // its saved draft, paused and applied, Tressane selected when asked) and gives the account a
    // flat book of 1000 USD quoted on `symbol` (the saved symbol when empty).
    void addBook(const QString &id, bool tressaneSelected = true, const QString &symbol = {});
    // The engine licence id addBook gives an account.
    static QString engineId(const QString &id);
    // The account's trading answer as it would be sent now; empty without a book.
    QJsonObject bookAnswer(const QString &id) const;
    // The shared engine's generation as the account's licence holds it.
    QString generation(const QString &id) const;

    // Research rules as the server stores them.
    static QJsonObject researchRules();
    static QJsonObject savedStrategy();
    // A saved configuration of the account in the draft values of testing drafts.
    static QJsonObject configuration(const QString &login, const QString &server, const QString &id);

private:
    DoubleReply read(const LoggedRequest &request) const;
    DoubleReply post(const LoggedRequest &request);
    DoubleReply configure(const LoggedRequest &request);
    DoubleReply switchEntries(const QString &id, bool enabled);
    DoubleReply retryConfirmation(const QString &id);
    DoubleReply prepareTest(const QString &id, const QJsonObject &body);
    DoubleReply sendTest(const QString &id, const QJsonObject &body);
    DoubleReply book(const LoggedRequest &request) const;
    DoubleReply current(const QString &id) const;

    AccountRoutes *m_accounts;
    DocumentRoutes *m_documents;
};

// The demo's Tressane settings: every front-door account has its saved research rules, the ready
// ones a paused configuration, over one shared research preferences document, and a flat book on
// the saved symbol with the manual connector selected.
void addTressaneDemo(ServerDouble &server, AccountRoutes &accounts, DocumentRoutes &documents);
// The demo's Tressane answers of each of those accounts: saved rules, and for the ready ones the
// paused engine's strategy, last signal check and timing, and a flat book.
void addTressaneDemoAccounts(TressaneRoutes &routes, AccountRoutes &accounts);

} // namespace dez::testing
