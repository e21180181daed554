#include "kelvaro_workspace/ui/shell/phone_trade_tabs.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace dez {

namespace {

const QColor kSegmentFill = QColor::fromRgba(0xFF2864ED);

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
        if (m_selected) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 17, 17); // a 25 px radius on a 34 px segment draws as a capsule
            painter.fillPath(path, kSegmentFill);
        }
        QFont font = theme.text(TextRole::labelLarge).font();
        font.setPixelSize(12);
        font.setWeight(m_selected ? QFont::Bold : QFont::Medium);
        painter.setFont(font);
        painter.setPen(m_selected ? QColor(Qt::white) : theme.mutedColour());
        const QString shown = QFontMetrics(font).elidedText(text(), Qt::ElideRight, width() - 8);
        painter.drawText(rect(), Qt::AlignCenter, shown);
    }
    // A tap on the selected segment keeps it selected.
    void nextCheckState() override { setChecked(m_selected); }

private:
    bool m_selected;
};

} // namespace

PhoneTradeTabs::PhoneTradeTabs(int index, std::function<void(int)> onSelect, QWidget *parent)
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
            if (m_onSelect)
                m_onSelect(i);
        });
        row->addWidget(segment, 1);
        m_segments.append(segment);
    }
}

void PhoneTradeTabs::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 21, 21);
    painter.fillPath(path, theme.surface());
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.drawPath(path);
}

} // namespace dez

#include "moc_phone_trade_tabs.cpp"
