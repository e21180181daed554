/*
 * Builds a trader card as one column: a note or the sharing control on top, then a waiting card,
 * an empty-month card or a grid of panels, and the badges at the foot. Small free functions each
 * turn the card's data into one panel, and the constructor lists them as makers. A staged card
 * runs the makers of the first row at once and keeps the rest in m_later; the first paint starts
 * the steps that add them to the same grid. setSharing and setBadges change a part later, either
 * in place or through replace and showMadeParts, which swap old and new without a gap in a shown
 * card. The published flag chooses between wording for the owner and for other members.
 */
#include "kelvaro_workspace/ui/social/trader_card_view.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/social/profile_head_rules.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace dez {

namespace {

using namespace trader_card_texts;

constexpr char32_t kLockGlyph = 0xE897;     // lock
constexpr char32_t kVerifiedGlyph = 0xEF76; // verified
constexpr char32_t kChartGlyph = 0xE6E1;    // show_chart
// Also the number of panels added in each later step. In a narrower card a batch of three
// therefore covers more than one row.
constexpr qsizetype kFirstRow = 3;          // the panels of one row at the widest

// Dates are written in English whatever the system's language is, to match the fixed English
// sentences around them.
const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QString monthText(const TraderCard &card)
{
    return english().toString(card.month(), QStringLiteral("MMMM yyyy"));
}

// The label has no parent yet; the layout it is added to gives it one. An empty key leaves it
// unnamed, while a key makes it findable, as retellBadges finds the headline.
DezText *text(const QString &value, TextStyle style, FeedTone tone, const QString &key = {})
{
    auto *label = new DezText(value, style);
    if (!key.isEmpty())
        label->setObjectName(key);
    setFeedTone(label, tone);
    return label;
}

DezText *footer(const QString &value)
{
    return text(value, TextStyle{12, 400}, FeedTone::muted, QStringLiteral("trader-card-footer"));
}

// When the row is too narrow the label gives way: it may shrink to nothing and be elided, while
// the figure's minimum width is that of its whole text.
QWidget *fact(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    auto *name = text(label, TextStyle{13, 400}, FeedTone::muted);
    name->setFit(DezText::Fit::elide);
    name->setMinimumWidth(0);
    box->addWidget(name, 1);
    auto *figure = text(value, TextStyle{13, 600}, FeedTone::ink, QStringLiteral("trader-card-fact"));
    figure->setFit(DezText::Fit::elide);
    figure->setMinimumWidth(figure->sizeHint().width());
    box->addWidget(figure, 0, Qt::AlignRight);
    return row;
}

// A missing value and an exact zero are both plain ink, so that only a real gain or loss is
// coloured.
FeedTone resultTone(std::optional<double> value)
{
    if (!value || *value == 0)
        return FeedTone::ink;
    return *value > 0 ? FeedTone::win : FeedTone::loss;
}

// A card of the grid: overline title with an optional link, headline, body.
QWidget *panel(const QString &key, const QString &title, const QString &headline, const QList<QWidget *> &body,
               QWidget *link = nullptr)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(new Eyebrow(title), 1);
    if (link)
        top->addWidget(link, 0, Qt::AlignRight);
    column->addLayout(top);
    column->addWidget(text(headline, TextStyle{15, 600}, FeedTone::ink, QStringLiteral("trader-card-headline")));
    for (QWidget *part : body)
        column->addWidget(part);
    // Takes the spare height when a panel is made as tall as a taller neighbour, so its content
    // stays together at the top.
    column->addStretch(1);
    auto *card = new GlassCard(content);
    // The name is prefix and key, and panels() reads the key back from it. A new key must be added
    // to the list there to be reported.
    card->setObjectName(QStringLiteral("trader-card-") + key);
    card->setPadding(18);
    card->setRadius(8);
    return card;
}

// Rows of three, two or one panel by the width, 16 apart both ways, each as tall as its row's
// tallest; a last row that is not full keeps its empty slots. The panels are the grid's items in
// the order added, so that panels added later join the plan.
QWidget *cardRows(const QList<QWidget *> &panels)
{
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("trader-card-rows"));
    // It paints nothing of its own and grows at its foot as rows join: only what a growth
    // uncovers is painted, not the rows above it again.
    grid->setAttribute(Qt::WA_StaticContents);
    auto *rows = new RowsLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    for (QWidget *p : panels)
        rows->addWidget(p);
    // The page around asks its height at a few widths many times in a pass: each keeps its plan.
    rows->setKeepsHeights(true);
    // The planner asks the layout for its items at each run and captures no list, which is how
    // panels from addLater find their place. At a width of 800 there are two columns: each cell is
    // (800 - 16) / 2 = 392 wide and the second starts at 408. Seven panels then make four rows,
    // the last with one cell that keeps its width of 392.
    rows->setPlanner([rows](double width) {
        constexpr double gap = 16;
        const int n = TraderCardView::columnsFor(width);
        const double cell = (width - gap * (n - 1)) / n;
        const int count = rows->count();
        QList<LayoutRow> plan;
        for (int i = 0; i < count; i += n) {
            LayoutRow row{{}, i == 0 ? 0.0 : gap, n > 1};
            for (int j = 0; j < n && i + j < count; ++j)
                row.cells.append({rows->itemAt(i + j)->widget(), double(j) * (cell + gap), cell});
            plan.append(row);
        }
        return plan;
    });
    return grid;
}

// A ring filled by a fraction from 0 to 1 with a text in its middle. The two come in separately,
// so an unknown rate can show its own text over an empty ring.
class Ring : public QWidget {
public:
    Ring(double value, const QString &label)
        : m_value(value)
    {
        setObjectName(QStringLiteral("trader-card-ring"));
        setFixedSize(104, 104);
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        auto *centre = text(label, TextStyle{22, 700}, FeedTone::ink, QStringLiteral("trader-card-win-rate"));
        centre->setFit(DezText::Fit::shrink);
        centre->setAlignment(Qt::AlignCenter);
        box->addWidget(centre, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Drawn in by 5, half of the pen's width of 10, so that the stroke stays inside the
        // widget's square.
        const QRectF circle = QRectF(rect()).adjusted(5, 5, -5, -5);
        QPen pen(feedColour(this, FeedTone::line), 10, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawEllipse(circle);
        const double value = std::clamp(m_value, 0.0, 1.0);
        // Nothing is drawn for zero, since the round caps would leave a dot even on an arc of no
        // length. A value of 0.25 starts at 1440 sixteenths, twelve o'clock, and spans -1440,
        // which is clockwise to three o'clock.
        if (m_value > 0) {
            pen.setColor(feedColour(this, FeedTone::win));
            p.setPen(pen);
            // Qt's angles run counter-clockwise from three o'clock in sixteenths of a degree.
            p.drawArc(circle, 90 * 16, -int(std::round(value * 360 * 16)));
        }
    }

private:
    double m_value;
};

// The month's result as a line with a light fill towards the zero line. The shape is worked out
// from the current size at each paint, so a resize needs no handling of its own.
class Spark : public QWidget {
public:
    Spark(QList<double> values, FeedTone tone)
        : m_values(std::move(values))
        , m_tone(tone)
    {
        setObjectName(QStringLiteral("trader-card-spark"));
        setFixedHeight(96);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const SparkShape shape = SparkShape::of(m_values, QSizeF(size()));
        const QColor colour = feedColour(this, m_tone);
        // The zero line is painted before the check for points, so it stands even when there is no
        // curve to draw.
        p.fillRect(QRectF(0, shape.zeroY - 0.5, width(), 1), feedColour(this, FeedTone::line));
        if (shape.points.isEmpty())
            return;
        QPainterPath line(shape.points.first());
        for (qsizetype i = 1; i < shape.points.size(); ++i)
            line.lineTo(shape.points[i]);
        // The area is the line itself, carried on down to the zero line under the last point, back
        // to under the first point and closed. Stretches above and below zero are thus both filled
        // towards zero.
        QPainterPath area = line;
        area.lineTo(shape.points.last().x(), shape.zeroY);
        area.lineTo(shape.points.first().x(), shape.zeroY);
        area.closeSubpath();
        p.fillPath(area, withOpacity(colour, 0.10));
        p.strokePath(line, QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(width(), shape.points.last().y()), 3.5, 3.5);
    }

private:
    QList<double> m_values;
    FeedTone m_tone;
};

// One bar per entry that traderHourBars gives back. Bars with an opacity are accent coloured at
// that strength; those without one take the neutral line colour.
class HourBars : public QWidget {
public:
    explicit HourBars(QList<int> counts)
        : m_counts(std::move(counts))
    {
        setObjectName(QStringLiteral("trader-card-hour-bars"));
        setFixedHeight(84);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QColor colour = feedColour(this, FeedTone::accent);
        const QColor empty = feedColour(this, FeedTone::line);
        for (const HourBar &bar : traderHourBars(m_counts, QSizeF(size()))) {
            p.setBrush(bar.opacity ? withOpacity(colour, *bar.opacity) : empty);
            p.drawRoundedRect(bar.rect, 2, 2);
        }
    }

private:
    QList<int> m_counts;
};

QWidget *winRatePanel(const TraderCard &card)
{
    // The rate is in percent, and the ring wants a fraction: 62.5 becomes 0.625. Without a rate
    // the ring gets 0 and draws no arc, and the text is left to profilePercent.
    const auto rate = card.winRate();
    auto *top = new QWidget;
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addWidget(new Ring(rate ? *rate / 100 : 0, profilePercent(rate)));
    auto *facts = new QVBoxLayout;
    facts->setSpacing(6);
    facts->addWidget(fact(QStringLiteral("Won"), QString::number(card.winners())));
    facts->addWidget(fact(QStringLiteral("Lost"), QString::number(card.losers())));
    const auto factor = card.profitFactor();
    facts->addWidget(fact(QStringLiteral("Profit factor"), factor ? QString::number(*factor, 'f', 2) : QStringLiteral("—")));
    const auto payoff = card.payoff();
    facts->addWidget(fact(QStringLiteral("Average win to loss"), payoff ? QString::number(*payoff, 'f', 1) + u'×' : QStringLiteral("—")));
    row->addLayout(facts, 1);
    // Closed trades that neither won nor lost, such as 1 when 10 trades hold 6 winners and 3
    // losers. They get a neutral part of the split bar, and when there are none the part is left
    // out.
    const int neither = card.trades() - card.winners() - card.losers();
    QList<FeedSplitBar::Part> parts{{FeedTone::win, double(card.winners())}, {FeedTone::loss, double(card.losers())}};
    if (neither > 0 || card.trades() == 0)
        parts.append({FeedTone::line, double(std::max(1, neither))});
    auto *split = new FeedSplitBar(parts, 6);
    split->setObjectName(QStringLiteral("trader-card-win-split"));
    return panel(QStringLiteral("win-rate"), QStringLiteral("Win rate"), winRateHeadline(rate),
                 {top, split, footer(QString::number(card.trades()) + QStringLiteral(" closed ") + (card.trades() == 1 ? u"trade" : u"trades") + QStringLiteral(" this month"))});
}

QWidget *pnlPanel(const TraderCard &card)
{
    // The card must have a P&L here, as it is dereferenced without a check; the constructor makes
    // this panel only after testing for one.
    const TraderCardPnl &pnl = *card.pnl();
    auto *month = text(traderSigned(pnl.month, pnl.currency), TextStyle{30, 700}, resultTone(pnl.month), QStringLiteral("trader-card-pnl-month"));
    month->setFit(DezText::Fit::shrink);
    auto *today = new QWidget;
    auto *row = new QHBoxLayout(today);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text(QStringLiteral("Today"), TextStyle{13, 400}, FeedTone::muted), 1);
    row->addWidget(text(traderSigned(pnl.today, pnl.currency), TextStyle{13, 600}, resultTone(pnl.today), QStringLiteral("trader-card-pnl-today")));
    return panel(QStringLiteral("pnl"), QStringLiteral("P&L"), monthText(card),
                 {month, profileHairline(), today,
                  footer(pnl.month ? QStringLiteral("Closed trades, fees included.") : QStringLiteral("Dez has not read every trade of this month yet."))});
}

// A month calendar with Monday first. The link to the full calendar appears only when there is a
// function to open it with, so a published card, which is given an empty one, has no link.
QWidget *activityPanel(const TraderCard &card, const std::function<void(const QString &)> &onOpen)
{
    auto *calendar = new QWidget;
    calendar->setObjectName(QStringLiteral("trader-card-calendar"));
    auto *grid = new QGridLayout(calendar);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(4);
    static const char16_t *const weekdays[] = {u"M", u"T", u"W", u"T", u"F", u"S", u"S"};
    for (int i = 0; i < 7; ++i) {
        auto *head = text(QString::fromUtf16(weekdays[i]), TextStyle{10, 600}, FeedTone::muted);
        head->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        grid->addWidget(head, 0, i, Qt::AlignHCenter);
    }
    const QList<TraderDay> &days = card.days();
    // The highest count of the month is handed to each cell, which measures its own strength
    // against it.
    int busiest = 0;
    for (const TraderDay &day : days)
        busiest = std::max(busiest, day.trades);
    // slot counts cells from the Monday of the first week; row 0 holds the weekday letters, so a
    // slot stands in row 1 + slot / 7 and column slot % 7. With two leading blanks the first day
    // is slot 2, under W, and the sixth is slot 7, the start of the second week. Days are placed
    // by their position in the list, not by date, so the list must be in order and without gaps.
    int slot = days.isEmpty() ? 0 : calendarLeadingCells(days.first().date.dayOfWeek());
    for (int i = 0; i < slot; ++i) {
        auto *blank = new QWidget;
        blank->setObjectName(QStringLiteral("trader-card-blank"));
        blank->setFixedSize(20, 20);
        grid->addWidget(blank, 1, i, Qt::AlignHCenter);
    }
    for (const TraderDay &day : days) {
        grid->addWidget(new TraderDayCell(day, busiest), 1 + slot / 7, slot % 7, Qt::AlignHCenter);
        ++slot;
    }
    // Fills up the last week. After 2 blanks and 31 days slot is 33, so two more blanks bring it
    // to 35; a week that is already full gets none.
    while (slot % 7 != 0) {
        auto *blank = new QWidget;
        blank->setObjectName(QStringLiteral("trader-card-blank"));
        blank->setFixedSize(20, 20);
        grid->addWidget(blank, 1 + slot / 7, slot % 7, Qt::AlignHCenter);
        ++slot;
    }
    QWidget *link = nullptr;
    if (onOpen) {
        auto *button = new ProfileTapText(QStringLiteral("P&L Calendar"), TextStyle{12, 600},
                                          [onOpen] { onOpen(QStringLiteral("/app/calendar")); });
        button->setObjectName(QStringLiteral("trader-card-calendar-link"));
        button->setFit(DezText::Fit::elide);
        setFeedTone(button, FeedTone::accent);
        link = button;
    }
    const int trading = card.tradingDays();
    return panel(QStringLiteral("activity"), QStringLiteral("Activity"), monthText(card),
                 {calendar, footer(QString::number(trading) + QStringLiteral(" trading ") + (trading == 1 ? u"day" : u"days") + QStringLiteral(" · ")
                                   + QString::number(card.greenDays()) + QStringLiteral(" green · ") + QString::number(card.redDays())
                                   + QStringLiteral(" red"))},
                 link);
}

QWidget *curvePanel(const TraderCard &card, bool published)
{
    // One winning day is not yet called a run: the headline speaks of a best run from two days on.
    const int best = card.bestStreak();
    QWidget *body;
    if (const auto &curve = card.curve()) {
        // The end of the curve decides its colour, and an end at exactly zero counts as a win. A
        // curve that is present must hold at least one value, since last() needs one.
        body = new Spark(*curve, curve->last() >= 0 ? FeedTone::win : FeedTone::loss);
    } else {
        auto *empty = text(QStringLiteral("Not enough closed trades to draw yet"), TextStyle{13, 400}, FeedTone::muted,
                           QStringLiteral("trader-card-no-curve"));
        empty->setAlignment(Qt::AlignCenter);
        // The same height as a Spark, so the panel is no shorter while there is nothing to draw.
        empty->setFixedHeight(96);
        body = empty;
    }
    return panel(QStringLiteral("curve"), QStringLiteral("Result curve"),
                 best < 2 ? QStringLiteral("The month so far") : QStringLiteral("Best run: ") + QString::number(best) + QStringLiteral(" winning days"),
                 {body, footer(published ? QStringLiteral("The shape of their month, trade by trade. No amounts.")
                                         : QStringLiteral("The shape of your month, trade by trade. No amounts."))});
}

QWidget *marketsPanel(const TraderCard &card, bool published)
{
    const QList<TraderMarket> &markets = card.markets();
    QString headline;
    if (markets.isEmpty())
        headline = QStringLiteral("No market yet");
    else if (markets.size() == 1)
        headline = QStringLiteral("One market");
    else
        headline = published ? QStringLiteral("What they trade most") : QStringLiteral("What you trade most");
    // Each market becomes a block of two lines: symbol and detail, then its share as a bar. A long
    // symbol is elided and the detail beside it keeps its room.
    QList<QWidget *> body;
    for (const TraderMarket &market : markets) {
        auto *block = new QWidget;
        block->setObjectName(QStringLiteral("trader-card-market"));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto *row = new QHBoxLayout;
        auto *symbol = text(market.symbol, TextStyle{13, 600}, FeedTone::ink);
        symbol->setFit(DezText::Fit::elide);
        symbol->setMinimumWidth(0);
        row->addWidget(symbol, 1);
        QString detail = tradeCount(market.trades);
        // A market without a rate shows just its trades. A rate is rounded to a whole percent, so
        // 66.7 reads "67% won".
        if (market.winRate)
            detail += QStringLiteral(" · ") + QString::number(qint64(std::round(*market.winRate))) + QStringLiteral("% won");
        row->addWidget(text(detail, TextStyle{12, 400}, FeedTone::muted, QStringLiteral("trader-card-market-detail")));
        column->addLayout(row);
        column->addWidget(new TraderShareBar(market.share, argb(tone::accentBlue)));
        body.append(block);
    }
    return panel(QStringLiteral("markets"), QStringLiteral("Markets"), headline, body);
}

QWidget *hoursPanel(const TraderCard &card, bool published)
{
    auto *labels = new QWidget;
    auto *row = new QHBoxLayout(labels);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Four labels with equal stretch, so each starts at the left of its own quarter of the width,
    // a quarter being six hours of the day.
    for (const char16_t *hour : {u"00", u"06", u"12", u"18"})
        row->addWidget(text(QString::fromUtf16(hour), TextStyle{10, 500}, FeedTone::muted), 1);
    return panel(QStringLiteral("hours"), QStringLiteral("Trading hours"), busiestHours(card.busiestHour()),
                 {new HourBars(card.hours()), labels,
                  footer(published ? QStringLiteral("The hour each trade closed, on their broker's clock.")
                                   : QStringLiteral("The hour each trade closed, on your broker's clock."))});
}

// Two opposite sides of one whole over a bar that shows the left one. Without a share there are no
// percentages, and the bar draws only its track.
QWidget *splitRow(const QString &left, const QString &right, std::optional<double> share, quint32 colour)
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("trader-card-split"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto *row = new QHBoxLayout;
    QString leftText = left;
    QString rightText = right;
    if (share) {
        const int p = splitPercent(*share);
        leftText += u' ' + QString::number(p) + u'%';
        // Taken as the rest to 100 and not rounded on its own, so the two sides add up: 37% on the
        // left gives 63% on the right.
        rightText += u' ' + QString::number(100 - p) + u'%';
    }
    row->addWidget(text(leftText, TextStyle{13, 600}, FeedTone::ink, QStringLiteral("trader-card-split-left")), 1);
    row->addWidget(text(rightText, TextStyle{13, 400}, FeedTone::muted, QStringLiteral("trader-card-split-right")));
    column->addLayout(row);
    column->addWidget(new TraderShareBar(share, argb(colour)));
    return block;
}

QWidget *stylePanel(const TraderCard &card, bool published)
{
    const auto style = card.style();
    return panel(QStringLiteral("style"), published ? QStringLiteral("How they trade") : QStringLiteral("How you trade"),
                 style ? *style : (published ? QStringLiteral("Their style") : QStringLiteral("Your style")),
                 {splitRow(QStringLiteral("Bot"), QStringLiteral("Manual"), card.automatedShare(), tone::violet),
                  splitRow(QStringLiteral("Buy"), QStringLiteral("Sell"), card.buyShare(), tone::gainGreen),
                  footer(tradesPerDay(card.trades(), card.tradingDays()))});
}

// Works with whatever parts are shared: the amounts need a balance, equity needs its own value
// besides, and the kind of account is told in either case. Without a broker's name the headline
// falls back on that kind.
QWidget *accountPanel(const TraderCard &card)
{
    QList<QWidget *> body;
    const QString broker = card.broker();
    if (const auto &balance = card.balance()) {
        auto *figure = text(money(balance->balance, balance->currency), TextStyle{30, 700}, FeedTone::ink,
                            QStringLiteral("trader-card-balance"));
        figure->setFit(DezText::Fit::shrink);
        body << figure << profileHairline() << fact(QStringLiteral("Balance"), money(balance->balance, balance->currency));
        if (balance->equity)
            body << fact(QStringLiteral("Equity"), money(*balance->equity, balance->currency));
    }
    body << fact(QStringLiteral("Account"), card.real() ? QStringLiteral("Real") : QStringLiteral("Demo"));
    return panel(QStringLiteral("account"), QStringLiteral("Account"),
                 !broker.isEmpty() ? broker : (card.real() ? QStringLiteral("Real account") : QStringLiteral("Demo account")), body);
}

quint32 badgeColour(const QString &id)
{
    static const QHash<QString, quint32> colours{
        {QStringLiteral("member"), 0xFF087D74}, {QStringLiteral("first"), 0xFF2864ED},  {QStringLiteral("active"), 0xFFD9A521},
        {QStringLiteral("sharp"), 0xFFC3465B},  {QStringLiteral("edge"), 0xFF087D74},   {QStringLiteral("streak"), 0xFFD9732B},
        {QStringLiteral("steady"), 0xFF1495A0}, {QStringLiteral("voice"), 0xFF8157C8}, {QStringLiteral("veteran"), 0xFFBF8A39},
    };
    // An id that is not in the table still gets a colour, the same one as "first", so a new badge
    // can be drawn before it has an entry here.
    return colours.value(id, 0xFF2864ED);
}

char32_t badgeGlyph(const QString &id)
{
    static const QHash<QString, char32_t> glyphs{
        {QStringLiteral("member"), 0xE8E8}, // verified_user
        {QStringLiteral("first"), 0xE153},  // flag
        {QStringLiteral("active"), 0xEA0B}, // bolt
        {QStringLiteral("sharp"), 0xE55C},  // my_location
        {QStringLiteral("edge"), 0xE8E5},   // trending_up
        {QStringLiteral("streak"), 0xEF55}, // local_fire_department
        {QStringLiteral("steady"), 0xE916}, // date_range
        {QStringLiteral("voice"), 0xE0CB},  // chat_bubble_outline
    };
    return glyphs.value(id, 0xEA23); // emoji_events, the veteran's
}

// One badge: a round disc with title and rule beside it, or centred under it when compact. The
// disc is a plain widget that the tile paints through an event filter, from m_badge, so a new
// badge needs only a repaint and no new widgets.
class BadgeTile : public QWidget {
public:
    BadgeTile(const TraderBadge &badge, bool compact)
        : m_badge(badge)
    {
        // The object name tells whether the badge is earned, so take() has to set it anew along
        // with the texts.
        setObjectName(QStringLiteral("badge-") + badge.id + (badge.earned ? u"-earned" : u"-locked"));
        auto *disc = new QWidget;
        disc->setFixedSize(42, 42);
        disc->installEventFilter(this);
        m_disc = disc;
        auto *title = text(badge.title, TextStyle{12.5, 600}, badge.earned ? FeedTone::ink : FeedTone::muted);
        m_title = title;
        title->setFit(DezText::Fit::elide);
        title->setMinimumWidth(0);
        auto *rule = text(badge.rule, TextStyle{10.5, 400}, FeedTone::muted);
        m_rule = rule;
        rule->setMaxLines(2);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(title);
        texts->addWidget(rule);
        if (compact) {
            title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            rule->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            auto *column = new QVBoxLayout(this);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            column->addWidget(disc, 0, Qt::AlignHCenter);
            column->addLayout(texts);
        } else {
            auto *row = new QHBoxLayout(this);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(disc, 0, Qt::AlignTop);
            row->addLayout(texts, 1);
        }
    }

    const TraderBadge &badge() const { return m_badge; }
    // The badge its place in the panel now holds.
    void take(const TraderBadge &badge)
    {
        // The parts a tile shows are compared one by one; when none has changed, nothing is set
        // and nothing repaints.
        if (badge.id == m_badge.id && badge.title == m_badge.title && badge.rule == m_badge.rule && badge.earned == m_badge.earned)
            return;
        m_badge = badge;
        setObjectName(QStringLiteral("badge-") + badge.id + (badge.earned ? u"-earned" : u"-locked"));
        m_title->setText(badge.title);
        setFeedTone(m_title, badge.earned ? FeedTone::ink : FeedTone::muted);
        m_rule->setText(badge.rule);
        // The colour and glyph of the disc are looked up while painting, so asking for a repaint
        // is enough.
        m_disc->update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_disc && event->type() == QEvent::Paint) {
            QPainter p(m_disc);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF circle = QRectF(m_disc->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
            if (m_badge.earned) {
                p.setPen(Qt::NoPen);
                p.setBrush(argb(badgeColour(m_badge.id)));
                p.drawEllipse(circle);
                paintGlyph(p, circle, badgeGlyph(m_badge.id), 20, Qt::white, IconFont::material);
            } else {
                p.setPen(QPen(feedColour(m_disc, FeedTone::line), 1));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(circle);
                paintGlyph(p, circle, kLockGlyph, 15, feedColour(m_disc, FeedTone::muted), IconFont::material);
            }
            // Stops the paint event here, as the disc is fully drawn. Other events go on to the
            // disc as usual.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    TraderBadge m_badge;
    QWidget *m_disc;
    DezText *m_title;
    DezText *m_rule;
};

// The owner sees how many there are to earn, as in "3 of 9 earned"; others see "3 earned".
QString badgesHeadline(const QList<TraderBadge> &badges, bool published)
{
    const qsizetype earned = std::count_if(badges.begin(), badges.end(), [](const TraderBadge &b) { return b.earned; });
    QString headline = QString::number(earned);
    if (!published)
        headline += QStringLiteral(" of ") + QString::number(badges.size());
    return headline + QStringLiteral(" earned");
}

// As many badges as the panel shows (their order moves as they are earned): told in its tiles
// where they stand. False when their number changed and the panel is to be made again.
bool retellBadges(QWidget *panel, const QList<TraderBadge> &badges, bool published)
{
    QList<BadgeTile *> tiles; // a tile has no meta-object of its own
    for (QWidget *child : panel->findChildren<QWidget *>())
        if (auto *tile = dynamic_cast<BadgeTile *>(child))
            tiles.append(tile);
    auto *headline = panel->findChild<DezText *>(QStringLiteral("trader-card-headline"));
    // badgePanel makes two tiles for each badge, so any other number means that the set has
    // changed its size. The check comes before the first take(), so a refusal leaves the panel
    // untouched.
    if (!headline || tiles.size() != 2 * badges.size())
        return false;
    // The tiles come back in the order they were added, wide then compact for each badge: tiles 0
    // and 1 take badge 0, tiles 2 and 3 badge 1. Any change to the order of adding in badgePanel
    // must be followed here.
    for (qsizetype i = 0; i < tiles.size(); ++i)
        tiles.at(i)->take(badges.at(i / 2));
    headline->setText(badgesHeadline(badges, published));
    return true;
}

QWidget *badgePanel(const QList<TraderBadge> &badges, bool published)
{
    const QString headline = badgesHeadline(badges, published);
    // The tiles depend on the width: compact ones are built too and only one set is shown.
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("trader-card-badges"));
    auto *rows = new RowsLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    QList<QWidget *> wide;
    QList<QWidget *> compact;
    for (const TraderBadge &badge : badges) {
        wide.append(new BadgeTile(badge, false));
        compact.append(new BadgeTile(badge, true));
        rows->addWidget(wide.last());
        rows->addWidget(compact.last());
    }
    rows->setKeepsHeights(true);
    // The planner holds fixed lists of tiles, unlike the one in cardRows, so a tile added
    // afterwards would not be placed. The width chooses the set and its columns: with tiles 200
    // wide the cells of a row start at 0, 212 and 424.
    rows->setPlanner([wide, compact](double width) {
        const BadgeGrid layout = BadgeGrid::forWidth(width);
        const QList<QWidget *> &tiles = layout.compact() ? compact : wide;
        QList<LayoutRow> plan;
        for (qsizetype i = 0; i < tiles.size(); i += layout.columns) {
            LayoutRow row{{}, i == 0 ? 0.0 : 16.0, false};
            for (qsizetype j = 0; j < layout.columns && i + j < tiles.size(); ++j)
                row.cells.append({tiles[i + j], double(j) * (layout.tileWidth + 12), layout.tileWidth});
            plan.append(row);
        }
        return plan;
    });
    return panel(QStringLiteral("badges"), QStringLiteral("Badges"), headline, {grid});
}

// The line on top of the card when no sharing control stands there. The icon follows the state: a
// verified mark on a published card, a lock on a private one.
QWidget *note(const QString &value, bool published)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("trader-card-note"));
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto *icon = new DezIcon(published ? kVerifiedGlyph : kLockGlyph, 14, IconFont::material);
    setFeedTone(icon, FeedTone::muted);
    box->addWidget(icon, 0, Qt::AlignTop);
    box->addWidget(text(value, TextStyle{12.5, 400}, FeedTone::muted, QStringLiteral("trader-card-note-text")), 1);
    return row;
}

} // namespace

// Adds a plus to gains only. Zero stays without a sign and a loss is left to money(); a missing
// value is a dash, so it cannot be taken for zero.
QString traderSigned(std::optional<double> value, const QString &currency)
{
    if (!value)
        return QStringLiteral("—");
    return (*value > 0 ? QStringLiteral("+") : QString()) + money(*value, currency);
}

TraderShareBar::TraderShareBar(std::optional<double> fraction, QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_fraction(fraction)
    , m_colour(colour)
{
    setObjectName(QStringLiteral("trader-card-bar"));
    setFixedHeight(6);
}

// The track is painted in any case; an unknown share and a share of zero both stop there. The
// share is held within 0 and 1, so a bar 200 wide is filled for 50 at 0.25 and never past its end.
void TraderShareBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(feedColour(this, FeedTone::line), 0.7));
    p.drawRoundedRect(QRectF(rect()), 4, 4);
    if (!m_fraction)
        return;
    const double share = std::clamp(*m_fraction, 0.0, 1.0);
    if (share <= 0)
        return;
    p.setBrush(dezTone(this, m_colour));
    p.drawRoundedRect(QRectF(0, 0, width() * share, height()), 4, 4);
}

// One day of the calendar. Its fixed size equals that of the blanks in activityPanel, which keeps
// the weeks in line, and the exact count is in the tooltip, as in "3 May: no trades".
TraderDayCell::TraderDayCell(const TraderDay &day, int busiest, QWidget *parent)
    : QWidget(parent)
    , m_day(day)
    , m_busiest(busiest)
{
    setObjectName(QStringLiteral("trader-card-day"));
    setFixedSize(20, 20);
    const QString count = day.trades == 0 ? QStringLiteral("no trades") : tradeCount(day.trades);
    setToolTip(english().toString(day.date, QStringLiteral("d MMM")) + QStringLiteral(": ") + count);
}

// The colour tells the result and the strength tells how busy the day was against the busiest one.
// A day with trades and a result of zero takes the accent; a day without trades is faint and
// neutral, whatever its result.
QColor TraderDayCell::fill() const
{
    if (m_day.trades == 0)
        return withOpacity(feedColour(this, FeedTone::line), 0.55);
    const FeedTone tone = m_day.result > 0 ? FeedTone::win : m_day.result < 0 ? FeedTone::loss : FeedTone::accent;
    return withOpacity(feedColour(this, tone), calendarCellOpacity(m_day.trades, m_busiest));
}

// The day is taken from Cambodia's clock and not the machine's. It is asked at each paint, so the
// mark moves on with the next repaint after midnight there.
bool TraderDayCell::today() const
{
    return m_day.date == cambodiaNow().date();
}

void TraderDayCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(today() ? QPen(dezThemeOf(this).textColour(), 1.2) : Qt::NoPen);
    p.setBrush(fill());
    // Drawn in by 0.6, half of the outline's 1.2, so that today's border is not cut off at the
    // edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 4, 4);
}

// The limits belong to the wider side: 960 gives three columns and 620 two, while anything below
// 620 gives one.
int TraderCardView::columnsFor(double width)
{
    return width >= 960 ? 3 : width >= 620 ? 2 : 1;
}

TraderCardView::TraderCardView(Inputs in, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trader-card-view"));
    auto *column = new QVBoxLayout(this);
    m_column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Points into the constructor's own copy of the inputs, so it is good only until the
    // constructor returns. Whatever runs later has to hold a copy.
    const TraderCard *card = in.card ? &*in.card : nullptr;
    const bool published = in.published;
    m_published = published;

    if (published)
        m_note = readByDez(card);
    else if (!card)
        m_note = QStringLiteral("Only you see your trader card.");
    else
        m_note = QStringLiteral("Closed trades in ") + monthText(*card) + QStringLiteral(". Counts and ratios only, no amounts. Only you see this.");
    // m_note is worked out above even when a sharing control takes its place, so that setSharing
    // can bring the note back later without the card's data.
    m_shared = in.sharing;
    m_top = in.sharing ? in.sharing : note(m_note, published);
    column->addWidget(m_top);

    if (!card) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        // Without a card an empty error means that the read is still under way. Any other text is
        // shown as the reason, with a button when there is a function to retry with.
        const QString line = in.error.isEmpty() ? QStringLiteral("Reading this month's trades…")
                                                : QStringLiteral("This month's trades could not be read. ") + in.error;
        row->addWidget(text(line, TextStyle{13, 400}, FeedTone::muted, QStringLiteral("trader-card-state")), 1);
        if (!in.error.isEmpty() && in.onRetry) {
            auto *retry = new QPushButton(QStringLiteral("Try again"));
            retry->setObjectName(QStringLiteral("trader-card-retry"));
            setKitButtonLook(retry, KitButtonLook::outlined);
            connect(retry, &QPushButton::clicked, this, [onRetry = in.onRetry] { onRetry(); });
            row->addWidget(retry, 0, Qt::AlignVCenter);
        }
        auto *box = new GlassCard(content);
        box->setObjectName(QStringLiteral("trader-card-waiting"));
        box->setPadding(18);
        column->addWidget(box);
    } else if (card->trades() > 0) {
        // The makers hold this copy because those kept in m_later run after the inputs are gone.
        const TraderCard c = *card;
        // A published card gets an empty function, which activityPanel takes as a sign to leave
        // the calendar link out.
        const std::function<void(const QString &)> open = published ? std::function<void(const QString &)>() : in.onOpen;
        // The order here is the order on the card. Win rate and style are listed for any card with
        // trades; the others depend on what the card shows. Each entry is only a recipe: its
        // widgets are built when it is called.
        QList<std::function<QWidget *()>> makers{[c] { return winRatePanel(c); }};
        if (card->pnl())
            makers.append([c] { return pnlPanel(c); });
        if (card->showsActivity())
            makers.append([c, open] { return activityPanel(c, open); });
        if (card->showsCurve())
            makers.append([c, published] { return curvePanel(c, published); });
        if (card->showsMarkets())
            makers.append([c, published] { return marketsPanel(c, published); });
        if (card->showsActivity())
            makers.append([c, published] { return hoursPanel(c, published); });
        makers.append([c, published] { return stylePanel(c, published); });
        if (card->balance() || !card->broker().isEmpty())
            makers.append([c] { return accountPanel(c); });
        // Staged, the first row (three at the widest) comes now and each further row in a step
        // of its own after the frame that shows the first.
        const qsizetype now = in.staged ? std::min<qsizetype>(kFirstRow, makers.size()) : makers.size();
        QList<QWidget *> panels;
        for (qsizetype i = 0; i < now; ++i)
            panels.append(makers.at(i)());
        QWidget *grid = cardRows(panels);
        column->addWidget(grid);
        makers.remove(0, now);
        m_grid = grid;
        m_later = std::move(makers);
    } else {
        auto *content = new QWidget;
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        auto *icon = new DezIcon(kChartGlyph, 28, IconFont::material);
        setFeedTone(icon, FeedTone::muted);
        inner->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = text(QStringLiteral("No closed trades this month yet"), TextStyle{15, 600}, FeedTone::ink, QStringLiteral("trader-card-empty-title"));
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        inner->addWidget(title);
        auto *detail = text(published ? QStringLiteral("Their win rate and trading fill in here as they trade.")
                                      : QStringLiteral("Your win rate, markets, trading hours and activity fill in here as you trade."),
                            TextStyle{13, 400}, FeedTone::muted, QStringLiteral("trader-card-empty-detail"));
        detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        inner->addWidget(detail);
        auto *empty = new GlassCard(content);
        empty->setObjectName(QStringLiteral("trader-card-empty"));
        empty->setPadding(24);
        column->addWidget(empty);
        // Balance and broker do not depend on trades, so an account panel still has something to
        // tell in an empty month.
        if (card->balance() || !card->broker().isEmpty())
            column->addWidget(accountPanel(*card));
    }

    // The owner's card has the panel even without badges, while a published card leaves it out.
    // setBadges changes only a panel that exists, so a card built without one stays without.
    if (!published || !in.badges.isEmpty()) {
        column->addSpacing(4); // 16 with the column's own 12
        m_badges = badgePanel(in.badges, published);
        column->addWidget(m_badges);
    }
}

// Draws nothing of its own: a paint is the sign that the card is on the screen. A staged card that
// is never shown therefore never builds its remaining rows. m_stepDue keeps repeated paints from
// starting a second chain of steps.
void TraderCardView::paintEvent(QPaintEvent *)
{
    // The first frame shows the first row; the rows below follow, one per step.
    if (!m_later.isEmpty() && !m_stepDue)
        addLater();
}

// Adds the next batch to the grid when the event loop turns, then arranges the step after it until
// m_later is empty. Going back to the loop between batches lets the window paint and answer the
// member while the rest is built.
void TraderCardView::addLater()
{
    m_stepDue = true;
    QTimer::singleShot(0, this, [self = QPointer(this)] {
        if (!self || !self->m_grid)
            return;
        // Cleared before the batch is built; if makers remain, the call at the end sets it again,
        // so one step at most is waiting.
        self->m_stepDue = false;
        const qsizetype now = std::min<qsizetype>(kFirstRow, self->m_later.size());
        for (qsizetype i = 0; i < now; ++i)
            self->m_grid->layout()->addWidget(self->m_later.at(i)());
        self->m_later.remove(0, now);
        if (!self->m_later.isEmpty())
            self->addLater();
    });
}

// Puts a new part where an old one stands in the column. held is the member that points to the
// part and is changed to the new one at once, so later calls work on the new part even while the
// old is still on the screen. The card takes over the new widget and deletes the old one.
void TraderCardView::replace(QWidget *&held, QWidget *by)
{
    // The new part stands in the card before it is laid out, so it takes the card's style once.
    by->setParent(this);
    // Inserted at the old part's index, which needs the old part to be still in the column; the
    // old one moves down by one until it goes.
    m_column->insertWidget(m_column->indexOf(held), by);
    QWidget *old = std::exchange(held, by);
    // Nobody sees a hidden card, so the old part can go at once and the new one appears together
    // with the card.
    if (!isVisible()) {
        old->hide();
        old->deleteLater();
        return;
    }
    // In a shown card the old part stays until the new one shows in its place: a part of the page
    // beside the card shown first lays the page out, and would find the card without either.
    by->hide();
    // Both are held by QPointer, as either widget may be deleted before the swap takes place.
    m_made.append(std::pair(QPointer<QWidget>(by), QPointer<QWidget>(old)));
    // One queued call serves all the parts replaced before it runs, so changing sharing and badges
    // together gives one swap.
    if (!m_madeDue) {
        // A holder that never asks has them shown when the loop turns.
        m_madeDue = true;
        QMetaObject::invokeMethod(this, [this] { showMadeParts(); }, Qt::QueuedConnection);
    }
}

// A holder may call this itself to have the swap at a moment of its choosing; the queued call then
// finds an empty list and does nothing.
void TraderCardView::showMadeParts()
{
    m_madeDue = false;
    // The list is emptied before the loop, so a part replaced while others are being shown waits
    // for the next round. The pairs run in the order made: if A replaced the note and B then
    // replaced A, A is shown and at once hidden again, and B remains.
    for (const auto &[part, old] : std::exchange(m_made, {})) {
        if (old) {
            old->hide();
            old->deleteLater();
        }
        if (part)
            part->show();
    }
}

// Gives the top of the card to a sharing control, or back to the note when sharing is null. Null
// on a card that already has its note changes nothing. The widget must be a new one, not the one
// in place, because the part it replaces is deleted.
void TraderCardView::setSharing(QWidget *sharing)
{
    if (!sharing && !m_shared)
        return;
    m_shared = sharing;
    replace(m_top, sharing ? sharing : note(m_note, m_published));
}

void TraderCardView::setBadges(const QList<TraderBadge> &badges)
{
    // The tiles are told anew where possible, which keeps the panel and its layout. A new panel is
    // built only when retellBadges refuses, as it does when the number of badges has changed.
    if (m_badges && !retellBadges(m_badges, badges, m_published))
        replace(m_badges, badgePanel(badges, m_published));
}

// Names the panels built so far, so those of a staged card still in m_later are missing until
// their step has run.
QStringList TraderCardView::panels() const
{
    static const QString prefix = QStringLiteral("trader-card-");
    static const QStringList known{QStringLiteral("win-rate"), QStringLiteral("pnl"),   QStringLiteral("activity"),
                                   QStringLiteral("curve"),    QStringLiteral("markets"), QStringLiteral("hours"),
                                   QStringLiteral("style"),    QStringLiteral("account"), QStringLiteral("badges")};
    QStringList names;
    // Only GlassCards are searched, because names are not unique: the text in the ring is called
    // trader-card-win-rate as well. The list of known keys leaves out the other cards, such as the
    // waiting and the empty one.
    for (const GlassCard *card : findChildren<GlassCard *>()) {
        const QString name = card->objectName().mid(prefix.size());
        if (card->objectName().startsWith(prefix) && known.contains(name))
            names.append(name);
    }
    return names;
}

} // namespace dez

#include "moc_trader_card_view.cpp"
