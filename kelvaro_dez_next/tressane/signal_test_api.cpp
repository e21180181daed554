/*
 * Takes one real 0.01 test order from preparation through review and sending to a known outcome.
 * The public calls pass shared Parts to coroutines here, and these meet in statusOf: it loads the
 * settings, lets SignalTestState check the test in them, and settles the journal entry and the
 * account's send lock once that test is finished. Sending needs a SignalTestReview, usable once,
 * and a second fresh review that agrees with it. The journal entry must be on disk before the
 * order is posted; from then on it stays until a reading shows how the test ended.
 */
#include "kelvaro_dez_next/tressane/signal_test_api.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/accounts/tressane_readiness.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/home/owner_guard.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <cmath>

namespace dez {

namespace {
using Parts = DezSignalTestApi::Parts;
using PartsRef = std::shared_ptr<const Parts>;

const QString kInvalidTest = QStringLiteral("Invalid signal test");
const QString kInvalidReceipt = QStringLiteral("Invalid native signal receipt");
const QString kPath = QStringLiteral("/api/tressane");

[[noreturn]] void refuse(const QString &message = QString())
{
    throw FormatError(message);
}

[[noreturn]] void fail(const QString &sentence, const QString &code = {})
{
    throw AuthFailure(sentence, code, 0);
}

const QRegularExpression &uuidForm()
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9-]{36}")));
    return form;
}

// A text of at most 200 characters without NUL (else the empty format error) of the given form
// (else the sentence).
QString formedText(const QJsonValue &value, const QRegularExpression &form, const QString &sentence)
{
    if (!value.isString())
        refuse();
    const QString text = strict::textValue(value, 200);
    if (!form.match(text).hasMatch())
        refuse(sentence);
    return text;
}

bool oneOf(const QJsonValue &value, std::initializer_list<const char *> texts)
{
    if (!value.isString())
        return false;
    for (const char *text : texts) {
        if (value.toString() == QLatin1String(text))
            return true;
    }
    return false;
}

// A positive whole number: a wrong type or a negative value is the empty error, 0 the sentence.
qint64 positive(const QJsonValue &value, const QString &sentence)
{
    const qint64 n = strict::count(value);
    if (n == 0)
        refuse(sentence);
    return n;
}

// Holds a receipt against its test and the answer around it. After it returns, entry, stop,
// target, volume, risk, reward and margin are known to be numbers, which is why brokerChecked and
// SignalTestReview read them without asking again. Mismatched identity or an unknown status gives
// kInvalidReceipt; amounts and phase combinations that do not fit give the empty error.
void checkReceipt(const QJsonObject &test, const QJsonObject &receipt, const QJsonObject &answer)
{
    const auto must = [](bool holds) {
        if (!holds)
            refuse(kInvalidReceipt);
    };
    must(sameJson(receipt.value(u"id"), test.value(u"id")));
    must(sameJson(receipt.value(u"revision"), test.value(u"revision")));
    formedText(receipt.value(u"generation"), uuidForm(), kInvalidReceipt);
    must(oneOf(receipt.value(u"phase"), {"check", "send"}));
    must(oneOf(receipt.value(u"status"), {"ready", "filled", "rejected", "unknown"}));
    static const QRegularExpression codeForm(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z_]{1,50}")));
    formedText(receipt.value(u"code"), codeForm, kInvalidReceipt);
    // Allows the server clock to run up to 5000 ms ahead of this one: at 1000000 here, 1005000
    // passes and 1005001 does not.
    must(strict::count(receipt.value(u"checkedAt")) <= DezClock::nowMillis() + 5000);
    if (receipt.contains(u"currency")) {
        const QJsonValue currency = answer.value(u"currency");
        if (!currency.isString())
            refuse();
        strict::textValue(currency, 4);
        must(receipt.value(u"currency") == currency);
    }
    for (const char *key : {"entry", "stop", "target", "volume", "risk", "reward", "margin"}) {
        const auto n = number(receipt.value(QLatin1String(key)));
        if (!n || *n < 0 || *n > 10000000000.0)
            refuse();
    }
    // Valid only after the loop above, which has refused any value that is not a number.
    const auto n = [&](const char *key) { return *number(receipt.value(QLatin1String(key))); };
    // Margin is left out of the positive amounts, so zero margin is accepted. The exact comparison
    // with 0.01 works because the same decimal text parses to the same double.
    if (oneOf(receipt.value(u"status"), {"ready", "filled"})
        && (n("volume") != 0.01 || n("entry") <= 0 || n("stop") <= 0 || n("target") <= 0 || n("risk") <= 0 || n("reward") <= 0))
        refuse();
    const QJsonValue state = test.value(u"state");
    if (oneOf(state, {"preview"}) && !(oneOf(receipt.value(u"phase"), {"check"}) && oneOf(receipt.value(u"status"), {"ready"})))
        refuse();
    if (oneOf(state, {"filled"})) {
        // 1 to 20 digits without a leading zero, so equal tickets are equal texts when
        // brokerChecked compares them.
        static const QRegularExpression ticketForm(QRegularExpression::anchoredPattern(QStringLiteral("[1-9][0-9]{0,19}")));
        const QJsonValue ticket = receipt.value(u"ticket");
        if (!oneOf(receipt.value(u"phase"), {"send"}) || !oneOf(receipt.value(u"status"), {"filled"}) || !ticket.isString()
            || !ticketForm.match(ticket.toString()).hasMatch())
            refuse();
    }
}

// Returns the answer's test, or an empty object when there is none, which SignalTestState reads as
// phase none. A test that is returned has an id, a known state and side, a positive revision and a
// bounded life, and in preview or filled also a checked receipt.
QJsonObject checkedTest(const QJsonObject &answer)
{
    const QJsonValue value = answer.value(u"test");
    if (value.isUndefined() || value.isNull())
        return {};
    const QJsonObject test = strict::object(value);
    formedText(test.value(u"id"), uuidForm(), kInvalidTest);
    if (!oneOf(test.value(u"state"), {"checking", "preview", "submitted", "filled", "rejected", "expired", "unknown"})
        || !oneOf(test.value(u"side"), {"buy", "sell"}) || number(test.value(u"volume")) != 0.01)
        refuse(kInvalidTest);
    positive(test.value(u"revision"), kInvalidTest);
    const qint64 created = positive(test.value(u"createdAt"), kInvalidTest);
    const qint64 expires = strict::count(test.value(u"expiresAt"));
    // An expiry equal to the creation time is refused; one exactly kReviewWindowMs later is the
    // last accepted.
    if (expires <= created || expires > created + SignalTestState::kReviewWindowMs)
        refuse(kInvalidTest);
    const QJsonObject receipt = strict::object(test.value(u"receipt"));
    if (receipt.isEmpty()) {
        // Other states may come without a receipt; these two rest on its prices, which later steps
        // read.
        if (oneOf(test.value(u"state"), {"preview", "filled"}))
            refuse();
    } else {
        checkReceipt(test, receipt, answer);
    }
    return test;
}

// A broker ticket as canonical text: the server may list it as a number where the receipt has
// the same digits as text.
QString ticketText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // The number 123 becomes "123". Anything else ends as an empty text, which no checked ticket
    // equals.
    if (isJsonInteger(value))
        return QString::number(value.toInteger());
    return QString();
}

bool finiteNear(const QJsonValue &value, double target, double tolerance)
{
    const auto n = number(value);
    return n && std::abs(*n - target) <= tolerance;
}

qint64 settingsRevision(const TressaneSettings &settings)
{
    return strict::count(settings.answer().value(u"revision"));
}

QString suiteGeneration(const TressaneControlState &control)
{
    return textValue(control.suite().value(u"generation"), QString());
}

// The gate for preparing and for both reviews of a send; all of it must hold in one fresh reading.
// enabled has to be false outright, so an answer that leaves it out does not pass.
void ready(const TressaneControlState &control)
{
    const QJsonObject &answer = control.settings().answer();
    const TressaneReadiness readiness = TressaneReadiness::parse(answer);
    const bool holds = control.fresh() && control.selected() && readiness.ready && !readiness.enabled
        && answer.value(u"enabled") == QJsonValue(false) && strict::isTrue(answer.value(u"testReady"))
        && !strict::isTrue(answer.value(u"strategyChanged")) && !control.pendingStart() && control.bookClear()
        && control.riskManagerOff();
    if (!holds)
        fail(QStringLiteral("Wait for exact paused Tressane confirmation and a flat account with no pending orders or "
                            "unresolved broker requests. No test order was sent."));
}

// The control client, or AuthFailure once the home that owns it is gone.
const DezTressaneControlApi &api(const Parts &parts)
{
    // The home can go while a task waits, so this is asked again after waits.
    stopIfGone(parts.controlApi, QStringLiteral("Refresh your paid account before continuing."));
    return *parts.controlApi;
}

void owner(const Parts &parts)
{
    api(parts).checkOwner(parts.session, parts.catalog, parts.account);
}

// The send lock of the tested account, which every screen that sends for it reads.
SendOutcomeLock *lockOf(const Parts &parts)
{
    return parts.locks ? parts.locks->lock(parts.account->login, parts.account->server) : nullptr;
}

DezRequest testPost(const Parts &parts, OrderedJson body)
{
    DezRequest post;
    post.method = QStringLiteral("POST");
    post.credential = parts.session->credential;
    post.query.insert(QStringLiteral("accountId"), parts.account->id);
    post.body = std::move(body);
    return post;
}

// Compares the recorded fill with the open position at the broker. statusOf calls it only for a
// filled test, whose receipt is therefore complete and has a ticket. The returned state has either
// the verified position or a sentence on what is wrong, never both, and nothing is settled or
// cleared here.
QCoro::Task<SignalTestState> brokerChecked(PartsRef parts, SignalTestState state)
{
    const TressaneSettings &settings = state.settings();
    const QJsonObject receipt = *state.receipt();
    const QString ticket = receipt.value(u"ticket").toString();
    const TressaneControlState control = co_await api(*parts).controls(parts->session, parts->catalog, parts->account);
    const QJsonObject &book = control.book();
    QList<QJsonObject> matching;
    for (const QJsonObject &position : strict::objects(book.value(u"positions"), 400)) {
        const QJsonValue held = position.contains(u"ticket") ? position.value(u"ticket") : position.value(u"id");
        if (ticketText(held) == ticket)
            matching.append(position);
    }
    // None and more than one are treated alike: neither tells which position is the test's.
    if (matching.size() != 1)
        co_return SignalTestState(settings, false, std::nullopt,
                                  QStringLiteral("No matching open broker position was found. The native fill remains recorded; "
                                                 "it may already have closed. Check MT5 history before another action."));
    const QJsonObject position = matching.first();
    const auto point = number(strict::object(book.value(u"spec")).value(u"point"));
    // Prices may differ by half a point from rounding: a point of 0.01 gives 0.00500001. Without a
    // usable point they must agree to within 0.00000001.
    const double tolerance = point && *point > 0 ? *point / 2 + 0.00000001 : 0.00000001;
    QString side = position.value(u"side").isString() ? position.value(u"side").toString() : QString();
    // type is consulted only when there is no side member; an unknown side stays empty and fails
    // the comparison below, as a checked test is buy or sell.
    if (!position.contains(u"side")) {
        const QJsonValue type = position.value(u"type");
        side = type == QJsonValue(QStringLiteral("POSITION_TYPE_BUY")) ? QStringLiteral("buy")
            : type == QJsonValue(QStringLiteral("POSITION_TYPE_SELL")) ? QStringLiteral("sell")
                                                                       : QString();
    }
    const auto openPrice = number(position.value(u"openPrice"));
    // The generation must still be the receipt's, so a position seen through a different one is
    // not accepted as proof. The open price needs only to be positive, because a fill may differ
    // from the reviewed entry.
    const bool verified = suiteGeneration(control) == receipt.value(u"generation").toString()
        && strict::isTrue(book.value(u"bookReady")) && isJsonInteger(book.value(u"positionControls"))
        && book.value(u"positionControls").toInteger() == 1
        && position.value(u"symbol") == settings.configuration().value_or(QJsonObject()).value(u"symbol")
        && QJsonValue(side) == state.test().value(u"side") && finiteNear(position.value(u"volume"), 0.01, 0.00000001)
        && finiteNear(position.value(u"stopLoss"), *number(receipt.value(u"stop")), tolerance)
        && finiteNear(position.value(u"takeProfit"), *number(receipt.value(u"target")), tolerance) && openPrice
        && *openPrice > 0;
    if (verified)
        co_return SignalTestState(settings, false, position);
    co_return SignalTestState(settings, false, std::nullopt,
                              QStringLiteral("The filled ticket was found, but its current volume, side or SL/TP does not match "
                                             "the reviewed test. Review the position in MT5; no further action was sent."));
}

// Reads the test, reconciles it with the journal and, for a fill, looks at the broker. recovery in
// the result means that a journal entry is still waiting for its outcome. Prepare, review, send
// and pause go through here, so a finished test is settled whichever of them runs.
QCoro::Task<SignalTestState> statusOf(PartsRef parts)
{
    owner(*parts);
    const TressaneSettings settings = co_await api(*parts).load(parts->session, parts->catalog, parts->account);
    FileTressaneJournal &journal = api(*parts).signalTestJournal();
    const QString memberId = parts->session->identity.id;
    const std::optional<QJsonObject> entry = co_await journal.pending(memberId, parts->account->id);
    SignalTestState state(settings, entry.has_value());
    if (entry) {
        const QJsonObject test = state.test();
        // Id and revision must both agree; another test's ending says nothing about the entry.
        const bool sameTest = !test.isEmpty() && sameJson(test.value(u"id"), entry->value(u"requestId"))
            && sameJson(test.value(u"revision"), entry->value(u"revision"));
        const QString phase = state.phase();
        // An expired test settles on id and revision alone; filled and rejected ones need a
        // receipt of the recorded generation too.
        const bool settled = sameTest && state.terminal()
            && (phase == u"expired" || sameJson(state.receipt().value_or(QJsonObject()).value(u"generation"), entry->value(u"generation")));
        // Only that very test shown finished settles it: one the server no longer shows may still
        // have filled at the broker.
        if (settled) {
            // Cleared before the lock is settled: if the clear throws, the lock is not settled and
            // the next reading tries again.
            co_await journal.clear(memberId, parts->account->id);
            // Its outcome is known: the account's other screens may send again.
            if (SendOutcomeLock *lock = lockOf(*parts))
                lock->settled(*state.id());
            state = SignalTestState(settings, false);
        }
    }
    if (state.phase() != u"filled" || state.recovery())
        co_return state;
    // A failed or malformed reading must not turn a recorded fill into an error, so it ends in the
    // issue text below.
    try {
        co_return co_await brokerChecked(parts, state);
    } catch (const std::exception &) {
        // The fill itself is recorded; only its broker position is not verified yet.
    }
    co_return SignalTestState(settings, false, std::nullopt,
                              QStringLiteral("Native fill is recorded. The fresh broker position and SL/TP could not yet be "
                                             "verified; refresh this result before continuing."));
}

QCoro::Task<SignalTestState> prepareOf(PartsRef parts, QString side)
{
    if (side != u"buy" && side != u"sell")
        fail(QStringLiteral("Choose Buy or Sell for the test."));
    // statusOf first settles what has finished, so a rejected, expired or filled test stands in
    // the way only while its journal entry is unsettled; an open or previewed one always does.
    const SignalTestState current = co_await statusOf(parts);
    if (current.recovery() || current.pending() || current.phase() == u"preview")
        fail(QStringLiteral("Follow the existing test result before preparing another. No duplicate test was sent."));
    const TressaneControlState control = co_await api(*parts).controls(parts->session, parts->catalog, parts->account);
    ready(control);
    const auto point = number(strict::object(control.book().value(u"spec")).value(u"point"));
    if (!point || *point <= 0)
        fail(QStringLiteral("The broker point size is not verified. No test was prepared."));
    // A 5.00 stop in whole points: a point of 0.01 gives 500 and passes. A point of 0.3 gives
    // 16.67, rounded to 17, which is 5.1 and is refused; 0.00001 gives 500000, over the limit of
    // 100000.
    const double points = std::round(5 / *point);
    if (points < 1 || points > 100000 || std::abs(points * *point - 5) > 0.0000001)
        fail(QStringLiteral("This contract cannot represent the reviewed 5.00 test stop. No test was prepared."));

    owner(*parts);
    const DezAccount &account = *parts->account;
    OrderedJson body{{QStringLiteral("action"), QStringLiteral("test-prepare")},
                     {QStringLiteral("login"), account.login},
                     {QStringLiteral("server"), account.server},
                     {QStringLiteral("revision"), settingsRevision(control.settings())},
                     {QStringLiteral("testId"), controlRequestId()},
                     {QStringLiteral("side"), side},
                     {QStringLiteral("volume"), 0.01},
                     {QStringLiteral("distancePoints"), qint64(points)}};
    // The answer itself is not read; the new test is taken from the status that follows.
    co_await api(*parts).transport().request(kPath, testPost(*parts, std::move(body)));
    co_return co_await statusOf(parts);
}

QCoro::Task<std::shared_ptr<SignalTestReview>> reviewOf(PartsRef parts, SignalTestState state)
{
    // The passed state may be old, so its test is read again; only a preview with the same id goes
    // on.
    const SignalTestState fresh = co_await statusOf(parts);
    // Two states without a test have equal ids, both empty, so the id is tested on its own as
    // well.
    if (fresh.id() != state.id() || !state.id() || fresh.phase() != u"preview" || fresh.recovery())
        fail(QStringLiteral("The test result changed. Refresh its status before continuing."));
    const TressaneControlState control = co_await api(*parts).controls(parts->session, parts->catalog, parts->account);
    ready(control);
    co_return std::make_shared<SignalTestReview>(fresh, control);
}

// Throws for sendOf to handle. Once the request is made, the order may be out even if a later line
// fails, so a failure here must not be read as not sent.
QCoro::Task<SignalTestState> postSend(PartsRef parts, std::shared_ptr<SignalTestReview> review, SendOutcomeLock *lock)
{
    owner(*parts);
    const DezAccount &account = *parts->account;
    const SignalTestState &state = review->state();
    OrderedJson body{{QStringLiteral("action"), QStringLiteral("test-send")},
                     {QStringLiteral("login"), account.login},
                     {QStringLiteral("server"), account.server},
                     {QStringLiteral("revision"), settingsRevision(state.settings())},
                     {QStringLiteral("testId"), *state.id()},
                     {QStringLiteral("confirm"), true},
                     {QStringLiteral("receipt"), *state.receipt()}};
    co_await api(*parts).transport().request(kPath, testPost(*parts, std::move(body)));
    // answered goes before statusOf, which may settle the same id; in reverse it would follow a
    // settled one.
    if (lock)
        lock->answered(*state.id());
    co_return co_await statusOf(parts);
}

// Sends the reviewed test at most once. The order of steps matters: use up the review, compare it
// with a fresh one, take the lock, write the journal, check time and sign-in, post. A failed
// journal write or last check settles the lock; a failure inside postSend is reported as
// TEST_RESULT_UNKNOWN. Nothing is retried.
QCoro::Task<SignalTestState> sendOf(PartsRef parts, std::shared_ptr<SignalTestReview> review)
{
    owner(*parts);
    // A real order of another screen of the account still waits for its outcome.
    if (const SendOutcomeLock *lock = lockOf(*parts); lock && lock->open())
        fail(SendOutcomeLock::kNeedsVerification);
    // Used before the first wait: two sends of one review never both get past here.
    if (!review->consume())
        fail(QStringLiteral("Review the exact native prices and risk before confirming one real test."));
    // A used review stays used even if this throws, so the member then needs a new one.
    const std::shared_ptr<SignalTestReview> again = co_await reviewOf(parts, review->state());

    const TressaneControlState &was = review->control();
    const TressaneControlState &now = again->control();
    // Balance, revisions and generation must be equal, and configuration and receipt must give the
    // same stable text. The first review must also still be in time, as reading everything again
    // took some of it.
    const bool unchanged = suiteGeneration(was) == suiteGeneration(now)
        && textValue(was.license().value(u"id"), QString()) == textValue(now.license().value(u"id"), QString())
        && was.balance() == now.balance() && settingsRevision(was.settings()) == settingsRevision(now.settings())
        && was.settings().strategyRevision() == now.settings().strategyRevision()
        && stableJson(was.settings().answer().value(u"configuration")) == stableJson(now.settings().answer().value(u"configuration"))
        && stableJson(*review->state().receipt()) == stableJson(*again->state().receipt()) && review->state().inTime();
    if (!unchanged)
        fail(QStringLiteral("The reviewed account or broker state changed. No test was sent. Review fresh prices first."));

    // Held from here until the test's outcome is known: its journal entry goes, or nothing left.
    SendOutcomeLock *lock = lockOf(*parts);
    // Asked again because another screen may have started a send during the second review. No
    // co_await stands between this and sending, so both act on the same state of the lock.
    if (lock && lock->open())
        fail(SendOutcomeLock::kNeedsVerification);
    const QString testId = *review->state().id();
    if (lock)
        lock->sending(testId, SendOutcomeLock::Send::confirmation);
    FileTressaneJournal &journal = api(*parts).signalTestJournal();
    const QString memberId = parts->session->identity.id;
    try {
        // Must finish before postSend: if the answer to the order is lost, the next status finds
        // the test again through this entry.
        co_await journal.record(memberId, parts->account->id, settingsRevision(review->state().settings()),
                                suiteGeneration(was), testId);
    } catch (const std::exception &) {
        if (lock)
            lock->settled(testId);
        fail(QStringLiteral("The test recovery record could not be saved on this device. No order was sent."));
    }
    const SessionCurrency &isCurrent = api(*parts).isCurrent();
    // Writing the record took time; the review may have run out or the member signed out
    // meanwhile. An unset isCurrent counts as not current.
    if (review->state().inTime() && parts->session->valid() && isCurrent && isCurrent(parts->session)) {
        try {
            co_return co_await postSend(parts, review, lock);
        } catch (const std::exception &) {
            // The order may have reached the broker: the journal entry and the account's lock stay
            // until a reading settles it.
            if (lock)
                lock->answered(testId);
        }
        fail(QStringLiteral("The test result is not confirmed. Check the existing test and broker result before another "
                            "action. No automatic retry was sent."),
             QStringLiteral("TEST_RESULT_UNKNOWN"));
    }
    {
        // No order left: the account's other screens may send again, whatever the clear does.
        const auto settle = qScopeGuard([lock, testId] {
            if (lock)
                lock->settled(testId);
        });
        // If this throws, its error reaches the caller instead of the sentence below; the guard
        // settles the lock either way.
        co_await journal.clear(memberId, parts->account->id);
    }
    fail(QStringLiteral("The test review expired or sign-in changed. No order was sent."));
}

QCoro::Task<SignalTestState> pauseOf(PartsRef parts)
{
    owner(*parts);
    const TressaneSettings settings = co_await api(*parts).load(parts->session, parts->catalog, parts->account);
    // Pausing is requested only when the settings say enabled; the status is read in both cases.
    if (strict::isTrue(settings.answer().value(u"enabled")))
        co_await api(*parts).pauseEntries(parts->session, parts->catalog, settings);
    co_return co_await statusOf(parts);
}
} // namespace

// --- the state

SignalTestState::SignalTestState(TressaneSettings settings, bool recovery, std::optional<QJsonObject> brokerPosition,
                                 std::optional<QString> brokerIssue)
    : m_settings(std::move(settings))
    , m_recovery(recovery)
    , m_brokerPosition(std::move(brokerPosition))
    , m_brokerIssue(std::move(brokerIssue))
{
    // Throws on an invalid test, so a constructed state holds a checked test or none.
    m_test = checkedTest(m_settings.answer());
}

QString SignalTestState::phase() const
{
    return m_test.isEmpty() ? QStringLiteral("none") : m_test.value(u"state").toString();
}

std::optional<QString> SignalTestState::id() const
{
    if (m_test.isEmpty())
        return std::nullopt;
    return m_test.value(u"id").toString();
}

std::optional<QJsonObject> SignalTestState::receipt() const
{
    if (m_test.isEmpty())
        return std::nullopt;
    // An empty object means a test without a receipt yet; nullopt is kept for no test at all.
    return m_test.value(u"receipt").toObject();
}

bool SignalTestState::terminal() const
{
    const QString p = phase();
    return p == u"filled" || p == u"rejected" || p == u"expired";
}

// unknown counts as open because the order may have reached the broker. none and preview are
// neither pending nor terminal.
bool SignalTestState::pending() const
{
    const QString p = phase();
    return p == u"checking" || p == u"submitted" || p == u"unknown";
}

bool SignalTestState::inTime() const
{
    // Exactly kSendMarginMs left is already too late; some time must remain for the send itself.
    return phase() == u"preview" && DezClock::nowMillis() + kSendMarginMs < m_test.value(u"expiresAt").toInteger();
}

// --- the review

SignalTestReview::SignalTestReview(SignalTestState state, TressaneControlState control)
    : m_state(std::move(state))
    , m_control(std::move(control))
{
    const auto must = [](bool holds) {
        if (!holds)
            fail(QStringLiteral("The native test risk, prices or account changed. No order was sent. Prepare a fresh review."));
    };
    // Comes first: a preview has a complete receipt, so the prices read below cannot be missing.
    must(m_state.phase() == u"preview" && !m_state.recovery() && m_state.inTime());
    must(m_state.test().value(u"revision").toInteger() == settingsRevision(m_control.settings()));
    const QJsonObject receipt = *m_state.receipt();
    must(receipt.value(u"generation").toString() == suiteGeneration(m_control));
    const double entry = *number(receipt.value(u"entry"));
    const double stop = *number(receipt.value(u"stop"));
    const double target = *number(receipt.value(u"target"));
    const bool buy = m_state.test().value(u"side") == QJsonValue(QStringLiteral("buy"));
    // For a buy, stop 1995, entry 2000 and target 2010 are in order; a sell needs the reverse.
    // Strict comparison also keeps the divisor below from being zero.
    must(buy ? stop < entry && entry < target : target < entry && entry < stop);
    const auto rr = number(m_control.liveRules().value(u"rr"));
    // With those prices 10 / 5 gives 2, which must equal the account's rr to within 0.001.
    must(rr && std::abs(std::abs(target - entry) / std::abs(entry - stop) - *rr) <= 0.001);
    // The lower of the two limits counts; 0.0000001 only absorbs rounding.
    must(*number(receipt.value(u"risk")) <= std::min(m_control.riskAmount(), m_control.allowance()) + 0.0000001);
}

bool SignalTestReview::consume()
{
    // A late call returns false without marking the review used; once set, the mark is never taken
    // back.
    if (m_consumed || !inTime())
        return false;
    m_consumed = true;
    return true;
}

// --- the client

DezSignalTestApi::DezSignalTestApi(const DezTressaneControlApi &controlApi, std::shared_ptr<const AuthSession> session,
                                   AccountCatalog catalog, DezAccountRef account)
    : m_parts(std::make_shared<const Parts>(
          Parts{&controlApi, std::move(session), std::move(catalog), std::move(account), controlApi.outcomeLocks()}))
{
}

// The coroutine gets its own share of the Parts, so they outlive this object while a task waits;
// the calls below do the same.
QCoro::Task<SignalTestState> DezSignalTestApi::status() const
{
    return statusOf(m_parts);
}

QCoro::Task<SignalTestState> DezSignalTestApi::prepare(QString side) const
{
    return prepareOf(m_parts, std::move(side));
}

QCoro::Task<std::shared_ptr<SignalTestReview>> DezSignalTestApi::review(SignalTestState state) const
{
    return reviewOf(m_parts, std::move(state));
}

QCoro::Task<SignalTestState> DezSignalTestApi::send(std::shared_ptr<SignalTestReview> review) const
{
    return sendOf(m_parts, std::move(review));
}

QCoro::Task<SignalTestState> DezSignalTestApi::pause() const
{
    return pauseOf(m_parts);
}

} // namespace dez
