// The chart engine's stored readers: the chart document, the appearance, the plot appearance, the
// chart-settings templates and the CSS colours inside them. What one of them accepts and writes
// back must read again as the same thing, or a member's saved chart would be lost on the next start.
// The input is a JSON map {"document": text, "appearance", "plot", "settings", "template"}, or any
// JSON; every text in it is also tried as a colour.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_appearance.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"
#include "kelvaro_workspace/core/native_chart/model/chart_document.h"
#include "kelvaro_workspace/core/native_chart/model/chart_settings_document.h"
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"

#include <QJsonArray>

using namespace dez;

namespace {
void colours(const QJsonValue &value, int depth)
{
    if (value.isString()) {
        try {
            const NativeChartColor colour = NativeChartColor::fromCss(value.toString());
            fuzz::expect(NativeChartColor::fromCss(colour.css()).argb() == colour.argb(),
                         "a colour's CSS text reads back as another colour");
        } catch (const FormatError &) {
        }
        (void)NativeChartColor::valid(value.toString());
        return;
    }
    if (depth > 32)
        return;
    if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            colours(item, depth + 1);
    } else if (value.isObject()) {
        const QJsonObject map = value.toObject();
        for (auto it = map.begin(); it != map.end(); ++it)
            colours(it.value(), depth + 1);
    }
}

// Reads, writes and reads again; a second read must accept and give the same text.
template<typename Read, typename Write>
void again(const QJsonValue &value, Read read, Write write, const char *what)
{
    QByteArray first;
    try {
        first = stableJson(write(read(value)));
    } catch (const Failure &) {
        return;
    }
    try {
        fuzz::expect(stableJson(write(read(api::decodeJson(first).value_or(QJsonValue())))) == first, what);
    } catch (const Failure &) {
        fuzz::broken(what);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    colours(input, 0);

    const QString account = QStringLiteral("acct-9"), owner = QStringLiteral("member-1");
    const QString symbol = QStringLiteral("XAU_USD"), timeframe = QStringLiteral("M5");
    const QJsonValue document = input.value(QStringLiteral("document"));
    if (document.isString()) {
        try {
            const QString stored = NativeChartDocument::decode(document.toString(), account, owner, symbol, timeframe).encode();
            try {
                fuzz::expect(NativeChartDocument::decode(stored, account, owner, symbol, timeframe).encode() == stored,
                             "a chart document does not read back as itself");
            } catch (const Failure &) {
                fuzz::broken("a chart document it wrote does not read back");
            }
        } catch (const Failure &) {
        }
    }
    again(input.value(QStringLiteral("appearance")), [](const QJsonValue &v) { return NativeChartAppearance::read(v); },
          [](const NativeChartAppearance &a) { return QJsonValue(a.toJson()); }, "an appearance does not read back as itself");
    again(input.value(QStringLiteral("plot")), [](const QJsonValue &v) { return NativePlotAppearance::read(object(v)); },
          [](const NativePlotAppearance &a) { return QJsonValue(a.toJson().object()); }, "a plot appearance does not read back as itself");
    again(input.value(QStringLiteral("settings")), [](const QJsonValue &v) { return NativeChartSettingsDocument::read(v); },
          [](const NativeChartSettingsDocument &d) { return d.toJson(); }, "chart settings do not read back as themselves");
    try {
        if (const auto kept = NativeChartSettingsTemplate::read(input.value(QStringLiteral("template")))) {
            const auto back = NativeChartSettingsTemplate::read(kept->toJson().object());
            fuzz::expect(back && stableJson(back->toJson().object()) == stableJson(kept->toJson().object()),
                         "a chart-settings template does not read back as itself");
        }
    } catch (const Failure &) {
    }
    return 0;
}
