/*
 * Keeps one company preset record per Bot id for tests and the demo, and guards its changes with a
 * revision number. A client reads the record, sends back the revision it saw together with a new
 * preset, and the publish goes through if nobody has published in between. What publish stores is
 * what the next read answers, since both use the same map, which a test may also fill directly.
 */
#include "testing/routes/bot_preset_routes.h"

#include <QUrlQuery>

namespace dez::testing {

namespace {
DoubleReply presetRefusal(const QString &message, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}
} // namespace

BotPresetRoutes::BotPresetRoutes(ServerDouble &server)
{
    server.route(QStringLiteral("GET"), QStringLiteral("/api/bots/presets"), [this](const LoggedRequest &r) { return read(r); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/bots/presets"),
                 [this](const LoggedRequest &r) { return publish(r); });
}

// A Bot without a record, and a request without a product, still get an answer, holding canPublish
// alone.
DoubleReply BotPresetRoutes::read(const LoggedRequest &request) const
{
    const QString product = request.query.queryItemValue(QStringLiteral("product"));
    QJsonObject answer{{QStringLiteral("canPublish"), canPublish}};
    if (company.contains(product))
        answer.insert(QStringLiteral("company"), company.value(product));
    return DoubleReply::json(answer);
}

DoubleReply BotPresetRoutes::publish(const LoggedRequest &request)
{
    const QJsonObject body = request.json();
    // Kept before the checks, so refused publishes are in the list too.
    publishes << body;
    const QString product = body.value(u"product").toString();
    if (!canPublish)
        return presetRefusal(QStringLiteral("Only the company can publish a default preset."), 403);
    // The comparison with true is strict: the text "true" or the number 1 does not confirm.
    if (body.value(u"confirm") != QJsonValue(true) || !body.value(u"preset").isObject()
        || (product != u"tavio-quick-scalp" && product != u"tavio-semi-auto"))
        return presetRefusal(QStringLiteral("Review the preset before publishing it."), 400);
    // A Bot without a record counts as revision 0, so its first publish sends 0 and is stored as
    // 1. A body without a revision reads as -1 and gets the 409. From the demo's revision 3, a
    // publish naming 3 is stored as 4, and the same body sent again is refused.
    const qint64 current = company.value(product).value(u"revision").toInteger(0);
    if (body.value(u"revision").toInteger(-1) != current)
        return presetRefusal(QStringLiteral("The company default changed. Review it again."), 409);
    const QJsonObject record{{QStringLiteral("preset"), body.value(u"preset")}, {QStringLiteral("revision"), current + 1}};
    company.insert(product, record);
    return DoubleReply::json(QJsonObject{{QStringLiteral("company"), record}});
}

QJsonObject demoQuickScalpDefaults()
{
    return QJsonObject{{QStringLiteral("LotSize"), 0.01},          {QStringLiteral("EnableBasketTP"), true},
                       {QStringLiteral("TP_Mode"), 1},             {QStringLiteral("TP_Value"), 15},
                       {QStringLiteral("EnableBasketSL"), true},   {QStringLiteral("AutoCloseAtSL"), true},
                       {QStringLiteral("SL_Mode"), 3},             {QStringLiteral("SL_Value"), 2},
                       {QStringLiteral("DisasterStop"), true},     {QStringLiteral("EnableMartingale"), false},
                       {QStringLiteral("GridStepPips"), 150},      {QStringLiteral("GridLotMultiplier"), 1.5},
                       {QStringLiteral("GridTotalLevelLimit"), 4}, {QStringLiteral("GridMaxOrderLots"), 0},
                       {QStringLiteral("PipSizeOverride"), 0},     {QStringLiteral("MaxSpreadPoints"), 400},
                       {QStringLiteral("MagicNumber"), 260301},    {QStringLiteral("GridMagicNumber"), 260302},
                       {QStringLiteral("ShowPanel"), true}};
}

void addBotPresetsDemo(ServerDouble &server)
{
    // A copy, so the packaged defaults stay as they are. The two inserts below replace values of
    // existing keys, which leaves the key set unchanged.
    QJsonObject quickScalpSettings = demoQuickScalpDefaults();
    // The company's default trades with layers, so loading it shows the layer preview.
    quickScalpSettings.insert(QStringLiteral("EnableMartingale"), true);
    quickScalpSettings.insert(QStringLiteral("DisasterStop"), false);
    auto *routes = new BotPresetRoutes(server); // lives as long as the demo's server
    // Off by default; without it the demo's publish would get the 403.
    routes->canPublish = true;
    routes->company.insert(QStringLiteral("tavio-quick-scalp"),
                           QJsonObject{{QStringLiteral("revision"), 3},
                                       {QStringLiteral("preset"),
                                        QJsonObject{{QStringLiteral("format"), QStringLiteral("kelvaro.bot-settings")},
                                                    {QStringLiteral("version"), 1},
                                                    {QStringLiteral("product"), QStringLiteral("tavio-quick-scalp")},
                                                    {QStringLiteral("name"), QStringLiteral("Kelvaro gold scalp")},
                                                    {QStringLiteral("timeframe"), QStringLiteral("M5")},
                                                    {QStringLiteral("settings"), quickScalpSettings}}}});
}

} // namespace dez::testing
