/*
 * Turns three account answers into one checked state and decides from it whether Tressane may be
 * selected or started. parse runs its checks in a fixed order and throws at the first that fails,
 * so a state exists just when identity, freshness, connector, quote and limits all held. The
 * derived figures and the two blocker methods then work on the stored objects without asking for
 * new data. Two clocks are in play: times inside the answers are judged by DezClock, the age of a
 * state or a review by deviceNow. A start review wraps one state and adds its own window and a
 * one-time flag.
 */
#include "kelvaro_dez_next/tressane/tressane_controls.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/accounts/tressane_readiness.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/iso_instant.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {
// The botId a licence must carry to count as the shared engine; parse passes over the account's
// other licences.
const QString kEngineBot = QStringLiteral("dar-udada-ziredo");
const QString kProduct = QStringLiteral("tressane");
// Shared by the connector checks in parse, so the member reads the same sentence whichever of them
// fails.
const QString kConnector = QStringLiteral("Waiting for the installed connector and its applied settings to be confirmed.");

// Being noreturn, it lets the code after a failed check rely on what was checked.
[[noreturn]] void evidence(const QString &sentence)
{
    throw ControlEvidenceFailure(sentence);
}

// For values of the wrong form. ControlEvidenceFailure derives from FormatError, so a caller that
// tells the two apart has to catch the evidence failure first.
[[noreturn]] void refuse()
{
    throw FormatError(QString());
}

// A whole number of epoch milliseconds at most 5 s ahead of the corrected clock and younger than
// the window.
bool recentMillis(qint64 value, qint64 windowMs)
{
    const qint64 age = DezClock::nowMillis() - value;
    // A value ahead of the clock has a negative age: 5000 ms ahead passes, 5001 does not. The
    // window end is exclusive, so with 15000 an age of 14999 passes and 15000 fails.
    return age >= -5000 && age < windowMs;
}

bool recent(const QJsonValue &value, qint64 windowMs)
{
    return tressaneRecent(value, windowMs);
}

// The type test matters because toString gives an empty string for a value that is not text.
bool is(const QJsonValue &value, const QString &text)
{
    return value.isString() && value.toString() == text;
}

// Demands a stored false. A missing or null field does not pass here, while !isTrue would let it
// through.
bool isFalse(const QJsonValue &value)
{
    return value.isBool() && !value.toBool();
}

double real(const QJsonValue &value)
{
    const auto n = number(value);
    if (!n)
        refuse();
    return *n;
}

// Returns all matches instead of the first, so parse can tell a missing entry (0) from a doubled
// one (2).
QList<QJsonObject> matching(const QList<QJsonObject> &entries, const std::function<bool(const QJsonObject &)> &test)
{
    QList<QJsonObject> out;
    for (const QJsonObject &entry : entries) {
        if (test(entry))
            out.append(entry);
    }
    return out;
}

// An object that may be absent (an empty map then), but nothing else.
QJsonObject optionalObject(const QJsonValue &value)
{
    return value.isUndefined() ? QJsonObject() : strict::object(value);
}
} // namespace

bool tressaneRecent(const QJsonValue &value, qint64 windowMs)
{
    return DezClock::recent(value, windowMs);
}

// The order of the checks decides which sentence is shown when several fail, and later steps lean
// on earlier ones, such as reading the configuration after it is known to exist.
TressaneControlState TressaneControlState::parse(const TressaneSettings &settings, const QJsonObject &bots,
                                                 const QJsonObject &trading, bool pendingStart)
{
    const DezAccountRef &account = settings.account();
    if (!account)
        refuse();
    const QString id = account->id;

    const QList<QJsonObject> accounts = matching(strict::objects(bots.value(u"accounts"), kMaxBookItems),
                                                 [&](const QJsonObject &a) { return is(a.value(u"id"), id); });
    // None or two entries do not identify the account; past this line first() has exactly one to
    // return.
    if (accounts.size() != 1)
        evidence(QStringLiteral("Refresh the selected account in your Bot workspace before continuing."));
    // A mismatch in either answer becomes one sentence for the member. The throw from inside the
    // handler is not caught by this same try.
    try {
        strict::exactAccount(accounts.first(), *account);
        strict::exactAccount(trading, *account);
    } catch (const FormatError &) {
        evidence(QStringLiteral("The account book does not match this selected broker account. No selection or Start was sent."));
    }
    if (!recent(bots.value(u"serverTime"), kAnswerWindowMs) || !recent(trading.value(u"serverTime"), kAnswerWindowMs))
        evidence(QStringLiteral("The account response is no longer fresh. Refresh before continuing."));

    const QList<QJsonObject> installations =
        matching(strict::objects(bots.value(u"accountInstallations"), kMaxBookItems),
                 [&](const QJsonObject &i) { return is(i.value(u"accountId"), id); });
    const QList<QJsonObject> licenses = matching(strict::objects(bots.value(u"licenses"), kMaxBookItems), [&](const QJsonObject &l) {
        return is(l.value(u"accountId"), id) && is(l.value(u"botId"), kEngineBot);
    });
    // The sizes are tested first because first() needs a non-empty list. An installation's botId
    // holds the licence's id, not the engine's botId, and that is the link compared here.
    if (installations.size() != 1 || licenses.size() != 1 || !is(installations.first().value(u"phase"), QStringLiteral("ready"))
        || installations.first().value(u"botId") != licenses.first().value(u"id"))
        evidence(QStringLiteral("This account needs one verified shared-engine installation before selecting a Bot."));
    const QJsonObject license = licenses.first();

    if (!license.value(u"remote").isObject() || !license.value(u"draft").isObject())
        evidence(QStringLiteral("The installed engine needs its saved connector settings confirmed before selecting a Bot."));
    const QJsonObject remote = license.value(u"remote").toObject();
    const QJsonObject draft = license.value(u"draft").toObject();
    const QJsonObject suite = strict::object(remote.value(u"suite"));

    // The whole text must be 36 hex digits or dashes, so "engine-acc-1" ends in the connector
    // sentence.
    static const QRegularExpression engineIdForm(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f-]{36}")));
    const QJsonValue engineId = license.value(u"id");
    if (!engineId.isString() || !engineIdForm.match(engineId.toString()).hasMatch())
        evidence(kConnector);
    // Read ahead of the connector checks: a revision of the wrong form is a format error, while a
    // well-formed 0 goes on and gets the connector sentence.
    const qint64 draftRevision = strict::count(draft.value(u"revision"));

    const auto connector = [](bool holds) {
        if (!holds)
            evidence(kConnector);
    };
    connector(draftRevision > 0);
    connector(strict::isTrue(strict::object(license.value(u"access")).value(u"allowed")));
    connector(strict::isTrue(strict::object(license.value(u"manualEngine")).value(u"ready")));
    connector(strict::isTrue(remote.value(u"paired")));
    connector(strict::isTrue(remote.value(u"connected")));
    // Unlike the paired and connected lines, an absent field passes here.
    connector(!strict::isTrue(remote.value(u"disabled")));
    const QJsonObject command = strict::object(remote.value(u"command"));
    // Both parts are needed: a pause that was sent but not applied proves nothing about the
    // connector yet.
    connector(is(command.value(u"mode"), QStringLiteral("paused")) && is(command.value(u"status"), QStringLiteral("applied")));
    connector(isJsonInteger(suite.value(u"protocol")) && suite.value(u"protocol").toInteger() == 1);
    // The book's generation is compared with the same remote value further down, which ties suite,
    // remote and book to one connector generation.
    connector(suite.value(u"generation") == remote.value(u"generation"));
    connector(recent(suite.value(u"lastSeen"), kAnswerWindowMs));
    const std::optional<QJsonObject> configuration = settings.configuration();
    // Throws when nothing is saved, so the configuration can be dereferenced from here on.
    connector(configuration.has_value());
    const QJsonValue custom = configuration->value(u"customDez");
    // Absent and null both pass; an empty object already counts as a custom set-up and stops.
    connector(custom.isUndefined() || custom.isNull());

    if (trading.value(u"generation") != remote.value(u"generation"))
        evidence(QStringLiteral("The account book belongs to a different connector generation. Refresh the account before continuing."));

    if (!trading.value(u"quote").isObject() || !trading.value(u"spec").isObject()) {
        // Both branches throw and differ just in the sentence. A missing manual object reads as
        // empty and leads to the general one.
        if (isFalse(optionalObject(trading.value(u"manual")).value(u"enabled")))
            evidence(QStringLiteral("This account\u2019s quote service is paused with manual trading. No selection or Start was sent."));
        evidence(QStringLiteral("The broker quote and specification are not available yet. Refresh before continuing."));
    }
    const QJsonObject quote = trading.value(u"quote").toObject();
    const QJsonObject contract = trading.value(u"spec").toObject();
    const QJsonObject book = strict::object(trading.value(u"account"));
    const QJsonValue quoteTimeValue = quote.value(u"time");
    if (!quoteTimeValue.isString())
        refuse();
    // An unreadable time gives no value and is reported further down with the stale quotes, so
    // account and symbol problems are named first.
    const std::optional<qint64> quoteMicros = isoInstantMicros(strict::textValue(quoteTimeValue, 50));

    const QJsonValue currency = QJsonValue(strict::textValue(settings.answer().value(u"currency"), 4));
    const auto balance = number(book.value(u"balance"));
    // The book must use the currency of the settings answer, so USC against USD stops here.
    // investorMode has to be an explicit false.
    if (book.value(u"currency") != currency || !balance || *balance <= 0 || !strict::isTrue(book.value(u"tradeAllowed"))
        || !isFalse(book.value(u"investorMode")))
        evidence(QStringLiteral("Verify this account\u2019s balance, currency and MT5 trading permission before continuing."));
    // Quote equals saved and specification equals quote, so all three name the same symbol.
    if (quote.value(u"symbol") != configuration->value(u"symbol") || contract.value(u"symbol") != quote.value(u"symbol"))
        evidence(QStringLiteral("Waiting for the broker quote and specification for this account\u2019s saved symbol."));
    // Microseconds are cut to milliseconds for the comparison: a quote 14900 ms old passes, one of
    // 15000 ms does not.
    if (!quoteMicros || !recentMillis(*quoteMicros / 1000, kQuoteWindowMs))
        evidence(QStringLiteral("Waiting for a fresh broker quote. No selection or Start was sent."));

    // The result is dropped on purpose: the call refuses a command of the wrong form now, before
    // selectionBlocker reads it the same way.
    if (suite.contains(u"command"))
        strict::object(suite.value(u"command"));
    if (!trading.value(u"riskManager").isObject())
        evidence(QStringLiteral("Waiting for this account\u2019s Risk Manager status before selecting a Bot."));
    // A missing or oversized list gets the sentence: 400 entries pass, 401 do not. An entry that
    // is not an object is a format error. bookClear later reads these same lists.
    for (const char *list : {"positions", "pendingOrders", "history", "baskets"}) {
        const QJsonValue items = trading.value(QLatin1String(list));
        if (!items.isArray() || items.toArray().size() > kMaxBookItems)
            evidence(QStringLiteral("The account book is incomplete. Refresh before selecting or starting a Bot."));
        strict::objects(items, kMaxBookItems);
    }

    const QJsonObject strategy = strict::object(strict::object(configuration->value(u"preferences")).value(u"strategy"));
    const bool percent = is(strategy.value(u"riskMode"), QStringLiteral("percent"));
    // A riskMode other than percent reads riskAmount. Here the figures need just be positive; the
    // 10% cap waits for startBlocker, so it does not stand in the way of a selection.
    const auto liveRisk = number(strategy.value(percent ? u"riskPercent" : u"riskAmount"));
    const auto dailyLoss = number(configuration->value(u"dailyLoss"));
    if (!liveRisk || *liveRisk <= 0 || !dailyLoss || *dailyLoss <= 0)
        refuse();

    TressaneControlState out(settings);
    out.m_license = license;
    out.m_suite = suite;
    out.m_book = trading;
    out.m_pendingStart = pendingStart;
    // The 30 s of fresh() run from this moment on the device clock, not from the serverTime of an
    // answer.
    out.m_readAt = deviceNow();
    return out;
}

QJsonObject TressaneControlState::configuration() const
{
    const auto saved = m_settings.configuration();
    if (!saved)
        refuse();
    return *saved;
}

double TressaneControlState::balance() const
{
    return real(strict::object(m_book.value(u"account")).value(u"balance"));
}

QJsonObject TressaneControlState::liveRules() const
{
    return strict::object(strict::object(configuration().value(u"preferences")).value(u"strategy"));
}

// With a balance of 1000 and riskPercent 0.5 this is 1000 * 0.5 / 100 = 5. An amount is returned
// as saved. The balance is the one read by parse, so the figure does not follow later changes.
double TressaneControlState::riskAmount() const
{
    const QJsonObject rules = liveRules();
    if (is(rules.value(u"riskMode"), QStringLiteral("percent")))
        return balance() * real(rules.value(u"riskPercent")) / 100;
    return real(rules.value(u"riskAmount"));
}

// Follows dailyLossMode, which is separate from riskMode: 2 percent of 1000 is 20, while an amount
// is taken as it stands.
double TressaneControlState::allowance() const
{
    const QJsonObject saved = configuration();
    if (is(saved.value(u"dailyLossMode"), QStringLiteral("percent")))
        return balance() * real(saved.value(u"dailyLoss")) / 100;
    return real(saved.value(u"dailyLoss"));
}

// An explicit false is not enough when the status says unknown is true. A missing status object
// does not count as unknown.
bool TressaneControlState::riskManagerOff() const
{
    const QJsonObject manager = strict::object(m_book.value(u"riskManager"));
    if (!isFalse(manager.value(u"enabled")))
        return false;
    return !strict::isTrue(optionalObject(manager.value(u"status")).value(u"unknown"));
}

// True when nothing is open and nothing awaits a result. Both blockers use it, so a status added
// to the loops below holds back Start and selection alike.
bool TressaneControlState::bookClear() const
{
    const auto emptyList = [&](const char *key) {
        const QJsonValue value = m_book.value(QLatin1String(key));
        return value.isArray() && value.toArray().isEmpty();
    };
    // Both control fields must be the integer 1; a 2 makes the book not clear.
    const auto one = [&](const char *key) {
        const QJsonValue value = m_book.value(QLatin1String(key));
        return isJsonInteger(value) && value.toInteger() == 1;
    };
    if (!strict::isTrue(m_book.value(u"bookReady")) || !emptyList("positions") || !emptyList("pendingOrders")
        || !one("pendingControls") || !one("positionControls"))
        return false;
    for (const QJsonObject &entry : strict::objects(m_book.value(u"history"), kMaxBookItems)) {
        const QJsonValue status = entry.value(u"status");
        // These three statuses mean the broker's result is still open. Others, such as filled, are
        // settled and may stay in the history.
        if (is(status, QStringLiteral("checking")) || is(status, QStringLiteral("submitted")) || is(status, QStringLiteral("unknown")))
            return false;
    }
    for (const QJsonObject &basket : strict::objects(m_book.value(u"baskets"), kMaxBookItems)) {
        if (is(basket.value(u"status"), QStringLiteral("running")))
            return false;
    }
    return true;
}

QString TressaneControlState::engineId() const
{
    const QJsonValue id = m_license.value(u"id");
    if (!id.isString())
        refuse();
    return strict::textValue(id, 200);
}

qint64 TressaneControlState::profileRevision() const
{
    return strict::count(strict::object(m_license.value(u"draft")).value(u"revision"));
}

// The last command must be applied, for Tressane, this engine and the current draft revision. With
// the draft at 2, a command for revision 1 no longer matches.
bool TressaneControlState::selectionMatches() const
{
    if (!is(m_suite.value(u"selected"), kProduct) || !m_suite.value(u"command").isObject())
        return false;
    const QJsonObject command = m_suite.value(u"command").toObject();
    const QJsonValue revision = command.value(u"revision");
    return is(command.value(u"status"), QStringLiteral("applied")) && is(command.value(u"profileId"), engineId())
        && isJsonInteger(revision) && revision.toInteger() == profileRevision() && is(command.value(u"product"), kProduct);
}

// Adds the live health of the suite to the match. lastSeen is judged again at the time of the
// call, so the same object can turn from true to false: a suite seen 2 s before reading lapses 28
// s after it.
bool TressaneControlState::selected() const
{
    using strict::isTrue;
    return selectionMatches() && isTrue(m_suite.value(u"connected")) && isTrue(m_suite.value(u"installed"))
        && is(m_suite.value(u"mode"), QStringLiteral("paused")) && isFalse(m_suite.value(u"pending"))
        && isTrue(m_suite.value(u"healthy")) && isTrue(m_suite.value(u"ready"))
        && recent(m_suite.value(u"lastSeen"), kAnswerWindowMs);
}

bool TressaneControlState::fresh() const
{
    return m_readAt.msecsTo(deviceNow()) < kTrustMs;
}

// Age comes first because the other checks read the stored snapshot. The risk checks come last,
// after readiness.
std::optional<QString> TressaneControlState::startBlocker() const
{
    static const QString riskCap = QStringLiteral("Live risk must be within 10% of this account\u2019s current balance.");
    const QJsonObject &answer = m_settings.answer();
    if (!fresh())
        return QStringLiteral("Refresh this account before reviewing Start.");
    if (m_pendingStart)
        return QStringLiteral("A previous Start has no confirmed result. Pause new entries and verify before starting again.");
    if (strict::isTrue(answer.value(u"enabled")))
        return QStringLiteral("Automatic entries are already enabled. Follow the current engine confirmation.");
    if (!bookClear())
        return QStringLiteral("The account must be flat with no pending orders or unresolved broker requests.");
    if (!riskManagerOff())
        return QStringLiteral("Turn off the separate Risk Manager before starting Tressane.");
    const QJsonValue test = answer.value(u"test");
    if (test.isObject()) {
        const QJsonValue state = test.toObject().value(u"state");
        for (const char *open : {"checking", "preview", "submitted", "unknown"}) {
            if (is(state, QLatin1String(open)))
                return QStringLiteral("Resolve the existing signal-test review or broker result before starting automatic entries.");
        }
    }
    if (!selected())
        return QStringLiteral("Select Tressane with entries paused and wait for its engine confirmation.");
    if (strict::isTrue(answer.value(u"strategyChanged")))
        return QStringLiteral("Save the latest research rules to this account before starting.");
    // Readiness is parsed from the same settings answer, and its own detail becomes the sentence.
    const TressaneReadiness readiness = TressaneReadiness::parse(answer);
    if (!readiness.ready)
        return readiness.detail;
    const double risk = riskAmount();
    // The small addend absorbs floating-point error at the limit: with a balance of 1000, a risk
    // of 100 passes and 100.01 does not.
    if (risk <= 0 || risk > balance() * 0.1 + 0.0000001)
        return riskCap;
    if (risk > allowance() + 0.0000001)
        return QStringLiteral("The daily loss allowance is smaller than the planned risk for tressane.");
    return std::nullopt;
}

// Goes from age to entries, book, Risk Manager and suite. Positions, pending orders and controls
// are tested apart from bookClear so that they get a more exact sentence.
std::optional<QString> TressaneControlState::selectionBlocker() const
{
    const QJsonObject &answer = m_settings.answer();
    if (!fresh())
        return QStringLiteral("Refresh this account before selecting Tressane.");
    if (m_pendingStart)
        return QStringLiteral("A previous Start needs its confirmed engine result before switching.");
    if (!isFalse(answer.value(u"enabled")))
        return QStringLiteral("Pause Tressane entries before changing the selection.");
    if (!isFalse(answer.value(u"blocked")))
        return QStringLiteral("Resolve this account\u2019s outstanding broker result before switching.");
    const auto one = [&](const char *key) {
        const QJsonValue value = m_book.value(QLatin1String(key));
        return isJsonInteger(value) && value.toInteger() == 1;
    };
    if (!one("pendingControls") || !one("positionControls") || !strict::isTrue(m_book.value(u"bookReady")))
        return QStringLiteral("Wait for the native engine to confirm a complete position and pending-order book.");
    const auto nonEmpty = [&](const char *key) {
        const QJsonValue value = m_book.value(QLatin1String(key));
        // A value that is not a list counts as not empty, so it blocks.
        return !value.isArray() || !value.toArray().isEmpty();
    };
    if (nonEmpty("positions") || nonEmpty("pendingOrders"))
        return QStringLiteral("This account has open positions or pending orders. Finish managing them before switching Bots.");
    // With controls and both order lists already passed, what can still fail here is an open
    // history entry or a running basket.
    if (!bookClear())
        return QStringLiteral("Resolve the outstanding broker request before switching Bots.");
    if (!riskManagerOff())
        return QStringLiteral("Turn off the separate Risk Manager before selecting Tressane.");
    if (!is(m_suite.value(u"mode"), QStringLiteral("paused")))
        return QStringLiteral("Pause the current automated Bot before selecting Tressane.");
    // A suite without a command has no open one; a command in a state other than applied blocks
    // even when pending is false.
    const bool commandOpen =
        m_suite.contains(u"command") && !is(strict::object(m_suite.value(u"command")).value(u"status"), QStringLiteral("applied"));
    if (!isFalse(m_suite.value(u"pending")) || commandOpen)
        return QStringLiteral("Wait for the current Bot selection to be confirmed by the engine.");
    using strict::isTrue;
    if (!isTrue(m_suite.value(u"ready")) || !isTrue(m_suite.value(u"healthy")) || !isTrue(m_suite.value(u"connected")))
        return QStringLiteral("Wait for the shared engine\u2019s fresh ready confirmation before switching.");
    return std::nullopt;
}

// The window counts from the opening of the review, not from the state's readAt.
TressaneStartReview::TressaneStartReview(TressaneControlState state)
    : m_state(std::move(state))
    , m_openedAt(deviceNow())
{
}

bool TressaneStartReview::inTime() const
{
    return m_openedAt.msecsTo(deviceNow()) < kWindowMs;
}

bool TressaneStartReview::consume()
{
    // fresh() covers both time and use, so a second call returns false, and a late call leaves the
    // flag unset.
    if (!fresh())
        return false;
    m_consumed = true;
    return true;
}

} // namespace dez
