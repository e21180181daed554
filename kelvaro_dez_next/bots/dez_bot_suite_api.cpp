/*
 * Reads an account's Bot suite and sends the two changes allowed on it, a paused selection and a
 * paused save. Each change starts from the snapshot the page showed, reads everything again and
 * goes on only if nothing relevant moved. After sending, the answers are loaded once more, and
 * that new snapshot is what the caller gets. Failures before a change can have left keep their own
 * sentence; later ones are put under a sentence saying that the result is open, and the change is
 * not sent a second time.
 */
#include "kelvaro_dez_next/bots/dez_bot_suite_api.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_dez_next/home/owner_guard.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCoroTimer>
#include <QRegularExpression>

#include <chrono>

namespace dez {

namespace {
const QString kSemi = QStringLiteral("tavio-semi-auto");
const QString kQuick = QStringLiteral("tavio-quick-scalp");
const QString kRefreshAccount = QStringLiteral("Refresh this paid account first.");
const QString kSelectionUnknown =
    QStringLiteral("Follow this selection\u2019s saved result before trying again. No automatic retry. ");
const QString kSaveUnknown =
    QStringLiteral("Save is not confirmed. Refresh the saved revision before any further change. No automatic retry. ");

[[noreturn]] void fail(const QString &sentence)
{
    throw AuthFailure(sentence, QString(), 0);
}

// The sentence of a failure once a change may have left: the failure's own sentence follows when
// it has one a member can read.
[[noreturn]] void failAfterSend(const QString &first, const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthFailure &e) {
        fail(first + e.sentence());
    } catch (const std::exception &) {
        fail(first);
    }
}

// Asks the same three things as the book test in BotSuiteState::blocker, but on the raw answer, so
// that load can decide to wait before it builds a snapshot. Keep the two in step.
bool bookComplete(const QJsonObject &trading)
{
    const auto one = [&](const char *key) {
        const QJsonValue value = trading.value(QLatin1String(key));
        return isJsonInteger(value) && value.toInteger() == 1;
    };
    return strict::isTrue(trading.value(u"bookReady")) && one("pendingControls") && one("positionControls");
}

// An absent draft is written as JSON null, so it equals another absent draft but not an empty one.
QByteArray draftText(const std::optional<QJsonObject> &draft)
{
    return draft ? stableJson(*draft) : stableJson(QJsonValue::Null);
}
} // namespace

void checkSessionAccount(const SessionCurrency &isCurrent, const std::shared_ptr<const AuthSession> &session,
                         const AccountCatalog &catalog, const DezAccountRef &account, const QString &sentence)
{
    // The order matters: session, isCurrent and account are each tested before they are used. The
    // catalog must belong to the session's user and hold this very account.
    const bool ok = session && session->valid() && isCurrent && isCurrent(session)
        && catalog.ownerId == session->identity.id && catalog.active && account && catalog.holds(account);
    if (!ok)
        throw AuthFailure(sentence, QString(), 0);
}

DezBotSuiteApi::DezBotSuiteApi(const DezTransport &transport, SessionCurrency isCurrent)
    : m_transport(&transport)
    , m_isCurrent(std::move(isCurrent))
{
}

// Runs before the first request and again after waits, since the user may have signed out or the
// account changed in the meantime.
void DezBotSuiteApi::check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
                           const DezAccountRef &account) const
{
    checkSessionAccount(m_isCurrent, session, catalog, account, kRefreshAccount);
    if (!account->approved || !account->slotActive)
        fail(kRefreshAccount);
}

// Static, so it can be called when the object may no longer exist. The dez:: prefix is needed
// because this name hides the free function.
void DezBotSuiteApi::stopIfGone(const Self &self)
{
    dez::stopIfGone(self, kRefreshAccount);
}

// The parameters are taken by value because the coroutine can outlive the caller's variables once
// it waits.
QCoro::Task<QJsonObject> DezBotSuiteApi::readTrading(std::shared_ptr<const AuthSession> session, DezAccountRef account) const
{
    DezRequest request;
    request.credential = session->credential;
    request.query.insert(QStringLiteral("accountId"), account->id);
    request.query.insert(QStringLiteral("instrument"), QStringLiteral("XAU_USD"));
    request.query.insert(QStringLiteral("symbol"), QStringLiteral("XAUUSD"));
    const Self self(this);
    const DezResponse answer = co_await m_transport->request(QStringLiteral("/api/trading"), std::move(request));
    // Members may be touched after a wait only once this has passed; the same pair of guard and
    // test surrounds the waits below.
    stopIfGone(self);
    co_return answer.data;
}

QCoro::Task<BotSuiteState> DezBotSuiteApi::load(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                DezAccountRef account) const
{
    check(session, catalog, account);
    DezRequest botsRequest;
    botsRequest.credential = session->credential;
    DezRequest tressaneRequest;
    tressaneRequest.credential = session->credential;
    tressaneRequest.query.insert(QStringLiteral("accountId"), account->id);
    // The three reads are in flight together; the failure of any of them ends the load as it is.
    auto botsRead = m_transport->request(QStringLiteral("/api/bots"), std::move(botsRequest));
    auto tressaneRead = m_transport->request(QStringLiteral("/api/tressane"), std::move(tressaneRequest));
    // A QCoro task starts running when it is called, not when it is awaited, so this request is
    // already out while the other two are awaited.
    auto tradingRead = readTrading(session, account);
    const Self self(this);
    const DezResponse bots = co_await std::move(botsRead);
    stopIfGone(self);
    const DezResponse tressane = co_await std::move(tressaneRead);
    stopIfGone(self);
    QJsonObject trading = co_await std::move(tradingRead);
    stopIfGone(self);
    // A connector may need a moment to fill its book, so only the trading answer is read again, at
    // most kBookRereads times. If it is still incomplete, the load goes on: parse does not test
    // for it, and blocker reports it.
    for (int extra = 0; extra < kBookRereads && !bookComplete(trading); ++extra) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(kBookWaitMs));
        stopIfGone(self);
        // The pause is long enough for a sign-out, so the session is checked before its credential
        // is used again.
        check(session, catalog, account);
        trading = co_await readTrading(session, account);
        stopIfGone(self);
    }
    // When the book was complete at once, this is the only check after the three reads.
    check(session, catalog, account);
    try {
        co_return BotSuiteState::parse(account, bots.data, trading, tressane.data);
    } catch (const FormatError &e) {
        // The caller sees a single kind of failure. A refusal without words leaves just the first
        // sentence.
        fail(QStringLiteral("Waiting for this account\u2019s verified connector. ") + e.sentence());
    }
}

// Compares the snapshot the user decided on with a new one and returns the new one, so that later
// steps work on current data. The old snapshot serves only for the comparison.
QCoro::Task<BotSuiteState> DezBotSuiteApi::reviewed(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                    BotSuiteState state, QString product) const
{
    if (!BotSuiteState::known(product))
        fail(QStringLiteral("Choose an installed Bot."));
    const Self self(this);
    BotSuiteState fresh = co_await load(session, catalog, state.account());
    stopIfGone(self);
    if (const auto blocker = fresh.blocker())
        fail(*blocker);
    // The draft's content is compared besides its revision: a lot size changed from 0.01 to 0.02
    // stops the change even if both drafts say revision 4.
    const bool same = fresh.engineId() == state.engineId() && fresh.generation() == state.generation()
        && fresh.selected() == state.selected() && fresh.revision(product) == state.revision(product)
        && draftText(fresh.draft(product)) == draftText(state.draft(product));
    if (!same)
        fail(QStringLiteral("The account, selected Bot or saved settings changed. Refresh before continuing."));
    co_return fresh;
}

QCoro::Task<BotSuiteState> DezBotSuiteApi::selectPaused(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                        BotSuiteState state, QString product) const
{
    const Self self(this);
    const BotSuiteState current = co_await reviewed(session, catalog, state, product);
    stopIfGone(self);
    const auto profile = current.profile(product);
    // Revision 0 means there are no settings to run. For Tressane, the profile, revision and
    // access tested here are the engine's.
    if (!profile || current.revision(product) <= 0
        || !strict::isTrue(strict::object(profile->value(u"access")).value(u"allowed")))
        fail(QStringLiteral("Save this Bot\u2019s settings and verify its access first."));
    // The connector already runs this module at this revision, so nothing is sent.
    if (current.matches(product))
        co_return current;
    // From here on the command may have reached the server, so whatever fails is reported as an
    // open result and not as a plain error.
    std::exception_ptr failure;
    try {
        co_return co_await sendSelection(session, catalog, current, product);
    } catch (...) {
        failure = std::current_exception();
    }
    failAfterSend(kSelectionUnknown, failure);
}

QCoro::Task<BotSuiteState> DezBotSuiteApi::sendSelection(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                         BotSuiteState current, QString product) const
{
    const DezAccountRef account = current.account();
    // The profile is read without a test because selectPaused has refused products without one;
    // another caller would have to do the same.
    DezRequest post = pausedSelection(*session, current.engineId(), product, current.profile(product)->value(u"id"),
                                      current.revision(product));
    const Self self(this);
    // The answer's content is not used; the load that follows shows the outcome. The command may
    // still be on its way in that snapshot, so callers must ask matches() and not take a return as
    // applied.
    co_await m_transport->request(QStringLiteral("/api/bots/suite"), std::move(post));
    stopIfGone(self);
    check(session, catalog, account);
    BotSuiteState after = co_await load(session, catalog, account);
    stopIfGone(self);
    co_return after;
}

QCoro::Task<BotSuiteState> DezBotSuiteApi::savePaused(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                      BotSuiteState state, QString product, QJsonObject request) const
{
    // Refused before anything is read: the engine and Tressane are known modules but are not saved
    // through here.
    if (product != kQuick && product != kSemi)
        fail(QStringLiteral("Use this Bot\u2019s separate settings page."));
    const Self self(this);
    const BotSuiteState current = co_await reviewed(session, catalog, state, product);
    stopIfGone(self);
    // parse refuses an engine without a draft, so there is one to compare with. Symbol and
    // timeframe must equal the engine's because the modules share the chart it is installed on.
    const QJsonObject connectorDraft = strict::object(current.engine().value(u"draft"));
    if (request.value(u"symbol") != connectorDraft.value(u"symbol") || request.value(u"timeframe") != connectorDraft.value(u"timeframe"))
        fail(QStringLiteral("Keep the installed connector chart for this pilot."));
    const bool selectedBot = current.selected() == product;
    // Saving the selected Bot also sends a new selection, so the one before it has to be applied
    // first.
    if (selectedBot && !current.matches(product))
        fail(QStringLiteral("Wait for the selected Bot settings to confirm."));

    // Holds just what the saved draft must contain afterwards, as proveSave compares the two in
    // full. Other keys of the request are dropped, and the product is named only for the
    // semi-automatic Bot.
    QJsonObject payload;
    if (product == kSemi)
        payload.insert(QStringLiteral("product"), product);
    payload.insert(QStringLiteral("symbol"), request.value(u"symbol"));
    payload.insert(QStringLiteral("timeframe"), request.value(u"timeframe"));
    payload.insert(QStringLiteral("settings"), strict::object(request.value(u"settings")));
    std::exception_ptr failure;
    try {
        co_return co_await proveSave(session, catalog, current, product, payload, selectedBot);
    } catch (...) {
        failure = std::current_exception();
    }
    failAfterSend(kSaveUnknown, failure);
}

// Sends the save and believes it only after two proofs: the acknowledgement and a new load. With
// revision 4 saved, the request carries 4, the acknowledgement must say 5, and the loaded draft
// must be at 5 with the very settings sent.
QCoro::Task<BotSuiteState> DezBotSuiteApi::proveSave(std::shared_ptr<const AuthSession> session, AccountCatalog catalog,
                                                     BotSuiteState current, QString product, QJsonObject payload,
                                                     bool selectedBot) const
{
    const DezAccountRef account = current.account();
    const qint64 base = current.revision(product);
    const auto profile = current.profile(product);
    OrderedJson body;
    if (payload.contains(u"product"))
        body.insert(QStringLiteral("product"), payload.value(u"product"));
    for (const char *key : {"symbol", "timeframe", "settings"})
        body.insert(QLatin1String(key), payload.value(QLatin1String(key)));
    body.insert(QStringLiteral("accountId"), account->id);
    body.insert(QStringLiteral("botId"), product);
    body.insert(QStringLiteral("action"), QStringLiteral("configure"));
    body.insert(QStringLiteral("revision"), base);
    DezRequest post;
    post.method = QStringLiteral("POST");
    post.credential = session->credential;
    post.body = std::move(body);
    const Self self(this);
    const DezResponse answer = co_await m_transport->request(QStringLiteral("/api/bots"), std::move(post));
    stopIfGone(self);

    static const QRegularExpression idForm(QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9-]{36}")));
    const QJsonValue ackId = answer.data.value(u"id");
    const QJsonValue ackRevision = answer.data.value(u"revision");
    // An existing profile must keep its id. A first save has none to compare, so the new id only
    // has to have the right form, and the revision goes from 0 to 1.
    const bool acknowledged = (profile ? ackId == profile->value(u"id") : ackId.isString() && idForm.match(ackId.toString()).hasMatch())
        && isJsonInteger(ackRevision) && ackRevision.toInteger() == base + 1;
    if (!acknowledged)
        throw FormatError(QString());

    check(session, catalog, account);
    BotSuiteState saved = co_await load(session, catalog, account);
    stopIfGone(self);
    const auto savedProfile = saved.profile(product);
    std::optional<QJsonObject> savedDraft = saved.draft(product);
    // The loaded draft also carries these two fields, which the payload does not have, so they are
    // removed before the comparison. This works on a copy; the snapshot keeps its revision for the
    // test below.
    if (savedDraft) {
        savedDraft->remove(QStringLiteral("revision"));
        savedDraft->remove(QStringLiteral("updatedAt"));
    }
    // The id must be the acknowledged one, which ties the loaded profile to this save. For the
    // semi-automatic Bot the payload includes the product, so the loaded draft must show it too.
    const bool proven = savedProfile && savedProfile->value(u"id") == ackId && saved.revision(product) == base + 1
        && savedDraft && stableJson(*savedDraft) == stableJson(payload);
    if (!proven)
        throw FormatError(QString());
    // The connector still runs the earlier revision of the selected Bot: after a save to 5, a
    // command applied at 4 no longer matches. Selecting it again sends the new revision; a Bot
    // that is not selected needs no command.
    if (selectedBot)
        co_return co_await selectPaused(session, catalog, saved, product);
    co_return saved;
}

} // namespace dez
