#include "kelvaro_workspace/core/native_chart/company/native_company_overlays.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_annotations.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_accelerator.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"

#include <QJsonArray>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kFont = QStringLiteral("Roboto");

QString text(const QJsonValue &value, const QString &fallback = QString())
{
    return textValue(value, fallback);
}

QString baseKey(const QString &key)
{
    return key.endsWith(u"label") ? key.chopped(5) : key;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return colour;
}

bool isBackground(const QJsonObject &overlay)
{
    const QJsonValue properties = overlay.value(u"properties");
    return properties.isObject() && properties.toObject().value(u"background") == QJsonValue(true);
}

void paintAverage(QPainter &canvas, const NativeCompanyChartData &data, const NativeCompanyGeometry &geometry, bool dark)
{
    const QList<std::optional<double>> &ema = data.emaValues();
    const QList<Bar> &bars = geometry.bars();
    if (ema.isEmpty() || bars.size() < ema.size())
        return;
    QPainterPath path;
    bool drawing = false;
    for (qsizetype i = std::max(geometry.start(), 0); i < geometry.end() && i < ema.size(); ++i) {
        if (!ema[i]) {
            drawing = false; // a missing price breaks the line
            continue;
        }
        const QPointF point(geometry.x(bars[i].time), geometry.y(*ema[i]));
        if (drawing)
            path.lineTo(point);
        else
            path.moveTo(point);
        drawing = true;
    }
    canvas.save();
    canvas.setPen(QPen(dark ? QColor(0xD6, 0xB7, 0x6B) : QColor(0x96, 0x73, 0x26), 1));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(path);
    canvas.restore();
}

void paintDashedOverlay(QPainter &canvas, const NativeCompanyGeometry &geometry, const QJsonObject &overlay, bool dark)
{
    const QJsonArray points = overlay.value(u"points").toArray();
    const QJsonObject first = points.first().toObject();
    const QJsonObject last = points.last().toObject();
    const bool horizontal = overlay.value(u"type").toString() == u"horizontal_line";
    const QPointF start(horizontal ? 0 : geometry.x(first.value(u"time").toDouble()),
                        geometry.y(first.value(u"price").toDouble()));
    const QPointF end(horizontal ? geometry.width() : geometry.x(last.value(u"time").toDouble()),
                      geometry.y(last.value(u"price").toDouble()));
    const auto clipped = clipNativeCompanySegment(start, end, QRectF(0, 0, geometry.width(), geometry.height()));
    if (!clipped)
        return;
    const QJsonObject properties = overlay.value(u"properties").toObject();
    const QJsonValue colour = properties.contains(u"linecolor") ? properties.value(u"linecolor") : properties.value(u"color");
    canvas.save();
    canvas.setPen(QPen(overlayInk(text(colour, QStringLiteral("#0a84ff")), dark),
                       number(properties.value(u"linewidth")).value_or(1), Qt::SolidLine, Qt::FlatCap));
    paintDashedSegment(canvas, clipped->first, clipped->second);
    canvas.restore();
}

// Labels of levels and toolkit marks that had to move away from their point keep a faint line to it.
void paintLeader(QPainter &canvas, const ChartAnnotation &annotation)
{
    const QString key = text(annotation.overlay.value(u"key"));
    if (!key.startsWith(u"toolkit:") && !key.startsWith(u"levels:"))
        return;
    const QRectF &box = annotation.bounds;
    const QPointF nearest(std::clamp(annotation.anchor.x(), box.left(), box.right()),
                          std::clamp(annotation.anchor.y(), box.top(), box.bottom()));
    const QPointF gap = nearest - annotation.anchor;
    if (!(std::hypot(gap.x(), gap.y()) > 7))
        return;
    canvas.save();
    canvas.setPen(QPen(withAlpha(annotation.color, 0.5), 0.7));
    canvas.drawLine(annotation.anchor, nearest);
    canvas.restore();
}

} // namespace

void paintNativeCompanyBackgrounds(QPainter &canvas, const NativeCompanyChartData &data, bool dark,
                                   const std::function<double(double)> &x, double plotHeight, double plotWidth)
{
    for (const QJsonObject &overlay : data.overlays()) {
        if (!isBackground(overlay))
            continue; // before its points are read: this runs on every paint
        const QList<QJsonObject> points = objects(overlay.value(u"points"));
        if (points.size() != 2)
            continue;
        double x1 = x(number(points.first().value(u"time")).value_or(0));
        double x2 = x(number(points.last().value(u"time")).value_or(0));
        if (x2 < 0 || x1 > plotWidth)
            continue;
        const QJsonObject properties = overlay.value(u"properties").toObject();
        const double transparency = number(properties.value(u"transparency")).value_or(90);
        x1 = std::clamp(x1, 0.0, plotWidth);
        x2 = std::clamp(x2, 0.0, plotWidth);
        const QColor fill = withAlpha(overlayInk(text(properties.value(u"backgroundColor"), QStringLiteral("#787b86")), dark),
                                      1 - transparency / 100);
        canvas.fillRect(QRectF(QPointF(x1, 0), QPointF(x2, plotHeight)).normalized(), fill);
    }
}

QList<QJsonObject> visibleNativeCompanyOverlays(const QList<QJsonObject> &overlays,
                                                const NativeCompanyVisibility &visibility)
{
    static const QRegularExpression eventHorizon(QStringLiteral("^event\\s+horizon\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression high(QStringLiteral("^PDH\\b"));
    static const QRegularExpression low(QStringLiteral("^PDL\\b"));
    QSet<QString> horizons;
    for (const QJsonObject &overlay : overlays) {
        const QString key = text(overlay.value(u"key"));
        if (key.startsWith(u"gaps:") && eventHorizon.match(text(overlay.value(u"text")).trimmed()).hasMatch())
            horizons.insert(baseKey(key));
    }
    QList<QJsonObject> shown;
    shown.reserve(overlays.size());
    for (const QJsonObject &overlay : overlays) {
        const QString key = text(overlay.value(u"key"));
        bool show = true;
        if (key.startsWith(u"structure:"))
            show = visibility.structure;
        else if (key.startsWith(u"sessions:"))
            show = visibility.sessions;
        else if (key.startsWith(u"levels:"))
            show = visibility.priorDay;
        else if (key.startsWith(u"gaps:"))
            show = horizons.contains(baseKey(key)) ? visibility.eventHorizon : visibility.openingGaps;
        if (!show)
            continue;
        const QJsonValue words = overlay.value(u"text");
        if (key.startsWith(u"levels:") && words.isString()) {
            QString spelled = words.toString();
            spelled.replace(high, QStringLiteral("Previous Day High"));
            spelled.replace(low, QStringLiteral("Previous Day Low"));
            if (spelled != words.toString()) {
                QJsonObject copy = overlay;
                copy.insert(QStringLiteral("text"), spelled);
                shown.append(copy);
                continue;
            }
        }
        shown.append(overlay);
    }
    return shown;
}

std::optional<std::pair<QPointF, QPointF>> clipNativeCompanySegment(QPointF start, QPointF end, const QRectF &rect)
{
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    if (!std::isfinite(start.x()) || !std::isfinite(start.y()) || !std::isfinite(end.x()) || !std::isfinite(end.y())
        || !std::isfinite(dx) || !std::isfinite(dy))
        return std::nullopt;
    double t0 = 0;
    double t1 = 1;
    const std::pair<double, double> sides[] = {{-dx, start.x() - rect.left()},
                                               {dx, rect.right() - start.x()},
                                               {-dy, start.y() - rect.top()},
                                               {dy, rect.bottom() - start.y()}};
    for (const auto &[p, q] : sides) {
        if (p == 0) {
            if (q < 0)
                return std::nullopt;
            continue;
        }
        const double r = q / p;
        if (p < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1)
            return std::nullopt;
    }
    const QPointF d(dx, dy);
    return std::pair{start + d * t0, start + d * t1};
}

QString nativeCompanyCountdown(double countdownAt, const std::optional<QDateTime> &now)
{
    double seconds = 0;
    if (now)
        seconds = std::ceil(countdownAt - double(now->toMSecsSinceEpoch()) / 1000);
    if (!(seconds >= 1) || seconds > 86400)
        return QString();
    const qint64 s = qint64(seconds);
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    return two(s / 3600) + u':' + two(s % 3600 / 60) + u':' + two(s % 60);
}

std::optional<QDateTime> nativeCompanyCountdownClock(bool realtimeAnalysis)
{
    if (!realtimeAnalysis)
        return std::nullopt;
    return DezTime::now();
}

// An answer's overlays as the chart draws them, for one visibility and theme: shown and not in the
// background, the countdowns' texts as of their last paint, and what each overlay draws, read out of
// its map once. Reading thousands of maps on every paint cost more than drawing them.
struct NativeCompanyPaintMemo {
    struct Step {
        enum class Action { shape, accelerator, dashed };
        Action action = Action::shape;
        qsizetype index = 0; // into overlays
        OverlayShape shape;
        std::optional<OverlayShape> arrowIcon; // an arrow without its own triangle
    };
    QList<QJsonObject> source; // the answer's overlays, kept so that their list is not reused
    NativeCompanyVisibility visibility;
    bool dark = false;
    QList<QJsonObject> overlays;
    QList<std::pair<qsizetype, double>> countdowns; // index into overlays, countdownAt
    bool countdownChangesSteps = false;              // a countdown may read as an accelerator
    QList<Step> steps;
};

namespace {

void prepareSteps(NativeCompanyPaintMemo &memo)
{
    QSet<QString> keys;
    QSet<QString> accelerators;
    for (const QJsonObject &overlay : std::as_const(memo.overlays)) {
        const QString key = text(overlay.value(u"key"));
        keys.insert(key);
        if (NativeAcceleratorCaption::read(overlay))
            accelerators.insert(key);
    }
    memo.steps.clear();
    memo.steps.reserve(memo.overlays.size());
    for (qsizetype i = 0; i < memo.overlays.size(); ++i) {
        const QJsonObject &overlay = memo.overlays[i];
        const QString key = text(overlay.value(u"key"));
        const QString type = text(overlay.value(u"type"));
        if (type == u"icon" && key.endsWith(u"triangle") && accelerators.contains(key.chopped(8)))
            continue;
        using Action = NativeCompanyPaintMemo::Step::Action;
        if (accelerators.contains(key)) {
            memo.steps.append({Action::accelerator, i, {}, std::nullopt});
            continue;
        }
        const bool dashed = (type == u"trend_line" || type == u"horizontal_line")
            && number(object(overlay.value(u"properties")).value(u"linestyle")) == 2.0
            && !objects(overlay.value(u"points")).isEmpty();
        NativeCompanyPaintMemo::Step step{dashed ? Action::dashed : Action::shape, i, {}, std::nullopt};
        if (!dashed)
            step.shape = prepareOverlay(overlay, memo.dark);
        if ((type == u"arrow_up" || type == u"arrow_down") && !keys.contains(key + u"triangle"))
            step.arrowIcon = prepareOverlay(
                QJsonObject{{QStringLiteral("type"), QStringLiteral("icon")},
                            {QStringLiteral("icon"), type == u"arrow_up" ? NativeCompanyChartData::kIconUp
                                                                        : NativeCompanyChartData::kIconDown},
                            {QStringLiteral("points"), overlay.value(u"points")},
                            {QStringLiteral("properties"), overlay.value(u"properties")}},
                memo.dark);
        if (step.action == Action::dashed || step.shape.kind != OverlayShape::Kind::none || step.arrowIcon)
            memo.steps.append(std::move(step));
    }
}

const NativeCompanyPaintMemo &paintMemo(const NativeCompanyChartData &data, const NativeCompanyVisibility &visibility,
                                        bool dark, const std::optional<QDateTime> &now)
{
    // A few answers are painted at a time (the chart, a replay): each is known by its overlay list,
    // which the memo holds, so the same list is the same answer.
    thread_local QList<NativeCompanyPaintMemo> memos;
    const auto sameAnswer = [&data](const NativeCompanyPaintMemo &m) {
        return m.source.constData() == data.overlays().constData() && m.source.size() == data.overlays().size();
    };
    const auto found = std::find_if(memos.begin(), memos.end(), sameAnswer);
    if (found != memos.end() && found != memos.begin())
        std::rotate(memos.begin(), found, found + 1); // the most recent first
    else if (found == memos.end()) {
        if (memos.size() >= 4)
            memos.removeLast();
        memos.prepend(NativeCompanyPaintMemo());
    }
    NativeCompanyPaintMemo &memo = memos.first();
    if (!sameAnswer(memo) || memo.visibility != visibility || memo.dark != dark) {
        memo = NativeCompanyPaintMemo();
        memo.source = data.overlays();
        memo.visibility = visibility;
        memo.dark = dark;
        for (QJsonObject overlay : visibleNativeCompanyOverlays(data.overlays(), visibility)) {
            if (isBackground(overlay))
                continue;
            const auto at = number(object(overlay.value(u"properties")).value(u"countdownAt"));
            if (at) {
                overlay.insert(QStringLiteral("text"), nativeCompanyCountdown(*at, now));
                memo.countdowns.append({memo.overlays.size(), *at});
                memo.countdownChangesSteps = memo.countdownChangesSteps || text(overlay.value(u"key")).startsWith(u"velmora");
            }
            memo.overlays.append(overlay);
        }
        prepareSteps(memo);
        return memo;
    }
    // Only the countdowns move with the clock.
    bool changed = false;
    for (const auto &[index, at] : std::as_const(memo.countdowns)) {
        const QString shown = nativeCompanyCountdown(at, now);
        if (memo.overlays[index].value(u"text") != QJsonValue(shown)) {
            memo.overlays[index].insert(QStringLiteral("text"), shown);
            changed = true;
        }
    }
    if (changed && memo.countdownChangesSteps)
        prepareSteps(memo);
    return memo;
}

} // namespace

void paintNativeCompanyData(QPainter &canvas, const NativeCompanyChartData &data, const NativeCompanyGeometry &geometry,
                            bool dark, const std::optional<QDateTime> &now, QList<QRectF> &placed, bool showLabels,
                            const NativeCompanyVisibility &visibility, ChartAnnotationCache *labels,
                            const std::optional<NativeViewLayoutKey> &mapping)
{
    paintAverage(canvas, data, geometry, dark);

    const NativeCompanyPaintMemo &memo = paintMemo(data, visibility, dark, now);
    const QList<QJsonObject> &overlays = memo.overlays;
    // The overlay map's own drawing, on this geometry's mappings (a painter copy of the geometry
    // would lose them).
    for (const NativeCompanyPaintMemo::Step &step : memo.steps) {
        switch (step.action) {
        case NativeCompanyPaintMemo::Step::Action::accelerator:
            paintChartAcceleratorMarker(canvas, geometry, overlays[step.index], dark);
            continue;
        case NativeCompanyPaintMemo::Step::Action::dashed:
            paintDashedOverlay(canvas, geometry, overlays[step.index], dark);
            break;
        case NativeCompanyPaintMemo::Step::Action::shape:
            paintOverlayShape(canvas, geometry, step.shape);
            break;
        }
        if (step.arrowIcon)
            paintOverlayShape(canvas, geometry, *step.arrowIcon);
    }

    if (showLabels) {
        const QList<ChartAnnotation> annotations = labels
            ? labels->annotations(geometry, overlays, dark, {}, kFont, {}, mapping)
            : chartAnnotations(geometry, overlays, dark, {}, kFont);
        for (const ChartAnnotation &annotation : annotations) {
            paintLeader(canvas, annotation);
            annotation.paint(canvas);
        }
    }

    const QRectF plot(0, 0, geometry.width(), geometry.height());
    const auto x = [&geometry](double time) { return geometry.x(time); };
    const auto y = [&geometry](double price) { return geometry.y(price); };
    for (const NativeOrderBlock &block : data.orderBlocks())
        paintNativeOrderBlock(canvas, block, plot, dark, placed, showLabels, x, y);
}

} // namespace dez
