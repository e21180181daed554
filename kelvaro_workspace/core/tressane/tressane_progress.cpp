#include "kelvaro_workspace/core/tressane/tressane_progress.h"

#include "kelvaro_workspace/core/base/json_readers.h"

namespace dez {

namespace {

const QString kLogin = QStringLiteral("login");
const QString kServer = QStringLiteral("server");
const QString kRevision = QStringLiteral("revision");
const QString kTest = QStringLiteral("test");

int testRank(const QJsonValue &state)
{
    const QString text = state.isString() ? state.toString() : QString();
    if (text == u"checking")
        return 0;
    if (text == u"preview")
        return 1;
    if (text == u"submitted")
        return 2;
    if (text == u"expired" || text == u"unknown")
        return 3;
    if (text == u"filled" || text == u"rejected")
        return 4;
    return -1;
}

bool same(const QJsonObject &a, const QJsonObject &b, const QString &key)
{
    return sameJson(a.value(key), b.value(key));
}

} // namespace

QJsonObject mergeTressaneProgress(const QJsonObject &stored, const QJsonObject &incoming)
{
    const bool sameAccount = same(stored, incoming, kLogin) && same(stored, incoming, kServer);
    const QJsonValue storedRevision = stored.value(kRevision);
    const QJsonValue incomingRevision = incoming.value(kRevision);
    if (sameAccount && isJsonInteger(storedRevision) && isJsonInteger(incomingRevision)
        && incomingRevision.toInteger() < storedRevision.toInteger())
        return stored;

    if (!sameAccount || !same(stored, incoming, kRevision))
        return incoming;
    const QJsonObject storedTest = object(stored.value(kTest));
    const QJsonObject incomingTest = object(incoming.value(kTest));
    if (storedTest.isEmpty() || !sameJson(storedTest.value(QStringLiteral("id")), incomingTest.value(QStringLiteral("id"))))
        return incoming;
    const int storedRank = testRank(storedTest.value(QStringLiteral("state")));
    if (storedRank == 4 || storedRank > testRank(incomingTest.value(QStringLiteral("state")))) {
        QJsonObject merged = incoming;
        merged.insert(kTest, storedTest);
        return merged;
    }
    return incoming;
}

} // namespace dez
