#pragma once

#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "testing/routes/api_routes.h"

#include <QJsonObject>

#include <memory>

namespace dez::testing {

// A workspace store whose session a test sets directly.
class TestStore : public DezStore {
public:
    using DezStore::DezStore;

    // Signed in as the member (owner = its "id"), with a valid cookie on the server client, the
    // account selected and the device preference map the store starts from.
    void signIn(const QJsonObject &member, const QString &accountId = {}, const QJsonObject &preferences = {});
    void persist() { persistPreferences(); }
    // Tells the watchers, as a real sign-in does once it is done.
    void announce() { notify(); }
};

// A research cache that keeps nothing, as the sample workspace's.
class NoResearchCache : public ResearchCache {
public:
    QCoro::Task<std::optional<QJsonObject>> read(QString, QString, QString, std::shared_ptr<JsonNumberTokens>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> write(QString, QString, QString, QJsonObject, QJsonObject, JsonNumberTokens) override { co_return; }
    QCoro::Task<> clear() override
    {
        ++clears;
        co_return;
    }
    int clears = 0;
};

// A task left running while the test goes on.
class RunningTask {
public:
    explicit RunningTask(QCoro::Task<> task);
    bool done() const { return *m_done; }
    std::exception_ptr failure() const { return *m_failure; }
    // Turns the event loop until the task ended; false when it did not in time.
    bool finish(int timeoutMs = 30000) const;

private:
    std::shared_ptr<bool> m_done = std::make_shared<bool>(false);
    std::shared_ptr<std::exception_ptr> m_failure = std::make_shared<std::exception_ptr>();
};

// Asks a harmless read through api now and turns the event loop until its answer came: a request
// the client had started before, or an answer the double had sent before, has arrived by then.
bool laterReadAnswered(ServerDouble &server, DezApi *api);

// A store over the server double, counting its notifications.
struct StoreFixture {
    StoreFixture();

    bool started = false;
    ApiServerDouble server;
    std::shared_ptr<MemoryVault> vault = std::make_shared<MemoryVault>();
    std::shared_ptr<MemoryVault> tradingVault = std::make_shared<MemoryVault>();
    std::shared_ptr<MemoryDevicePreferences> preferences = std::make_shared<MemoryDevicePreferences>();
    std::shared_ptr<NoResearchCache> research = std::make_shared<NoResearchCache>();
    struct Heard {
        QString source;
        QString accountId;
        QList<QJsonObject> positions;
    };
    QList<Heard> heard;
    bool hearingFails = false; // the positions listener throws a StateError
    std::unique_ptr<TestStore> store;
    int notifications = 0;

    // Signed in as member "m1".
    void signIn(const QString &accountId = {}, const QJsonObject &preferences = {});
    // Requests the double received for the path.
    int sent(const QString &path) const { return server.count(QStringLiteral("GET"), path); }
    // See laterReadAnswered() above.
    bool laterReadAnswered() { return testing::laterReadAnswered(server, store->api()); }
};

} // namespace dez::testing
