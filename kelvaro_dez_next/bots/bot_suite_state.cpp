/*
 * Checks three server answers against one account and keeps them as a snapshot that the rest of
 * the class only reads. parse is the gate: it throws on a wrong account, an old answer, a
 * malformed field or an unproven connector, and only then fills the object. The readers go back to
 * the stored JSON each time and lean on the shapes parse has checked. A built snapshot can still
 * forbid a change: blocker looks at what is running or unsettled and at age, which grows after
 * parse.
 */
#include "kelvaro_dez_next/bots/bot_suite_state.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace dez {

namespace {
const QString kEngine = QStringLiteral("dar-udada-ziredo");
const QString kTressane = QStringLiteral("tressane");
const QString kProof = QStringLiteral("Wait for the native connector proof.");

// An empty message marks a malformed value, for which there is no sentence to show; the caller
// decides what to print around it.
[[noreturn]] void refuse(const QString &message = QString())
{
    throw FormatError(message);
}

// A text of at most 200 characters without NUL, and nothing else.
QString shortText(const QJsonValue &value)
{
    if (!value.isString())
        refuse();
    return strict::textValue(value, 200);
}

// The kind is tested first, so an absent field or a number never equals a word.
bool is(const QJsonValue &value, const char *text)
{
    return value.isString() && value.toString() == QLatin1String(text);
}

// Not the opposite of strict::isTrue: an absent or non-boolean flag is neither true nor false.
// Flags that must be proven off are read with this, so a missing one counts as not off.
bool isFalse(const QJsonValue &value)
{
    return value.isBool() && !value.toBool();
}

// An object that may be absent or null (none then), but nothing else.
std::optional<QJsonObject> optionalObject(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return strict::object(value);
}

QList<QJsonObject> ofAccount(const QList<QJsonObject> &items, const QString &id, const char *key = "accountId")
{
    QList<QJsonObject> out;
    for (const QJsonObject &item : items) {
        // Compared as JSON values, so an id sent as a number does not match the account's text id.
        if (item.value(QLatin1String(key)) == QJsonValue(id))
            out.append(item);
    }
    return out;
}
} // namespace

const QList<QPair<QString, QString>> &BotSuiteState::titles()
{
    static const QList<QPair<QString, QString>> list = {
        {kEngine, QStringLiteral("Manual Trading")},
        {QStringLiteral("tavio-quick-scalp"), QStringLiteral("TAVIO Rarur Uzore")},
        {QStringLiteral("tavio-semi-auto"), QStringLiteral("TAVIO Dazo Zuza")},
        {kTressane, QStringLiteral("Tressane For Life")},
    };
    return list;
}

bool BotSuiteState::known(const QString &product)
{
    for (const auto &entry : titles()) {
        if (entry.first == product)
            return true;
    }
    return false;
}

BotSuiteState BotSuiteState::parse(DezAccountRef account, const QJsonObject &bots, const QJsonObject &trading,
                                   const QJsonObject &tressane)
{
    if (!account)
        refuse();
    const QString id = account->id;
    strict::exactAccount(tressane, *account);
    strict::exactAccount(trading, *account);

    // The accounts list names the account under "id", the other lists under "accountId". Exactly
    // one entry must match: none and two are both refused.
    const QList<QJsonObject> listed = ofAccount(strict::objects(bots.value(u"accounts"), kMaxItems), id, "id");
    if (listed.size() != 1)
        refuse(QStringLiteral("Account changed."));
    strict::exactAccount(listed.first(), *account);

    // Both server times must lie in the window. A book 29999 ms behind passes and one 30000 ms
    // behind is stale.
    if (!DezClock::recent(bots.value(u"serverTime"), kServerWindowMs)
        || !DezClock::recent(trading.value(u"serverTime"), kServerWindowMs))
        refuse(QStringLiteral("Status is stale."));

    const QList<QJsonObject> installations = ofAccount(strict::objects(bots.value(u"accountInstallations"), kMaxItems), id);

    // Anchored at both ends, so 35 or 37 characters fail as surely as a letter outside a to f.
    static const QRegularExpression profileIdForm(QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9-]{36}")));
    QMap<QString, QJsonObject> profiles;
    for (const QJsonObject &license : strict::objects(bots.value(u"licenses"), kMaxItems)) {
        // Profiles of other accounts are skipped before any check, so they can neither count as
        // duplicates nor refuse this account.
        if (license.value(u"accountId") != QJsonValue(id))
            continue;
        const QString botId = shortText(license.value(u"botId"));
        if (!known(botId) || profiles.contains(botId))
            refuse(QStringLiteral("Duplicate or unknown Bot profile."));
        if (!profileIdForm.match(shortText(license.value(u"id"))).hasMatch())
            refuse(QStringLiteral("Invalid Bot profile."));
        // A profile may have no draft, but a draft that is there must be at revision 1 or more.
        // This leaves revision 0 free to mean that nothing is saved.
        if (const auto draft = optionalObject(license.value(u"draft"))) {
            if (strict::count(draft->value(u"revision")) < 1)
                refuse();
            shortText(draft->value(u"symbol"));
            shortText(draft->value(u"timeframe"));
            strict::object(draft->value(u"settings"));
        }
        profiles.insert(botId, license);
    }

    const QJsonObject engine = profiles.value(kEngine);
    // value() gives an empty object when the account has no engine profile, hence the isEmpty
    // test. The size test must stand before the calls to first(), which need a non-empty list.
    if (engine.isEmpty() || installations.size() != 1 || !is(installations.first().value(u"phase"), "ready")
        || installations.first().value(u"botId") != engine.value(u"id") || !optionalObject(engine.value(u"draft")))
        refuse(QStringLiteral("Verify the shared installation first."));

    const QJsonObject remote = strict::object(engine.value(u"remote"));
    const QJsonObject suite = strict::object(remote.value(u"suite"));
    const auto proof = [](bool holds) {
        if (!holds)
            refuse(kProof);
    };
    proof(strict::isTrue(remote.value(u"paired")));
    proof(strict::isTrue(remote.value(u"connected")));
    // Unlike the two flags above, disabled may be absent: only an explicit true refuses.
    proof(!strict::isTrue(remote.value(u"disabled")));
    proof(isJsonInteger(suite.value(u"protocol")) && suite.value(u"protocol").toInteger() == 1);
    // Suite, connector and book must share one generation, so that answers about different
    // connector runs are not mixed. Two absent values would compare equal here; the shortText call
    // on the suite's generation further down refuses that case.
    proof(suite.value(u"generation") == remote.value(u"generation"));
    proof(trading.value(u"generation") == remote.value(u"generation"));
    proof(strict::isTrue(strict::object(engine.value(u"access")).value(u"allowed")));
    proof(strict::isTrue(strict::object(engine.value(u"manualEngine")).value(u"ready")));
    const QJsonObject connectorCommand = strict::object(remote.value(u"command"));
    proof(is(connectorCommand.value(u"mode"), "paused") && is(connectorCommand.value(u"status"), "applied"));
    const QJsonValue selected = suite.value(u"selected");
    proof(selected.isString() && known(selected.toString()));
    // Tressane needs no profile of its own because it uses the engine's; another selected module
    // must have one on this account.
    proof(selected.toString() == kTressane || profiles.contains(selected.toString()));

    // blocker reads these lists with toArray(), which turns a value of another kind into an empty
    // list. Checking them here keeps a malformed list from looking like an account without
    // positions.
    for (const char *list : {"positions", "pendingOrders", "history", "baskets"})
        strict::objects(trading.value(QLatin1String(list)), kMaxItems);
    const QJsonObject riskManager = strict::object(trading.value(u"riskManager"));
    // Read later as a text, an object and an object: a value of another kind is refused here.
    shortText(suite.value(u"generation"));
    optionalObject(suite.value(u"command"));
    optionalObject(riskManager.value(u"status"));

    BotSuiteState out;
    out.m_account = std::move(account);
    out.m_engine = engine;
    out.m_profiles = profiles;
    out.m_trading = trading;
    out.m_tressane = tressane;
    // Device time at the end of the checks; fresh counts the age of the snapshot from here.
    out.m_capturedAt = deviceNow();
    return out;
}

QJsonObject BotSuiteState::suite() const
{
    return strict::object(strict::object(m_engine.value(u"remote")).value(u"suite"));
}

std::optional<QJsonObject> BotSuiteState::command() const
{
    return optionalObject(suite().value(u"command"));
}

QString BotSuiteState::engineId() const
{
    return shortText(m_engine.value(u"id"));
}

QString BotSuiteState::generation() const
{
    return shortText(suite().value(u"generation"));
}

QString BotSuiteState::selected() const
{
    return shortText(suite().value(u"selected"));
}

// Two ages count: the time since parse on the device clock, and the suite's lastSeen against the
// server window. secsTo drops the fraction, so 24.9 s reads as 24 and passes, while 25.0 s does
// not.
bool BotSuiteState::fresh() const
{
    if (m_capturedAt.secsTo(deviceNow()) >= kFreshSeconds)
        return false;
    return DezClock::recent(suite().value(u"lastSeen"), kServerWindowMs);
}

// The first reason found wins, so the order decides which sentence is shown. Freshness comes first
// because the later answers mean little in an old snapshot.
std::optional<QString> BotSuiteState::blocker() const
{
    const QJsonObject s = suite();
    if (!fresh())
        return QStringLiteral("Refresh the connector status before continuing.");
    if (!isFalse(m_tressane.value(u"enabled")) || !isFalse(m_tressane.value(u"blocked")))
        return QStringLiteral("Pause Tressane and resolve its outstanding result first.");
    if (!is(s.value(u"mode"), "paused"))
        return QStringLiteral("Keep automatic trading paused before changing this pilot.");
    if (!isFalse(s.value(u"pending")))
        return QStringLiteral("Follow the existing settings or selection acknowledgement.");
    // No command at all is fine. One that is there must be applied: another status, or none,
    // blocks. Without a reason the text after the colon stays empty.
    if (const auto last = command(); last && !is(last->value(u"status"), "applied")) {
        const QJsonValue reason = last->value(u"reason");
        return QStringLiteral("The previous command was ") + textValue(last->value(u"status"), QString()) + QStringLiteral(": ")
            + (reason.isString() ? reason.toString() : QString()) + QStringLiteral(". Refresh its result before another change.");
    }
    if (!strict::isTrue(s.value(u"healthy")) || !strict::isTrue(s.value(u"ready")) || !strict::isTrue(s.value(u"connected")))
        return QStringLiteral("Wait for a healthy, connected native Bot suite.");
    // The control versions must be the integer 1; true, "1" or 2 leave the book incomplete.
    const auto one = [&](const char *key) {
        const QJsonValue value = m_trading.value(QLatin1String(key));
        return isJsonInteger(value) && value.toInteger() == 1;
    };
    if (!strict::isTrue(m_trading.value(u"bookReady")) || !one("pendingControls") || !one("positionControls"))
        return QStringLiteral("Waiting for the complete native account book.");
    if (!m_trading.value(u"positions").toArray().isEmpty() || !m_trading.value(u"pendingOrders").toArray().isEmpty())
        return QStringLiteral("This account has positions or pending orders. No settings or switch will be sent.");
    // Only these three states count as unsettled; a history entry with another status does not
    // block.
    for (const QJsonValue &entry : m_trading.value(u"history").toArray()) {
        const QJsonValue status = entry.toObject().value(u"status");
        if (is(status, "checking") || is(status, "submitted") || is(status, "unknown"))
            return QStringLiteral("Resolve the outstanding broker request before switching.");
    }
    for (const QJsonValue &basket : m_trading.value(u"baskets").toArray()) {
        if (is(basket.toObject().value(u"status"), "running"))
            return QStringLiteral("Resolve the outstanding broker request before switching.");
    }
    const QJsonObject riskManager = m_trading.value(u"riskManager").toObject();
    // enabled must be an explicit false, so its absence blocks. The status may be absent, and
    // blocks only when its unknown flag is true.
    if (!isFalse(riskManager.value(u"enabled")) || strict::isTrue(riskManager.value(u"status").toObject().value(u"unknown")))
        return QStringLiteral("Verify that the separate Risk Manager is off.");
    return std::nullopt;
}

std::optional<QJsonObject> BotSuiteState::profile(const QString &product) const
{
    // Tressane borrows the engine's profile, so its draft and revision are the engine's too.
    const QString key = product == kTressane ? kEngine : product;
    const auto it = m_profiles.constFind(key);
    if (it == m_profiles.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QJsonObject> BotSuiteState::draft(const QString &product) const
{
    const auto held = profile(product);
    if (!held)
        return std::nullopt;
    return optionalObject(held->value(u"draft"));
}

// Gives 0 both for a module without a profile and for a profile without a draft.
qint64 BotSuiteState::revision(const QString &product) const
{
    const auto saved = draft(product);
    return saved ? strict::count(saved->value(u"revision")) : 0;
}

// The shared profile alone is not enough: with the engine selected, "tressane" finds the same
// profile but fails on the selected module. The last command must also name this module, this
// profile id and the saved revision, so a draft saved at 5 no longer matches a command applied at
// 4.
bool BotSuiteState::matches(const QString &product) const
{
    const auto held = profile(product);
    const auto last = command();
    if (!held || selected() != product || !last)
        return false;
    const QJsonValue revision = last->value(u"revision");
    return last->value(u"product") == QJsonValue(product) && last->value(u"profileId") == held->value(u"id")
        && isJsonInteger(revision) && revision.toInteger() == this->revision(product) && is(last->value(u"status"), "applied")
        && is(suite().value(u"mode"), "paused");
}

} // namespace dez
