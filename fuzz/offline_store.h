#pragma once

// A workspace store whose server client points at a closed port: what the entries read of it
// keeps to the device.

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/store_routes.h"

#include <memory>

namespace dez::fuzz {

inline std::unique_ptr<DezStore> offlineStore(std::shared_ptr<DevicePreferences> preferences)
{
    DezApiOptions options;
    options.origin = QStringLiteral("http://127.0.0.1:9");
    options.tradingVault = std::make_shared<testing::MemoryVault>();
    auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<testing::MemoryVault>(),
                                        std::move(options));
    return std::make_unique<DezStore>(std::move(api), std::move(preferences), std::make_shared<testing::NoResearchCache>());
}

// One offline store for the whole process. It is never destroyed: the stream hubs it reaches are
// gone before static objects are.
inline DezStore *processStore()
{
    static DezStore *const store = offlineStore(std::make_shared<MemoryDevicePreferences>()).release();
    return store;
}

} // namespace dez::fuzz
