/*
 * Builds a sample growth plan, projects how its phases turn out and answers both over HTTP. A plan
 * travels as plain JSON: a request's plan, the saved one or the sample goes through the
 * projection, and the answer pairs the two with the current revision. The projection keeps nothing
 * between calls, so equal plans give equal numbers. The saved plan and its revision are the only
 * shared state, and they change on an accepted save or when a test edits them through the returned
 * reference.
 */
#include "testing/routes/scale_up_routes.h"

#include "testing/server_double.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace dez::testing {

namespace {

// The withdrawal equals the opening balance. With 5 percent risk and a reward multiple of 2, a win
// adds 10 percent of the current balance and a loss takes 5 percent.
QJsonObject phase(double opening, double target, QJsonArray trades)
{
    return QJsonObject{{QStringLiteral("openingBalance"), opening}, {QStringLiteral("targetBalance"), target},
                       {QStringLiteral("initialRiskPct"), 5},       {QStringLiteral("rewardMultiple"), 2},
                       {QStringLiteral("withdrawal"), opening},     {QStringLiteral("trades"), trades}};
}

QJsonObject trade(double stop, const QString &outcome)
{
    return QJsonObject{{QStringLiteral("stopPips"), stop}, {QStringLiteral("outcome"), outcome}, {QStringLiteral("note"), QString()}};
}

// A missing field, a string such as "20" or a non-finite number counts as 0, so callers need their
// own floor wherever the value is a divisor.
double num(const QJsonValue &v) { return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : 0; }

} // namespace

// The first phase gives the projection a mix to work on: its outcomes take 1000 through 1100,
// 1210, 1149.5 and 1264.45, stay there on "flat" and reach 1390.895, while the last trade is still
// pending.
QJsonObject demoScaleUpPlan()
{
    QJsonArray first;
    for (const char *o : {"win", "win", "loss", "win", "flat", "win", "pending"})
        first.append(trade(20, QString::fromLatin1(o)));
    QJsonArray phases{phase(1000, 2500, first)};
    // Each later phase aims at twice its opening balance and holds pending trades only, so its
    // projected balance stays at the opening.
    for (double opening : {1500.0, 3000.0, 6000.0}) {
        QJsonArray pending;
        for (int i = 0; i < 5; ++i)
            pending.append(trade(20, QStringLiteral("pending")));
        phases.append(phase(opening, opening * 2, pending));
    }
    return QJsonObject{{QStringLiteral("phases"), phases},         {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                       {QStringLiteral("originalCapital"), 1000}, {QStringLiteral("pipValue"), 10},
                       {QStringLiteral("lotStep"), 0.01},          {QStringLiteral("rounding"), QStringLiteral("nearest")}};
}

// Replays the trades of each phase in order. Phases don't feed each other: each starts from its
// own "openingBalance", not from the closing balance of the phase before.
QJsonObject scaleUpProjection(const QJsonObject &plan)
{
    // The floors keep the lot formula from dividing by zero when a plan leaves these fields out or
    // sends 0.
    const double pipValue = std::max(num(plan.value(u"pipValue")), 0.0001);
    const double step = std::max(num(plan.value(u"lotStep")), 0.0001);
    // Any other value, or none, rounds to the nearest step.
    const bool down = plan.value(u"rounding") == QJsonValue(QStringLiteral("down"));
    QJsonArray phases;
    int completed = 0;
    for (const QJsonValue &value : plan.value(u"phases").toArray()) {
        const QJsonObject p = value.toObject();
        const double opening = num(p.value(u"openingBalance"));
        const double targetBalance = num(p.value(u"targetBalance"));
        const double riskPct = num(p.value(u"initialRiskPct")) / 100;
        const double reward = num(p.value(u"rewardMultiple"));
        double balance = opening;
        double wins = opening;
        double losses = opening;
        double peak = opening;
        double drawdown = 0;
        int logged = 0;
        QJsonArray rows;
        const QJsonArray trades = p.value(u"trades").toArray();
        for (const QJsonValue &t : trades) {
            const QJsonObject trade = t.toObject();
            // Risk, target and lots come from the balance before this trade, while the row's
            // "balance" is the one after its outcome. A balance below zero risks nothing.
            const double risk = std::max(balance, 0.0) * riskPct;
            const double gain = risk * reward;
            const double stop = std::max(num(trade.value(u"stopPips")), 0.0001);
            // Counts lot steps before rounding. In the sample's fourth trade a balance of 1149.5
            // risks 57.475; over 20 pips at 10 a pip that is 0.287375 lots, or 28.7375 steps of
            // 0.01. Nearest gives 0.29 lots, "down" gives 0.28.
            const double raw = risk / (stop * pipValue) / step;
            const double lots = (down ? std::floor(raw) : std::round(raw)) * step;
            const QString outcome = trade.value(u"outcome").toString();
            if (outcome == u"win")
                balance += gain;
            else if (outcome == u"loss")
                balance -= risk;
            // A "flat" trade counts as logged although it leaves the balance alone.
            if (outcome != u"pending")
                ++logged;
            wins += std::max(wins, 0.0) * riskPct * reward;
            losses -= std::max(losses, 0.0) * riskPct;
            // The peak is raised before the drop is measured, so a new high gives 0. The sample
            // falls from 1210 to 1149.5, a drawdown of 5 percent, and later gains don't lower that
            // figure.
            peak = std::max(peak, balance);
            if (peak > 0)
                drawdown = std::max(drawdown, (peak - balance) / peak * 100);
            rows.append(QJsonObject{{QStringLiteral("balance"), balance}, {QStringLiteral("winBalance"), wins},
                                    {QStringLiteral("lossBalance"), losses}, {QStringLiteral("lots"), lots},
                                    {QStringLiteral("risk"), risk}, {QStringLiteral("target"), gain},
                                    {QStringLiteral("exceedsEquity"), risk > balance}});
        }
        const bool reached = targetBalance > 0 && balance >= targetBalance;
        completed += reached ? 1 : 0;
        const double span = targetBalance - opening;
        const double withdrawal = num(p.value(u"withdrawal"));
        // Money is withdrawn only from a phase that reached its target, and never more than its
        // balance, so "retained" can't turn negative through the withdrawal.
        const double modeled = reached ? std::min(withdrawal, std::max(balance, 0.0)) : 0;
        phases.append(QJsonObject{
            {QStringLiteral("targetReached"), reached},
            {QStringLiteral("canAddTrade"), !reached && balance > 0 && trades.size() < 100},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("closingBalance"), balance},
            {QStringLiteral("targetBalance"), targetBalance},
            {QStringLiteral("progressPct"), span > 0 ? std::clamp((balance - opening) / span * 100, 0.0, 100.0) : 0.0},
            {QStringLiteral("remaining"), std::max(targetBalance - balance, 0.0)},
            {QStringLiteral("logged"), logged},
            {QStringLiteral("recordedPnl"), balance - opening},
            {QStringLiteral("drawdown"), drawdown},
            {QStringLiteral("modeledWithdrawal"), modeled},
            {QStringLiteral("retained"), balance - modeled},
            {QStringLiteral("fundingGap"), 0},
        });
    }
    return QJsonObject{{QStringLiteral("completedPhases"), completed}, {QStringLiteral("phases"), phases}};
}

// The returned reference lets a test change the plan or revision between requests. It is valid
// until the server is destroyed.
ScaleUpRoutes &addScaleUpRoutes(ServerDouble &server, ScaleUpRoutes routes)
{
    // The routes live as long as the server.
    auto *state = new ScaleUpRoutes(std::move(routes));
    QObject::connect(&server, &QObject::destroyed, [state] { delete state; });
    // Reads the revision when it is called, so a save answers with the number it has just raised,
    // and a preview carries the saved plan's revision.
    const auto answer = [state](const QJsonObject &plan) {
        return QJsonObject{{QStringLiteral("plan"), plan}, {QStringLiteral("projection"), scaleUpProjection(plan)},
                           {QStringLiteral("revision"), state->revision}};
    };
    server.route(QStringLiteral("GET"), QStringLiteral("/api/scale-up"),
                 [state, answer](const LoggedRequest &) { return DoubleReply::json(answer(state->plan)); });
    server.route(QStringLiteral("POST"), QStringLiteral("/api/scale-up"), [state, answer](const LoggedRequest &request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        const QString action = body.value(u"action").toString();
        if (action == u"preview" && body.value(u"plan").isObject())
            return DoubleReply::json(answer(body.value(u"plan").toObject()));
        if (action == u"save" && body.value(u"plan").isObject()) {
            // A missing revision reads as 0 and is refused while the saved one is 1. Sending the
            // same save twice gets 409 the second time, because the first raised the revision.
            if (body.value(u"revision").toInt() != state->revision)
                return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("The plan changed elsewhere. Reload it first.")}}, 409);
            state->plan = body.value(u"plan").toObject();
            ++state->revision;
            return DoubleReply::json(answer(state->plan));
        }
        if (action == u"reset-preview")
            return DoubleReply::json(answer(demoScaleUpPlan()));
        // A preview or save whose "plan" isn't an object ends here as well.
        return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Unknown Scale Up action.")}}, 400);
    });
    return *state;
}

} // namespace dez::testing
