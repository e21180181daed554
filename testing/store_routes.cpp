/*
 * Builds a store over a local server double and puts a member into it by setting the session state
 * directly. The server starts first, because its origin goes into the API's options and the API
 * goes into the store.
 */
#include "testing/store_routes.h"

#include "kelvaro_workspace/core/http_client.h"

namespace dez::testing {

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
    started = server.start();
    DezApiOptions options;
    options.origin = server.origin();
    options.tradingVault = tradingVault;
    auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), vault, std::move(options));
    DezStoreOptions storeOptions;
    // The callback captures the fixture's address, so the fixture must not move while the store
    // can call it.
    storeOptions.hearPositions = [this](const QString &source, const QString &accountId, const QList<QJsonObject> &positions) {
        heard.append(Heard{source, accountId, positions});
    };
    store = std::make_unique<TestStore>(std::move(api), preferences, research, std::move(storeOptions));
    // Connected after construction, so the count leaves out changes made while the store was being
    // built.
    QObject::connect(store.get(), &DezStore::changed, [this] { ++notifications; });
}

void StoreFixture::signIn(const QString &accountId, const QJsonObject &preferences)
{
    store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("email"), QStringLiteral("m1@example.com")}},
                  accountId, preferences);
}

} // namespace dez::testing
