#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace dez::testing {

class AccountRoutes;

// The Dez server's hosted Bot service on the server double, over the bots answer of an
// AccountRoutes: POST "/api/bots" saves a Bot's settings as the licence's next draft revision
// ("configure", "configure-and-apply", "configure-suite"), POST "/api/bots/remote" takes a command
// for a licence, and GET "/api/bots/remote?id=" answers the licence's remote link. Every body
// received is kept for the tests. POST "/api/bots/suite" with "select" switches the module of the
// engine licence named by "id", applied at once unless told otherwise.
class BotRoutes {
public:
    // Installs the routes; `accounts` must outlive the server's answers.
    BotRoutes(ServerDouble &server, AccountRoutes &accounts);
    BotRoutes(const BotRoutes &) = delete;
    BotRoutes &operator=(const BotRoutes &) = delete;

    // The bodies received, in order.
    QList<QJsonObject> saves;
    QList<QJsonObject> commands;
    QList<QJsonObject> selections;
    // When false, a selection stays requested and the suite pending.
    bool applySelections = true;
    // POST "/api/bots/suite" bodies whose "id" is a suite's engine id: the hosted workspace's suite
    // commands ("select", "settings", "start", "resume", "stop", "stop-only", "stop-review",
    // "stop-confirm"). Each answer is the changed suite with its "message".
    QList<QJsonObject> suiteCommands;
    // When false, a suite command stays requested and the suite pending.
    bool applySuiteCommands = true;
    // When set, a "configure-suite" that changes an exit setting and whose "exitsReviewed" is not
    // true gets 428 with this message.
    QString exitReview;
    // When set, a read of a licence's remote link advances its command one step.
    bool advanceCommands = false;

    // Moves every pending command one step, as MT5 would.
    void advance();
    // Adds a licence of the Bot on the account, with its draft (revision 0 saves nothing).
    void addLicense(const QString &accountId, const QString &botId, const QString &licenseId, qint64 revision,
                            const QJsonObject &settings = {}, const QString &symbol = QStringLiteral("XAUUSD"),
                            const QString &timeframe = QStringLiteral("M5"));
    // Pairs the licence: its remote link is connected, with the command applied on the draft.
    void pair(const QString &licenseId);
    // Answers GET "/api/broker-symbols" with these contract names as its "symbols"; a read with an
    // "instrument" also gets its "mapped" broker symbol from `mapped`, as the terminal's reads do.
    void serveContracts(const QStringList &names, const QHash<QString, QString> &mapped = {});
    // Adds a suite of the hosted workspace's bots answer for the account.
    void addSuite(const QJsonObject &suite);
    // The licence as the server holds it; empty when none.
    QJsonObject license(const QString &licenseId) const;

    static QJsonObject quickScalpSettings();

private:
    DoubleReply save(const LoggedRequest &request);
    DoubleReply command(const LoggedRequest &request);
    DoubleReply remote(const LoggedRequest &request);
    DoubleReply select(const LoggedRequest &request);
    DoubleReply suiteCommand(const LoggedRequest &request);
    qsizetype suiteIndex(const QString &engineId) const;
    bool editLicense(const QString &licenseId, const std::function<void(QJsonObject &)> &edit);

    ServerDouble *m_server;
    AccountRoutes *m_accounts;
};

// The demo's hosted Bots: every front-door account has a "tavio-quick-scalp" licence with saved
// settings; the first one is installed and confirmed by MT5, the others wait to be installed.
// `symbols` are the broker symbols of the terminal's instruments.
void addBotsDemo(ServerDouble &server, AccountRoutes &accounts, const QHash<QString, QString> &symbols);
// The demo's catalogue in the bots answer: the four trading systems on offer and the company's
// default settings of the quick scalp.
void offerDemoBots(AccountRoutes &accounts);

} // namespace dez::testing
