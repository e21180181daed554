/*
 * Reads, checks and saves the paused Tressane configuration of one account. load() fetches the
 * settings and the shared preferences together, and TressaneSettings::parse() turns them into a
 * snapshot or throws FormatError. savePaused() takes a snapshot the member reviewed, loads a new
 * one, stops if they differ and passes the work to proveSave(), which writes and then loads again
 * to see the result. Ownership is checked again after waiting on the server, and the coroutines
 * test a QPointer to the client before touching it after an await. TressaneDraft validates what is
 * sent and later recognises it in the saved configuration.
 */
#include "kelvaro_dez_next/tressane/tressane_api.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/home/owner_guard.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/research/strategy_rules.h"

#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {
const QString kPath = QStringLiteral("/api/tressane");
const QString kPreferencesPath = QStringLiteral("/api/workspace");
const QString kRefreshOwner = QStringLiteral("Refresh your paid account before continuing.");
const QString kChanged = QStringLiteral("The account or saved rules changed. Refresh before continuing.");
const QString kRefreshPaused = QStringLiteral("Refresh and keep Tressane paused before saving.");
const QString kReviewedChanged = QStringLiteral("The reviewed settings changed. Refresh and review again.");
const QString kDefaultsFirst = QStringLiteral("Review creating your shared research defaults first.");
const QString kUnconfirmed = QStringLiteral("Saving has not been confirmed. Refresh to check the saved account settings "
                                            "before reviewing another save. No automatic retry was sent.");
const QString kSavedRulesChanged = QStringLiteral("Saved rules changed. Refresh first.");
const QString kUnits = QStringLiteral("Check the broker symbol and risk units.");
const QString kInvalid = QStringLiteral("Invalid Tressane setting");

[[noreturn]] void refuse(const QString &message = QString())
{
    throw FormatError(message);
}

bool currencyKnown(const QString &currency)
{
    return currency == u"USD" || currency == u"USC" || currency == u"USDC";
}

bool riskMode(const QString &mode)
{
    return mode == u"percent" || mode == u"amount";
}

double bounded(double value, double min, double max)
{
    // NaN compares false with both limits and would slip through, hence the isfinite test. The
    // limits themselves are allowed.
    if (!std::isfinite(value) || value < min || value > max)
        refuse(kInvalid);
    return value;
}

qint64 whole(const QJsonValue &value)
{
    return strict::count(value);
}

// A text of at most max characters without NUL.
QString shortText(const QJsonValue &value, qsizetype max)
{
    if (!value.isString())
        refuse();
    return strict::textValue(value, max);
}

bool boolean(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    // toBool() alone gives false for a missing or mistyped value, so an answer without "blocked"
    // would read as not blocked.
    if (!value.isBool())
        refuse();
    return value.toBool();
}

// Missing and null are both "no configuration".
std::optional<QJsonObject> optionalMap(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return strict::object(value);
}

DezRequest accountRead(const AuthSession &session, const DezAccount &account)
{
    DezRequest request;
    request.credential = session.credential;
    request.query.insert(QStringLiteral("accountId"), account.id);
    return request;
}

DezRequest preferencesRequest(const AuthSession &session)
{
    DezRequest request;
    request.credential = session.credential;
    request.query.insert(QStringLiteral("key"), QStringLiteral("preferences"));
    return request;
}

// Two optional maps hold the same content, whatever order their keys were stored in.
bool sameMap(const std::optional<QJsonObject> &a, const std::optional<QJsonObject> &b)
{
    // One side missing is a difference: an absent configuration does not equal an empty one.
    if (!a || !b)
        return !a && !b;
    return stableJson(*a) == stableJson(*b);
}
} // namespace

// --- the settings snapshot

TressaneSettings TressaneSettings::parse(DezAccountRef account, const QJsonObject &answer, const QJsonObject &preferences)
{
    if (!account)
        refuse();
    strict::exactAccount(answer, *account);

    const QJsonValue serverTime = answer.value(u"serverTime");
    if (!isJsonInteger(serverTime) || serverTime.toInteger() < 0)
        refuse();
    // The server's time must lie within 30 seconds of the app's clock, either way: 30000 ms
    // passes, 30001 ms is refused.
    if (qAbs(serverTime.toInteger() - DezClock::nowMillis()) > kServerWindowMs)
        refuse(kSavedRulesChanged);

    const qint64 strategyRevision = whole(answer.value(u"strategyRevision"));
    const qint64 preferencesRevision = whole(preferences.value(u"revision"));
    // The two documents come from separate requests, so a change between them can mix old and new
    // rules. Requiring equal revisions catches this: 4 in one and 5 in the other ends the parse.
    if (strategyRevision != preferencesRevision)
        refuse(kSavedRulesChanged);

    // The values are dropped here; the loop is for their types, so that a missing or non-boolean
    // flag stops the parse.
    for (const char *key : {"enabled", "blocked", "engineInstalled", "pending", "runtimeUpdateRequired", "supportedCurrency"})
        boolean(answer, key);
    whole(answer.value(u"revision"));
    const QJsonValue currency = answer.value(u"currency");
    if (!currency.isString() || !currencyKnown(currency.toString()))
        refuse(QStringLiteral("Verify the account currency first."));

    const QJsonObject saved = strict::object(answer.value(u"savedStrategy"));
    shortText(saved.value(u"instrument"), 40);
    const QString timeframe = shortText(saved.value(u"timeframe"), 10);
    const QJsonObject rules = strict::object(saved.value(u"strategy"));

    const QJsonValue advanced = rules.value(u"advancedRules");
    if (!advanced.isUndefined() && !advanced.isNull()) {
        if (!advanced.isObject())
            refuse();
        if (const auto problem = strategyRulesError(advanced, timeframe))
            refuse(*problem);
    }
    const QJsonValue rr = rules.value(u"rr");
    if (!rr.isDouble())
        refuse(kInvalid);
    bounded(rr.toDouble(), 2, 20);

    const QJsonValue value = preferences.value(u"value");
    // No saved preferences and revision 0 must go together. Revision 0 with null passes and later
    // marks the defaults as needed; revision 3 with null, or revision 0 with an object, is
    // refused.
    if (value.isNull() || value.isUndefined()) {
        if (preferencesRevision != 0)
            refuse();
    } else if (!value.isObject() || preferencesRevision == 0) {
        refuse();
    }

    if (const auto configuration = optionalMap(answer.value(u"configuration"))) {
        strict::exactAccount(*configuration, *account);
        const QJsonValue units = configuration->value(u"accountCurrency");
        // A configuration without accountCurrency counts as USD, so it passes for a USD account
        // and is refused for a USC one. A null is not treated as missing and fails the comparison.
        const QJsonValue shownUnits = units.isUndefined() ? QJsonValue(QStringLiteral("USD")) : units;
        if (shownUnits != currency)
            refuse(QStringLiteral("The saved currency units changed."));
    }

    TressaneSettings out;
    out.m_account = std::move(account);
    out.m_answer = answer;
    out.m_preferences = preferences;
    out.m_readAt = deviceNow();
    return out;
}

std::optional<QJsonObject> TressaneSettings::configuration() const
{
    return optionalMap(m_answer.value(u"configuration"));
}

QJsonObject TressaneSettings::strategy() const
{
    return strict::object(m_answer.value(u"savedStrategy"));
}

QJsonObject TressaneSettings::rules() const
{
    return strict::object(strategy().value(u"strategy"));
}

qint64 TressaneSettings::strategyRevision() const
{
    return whole(m_answer.value(u"strategyRevision"));
}

bool TressaneSettings::editable() const
{
    const auto is = [&](const char *key, bool expected) { return m_answer.value(QLatin1String(key)) == QJsonValue(expected); };
    // A missing flag equals neither true nor false, so it makes the settings not editable. The
    // research rules are read last and must be switched on as well.
    if (!is("engineInstalled", true) || !is("enabled", false) || !is("blocked", false) || !is("pending", false)
        || !is("runtimeUpdateRequired", false) || !is("supportedCurrency", true) || !strict::isTrue(rules().value(u"enabled")))
        return false;
    const auto saved = configuration();
    if (!saved)
        return true;
    const QJsonValue custom = saved->value(u"customDez");
    return custom.isUndefined() || custom.isNull();
}

bool TressaneSettings::fresh() const
{
    // The limit is exclusive: 29999 ms after the read is still fresh, 30000 ms is not.
    return m_readAt.msecsTo(deviceNow()) < kTrustMs;
}

bool TressaneSettings::needsResearchDefaults() const
{
    const QJsonValue value = m_preferences.value(u"value");
    return value.isUndefined() || value.isNull();
}

OrderedJson TressaneSettings::bootstrapRules() const
{
    const QJsonObject saved = strategy();
    return OrderedJson{{QStringLiteral("instrument"), saved.value(u"instrument")},
                       {QStringLiteral("timeframe"), saved.value(u"timeframe")},
                       {QStringLiteral("strategy"), rules()}};
}

// --- the draft

OrderedJson TressaneDraft::payload(const DezAccount &account, const QString &currency) const
{
    // Anchored so that the whole symbol must fit: "EURUSD.m" passes, "EUR USD" and the single
    // letter "E" do not. Static, so the pattern is built once.
    static const QRegularExpression symbolForm(QRegularExpression::anchoredPattern(QStringLiteral("[-A-Za-z0-9._#]{2,40}")));
    if (!symbolForm.match(symbol).hasMatch() || !currencyKnown(currency) || !riskMode(liveRiskMode)
        || !riskMode(dailyLossMode))
        refuse(kUnits);
    // The upper limit depends on the mode: 15 is refused as a live risk in percent but accepted as
    // an amount. The modes were checked above, so anything but "percent" is "amount" here.
    const double riskMax = liveRiskMode == u"percent" ? 10 : 100000000;
    const double lossMax = dailyLossMode == u"percent" ? 100 : 100000000;
    const double risk = bounded(liveRiskValue, 0.01, riskMax);
    const double loss = bounded(dailyLoss, 0.01, lossMax);
    const double spread = bounded(maxSpreadPoints, 1, 100000);
    bounded(double(deviationPoints), 0, 1000);
    const double drift = bounded(maxDriftR, 0.01, 1);
    const double commission = bounded(commissionPerLot, 0, 1000);
    return OrderedJson{{QStringLiteral("login"), account.login},
                       {QStringLiteral("server"), account.server},
                       {QStringLiteral("symbol"), symbol},
                       {QStringLiteral("accountCurrency"), currency},
                       {QStringLiteral("liveRiskMode"), liveRiskMode},
                       {QStringLiteral("liveRiskValue"), risk},
                       {QStringLiteral("dailyLossMode"), dailyLossMode},
                       {QStringLiteral("dailyLoss"), loss},
                       {QStringLiteral("maxSpreadPoints"), spread},
                       {QStringLiteral("deviationPoints"), deviationPoints},
                       {QStringLiteral("maxDriftR"), drift},
                       {QStringLiteral("commissionPerLot"), commission}};
}

bool TressaneDraft::matches(const QJsonObject &configuration, const DezAccount &account, const QString &currency) const
{
    const QJsonObject preferences = strict::object(configuration.value(u"preferences"));
    const QJsonObject liveRules = strict::object(preferences.value(u"strategy"));
    // Going through payload() validates the draft again and fixes the keys to compare, so a key
    // added there is also looked for here.
    const QJsonObject expected = payload(account, currency).object();
    QJsonObject observed;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        observed.insert(it.key(), configuration.value(it.key()));
    const QJsonValue mode = liveRules.value(u"riskMode");
    // The live risk lives in the nested research rules, not beside the other values, so these two
    // inserts replace what the loop copied. With riskMode "percent" and riskPercent 1.5, the pair
    // compared is "percent" and 1.5. Any other mode reads riskAmount, and a wrong mode still fails
    // on liveRiskMode.
    observed.insert(QStringLiteral("liveRiskMode"), mode);
    observed.insert(QStringLiteral("liveRiskValue"),
                    liveRules.value(mode == QJsonValue(QStringLiteral("percent")) ? u"riskPercent" : u"riskAmount"));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QJsonValue seen = observed.value(it.key());
        // Texts compare exactly, numbers by value (500 is 500.0); a missing key never matches.
        if (seen.type() != it.value().type() || !sameJson(it.value(), seen))
            return false;
    }
    return true;
}

// --- the client

DezTressaneApi::DezTressaneApi(const DezTransport &transport, SessionCurrency isCurrent)
    : m_transport(&transport)
    , m_isCurrent(std::move(isCurrent))
{
}

DezTressaneApi::~DezTressaneApi() = default;

void DezTressaneApi::stopIfGone(const Self &self)
{
    // A coroutine can resume after the client was destroyed; this must run after an await and
    // before any member is used.
    dez::stopIfGone(self, kRefreshOwner);
}

void DezTressaneApi::checkOwner(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
                                const DezAccountRef &account) const
{
    // The order matters: session and account are tested for null before they are dereferenced, and
    // an unset m_isCurrent refuses. The catalog must belong to the session's member and hold the
    // account, which must be approved with an active slot.
    const bool ok = session && session->valid() && m_isCurrent && m_isCurrent(session)
        && catalog.ownerId == session->identity.id && account && catalog.holds(account) && catalog.active
        && account->approved && account->slotActive;
    if (!ok)
        throw AuthFailure(kRefreshOwner, QString(), 0);
}

QCoro::Task<TressaneSettings> DezTressaneApi::load(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                   DezAccountRef account) const
{
    checkOwner(session, catalog, account);
    const Self self(this);
    // Both reads are in flight together; a failure of either ends the load as it is.
    auto settingsRead = m_transport->request(kPath, accountRead(*session, *account));
    auto preferencesRead = m_transport->request(kPreferencesPath, preferencesRequest(*session));
    const DezResponse answer = co_await std::move(settingsRead);
    stopIfGone(self);
    const DezResponse preferences = co_await std::move(preferencesRead);
    stopIfGone(self);
    // The session may have stopped being the current one while the reads ran, so their data is
    // used only after a second check.
    checkOwner(session, catalog, account);
    try {
        co_return TressaneSettings::parse(account, answer.data, preferences.data);
    } catch (const FormatError &) {
        // The parse messages are replaced by one sentence here; failures of the requests lie
        // outside the try and pass through unchanged.
        throw AuthFailure(kChanged);
    }
}

QCoro::Task<TressaneSettings> DezTressaneApi::savePaused(std::shared_ptr<const AuthSession> session,
                                                         AccountCatalog catalog, TressaneSettings settings,
                                                         TressaneDraft draft, bool createResearchDefaults) const
{
    const DezAccountRef account = settings.account();
    checkOwner(session, catalog, account);
    if (!settings.canConfigure())
        throw AuthFailure(kRefreshPaused);
    const QString currency = strict::textValue(settings.answer().value(u"currency"), 4);
    // Built before the first request, so a draft outside its limits throws FormatError with
    // nothing sent.
    OrderedJson payload = draft.payload(*account, currency);

    const Self self(this);
    const TressaneSettings latest = co_await load(session, catalog, account);
    stopIfGone(self);
    const auto sameAnswerKey = [&](const char *key) {
        return sameJson(latest.answer().value(QLatin1String(key)), settings.answer().value(QLatin1String(key)));
    };
    // Compares both revisions and contents with what the member reviewed. If the review showed
    // revision 7 and the server now has 8, the save stops before any write. The currency counts
    // too, because the payload was built from the reviewed one.
    const bool unchanged = latest.canConfigure() && sameAnswerKey("revision")
        && latest.strategyRevision() == settings.strategyRevision()
        && latest.answer().value(u"currency") == settings.answer().value(u"currency")
        && sameMap(latest.strategy(), settings.strategy()) && sameMap(latest.configuration(), settings.configuration());
    if (!unchanged)
        throw AuthFailure(kReviewedChanged);
    if (latest.needsResearchDefaults() && !createResearchDefaults)
        throw AuthFailure(kDefaultsFirst);

    try {
        // The co_await inside the try matters: it brings exceptions from proveSave() into the
        // catch below.
        co_return co_await proveSave(session, catalog, settings, latest, draft, std::move(payload), currency);
    } catch (const std::exception &) {
        // Whatever went wrong once the save began, the member hears one sentence and nothing is resent.
        throw AuthFailure(kUnconfirmed);
    }
}

QCoro::Task<TressaneSettings> DezTressaneApi::proveSave(std::shared_ptr<const AuthSession> session,
                                                        AccountCatalog catalog, TressaneSettings settings,
                                                        TressaneSettings latest, TressaneDraft draft,
                                                        OrderedJson payload, QString currency) const
{
    const DezAccountRef account = settings.account();
    const Self self(this);
    // The rules revision the configuration will be tied to; it moves from 0 to 1 if the defaults
    // are created first.
    qint64 boundRevision = latest.strategyRevision();
    if (latest.needsResearchDefaults()) {
        DezRequest put = preferencesRequest(*session);
        put.method = QStringLiteral("PUT");
        OrderedJson body{{QStringLiteral("revision"), 0}};
        body.insert(QStringLiteral("value"), latest.bootstrapRules());
        put.body = std::move(body);
        co_await m_transport->request(kPreferencesPath, std::move(put));
        stopIfGone(self);
        const TressaneSettings created = co_await load(session, catalog, account);
        stopIfGone(self);
        // Creation must give exactly revision 1, leave the account's own revision alone and keep
        // the strategy as it was; otherwise the configuration is not posted.
        if (created.strategyRevision() != 1 || created.needsResearchDefaults()
            || !sameJson(created.answer().value(u"revision"), latest.answer().value(u"revision"))
            || !sameMap(created.strategy(), latest.strategy()))
            refuse();
        boundRevision = created.strategyRevision();
    }
    // Creating the defaults may have taken several awaits, so the owner is checked again right
    // before the POST.
    checkOwner(session, catalog, account);

    // savePaused() found this equal to the latest revision. It goes into the request and is the
    // base for the proof: 7 here requires 8 afterwards.
    const qint64 reviewedRevision = whole(settings.answer().value(u"revision"));
    DezRequest post = accountRead(*session, *account);
    post.method = QStringLiteral("POST");
    OrderedJson body{{QStringLiteral("action"), QStringLiteral("configure")},
                     {QStringLiteral("login"), account->login},
                     {QStringLiteral("server"), account->server},
                     {QStringLiteral("revision"), reviewedRevision},
                     {QStringLiteral("strategyRevision"), boundRevision}};
    // The version key is sent just when advanced rules exist and are switched on; otherwise it is
    // left out, not set to 0.
    const QJsonValue advanced = latest.rules().value(u"advancedRules");
    if (advanced.isObject() && strict::isTrue(advanced.toObject().value(u"enabled")))
        body.insert(QStringLiteral("advancedRulesVersion"), 1);
    body.insert(QStringLiteral("config"), payload);
    post.body = std::move(body);
    // Its answer is not read: only the re-read below proves the save.
    co_await m_transport->request(kPath, std::move(post));
    stopIfGone(self);

    TressaneSettings saved = co_await load(session, catalog, account);
    stopIfGone(self);
    const QJsonValue savedRevision = saved.answer().value(u"revision");
    const auto configuration = saved.configuration();
    // A revision still at 7 shows no save and 9 shows more than one change, so neither proves this
    // one. Entries must still be paused, the rules revision must be the bound one, and the
    // configuration is tested for presence before it is dereferenced.
    const bool proven = isJsonInteger(savedRevision) && savedRevision.toInteger() == reviewedRevision + 1
        && saved.answer().value(u"enabled") == QJsonValue(false) && saved.strategyRevision() == boundRevision
        && configuration && draft.matches(*configuration, *account, currency);
    // savePaused() catches this and reports the save as unconfirmed.
    if (!proven)
        refuse();
    co_return saved;
}

} // namespace dez
