/*
 * Shows the stop hunt as a scrolling column: the present state, the current setup, the stop zones
 * and a log of past hunts. Each controller update leads to refreshColumn, which compares the new
 * study and look with those of the shown column and stops there when nothing visible changed.
 * Otherwise begin builds the first section and queues the others as pieces, which buildPiece adds
 * one by one on a timer. The pieces hold raw pointers into the column they belong to and into
 * m_study, so column, study and queue must be replaced together.
 */
#include "kelvaro_workspace/ui/order_flow/flow_hunt_panel.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/order_flow/flow_painter.h"
#include "kelvaro_workspace/ui/order_flow/flow_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QFont>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
constexpr int kPieceMs = 16; // a frame
// The first section below the top one waits a few frames after the column's first paint, so
// that the work the opening set off is done first.
constexpr int kFirstPieceMs = 100;

// What every section of one build reads: the study, the colours of the theme and the settings, and
// the number formats.
struct HuntLook {
    QJsonObject snapshot;
    // Not owned. It points at the study passed to begin, so that study has to outlive the pieces
    // that use this look.
    const FlowHuntStudy *study = nullptr;
    QColor ink;
    QColor muted;
    QColor line;
    QColor buy;
    QColor sell;
    QColor gold;
    QString zone;
    bool seconds = false;
    qint64 barLength = 1;
    // The value of one price step. Study prices are counted in these steps, and the fallback stays
    // in force when the instrument gives no usable number.
    double tick = 0.01;
    double units = 1000;

    // Rounds to a whole step before formatting, since a computed level can fall between two steps.
    QString price(double x) const { return flowPrice(double(std::llround(x)), snapshot); }
    // Whole units only: with 1000 units, a quantity of 12400 is written as 12 and 2500 as 3,
    // halves going away from zero.
    QString xau(double q) const { return QString::number(std::round(q / units), 'f', 0); }
    // Drops the sign and turns steps into money: 150 steps of 0.01 give 1.50.
    QString distance(double x) const { return QString::number(std::abs(x * tick), 'f', 2); }
    // The sign comes from the value and the digits from distance, so -25 steps of 0.01 read −0.25
    // and zero reads +0.00.
    QString move(double x) const { return (x >= 0 ? QStringLiteral("+") : QStringLiteral("−")) + distance(x); }
    // Signed distance from the last price, positive above it. Without a last price the value is
    // compared with itself and the result is +0.00.
    QString away(double x) const { return move(x - study->last().value_or(x)); }
    QString time(qint64 t) const { return flowTime(double(t), zone, seconds); }
    QString side(const FlowStopZone &z) const
    {
        return (z.high ? QStringLiteral("Buy stops above ") : QStringLiteral("Sell stops below ")) + price(z.price);
    }
    QString lasted(double n) const { return FlowPainter::lasted(n, barLength); }
    QString barTime(int index) const { return time(study->timeOf(index)); }
};

// The alpha is written as a fraction from 0 to 1, so a half transparent colour ends in about 0.5.
QString huntCss(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// Multiplies the alpha already there instead of replacing it: a colour at 0.5 faded by 0.8 ends at
// 0.4.
QColor huntFaded(QColor c, double alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

QLabel *huntText(const QString &value, const QColor &colour, double size = 11, int weight = 400, bool mono = false)
{
    auto *label = new FlowTextLabel(value);
    // Plain text keeps Qt from guessing that a value is markup. Callers that want rich text switch
    // the format afterwards and escape their values themselves.
    label->setTextFormat(Qt::PlainText);
    // A window's style sheet names the family of every widget, so only a mono text needs a sheet of
    // its own; the others take their colour and size as a palette and a font, which a column of
    // many texts polishes without parsing a sheet for each.
    if (mono) {
        label->setStyleSheet(QStringLiteral("color:%1;font-size:%2px;font-weight:%3;font-family:monospace;")
                                 .arg(huntCss(colour))
                                 .arg(size)
                                 .arg(weight));
        return label;
    }
    QFont font = label->font();
    // A pixel size in QFont is a whole number, so a fractional size is rounded here, while the
    // mono branch writes it into the sheet as given.
    font.setPixelSize(int(std::lround(size)));
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A label that takes its share of a row and cuts its text rather than widening the row.
QLabel *huntCell(QLabel *label, Qt::Alignment align = Qt::AlignLeft)
{
    // With the Ignored policy the layout pays no heed to the text's own width, so a long value
    // cannot push its neighbours aside.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

QLabel *huntMono(const QString &value, const QColor &colour, bool strong = false)
{
    return huntText(value, colour, 11, strong ? 700 : 400, true);
}

QLabel *huntTag(const QString &value, const QColor &colour)
{
    auto *label = huntText(value, colour, 10, 600);
    // Adds to the label's sheet instead of replacing it, so that whatever huntText put there stays
    // in force.
    label->setStyleSheet(label->styleSheet() +
                         QStringLiteral("border:1px solid %1;border-radius:3px;padding:0 4px;").arg(huntCss(colour)));
    return label;
}

QLabel *huntNote(const QString &value, const HuntLook &look)
{
    auto *label = huntText(QString(), huntFaded(look.muted, 0.8), 11);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    // Escaping comes before the line breaks are put in; the other way round the br tags would be
    // escaped too and show up as text.
    label->setText(QStringLiteral("<div style=\"line-height:135%\">") + value.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                   QStringLiteral("</div>"));
    return label;
}

// A row or box that hands its price to the panel's callback when tapped.
class HuntTap : public QWidget {
public:
    // An empty callback is allowed: the row then keeps the normal cursor and ignores taps, which
    // suits a box without a price.
    explicit HuntTap(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The callback comes last because it may lead to a rebuild of the column this row sits in.
        // The position check lets the user cancel by moving off the row before letting go.
        QWidget::mouseReleaseEvent(event);
        if (m_onTap && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// A rule or bar of one colour, painted rather than styled: a column holds many of them, and a
// style sheet on each would be parsed as each is polished.
class HuntFill : public QWidget {
public:
    explicit HuntFill(const QColor &colour) : m_colour(colour) {}

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

QWidget *huntRule(const QColor &colour)
{
    auto *line = new HuntFill(colour);
    line->setFixedHeight(1);
    return line;
}

// Takes the children into its own layout, which makes the section their parent, and returns a
// widget that the caller must place.
QWidget *huntSection(const QString &title, const QString &subtitle, const QList<QWidget *> &children, const HuntLook &look)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *name = huntText(title, look.muted, 10, 600);
    QFont spaced = name->font();
    spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    name->setFont(spaced);
    header->addWidget(name);
    header->addWidget(huntCell(huntText(subtitle, huntFaded(look.muted, 0.75), 10), Qt::AlignRight), 1);
    column->addLayout(header);
    for (QWidget *child : children)
        column->addWidget(child);
    // The outer frame has no margins, so the rule runs the full width of the column while the
    // content keeps its 12 pixel sides.
    auto *framed = new QWidget;
    auto *outer = new QVBoxLayout(framed);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(box);
    outer->addWidget(huntRule(look.line));
    return framed;
}

// Cells in a row by parts of its width.
QWidget *huntPartsRow(const QList<QPair<QWidget *, int>> &cells, std::function<void()> onTap = {})
{
    // The numbers in the cells are stretch factors: parts of 6, 7 and 8 share the width left after
    // the spacing in that proportion. Any row made here is a HuntTap with a QHBoxLayout, and
    // callers rely on that layout when they insert an arrow in front.
    auto *row = new HuntTap(std::move(onTap));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(4);
    for (const auto &[widget, parts] : cells) {
        // A cell that kept its size hint would take more than its part and columns would no longer
        // line up from row to row. The vertical policy is left alone.
        if (widget->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored)
            widget->setSizePolicy(QSizePolicy::Ignored, widget->sizePolicy().verticalPolicy());
        layout->addWidget(widget, parts);
    }
    return row;
}

// Anything but the three named outcomes reads as having run out of time, an open setup included,
// so callers must leave open ones out first.
QString huntOutcomeTag(const QString &outcome)
{
    if (outcome == u"target 2")
        return QStringLiteral("Target 2 reached");
    if (outcome == u"target 1")
        return QStringLiteral("Target 1 reached");
    if (outcome == u"stopped")
        return QStringLiteral("Stopped");
    return QStringLiteral("Ran out of time");
}
} // namespace

// The timer runs on the controller's time base when there is one, so sections follow the same
// clock as the controller. Without a controller the panel stays an empty scroll area.
FlowHuntPanel::FlowHuntPanel(OrderFlowController *controller, std::function<void(double)> onPrice, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_onPrice(std::move(onPrice))
    , m_pieceTimer(controller ? controller->time() : FlowTimeBase::real())
{
    setObjectName(QStringLiteral("flow-hunt"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("flow-hunt-panel"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    if (controller)
        connect(controller, &OrderFlowController::updated, this, [this] { refresh(); });
    // The panel is not visible yet, so with a controller this call just marks it stale; the first
    // column is built when it is shown or when content() asks for it.
    refresh();
}

// The width decides between the narrow and the wide zone table. A resize that does not cross that
// border finds the same signature and ends without a rebuild.
void FlowHuntPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

// Catches up on the updates that arrived while the panel was out of sight, however many there
// were, with a single rebuild.
void FlowHuntPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

// Gives the complete column even while the panel is hidden: a stale one is refreshed first, then
// all waiting sections are built without the timer. The pointer is good until the next rebuild,
// which hands the old column to deleteLater.
QWidget *FlowHuntPanel::content()
{
    if (m_stale)
        refreshColumn(true);
    finishPieces();
    return m_content;
}

namespace {
// What the column reads of a study: the bars' times and last price, the zones and the set-ups.
bool sameStudy(const FlowHuntStudy &a, const FlowHuntStudy &b)
{
    // Bars are matched by time alone, and the last price is compared beside them. A field of the
    // study that a section starts to show has to be added to this comparison, or its changes would
    // not reach the screen.
    const auto sameTime = [](const FlowBar &x, const FlowBar &y) { return x.at == y.at; };
    return std::equal(a.bars.cbegin(), a.bars.cend(), b.bars.cbegin(), b.bars.cend(), sameTime) && a.last() == b.last()
        && a.above == b.above && a.below == b.below && a.completed == b.completed && a.broken == b.broken
        && a.current == b.current && a.recent == b.recent && a.setups == b.setups && a.setup == b.setup
        && a.nearDepth == b.nearDepth && a.farDepth == b.farDepth && a.rules == b.rules;
}
} // namespace

void FlowHuntPanel::refresh()
{
    // The usual way in, which leaves a hidden panel alone; content() passes true to get past that.
    refreshColumn(false);
}

void FlowHuntPanel::refreshColumn(bool hiddenToo)
{
    if (!m_controller)
        return;
    // The studio holds a hunt column in each place it can show one and every frame reaches them
    // all: the ones out of sight wait until they are shown.
    if (!hiddenToo && !isVisible()) {
        m_stale = true;
        return;
    }
    m_stale = false;
    const OrderFlowController &c = *m_controller;
    const FlowSettings &s = c.settings();
    // Measured on the viewport, not on the panel, so a scroll bar that takes up room is already
    // left out.
    const bool wide = m_scroll->viewport()->width() >= kWide;
    // Null until the first snapshot arrives; the column is then an empty widget.
    const FlowHuntStudy *study = c.snapshot() ? &c.hunt() : nullptr;
    // Holds the settings and look that change the drawing but are not part of the study. Zone
    // areas and the instrument are compared separately. A new setting read by begin belongs here
    // too, or changing it would leave the old column standing.
    const QString signature = QStringList{QString::number(s.setups), QString::number(s.buyColor),
                                          QString::number(s.sellColor), s.timezone, QString::number(wide),
                                          QString::number(dezThemeOf(this).dark),
                                          QString::number(c.series().timeframe())}
                                  .join(u':');
    const QList<FlowZoneArea> areas = c.zoneAreas();
    const QJsonValue instrument = c.snapshot() ? c.snapshot()->value(u"instrument") : QJsonValue();
    const bool built = m_content && signature == m_signature && areas == m_areas && instrument == m_instrument;
    // Both sides must have a study or both must lack one before the studies are compared, so
    // neither an empty pointer nor an empty optional is read.
    if (built && bool(study) == m_study.has_value() && (!study || sameStudy(*study, *m_study)))
        return;
    m_signature = signature;
    m_areas = areas;
    m_instrument = instrument;
    // The study is copied before begin runs, because begin keeps a pointer to it inside the look.
    // Pieces still queued for the previous column point at the same storage, and they are thrown
    // out below before any of them can run.
    m_study = study ? std::optional<FlowHuntStudy>(*study) : std::nullopt;
    // The first section comes now. The new column shows at once what the one it replaces showed,
    // all of it once that was whole; the rest keeps the turn it was waiting for, so a market that
    // moves faster than the sections come never holds them off.
    std::vector<std::function<void()>> pieces;
    QWidget *next = m_study ? begin(*m_study, wide, pieces) : new QWidget;
    // With three pieces and one shown so far, the new column builds one now and leaves two in the
    // queue. After a whole column everything is built at once, so a live update does not make
    // sections vanish and come back.
    const size_t now = m_whole ? pieces.size() : std::min(m_shown, pieces.size());
    for (size_t i = 0; i < now; ++i)
        pieces[i]();
    m_shown = now;
    m_pieces.assign(std::make_move_iterator(pieces.begin() + qsizetype(now)), std::make_move_iterator(pieces.end()));
    // A column without bars has no pieces but must not count as whole; otherwise the first real
    // column after it would be built in one go.
    m_whole = m_study && !m_study->bars.isEmpty() && m_pieces.empty();
    // Read before the swap, because setting a new widget sends the scroll area back to the top.
    const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
    // The old column goes later: a tap on one of its rows may be what led here.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(next);
    m_content = next;
    m_scroll->verticalScrollBar()->setValue(scroll);
    // The next section waits for the first paint of a column (eventFilter), then for its turn.
    if (m_pieces.empty())
        m_pieceTimer.stop();
    else if (!m_pieceTimer.active())
        next->installEventFilter(this);
}

bool FlowHuntPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The check against m_content ignores a late paint of a replaced column. The filter is removed
    // at the first paint, so it starts the timer once per column.
    if (event->type() == QEvent::Paint && watched == m_content) {
        m_content->removeEventFilter(this);
        if (!m_pieces.empty() && !m_pieceTimer.active())
            m_pieceTimer.start(kFirstPieceMs, [this] { buildPiece(); });
    }
    // The paint itself is passed on and not swallowed, so the column is still drawn.
    return QWidget::eventFilter(watched, event);
}

void FlowHuntPanel::buildPiece()
{
    if (m_pieces.empty())
        return;
    // Moved out and erased before it runs, so the queue no longer holds this piece if building it
    // should lead back here.
    const std::function<void()> piece = std::move(m_pieces.front());
    m_pieces.erase(m_pieces.begin());
    piece();
    // Counts the pieces shown below the first section; refreshColumn uses it to bring a
    // replacement column to the same point.
    ++m_shown;
    m_whole = m_pieces.empty();
    // A section put in the shown column is laid out with it before the next paint.
    kitShowPlaced(m_content);
    // A frame apart, so that each section is painted before the next one is built.
    if (!m_pieces.empty())
        m_pieceTimer.start(kPieceMs, [this] { buildPiece(); });
}

void FlowHuntPanel::finishPieces()
{
    // buildPiece may start the timer on each turn of this loop. The stop after it clears that, so
    // no callback is left waiting with an empty queue.
    while (!m_pieces.empty())
        buildPiece();
    m_pieceTimer.stop();
}

// Builds the column in one go and returns it without a parent. The pieces run before this returns,
// so the study need not live longer than the call.
QWidget *FlowHuntPanel::build(const FlowHuntStudy &study, bool wide)
{
    std::vector<std::function<void()>> rest;
    QWidget *content = begin(study, wide, rest);
    for (const auto &piece : rest)
        piece();
    return content;
}

// Builds the first section at once and adds the others to rest in the order they appear. They are
// to be run in that order, after this returns and while the returned widget still exists.
QWidget *FlowHuntPanel::begin(const FlowHuntStudy &study, bool wide, std::vector<std::function<void()>> &rest)
{
    // The sections under the first one, each a piece of its own, in order.
    const auto later = [&rest](std::function<void()> piece) { rest.push_back(std::move(piece)); };
    const OrderFlowController &c = *m_controller;
    const FlowSettings &s = c.settings();
    const DezTheme &theme = dezThemeOf(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    HuntLook look;
    look.snapshot = c.snapshot().value_or(QJsonObject());
    look.study = &study;
    look.ink = theme.textColour();
    // A scheme without the softer colour falls back to the ink, so muted texts stay readable.
    look.muted = theme.scheme.onSurfaceVariant ? theme.mutedColour() : look.ink;
    look.line = theme.scheme.outlineVariant ? theme.outlineColour() : argb(theme.scheme.onBackground);
    look.buy = QColor::fromRgba(flowSideColor(s.buyColor, theme.dark));
    look.sell = QColor::fromRgba(flowSideColor(s.sellColor, theme.dark));
    // The light theme takes a gold darkened by 0.28.
    look.gold = QColor::fromRgba(theme.dark ? FlowPalette::kGold : flowTowardBlack(FlowPalette::kGold, 0.28));
    look.zone = s.timezone;
    // Returns before any piece is queued, so the hint stands alone, held in the middle by a
    // stretch on either side.
    if (study.bars.isEmpty()) {
        auto *hint = huntText(QStringLiteral("Stop zones appear when the chart has enough bars."), look.muted, 12);
        hint->setObjectName(QStringLiteral("flow-hunt-hint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        column->addStretch(1);
        column->addWidget(hint);
        column->addStretch(1);
        return content;
    }
    // The gap between the first two bars decides whether times show seconds: 15000 ms does, 60000
    // ms does not, and neither does a single bar.
    look.seconds = study.bars.size() >= 2 && study.bars.at(1).at - study.bars.at(0).at < 60000;
    // At least 1, so that a missing or zero timeframe never gives a bar no length.
    look.barLength = std::max<qint64>(1, c.series().timeframe());
    bool ok = false;
    const double tick = flowText(flowObject(look.snapshot.value(u"instrument")).value(u"tickSize")).toDouble(&ok);
    look.tick = ok && std::isfinite(tick) ? tick : 0.01;
    look.units = flowQuantityUnits(look.snapshot);
    // Makes a callback that remembers its own price, so a row needs no link back to the zone it
    // was drawn from, which may be gone when it is tapped.
    const auto tap = [this](double price) -> std::function<void()> {
        return [this, price] {
            if (m_onPrice)
                m_onPrice(price);
        };
    };
    // The bars are not empty here, so this is a valid index. It also serves as the fallback where
    // a hunt has no bar index of its own.
    const int last = int(study.bars.size()) - 1;

    // NOW
    {
        // A hunt in progress wins over a recently finished one. The steps below describe whichever
        // was picked, or show dashes when there is neither.
        const std::optional<FlowStopZone> zone = study.current ? study.current : study.recent;
        QString headline = QStringLiteral("No hunt right now");
        QString sub = QStringLiteral("Price is between the stop zones.");
        QColor dot = huntFaded(look.muted, 0.6);
        if (study.current) {
            headline = QStringLiteral("Hunt in progress");
            sub = look.side(*study.current) + QStringLiteral(" are being taken");
            dot = look.gold;
        } else if (study.recent) {
            headline = QStringLiteral("Hunt complete");
            sub = look.side(*study.recent) + QStringLiteral(" · ") + look.barTime(study.recent->huntedAt.value_or(last));
            dot = look.ink;
        } else if (!study.completed.isEmpty()) {
            // The first entry of completed is taken as the newest.
            const FlowStopZone &newest = study.completed.first();
            sub = QStringLiteral("Last one: ") + look.side(newest).toLower() + QStringLiteral(", ") +
                  look.barTime(newest.huntedAt.value_or(last));
        }
        QList<QWidget *> children;
        auto *head = new QWidget;
        auto *headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        auto *mark = new QLabel;
        mark->setFixedSize(8, 8);
        mark->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;").arg(huntCss(dot)));
        headRow->addWidget(mark);
        auto *state = huntCell(huntText(headline, look.ink, 15, 600));
        state->setObjectName(QStringLiteral("flow-hunt-state"));
        headRow->addWidget(state, 1);
        children << head;
        auto *subLine = huntText(sub, look.muted, 11);
        subLine->setObjectName(QStringLiteral("flow-hunt-sub"));
        subLine->setWordWrap(true);
        children << subLine;

        struct Step {
            QString name;
            QString value;
            bool done = false;
        };
        QList<Step> steps;
        if (zone) {
            const std::optional<FlowZoneArea> area = c.zoneAreaOf(*zone, study);
            // Held has three forms: waiting until price is back inside, the time so far out of the
            // time required, and the full time once complete. With the return at bar 40 and
            // settling at bar 43 it covers 3 bars; while open with the last bar at 42 it covers 2.
            QString held = QStringLiteral("waiting");
            if (zone->state == u"complete" && zone->rejectedAt)
                held = look.lasted(double(zone->settledAt.value_or(last) - *zone->rejectedAt));
            else if (zone->rejectedAt)
                held = look.lasted(double(last - *zone->rejectedAt)) + QStringLiteral(" of ") + look.lasted(study.rules.holdBars);
            // A burst lights up from 1.5 times the usual: 1.4 is still shown but not marked done.
            // Back in counts both ends, so stops taken at bar 38 with a return at bar 40 took 3
            // bars, and a return within the same bar counts as 1.
            steps = {{QStringLiteral("Taken"), u'+' + look.distance(zone->beyond), true},
                     {QStringLiteral("Burst"), FlowPainter::times(zone->burst) + QStringLiteral(" usual"), zone->burst >= 1.5},
                     {QStringLiteral("Back in"),
                      zone->rejectedAt ? QStringLiteral("in ") + look.lasted(double(*zone->rejectedAt - zone->huntedAt.value_or(0) + 1))
                                       : QStringLiteral("waiting"),
                      bool(zone->rejectedAt)},
                     {QStringLiteral("Held"), held, zone->state == u"complete"},
                     {QStringLiteral("In zone"), area ? area->name() : QStringLiteral("no"), bool(area)}};
        } else {
            // The names repeat those of the list above, so the five columns keep their places and
            // object names when no hunt is there.
            for (const char *name : {"Taken", "Burst", "Back in", "Held", "In zone"})
                steps.append({QString::fromLatin1(name), QStringLiteral("—"), false});
        }
        auto *stepRow = new QWidget;
        stepRow->setObjectName(QStringLiteral("flow-hunt-steps"));
        auto *stepsLayout = new QHBoxLayout(stepRow);
        stepsLayout->setContentsMargins(0, 4, 0, 4);
        stepsLayout->setSpacing(6);
        for (const Step &step : std::as_const(steps)) {
            auto *one = new QWidget;
            one->setObjectName(QStringLiteral("flow-hunt-step-") + step.name);
            one->setProperty("done", step.done);
            one->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto *stack = new QVBoxLayout(one);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(2);
            stack->addWidget(huntRule(step.done ? look.gold : look.line));
            // The rule comes with a height of 1; here it is raised to 2 to work as the step's
            // progress mark.
            stack->itemAt(0)->widget()->setFixedHeight(2);
            stack->addWidget(huntCell(huntText(step.name, step.done ? look.ink : look.muted, 11, 600)));
            auto *value = huntCell(huntText(step.value, look.muted, 10));
            value->setWordWrap(true);
            // Room for two lines and 2 pixels more, so a long value cannot make the whole row of
            // steps taller.
            value->setMaximumHeight(value->fontMetrics().lineSpacing() * 2 + 2);
            stack->addWidget(value);
            stepsLayout->addWidget(one, 1);
        }
        children << stepRow;

        auto *nearest = new QWidget;
        nearest->setObjectName(QStringLiteral("flow-hunt-nearest"));
        nearest->setAttribute(Qt::WA_StyledBackground);
        // The selector names this widget, so the border is not inherited by the labels and boxes
        // inside it.
        nearest->setStyleSheet(QStringLiteral("#flow-hunt-nearest{border:1px solid %1;border-radius:4px;}").arg(huntCss(look.line)));
        auto *halves = new QHBoxLayout(nearest);
        halves->setContentsMargins(0, 0, 0, 0);
        halves->setSpacing(0);
        // Without a zone the box gets an empty callback and shows a dash, so both halves stay in
        // place but only one with a price reacts to a tap.
        const auto half = [&](const QString &label, const std::optional<FlowStopZone> &z, const QString &key) {
            auto *box = new HuntTap(z ? tap(z->price) : std::function<void()>());
            box->setObjectName(key);
            box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto *stack = new QVBoxLayout(box);
            stack->setContentsMargins(8, 6, 8, 6);
            stack->setSpacing(2);
            stack->addWidget(huntCell(huntText(label, look.muted, 10)));
            auto *value = huntCell(huntText(QString(), look.ink, 12, 600));
            value->setTextFormat(Qt::RichText);
            value->setText(z ? look.price(z->price).toHtmlEscaped() + QStringLiteral("&nbsp;&nbsp;<span style=\"color:%1;font-weight:400\">")
                                                                         .arg(huntCss(look.muted)) +
                                   look.away(z->price) + QStringLiteral("</span>")
                             : QStringLiteral("—"));
            stack->addWidget(value);
            return box;
        };
        // Zones above are listed from far to near and zones below from near to far, as they are
        // drawn down the column. The nearest are therefore the last above and the first below.
        halves->addWidget(half(QStringLiteral("Nearest stops above"),
                               study.above.isEmpty() ? std::nullopt : std::optional<FlowStopZone>(study.above.last()),
                               QStringLiteral("flow-hunt-nearest-above")),
                          1);
        auto *split = new HuntFill(look.line);
        split->setFixedWidth(1);
        halves->addWidget(split);
        halves->addWidget(half(QStringLiteral("Nearest stops below"),
                               study.below.isEmpty() ? std::nullopt : std::optional<FlowStopZone>(study.below.first()),
                               QStringLiteral("flow-hunt-nearest-below")),
                          1);
        children << nearest;
        column->addWidget(huntSection(QStringLiteral("NOW"), look.barTime(last), children, look));
    }

    // SETUP
    if (s.setups) later([=, this] {
        // The study is captured by value, so the loops here read the piece's own copy, whereas the
        // look still goes through its pointer for bar times and the last price. An open current
        // setup is left out of the tally and joins it once it has ended: with five setups, one of
        // them open and current, the tally says four.
        QList<FlowSetup> earlier;
        for (const FlowSetup &setup : study.setups) {
            if (!(study.setup && setup == *study.setup && setup.outcome == u"open"))
                earlier.append(setup);
        }
        const auto count = [&](const QString &outcome) {
            return std::count_if(earlier.cbegin(), earlier.cend(), [&](const FlowSetup &x) { return x.outcome == outcome; });
        };
        // Setups that ran out of time are in the total but in neither of the other counts, so the
        // numbers need not add up.
        const QString tally = earlier.isEmpty()
                                  ? QStringLiteral("No earlier setup on this chart.")
                                  : QStringLiteral("Setups on this chart: %1 · reached a target %2 · stopped %3")
                                        .arg(earlier.size())
                                        .arg(count(QStringLiteral("target 1")) + count(QStringLiteral("target 2")))
                                        .arg(count(QStringLiteral("stopped")));
        QList<QWidget *> children;
        if (!study.setup) {
            auto *none = huntText(QStringLiteral("No setup right now."), look.ink, 12);
            none->setObjectName(QStringLiteral("flow-hunt-setup"));
            children << none
                     << huntNote(QStringLiteral("A setup needs stops taken inside a supply or demand zone of M5 or higher, and "
                                            "a close back inside.\n") +
                                 tally,
                             look);
        } else {
            const FlowSetup &setup = *study.setup;
            auto *head = new QWidget;
            auto *headRow = new QHBoxLayout(head);
            headRow->setContentsMargins(0, 0, 0, 0);
            auto *chip = huntText(setup.sell ? QStringLiteral("SELL") : QStringLiteral("BUY"), Qt::white, 11, 700);
            chip->setObjectName(QStringLiteral("flow-hunt-setup"));
            chip->setStyleSheet(chip->styleSheet() + QStringLiteral("background:%1;border-radius:3px;padding:1px 6px;")
                                                         .arg(huntCss(setup.sell ? look.sell : look.buy)));
            headRow->addWidget(chip);
            headRow->addWidget(huntText(look.barTime(setup.enteredAt), look.muted, 11));
            // Open setups get no tag, which also keeps them away from the fallback text of
            // huntOutcomeTag.
            if (setup.outcome != u"open") {
                const std::optional<int> ended = setup.endedAt();
                QString outcome = huntOutcomeTag(setup.outcome);
                if (ended)
                    outcome += u' ' + look.barTime(*ended);
                auto *t = huntTag(outcome, setup.outcome == u"stopped" ? look.sell : look.ink);
                t->setObjectName(QStringLiteral("flow-hunt-outcome"));
                headRow->addWidget(t);
            }
            headRow->addStretch(1);
            children << head;
            // Turns price changes into gain and loss for the direction of the trade. For a sell at
            // 4000 steps, a target at 3850 gives -150 times -1, so it reads as a gain of 150
            // steps, while a stop at 4100 reads as a loss of 100.
            const double d = setup.sell ? -1 : 1;
            const double risk = setup.risk();
            const auto targetNote = [&](double target) {
                QString n = look.move((target - setup.entry) * d);
                // Without a risk there is no ratio to write.
                if (risk > 0)
                    n += QStringLiteral(" · ") + QString::number(std::abs(target - setup.entry) / risk, 'f', 1) + u'R';
                return n;
            };
            const auto priceLine = [&](const QString &label, double price, const QString &noteText, std::optional<QColor> colour) {
                // A line without a colour of its own, here the entry, is drawn in ink and bold;
                // the stop and the targets rely on their colour.
                auto *row = huntPartsRow({{huntCell(huntText(label, look.muted, 11)), 6},
                                      {huntCell(huntMono(look.price(price), colour.value_or(look.ink), !colour), Qt::AlignRight), 7},
                                      {huntCell(huntMono(noteText, look.muted), Qt::AlignRight), 8}},
                                     tap(price));
                row->setObjectName(QStringLiteral("flow-hunt-line-") + label);
                return row;
            };
            children << priceLine(QStringLiteral("Entry"), setup.entry, QString(), std::nullopt)
                     << priceLine(QStringLiteral("Stop"), setup.stop, look.move((setup.stop - setup.entry) * d), look.sell)
                     << priceLine(QStringLiteral("Target 1"), setup.targets[0], targetNote(setup.targets[0]), look.buy)
                     << priceLine(QStringLiteral("Target 2"), setup.targets[1], targetNote(setup.targets[1]), look.buy);
            const bool sell = setup.sell;
            // The sides are crossed on purpose of the rule: a sell setup follows from buy stops
            // being taken above the level, and a buy setup from sell stops below it.
            QString why = QStringLiteral("Why: ") + (sell ? QStringLiteral("buy") : QStringLiteral("sell")) +
                          QStringLiteral(" stops at ") + look.price(setup.zone.price) + QStringLiteral(" were taken inside the ") +
                          setup.area.name() + QStringLiteral(" zone (") + look.price(setup.area.bottom) + QStringLiteral(" to ") +
                          look.price(setup.area.top) + QStringLiteral("), burst ") + FlowPainter::times(setup.zone.burst) +
                          QStringLiteral(" usual, and price closed back ") + (sell ? QStringLiteral("under") : QStringLiteral("over")) +
                          QStringLiteral(" the level.");
            // The trigger is optional, and the sentence about the trade that followed is left out
            // without one.
            if (setup.trigger)
                why += QStringLiteral(" A ") + (sell ? QStringLiteral("sell") : QStringLiteral("buy")) + QStringLiteral(" of ") +
                       look.xau(setup.trigger->quantity) + QStringLiteral(" XAU followed.");
            why += QStringLiteral(" Target 1 is as far as the stop; the stop then moves to the entry.\n") + tally;
            // The tally is joined on after a line break, which huntNote turns into a line of its
            // own.
            auto *reason = huntNote(why, look);
            reason->setObjectName(QStringLiteral("flow-hunt-why"));
            children << reason;
        }
        // Goes in just before the stretch that begin adds last. That is why a piece may not run
        // before begin has finished, and why running the pieces in order puts the sections in
        // order.
        column->insertWidget(column->count() - 1,
                             huntSection(QStringLiteral("SETUP"), QStringLiteral("test · a rule, not a promise"), children, look));
    });

    // STOP ZONES
    later([=] {
        double above = 0;
        double below = 0;
        // Starts at 1 and not 0, so the bar widths below never divide by zero when there are no
        // zones or all sizes are zero.
        double largest = 1;
        for (const FlowStopZone &z : study.above) {
            above += z.sizeNear;
            largest = std::max(largest, z.sizeNear);
        }
        for (const FlowStopZone &z : study.below) {
            below += z.sizeNear;
            largest = std::max(largest, z.sizeNear);
        }
        QList<QWidget *> children;
        const auto total = [&](const QString &before, double value, const QString &after) {
            auto *label = huntText(QString(), look.muted, 11);
            label->setTextFormat(Qt::RichText);
            label->setText(before.toHtmlEscaped() + QStringLiteral("<span style=\"color:%1;font-weight:600\">").arg(huntCss(look.ink)) +
                           look.xau(value) + QStringLiteral("</span>") + after.toHtmlEscaped());
            return label;
        };
        auto *totals = new QWidget;
        auto *totalsRow = new QHBoxLayout(totals);
        totalsRow->setContentsMargins(0, 0, 0, 0);
        auto *aboveTotal = total(QStringLiteral("Above "), above, QStringLiteral(" XAU"));
        aboveTotal->setObjectName(QStringLiteral("flow-hunt-above-total"));
        auto *belowTotal = total(QString(), below, QStringLiteral(" XAU below"));
        belowTotal->setObjectName(QStringLiteral("flow-hunt-below-total"));
        totalsRow->addWidget(aboveTotal);
        totalsRow->addStretch(1);
        totalsRow->addWidget(belowTotal);
        children << totals;
        auto *balance = new QWidget;
        balance->setObjectName(QStringLiteral("flow-hunt-balance"));
        balance->setFixedHeight(6);
        auto *balanceRow = new QHBoxLayout(balance);
        balanceRow->setContentsMargins(0, 0, 0, 0);
        balanceRow->setSpacing(2);
        // Stretch factors are whole numbers, so the totals are rounded to thousands: 12400 gives
        // 12. An empty side still gets 1, which keeps a sliver of its colour in view.
        const int aboveShare = std::max(1, int(std::lround(above / 1000)));
        const int belowShare = std::max(1, int(std::lround(below / 1000)));
        for (const auto &[share, colour] : {std::pair{aboveShare, look.gold}, std::pair{belowShare, huntFaded(look.gold, 0.5)}}) {
            auto *part = huntRule(colour);
            part->setFixedHeight(6);
            part->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
            part->setProperty("share", share);
            balanceRow->addWidget(part, share);
        }
        children << balance;
        // A heading wider than its share is drawn smaller on its one line, never cut.
        const auto heading = [&](const QString &t, Qt::Alignment align) {
            auto *text = new DezText(t, TextStyle{9});
            text->setColour(look.muted);
            text->setFit(DezText::Fit::shrink);
            text->setAlignment(align | Qt::AlignVCenter);
            return text;
        };
        auto *arrowBlank = new QLabel;
        // As wide as the arrow in the zone rows, so the headings stand over their columns.
        arrowBlank->setFixedWidth(12);
        // The parts 8, 11 or 7, 7 and 5 must match those of the zone rows and the last price row
        // below, or the columns drift apart.
        auto *headings = huntPartsRow({{heading(QStringLiteral("ZONE"), Qt::AlignLeft), 8},
                                   {heading(wide ? QStringLiteral("STOPS SIT") : QStringLiteral("LEVEL"), Qt::AlignRight), wide ? 11 : 7},
                                   {heading(QStringLiteral("AT LEVEL, XAU"), Qt::AlignRight), 7},
                                   {heading(QStringLiteral("AWAY"), Qt::AlignRight), 5}});
        // Inserted without a stretch factor, so the blank keeps its 12 pixels and the parts divide
        // what remains.
        static_cast<QHBoxLayout *>(headings->layout())->insertWidget(0, arrowBlank);
        headings->setObjectName(QStringLiteral("flow-hunt-zone-headings"));
        children << headings;
        // Shortens the far end of a range to its last five characters: 4015.50 becomes 15.50,
        // while a text of five or fewer stays whole.
        const auto tail = [](const QString &t) { return t.size() < 6 ? t : t.right(5); };
        const auto zoneRow = [&](const FlowStopZone &z) {
            QString level = look.price(z.price);
            // The range runs away from the market: upward from a high, downward from a low. The
            // narrow table has room for the level alone.
            if (wide)
                level += u'–' + tail(look.price(z.high ? z.price + study.farDepth : z.price - study.farDepth));
            auto *atLevel = new QWidget;
            auto *atRow = new QHBoxLayout(atLevel);
            atRow->setContentsMargins(0, 0, 0, 0);
            atRow->setSpacing(4);
            atRow->addStretch(1);
            auto *bar = huntRule(look.gold);
            // The largest zone gets 26 pixels and the others their proportion: half its size gives
            // 13. Below 3 pixels the bar stops shrinking, so a small zone can still be seen.
            bar->setFixedSize(int(std::lround(std::max(3.0, z.sizeNear * 26 / largest))), 6);
            atRow->addWidget(bar);
            atRow->addWidget(huntMono(look.xau(z.sizeNear), look.ink));
            auto *arrow = huntText(z.high ? QStringLiteral("▲") : QStringLiteral("▼"), look.gold, 9);
            arrow->setFixedWidth(12);
            auto *row = huntPartsRow({{huntCell(huntText(z.label(), look.ink, 11)), 8},
                                  {huntCell(huntMono(level, look.ink), Qt::AlignRight), wide ? 11 : 7},
                                  {atLevel, 7},
                                  {huntCell(huntMono(look.away(z.price), look.muted), Qt::AlignRight), 5}},
                                 tap(z.price));
            static_cast<QHBoxLayout *>(row->layout())->insertWidget(0, arrow);
            // The name carries the side and the rounded price in steps, such as
            // flow-stop-zone-above-401550, so a row can be found by its level.
            row->setObjectName(QStringLiteral("flow-stop-zone-") + (z.high ? QStringLiteral("above") : QStringLiteral("below")) +
                               u'-' + QString::number(std::llround(z.price)));
            return row;
        };
        // Above, last price, below: the rows read downward in falling price, like the chart beside
        // a price axis.
        for (const FlowStopZone &z : study.above)
            children << zoneRow(z);
        children << huntRule(look.line);
        auto *lastBlank = new QLabel;
        lastBlank->setFixedWidth(12);
        // The empty last cell takes 12 parts, the 7 and 5 of the two columns that have no value
        // here, so the price stays under the level column.
        auto *lastRow = huntPartsRow({{huntCell(huntText(QStringLiteral("Last price"), look.ink, 11, 600)), 8},
                                  {huntCell(huntMono(look.price(study.last().value_or(0)), look.ink, true), Qt::AlignRight), wide ? 11 : 7},
                                  {new QWidget, 12}});
        static_cast<QHBoxLayout *>(lastRow->layout())->insertWidget(0, lastBlank);
        lastRow->setObjectName(QStringLiteral("flow-stop-zone-last"));
        children << lastRow << huntRule(look.line);
        for (const FlowStopZone &z : study.below)
            children << zoneRow(z);
        children << huntNote(QStringLiteral("Stops sit: the darker part of a zone holds half of them, up to this price nearly all. "
                                        "At level: what traded at the swing, a rough guide to the stops behind it, not a count."),
                         look);
        column->insertWidget(column->count() - 1,
                             huntSection(QStringLiteral("STOP ZONES"), QStringLiteral("where, and how much"), children, look));
    });

    // HUNT LOG
    later([=] {
        // Completed, broken and current hunts are joined first and then sorted by the bar of the
        // hunt, newest first. The stable sort keeps this joining order for hunts on the same bar,
        // and a hunt without a bar counts as -1 and goes to the end.
        QList<FlowStopZone> entries = study.completed;
        entries += study.broken;
        if (study.current)
            entries.append(*study.current);
        std::stable_sort(entries.begin(), entries.end(), [](const FlowStopZone &a, const FlowStopZone &b) {
            return a.huntedAt.value_or(-1) > b.huntedAt.value_or(-1);
        });
        QList<QWidget *> children;
        if (entries.isEmpty())
            children << huntText(QStringLiteral("No zone has been taken on this chart yet."), look.muted, 11);
        // Shows the eight newest at most; the sort above must come first, or the cut would drop
        // the wrong ones.
        for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), 8); ++i) {
            const FlowStopZone &z = entries.at(i);
            const bool complete = z.state == u"complete";
            const bool broken = z.state == u"broken";
            // The current hunt is neither complete nor broken, so it falls through to the last
            // case and takes the gold colour.
            auto *state = huntTag(complete ? QStringLiteral("Complete") : broken ? QStringLiteral("Broke through") : QStringLiteral("In progress"),
                              complete ? look.ink : broken ? look.muted : look.gold);
            // The tag may not grow past its text, so its border hugs the words; the stretch beside
            // it takes up the rest of the cell.
            state->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
            auto *stateCell = new QWidget;
            auto *stateRow = new QHBoxLayout(stateCell);
            stateRow->setContentsMargins(0, 0, 0, 0);
            stateRow->addWidget(state);
            stateRow->addStretch(1);
            // A hunt with no size beyond the level leaves its last cell blank but keeps the cell,
            // so the columns still line up.
            auto *row = huntPartsRow({{huntCell(huntMono(look.barTime(z.huntedAt.value_or(last)), look.muted)), 7},
                                  {huntCell(huntMono((z.high ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + look.price(z.price), look.ink)), 9},
                                  {stateCell, 10},
                                  {huntCell(huntMono(z.sizeBeyond > 0 ? look.xau(z.sizeBeyond) + QStringLiteral(" XAU") : QString(), look.muted),
                                        Qt::AlignRight),
                                   7}},
                                 tap(z.price));
            row->setObjectName(QStringLiteral("flow-hunt-log-") + QString::number(i));
            children << row;
        }
        column->insertWidget(column->count() - 1,
                             huntSection(QStringLiteral("HUNT LOG"), QStringLiteral("what fired beyond the level"), children, look));
    });
    // Keeps the sections at the top of a tall panel and marks the place before which the queued
    // pieces insert theirs, so it has to stay the last item of the column.
    column->addStretch(1);
    return content;
}

} // namespace dez::flow
