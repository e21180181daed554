// A strategy rule preset pasted from the clipboard, and the indicator settings the sideway
// dashboard keeps. The input's first line is the entry timeframe, the rest the pasted text. A
// preset that is accepted must be valid for the timeframe and, copied out again, paste back as
// the same document; the dashboard's settings, taken twice, must not change.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/research/sideway_dashboard_settings.h"
#include "kelvaro_workspace/core/research/strategy_rules.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QString input = QString::fromUtf8(fuzz::bytes(data, size));
    const qsizetype end = input.indexOf(u'\n');
    const QString timeframe = end < 0 ? QString() : input.left(end);
    const QString text = end < 0 ? input : input.mid(end + 1);
    (void)strategyRuleStep(timeframe);
    (void)ruleWholeNumber(timeframe);
    (void)ruleNumber(timeframe);

    std::optional<QJsonObject> rules;
    try {
        rules = readRulePreset(text, timeframe);
    } catch (const FormatError &) {
    }
    if (rules) {
        fuzz::expect(!strategyRulesError(*rules, timeframe), "an accepted preset is not valid for its timeframe");
        (void)strategyRuleSummary(*rules);
        const QString copied = rulePresetText(*rules);
        if (copied.size() <= kRulePresetMaxLength) {
            try {
                fuzz::expect(readRulePreset(copied, timeframe) == *rules, "a copied preset pastes back as another document");
            } catch (const FormatError &) {
                fuzz::broken("a copied preset does not paste back");
            }
        }
    }
    if (const auto value = api::decodeJson(text.toUtf8())) {
        (void)strategyRuleSummary(*value);
        (void)strategyRulesError(*value, timeframe);
        const QJsonObject kept = sidewayDashboardSettings(object(*value));
        fuzz::expect(sidewayDashboardSettings(kept) == kept, "the dashboard's settings change when taken twice");
    }
    return 0;
}
