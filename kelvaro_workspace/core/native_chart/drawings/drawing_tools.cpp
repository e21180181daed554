/*
 * Holds the fixed catalogue of drawing tools and answers questions about a tool by its id. The
 * grouped list is the source, and the lookup by id builds its index from it on first use. Default
 * levels, default line width and the yes/no questions compare ids against lists of their own, so
 * renaming an id means changing those places too. The tables are built once, never changed
 * afterwards and handed out by reference. NativeDrawing takes its default levels from here, and
 * reading and upgrading saved drawings depend on the legacy list.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"

#include <QHash>

namespace dez {

namespace {
// Reads both strings as Latin-1, so a label with a character outside that set would come out
// garbled.
NativeDrawingTool row(const char *id, const char *label, int anchorCount, bool freehand = false)
{
    return {QString::fromLatin1(id), QString::fromLatin1(label), anchorCount, freehand};
}
} // namespace

// Group and row order is what a caller sees when it walks the list. An anchorCount of 0 marks the
// brushes, polyline and path, whose number of points is open. The returned reference stays valid
// until the program's statics are destroyed.
const QList<NativeDrawingToolGroup> &nativeDrawingTools()
{
    static const QList<NativeDrawingToolGroup> groups = {
        {QStringLiteral("Lines"),
         {row("trend_line", "Trend line", 2), row("horizontal_line", "Horizontal line", 1),
          row("horizontal_ray", "Horizontal ray", 1), row("vertical_line", "Vertical line", 1),
          row("cross_line", "Cross line", 1), row("ray", "Ray", 2), row("extended", "Extended line", 2),
          row("info_line", "Info line", 2), row("trend_angle", "Trend angle", 2)}},
        {QStringLiteral("Volume & VWAP"),
         {row("anchored_vwap", "Anchored VWAP", 1),
          row("fixed_range_volume_profile", "Fixed Range Volume Profile", 2),
          row("anchored_volume_profile", "Anchored Volume Profile", 1)}},
        {QStringLiteral("Channels & pitchforks"),
         {row("parallel_channel", "Parallel channel", 3), row("disjoint_angle", "Disjoint channel", 3),
          row("flat_bottom", "Flat channel", 3), row("pitchfork", "Pitchfork", 3),
          row("schiff_pitchfork", "Schiff pitchfork", 3),
          row("schiff_pitchfork_modified", "Modified Schiff pitchfork", 3),
          row("inside_pitchfork", "Inside pitchfork", 3), row("pitchfan", "Pitchfan", 3)}},
        {QStringLiteral("Fibonacci & Gann"),
         {row("fib_retracement", "Fibonacci retracement", 2),
          row("fib_trend_ext", "Trend-based Fibonacci extension", 3), row("fib_channel", "Fibonacci channel", 3),
          row("fib_timezone", "Fibonacci time zone", 2), row("fib_trend_time", "Trend-based Fibonacci time", 3),
          row("fib_speed_resist_fan", "Fibonacci speed resistance fan", 2),
          row("fib_speed_resist_arcs", "Fibonacci speed resistance arcs", 2),
          row("fib_circles", "Fibonacci circles", 2), row("fib_spiral", "Fibonacci spiral", 2),
          row("gannbox", "Gann box", 2), row("gannbox_square", "Gann square", 2),
          row("gannbox_fixed", "Fixed Gann square", 2), row("gannbox_fan", "Gann fan", 2)}},
        {QStringLiteral("Shapes & paths"),
         {row("brush", "Brush", 0, true), row("highlighter", "Highlighter", 0, true),
          row("arrow_right", "Arrow right", 1), row("arrow_left", "Arrow left", 1),
          row("arrow_down", "Arrow down", 1), row("arrow_up", "Arrow up", 1), row("arrow", "Arrow", 2),
          row("rectangle", "Rectangle", 2), row("rotated_rectangle", "Rotated rectangle", 3),
          row("ellipse", "Ellipse", 2), row("circle", "Circle", 2), row("triangle", "Triangle", 3),
          row("curve", "Curve", 3), row("double_curve", "Double curve", 4), row("polyline", "Polyline", 0),
          row("path", "Path", 0)}},
        {QStringLiteral("Patterns & Elliott waves"),
         {row("xabcd_pattern", "XABCD pattern", 5), row("cypher_pattern", "Cypher pattern", 5),
          row("abcd_pattern", "ABCD pattern", 4), row("triangle_pattern", "Triangle pattern", 4),
          row("3divers_pattern", "Three drives pattern", 7), row("head_and_shoulders", "Head and shoulders", 7),
          row("elliott_impulse_wave", "Elliott impulse wave", 6),
          row("elliott_triangle_wave", "Elliott triangle wave", 6),
          row("elliott_triple_combo", "Elliott triple combination", 6),
          row("elliott_correction", "Elliott correction wave", 4),
          row("elliott_double_combo", "Elliott double combination", 4)}},
        {QStringLiteral("Text & markers"),
         {row("text", "Text", 1), row("note", "Note", 1), row("signpost", "Signpost", 1),
          row("price_label", "Price label", 1), row("price_note", "Price note", 2), row("callout", "Callout", 2)}},
        {QStringLiteral("Icons & symbols"), {row("flag", "Flag", 1), row("icon", "Icon", 1)}},
        {QStringLiteral("Measure & plan"),
         {row("long_position", "Long position plan", 1), row("short_position", "Short position plan", 1),
          row("forecast", "Forecast", 2), row("projection", "Sector projection", 3),
          row("date_range", "Date range", 2), row("price_range", "Price range", 2),
          row("date_and_price_range", "Date and price range", 2), row("measure", "Measure", 2),
          row("cyclic_lines", "Cyclic lines", 2), row("sine_line", "Sine line", 2)}},
    };
    return groups;
}

// Returns a copy of the row, so a caller can keep or change it without touching the catalogue.
std::optional<NativeDrawingTool> nativeDrawingTool(const QString &id)
{
    static const QHash<QString, NativeDrawingTool> byId = [] {
        QHash<QString, NativeDrawingTool> out;
        for (const auto &group : nativeDrawingTools()) {
            for (const NativeDrawingTool &tool : group.second) {
                // Should an id ever be listed twice, the row that comes first in catalogue order
                // wins.
                if (!out.contains(tool.id))
                    out.insert(tool.id, tool);
            }
        }
        return out;
    }();
    const auto it = byId.constFind(id);
    if (it == byId.constEnd())
        return std::nullopt;
    return *it;
}

// Gives the levels a drawing gets when its creator names none. An unlisted id, even an unknown
// one, falls back to the Fibonacci list, which is how fib_retracement and fib_channel get theirs.
// The result refers to a shared static list, so copy it before changing anything.
const QList<double> &nativeDrawingDefaultLevels(const QString &toolId)
{
    static const QList<double> timeZones = {0, 1, 2, 3, 5, 8, 13, 21, 34};
    // The 1.0 keeps the division in floating point; 1 / 3 would be integer division and give a
    // level of 0.
    static const QList<double> gannFan = {0.125, 0.25, 1.0 / 3, 0.5, 1, 2, 3, 4, 8};
    static const QList<double> gannBox = {0, 0.25, 0.5, 0.75, 1};
    static const QList<double> gannFixed = {0, 1, 2, 3, 4, 5};
    static const QList<double> speedFan = {0, 0.25, 0.382, 0.5, 0.618, 0.75};
    static const QList<double> circles = {0.236, 0.382, 0.5, 0.618, 0.786, 1, 1.618, 2.618, 3.618, 4.236, 4.618};
    static const QList<double> pitchfork = {1};
    static const QList<double> insidePitchfork = {0.5, 1};
    static const QList<double> pitchfan = {0.25, 0.382, 0.5, 0.618, 0.75, 1, 1.272, 1.5, 1.618, 2};
    static const QList<double> fibonacci = {0, 0.236, 0.382, 0.5, 0.618, 0.786, 1, 1.272, 1.618, 2.618};
    // Stores pointers to the static lists above, so these must stay static: a plain local list
    // would be gone by the second call.
    static const QHash<QString, const QList<double> *> byTool = {
        {QStringLiteral("fib_timezone"), &timeZones},
        {QStringLiteral("fib_trend_time"), &timeZones},
        {QStringLiteral("gannbox_fan"), &gannFan},
        {QStringLiteral("gannbox"), &gannBox},
        {QStringLiteral("gannbox_square"), &gannBox},
        {QStringLiteral("gannbox_fixed"), &gannFixed},
        {QStringLiteral("fib_speed_resist_fan"), &speedFan},
        {QStringLiteral("fib_circles"), &circles},
        {QStringLiteral("fib_speed_resist_arcs"), &circles},
        {QStringLiteral("pitchfork"), &pitchfork},
        {QStringLiteral("schiff_pitchfork"), &pitchfork},
        {QStringLiteral("schiff_pitchfork_modified"), &pitchfork},
        {QStringLiteral("inside_pitchfork"), &insidePitchfork},
        {QStringLiteral("pitchfan"), &pitchfan},
    };
    return *byTool.value(toolId, &fibonacci);
}

// The highlighter's 12 is also the upper limit for lineWidth in drawings.cpp, so a wider default
// would be refused when a drawing is constructed with it.
double nativeDrawingDefaultLineWidth(const QString &toolId)
{
    if (toolId == u"highlighter")
        return 12;
    if (toolId == u"brush")
        return 3;
    return 1.5;
}

// Repeats the freehand flag of the catalogue rows without a lookup; a new freehand tool must be
// entered in both places.
bool isNativeFreehandTool(const QString &toolId)
{
    return toolId == u"brush" || toolId == u"highlighter";
}

bool isNativeLegacyGeometryTool(const QString &toolId)
{
    static const QStringList legacy = {
        QStringLiteral("gannbox"), QStringLiteral("gannbox_square"), QStringLiteral("gannbox_fixed"),
        QStringLiteral("gannbox_fan"), QStringLiteral("fib_circles"), QStringLiteral("fib_speed_resist_arcs"),
        QStringLiteral("fib_spiral"), QStringLiteral("fib_speed_resist_fan"), QStringLiteral("fib_timezone"),
        QStringLiteral("fib_trend_time"), QStringLiteral("fib_trend_ext"), QStringLiteral("pitchfan"),
        QStringLiteral("projection")};
    return legacy.contains(toolId);
}

// Decides whether NativeDrawing::toJson writes volumeSettings, so a volume tool missing here would
// lose its settings on saving.
bool isNativeVolumeTool(const QString &toolId)
{
    return toolId == u"anchored_vwap" || toolId == u"fixed_range_volume_profile"
        || toolId == u"anchored_volume_profile";
}

} // namespace dez
