/*
 * Answers the smart calendar's GET with whatever JSON and status were last set, and builds the
 * demo's calendar. The small helpers each make one piece: release() an event, note() an analysis
 * and outlook() a view inside its breakdown; demoSmartCalendar() joins them around a given moment.
 * The handler shares its state with the SmartCalendarRoutes object, so an answer set after the
 * route was installed is served from the next request on.
 */
#include "testing/routes/smart_calendar_routes.h"

#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>

namespace dez::testing {

namespace {
// In milliseconds, the unit of the times below.
constexpr qint64 kMinute = 60000;

// The figures are JSON values because they come as text ("221K"), as numbers (77.5) or as null. An
// unknown forecast or previous figure is sent as null, but an unknown actual leaves its key out,
// so the key's presence marks a reported figure. The time goes out as a double, which holds
// present-day milliseconds exactly.
QJsonObject release(const char *id, const char *title, const char *impact, qint64 at, QJsonValue forecast,
                    QJsonValue previous, QJsonValue actual = QJsonValue())
{
    QJsonObject e{{QStringLiteral("id"), QLatin1String(id)},
                  {QStringLiteral("title"), QLatin1String(title)},
                  {QStringLiteral("currency"), QStringLiteral("USD")},
                  {QStringLiteral("impact"), QLatin1String(impact)},
                  {QStringLiteral("at"), double(at)},
                  {QStringLiteral("forecast"), forecast},
                  {QStringLiteral("previous"), previous}};
    if (!actual.isNull())
        e.insert(QStringLiteral("actual"), actual);
    return e;
}

QJsonObject outlook(const char *bias, const char *horizon, const char *reason)
{
    return QJsonObject{{QStringLiteral("bias"), QLatin1String(bias)},
                       {QStringLiteral("horizon"), QLatin1String(horizon)},
                       {QStringLiteral("conditional"), true},
                       {QStringLiteral("reason"), QLatin1String(reason)}};
}

// Makes a finished analysis. The verdict, the summary and the two prices vary; the explanation is
// the same in every note, and the basis is "reported" unless the caller overwrites it. The prices
// are not checked against the verdict, so the caller has to keep them in step.
QJsonObject note(const char *verdict, const char *summary, double before, double after, bool withBreakdown)
{
    QJsonObject analysis{
        {QStringLiteral("state"), QStringLiteral("ready")},
        {QStringLiteral("summary"), QLatin1String(summary)},
        {QStringLiteral("basis"), QStringLiteral("reported")},
        {QStringLiteral("verdict"), QLatin1String(verdict)},
        {QStringLiteral("explanation"),
         QStringLiteral("The figure came in against the consensus and gold moved within the first minutes; the move held "
                        "through the 20-minute window.")},
        {QStringLiteral("reaction"), QJsonObject{{QStringLiteral("before"), QJsonObject{{QStringLiteral("price"), before}}},
                                                 {QStringLiteral("after"), QJsonObject{{QStringLiteral("price"), after}}},
                                                 {QStringLiteral("source"), QStringLiteral("Indicative XAUUSD midpoint")}}},
    };
    // The breakdown is optional so that the demo also has a note without one. Its eight sections
    // differ only in their titles, and its two outlooks are fixed whatever the verdict.
    if (withBreakdown) {
        const char *titles[] = {"What was released", "Against the forecast", "Against the previous figure",
                                "Dollar reading", "Yields reading", "Gold reaction", "What would change the view",
                                "Risk note"};
        QJsonArray sections;
        for (const char *title : titles)
            sections.append(QJsonObject{{QStringLiteral("title"), QLatin1String(title)},
                                        {QStringLiteral("text"), QStringLiteral("A softer labour figure eases pressure on rate "
                                                                                "expectations, which gold usually welcomes.")}});
        analysis.insert(QStringLiteral("breakdown"),
                        QJsonObject{{QStringLiteral("schemaVersion"), 1},
                                    {QStringLiteral("sections"), sections},
                                    {QStringLiteral("shortTerm"), outlook("bullish", "Next few hours",
                                                                          "Buyers held the post-release bid above the pre-release price.")},
                                    {QStringLiteral("longTerm"), outlook("neutral", "Days to weeks",
                                                                         "One release rarely sets the trend; the next inflation print matters more.")}});
    }
    return analysis;
}
} // namespace

SmartCalendarRoutes::SmartCalendarRoutes(ServerDouble &server)
{
    // The handler takes its own share of the state instead of this, so it can still answer after
    // the routes object is gone.
    std::shared_ptr<State> state = m_state;
    server.route(QStringLiteral("GET"), QStringLiteral("/api/smart-calendar"), [state](const LoggedRequest &request) {
        // The whole header value is compared: with "a=1" set, a request carrying "a=1; b=2" is
        // refused. An empty session cookie, the default, switches the check off.
        if (!state->sessionCookie.isEmpty() && request.header("cookie") != state->sessionCookie)
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Please sign in to Kelvaro Dez.")}}, 401);
        return DoubleReply::json(state->answer, state->status);
    });
}

// Every time is an offset from nowMs, so equal input gives an equal calendar and a test can work
// out each moment.
QJsonObject demoSmartCalendar(qint64 nowMs)
{
    QJsonObject claims = release("usd-claims", "Unemployment Claims", "Medium", nowMs - 95 * kMinute, QStringLiteral("221K"),
                                 QStringLiteral("219K"), QStringLiteral("214K"));
    // The analysis has to be in place before the events array is built, because the array keeps a
    // copy. The prices fall from 2351.4 to 2344.85, in line with the bearish verdict.
    claims.insert(QStringLiteral("analysis"), note("bearish", "Fewer claims than expected lifted the dollar and gold gave back part of its morning gain.",
                                                   2351.4, 2344.85, true));
    QJsonObject ppi = release("usd-ppi", "PPI m/m", "High", nowMs - 8 * kMinute, QStringLiteral("0.2%"), QStringLiteral("0.3%"),
                              QStringLiteral("0.1%"));
    // Released 8 minutes ago, less than the 20-minute window the finished notes speak of, so the
    // analysis has only a state and none of a note's other keys.
    ppi.insert(QStringLiteral("analysis"), QJsonObject{{QStringLiteral("state"), QStringLiteral("collecting")}});
    // The order is not by time: the speech, 26 minutes and 40 seconds ahead, stands before two
    // past releases. It has neither forecast nor previous figure, and the sentiment release has
    // plain numbers, so both forms of figure occur.
    const QJsonArray events{
        release("usd-fomc-speech", "FOMC Member Speaks", "Medium", nowMs + 26 * kMinute + 40000, QJsonValue(), QJsonValue()),
        claims,
        ppi,
        release("usd-retail", "Core Retail Sales m/m", "High", nowMs + 3 * 60 * kMinute, QStringLiteral("0.3%"), QStringLiteral("0.4%")),
        release("usd-sentiment", "Prelim UoM Consumer Sentiment", "Medium", nowMs + 26 * 60 * kMinute, 77.5, 76.9),
        release("usd-nfp", "Non-Farm Employment Change", "High", nowMs + 50 * 60 * kMinute, QStringLiteral("185K"), QStringLiteral("175K")),
    };
    QJsonObject cpi = release("usd-cpi", "CPI y/y", "High", nowMs - 26 * 60 * kMinute, QStringLiteral("3.2%"), QStringLiteral("3.4%"),
                              QStringLiteral("3.1%"));
    // No actual is passed, so the event has no "actual" key, which fits the reaction-only note
    // made for it below.
    QJsonObject jolts = release("usd-jolts", "JOLTS Job Openings", "Medium", nowMs - 50 * 60 * kMinute, QStringLiteral("8.40M"),
                                QStringLiteral("8.79M"));
    QJsonObject reactionOnly = note("bullish", "Gold rallied after the release; the figure itself was not confirmed by the feed.",
                                    2332.1, 2339.6, false);
    // Replaces the "reported" that note() wrote: this analysis rests on the price move alone.
    reactionOnly.insert(QStringLiteral("basis"), QStringLiteral("reaction_only"));
    // Here the analysis stands beside its event, while in the events list it sits inside the
    // release.
    const QJsonArray recent{
        QJsonObject{{QStringLiteral("event"), cpi},
                    {QStringLiteral("analysis"), note("bullish", "Inflation cooled more than expected; yields fell and gold pushed higher.",
                                                      2318.25, 2331.9, true)}},
        QJsonObject{{QStringLiteral("event"), jolts}, {QStringLiteral("analysis"), reactionOnly}},
    };
    return QJsonObject{{QStringLiteral("schemaVersion"), 1},
                       {QStringLiteral("enabled"), true},
                       {QStringLiteral("alertsEnabled"), true},
                       {QStringLiteral("stale"), false},
                       {QStringLiteral("warning"), QString()},
                       {QStringLiteral("aiState"), QStringLiteral("ready")},
                       {QStringLiteral("fetchedAt"), double(nowMs - 2 * kMinute)},
                       {QStringLiteral("events"), events},
                       {QStringLiteral("recentAnalyses"), recent}};
}

void addSmartCalendarDemo(ServerDouble &server)
{
    // The demo's routes live as long as its server; the releases are stamped around its start.
    auto *routes = new SmartCalendarRoutes(server);
    // The clock is read once, so the releases keep their times while the demo runs and an upcoming
    // one passes into the past.
    routes->setAnswer(demoSmartCalendar(deviceNowMillis()));
    // Frees the object made above; nobody else holds a pointer to it.
    QObject::connect(&server, &QObject::destroyed, [routes] { delete routes; });
}

} // namespace dez::testing
