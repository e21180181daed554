/*
 * Keeps the data behind the screens as resources found by key, fills them from the API or from
 * samples, and emits changed() when something on view differs. load() passes through startLoad(),
 * which shares a running request; runLoad() fetches, acceptAnswer() decides what is kept,
 * actOnAnswer() carries out what else the answer implies, and finishLoad() ends the loading state.
 * Session and account generations tell a resumed load whether its answer still belongs to the
 * present state. Code after a co_await must check them, and that the store still exists, before it
 * touches members.
 */
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/server/dez_api_rules.h"

#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/journal_photos.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/live_chart_price_stream.h"
#include "kelvaro_workspace/core/store/preview_data.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace dez {

const QString DezStore::kDefaultBot = QStringLiteral("tavio-quick-scalp");
const QString DezStore::kAccountChanged = QStringLiteral("Your selected account changed. Reopen this view.");
const QString DezStore::kNotLoaded = QStringLiteral("This view could not be loaded. Please retry.");
const QString DezStore::kUpdatingHistory =
    QStringLiteral("Updating broker history. Last complete results remain visible.");
const QString DezStore::kLastSnapshot = QStringLiteral("Showing the last verified broker snapshot.");

namespace {

// Missing data and a missing or non-numeric revision count as 0, so any positive revision replaces
// them.
double revisionOf(const std::optional<QJsonObject> &data)
{
    if (!data)
        return 0;
    return number(data->value(QStringLiteral("revision"))).value_or(0);
}

bool sameData(const std::optional<QJsonObject> &a, const std::optional<QJsonObject> &b)
{
    if (!a || !b)
        return !a && !b;
    return sameJson(QJsonValue(*a), QJsonValue(*b));
}

bool sameError(const std::optional<DezApiError> &a, const std::optional<DezApiError> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->status() == b->status() && a->message() == b->message();
}

// Statuses after which runLoad() drops the data it held, because the server no longer grants it.
// Other failures leave the data on view with the error beside it.
bool refusal(int status)
{
    return status == 402 || status == 403 || status == 409;
}

// A plain text of a JSON value: a text, or a finite number's digits; else empty.
QString plainText(const QJsonValue &value)
{
    return textValue(value, QString());
}

} // namespace

// The count must not go below 0: from -1 a new viewer would bring it only to 0, and resource()
// could drop the entry while it is on screen.
void Resource::releaseView()
{
    if (m_viewers > 0)
        --m_viewers;
}

// An age of exactly maxAge is already due, so a maxAge of 0 asks for a refresh at once unless the
// clock was set back since the load.
bool Resource::needsRefresh(std::chrono::milliseconds maxAge) const
{
    if (m_stale || !m_loadedAt)
        return true;
    return m_loadedAt->msecsTo(deviceNow()) >= maxAge.count();
}

DezStore::DezStore(std::unique_ptr<DezApi> api, std::shared_ptr<DevicePreferences> preferences,
                   std::shared_ptr<ResearchCache> researchCache, DezStoreOptions options, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_preferences(std::move(preferences))
    , m_researchCache(researchCache ? std::move(researchCache) : std::make_shared<ResearchCache>())
    , m_hearPositions(std::move(options.hearPositions))
    , m_savedViews(std::move(options.savedViews))
    , m_outcomeLocks(options.outcomeLocks ? std::move(options.outcomeLocks) : std::make_shared<SendOutcomeLocks>())
{
    // A month is represented by its first day at local midnight.
    const QDate today = deviceNow().toLocalTime().date();
    m_month = QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0), Qt::LocalTime);
}

DezStore::~DezStore()
{
    if (!m_disposed)
        DezStore::dispose();
}

void DezStore::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

// While signed in, only the member's id counts, and it is empty until a member is known. The
// preview name applies only without a sign-in.
QString DezStore::owner() const
{
    if (m_signedIn)
        return m_member ? plainText(m_member->value(QStringLiteral("id"))) : QString();
    return m_preview ? QStringLiteral("preview") : QString();
}

// Finds or creates the entry and moves it to the end, so the table runs from least to most
// recently asked. Above the bound, the first entry that is neither loading nor viewed goes.
// Holders of a dropped entry keep a valid object through their shared_ptr, but the next lookup of
// its key creates a new, empty one.
std::shared_ptr<Resource> DezStore::resource(const QString &key)
{
    std::shared_ptr<Resource> asked;
    const auto found = std::find_if(m_resources.begin(), m_resources.end(),
                                    [&key](const ResourceEntry &entry) { return entry.first == key; });
    if (found != m_resources.end()) {
        asked = found->second;
        m_resources.erase(found);
    } else {
        asked = std::make_shared<Resource>();
    }
    m_resources.emplace_back(key, asked);
    while (m_resources.size() > size_t(kMostKeptResources)) {
        const auto unused = std::find_if(m_resources.begin(), m_resources.end(), [&key](const ResourceEntry &entry) {
            return entry.first != key && !entry.second->m_loading && entry.second->m_viewers < 1;
        });
        if (unused == m_resources.end())
            break; // every entry is in use: the table stays above its bound
        m_resources.erase(unused);
    }
    return asked;
}

QStringList DezStore::resourceKeys() const
{
    QStringList keys;
    for (const ResourceEntry &entry : m_resources)
        keys.append(entry.first);
    return keys;
}

// Names a request so that equal ones can be shared. The generations keep a load begun before an
// account switch apart from one asked after it; paths not bound to an account use 0 and stay
// shared across the switch. In session 2 and account generation 5, key k on a bound path /p
// without a query gives 2:5:k:/p:null.
QString DezStore::inflightKey(const QString &key, const QString &path, const std::optional<DezQuery> &query) const
{
    QString queryText = QStringLiteral("null");
    if (query) {
        // QJsonObject keeps its keys sorted, so the order of the query's entries makes no
        // difference to the text.
        QJsonObject map;
        for (auto it = query->cbegin(); it != query->cend(); ++it)
            map.insert(it.key(), it.value());
        queryText = QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
    }
    const qint64 account = api::accountScoped(path) ? m_accountGeneration : 0;
    return QString::number(m_sessionGeneration) + u':' + QString::number(account) + u':' + key + u':' + path + u':'
        + queryText;
}

QCoro::Task<> DezStore::load(QString key, QString path, DezLoadOptions options)
{
    const SharedTask<void> running = startLoad(key, path, options);
    // Not valid means that nothing had to be loaded, or that the same load is just being started
    // further up the call stack.
    if (!running.isValid())
        co_return;
    auto waiting = running.wait();
    co_await std::move(waiting);
}

SharedTask<void> DezStore::startLoad(const QString &key, const QString &path, const DezLoadOptions &options)
{
    if (m_disposed || !(m_preview || m_signedIn))
        return {};
    const QString flight = inflightKey(key, path, options.query);
    const auto running = m_inflight.constFind(flight);
    if (running != m_inflight.constEnd())
        return *running; // a second caller, forced or not, shares the running load
    const std::shared_ptr<Resource> asked = resource(key);
    // Without maxAge, data that is present and not marked stale is good enough however old it is.
    const bool needed = options.force || asked->m_stale || !asked->m_data
        || (options.maxAge && asked->needsRefresh(*options.maxAge));
    if (!needed)
        return {};

    // A sample load ends before start() returns; a watcher that loads the same view while it is
    // told of the start finds this placeholder and does not start the load again.
    m_inflight.insert(flight, SharedTask<void>());
    SharedTask<void> started = SharedTask<void>::start(runLoad(key, path, options.background, options.query));
    m_inflight.insert(flight, started);
    QPointer<DezStore> self(this);
    // The entry is erased only while it still holds this very task, so that the end of one load
    // cannot remove a later one stored under the same name.
    const void *id = started.id();
    started.onDone([self, flight, id] {
        if (!self)
            return;
        const auto entry = self->m_inflight.find(flight);
        if (entry != self->m_inflight.end() && entry->id() == id)
            self->m_inflight.erase(entry);
    });
    return started;
}

// Picks the sample for a view. A key that begins with live: reads the sample of its path with
// /live added. A query month is turned into its first day; one that cannot be read leaves the
// selected month in use.
QJsonObject DezStore::previewAnswer(const QString &key, const QString &path, const std::optional<DezQuery> &query) const
{
    const QString samplePath = key.startsWith(u"live:") ? path + QStringLiteral("/live") : path;
    QDateTime month = m_month;
    if (query && query->contains(QStringLiteral("month"))) {
        const QDate first = QDate::fromString(query->value(QStringLiteral("month")) + QStringLiteral("-01"), Qt::ISODate);
        if (first.isValid())
            month = QDateTime(first, QTime(0, 0), Qt::LocalTime);
    }
    return previewData(samplePath, month);
}

// The arguments are taken by value because the coroutine outlives the call that started it, and
// references to the caller's strings would not.
QCoro::Task<> DezStore::runLoad(QString key, QString path, bool background, std::optional<DezQuery> query)
{
    if (m_disposed)
        co_return;
    const std::shared_ptr<Resource> res = resource(key);
    const qint64 session = m_sessionGeneration;
    const qint64 account = m_accountGeneration;
    const bool scoped = api::accountScoped(path);
    // The newest ticket owns the loading flag; an older load of the same entry that ends later
    // must not clear it.
    const qint64 ticket = ++res->m_loadTicket;
    const std::optional<QJsonObject> dataBefore = res->m_data;
    const std::optional<DezApiError> errorBefore = res->m_error;
    // A background load is announced at its start only when there is no data yet to show
    // meanwhile.
    const bool announced = !(background && res->m_data);
    res->m_loading = true;
    // With data on view the previous error stays until the answer comes; with none it would stand
    // in the way of the loading state.
    if (!res->m_data)
        res->m_error.reset();
    if (announced)
        notify();

    QPointer<DezStore> self(this);
    // self is tested first, because the rest reads members through this and the store may have
    // been destroyed during the wait. A changed account outdates only paths bound to one.
    const auto current = [&] {
        return self && m_sessionGeneration == session && (!scoped || m_accountGeneration == account);
    };
    std::optional<DezApiError> failure;
    std::exception_ptr otherFailure;
    try {
        QJsonObject answer;
        std::shared_ptr<JsonNumberTokens> tokens;
        if (m_preview) {
            answer = previewAnswer(key, path, query);
        } else if (m_numberTokenKeys.contains(key)) {
            tokens = std::make_shared<JsonNumberTokens>();
            auto fetching = m_api->request(QStringLiteral("GET"), path, DezRequestOptions{{}, {}, query, tokens});
            answer = co_await std::move(fetching);
        } else {
            auto fetching = m_api->get(path, query);
            answer = co_await std::move(fetching);
        }
        if (current()) {
            acceptAnswer(key, path, *res, answer);
            // The places hold only while the data is the answer as it came.
            res->m_numberTokens = tokens && res->m_data == answer ? *tokens : JsonNumberTokens();
        }
    } catch (const DezApiError &error) {
        // Carried out of the handler because co_await is not allowed inside a catch block, and a
        // 401 has to await clearSession().
        failure = error;
    } catch (...) {
        otherFailure = std::current_exception();
    }
    if (!self) {
        // The resource can outlive the store in the hands of its other holders, so its loading
        // flag is still cleared unless a newer load owns it.
        if (res->m_loadTicket == ticket)
            res->m_loading = false;
        co_return; // the store is gone: nobody is left to tell
    }

    if (failure && current()) {
        if (failure->status() == 401) {
            try {
                auto clearing = clearSession();
                co_await std::move(clearing);
            } catch (...) {
                // Held back so that finishLoad() still runs before the exception leaves.
                otherFailure = std::current_exception();
            }
            if (!self)
                co_return;
        } else if (refusal(failure->status())) {
            res->m_data.reset();
            res->m_loadedAt.reset();
            res->m_error = *failure;
        } else {
            res->m_error = *failure;
        }
    }
    // Runs for outdated answers as well, since the loading flag has to be cleared whatever became
    // of the data.
    finishLoad(key, *res, ticket, session, announced, dataBefore, errorBefore);
    // A DezApiError from the request does not come through here: load() then ends normally and the
    // error is found in the resource.
    if (otherFailure)
        std::rethrow_exception(otherFailure);
}

// Decides what of an answer is kept. Equal revisions are accepted; with revision 7 held, an answer
// of revision 6 returns at once and leaves the load time, the stale flag and the error as they
// were.
void DezStore::acceptAnswer(const QString &key, const QString &path, Resource &res, const QJsonObject &answer)
{
    // A document never goes back to an older revision.
    if (key.startsWith(u"doc:") && revisionOf(answer) < revisionOf(res.m_data))
        return;

    // Only a literal false means incomplete; an answer without the field is taken as it is.
    const bool incomplete = answer.value(QStringLiteral("complete")) == QJsonValue(false);
    if (incomplete && res.m_data && res.m_data->value(QStringLiteral("complete")) == QJsonValue(true)
        && (key.startsWith(u"history:") || key.startsWith(u"home:"))) {
        // The last complete history stays visible, marked as out of date.
        QJsonObject kept = *res.m_data;
        // The two marks are turned into m_error at the end of this method. The kept copy still
        // says complete, so a further incomplete answer is treated the same way.
        kept.insert(QStringLiteral("stale"), true);
        kept.insert(QStringLiteral("readError"), kUpdatingHistory);
        res.m_data = kept;
    } else if (path == u"/api/tressane") {
        res.m_data = mergeTressaneProgress(res.m_data.value_or(QJsonObject()), answer);
    } else {
        res.m_data = answer;
    }

    // Gets the answer as it came, not the merged or kept data. It may switch the account, which
    // removes entries from the table; res stays valid because runLoad() holds a share of it.
    actOnAnswer(key, path, answer);

    res.m_loadedAt = deviceNow();
    res.m_stale = false;
    res.m_error.reset();
    if (res.m_data->value(QStringLiteral("stale")) == QJsonValue(true)) {
        const QString sentence = plainText(res.m_data->value(QStringLiteral("readError")));
        res.m_error = DezApiError(sentence.isEmpty() ? kLastSnapshot : sentence, 0);
    }
}

void DezStore::actOnAnswer(const QString &key, const QString &path, const QJsonObject &answer)
{
    // Sample positions are left out, so the preview makes no trading sounds.
    if (key.startsWith(u"live:") && !m_preview && answer.value(QStringLiteral("positions")).isArray() && m_hearPositions)
        m_hearPositions(QStringLiteral("summary"), m_accountId, objects(answer.value(QStringLiteral("positions"))));

    if (path == u"/api/account" && m_signedIn) {
        QJsonObject member = object(answer.value(QStringLiteral("member")));
        // An answer without a member does not clear the known one: id, email and name are carried
        // over.
        if (member.isEmpty()) {
            const auto known = [this](const QString &name) {
                const QJsonValue value = m_member ? m_member->value(name) : QJsonValue();
                // A QJsonObject drops a key whose value is Undefined; Null keeps email and name
                // present even when they are unknown.
                return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
            };
            member = QJsonObject{{QStringLiteral("id"), owner()},
                                 {QStringLiteral("email"), known(QStringLiteral("email"))},
                                 {QStringLiteral("name"), known(QStringLiteral("name"))}};
        }
        m_member = member;
    }

    if (path == u"/api/accounts/summary" && !m_accountId.isEmpty()) {
        // The server moved the selected account to a new id (a replaced broker account).
        for (const QJsonObject &row : objects(answer.value(QStringLiteral("selectionReplacements")))) {
            if (plainText(row.value(QStringLiteral("previousId"))) != m_accountId)
                continue;
            const QString replacement = plainText(row.value(QStringLiteral("accountId")));
            if (!replacement.isEmpty())
                setAccount(replacement);
            // setAccount() has changed m_accountId, so going on would compare the remaining rows
            // with the new id.
            break;
        }
    }

    // Used only while no account is selected. An approved row must match both login and server, as
    // a login alone need not be unique across servers.
    if (path == u"/api/billing" && m_accountId.isEmpty()) {
        const QJsonObject selected = object(answer.value(QStringLiteral("selected")));
        const QString login = plainText(selected.value(QStringLiteral("login")));
        const QString server = plainText(selected.value(QStringLiteral("server")));
        if (login.isEmpty() || server.isEmpty())
            return;
        for (const QJsonObject &row : objects(answer.value(QStringLiteral("accounts")))) {
            if (row.value(QStringLiteral("status")) != QJsonValue(QStringLiteral("approved"))
                || plainText(row.value(QStringLiteral("login"))) != login
                || plainText(row.value(QStringLiteral("server"))) != server)
                continue;
            const QString id = plainText(row.value(QStringLiteral("id")));
            if (!id.isEmpty()) {
                // This leaves the account generation as it is, so loads running at this moment,
                // such as those refresh() starts together with billing, stay current.
                selectAccountId(id);
                persistPreferences();
            }
            break;
        }
    }
}

void DezStore::finishLoad(const QString &key, Resource &res, qint64 ticket, qint64 session, bool announced,
                          const std::optional<QJsonObject> &dataBefore, const std::optional<DezApiError> &errorBefore)
{
    if (res.m_loadTicket != ticket)
        return; // a newer load of the resource finishes it
    res.m_loading = false;
    if (m_sessionGeneration != session)
        return;
    // Compared by content: a silent background load that brings the same data and the same error
    // tells nobody.
    const bool dataChanged = !sameData(dataBefore, res.m_data);
    if (dataChanged)
        loadChangedView(key);
    if (announced || dataChanged || !sameError(errorBefore, res.m_error))
        notify();
}

// Stores data obtained outside load() as if it had just been loaded. It takes no load ticket, so a
// load still running for the same key can replace the data when it ends.
void DezStore::updateResource(const QString &key, QJsonObject data)
{
    const std::shared_ptr<Resource> res = resource(key);
    if (key.startsWith(u"tressane:"))
        data = mergeTressaneProgress(res->m_data.value_or(QJsonObject()), data);
    // Compared as kept, after the merge: a status read again that keeps what it merged tells nobody.
    const bool changed = res->m_error || res->m_stale || !res->m_data || !sameJson(QJsonValue(*res->m_data), QJsonValue(data));
    res->m_data = std::move(data);
    res->m_loadedAt = deviceNow();
    res->m_error.reset();
    res->m_stale = false;
    if (changed)
        notify();
}

// Turns the state of a resource into a result or an exception. Data goes before an error, so after
// a failed refresh the caller still receives what was kept.
QCoro::Task<QJsonObject> DezStore::readView(QString key, QString path, bool force, std::chrono::milliseconds maxAge)
{
    const qint64 session = m_sessionGeneration;
    const qint64 account = m_accountGeneration;
    QPointer<DezStore> self(this);
    DezLoadOptions options;
    options.force = force;
    options.maxAge = maxAge;
    auto loading = load(key, path, options);
    co_await std::move(loading);
    // Checked before the lookup: after a switch the key could already hold the data of another
    // account. This applies to paths not bound to an account too.
    if (!self || session != m_sessionGeneration || account != m_accountGeneration)
        throw DezApiError(kAccountChanged, 409);
    const std::shared_ptr<Resource> res = resource(key);
    if (res->m_data) {
        QJsonObject data = *res->m_data;
        co_return data;
    }
    if (res->m_error)
        throw DezApiError(*res->m_error);
    throw DezApiError(kNotLoaded, 0);
}

QCoro::Task<> DezStore::refresh()
{
    m_api->forgetTradingDenial(); // a refused trading read is asked again
    DezLoadOptions forced;
    forced.force = true;
    // QCoro tasks start running when they are called, so the requests go out side by side; the
    // loop below only gathers their ends.
    std::vector<QCoro::Task<>> loads;
    loads.push_back(load(QStringLiteral("billing"), QStringLiteral("/api/billing"), forced));
    loads.push_back(load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary"), forced));
    loads.push_back(loadLive(DezLoadFlags{false, true}));
    loads.push_back(loadHistory(true));
    if (m_analyticsAllHistory)
        loads.push_back(loadAnalytics(true));
    loads.push_back(loadHome(DezLoadFlags{false, true}));
    loads.push_back(load(QStringLiteral("bots"), QStringLiteral("/api/bots"), forced));
    loads.push_back(load(QStringLiteral("journal"), QStringLiteral("/api/journal"), forced));

    std::exception_ptr first;
    for (auto &running : loads) {
        try {
            co_await std::move(running);
        } catch (const DezApiError &) {
            // Lives in its resource, where the screens show it.
        } catch (...) {
            // One failure must not leave the other loads unawaited, so the first foreign exception
            // is kept and thrown after the loop.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// Sets the id here and in the API client, but raises no generation, drops no entries and saves
// nothing; setAccount() does the full switch.
void DezStore::selectAccountId(const QString &id)
{
    m_accountId = id;
    m_api->setAccountId(id);
}

void DezStore::setAccount(const QString &id)
{
    if (id == m_accountId)
        return;
    // From here on, running loads bound to the old account fail their check when they resume, and
    // new ones get other names in m_inflight.
    ++m_accountGeneration;
    resetTradingQuotes(m_api.get());
    // Takes these entries out of the table so that the next lookup starts empty. Whoever still
    // holds one keeps the old object until it asks resource() again.
    m_resources.erase(std::remove_if(m_resources.begin(), m_resources.end(),
                                     [](const ResourceEntry &entry) {
                                         return entry.first.startsWith(u"live:") || entry.first.startsWith(u"tressane:")
                                             || entry.first == u"tools:/api/mt5";
                                     }),
                      m_resources.end());
    m_accountId = id;
    // The bot is remembered per account; an account without a remembered one gets the default.
    const QString remembered = plainText(object(memberPreferences().value(QStringLiteral("accountBots"))).value(id));
    m_selectedBot = remembered.isEmpty() ? kDefaultBot : remembered;
    m_api->setAccountId(id);
    persistPreferences();
    // Comes last, so that watchers who read the store find account, bot and API client already
    // agreeing.
    notify();
}

// Can be called more than once; the destructor calls it if nobody did before. Once m_disposed is
// set, notify() stays silent and startLoad() refuses new loads.
void DezStore::dispose()
{
    if (m_disposed)
        return;
    m_terminalViews.clear();
    stopReadViewSaves();
    m_disposed = true;
    JournalPhotos::clear();
    // Loads still suspended see that their session is over and leave the resources' data alone.
    ++m_sessionGeneration;
    ++m_accountGeneration;
    resetTradingQuotes(m_api.get());
    resetChartPrices(m_api.get());
    // Closed last, because both resets above are still given the client.
    m_api->close();
}

} // namespace dez
