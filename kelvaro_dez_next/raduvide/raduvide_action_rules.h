#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace dez::raduvide {

// One request of a hosted workspace as the action rules see it.
struct RequestView {
    QString method;
    QString path;
    QList<QPair<QString, QString>> query; // decoded, in the URL's order
    QString queryText;                    // as written in the URL
    bool hasQuery = false;
    QString originHeader; // empty when the request has none, or more than one
    QString contentType;
    QJsonObject body; // empty for an empty or octet-stream body
    std::optional<DezAccount> account;
    QString memberId;
    bool enrollmentOnly = false;
    QString serverOrigin; // the Dez server's origin, as the gate compares it

    // The last value of the name, or none when it does not occur.
    std::optional<QString> queryValue(const QString &name) const;
    QStringList queryValues(const QString &name) const;

    static RequestView of(const QUrl &url);
};

// Every rule is a pure test: true when the request is the action it describes.

// The condition of a GET path; true for a path that has none.
bool readRule(const RequestView &view);
bool replacementQueryRule(const RequestView &view);
bool removalQueryRule(const RequestView &view);

bool connectRule(const RequestView &view);
bool serverChangeRule(const RequestView &view);
bool replacementRule(const RequestView &view);
bool removalRule(const RequestView &view);
// Any rule of the table of writing POST actions (connect and server change among them).
bool postRule(const RequestView &view);

// A chunk of a chat or feed media upload.
bool uploadRule(const RequestView &view);
bool pushDeleteRule(const RequestView &view);

// Whether an account id has a form the gate lets name an account (a UUID or "primary-…").
bool gateAccountId(const QString &id);

} // namespace dez::raduvide
