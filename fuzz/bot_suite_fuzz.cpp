// The three answers the Dez app's bot settings page reads of one account ("bots", "trading",
// "tressane"), the account itself ("account") and the bot settings a saved draft holds. A suite
// that is accepted answers every question of the page without failing, and a saved draft either
// opens in the packaged schema's form or is refused with a sentence.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/bots/bot_settings_schema.h"
#include "kelvaro_dez_next/bots/bot_suite_state.h"
#include "kelvaro_workspace/core/base/failure.h"

#include <QFile>

using namespace dez;

namespace {
std::optional<BotSettingsSchema> g_schema;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::fixClockAtSeedTime();
    QFile packaged(QStringLiteral(DEZ_SOURCE_DIR "/assets/bot-settings.json"));
    if (packaged.open(QIODevice::ReadOnly))
        g_schema = BotSettingsSchema::fromJson(packaged.readAll());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    DezAccountRef account;
    try {
        account = std::make_shared<const DezAccount>(DezAccount::fromJson(object(input.value(QStringLiteral("account")))));
    } catch (const FormatError &) {
        return 0;
    }
    std::optional<BotSuiteState> state;
    try {
        state = BotSuiteState::parse(account, object(input.value(QStringLiteral("bots"))),
                                     object(input.value(QStringLiteral("trading"))), object(input.value(QStringLiteral("tressane"))));
    } catch (const FormatError &) {
        return 0;
    }
    try {
        (void)state->blocker();
        (void)state->fresh();
        (void)state->engineId();
        (void)state->generation();
        fuzz::expect(BotSuiteState::known(state->selected()), "an accepted suite selects an unknown module");
        for (const auto &module : BotSuiteState::titles()) {
            (void)state->matches(module.first);
            (void)state->revision(module.first);
            const auto draft = state->draft(module.first);
            if (!g_schema || module.first.startsWith(u"dar") || module.first == u"tressane")
                continue;
            try {
                const QJsonObject values = g_schema->values(module.first, draft);
                (void)g_schema->parse(module.first, values);
            } catch (const AuthFailure &e) {
                fuzz::expect(!e.sentence().isEmpty(), "saved settings were refused without a sentence");
            }
        }
    } catch (const FormatError &) {
        fuzz::broken("an accepted suite fails when the page reads it");
    }
    return 0;
}
