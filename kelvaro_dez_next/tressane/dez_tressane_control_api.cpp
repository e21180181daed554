/*
 * Reads an account's settings, bots and trading answers, joins them into one control state, and
 * sends the Start, selection and pause requests. confirmStart() and selectPaused() read everything
 * again and compare it with the reviewed state before they post. A Start is written to the
 * activation journal before it is sent, and settleStart() removes the entry once a later reading
 * shows an outcome. The client can be destroyed while a coroutine waits, so stopIfGone() has to
 * run after a wait before members are used again. checkOwner() is repeated because the session or
 * account may have changed in the meantime.
 */
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/accounts/tressane_readiness.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/iso_instant.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"

#include <QCoroTimer>

#include <chrono>

namespace dez {

namespace {
const QString kPath = QStringLiteral("/api/tressane");
// Carried only by the failure of a Start that may have been sent; the other refusals raised here
// have an empty code. A caller can tell "not sent" from "not known" by it.
const QString kUnknownStart = QStringLiteral("START_RESULT_UNKNOWN");

// Marked noreturn, so code after a guard may rely on the checked value without an else branch.
[[noreturn]] void fail(const QString &sentence, const QString &code = {})
{
    throw AuthFailure(sentence, code, 0);
}

// The account goes into the query for reading and posting alike; a POST still needs its body from
// the caller.
DezRequest accountRequest(const AuthSession &session, const DezAccount &account, const QString &method = QStringLiteral("GET"))
{
    DezRequest request;
    request.method = method;
    request.credential = session.credential;
    request.query.insert(QStringLiteral("accountId"), account.id);
    return request;
}

// A text of at most max characters without NUL, and nothing else.
QString boundedText(const QJsonValue &value, qsizetype max)
{
    if (!value.isString())
        throw FormatError(QString());
    return strict::textValue(value, max);
}

// The generation or licence id as the answers give it, compared as text.
QString idText(const QJsonValue &value)
{
    return textValue(value, QString());
}

// A book whose quote is from 5 s ahead to under 15 s behind the corrected clock, and complete.
bool bookSettled(const QJsonObject &trading)
{
    // Both the quote object and an exact true for bookReady are needed; a missing flag counts as
    // not ready.
    const QJsonValue quote = trading.value(u"quote");
    if (!quote.isObject() || !strict::isTrue(trading.value(u"bookReady")))
        return false;
    const QJsonValue time = quote.toObject().value(u"time");
    const auto micros = time.isString() ? isoInstantMicros(time.toString()) : std::nullopt;
    if (!micros)
        return false;
    // Microseconds are cut to milliseconds, and a quote ahead of the clock gives a negative age. A
    // quote 3 s ahead has age -3000 and passes, one 6 s ahead fails; behind the clock 14999 passes
    // and 15000 fails.
    const qint64 age = DezClock::nowMillis() - *micros / 1000;
    return age >= -5000 && age < TressaneControlState::kQuoteWindowMs;
}

// The checks every "/api/tressane" answer of a pause from outside the panel must pass.
void checkPauseAnswer(const QJsonObject &answer, const DezAccount &account)
{
    strict::exactAccount(answer, account);
    // The number is not kept; the call is made for its check of the field.
    strict::count(answer.value(u"revision"));
    // Both flags must be real booleans. A missing enabled would otherwise read as "not enabled",
    // and pauseAccount() would report an account as paused without having sent anything.
    if (!answer.value(u"enabled").isBool() || !answer.value(u"pending").isBool())
        throw FormatError(QString());
    if (!tressaneRecent(answer.value(u"serverTime"), 30000))
        fail(QStringLiteral("Refresh this account\u2019s Tressane status first."));
}
} // namespace

// Builds the request without sending it. Both confirmations are set to true unconditionally, so
// the caller must first have established that the account is flat and paused, as selectPaused()
// does through selectionBlocker(). The revision is that of the profile, not that of the account's
// settings.
DezRequest pausedSelection(const AuthSession &session, const QString &engineId, const QString &product,
                           const QJsonValue &profileId, qint64 revision)
{
    OrderedJson body{{QStringLiteral("id"), engineId},
                     {QStringLiteral("action"), QStringLiteral("select")},
                     {QStringLiteral("product"), product},
                     {QStringLiteral("profileId"), profileId},
                     {QStringLiteral("revision"), revision},
                     {QStringLiteral("requestId"), controlRequestId()},
                     {QStringLiteral("confirm"), true},
                     {QStringLiteral("flatConfirmed"), true}};
    DezRequest post;
    post.method = QStringLiteral("POST");
    post.credential = session.credential;
    post.body = std::move(body);
    return post;
}

// The journals are held by pointer and not owned, so they must outlive this object. The outcome
// locks start as a set of its own, so the pointer is never null.
DezTressaneControlApi::DezTressaneControlApi(const DezTransport &transport, SessionCurrency isCurrent,
                                             FileTressaneJournal &activation, FileTressaneJournal &signalTest)
    : DezTressaneApi(transport, std::move(isCurrent))
    , m_activation(&activation)
    , m_signalTest(&signalTest)
    , m_outcomeLocks(std::make_shared<SendOutcomeLocks>())
{
}

void DezTressaneControlApi::setOutcomeLocks(std::shared_ptr<SendOutcomeLocks> locks)
{
    // A null argument is ignored and the present locks stay, which keeps m_outcomeLocks non-null.
    if (locks)
        m_outcomeLocks = std::move(locks);
}

// Parameters are taken by value because the coroutine keeps running after the caller's expression
// ends; the copies live in its frame, and the shared pointer keeps the session alive across the
// wait.
QCoro::Task<QJsonObject> DezTressaneControlApi::readTrading(std::shared_ptr<const AuthSession> session,
                                                            DezAccountRef account, QString instrument, QString symbol) const
{
    DezRequest request = accountRequest(*session, *account);
    request.query.insert(QStringLiteral("instrument"), instrument);
    request.query.insert(QStringLiteral("symbol"), symbol);
    const Self self(this);
    const DezResponse answer = co_await transport().request(QStringLiteral("/api/trading"), std::move(request));
    stopIfGone(self);
    co_return answer.data;
}

// Tells whether an earlier Start of this member on this account is still without a known result,
// and clears its journal entry once the given answer shows one. True means still open; false means
// no entry, or one just settled.
QCoro::Task<bool> DezTressaneControlApi::settleStart(QString memberId, QString accountId, QJsonObject answer) const
{
    const Self self(this);
    const std::optional<QJsonObject> entry = co_await m_activation->pending(memberId, accountId);
    stopIfGone(self);
    if (!entry)
        co_return false;
    const TressaneReadiness readiness = TressaneReadiness::parse(answer);
    // An answer that is not ready proves nothing about the Start, so the entry is kept.
    if (!readiness.ready)
        co_return true;
    // Entries being on settles it, and so does a revision above the one recorded just before the
    // POST. With 7 recorded, an answer with entries off at revision 7 leaves the Start open; at
    // revision 8 the entry is cleared although entries are off.
    const bool settled = readiness.enabled
        || strict::count(answer.value(u"revision")) > strict::count(entry->value(u"revision"));
    if (!settled)
        co_return true;
    co_await m_activation->clear(memberId, accountId);
    stopIfGone(self);
    co_return false;
}

// Makes the full reading on which the reviews and both second checks rest. The settings come first
// because the trading request needs their instrument and symbol. Besides reading, it may clear a
// settled Start from the journal.
QCoro::Task<TressaneControlState> DezTressaneControlApi::controls(std::shared_ptr<const AuthSession> session,
                                                                  AccountCatalog catalog, DezAccountRef account) const
{
    checkOwner(session, catalog, account);
    const Self self(this);
    const TressaneSettings settings = co_await load(session, catalog, account);
    stopIfGone(self);
    const std::optional<QJsonObject> configuration = settings.configuration();
    if (!configuration)
        fail(QStringLiteral("Save this account\u2019s paused settings first."));
    const QJsonObject preferences = strict::object(configuration->value(u"preferences"));
    const QString instrument = boundedText(preferences.value(u"instrument"), 40);
    const QString symbol = boundedText(configuration->value(u"symbol"), 40);

    DezRequest botsRequest;
    botsRequest.credential = session->credential;
    // QCoro tasks begin when they are called, so the bots and trading requests are both under way
    // before the first is awaited.
    auto botsRead = transport().request(QStringLiteral("/api/bots"), std::move(botsRequest));
    auto tradingRead = readTrading(session, account, instrument, symbol);
    const DezResponse bots = co_await std::move(botsRead);
    stopIfGone(self);
    QJsonObject trading = co_await std::move(tradingRead);
    stopIfGone(self);
    // Only the trading answer is fetched again; settings and bots stay as first read. When the
    // rereads are used up the loop simply ends, and parse() decides about a book that is still not
    // settled.
    for (int round = 0; round < kBookRereads && !bookSettled(trading); ++round) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(kBookWaitMs));
        stopIfGone(self);
        // The session or the account may have changed during the sleep, so ownership is checked
        // before another request goes out.
        checkOwner(session, catalog, account);
        trading = co_await readTrading(session, account, instrument, symbol);
        stopIfGone(self);
    }

    checkOwner(session, catalog, account);
    // Judged by the settings answer read at the start of this call. The result becomes part of the
    // state, so an unresolved Start is visible to whoever examines it.
    const bool pendingStart = co_await settleStart(session->identity.id, account->id, settings.answer());
    stopIfGone(self);
    // Only the parsing is covered, so failures of the requests themselves keep their own
    // sentences. A ControlEvidenceFailure brings a sentence for the member; a FormatError gets the
    // general one.
    try {
        co_return TressaneControlState::parse(settings, bots.data, trading, pendingStart);
    } catch (const ControlEvidenceFailure &e) {
        fail(e.sentence());
    } catch (const FormatError &) {
        fail(QStringLiteral("Waiting for fresh account, price and connector confirmation. Refresh before continuing."));
    }
}

// Sends nothing. A blocker is thrown as its own sentence, so a review exists only for a state that
// could be started when it was read. The review is shared, so that its use in confirmStart() is
// seen by everyone who holds it.
QCoro::Task<std::shared_ptr<TressaneStartReview>> DezTressaneControlApi::prepareStart(
    std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account) const
{
    const Self self(this);
    TressaneControlState state = co_await controls(session, catalog, account);
    stopIfGone(self);
    if (const auto blocker = state.startBlocker())
        fail(*blocker);
    co_return std::make_shared<TressaneStartReview>(std::move(state));
}

// The order is what protects the member: use up the review, read again, compare, record, check
// time and session once more, then send. Up to the record a failure means that no Start went out;
// from sendStart() on, any failure is reported as an unknown result.
QCoro::Task<TressaneSettings> DezTressaneControlApi::confirmStart(std::shared_ptr<const AuthSession> session,
                                                                  AccountCatalog catalog,
                                                                  std::shared_ptr<TressaneStartReview> review) const
{
    // A reference into the review, valid across the waits because the coroutine holds its own
    // shared pointer to it.
    const TressaneControlState &reviewed = review->state();
    const DezAccountRef account = reviewed.settings().account();
    checkOwner(session, catalog, account);
    // Used before the first wait: two confirmations of one review never both get past here.
    if (!review->consume())
        fail(QStringLiteral("Open a fresh Start review and confirm its exact account and risk."));

    const Self self(this);
    const TressaneControlState current = co_await controls(session, catalog, account);
    stopIfGone(self);
    const QJsonObject &was = reviewed.settings().answer();
    const QJsonObject &now = current.settings().answer();
    // Everything the member confirmed has to be the same in the second reading: licence, suite
    // generation, both revisions, balance and configuration. The balance is compared exactly, so a
    // difference of one cent refuses the Start. The configuration is compared as stable JSON text.
    const bool unchanged = review->inTime() && !current.startBlocker()
        && idText(current.license().value(u"id")) == idText(reviewed.license().value(u"id"))
        && idText(current.suite().value(u"generation")) == idText(reviewed.suite().value(u"generation"))
        && strict::count(now.value(u"revision")) == strict::count(was.value(u"revision"))
        && current.settings().strategyRevision() == reviewed.settings().strategyRevision()
        && current.balance() == reviewed.balance()
        && stableJson(now.value(u"configuration")) == stableJson(was.value(u"configuration"));
    if (!unchanged)
        fail(QStringLiteral("The reviewed account, balance or settings changed. No Start was sent. Review again."));

    const DezAccountRef currentAccount = current.settings().account();
    const QString memberId = session->identity.id;
    // The entry must exist before the POST. If the answer is then lost, or the program ends, the
    // next reading still finds an open Start. If it cannot be written, nothing is sent.
    try {
        checkOwner(session, catalog, currentAccount);
        // Records the revision that sendStart() is about to post; settleStart() later looks for a
        // higher one.
        co_await m_activation->record(memberId, currentAccount->id, strict::count(now.value(u"revision")),
                                      idText(current.suite().value(u"generation")));
    } catch (const std::exception &) {
        fail(QStringLiteral("The activation record could not be saved on this device. No Start was sent."));
    }
    // Gone with the home: the journal entry stays, as for a session that changed, until a reading
    // of the next session settles it.
    stopIfGone(self);
    // Writing the journal takes time, so the review and the session are checked again after it. An
    // empty isCurrent() counts as not current. Nothing has been sent yet, so the entry can be
    // removed here.
    if (!review->inTime() || !isCurrent() || !isCurrent()(session)) {
        co_await m_activation->clear(memberId, currentAccount->id);
        stopIfGone(self);
        fail(QStringLiteral("This review expired or the session changed. No Start was sent."));
    }
    try {
        // Awaited inside the try: if the task were merely passed on, its exceptions would miss
        // this handler.
        co_return co_await sendStart(session, catalog, review, current);
    } catch (const std::exception &) {
        // The Start may have reached the engine: its journal entry stays until a reading settles it.
        fail(QStringLiteral("Start has no confirmed result. Refresh its status before any further action. No automatic "
                            "retry was sent."),
             kUnknownStart);
    }
}

// Runs only from confirmStart(), after the journal entry is written. It posts the revision of the
// second reading, not that of the review.
QCoro::Task<TressaneSettings> DezTressaneControlApi::sendStart(std::shared_ptr<const AuthSession> session,
                                                               AccountCatalog catalog,
                                                               std::shared_ptr<TressaneStartReview> review,
                                                               TressaneControlState current) const
{
    const DezAccountRef account = current.settings().account();
    checkOwner(session, catalog, account);
    // Needs no sentence, because confirmStart() replaces whatever is thrown from here with its
    // own.
    if (!review->inTime())
        throw FormatError(QString());
    DezRequest post = accountRequest(*session, *account, QStringLiteral("POST"));
    OrderedJson body{{QStringLiteral("action"), QStringLiteral("start")},
                     {QStringLiteral("login"), account->login},
                     {QStringLiteral("server"), account->server},
                     {QStringLiteral("revision"), strict::count(current.settings().answer().value(u"revision"))},
                     {QStringLiteral("confirm"), true}};
    const QJsonValue advanced = current.liveRules().value(u"advancedRules");
    // The key is added only when the live rules have advancedRules switched on; otherwise it is
    // absent from the body, not sent as 0.
    if (advanced.isObject() && strict::isTrue(advanced.toObject().value(u"enabled")))
        body.insert(QStringLiteral("advancedRulesVersion"), 1);
    post.body = std::move(body);
    // Its answer is not read: the status read after it tells what the engine did.
    const Self self(this);
    co_await transport().request(kPath, std::move(post));
    stopIfGone(self);
    // This reading also runs settleStart(), so a Start that shows as enabled clears its own
    // journal entry. If the engine is not ready yet, the entry stays although this call succeeds.
    co_return co_await refreshStatus(session, catalog, current.settings());
}

// Selects by the same pattern as a Start, reading again, comparing and then posting, but without a
// journal entry. The result is a full new reading, so the caller sees what the service now reports
// and not what was asked for.
QCoro::Task<TressaneControlState> DezTressaneControlApi::selectPaused(std::shared_ptr<const AuthSession> session,
                                                                      AccountCatalog catalog,
                                                                      TressaneControlState reviewed) const
{
    if (reviewed.selectionBlocker())
        fail(QStringLiteral("Review a fresh flat account with trading paused before selecting Tressane."));
    const DezAccountRef account = reviewed.settings().account();
    const Self self(this);
    const TressaneControlState again = co_await controls(session, catalog, account);
    stopIfGone(self);
    // Licence, generation, profile revision and settings revision must match the review. The
    // balance is not part of this comparison, so a moved balance alone does not refuse a
    // selection.
    const bool unchanged = !again.selectionBlocker()
        && idText(again.license().value(u"id")) == idText(reviewed.license().value(u"id"))
        && idText(again.suite().value(u"generation")) == idText(reviewed.suite().value(u"generation"))
        && again.profileRevision() == reviewed.profileRevision()
        && strict::count(again.settings().answer().value(u"revision"))
            == strict::count(reviewed.settings().answer().value(u"revision"));
    if (!unchanged)
        fail(QStringLiteral("The account or connector settings changed. Review the selection again."));

    const QString engineId = again.engineId();
    // The engine id and the profile revision come from the second reading, and the id serves as
    // both engine and profile.
    DezRequest post = pausedSelection(*session, engineId, QStringLiteral("tressane"), engineId, again.profileRevision());
    co_await transport().request(QStringLiteral("/api/bots/suite"), std::move(post));
    stopIfGone(self);
    TressaneControlState after = co_await controls(session, catalog, account);
    stopIfGone(self);
    co_return after;
}

// Returns the answer unchecked; pauseEntries() parses it into settings, and pauseAccount() tests
// it with checkPauseAnswer().
QCoro::Task<QJsonObject> DezTressaneControlApi::postPause(std::shared_ptr<const AuthSession> session,
                                                          DezAccountRef account, qint64 revision) const
{
    DezRequest post = accountRequest(*session, *account, QStringLiteral("POST"));
    post.body = OrderedJson{{QStringLiteral("action"), QStringLiteral("pause")},
                            {QStringLiteral("login"), account->login},
                            {QStringLiteral("server"), account->server},
                            {QStringLiteral("revision"), revision}};
    const Self self(this);
    const DezResponse answer = co_await transport().request(kPath, std::move(post));
    stopIfGone(self);
    co_return answer.data;
}

QCoro::Task<TressaneSettings> DezTressaneControlApi::pauseEntries(std::shared_ptr<const AuthSession> session,
                                                                  AccountCatalog catalog, TressaneSettings settings) const
{
    const DezAccountRef account = settings.account();
    checkOwner(session, catalog, account);
    const Self self(this);
    // Settings that are no longer fresh are read again first, so that the pause carries the
    // current revision. The parameter is a copy, so the caller's settings do not change.
    if (!settings.fresh()) {
        settings = co_await refreshStatus(session, catalog, settings);
        stopIfGone(self);
    }
    const QJsonObject answer = co_await postPause(session, account, strict::count(settings.answer().value(u"revision")));
    stopIfGone(self);
    checkOwner(session, catalog, account);
    // The pause's own answer becomes the new settings, without another status reading. The
    // preferences are carried over from the settings passed in.
    co_return TressaneSettings::parse(account, answer, settings.preferences());
}

// The light reading: one request, with no bots or trading data. The given preferences are kept and
// the rest comes from the answer.
QCoro::Task<TressaneSettings> DezTressaneControlApi::refreshStatus(std::shared_ptr<const AuthSession> session,
                                                                   AccountCatalog catalog, TressaneSettings settings) const
{
    const DezAccountRef account = settings.account();
    checkOwner(session, catalog, account);
    const Self self(this);
    const DezResponse answer = co_await transport().request(kPath, accountRequest(*session, *account));
    stopIfGone(self);
    checkOwner(session, catalog, account);
    // Parsed before the journal is touched, so an answer that cannot be parsed settles nothing.
    TressaneSettings fresh = TressaneSettings::parse(account, answer.data, settings.preferences());
    // The returned flag is dropped; the call is made to clear the entry of a Start that this
    // answer settles.
    co_await settleStart(session->identity.id, account->id, fresh.answer());
    stopIfGone(self);
    co_return fresh;
}

// Pauses from an account alone, without settings or a review. It reads the status for the
// revision, posts the pause and returns the raw answer after checking it.
QCoro::Task<QJsonObject> DezTressaneControlApi::pauseAccount(std::shared_ptr<const AuthSession> session,
                                                             AccountCatalog catalog, DezAccountRef account) const
{
    checkOwner(session, catalog, account);
    const Self self(this);
    const DezResponse read = co_await transport().request(kPath, accountRequest(*session, *account));
    stopIfGone(self);
    checkOwner(session, catalog, account);
    checkPauseAnswer(read.data, *account);
    // An account with entries already off gets its reading back and no POST, so repeating the call
    // on a paused account sends nothing.
    if (!strict::isTrue(read.data.value(u"enabled")))
        co_return read.data;
    const qint64 revision = strict::count(read.data.value(u"revision"));
    const QJsonObject paused = co_await postPause(session, account, revision);
    stopIfGone(self);
    checkOwner(session, catalog, account);
    checkPauseAnswer(paused, *account);
    // The revision must have moved on for the pause to count: with 12 read and posted, the answer
    // has to carry at least 13. An equal or lower one is reported as unconfirmed and not sent
    // again.
    if (strict::count(paused.value(u"revision")) <= revision)
        fail(QStringLiteral("Pause is not confirmed. Refresh status; no automatic retry was sent."));
    co_return paused;
}

QCoro::Task<QJsonObject> DezTressaneControlApi::brokerSymbols(std::shared_ptr<const AuthSession> session,
                                                              AccountCatalog catalog, DezAccountRef account,
                                                              QString instrument) const
{
    checkOwner(session, catalog, account);
    DezRequest request = accountRequest(*session, *account);
    request.query.insert(QStringLiteral("instrument"), instrument);
    const Self self(this);
    const DezResponse answer = co_await transport().request(QStringLiteral("/api/broker-symbols"), std::move(request));
    stopIfGone(self);
    checkOwner(session, catalog, account);
    // Only an explicit false passes; a missing stale field is undefined, which is not equal to
    // false, and is refused like true.
    if (answer.data.value(u"stale") != QJsonValue(false)
        || !tressaneRecent(answer.data.value(u"checkedAt"), kSymbolListWindowMs))
        fail(QStringLiteral("The broker symbol list needs a fresh connection."));
    // The results are dropped; both calls only check the lists, with limits of 100 candidates and
    // 5000 symbols, before the raw answer is handed on.
    strict::objects(answer.data.value(u"candidates"), 100);
    strict::objects(answer.data.value(u"symbols"), 5000);
    co_return answer.data;
}

} // namespace dez
