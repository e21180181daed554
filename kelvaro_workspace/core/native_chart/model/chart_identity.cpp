/*
 * Checks and holds the seven texts that identify a chart and derives its scopes from them. The
 * constructor applies the rules once, and analysis goes through it too, so the later methods can
 * rely on bounded text without control characters. Equality and hash cover the same fields, which
 * lets identities serve as keys.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"

#include "kelvaro_workspace/core/native_chart/model/chart_json.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include <QHashFunctions>
#include <QJsonArray>

namespace dez {

namespace {
const QString kOwnerAnalysis = QStringLiteral("@kelvaro-owner-analysis");

// Accepts empty text, as the optional fields may be empty; isNativeChartIdentityText adds the rule
// against it.
bool cleanText(const QString &text)
{
    if (text.size() > 300)
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20)
            return false;
    }
    return true;
}
} // namespace

bool isNativeChartIdentityText(const QString &text)
{
    return !text.isEmpty() && cleanText(text);
}

NativeChartIdentity::NativeChartIdentity(QString owner, QString accountId, QString instrument, QString timeframe,
                                         QString sessionGeneration, QString login, QString server)
    : m_owner(std::move(owner))
    , m_accountId(std::move(accountId))
    , m_instrument(std::move(instrument))
    , m_timeframe(std::move(timeframe))
    , m_sessionGeneration(std::move(sessionGeneration))
    , m_login(std::move(login))
    , m_server(std::move(server))
{
    for (const QString *required : {&m_owner, &m_accountId, &m_instrument, &m_timeframe}) {
        if (!isNativeChartIdentityText(*required))
            throw NativeChartArgumentError(QStringLiteral("Exact chart identity required"));
    }
    for (const QString *optional : {&m_sessionGeneration, &m_login, &m_server}) {
        if (!cleanText(*optional))
            throw NativeChartArgumentError(QStringLiteral("Invalid chart session/broker identity"));
    }
}

NativeChartIdentity NativeChartIdentity::analysis(const QString &owner, const QString &instrument,
                                                  const QString &timeframe, const QString &ns,
                                                  const QString &sessionGeneration)
{
    // Login and server stay empty by default, so such an identity has no live scope.
    return NativeChartIdentity(owner, ns.isEmpty() ? kOwnerAnalysis : ns, instrument, timeframe, sessionGeneration);
}

bool NativeChartIdentity::hasLiveScope() const
{
    if (m_sessionGeneration.isEmpty() || m_server.isEmpty() || m_login.isEmpty() || m_login.size() > 30)
        return false;
    // Compares with '0' to '9' directly, so digits of other scripts are refused. Leading zeros are
    // fine: "0012" passes.
    for (const QChar c : m_login) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

QString NativeChartIdentity::cacheScope() const
{
    // JSON quoting keeps the fields apart even if one holds a comma or a quote, so different
    // triples cannot give the same text.
    return nativeJsonText(QJsonArray{m_sessionGeneration, m_login, m_server});
}

bool NativeChartIdentity::ownerOnlyAnalysis() const
{
    return m_accountId == kOwnerAnalysis && m_login.isEmpty() && m_server.isEmpty();
}

// Must use no field that equality ignores, or equal identities could hash differently and lookups
// would miss.
size_t qHash(const NativeChartIdentity &i, size_t seed)
{
    return qHashMulti(seed, i.owner(), i.accountId(), i.instrument(), i.timeframe(), i.sessionGeneration(), i.login(),
                      i.server());
}

} // namespace dez
