/*
 * Times one read-only request through the server to the broker connector and back, and turns the
 * answer into lines of text. check() starts a coroutine that announces its start and end with
 * changed() and keeps the answer only if it belongs to the expected account. resultLines() reads
 * the last kept answer, so it can be called at any time and is empty before the first success.
 */
#include "kelvaro_workspace/core/terminal/execution_timing.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"

#include <QElapsedTimer>

namespace dez {

const QString ExecutionTimingCheck::kAccountChanged = QStringLiteral("Account changed. Reopen connection timing.");

namespace {
// A figure as the answer gives it; "—" where it gave none.
QString figure(const QJsonValue &value)
{
    return textValue(value);
}
} // namespace

ExecutionTimingCheck::ExecutionTimingCheck(DezApi *api, QString login, QString server, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_login(std::move(login))
    , m_server(std::move(server))
{
}

QCoro::Task<> ExecutionTimingCheck::check()
{
    // The coroutine is static and holds a QPointer, because this object may be deleted while the
    // request is under way; a member coroutine would resume on a dangling this.
    return runCheck(QPointer<ExecutionTimingCheck>(this));
}

QCoro::Task<> ExecutionTimingCheck::runCheck(QPointer<ExecutionTimingCheck> self)
{
    if (!self || self->m_checking || !self->m_api)
        co_return;
    QElapsedTimer stopwatch;
    stopwatch.start();
    QPointer<DezApi> api = self->m_api;
    // Kept from before the wait, so that an answer or failure arriving after an account switch can
    // be recognised and dropped.
    const QString account = api->accountId();
    self->m_checking = true;
    self->m_error.clear();
    Q_EMIT self->changed();
    QString failure;
    bool failed = false;
    try {
        auto reading = api->get(QStringLiteral("/api/trading"), DezQuery{{QStringLiteral("mode"), QStringLiteral("timing")}});
        const QJsonObject answer = co_await std::move(reading);
        const qint64 elapsed = stopwatch.elapsed();
        if (!self)
            co_return;
        if (api && api->accountId() == account) {
            const QJsonObject probe = object(answer.value(u"probe"));
            // QJsonValue compares type and value: a login sent as a number does not equal the same
            // digits in a string and counts as another account.
            if (probe.value(u"login") == QJsonValue(self->m_login) && probe.value(u"server") == QJsonValue(self->m_server)
                && probe.value(u"readOnly") == QJsonValue(true)) {
                QJsonObject result = answer;
                result.insert(QStringLiteral("clientMs"), elapsed);
                self->m_result = result;
            } else {
                failed = true;
                failure = kAccountChanged;
            }
        }
    } catch (const std::exception &) {
        failed = true;
        failure = failureSentence(std::current_exception());
    }
    // A failed request reaches this point without the check inside the try block, so the object is
    // tested again.
    if (!self)
        co_return;
    if (failed && api && api->accountId() == account)
        self->m_error = failure;
    self->m_checking = false;
    Q_EMIT self->changed();
}

QStringList ExecutionTimingCheck::resultLines() const
{
    if (m_result.isEmpty())
        return {};
    QStringList lines;
    lines << figure(m_result.value(u"clientMs")) + QStringLiteral(" ms · this device → native connector → this device");
    lines << QStringLiteral("Native round trip ") + figure(object(m_result.value(u"probe")).value(u"nativeRoundTripMs"))
            + QStringLiteral(" ms");
    for (const QJsonObject &stage : objects(object(m_result.value(u"_timing")).value(u"stages")))
        lines << figure(stage.value(u"name")) + QStringLiteral(": ") + figure(stage.value(u"ms")) + QStringLiteral(" ms");
    lines << QStringLiteral("Each duration uses one monotonic clock. Server spans overlap the native round trip; do not add them.");
    return lines;
}

} // namespace dez

#include "moc_execution_timing.cpp"
