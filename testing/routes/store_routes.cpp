/*
 * Lets tests run a store against a server double and watch its coroutines. StoreFixture wires the
 * server, API client and store together and records what the store reports; RunningTask follows a
 * task without blocking on it.
 */
#include "testing/routes/store_routes.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/run_task.h"

namespace dez::testing {

namespace {
// Takes its arguments by value, so the coroutine owns the task and its shares of the results even
// if the RunningTask goes first. A failure is stored before the flag is raised, so whoever sees
// done can read it.
QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<bool> done, std::shared_ptr<std::exception_ptr> failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failure = std::current_exception();
    }
    *done = true;
}
} // namespace

RunningTask::RunningTask(QCoro::Task<> task)
{
    drive(std::move(task), m_done, m_failure);
}

// A task that threw counts as finished too; its exception is kept apart.
bool RunningTask::finish(int timeoutMs) const
{
    auto flag = m_done;
    return spinUntil([flag] { return *flag; }, timeoutMs);
}

void TestStore::signIn(const QJsonObject &member, const QString &accountId, const QJsonObject &preferences)
{
    startSessionGeneration(true);
    api()->setSession(validSession());
    setPreview(false);
    setSignedIn(true);
    setMember(member);
    setPreferenceMap(preferences);
    selectAccountId(accountId);
}

StoreFixture::StoreFixture()
{
    // The server starts first because the API options below need its origin.
    started = server.start();
    DezApiOptions options;
    options.origin = server.origin();
    options.tradingVault = tradingVault;
    auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), vault, std::move(options));
    DezStoreOptions storeOptions;
    storeOptions.hearPositions = [this](const QString &source, const QString &accountId, const QList<QJsonObject> &positions) {
        // Throws before recording, so a failed hearing leaves no entry in heard.
        if (hearingFails)
            throw StateError(QStringLiteral("The sounds could not play."));
        heard.append(Heard{source, accountId, positions});
    };
    store = std::make_unique<TestStore>(std::move(api), preferences, research, std::move(storeOptions));
    QObject::connect(store.get(), &DezStore::changed, [this] { ++notifications; });
}

void StoreFixture::signIn(const QString &accountId, const QJsonObject &preferences)
{
    store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("email"), QStringLiteral("m1@example.com")}},
                  accountId, preferences);
}

// Sends one read whose answer is registered for that query alone, and turns a thrown error into
// false.
bool laterReadAnswered(ServerDouble &server, DezApi *api)
{
    const QUrlQuery later(QStringLiteral("later=1"));
    server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/journal"), DoubleReply::json(QJsonObject{}), later);
    try {
        runTask(api->get(QStringLiteral("/api/journal"), DezQuery{{QStringLiteral("later"), QStringLiteral("1")}}));
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

} // namespace dez::testing
