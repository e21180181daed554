/*
 * Draws a rounded frame holding one button per review window and hands each press to a callback. A
 * press alone changes nothing in the bar: the owner decides and answers with setPeriod, which
 * stores the period and restyles the buttons. The constructor creates the buttons in the order of
 * one constant array, and restyle uses the same order to find the chosen one by its index.
 */
#include "kelvaro_workspace/ui/calendar/review_period_bar.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace dez {

namespace {
// The order here is the order on screen and also the index into m_buttons. A further entry needs a
// label in reviewPeriodLabel and a new button count in sizeHint, which multiplies by a fixed 4.
constexpr ReviewPeriod kPeriods[] = {ReviewPeriod::today, ReviewPeriod::week, ReviewPeriod::month, ReviewPeriod::year};
constexpr int kCompactButton = 92;
constexpr int kInset = 4;
} // namespace

QString reviewPeriodLabel(ReviewPeriod period)
{
    switch (period) {
    case ReviewPeriod::today:
        return QStringLiteral("Today");
    case ReviewPeriod::week:
        return QStringLiteral("Week");
    case ReviewPeriod::month:
        return QStringLiteral("Month");
    case ReviewPeriod::year:
        return QStringLiteral("Year");
    }
    // Reached only by a value outside the four cases, which gets an empty label.
    return QString();
}

ReviewPeriodBar::ReviewPeriodBar(ReviewPeriod period, std::function<void(ReviewPeriod)> onChanged, bool compact,
                                 QWidget *parent)
    : QWidget(parent)
    , m_period(period)
    , m_onChanged(std::move(onChanged))
    , m_compact(compact)
{
    setObjectName(QStringLiteral("review-period-bar"));
    auto *row = new QHBoxLayout(this);
    // The 1 px border lies inside the 4 px between frame and buttons' edge plus the border.
    row->setContentsMargins(kInset + 1, kInset + 1, kInset + 1, kInset + 1);
    row->setSpacing(0);
    for (ReviewPeriod each : kPeriods) {
        QPushButton *b = button(each);
        m_buttons.append(b);
        row->addWidget(b, compact ? 0 : 1);
    }
    // Compact buttons have a fixed width, so the bar keeps its own width too; otherwise the bar
    // and its buttons share out whatever width the page gives.
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
}

QPushButton *ReviewPeriodBar::button(ReviewPeriod period)
{
    auto *b = new QPushButton(reviewPeriodLabel(period), this);
    b->setObjectName(QStringLiteral("review-period-") + reviewPeriodName(period));
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(32);
    if (m_compact)
        b->setFixedWidth(kCompactButton);
    else
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The period is captured by value and the bar is the context object, so the connection ends
    // with the bar. The callback may be empty, hence the check at each click.
    connect(b, &QPushButton::clicked, this, [this, period] {
        if (m_onChanged)
            m_onChanged(period);
    });
    return b;
}

void ReviewPeriodBar::setPeriod(ReviewPeriod period)
{
    // The callback is not run from here, so the owner can call this from inside that callback
    // without a loop.
    m_period = period;
    restyle();
}

void ReviewPeriodBar::restyle()
{
    // The muted colour is written into the style sheet as text, so it is the one the theme has at
    // this call.
    const DezTheme &theme = dezThemeOf(this);
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton *b = m_buttons.at(i);
        const bool chosen = kPeriods[i] == m_period;
        b->setProperty("selected", chosen);
        // Colour alone says nothing to a screen reader, so the choice is also put into words.
        b->setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
        b->setStyleSheet(chosen ? QStringLiteral("QPushButton{background:#2864ED;color:white;border:none;border-radius:16px;"
                                                 "padding:0 4px;font-size:12px;}")
                                : QStringLiteral("QPushButton{background:transparent;color:%1;border:none;border-radius:16px;"
                                                 "padding:0 4px;font-size:12px;}")
                                      .arg(theme.mutedColour().name()));
    }
}

QSize ReviewPeriodBar::sizeHint() const
{
    // 32 for a button plus 5 above and 5 below gives 42. The compact width is 4 * 92 + 10 = 378.
    const int height = 32 + 2 * (kInset + 1);
    if (m_compact)
        return QSize(4 * kCompactButton + 2 * (kInset + 1), height);
    return QSize(QWidget::sizeHint().width(), height);
}

void ReviewPeriodBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue = argb(tone::accentBlue);
    p.setPen(QPen(withOpacity(blue, 0.45), 1));
    p.setBrush(withOpacity(blue, 0.025));
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the border inside the
    // widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // At a height of 42 the frame is 41 high and the radius 20.5, which makes full half circles;
    // the cap of 30 counts only for frames higher than 60.
    const double radius = std::min(30.0, frame.height() / 2);
    p.drawRoundedRect(frame, radius, radius);
}

} // namespace dez

#include "moc_review_period_bar.cpp"
