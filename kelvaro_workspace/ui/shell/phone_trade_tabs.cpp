/*
 * Draws a capsule-shaped row of three segments and reports taps on them through a callback. The
 * selection is fixed at construction: a tap does not move it, it only tells the owner. When the
 * previous index is passed in, a short animation hands the fill over from the old segment to the
 * new one, with each step setting both shares and repainting.
 */
#include "kelvaro_workspace/ui/shell/phone_trade_tabs.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace dez {

namespace {

const QColor kSegmentFill = QColor::fromRgba(0xFF2864ED);

// Selection and fill are kept apart: m_selected decides the text's weight and colour at once,
// while m_fill may still be fading in.
class TradeSegment : public QAbstractButton {
public:
    TradeSegment(const QString &label, bool selected, QWidget *parent)
        : QAbstractButton(parent)
        , m_selected(selected)
    {
        setText(label);
        setObjectName(QStringLiteral("phone-trade-tab-") + label);
        setCheckable(true);
        setChecked(selected); // tells assistive technology which one is selected
        setFixedHeight(34);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DezTheme &theme = dezThemeOf(this);
        if (m_fill > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 17, 17); // a 25 px radius on a 34 px segment draws as a capsule
            QColor fill = kSegmentFill;
            // Replaces the constant's full alpha, so the value must stay within 0 to 1.
            fill.setAlphaF(m_fill);
            painter.fillPath(path, fill);
        }
        QFont font = theme.text(TextRole::labelLarge).font();
        font.setPixelSize(12);
        font.setWeight(m_selected ? QFont::Bold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(m_selected ? QColor(Qt::white) : theme.mutedColour());
        // The 8 px leave 4 px free on each side of the centred label.
        const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 8);
        painter.drawText(rect(), Qt::AlignCenter, shown);
    }
    // A tap on the selected segment keeps it selected.
    void nextCheckState() override { setChecked(m_selected); }

public:
    bool selected() const { return m_selected; }
    // The fill's share: 1 for a segment filled, 0 for one not.
    void setFill(double fill)
    {
        m_fill = fill;
        update();
    }

private:
    bool m_selected;
    double m_fill = 0;
};

} // namespace

PhoneTradeTabs::PhoneTradeTabs(int index, std::function<void(int)> onSelect, QWidget *parent, int from)
    : QWidget(parent)
    , m_index(index)
    , m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("phone-trade-tabs"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    const QStringList labels{QStringLiteral("Open trades"), QStringLiteral("History"), QStringLiteral("Stats")};
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new TradeSegment(labels[i], i == index, this);
        connect(segment, &QAbstractButton::clicked, this, [this, i] {
            // Feedback is given only for a change, but the callback runs for a tap on the selected
            // segment too.
            if (i != m_index)
                kitSelectionClick();
            if (m_onSelect)
                m_onSelect(i);
        });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
    // Captured by value because the animation calls it after the constructor has returned. At t =
    // 0.25 the new segment has 0.25 of the fill, the old one 0.75 and the third 0. The cast holds
    // because m_segments receives nothing but TradeSegment objects.
    const auto paintFill = [this, index, from](double t) {
        m_fill = t;
        for (int i = 0; i < m_segments.size(); ++i)
            static_cast<TradeSegment *>(m_segments[i])->setFill(i == index ? t : i == from ? 1 - t : 0);
    };
    // With no earlier segment, the same segment or reduced motion, the fill is put in place at
    // once.
    if (from < 0 || from == index || platformAccessibility().reducedMotion) {
        paintFill(1);
        return;
    }
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [paintFill](const QVariant &t) { paintFill(t.toDouble()); });
    // Set before the start, so the first paint shows the fill still on the old segment.
    paintFill(0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PhoneTradeTabs::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset keeps the 1 px outline sharp and inside the widget. At the natural
    // height of 42 (34 plus two 4 px margins), 21 rounds the ends fully.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 21, 21);
    painter.fillPath(path, theme.surface());
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.drawPath(path);
}

} // namespace dez

#include "moc_phone_trade_tabs.cpp"
