/*
 * Works out the keys and identities that name a terminal chart. For the display cache, the
 * preferences become an ordered list of study inputs, which is written as JSON text with the
 * instrument, timeframe, rules and theme and then hashed; a memo in front of the hash spares
 * repeated work. For the native chart, the store's owner, account and chart session give an
 * analysis identity, while the broker identity comes from the billing data and leaves its login
 * and server in the bindings. The order of the inputs is part of the hashed text, so reordering
 * them changes the keys.
 */
#include "kelvaro_workspace/core/terminal/terminal_chart_keys.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace dez {

namespace {

// Compact JSON of any value; QJsonDocument writes only maps and lists, so a scalar goes through a
// one-element list.
QByteArray jsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Cuts off the list's brackets: M5 is wrapped as ["M5"], six bytes, and the four from index 1
    // are "M5" with its quotes.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Only a JSON false switches off. A missing key, null, 0 or the text "false" all read as on.
bool onUnlessOff(const QJsonObject &prefs, const QString &key)
{
    const QJsonValue value = prefs.value(key);
    return !(value.isBool() && !value.toBool());
}

// The mirror rule: only a JSON true switches on, so 1 or the text "true" reads as off.
bool onOnlyWhenOn(const QJsonObject &prefs, const QString &key)
{
    const QJsonValue value = prefs.value(key);
    return value.isBool() && value.toBool();
}

std::optional<NativeChartIdentity> brokerIdentity(DezStore &store, const QString &instrument, const QString &timeframe)
{
    const QString owner = store.owner();
    const QString accountId = store.accountId();
    if (owner.isEmpty() || accountId.isEmpty())
        return std::nullopt;
    const std::optional<QJsonObject> &billing = store.resource(QStringLiteral("billing"))->data();
    if (!billing)
        return std::nullopt;
    for (const QJsonObject &record : objects(billing->value(u"accounts"))) {
        // The first record with the account's id decides. If its identity is refused or has no
        // live scope, the search ends there and later records are not tried.
        if (record.value(u"id").toString() != accountId)
            continue;
        try {
            NativeChartIdentity identity(owner, accountId, instrument, timeframe, store.chartSessionGeneration(),
                                         textValue(record.value(u"login"), QString()),
                                         textValue(record.value(u"server"), QString()));
            // An identity can be built without an exception and still have no live scope;
            // returning none here also keeps its login and server out of the bindings.
            if (!identity.hasLiveScope())
                return std::nullopt;
            return identity;
        } catch (const NativeChartArgumentError &) {
            return std::nullopt; // a part the identity refuses: no broker chart
        }
    }
    return std::nullopt;
}

} // namespace

const QStringList &terminalStudyFamilies()
{
    // Built once on the first call and kept until the program ends, so the returned reference
    // stays valid. Moving a family here changes the display digest of preferences that hold the
    // families concerned.
    static const QStringList families{QStringLiteral("kelvaro"),    QStringLiteral("velmora"), QStringLiteral("strategy"),
                                      QStringLiteral("darevid"),    QStringLiteral("toolkit"), QStringLiteral("oscillator"),
                                      QStringLiteral("sideway")};
    return families;
}

QJsonObject calculationPrefs(const QJsonObject &prefs)
{
    // The removals work on a copy, so the caller's preferences keep both keys; removing an absent
    // key does nothing.
    QJsonObject copy = prefs;
    copy.remove(QStringLiteral("chart"));
    copy.remove(QStringLiteral("tressaneOnChart"));
    return copy;
}

OrderedJsonEntries chartCalculationInputEntries(const QJsonObject &prefs)
{
    OrderedJsonEntries entries;
    for (const QString &family : terminalStudyFamilies()) {
        // A family held as null is still contained and is written as null, so it gives another
        // digest than a family that is missing.
        if (prefs.contains(family))
            entries.append({family, prefs.value(family)});
    }
    // Switches are written even when the preferences lack them, so a missing "kelvaroEnabled" and
    // an explicit true give the same digest.
    for (const QString &family : {QStringLiteral("kelvaro"), QStringLiteral("velmora")}) {
        for (const QString &suffix : {QStringLiteral("Enabled"), QStringLiteral("OnChart")})
            entries.append({family + suffix, onUnlessOff(prefs, family + suffix)});
    }
    // These eight entries follow the four above, so the list holds twelve switches whatever the
    // preferences say. "strategy" is in neither group and has none.
    for (const QString &family :
         {QStringLiteral("darevid"), QStringLiteral("toolkit"), QStringLiteral("oscillator"), QStringLiteral("sideway")}) {
        for (const QString &suffix : {QStringLiteral("Enabled"), QStringLiteral("OnChart")})
            entries.append({family + suffix, onOnlyWhenOn(prefs, family + suffix)});
    }
    return entries;
}

// The same entries as a map for lookup by key. The fixed order is lost here, so the digest must be
// made from the entries and not from this map.
QJsonObject chartCalculationInputs(const QJsonObject &prefs)
{
    QJsonObject inputs;
    for (const auto &[key, value] : chartCalculationInputEntries(prefs))
        inputs.insert(key, value);
    return inputs;
}

QString displayCacheInputs(const QString &instrument, const QString &timeframe, const QJsonObject &prefs,
                           const QJsonValue &rules, bool dark)
{
    // Written by hand: QJsonObject sorts its keys, and the inputs keep their fixed order.
    QByteArray text = "[" + jsonText(instrument) + ',' + jsonText(timeframe) + ",{";
    bool first = true;
    for (const auto &[key, value] : chartCalculationInputEntries(prefs)) {
        if (!first)
            text += ',';
        first = false;
        text += jsonText(key) + ':' + jsonText(value);
    }
    // Undefined rules are written as null, so a chart without rules has one digest whichever of
    // the two the caller passes.
    text += "}," + jsonText(rules.isUndefined() ? QJsonValue(QJsonValue::Null) : rules) + ','
        + (dark ? QByteArrayLiteral("true") : QByteArrayLiteral("false")) + ']';
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString terminalCacheKey(const QString &instrument, const QString &timeframe, const QString &displayInputs)
{
    return instrument + u':' + timeframe + u':' + displayInputs;
}

QString DisplayCacheInputsMemo::digest(const QString &instrument, const QString &timeframe, const QJsonObject &prefs,
                                       const QJsonValue &rules, bool dark)
{
    // m_held keeps a first call with empty inputs from matching the empty members and returning a
    // digest that was never made. The JSON comparisons stand last, so a change of theme,
    // instrument or timeframe is noticed without walking the maps.
    if (m_held && dark == m_dark && instrument == m_instrument && timeframe == m_timeframe && rules == m_rules
        && prefs == m_prefs)
        return m_digest;
    m_digest = displayCacheInputs(instrument, timeframe, prefs, rules, dark);
    // Only the latest inputs are kept, so a caller that alternates between two charts hashes on
    // each call.
    m_instrument = instrument;
    m_timeframe = timeframe;
    m_prefs = prefs;
    m_rules = rules;
    m_dark = dark;
    m_held = true;
    return m_digest;
}

void TerminalBrokerBindings::record(const QString &owner, const QString &accountId, const QString &login,
                                    const QString &server)
{
    for (Binding &binding : m_entries) {
        // A known pair is updated where it stands. Seeing it again does not make it newer, so it
        // can still be the next one dropped.
        if (binding.owner == owner && binding.accountId == accountId) {
            binding.login = login;
            binding.server = server;
            return;
        }
    }
    m_entries.append(Binding{owner, accountId, login, server});
    // A thirteenth pair brings the size to 13, above the limit of 12, and the first entry goes.
    while (m_entries.size() > kLimit)
        m_entries.removeFirst();
}

// Returns a copy, which stays usable after the entry is updated or dropped.
std::optional<TerminalBrokerBindings::Binding> TerminalBrokerBindings::find(const QString &owner,
                                                                            const QString &accountId) const
{
    for (const Binding &binding : m_entries) {
        if (binding.owner == owner && binding.accountId == accountId)
            return binding;
    }
    return std::nullopt;
}

std::optional<NativeChartIdentity> terminalBrokerIdentity(DezStore &store, const QString &instrument,
                                                          const QString &timeframe, TerminalBrokerBindings &bindings)
{
    std::optional<NativeChartIdentity> identity = brokerIdentity(store, instrument, timeframe);
    // Only a complete identity is recorded; when none can be made, an earlier binding of the
    // account stays as it was.
    if (identity)
        bindings.record(identity->owner(), identity->accountId(), identity->login(), identity->server());
    return identity;
}

std::optional<NativeChartIdentity> terminalNativeIdentity(DezStore &store, const QString &instrument,
                                                          const QString &timeframe, bool replaying,
                                                          TerminalBrokerBindings &bindings)
{
    const QString owner = store.owner();
    const QString generation = store.chartSessionGeneration();
    if (store.preview() || !store.signedIn() || owner.isEmpty() || generation.isEmpty())
        return std::nullopt;
    // Called only for what it records: the result is dropped, and an account without a broker
    // identity still gets its analysis chart below.
    if (!replaying)
        terminalBrokerIdentity(store, instrument, timeframe, bindings);
    try {
        return NativeChartIdentity::analysis(owner, instrument, timeframe, store.accountId(), generation);
    } catch (const NativeChartArgumentError &) {
        return std::nullopt; // an instrument or timeframe the identity refuses: the painted chart
    }
}

} // namespace dez
