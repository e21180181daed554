#include "kelvaro_workspace/ui/research/custom_dez_pane.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/overlay_drawing.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace dez {

namespace {

constexpr double kLabelStrip = 64;
constexpr double kTextSize = 10;

QFont paneFont()
{
    QFont font = QFont(textFontFamily());
    setLogicalPixelSize(font, kTextSize);
    return font;
}

// The pane's values that have both a time and a value, as (time, value).
QList<QPointF> studyValues(const QJsonObject &pane)
{
    QList<QPointF> values;
    for (const QJsonObject &item : objects(pane.value(u"values"))) {
        const auto time = number(item.value(u"time"));
        const auto value = number(item.value(u"value"));
        if (time && value)
            values.append(QPointF(*time, *value));
    }
    return values;
}

QColor studyColour(const QJsonObject &pane)
{
    return overlayColor(textValue(pane.value(u"color"), QStringLiteral("#2864ed")));
}

// The values on show, as (x in the plot, value).
QList<QPointF> studyPoints(QSizeF size, const QList<QPointF> &values, const QList<Bar> &bars, double visibleCount,
                           double rightOffset)
{
    const ChartGeometry geometry(bars, size, visibleCount, rightOffset);
    const double plotWidth = std::max(size.width() - kLabelStrip, 1.0);
    QList<QPointF> points;
    for (const QPointF &value : values) {
        const double x = geometry.x(value.x());
        if (x >= 0 && x <= plotWidth)
            points.append(QPointF(x, value.y()));
    }
    return points;
}

void paintStudyPoints(QPainter &canvas, QSizeF size, const QList<QPointF> &points, const QColor &colour, bool dark)
{
    const double w = size.width();
    const double h = size.height();
    const double plotWidth = std::max(w - kLabelStrip, 1.0);
    const QColor ink = dark ? QColor(0x9E, 0xAF, 0xC9) : QColor(0x70, 0x83, 0x9F);
    const QFont font = nativeChartFont(kTextSize);
    if (points.isEmpty()) {
        paintNativeChartText(canvas, QStringLiteral("No computed values in this visible period."), QPointF(8, 25), font,
                             ink, w);
        return;
    }
    double lo = points.first().y();
    double hi = lo;
    for (const QPointF &p : points) {
        lo = std::min(lo, p.y());
        hi = std::max(hi, p.y());
    }
    const double range = std::max(hi - lo, 0.00000001);
    const double g = std::max(h - 20, 1.0);
    const auto y = [hi, range, g](double v) { return (hi - v) / range * g + 8; };

    canvas.save();
    QColor guide = ink;
    guide.setAlphaF(0.12f);
    canvas.setPen(QPen(guide, 1));
    canvas.drawLine(QPointF(0, 8), QPointF(plotWidth, 8));
    canvas.drawLine(QPointF(0, g + 8), QPointF(plotWidth, g + 8));
    canvas.restore();

    QPainterPath line;
    line.moveTo(points.first().x(), y(points.first().y()));
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(points[i].x(), y(points[i].y()));
    canvas.save();
    canvas.setClipRect(QRectF(0, 0, plotWidth, h));
    canvas.setBrush(Qt::NoBrush);
    canvas.setPen(QPen(colour, 1.5));
    canvas.drawPath(line);
    canvas.restore();

    paintNativeChartText(canvas, QString::number(hi, 'f', 3), QPointF(plotWidth + 5, 3), font, ink, w);
    paintNativeChartText(canvas, QString::number(lo, 'f', 3), QPointF(plotWidth + 5, g + 1), font, ink, w);
}

} // namespace

void paintProtectedStudyPlot(QPainter &canvas, QSizeF size, const QJsonObject &pane, const QList<Bar> &bars,
                             double visibleCount, double rightOffset, bool dark)
{
    paintStudyPoints(canvas, size, studyPoints(size, studyValues(pane), bars, visibleCount, rightOffset),
                     studyColour(pane), dark);
}

// What the plot draws: an answer that leaves it the same (new candles at the same times, the same
// view) draws nothing again.
struct ProtectedStudyPane::PlotShape {
    QSize size;
    QList<QPointF> points;
    QColor colour;
    bool dark = false;
    bool operator==(const PlotShape &) const = default;
};

class ProtectedStudyPane::Plot : public QWidget {
public:
    explicit Plot(ProtectedStudyPane *pane)
        : QWidget(pane)
        , m_pane(pane)
    {
    }

    // What its last paint drew.
    std::optional<PlotShape> painted;

protected:
    void paintEvent(QPaintEvent *) override
    {
        PlotShape shape = m_pane->plotShape();
        QPainter canvas(this);
        canvas.setRenderHint(QPainter::Antialiasing);
        paintStudyPoints(canvas, size(), shape.points, shape.colour, shape.dark);
        painted = std::move(shape);
    }

private:
    ProtectedStudyPane *m_pane;
};

ProtectedStudyPane::PlotShape ProtectedStudyPane::plotShape() const
{
    const QSizeF size(m_plot->size());
    return PlotShape{m_plot->size(), studyPoints(size, m_values, m_bars, m_visibleCount, m_rightOffset), m_colour,
                     m_dark};
}

QWidget *ProtectedStudyPane::plot() const
{
    return m_plot;
}

void ProtectedStudyPane::replot()
{
    if (!m_plot->painted || *m_plot->painted != plotShape())
        m_plot->update();
}

ProtectedStudyPane::ProtectedStudyPane(QWidget *parent)
    : QWidget(parent)
    , m_choice(new QComboBox(this))
    , m_note(new QLabel(QStringLiteral("Independent · closed bars"), this))
    , m_plot(new Plot(this))
{
    setFixedHeight(kHeight);
    m_choice->setFrame(false);
    m_choice->setFont(paneFont());
    m_note->setFont(paneFont());
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_choice, 1);
    row->addSpacing(8);
    row->addWidget(m_note);
    row->addSpacing(8);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    column->addWidget(m_plot, 1);
    // Only a member's choice reports; filling the list does not.
    connect(m_choice, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || !onSelect)
            return;
        onSelect(m_choice->itemData(index).toString());
    });
    rebuild();
}

void ProtectedStudyPane::setPanes(QList<QJsonObject> panes)
{
    m_panes = std::move(panes);
    rebuild();
}

void ProtectedStudyPane::setBars(QList<Bar> bars)
{
    m_bars = std::move(bars);
    replot();
}

void ProtectedStudyPane::setView(double visibleCount, double rightOffset)
{
    m_visibleCount = visibleCount;
    m_rightOffset = rightOffset;
    replot();
}

void ProtectedStudyPane::setDark(bool dark)
{
    m_dark = dark;
    rebuild();
}

void ProtectedStudyPane::setSelectedId(QString id)
{
    m_selectedId = std::move(id);
    rebuild();
}

QJsonObject ProtectedStudyPane::shownPane() const
{
    for (const QJsonObject &pane : m_panes) {
        if (textValue(pane.value(u"id")) == m_selectedId)
            return pane;
    }
    return m_panes.isEmpty() ? QJsonObject() : m_panes.constFirst();
}

void ProtectedStudyPane::rebuild()
{
    // A pane of its own window is shown by whoever made it; a child follows its panes.
    if (m_panes.isEmpty())
        hide();
    else if (parentWidget())
        show();
    // A compact choice without frame or underline, in the theme's text colour.
    // Styled again only for another colour: each style sheet set polishes the list and note anew.
    const QString text = dezTheme(m_dark).textColour().name(QColor::HexArgb);
    if (text != m_styledText) {
        m_styledText = text;
        m_choice->setStyleSheet(
            QStringLiteral("QComboBox { color: %1; background: transparent; border: none; padding: 2px 4px; }").arg(text));
        m_note->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(text));
    }
    const QSignalBlocker quiet(m_choice);
    m_choice->clear();
    const QFontMetrics metrics(paneFont());
    int shown = -1;
    for (qsizetype i = 0; i < m_panes.size(); ++i) {
        const QString id = textValue(m_panes[i].value(u"id"));
        if (shown < 0 && id == m_selectedId)
            shown = int(i);
        m_choice->addItem(metrics.elidedText(textValue(m_panes[i].value(u"name")), Qt::ElideRight, 320), id);
    }
    m_choice->setCurrentIndex(m_panes.isEmpty() ? -1 : std::max(shown, 0));
    const QJsonObject pane = shownPane();
    m_values = studyValues(pane);
    m_colour = studyColour(pane);
    replot();
}

} // namespace dez

#include "moc_custom_dez_pane.cpp"
