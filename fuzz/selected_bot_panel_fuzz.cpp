// The selected-Bot panel of an account, built over a store whose Bot answer ("bots") and Tressane
// status ("tressane") are the input. The Bot it shows is the one the account's suite selects, its
// licence is the account's own for that Bot, and the panel always has a status line.
#include "fuzz/fuzz_input.h"
#include "fuzz/path_client.h"
#include "kelvaro_dez_next/bots/selected_bot_panel.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "testing/routes/api_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"

#include <QApplication>

using namespace dez;

namespace {
fuzz::PathClient *g_client = nullptr;
testing::TestStore *g_store = nullptr;
DezAccountRef g_account;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    fuzz::fixClockAtSeedTime();
    // Never destroyed: the store outlives every input, and Qt must not be torn down under it at exit.
    new QApplication(*argc, *argv);
    AppLifecycle::instance().reset();
    auto client = std::make_shared<fuzz::PathClient>();
    g_client = client.get();
    DezApiOptions options;
    options.origin = QStringLiteral("https://dez.kelvaro.com");
    auto api = std::make_unique<DezApi>(client, std::make_shared<testing::MemoryVault>(), std::move(options));
    g_store = new testing::TestStore(std::move(api), std::make_shared<MemoryDevicePreferences>(),
                                     std::make_shared<testing::NoResearchCache>());
    g_store->signIn(QJsonObject{{QStringLiteral("id"), fuzz::kMember}}, QStringLiteral("acc-1"));
    g_account = std::make_shared<const DezAccount>(DezAccount::fromJson(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")}, {QStringLiteral("broker"), QStringLiteral("Kel")},
                    {QStringLiteral("login"), QStringLiteral("5001")}, {QStringLiteral("server"), QStringLiteral("Kel-Live")},
                    {QStringLiteral("status"), QStringLiteral("approved")}, {QStringLiteral("slotActive"), true}}));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    g_client->answers = {{QStringLiteral("/api/bots"), parsed->value(u"bots")},
                         {QStringLiteral("/api/tressane"), parsed->value(u"tressane")}};
    SelectedBotPanel::Inputs in;
    in.session = fuzz::memberSession();
    in.account = g_account;
    in.accounts = fuzz::memberCatalog(g_account);
    in.actionAllowed = [] { return true; };
    in.onOpenRoute = [](const QString &) {};
    in.store = g_store;
    in.compact = parsed->value(u"compact").toBool();
    SelectedBotPanel panel(std::move(in));
    panel.resize(900, 300);
    panel.show();
    // The panel takes up its store once its first turn of the event loop ran.
    if (!testing::spinUntil([&] { return panel.store() && !panel.reading(); }, 10000))
        fuzz::broken("the panel's read did not end");
    try {
        testing::runTask(panel.refresh(true), 10000);
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("the panel's read did not end");
    }
    const std::optional<QString> selected = panel.selected();
    fuzz::expect(!selected || !selected->isEmpty(), "an empty Bot selected");
    if (const std::optional<QJsonObject> licence = panel.license())
        fuzz::expect(licence->value(u"accountId") == QJsonValue(g_account->id) && selected
                         && licence->value(u"botId") == QJsonValue(*selected),
                     "a licence of another account or Bot");
    fuzz::expect(!panel.statusLine().isEmpty(), "a panel without a status line");
    return 0;
}
