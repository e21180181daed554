#pragma once

#include <QJsonObject>
#include <QString>

namespace dez::api {

// Whether the method may be sent to the path at all; paths are compared whole.
bool allowedPath(const QString &method, const QString &path);
// Requests that need no session and carry no cookie: reading the sign-in settings and the sign-in,
// sign-up, password-reset and verification-mail posts.
bool publicRequest(const QString &method, const QString &path);
// Paths that carry the selected account in the x-dez-account-id header.
bool accountScoped(const QString &path);
// Writes that are no member action of their own (chat, academy, story views, shop checks).
bool quietRequest(const QString &path, const QJsonObject &body);
// The request-id form: 36 lower-case hexadecimal digits or hyphens.
bool requestIdText(const QJsonValue &value);

// Checks that a POST body carries the confirmations its screen collected; throws DezApiError
// with the screen's sentence when it does not. Gives the body to send.
QJsonObject guardedBody(const QString &path, const QJsonObject &body, bool actionsAllowed);

} // namespace dez::api
