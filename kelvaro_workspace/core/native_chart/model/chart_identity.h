#pragma once

#include <QString>
#include <QtGlobal>

namespace dez {

// Who owns a chart, for which account or analysis namespace, instrument, timeframe, chart
// session and broker login: the key of layouts, study results and drawings.
class NativeChartIdentity {
public:
    // Throws NativeChartArgumentError "Exact chart identity required" for a bad required field,
    // then "Invalid chart session/broker identity" for a bad optional one.
    NativeChartIdentity(QString owner, QString accountId, QString instrument, QString timeframe,
                        QString sessionGeneration, QString login = QString(), QString server = QString());
    // An identity bound to no broker login; an empty namespace means the owner's own analysis.
    static NativeChartIdentity analysis(const QString &owner, const QString &instrument, const QString &timeframe,
                                        const QString &ns, const QString &sessionGeneration);

    const QString &owner() const { return m_owner; }
    const QString &accountId() const { return m_accountId; }
    const QString &instrument() const { return m_instrument; }
    const QString &timeframe() const { return m_timeframe; }
    const QString &sessionGeneration() const { return m_sessionGeneration; }
    const QString &login() const { return m_login; }
    const QString &server() const { return m_server; }

    bool hasLiveScope() const;
    QString cacheScope() const; // compact JSON [sessionGeneration, login, server]
    bool ownerOnlyAnalysis() const;

    friend bool operator==(const NativeChartIdentity &, const NativeChartIdentity &) = default;

private:
    QString m_owner;
    QString m_accountId;
    QString m_instrument;
    QString m_timeframe;
    QString m_sessionGeneration;
    QString m_login;
    QString m_server;
};

size_t qHash(const NativeChartIdentity &identity, size_t seed = 0);

// A required identity text: 1 to 300 UTF-16 units, no control character below U+0020.
bool isNativeChartIdentityText(const QString &text);

} // namespace dez
