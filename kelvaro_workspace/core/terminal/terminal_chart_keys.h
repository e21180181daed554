#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

class DezStore;

// The maker's study families, in the order the terminal uses everywhere.
const QStringList &terminalStudyFamilies();

// The preferences sent with a chart request: everything but "chart" and "tressaneOnChart".
QJsonObject calculationPrefs(const QJsonObject &prefs);

// The study inputs of a chart in their fixed order: the families the preferences hold, then the
// Kelvaro and Velmora switches (on unless switched off), then the switches of the other four
// families (off unless switched on). The order is part of the display key.
using OrderedJsonEntries = QList<QPair<QString, QJsonValue>>;
OrderedJsonEntries chartCalculationInputEntries(const QJsonObject &prefs);
QJsonObject chartCalculationInputs(const QJsonObject &prefs);

// Lower-case hexadecimal SHA-256 of the compact JSON text of [instrument, timeframe, inputs,
// rules, dark], the inputs' keys in their fixed order.
QString displayCacheInputs(const QString &instrument, const QString &timeframe, const QJsonObject &prefs,
                           const QJsonValue &rules, bool dark);
QString terminalCacheKey(const QString &instrument, const QString &timeframe, const QString &displayInputs);

// displayCacheInputs for a screen that asks for it several times per redraw: the digest is made
// again only when one of its inputs differs from the last call's.
class DisplayCacheInputsMemo {
public:
    QString digest(const QString &instrument, const QString &timeframe, const QJsonObject &prefs,
                   const QJsonValue &rules, bool dark);

private:
    bool m_held = false;
    QString m_instrument;
    QString m_timeframe;
    QJsonObject m_prefs;
    QJsonValue m_rules;
    bool m_dark = false;
    QString m_digest;
};

// The last broker login and server seen per owner and account, at most 12 pairs; the first
// recorded goes first.
class TerminalBrokerBindings {
public:
    static constexpr int kLimit = 12;

    struct Binding {
        QString owner;
        QString accountId;
        QString login;
        QString server;
    };

    void record(const QString &owner, const QString &accountId, const QString &login, const QString &server);
    std::optional<Binding> find(const QString &owner, const QString &accountId) const;
    const QList<Binding> &entries() const { return m_entries; }

private:
    QList<Binding> m_entries; // first recorded first
};

// The identity of the terminal's native chart: the owner's analysis chart of the account (the
// account id as its namespace), or none in the sample, signed out, or without a chart session.
// Outside a replay the broker identity is worked out too, for its binding.
std::optional<NativeChartIdentity> terminalNativeIdentity(DezStore &store, const QString &instrument,
                                                          const QString &timeframe, bool replaying,
                                                          TerminalBrokerBindings &bindings);
// The chart bound to the account's broker login and server from the billing view, recorded in
// the bindings; none without an account record or a live scope.
std::optional<NativeChartIdentity> terminalBrokerIdentity(DezStore &store, const QString &instrument,
                                                          const QString &timeframe, TerminalBrokerBindings &bindings);

} // namespace dez
