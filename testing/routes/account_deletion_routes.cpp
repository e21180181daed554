#include "testing/routes/account_deletion_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "testing/routes/account_routes.h"

#include <QJsonArray>

#include <QRegularExpression>

namespace dez::testing {

namespace {
QJsonObject refusal(const QString &sentence)
{
    return QJsonObject{{QStringLiteral("error"), sentence}};
}
} // namespace

AccountDeletionRoutes::AccountDeletionRoutes(ServerDouble &server, QString owner, QString address)
    : ownerId(std::move(owner))
    , email(std::move(address))
{
    const QString path = QStringLiteral("/api/account/deletion");
    server.route(QStringLiteral("GET"), path, [this](const LoggedRequest &) { return DoubleReply::json(record()); });
    server.route(QStringLiteral("POST"), path, [this](const LoggedRequest &r) { return file(r); });
}

QJsonObject AccountDeletionRoutes::record() const
{
    return QJsonObject{{QStringLiteral("ownerId"), ownerId},
                       {QStringLiteral("email"), email},
                       {QStringLiteral("manual"), true},
                       {QStringLiteral("targetDays"), targetDays},
                       {QStringLiteral("request"), request ? QJsonValue(*request) : QJsonValue(QJsonValue::Null)}};
}

DoubleReply AccountDeletionRoutes::file(const LoggedRequest &r)
{
    const QJsonObject body = r.json();
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    const bool exact = body.size() == 5 && body.value(u"action").toString() == u"request" && body.value(u"ownerId") == ownerId
                       && uuid.match(body.value(u"requestId").toString()).hasMatch()
                       && body.value(u"confirm") == true && body.value(u"acknowledgement").toString() == u"DELETE";
    if (!exact)
        return DoubleReply::json(refusal(QStringLiteral("Confirm the deletion request first.")), 400);
    if (!request) {
        request = QJsonObject{{QStringLiteral("id"), body.value(u"requestId").toString()},
                              {QStringLiteral("status"), QStringLiteral("requested")},
                              {QStringLiteral("reviewBy"), deviceNowMillis() + targetDays * kDayMs}};
        ++filed;
    }
    return DoubleReply::json(record());
}

void addOwnAccountDemo(ServerDouble &server, AccountRoutes &accounts, const QString &email)
{
    const qint64 now = deviceNowMillis();
    accounts.member.insert(QStringLiteral("email"), email);
    accounts.member.insert(QStringLiteral("created_at"), now - 400 * AccountDeletionRoutes::kDayMs);
    AccountRoutes *held = &accounts;
    // A later route wins: the summary as the account routes keep it, with what the account tab reads.
    server.route(QStringLiteral("GET"), QStringLiteral("/api/accounts/summary"), [held, now](const LoggedRequest &) {
        QJsonObject summary = held->summaryAnswer();
        QJsonArray list = summary.value(u"accounts").toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject entry = list.at(i).toObject();
            if (!entry.contains(u"broker"))
                entry.insert(QStringLiteral("broker"), QStringLiteral("Exness"));
            entry.insert(QStringLiteral("connected"), i == 0);
            if (i > 0)
                entry.insert(QStringLiteral("title"), QStringLiteral("Waiting for MT5"));
            list.replace(i, entry);
        }
        summary.insert(QStringLiteral("accounts"), list);
        summary.insert(QStringLiteral("capacity"), 3);
        summary.insert(QStringLiteral("occupied"), list.size());
        summary.insert(QStringLiteral("expiresAt"), now + 5 * AccountDeletionRoutes::kDayMs);
        return DoubleReply::json(summary);
    });
    server.route(QStringLiteral("PATCH"), QStringLiteral("/api/account"), [held](const LoggedRequest &r) {
        const QString name = r.json().value(u"name").toString().trimmed();
        if (name.isEmpty() || name.size() > 80)
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Enter your name.")}}, 400);
        held->member.insert(QStringLiteral("name"), name);
        return DoubleReply::json(QJsonObject{{QStringLiteral("member"), held->member}});
    });
    new AccountDeletionRoutes(server, accounts.ownerId, email); // lives as long as the demo's process
}

} // namespace dez::testing
