#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::testing {

// The company presets of the hosted Tavio Bots on the server double. GET "/api/bots/presets"
// with the query "product" answers {"company": {"preset", "revision"}} (no "company" when the Bot
// has none) and "canPublish"; POST with {"product", "revision", "preset", "confirm": true}
// publishes the preset as the next revision and answers the new "company" record. A publish for
// another revision than the current one gets 409, one without "confirm" 400.
class BotPresetRoutes {
public:
    explicit BotPresetRoutes(ServerDouble &server);
    BotPresetRoutes(const BotPresetRoutes &) = delete;
    BotPresetRoutes &operator=(const BotPresetRoutes &) = delete;

    // The company record per Bot id.
    QHash<QString, QJsonObject> company;
    bool canPublish = false;
    // The publish bodies received, in order.
    QList<QJsonObject> publishes;

private:
    DoubleReply read(const LoggedRequest &request) const;
    DoubleReply publish(const LoggedRequest &request);
};

// The demo's company default for the quick-scalp Bot, which the demo member may publish over.
void addBotPresetsDemo(ServerDouble &server);
// The quick-scalp Bot's defaults of the packaged presentation settings, which a preset must match key for key.
QJsonObject demoQuickScalpDefaults();

} // namespace dez::testing
