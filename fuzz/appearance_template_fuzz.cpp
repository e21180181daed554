// Chart-settings template content, which comes from other members and older programs, and the
// profile texts a member types. The input is a JSON map {"content": the stored content, "existing":
// a template's previous content, "dark": true or false, "utc": text, "timeframe": text}, or any
// JSON as the content. Reading the content twice must change nothing the first read kept; an
// appearance captured as content must come back exactly from that content, whatever the base.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/model/appearance_template.h"
#include "kelvaro_workspace/core/native_chart/model/profile_settings.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonValue content = parsed->contains(QStringLiteral("content")) ? parsed->value(QStringLiteral("content"))
                                                                            : QJsonValue(*parsed);
    const bool dark = parsed->value(QStringLiteral("dark")) == QJsonValue(true);

    if (const auto cleaned = nativeChartReadTemplateContent(content)) {
        const auto again = nativeChartReadTemplateContent(*cleaned);
        fuzz::expect(again && *again == *cleaned, "template content read twice changed");
    }

    std::optional<NativeChartAppearance> applied;
    try {
        applied = nativeChartAppearanceFromTemplate(content, dark, NativeChartAppearance::referenceDark());
    } catch (const Failure &) {
    }
    if (applied) {
        std::optional<QJsonValue> existing;
        if (parsed->contains(QStringLiteral("existing")))
            existing = parsed->value(QStringLiteral("existing"));
        std::optional<QJsonObject> captured;
        try {
            captured = nativeChartTemplateContentForAppearance(*applied, dark, existing);
        } catch (const FormatError &) {
        }
        if (captured) {
            try {
                fuzz::expect(nativeChartAppearanceFromTemplate(*captured, dark, NativeChartAppearance::referenceLight()) == *applied,
                             "an appearance captured as template content does not come back from it");
            } catch (const Failure &) {
                fuzz::broken("template content captured from an appearance does not apply");
            }
        }
    }

    const QJsonValue utc = parsed->value(QStringLiteral("utc"));
    if (utc.isString()) {
        try {
            (void)parseNativeProfileUtc(utc.toString());
        } catch (const FormatError &) {
        }
    }
    const QJsonValue timeframe = parsed->value(QStringLiteral("timeframe"));
    if (timeframe.isString()) {
        if (const auto seconds = nativeChartIntervalSeconds(timeframe.toString()))
            fuzz::expect(*seconds > 0 && *seconds <= 31 * 86400, "a timeframe outside 1 second to 31 days");
    }
    return 0;
}
