/*
 * Builds the kit's metric displays: a grid of cards whose column count follows width and text
 * scale, a single tile, and the tinted icon chip that both put beside their label. The grid
 * creates its cards once, in the constructor, and gives RowsLayout a planner that places those
 * same cards for whatever width it is asked about. Its height and size hint come from that layout
 * too. The tile's fill and border are looked up during painting, so they follow the theme then in
 * force.
 */
#include "kelvaro_workspace/ui/kit/metric_grid.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

// The text scale is tested before the wide case, so a grid 1000 wide at scale 1.6 still gets one
// column. The limits themselves are inclusive: width 310 at scale 1.5 gets two.
int metricGridColumns(double width, double textScale)
{
    if (textScale > 1.5 || width < 310)
        return 1;
    if (width >= 720)
        return 4;
    return 2;
}

IconChip::IconChip(char32_t icon, QColor colour, double fillOpacity, double side, double iconSize, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_colour(colour)
    , m_fillOpacity(fillOpacity)
    , m_iconSize(iconSize)
{
    setFixedSize(int(side), int(side));
}

QColor IconChip::iconColour() const
{
    // Only the glyph goes through dezTone; the fill behind it uses the chip's colour as given,
    // thinned by the fill opacity.
    return dezTone(this, m_colour);
}

void IconChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_colour, m_fillOpacity));
    p.drawRoundedRect(rect(), 8, 8);
    paintGlyph(p, rect(), m_icon, m_iconSize, iconColour());
}

MetricGrid::MetricGrid(const QList<Metric> &metrics, QWidget *parent)
    : QWidget(parent)
{
    m_layout = new RowsLayout(this);
    for (const Metric &metric : metrics) {
        // Without a colour of its own a metric gets blue for its chip and card accent, but its
        // value text is left uncoloured.
        const QColor colour = metric.color.value_or(argb(tone::accentBlue));
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(new IconChip(metric.icon, colour, 0.12));
        auto *label = new DezText(metric.label, TextStyle{11, 600, 0, 0, true});
        label->setFit(DezText::Fit::elide);
        top->addWidget(label, 1);
        column->addLayout(top);
        auto *value = new DezText(metric.value, TextStyle{22, 700});
        value->setObjectName(QStringLiteral("metric-value"));
        value->setFit(DezText::Fit::shrink);
        if (metric.color)
            value->setColour(*metric.color, true);
        column->addWidget(value);
        auto *card = new GlassCard(body);
        card->setPadding(16);
        card->setAccent(colour);
        m_cards << card;
        m_layout->addWidget(card);
    }
    // The planner reads m_cards and the text scale when it is called, not when it is set, so a
    // later plan picks up a changed scale. It captures this, which owns the layout.
    m_layout->setPlanner([this](double width) {
        QList<LayoutRow> rows;
        const int columns = columnsFor(width);
        // The gaps are taken off before dividing. Width 400 gives two columns with one gap, so a
        // cell is (400 - 12) / 2 = 194 and the second starts at 206; width 720 gives (720 - 36) /
        // 4 = 171.
        const double cell = (width - (columns - 1) * 12.0) / columns;
        // A last row that is not full keeps the same cell width, as if empty cells completed it.
        for (int i = 0; i < m_cards.size(); i += columns) {
            LayoutRow row;
            row.gapBefore = i == 0 ? 0 : 12;
            row.equalHeights = true;
            // The second bound ends a short last row: five cards in two columns make rows starting
            // at 0, 2 and 4, the last with one card.
            for (int c = 0; c < columns && i + c < m_cards.size(); ++c)
                row.cells << RowCell{m_cards[i + c], c * (cell + 12), cell};
            rows << row;
        }
        return rows;
    });
    // Fewer columns mean more rows, so the height has to be worked out from the width; the policy
    // tells parent layouts so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int MetricGrid::columnsFor(double width) const
{
    return metricGridColumns(width, platformAccessibility().textScale);
}

int MetricGrid::heightForWidth(int width) const
{
    return m_layout->heightForWidth(width);
}

QSize MetricGrid::sizeHint() const
{
    return m_layout->sizeHint();
}

TavioMetricTile::TavioMetricTile(const QString &label, const QString &value, const QString &note, char32_t icon, QColor tone,
                                 QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_tone(tone)
{
    const bool desktop = nativeDesktop();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new IconChip(icon, tone, 0.10));
    auto *labelText = new DezText(label.toUpper(), TextStyle{10, 500, 0.8, 0, true});
    labelText->setFit(DezText::Fit::elide);
    top->addWidget(labelText, 1);
    column->addLayout(top);
    auto *valueRow = new QHBoxLayout;
    m_value = new DezText(value, TextStyle{26, desktop ? 500 : 700, desktop ? 0.0 : -0.6});
    m_value->setFit(DezText::Fit::shrink);
    // The value is coloured only when the tone is exactly the gain or loss colour. The comparison
    // covers alpha too, so a translucent version of either does not count. Before the double
    // colon, tone names the namespace, not the parameter.
    const bool signedTone = tone.rgba() == tone::gainGreen || tone.rgba() == tone::lossRed;
    if (signedTone)
        m_value->setColour(tone, true);
    valueRow->addWidget(m_value, 1);
    // The trailing widget has no stretch, so the value takes the width left over. Adding it to the
    // layout makes the tile its parent.
    if (trailing)
        valueRow->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(valueRow);
    auto *noteText = new DezText(note, TextRole::bodySmall);
    noteText->setSize(10);
    column->addWidget(noteText);
}

double TavioMetricTile::radius() const
{
    return nativeDesktop() ? 8 : 22;
}

QColor TavioMetricTile::fill() const
{
    const DezTheme &theme = dezThemeOf(this);
    if (!nativeDesktop())
        return theme.surface();
    // The light desktop fill is translucent, so what lies behind the tile shows through it, unlike
    // the dark one.
    return theme.dark ? argb(0xFF131519) : withOpacity(Qt::white, 0.72);
}

QColor TavioMetricTile::border() const
{
    const DezTheme &theme = dezThemeOf(this);
    if (!nativeDesktop())
        return theme.outlineColour();
    return argb(theme.dark ? 0xFF2A2E39 : 0xFFE0E3EB);
}

void TavioMetricTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(border(), 1));
    p.setBrush(fill());
    const double r = radius();
    // A one-pixel pen is centred on its path, so the half-pixel inset keeps the whole border
    // inside the widget and on pixel lines.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

} // namespace dez

#include "moc_metric_grid.cpp"
