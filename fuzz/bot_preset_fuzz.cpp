// A pasted settings code or a picked preset file of a Tavio Bot, read against the settings and
// schema the server double offers for the quick-scalp Bot. A preset that is accepted is the
// normalised document of this Bot: its format and version, a trimmed name of 1 to 60 characters,
// a known timeframe, exactly the known settings each of its default's kind and within the
// schema's bounds, and it reads back from its own code unchanged.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/bots/bot_presets.h"
#include "testing/routes/bot_routes.h"

using namespace dez;

namespace {
const QString kProduct = QStringLiteral("tavio-quick-scalp");

QJsonObject defaults()
{
    // The schema asks the basket stop to stay on and to close at it.
    QJsonObject settings = testing::BotRoutes::quickScalpSettings();
    settings.insert(QStringLiteral("AutoCloseAtSL"), true);
    return settings;
}

QList<QJsonObject> fields()
{
    const auto field = [](const char *name, const char *type, double min, double max) {
        return QJsonObject{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("type"), QLatin1String(type)},
                           {QStringLiteral("min"), min}, {QStringLiteral("max"), max}};
    };
    return {field("LotSize", "double", 0.01, 100), field("TP_Mode", "int", 1, 3), field("TP_Value", "double", 0, 100000),
            field("SL_Mode", "int", 1, 3), field("SL_Value", "double", 0.1, 100000)};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    static const QJsonObject known = defaults();
    static const QList<QJsonObject> bounds = fields();
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    QJsonObject preset;
    try {
        preset = decodeBotPreset(text, known, kProduct, bounds);
    } catch (const FormatError &failure) {
        fuzz::expect(!failure.sentence().isEmpty(), "a refusal without its sentence");
        return 0;
    }
    fuzz::expect(preset.value(u"format") == QJsonValue(kBotPresetFormat) && preset.value(u"version") == QJsonValue(1)
                     && preset.value(u"product") == QJsonValue(kProduct),
                 "a preset of another format or Bot");
    const QString name = preset.value(u"name").toString();
    fuzz::expect(!name.isEmpty() && name == name.trimmed() && name.size() <= kMostBotPresetNameLength, "a preset name out of form");
    fuzz::expect(botPresetTimeframes().contains(preset.value(u"timeframe").toString()), "an unknown timeframe");
    const QJsonObject settings = preset.value(u"settings").toObject();
    fuzz::expect(settings.keys() == known.keys(), "settings other than the known ones");
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QJsonValue kind = known.value(it.key());
        fuzz::expect(kind.type() == it.value().type() || (kind.isDouble() && it.value().isDouble()), "a setting of another kind");
        for (const QJsonObject &field : bounds)
            if (field.value(u"name") == QJsonValue(it.key()))
                fuzz::expect(it.value().toDouble() >= field.value(u"min").toDouble() && it.value().toDouble() <= field.value(u"max").toDouble(),
                             "a setting outside its bounds");
    }
    fuzz::expect(decodeBotPreset(encodeBotPreset(preset), known, kProduct, bounds) == preset, "a preset that reads back otherwise");
    return 0;
}
