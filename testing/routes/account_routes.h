#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace dez::testing {

// The Dez server's account service on the server double: "/api/account", "/api/accounts/summary",
// "/api/accounts/setup", "/api/mt5", "/api/bots" and "/api/tressane". Every account added starts
// fully ready with its automation paused; tests edit the stored answers to script other states,
// or put a routeOnce in front of a path for a single odd answer.
class AccountRoutes {
public:
    // Installs the routes; the routes must not outlive this object.
    AccountRoutes(ServerDouble &server, QString ownerId);
    AccountRoutes(const AccountRoutes &) = delete;
    AccountRoutes &operator=(const AccountRoutes &) = delete;

    QString ownerId;             // the summary's ownerId and the member id of "/api/account"
    QByteArray sessionCookie;    // when set, a request without exactly this Cookie header gets 401
    QJsonValue active = true;    // the membership
    QJsonValue referral = false;
    QJsonObject member;          // the "member" of "/api/account" (its id is ownerId unless set)

    // Added to every serverTime the routes stamp; the Date header stays on the device clock.
    qint64 serverTimeSkewMs = 0;
    // How long ago the connector suites and the Tressane engines were seen, stamped as their
    // lastSeen when the stored answer has none; none leaves lastSeen out.
    std::optional<qint64> connectorAgeMs = 2000;
    std::optional<qint64> engineAgeMs = 2000;

    // The summary's account list, and the readiness answers by account id. A stored answer that
    // has its own serverTime keeps it.
    QList<QJsonObject> accounts;
    QHash<QString, QJsonObject> setup;
    QHash<QString, QJsonObject> mt5;
    QHash<QString, QJsonObject> tressane;
    QJsonObject bots; // accounts, licenses, accountInstallations, eligibility
    // When set, dresses the summary answer as it leaves (the Tools page's capacity and set-up rows).
    std::function<void(QJsonObject &)> dressSummary;

    // Lists the account in the summary and makes all of its readiness answers ready.
    void addAccount(const QString &id, const QString &login, const QString &server);
    // Changes the summary entry of an account.
    void editAccount(const QString &id, const std::function<void(QJsonObject &)> &edit);
    // Changes the engine licence of an account, its remote link or the link's suite.
    void editLicense(const QString &id, const std::function<void(QJsonObject &)> &edit);
    void editRemote(const QString &id, const std::function<void(QJsonObject &)> &edit);
    void editSuite(const QString &id, const std::function<void(QJsonObject &)> &edit);
    // Changes every element of one list of the bots answer that belongs to the account.
    void editBotsEntries(const QString &list, const QString &id, const std::function<void(QJsonObject &)> &edit);

    // The answers as they would be sent now.
    QJsonObject summaryAnswer() const;
    QJsonObject botsAnswer() const;
    QJsonObject setupAnswer(const QString &id) const;
    QJsonObject mt5Answer(const QString &id) const;
    QJsonObject tressaneAnswer(const QString &id) const;
    QJsonObject stamped(QJsonObject answer) const;
    qint64 serverNow() const;

    // Ready answers of one account, for tests that parse without a server.
    static QJsonObject summaryAccount(const QString &id, const QString &login, const QString &server);
    static QJsonObject readySetup(const QString &id, const QString &login, const QString &server);
    static QJsonObject readyMt5(const QString &id, const QString &login, const QString &server);
    static QJsonObject readyTressane(const QString &id, const QString &login, const QString &server);
    static QJsonObject engineLicense(const QString &id);
    static QJsonObject engineInstallation(const QString &id);
    static QJsonArray eligibility(const QString &id);

private:
    DoubleReply answer(const LoggedRequest &request, const QJsonObject &body) const;
    DoubleReply perAccount(const LoggedRequest &request, const QHash<QString, QJsonObject> &answers,
                           QJsonObject (AccountRoutes::*make)(const QString &) const) const;

    ServerDouble *m_server;
};

} // namespace dez::testing
