/*
 * Shows a month of trading results as a grid of days next to the details of one day, with
 * summaries above and cash movements below, on a page that follows the store. A store notice runs
 * refresh(), which reads the history resource and passes its data to the calendar. New inputs and
 * a click on a day both end in rebuild(), which replaces the whole content widget. The chosen day
 * lives in a member and survives this; the looks of the old cells are collected just before they
 * go, so that the new cells can ease from them. The review button calls back to the page, which
 * opens the day review.
 */
#include "kelvaro_workspace/ui/calendar/desktop_calendar.h"

#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/calendar/day_review.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/calendar/day_review_dialog.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/month_picker.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace dez {

namespace {

// Day texts are matched and sorted as plain strings. That works because the year comes first and
// the parts have fixed widths: "2026-03-09" sorts before "2026-03-10".
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Null means that the day has no entry. The pointer leads into the performance's own list, so use
// it before that performance is replaced.
const QList<Trade> *tradesOf(const Performance &performance, const QString &day)
{
    for (const Performance::Day &entry : performance.days()) {
        if (entry.first == day)
            return &entry.second;
    }
    return nullptr;
}

// Five lines of 14-point text as the member scales them, and room around them.
int dayCellHeight()
{
    // At scale 1 this is 70 + 22 = 92 pixels, at scale 1.5 it is 105 + 22 = 127: the text part
    // grows, the room around it does not.
    return int(std::round(5 * 14 * platformAccessibility().textScale)) + 22;
}

// Counts the frames really drawn, not those found in the cache, so dayFramesDrawn() can tell
// whether looks are being reused. The count is shared by the calendars of the process.
int g_dayFramesDrawn = 0;

// A day's rounded frame, filled and outlined: an antialiased outline costs far more than the rest of
// the cell, and the days of a month share a few looks, so each look is drawn once and kept.
QPixmap dayFrame(QSize size, double ratio, const QColor &fill, const QPen &pen)
{
    // Whatever changes the picture has to be part of the key, or a cell would get the frame of
    // another look. The corner radius and the inset are constants and can stay out.
    const QString key = QStringLiteral("dez-day-frame:%1x%2@%3:%4:%5:%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(ratio)
                            .arg(fill.rgba())
                            .arg(pen.color().rgba())
                            .arg(pen.widthF());
    QPixmap frame;
    if (QPixmapCache::find(key, &frame))
        return frame;
    // The pixmap is made in device pixels and then told its ratio, so the drawing below works in
    // widget units: 60 by 92 at ratio 2 becomes 120 by 184 pixels and stays sharp.
    frame = QPixmap(size * ratio);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(pen);
    // The outline lies half inside and half outside its path. The widest pen used is 1.5, so an
    // inset of 0.75 keeps it from being cut at the edge.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.75, 0.75, -0.75, -0.75), 9, 9);
    // A pixmap still being painted on cannot be shared, so the painter ends before the cache takes
    // its copy.
    p.end();
    ++g_dayFramesDrawn;
    QPixmapCache::insert(key, frame);
    return frame;
}

// One day of the grid: its number, and with trades its net result and their number.
class DayCell : public QAbstractButton {
public:
    // The look the cell had at the last build, if it was there: the cell eases from it.
    struct Look {
        QColor fill;
        double selected = 0;
    };

    // Unset trades mean a day without an entry. Trades with an unset net mean a day whose result
    // is not known, which is shown as a dash.
    DayCell(QString day, int number, std::optional<int> trades, std::optional<double> net, bool selected,
            std::optional<Look> before, QWidget *parent)
        : QAbstractButton(parent)
        , m_number(number)
        , m_trades(trades)
        , m_net(net)
        , m_selected(selected)
        , m_before(before)
    {
        // The name is also the cell's address: dayCell() looks it up and rebuild() cuts the day
        // back out of it. A change of the prefix has to be made in those places too.
        setObjectName(QStringLiteral("calendar-day-") + day);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(day + QStringLiteral(", ") + QString::number(trades.value_or(0)) + QStringLiteral(" trades"));
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
        setFixedHeight(dayCellHeight());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(40);
    }
    bool selected() const { return m_selected; }
    // The fill of a day, as the theme and its trades give it.
    QColor fill() const
    {
        const DezTheme &theme = dezThemeOf(this);
        return m_trades ? withOpacity(tone(), 0.08) : argb(theme.scheme.surfaceContainerLow);
    }
    // The share of the selected look, from 0 to 1. A cell losing its selection goes from 1 to 0
    // and gives 0.75 at a progress of 0.25. Without an earlier look it is at its end value at
    // once.
    double selection() const
    {
        const double to = m_selected ? 1 : 0;
        if (!m_before)
            return to;
        return m_before->selected + (to - m_before->selected) * m_progress;
    }
    QColor shownFill() const
    {
        const QColor to = fill();
        // An invalid earlier colour has nothing to mix from, so the cell takes its own fill
        // directly.
        if (!m_before || !m_before->fill.isValid())
            return to;
        return mixColours(m_before->fill, to, m_progress);
    }
    QString netText() const
    {
        if (!m_trades)
            return QString();
        if (!m_net)
            return QStringLiteral("—");
        // Rounding comes before the sign, so a net of -0.004 reads "+0.00" and not "-0.00": it
        // rounds to negative zero, which passes the >= 0 test and is then replaced by plain 0.0. A
        // loss brings its own minus sign.
        const double rounded = std::round(*m_net * 100) / 100;
        return (rounded >= 0 ? QStringLiteral("+") : QString()) + QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
    }

protected:
    // The look is known once the cell stands in its themed grid: from there it eases in.
    void showEvent(QShowEvent *event) override
    {
        QAbstractButton::showEvent(event);
        // A cell eases once. Showing the page again later sends more show events, and they must
        // not replay the change.
        if (m_eased || !m_before)
            return;
        m_eased = true;
        // With nothing to change the progress stays at 1, so the cell is painted from the shared
        // frames straight away.
        if (m_before->selected == (m_selected ? 1 : 0) && m_before->fill == fill())
            return;
        // Set back before the first paint, so that the cell starts with its earlier look and does
        // not flash the final one.
        m_progress = 0;
        // The animation is a child of the cell and goes with it if a rebuild comes before it has
        // finished.
        auto *ease = new QVariantAnimation(this);
        ease->setDuration(140);
        ease->setStartValue(0.0);
        ease->setEndValue(1.0);
        connect(ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &progress) {
            m_progress = progress.toDouble();
            update();
        });
        ease->start();
    }

    void paintEvent(QPaintEvent *) override
    {
        const DezTheme &theme = dezThemeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor tone = this->tone();
        const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        const double chosen = selection();
        // The outline follows the selection in colour and width: 1 pixel when unselected, 1.5 in
        // the accent blue when selected, and 1.25 halfway through the easing.
        const QPen outline(mixColours(withOpacity(theme.outlineColour(), 0.4), argb(tone::accentBlue), chosen), 1 + 0.5 * chosen);
        if (m_progress < 1) {
            // Easing: every frame has a look of its own.
            p.setBrush(shownFill());
            p.setPen(outline);
            p.drawRoundedRect(box, 9, 9);
        } else {
            // A settled cell shares its look with other days, so its frame comes from the cache.
            // Frames of the easing stay out of it, as they would fill it with pictures of little
            // further use.
            p.drawPixmap(0, 0, dayFrame(size(), devicePixelRatioF(), shownFill(), outline));
        }
        QFont font = TextStyle{11}.font();
        p.setFont(font);
        p.setPen(theme.textColour());
        p.drawText(box.adjusted(8, 6, -6, -6), Qt::AlignLeft | Qt::AlignTop, QString::number(m_number));
        // A day without an entry shows just its number. The return also protects the dereference
        // of m_trades further down.
        if (!m_trades)
            return;
        QFont netFont = TextStyle{12, 600}.font();
        p.setFont(netFont);
        p.setPen(tone);
        // drawShrunk() stands the text on the bottom edge of its area, so the insets of 24 and 8
        // put the net above the trade count.
        drawShrunk(p, box.adjusted(6, 0, -6, -24), netText());
        p.setFont(TextStyle{10}.font());
        p.setPen(theme.mutedColour());
        drawShrunk(p, box.adjusted(6, 0, -6, -8), QString::number(*m_trades) + QStringLiteral(" trades"));
    }

private:
    // An unknown net takes the gain tone, as a net of zero does; just a known loss is red.
    QColor tone() const { return dezTone(this, argb(m_net && *m_net < 0 ? tone::lossRed : tone::gainGreen)); }

    // One line at the bottom left, scaled down (never up) to the width rather than cut.
    static void drawShrunk(QPainter &p, const QRectF &area, const QString &text)
    {
        const QFontMetricsF metrics(p.font());
        const double natural = metrics.horizontalAdvance(text);
        // Text 80 wide in an area of 60 is drawn at 0.75, text 40 wide stays at 1. The test for a
        // positive width keeps empty text out of the division.
        const double scale = natural > area.width() && natural > 0 ? area.width() / natural : 1.0;
        p.save();
        // With the origin in the bottom left corner the scaling shrinks the text towards that
        // corner. The baseline is then raised by the descent, so that letters reaching below it
        // stay inside the area.
        p.translate(area.left(), area.bottom());
        p.scale(scale, scale);
        p.drawText(QPointF(0, -metrics.descent()), text);
        p.restore();
    }

    int m_number;
    std::optional<int> m_trades;
    std::optional<double> m_net;
    bool m_selected;
    std::optional<Look> m_before;
    bool m_eased = false;
    // Starts at 1, so a cell that does not ease is drawn with its final look.
    double m_progress = 1;
};

} // namespace

int DesktopPnlCalendar::dayFramesDrawn()
{
    return g_dayFramesDrawn;
}

CalendarMonthGrid CalendarMonthGrid::of(QDate month)
{
    const QDate first(month.year(), month.month(), 1);
    CalendarMonthGrid grid;
    grid.leading = first.dayOfWeek() % 7; // Sunday 0 … Saturday 6
    grid.days = first.daysInMonth();
    // Rounds up to whole weeks. March 2026 starts on a Sunday: 0 leading cells and 31 days give 35
    // cells. May 2026 starts on a Friday: 5 leading cells and 31 days make 36, which becomes 42.
    grid.cells = (grid.leading + grid.days + 6) / 7 * 7;
    return grid;
}

// The day counts, the cells and the day panel all take their result from here, so they cannot
// disagree about a day. It is unset when DayReview has no net to give.
std::optional<double> calendarDayNet(const Performance &performance, const QList<Trade> &trades)
{
    return DayReview(trades, performance.complete()).net();
}

DesktopPnlCalendar::DesktopPnlCalendar(Performance performance, QDate month, OnDay onDay, QString accountId,
                                       QList<QJsonObject> transactions, bool cashFlowsComplete, QWidget *parent)
    : QWidget(parent)
    , m_performance(std::move(performance))
    , m_month(month)
    , m_onDay(std::move(onDay))
    , m_accountId(std::move(accountId))
    , m_transactions(std::move(transactions))
    , m_cashFlowsComplete(cashFlowsComplete)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("desktop-pnl-calendar"));
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void DesktopPnlCalendar::setInputs(Performance performance, QDate month, QString accountId,
                                   QList<QJsonObject> transactions, bool cashFlowsComplete)
{
    // Compared before the members are overwritten below; afterwards the old month would be gone.
    const bool sameMonth = month.year() == m_month.year() && month.month() == m_month.month();
    // Fresh data for the same account and month keep the chosen day. Otherwise the choice is
    // dropped and selectedDay() falls back to the latest day with an entry.
    if (accountId != m_accountId || !sameMonth)
        m_selectedDay.reset();
    m_performance = std::move(performance);
    m_month = month;
    m_accountId = std::move(accountId);
    m_transactions = std::move(transactions);
    m_cashFlowsComplete = cashFlowsComplete;
    rebuild();
}

void DesktopPnlCalendar::selectDay(const QString &day)
{
    m_selectedDay = day;
    // The rebuild comes before the signal, so a listener already finds the new day in the panel.
    // The day text may belong to the pressed cell's connection; it stays valid here because the
    // old cells are deleted later, from the event loop.
    rebuild();
    Q_EMIT dayChosen(day);
}

std::optional<QString> DesktopPnlCalendar::selectedDay() const
{
    if (m_selectedDay)
        return m_selectedDay;
    // Without a choice the latest day of the data is used, but it is not stored, so the default
    // moves along when a newer day arrives. With no days at all the result is unset.
    std::optional<QString> latest;
    for (const Performance::Day &day : m_performance.days()) {
        if (!latest || day.first > *latest)
            latest = day.first;
    }
    return latest;
}

QList<QAbstractButton *> DesktopPnlCalendar::dayCells() const
{
    QList<QAbstractButton *> cells;
    if (!m_content)
        return cells;
    for (QAbstractButton *b : m_content->findChildren<QAbstractButton *>()) {
        // The casts to DayCell rely on this prefix: no other button of the calendar may have a
        // name that starts with it. The review button is named "calendar-review-day" for its part
        // and does not match.
        if (b->objectName().startsWith(QStringLiteral("calendar-day-")))
            cells.append(b);
    }
    return cells;
}

QAbstractButton *DesktopPnlCalendar::dayCell(const QString &day) const
{
    return m_content ? m_content->findChild<QAbstractButton *>(QStringLiteral("calendar-day-") + day) : nullptr;
}

QString DesktopPnlCalendar::dayNetText(const QString &day) const
{
    // The static cast is valid because buttons with this name are made as DayCell in
    // calendarCard(). A null pointer stays null, so a day outside the shown month gives an empty
    // text.
    auto *cell = static_cast<DayCell *>(dayCell(day));
    return cell ? cell->netText() : QString();
}

double DesktopPnlCalendar::dayCellSelection(const QString &day) const
{
    auto *cell = static_cast<DayCell *>(dayCell(day));
    // Reads the value as shown at the moment, so it lies between 0 and 1 while the cell eases.
    return cell ? cell->selection() : 0;
}

QColor DesktopPnlCalendar::dayCellFill(const QString &day) const
{
    auto *cell = static_cast<DayCell *>(dayCell(day));
    return cell ? cell->shownFill() : QColor();
}

QString DesktopPnlCalendar::panelDay() const
{
    return m_panelDay ? m_panelDay->text() : QString();
}

QString DesktopPnlCalendar::panelLine() const
{
    return m_panelLine ? m_panelLine->text() : QString();
}

int DesktopPnlCalendar::panelTrades() const
{
    // Counts the tiles in the panel, not the trades of the day: a day with ten trades gives 4. The
    // lookup needs no null check because rebuild() puts a day panel into each content it makes.
    return m_content ? int(m_content->findChild<QWidget *>(QStringLiteral("calendar-day-panel"))->findChildren<TradeTile *>().size())
                     : 0;
}

void DesktopPnlCalendar::rebuild()
{
    m_shownLooks.clear();
    for (QAbstractButton *b : dayCells()) {
        const auto *cell = static_cast<DayCell *>(b);
        // The looks are read before the old content goes, and as they are on screen at this
        // moment. A rebuild in the middle of an easing therefore goes on from the mixed colour
        // instead of jumping.
        m_shownLooks.insert(b->objectName().mid(QStringLiteral("calendar-day-").size()), {cell->shownFill(), cell->selection()});
    }
    if (m_content) {
        // The pressed day cell asks for the rebuild: it goes after its click.
        m_content->hide();
        // Without its parent the old content leaves the column at once and takes no room beside
        // the new one while its deletion is still waiting.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    // dayPanel() sets this only for a day with trades. Without the reset it would go on pointing
    // at the old button after a change to an empty day.
    m_reviewDay = nullptr;
    m_content = new QWidget;
    auto *c = new QVBoxLayout(m_content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(16);
    const QString currency = m_performance.currency();
    const bool complete = m_performance.complete();

    // The day counts are shown only for a complete answer, where every day has its net.
    int winningDays = 0;
    int losingDays = 0;
    for (const Performance::Day &day : m_performance.days()) {
        // An unknown net counts as 0, and 0 is neither a win nor a loss, so the two counts can add
        // up to less than the number of days.
        const double net = calendarDayNet(m_performance, day.second).value_or(0);
        winningDays += net > 0;
        losingDays += net < 0;
    }
    const std::optional<double> net = m_performance.net();
    std::optional<QColor> netTone;
    // Here a net of exactly zero is shown in green, and an unknown one gets no tone.
    if (net)
        netTone = argb(*net >= 0 ? tone::gainGreen : tone::lossRed);
    // The cards below take these texts by position, so the order here and there has to stay the
    // same.
    m_summaries = {money(net, currency), QString::number(m_performance.trades().size()),
                   complete ? QString::number(winningDays) : QStringLiteral("—"),
                   complete ? QString::number(losingDays) : QStringLiteral("—")};
    c->addWidget(new StudioCardGrid({new DesktopSummary(QStringLiteral("Trading P&L"), m_summaries.at(0), QString(), netTone),
                                     new DesktopSummary(QStringLiteral("Closed trades"), m_summaries.at(1)),
                                     new DesktopSummary(QStringLiteral("Winning days"), m_summaries.at(2), QString(),
                                                        argb(tone::gainGreen)),
                                     new DesktopSummary(QStringLiteral("Losing days"), m_summaries.at(3), QString(),
                                                        argb(tone::lossRed))},
                                    170, 4));
    m_warning = !complete;
    if (!complete) {
        const QString warning = m_performance.warning().isEmpty()
            ? QStringLiteral("History is incomplete. Results appear after every trade and fee is verified.")
            : m_performance.warning();
        auto *text = new DezText(warning, TextRole::bodyMedium);
        text->setObjectName(QStringLiteral("calendar-warning"));
        c->addWidget(new GlassCard(text));
    }
    // C++ does not fix the order in which the two arguments are built, so neither may rely on the
    // other. Both ask selectedDay() on their own and so agree on the day.
    c->addWidget(new DesktopSplitPane(calendarCard(), dayPanel(), 300));
    m_cash.clear();
    // A complete answer without transactions shows the card with zero amounts; rows from an
    // incomplete one show it with dashes. With neither there is no card and m_cash stays empty.
    if (!m_transactions.isEmpty() || m_cashFlowsComplete)
        c->addWidget(cashCard());
    m_column->addWidget(m_content);
    kitShowPlaced(m_content);
}

QWidget *DesktopPnlCalendar::calendarCard()
{
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(5);
    static const QStringList weekdays{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                      QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
    for (int i = 0; i < 7; ++i) {
        auto *name = new DezText(weekdays.at(i), TextStyle{11, 500, 0, 0, true});
        name->setAlignment(Qt::AlignHCenter);
        grid->addWidget(name, 0, i);
        // Equal stretch keeps the seven columns of one width, whatever the cells contain.
        grid->setColumnStretch(i, 1);
    }
    const CalendarMonthGrid shape = CalendarMonthGrid::of(m_month);
    const std::optional<QString> selected = selectedDay();
    for (int i = 0; i < shape.cells; ++i) {
        // The zero-based day of the month. In May 2026, with 5 leading cells, i = 5 gives d = 0:
        // the first of the month, placed in the first row under the weekday names, in the Friday
        // column.
        const int d = i - shape.leading;
        QWidget *cell;
        if (d < 0 || d + 1 > shape.days) {
            // Blank cells take the height of a day, so the first and last weeks keep the same row
            // height.
            cell = new QWidget;
            cell->setFixedHeight(dayCellHeight());
        } else {
            const QString day = QDate(m_month.year(), m_month.month(), d + 1).toString(kDayFormat);
            const QList<Trade> *trades = tradesOf(m_performance, day);
            std::optional<int> count;
            std::optional<double> net;
            if (trades) {
                count = int(trades->size());
                net = calendarDayNet(m_performance, *trades);
            }
            std::optional<DayCell::Look> before;
            // The looks are stored by full date, so after a change of month the cells find none
            // and appear without easing.
            if (const auto shown = m_shownLooks.constFind(day); shown != m_shownLooks.cend())
                before = DayCell::Look{shown->first, shown->second};
            // An empty optional equals no day, so in a month without a choice and without data no
            // cell is marked.
            auto *button = new DayCell(day, d + 1, count, net, selected == day, before, nullptr);
            connect(button, &QAbstractButton::clicked, this, [this, day] { selectDay(day); });
            cell = button;
        }
        grid->addWidget(cell, 1 + i / 7, i % 7);
    }
    layout->addLayout(grid);
    layout->addWidget(new DezText(QStringLiteral("Select a day to inspect its closed trades · Broker dates"), TextStyle{11, 400, 0, 0, true}));
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("calendar-card"));
    return card;
}

QWidget *DesktopPnlCalendar::dayPanel()
{
    const std::optional<QString> selected = selectedDay();
    const QList<Trade> *trades = selected ? tradesOf(m_performance, *selected) : nullptr;
    // A chosen day without trades becomes an empty list here, and the panel then says so instead
    // of asking for a day.
    const QList<Trade> dayTrades = trades ? *trades : QList<Trade>();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new Eyebrow(QStringLiteral("Day details")));
    m_panelDay = new DezText(selected.value_or(QStringLiteral("Choose a day")), TextStyle{18, 600});
    m_panelDay->setObjectName(QStringLiteral("calendar-panel-day"));
    layout->addWidget(m_panelDay);
    const QString line = selected ? QString::number(dayTrades.size()) + QStringLiteral(" closed trades · ")
            + money(calendarDayNet(m_performance, dayTrades), m_performance.currency())
                                  : QStringLiteral("Select a calendar cell to review this period.");
    m_panelLine = new DezText(line, TextRole::bodySmall);
    layout->addWidget(m_panelLine);
    layout->addWidget(new KitDivider(KitInk::text));
    if (dayTrades.isEmpty()) {
        layout->addWidget(new DezText(QStringLiteral("No closed trades on this day."), TextRole::bodyMedium));
    } else {
        // At most four tiles fit the panel's purpose of a preview; the button below leads to the
        // rest.
        for (qsizetype i = 0; i < dayTrades.size() && i < 4; ++i)
            layout->addWidget(new TradeTile(dayTrades.at(i), m_performance.currency()));
        auto *review = new QPushButton(QStringLiteral("Review all day trades"));
        review->setObjectName(QStringLiteral("calendar-review-day"));
        setKitButtonLook(review, KitButtonLook::text);
        // Copied out of the local optional, which is gone by the time the button is pressed.
        const QString day = *selected;
        connect(review, &QPushButton::clicked, this, [this, day] {
            if (m_onDay)
                m_onDay(day);
        });
        m_reviewDay = review;
        layout->addWidget(review, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("calendar-day-panel"));
    return card;
}

QWidget *DesktopPnlCalendar::cashCard()
{
    double deposits = 0;
    double withdrawals = 0;
    for (const QJsonObject &row : m_transactions) {
        // An amount that cannot be read counts as 0 and changes neither sum.
        const double amount = number(row.value(u"amount")).value_or(0);
        if (amount > 0)
            deposits += amount;
        else
            withdrawals += amount;
    }
    const QString currency = m_performance.currency();
    // Sums of an incomplete list would look like real totals, so dashes take their place.
    auto shown = [&](double value) {
        return m_cashFlowsComplete ? money(value, currency) : QStringLiteral("—");
    };
    // Withdrawals are summed as negative amounts and shown without the sign: 500 and -200 give
    // deposits of 500, withdrawals of 200 and net deposits of 300.
    m_cash = {shown(deposits), shown(std::fabs(withdrawals)), shown(deposits + withdrawals)};
    const QStringList labels{QStringLiteral("Deposits"), QStringLiteral("Withdrawals"), QStringLiteral("Net deposits")};
    QList<QWidget *> cells;
    for (int i = 0; i < 3; ++i) {
        auto *value = new DezText(m_cash.at(i), TextStyle{19, 600});
        value->setObjectName(QStringLiteral("calendar-cash-value"));
        cells.append(kitColumn({new DezText(labels.at(i), TextStyle{11}), value}, 4));
    }
    auto *body = kitColumn({new DezText(QStringLiteral("Cash movements"), TextStyle{15, 600}),
                            new DezText(QStringLiteral("Separate from trading P&L."), TextStyle{11}),
                            new StudioCardGrid(cells, 170, 3)}, 8);
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("calendar-cash"));
    return card;
}

DesktopCalendarMonthToolbar::DesktopCalendarMonthToolbar(QDate month, std::function<void(QDate)> onMonth, QWidget *parent)
    : QWidget(parent)
    , m_month(month)
    , m_onMonth(std::move(onMonth))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_text = new DezText(QString(), TextStyle{18, 600});
    row->addWidget(m_text, 1);
    auto step = [this](char32_t icon, const QString &tip, int by) {
        auto *button = new QToolButton(this);
        button->setText(glyphText(icon));
        button->setFont(materialIconsFont(20));
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        button->setFixedSize(36, 36);
        connect(button, &QToolButton::clicked, this, [this, by] {
            // The month is read at the click, not when the button is made, so repeated clicks
            // count from the month shown now. The toolbar does not move by itself: its owner has
            // to answer with setMonth().
            if (m_onMonth)
                m_onMonth(steppedMonth(QDateTime(m_month, QTime(0, 0)), by).date());
        });
        return button;
    };
    m_previous = step(0xE5CB, QStringLiteral("Previous month"), -1); // Material "chevron_left"
    m_next = step(0xE5CC, QStringLiteral("Next month"), 1);          // Material "chevron_right"
    row->addWidget(m_previous);
    row->addWidget(m_next);
    setMonth(month);
}

void DesktopCalendarMonthToolbar::setMonth(QDate month)
{
    m_month = month;
    m_text->setText(monthText());
}

QString DesktopCalendarMonthToolbar::monthText() const
{
    // The locale is fixed, so the month reads "March 2026" whatever language the system uses.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(m_month, QStringLiteral("MMMM yyyy"));
}

DesktopCalendarPage::DesktopCalendarPage(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("desktop-calendar-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(24, 20, 24, 24);
    m_column->setSpacing(16);
    // The toolbar's callback may run after the store is gone, so it holds a guarded pointer and
    // then does nothing.
    QPointer<DezStore> guarded(store);
    m_toolbar = new DesktopCalendarMonthToolbar(store->month().date(), [guarded](QDate month) {
        if (guarded)
            guarded->setMonth(QDateTime(month, QTime(0, 0)));
    });
    m_column->addWidget(m_toolbar);
    m_status = new DezText(QString(), TextRole::bodyMedium);
    m_status->setObjectName(QStringLiteral("calendar-page-status"));
    m_column->addWidget(m_status);
    m_column->addStretch(1);
    outer->addWidget(transparentScrollArea(holder, this));
    connect(store, &DezStore::changed, this, &DesktopCalendarPage::refresh);
    // The page is not visible yet, so this call fills in what the store already holds and starts
    // no load; showEvent() does that.
    refresh();
}

QString DesktopCalendarPage::statusText() const
{
    // isVisibleTo() ignores whether the page itself is on screen, so the status can also be read
    // from a page not yet shown.
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

void DesktopCalendarPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void DesktopCalendarPage::refresh()
{
    if (!m_store)
        return;
    DezStore *store = m_store;
    m_toolbar->setMonth(store->month().date());
    const QString key = store->historyKey();
    // refresh() runs on each store notice, so without the comparison the page would load again and
    // again. A hidden page leaves the key unnoted and loads when it is shown.
    if (isVisible() && key != m_loadedKey) {
        // Noted before the load starts, so a notice raised by the load itself does not begin a
        // second one.
        m_loadedKey = key;
        startDetached(store->loadHistory(false)); // its failure lands in the resource
    }
    const ResourceState state = StoreResource(store, key).viewState();
    if (!state.data) {
        // The calendar is hidden and not deleted, so its chosen day is still there if data for the
        // same account and month return.
        if (m_calendar)
            m_calendar->hide();
        m_status->setText(state.error ? state.error->sentence : QStringLiteral("History is loading."));
        m_status->show();
        return;
    }
    // Data and an error can be present together. The calendar then stays in view with the error
    // sentence above it.
    m_status->setVisible(bool(state.error));
    if (state.error)
        m_status->setText(state.error->sentence);
    const Performance performance = Performance::fromJson(*state.data);
    const QList<QJsonObject> transactions = objects(state.data->value(u"transactions"));
    // Only a real JSON true counts; a missing field or another type is taken as incomplete.
    const bool cashFlows = state.data->value(u"cashFlowsComplete") == QJsonValue(true);
    // The calendar is made with the first data and kept from then on. A new one per notice would
    // lose the chosen day and the easing.
    if (!m_calendar) {
        QPointer<DesktopCalendarPage> self(this);
        m_calendar = new DesktopPnlCalendar(performance, store->month().date(), [self](const QString &day) {
            // The history key is asked for at the click, so the review opens for the history
            // current then and not for the one the calendar was first built with.
            if (self && self->m_store)
                startDetached(showDayReview(self, day, self->m_store->historyKey(), self->m_store));
        }, store->accountId(), transactions, cashFlows);
        // Position 2 follows the toolbar and the status line and comes before the stretch that
        // pushes them to the top.
        m_column->insertWidget(2, m_calendar);
        kitShowPlaced(m_calendar);
    } else {
        m_calendar->setInputs(performance, store->month().date(), store->accountId(), transactions, cashFlows);
        m_calendar->show();
    }
}

} // namespace dez

#include "moc_desktop_calendar.cpp"
