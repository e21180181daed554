// The overlays of a chart answer ("overlays", with "outlines" for the studies that outline their
// rectangles in their colour), as the terminal chart reads them when a frame arrives: each map's
// shape in both themes, its words and caption, and its order zone; then every shape is painted on
// a small chart of the answer's "candles". A shape that draws has its point, the one read and the
// one prepared again agree, and a caption reads the same from the map as from its parts.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

using namespace dez;

namespace {
constexpr qsizetype kMaxOverlays = 400;

bool sameShape(const OverlayShape &a, const OverlayShape &b)
{
    return a.kind == b.kind && a.points.size() == b.points.size() && a.dashed == b.dashed && a.profile == b.profile;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const bool outlines = input.value(u"outlines").toBool(true);
    QList<QJsonObject> maps = objects(input.value(u"overlays"));
    if (maps.size() > kMaxOverlays)
        maps.resize(kMaxOverlays);
    QList<Bar> bars;
    for (const QJsonObject &candle : objects(input.value(u"candles"))) {
        if (const auto bar = Bar::read(candle))
            bars.append(*bar);
    }
    if (bars.isEmpty())
        bars = {Bar{1773014400, 2650, 2652, 2648, 2651, 10}, Bar{1773014460, 2651, 2655, 2650, 2654, 12}};

    const QList<ChartOverlay> read = readChartOverlays(maps, outlines);
    fuzz::expect(read.size() == maps.size(), "overlays lost or added in the read");
    for (qsizetype i = 0; i < read.size(); ++i) {
        ChartOverlay overlay = read.at(i);
        for (const bool dark : {false, true}) {
            const OverlayShape &shape = overlay.shape(dark);
            fuzz::expect(shape.kind == OverlayShape::Kind::none || !shape.points.isEmpty(), "a shape that draws without a point");
            fuzz::expect(sameShape(shape, prepareOverlay(maps.at(i), dark, outlines)), "a shape read twice differently");
        }
        const auto caption = NativeAcceleratorCaption::read(maps.at(i));
        fuzz::expect(caption.has_value() == NativeAcceleratorCaption::read(overlay.key, overlay.type, overlay.text).has_value(),
                     "a caption read differently from the map and from its parts");
        if (overlay.words())
            overlay.setText(overlay.text + QStringLiteral(" 00:59"));
    }

    ChartGeometry geometry(bars, QSizeF(320, 200), 40, 0);
    QImage canvas(320, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    for (const ChartOverlay &overlay : read) {
        paintOverlayShape(painter, geometry, overlay.shape(true));
        if (overlay.arrow())
            paintOverlayShape(painter, geometry, overlay.arrowShape(true), false);
    }
    return 0;
}
