#pragma once

#include <QJsonObject>

namespace dez::testing {

class ServerDouble;

// The Scale Up double: GET "/api/scale-up" answers the saved plan; POST "/api/scale-up" with
// "action" "preview" projects the sent plan, "save" keeps it and raises the revision (a stale
// revision is refused with 409), "reset-preview" answers the starting plan unsaved. Every answer
// is {"plan", "projection", "revision"}. The projection is a plain sizing from the balance of
// each trade, enough for the page to show.
struct ScaleUpRoutes {
    QJsonObject plan;
    int revision = 1;
};

ScaleUpRoutes &addScaleUpRoutes(ServerDouble &server, ScaleUpRoutes routes);

// Four phases from $1,000 toward $10,000, the first with seven trades recorded or pending.
QJsonObject demoScaleUpPlan();
QJsonObject scaleUpProjection(const QJsonObject &plan);

} // namespace dez::testing
