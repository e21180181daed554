#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace dez {

struct DezAccount;

// Strict readers of the Dez app's account-bound answers. Unlike the tolerant readers of the
// workspace, a value of the wrong type, a text or list over its limit, or an answer of another
// account is never turned into an empty value: it throws FormatError, and the caller drops the
// whole answer.
namespace strict {

// The value itself when it is a JSON object; throws FormatError with an empty message otherwise.
QJsonObject object(const QJsonValue &value);
// A list of at most max elements, every one of them an object.
QList<QJsonObject> objects(const QJsonValue &value, qsizetype max = 400);
// A text of at most max UTF-16 code units without NUL; the empty text passes.
QString textValue(const QJsonValue &value, qsizetype max = 200);
// The answer's login and server are the account's, and its accountId, only when the key is there
// at all, is the account's id. Exact JSON equality: digits sent as a number are not the login.
// Throws FormatError "Account identity mismatch".
void exactAccount(const QJsonObject &answer, const DezAccount &account);

// A JSON integer of at least 0 (a whole number written as 2.0 reads as 2); throws otherwise.
qint64 count(const QJsonValue &value);
// True when the value is exactly the JSON boolean true.
bool isTrue(const QJsonValue &value);

} // namespace strict
} // namespace dez
