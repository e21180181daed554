// The research page's saved view, as the member's preferences on the device keep it ("view", for
// the company strategy "strategy"): the market, the timeframe, the period, the section, the trade
// filter and the calendar's month. Opening the page reads it without failing; a period or month it
// cannot read leaves the page's own, so every date the page shows is a real one.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"

using namespace dez;

namespace {
testing::TestStore *g_store = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::fixClockAtSeedTime();
    fuzz::startApplication(argc, argv);
    DezApiOptions options;
    options.origin = QStringLiteral("http://127.0.0.1:9");
    options.tradingVault = std::make_shared<testing::MemoryVault>();
    auto api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<testing::MemoryVault>(),
                                        std::move(options));
    g_store = new testing::TestStore(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                     std::make_shared<testing::NoResearchCache>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const QJsonObject preferences{
        {QStringLiteral("members"),
         QJsonObject{{QStringLiteral("m1"), QJsonObject{{QStringLiteral("research"), input.value(u"view")}}}}}};
    g_store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("email"), QStringLiteral("m1@example.com")}},
                    QString(), preferences);
    ResearchPageState page(g_store, input.value(u"strategy").toString());
    try {
        testing::runTask(page.open(), 20000);
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("opening the research page did not end");
    }
    fuzz::expect(page.start().isValid() && page.end().isValid(), "a research period that is not a real date");
    fuzz::expect(!page.calendarMonth() || page.calendarMonth()->isValid(), "a calendar month that is not a real date");
    fuzz::expect(page.section() >= 0 && page.section() <= 3, "a section outside the page");
    (void)page.request();
    return 0;
}
