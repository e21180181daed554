#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace dez {

struct AuthSession;

// One MT5 trading account of the member. It has no value equality on purpose: two reads of the
// same account are two values; "the same account" means the same id, login and server.
struct DezAccount {
    QString id;     // 1 to 200 of [-A-Za-z0-9]
    QString login;  // may be empty
    QString server; // may be empty
    QString broker; // may be empty
    bool approved = false;
    bool slotActive = false;

    // Throws FormatError (empty message) for any broken rule.
    static DezAccount fromJson(const QJsonObject &map);
};

// Accounts are handed around by pointer: the readiness of an account is read only for one of the
// catalog's own values, which is a test of identity.
using DezAccountRef = std::shared_ptr<const DezAccount>;

// The member's account list as the Dez server reported it for one session.
struct AccountCatalog {
    static constexpr qsizetype kMaxAccounts = 100;
    static constexpr qint64 kClockWindowMs = 120000;

    QString ownerId;               // the session's member id
    QList<DezAccountRef> accounts; // in the answer's order; ids and login|server pairs unique
    bool active = false;           // the membership is active
    bool referral = false;

    // The first account with this id, or none.
    DezAccountRef account(const QString &id) const;
    // The position of that account, or -1.
    qsizetype indexOf(const QString &id) const;
    // Whether the account is one of this catalog's own values.
    bool holds(const DezAccountRef &account) const;

    // Throws FormatError: empty message, or "Account status is not current" when the answer's
    // server time lies more than 120 s from the corrected clock.
    static AccountCatalog parse(const QJsonObject &answer, const AuthSession &session);
};

} // namespace dez
