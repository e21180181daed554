/*
 * Reads the member's account list, settles which account is selected and reads that account's
 * readiness, emitting changed() as each stage can be shown. Each accepted run takes a new
 * generation number; after a wait it goes on only if the controller still exists and the number is
 * still current, so a superseded run leaves the shown state alone. Overlapping runs share one list
 * request. Readiness is cached by account id, so a known account shows its last record until a new
 * one arrives. The selection is restored from the secure store and saved by openAccount().
 */
#include "kelvaro_dez_next/accounts/account_controller.h"

#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"

#include <QPointer>

#include <coroutine>
#include <exception>
#include <vector>

namespace dez {

// The list read that overlapping refreshes share: every refresh waiting on it gets its answer.
struct PendingAccountList {
    bool done = false;
    // Once done is set, exactly one of catalog and failure is filled.
    std::optional<AccountCatalog> catalog;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {
const QString kNoAccount = QStringLiteral("Add or select a trading account from your signed-in workspace.");
const QString kAccountChanged = QStringLiteral("The selected account changed. Refresh before continuing.");
const QString kNotVerified = QStringLiteral("Dez could not verify the account status. Check your connection and refresh.");
const QString kNotRemembered = QStringLiteral("This device could not remember the selected account.");

// Holds the list by shared pointer, so the request can finish even when the controller is gone or
// has dropped its pending list.
QCoro::Task<> fill(QCoro::Task<AccountCatalog> reading, std::shared_ptr<PendingAccountList> list)
{
    try {
        AccountCatalog catalog = co_await std::move(reading);
        list->catalog.emplace(std::move(catalog));
    } catch (...) {
        // Handed on to every waiting refresh.
        list->failure = std::current_exception();
    }
    // Set before the waiters resume, so code that awaits the list from now on goes straight
    // through and is not queued after the last wake-up.
    list->done = true;
    // resume() runs the waiting refresh right here, so the handles are first moved to a local that
    // its code cannot change.
    const std::vector<std::coroutine_handle<>> waiters = std::move(list->waiters);
    list->waiters.clear();
    for (const std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}

// Points at the list without owning it; the coroutine frame of arrival() holds the shared pointer
// for the length of the wait.
struct ListArrival {
    PendingAccountList *list;
    bool await_ready() const noexcept { return list->done; }
    void await_suspend(std::coroutine_handle<> waiter) { list->waiters.push_back(waiter); }
    void await_resume() const noexcept {}
};

QCoro::Task<AccountCatalog> arrival(std::shared_ptr<PendingAccountList> list)
{
    co_await ListArrival{list.get()};
    if (list->failure)
        std::rethrow_exception(list->failure);
    // A copy for each waiter: QCoro 0.8 moves from a non-const lvalue handed to co_return.
    co_return AccountCatalog(*list->catalog);
}

QCoro::Task<std::optional<SavedAccountSelection>> readSaved(SecureAccountSelectionStore store, QString member)
{
    try {
        auto reading = store.read(member);
        std::optional<SavedAccountSelection> saved = co_await std::move(reading);
        co_return saved;
    } catch (const std::exception &) {
        // An unreadable or foreign entry only means that no selection is restored.
        co_return std::nullopt;
    }
}

// The id alone is not enough: an account whose login or server changed under the same id counts as
// another one.
bool sameAccount(const DezAccount &a, const DezAccount &b)
{
    return a.id == b.id && a.login == b.login && a.server == b.server;
}

// After these statuses run() drops the catalog, the readiness and the cache; after another status,
// such as 500, they stay beside the error.
bool dropsEverything(int status)
{
    return status == 401 || status == 402 || status == 403 || status == 409;
}
} // namespace

AccountController::AccountController(DezAccountApi &api, std::shared_ptr<const AuthSession> session,
                                     SecureAccountSelectionStore selections, QObject *parent)
    : QObject(parent)
    , m_api(&api)
    , m_selections(selections)
    , m_session(std::move(session))
{
    m_staleness.setSingleShot(true);
    connect(&m_staleness, &QTimer::timeout, this, [this] {
        // Nothing is read: the home only redraws the readiness as stale.
        if (current(m_stalenessGeneration))
            Q_EMIT changed();
    });
}

AccountController::~AccountController() = default;

// Null without a catalog and for an index outside it, which happens when the account asked for is
// gone from a new list.
DezAccountRef AccountController::selectedAccount() const
{
    if (!m_catalog || m_selectedIndex < 0 || m_selectedIndex >= m_catalog->accounts.size())
        return nullptr;
    return m_catalog->accounts.at(m_selectedIndex);
}

bool AccountController::fresh() const
{
    return m_readiness && m_readiness->fresh();
}

// The session is checked as well as the number, because it can become invalid while a run waits
// without the generation moving.
bool AccountController::current(quint64 generation) const
{
    return !m_disposed && generation == m_generation && m_session && m_session->valid();
}

QCoro::Task<> AccountController::refresh(std::optional<int> index)
{
    auto running = run(index, false);
    co_await std::move(running);
}

// A plain refresh is ignored while another run is loading; navigation goes ahead and supersedes
// that run.
QCoro::Task<> AccountController::run(std::optional<int> index, bool navigation)
{
    if (m_loading && !navigation)
        co_return;
    int target = index.value_or(m_selectedIndex);
    // The account is remembered by id because its place may change: one at index 2 that comes
    // first in the new list is selected at index 0.
    std::optional<QString> requestedId;
    if (m_catalog && target >= 0 && target < m_catalog->accounts.size())
        requestedId = m_catalog->accounts.at(target)->id;
    // Checked before the generation moves, so a refused index does not cancel a run in progress.
    if (target < 0 || target > kMaxAccountIndex)
        co_return;
    const quint64 generation = ++m_generation;
    // A slot connected to changed() or anything that runs during a wait may delete the controller,
    // so self is tested before members are used again.
    QPointer<AccountController> self(this);

    std::optional<QCoro::Task<std::optional<SavedAccountSelection>>> savedRead;
    // A QCoro task starts when it is created, so the saved selection is read alongside the list
    // and only its result is awaited later.
    if (!m_restored && m_session)
        savedRead.emplace(readSaved(m_selections, m_session->identity.id));

    m_staleness.stop();
    m_selectedIndex = target;
    m_loading = true;
    m_listCurrent = false;
    m_error.reset();
    const DezAccountRef shown = selectedAccount();
    m_readiness = shown && m_cache.contains(shown->id) ? std::optional(m_cache.value(shown->id)) : std::nullopt;
    Q_EMIT changed();
    if (!self)
        co_return;

    try {
        std::shared_ptr<PendingAccountList> list = m_pendingList;
        if (!list) {
            list = std::make_shared<PendingAccountList>();
            m_pendingList = list;
            // fill() never fails: its outcome reaches every refresh through the shared list.
            startDetached(fill(m_api->accounts(m_session), list));
        }
        std::optional<AccountCatalog> fetched;
        std::exception_ptr listFailure;
        try {
            auto arriving = arrival(list);
            AccountCatalog catalog = co_await std::move(arriving);
            fetched.emplace(std::move(catalog));
        } catch (...) {
            // Rethrown below, once the pending request has been forgotten.
            listFailure = std::current_exception();
        }
        if (!self)
            co_return;
        // Only the request this run waited for is forgotten. After updateSession() a newer one may
        // be in its place, and that one has to stay shared.
        if (m_pendingList == list)
            m_pendingList.reset();
        if (listFailure)
            std::rethrow_exception(listFailure);
        if (!current(generation))
            co_return;

        if (savedRead) {
            std::optional<SavedAccountSelection> saved = co_await std::move(*savedRead);
            if (!self || !current(generation))
                co_return;
            // Set only by a run that is still current, so if this one was superseded the next
            // reads the saved selection again.
            m_restored = true;
            // An explicit index or an account already chosen from a list comes before the saved
            // selection. If the third account matches the saved one, target becomes 2; with no
            // match it stays as it was.
            if (!index && !requestedId && saved) {
                for (qsizetype i = 0; i < fetched->accounts.size(); ++i) {
                    if (saved->matches(*fetched->accounts.at(i))) {
                        target = int(i);
                        break;
                    }
                }
            }
        }

        m_catalog = std::move(fetched);
        m_listCurrent = true;
        m_selectedIndex = requestedId ? int(m_catalog->indexOf(*requestedId)) : target;
        const DezAccountRef selected = selectedAccount();
        // Pruned before the lookup below, so a record of an account that is no longer approved or
        // has changed is not shown again.
        pruneCache(*m_catalog);
        m_readiness = selected && m_cache.contains(selected->id) ? std::optional(m_cache.value(selected->id)) : std::nullopt;
        Q_EMIT changed();
        if (!self || !current(generation))
            co_return;

        // An inactive catalog ends here with no error and no readiness. So does a selected account
        // that is not approved or has no active slot.
        if (m_catalog->active) {
            if (!selected) {
                m_error = kNoAccount;
            } else if (selected->approved && selected->slotActive) {
                auto reading = m_api->readiness(m_session, *m_catalog, selected);
                Readiness record = co_await std::move(reading);
                if (!self || !current(generation))
                    co_return;
                // The answer has to name the very account that was asked about; otherwise it is
                // neither shown nor cached, and the handler below shows the sentence.
                if (!record.account || !sameAccount(*record.account, *selected))
                    throw AuthFailure(kAccountChanged);
                m_readiness = record;
                m_cache.insert(selected->id, record);
                armStaleness(record, generation);
            }
        }
    } catch (const AuthFailure &failure) {
        // A failure of a superseded run is dropped, so it cannot put its error over the newer
        // run's state.
        if (!self || !current(generation))
            co_return;
        m_error = failure.sentence();
        if (dropsEverything(failure.status())) {
            m_catalog.reset();
            m_readiness.reset();
            m_cache.clear();
        }
    } catch (const std::exception &) {
        if (!self || !current(generation))
            co_return;
        m_error = kNotVerified;
    }
    // A superseded run leaves m_loading set, because the newer run is still loading.
    if (!self || !current(generation))
        co_return;
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<> AccountController::openAccount(QString id)
{
    if (!m_catalog || !m_session || !m_session->valid())
        co_return;
    const qsizetype at = m_catalog->indexOf(id);
    if (at < 0)
        co_return;
    const DezAccountRef account = m_catalog->accounts.at(at);
    // Both tasks start at once, so the switch does not wait for the write. An id that is not in
    // the list has already returned, and nothing is saved for it.
    auto remembering = remember(SavedAccountSelection{account->id, account->login, account->server});
    auto refreshing = run(int(at), true);
    co_await std::move(refreshing);
    co_await std::move(remembering);
}

QCoro::Task<> AccountController::remember(SavedAccountSelection selection)
{
    QPointer<AccountController> self(this);
    const SecureAccountSelectionStore store = m_selections;
    const QString member = m_session->identity.id;
    bool stored = true;
    try {
        auto writing = store.write(member, selection);
        co_await std::move(writing);
    } catch (const std::exception &) {
        // Shown as the notice; the selection still changes for this run.
        stored = false;
    }
    // The generation is not tested here: openAccount() starts a run right after this task, which
    // raises it, and the notice would then be lost.
    if (!self || m_disposed)
        co_return;
    if (stored) {
        m_notice.reset();
    } else {
        m_notice = kNotRemembered;
        Q_EMIT changed();
    }
}

// Accepts a renewed session of the same member only, and throws before anything is changed. A new
// session object supersedes the running reads and drops the pending list, so the next refresh asks
// with the new session. m_loading is cleared because the superseded run will not do it, and a
// plain refresh would be ignored while it is set.
void AccountController::updateSession(std::shared_ptr<const AuthSession> session)
{
    if (!session || !m_session || session->identity.id != m_session->identity.id)
        throw StateError(QStringLiteral("Account owner changed"));
    if (session != m_session) {
        ++m_generation;
        m_cache.clear();
        m_pendingList.reset();
        m_readiness.reset();
        m_loading = false;
    }
    m_session = std::move(session);
}

// The object may live on after this, but current() is false from here, so waiting runs stop at
// their next check, and no receiver hears changed() any more.
void AccountController::dispose()
{
    m_disposed = true;
    ++m_generation;
    m_staleness.stop();
    disconnect(this, &AccountController::changed, nullptr, nullptr);
}

void AccountController::armStaleness(const Readiness &readiness, quint64 generation)
{
    m_stalenessGeneration = generation;
    // A record with 0 or less time left starts the timer at 1, so the stale state is still
    // announced from the event loop and not inside the run.
    m_staleness.start(int(std::max<qint64>(1, readiness.freshFor.count())));
}

void AccountController::pruneCache(const AccountCatalog &catalog)
{
    if (!catalog.active) {
        m_cache.clear();
        return;
    }
    // The loop header does not advance: erase() already returns the next entry, and a second step
    // would skip one.
    for (auto it = m_cache.begin(); it != m_cache.end();) {
        const DezAccountRef listed = catalog.account(it.key());
        const bool keep = listed && it->account && sameAccount(*listed, *it->account) && listed->approved
            && listed->slotActive;
        it = keep ? std::next(it) : m_cache.erase(it);
    }
}

} // namespace dez

#include "moc_account_controller.cpp"
