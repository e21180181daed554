/*
 * Runs the two small charts beside the main order flow chart and keeps them in step with it. Each
 * small chart has its own controller, with its own stream and an in-memory store, while the main
 * controller's settings remain the source that follow() copies from. createSmall() builds the
 * pair, place() hands each chart its cursor, mode and time window, and dropAll() takes everything
 * down again. Starting a controller suspends, so the charts, the controllers or this object may be
 * gone on return; the coroutines hold QPointers and test them after each such wait.
 */
#include "kelvaro_workspace/ui/order_flow/flow_linked_charts.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/order_flow/flow_layout.h"
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"
#include "kelvaro_workspace/ui/order_flow/flow_cursor.h"
#include "kelvaro_workspace/ui/order_flow/flow_studio_bars.h"

#include <QComboBox>
#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace dez::flow {

namespace {
// Gives a list of timeframes as one string for comparison. Order counts: 300000,900000 and
// 900000,300000 are different.
QString joinedTimeframes(const QList<qint64> &list)
{
    QStringList parts;
    for (qint64 value : list)
        parts << QString::number(value);
    return parts.join(u',');
}

// The small charts take the main chart's overlays and display zone, never its look otherwise.
template<typename Settings>
auto overlayGroup(Settings &s)
{
    // std::tie makes a tuple of references, so one list of fields serves both to compare two
    // settings and, by assigning one tuple to another, to copy them. A field added here is
    // compared and copied without further change. The chart mode is not in the group because
    // place() passes it through setLink().
    return std::tie(s.bubbles, s.bubbleFilter, s.walls, s.vwap, s.sessionLevels, s.zones, s.nakedPoc, s.profileLines,
                    s.timezone);
}

// A small chart's access check, whose answer lands on the main controller.
QCoro::Task<bool> smallChartAccess(QPointer<OrderFlowController> main, OrderFlowController::CheckAccess check)
{
    // Both parameters are taken by value and so live in the coroutine's frame; they stay valid
    // across the wait even if the controller that asked is destroyed.
    auto checking = check();
    const bool open = co_await std::move(checking);
    // The main controller may have been destroyed or disposed during the check, and one that is
    // already restricted is not restricted a second time.
    if (!open && main && !main->isDisposed() && main->state() != u"restricted")
        main->restrict();
    co_return open;
}

} // namespace

// Builds the timeframe picker, the hidden note and a stack of two pages, then calls rebuild() to
// pick the page. After that the controller's updates drive it.
FlowSmallChart::FlowSmallChart(OrderFlowController *main, OrderFlowController *controller, bool upper, QWidget *parent)
    : QWidget(parent), m_main(main), m_controller(controller), m_upper(upper)
{
    setObjectName(upper ? QStringLiteral("flow-small-upper") : QStringLiteral("flow-small-lower"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_timeframes = new QComboBox;
    m_timeframes->setObjectName(QStringLiteral("flow-small-timeframe"));
    for (qint64 ms : FlowStudioBars::kTimeframes)
        m_timeframes->addItem(QStringLiteral("Gold · ") + flowTf(ms), ms);
    m_timeframes->setStyleSheet(QStringLiteral("QComboBox{font-size:11px;padding:1px 6px;}"));
    // activated fires only when the user picks an entry, not on setCurrentIndex(). rebuild() can
    // therefore move the selection without calling choose() and saving a choice nobody made.
    connect(m_timeframes, &QComboBox::activated, this, [this](int index) { choose(index); });
    auto *header = new QHBoxLayout;
    header->setContentsMargins(4, 2, 4, 2);
    header->addWidget(m_timeframes);
    header->addStretch(1);
    column->addLayout(header);
    m_note = new QLabel(QStringLiteral("Older linked bars unavailable · 300-bar limit"));
    m_note->setObjectName(QStringLiteral("flow-small-note"));
    m_note->setStyleSheet(QStringLiteral("font-size:9px;padding:0 6px;"));
    m_note->hide();
    column->addWidget(m_note);
    auto *bodyHolder = new QWidget;
    m_body = new QStackedLayout(bodyHolder);
    m_building = new QLabel(QStringLiteral("Building view…"));
    m_building->setAlignment(Qt::AlignCenter);
    m_body->addWidget(m_building);
    m_chart = new FlowChart(controller, nullptr, true);
    m_body->addWidget(m_chart);
    column->addWidget(bodyHolder, 1);
    // With this as the context object, Qt drops the connection when the chart is deleted, which
    // dropAll() does before it disposes the controllers.
    if (m_controller)
        connect(m_controller, &OrderFlowController::updated, this, [this] { rebuild(); });
    rebuild();
}

void FlowSmallChart::setLink(FlowCursor *cursor, const QString &mode, std::optional<std::pair<double, double>> range)
{
    // Unchanged input ends here, so place() may be called often without a rebuild each time.
    if (cursor == m_cursor && mode == m_mode && range == m_range)
        return;
    m_cursor = cursor;
    m_mode = mode;
    m_range = range;
    m_chart->setView(cursor, mode, range);
    rebuild();
}

void FlowSmallChart::rebuild()
{
    if (!m_controller)
        return;
    const qint64 timeframe = m_controller->settings().timeframe;
    // findData() gives -1 for a timeframe that is not offered, and the picker then shows no
    // selection.
    const int index = m_timeframes->findData(timeframe);
    if (index != m_timeframes->currentIndex())
        m_timeframes->setCurrentIndex(index);
    // The linked window is divided by this chart's own timeframe. Six hours are 21600000 ms: at
    // 60000 ms a bar that is 360 bars, over the 300 the label names, while at 300000 ms it is 72
    // and the note stays hidden. Without a range there is no note, and the check on the timeframe
    // keeps a zero out of the division.
    m_note->setVisible(m_range && timeframe > 0 && (m_range->second - m_range->first) / double(timeframe) > kBarLimit);
    if (!m_controller->snapshot()) {
        m_body->setCurrentWidget(m_building);
        return;
    }
    m_body->setCurrentWidget(m_chart);
    m_chart->rebuild();
}

// Switches this chart's controller first, then writes the choice to the main settings: secondaryA
// for the upper chart, secondaryB for the lower. createSmall() and follow() read the same two
// fields.
void FlowSmallChart::choose(int index)
{
    if (!m_controller || !m_main || index < 0)
        return;
    const qint64 ms = m_timeframes->itemData(index).toLongLong();
    m_controller->setTimeframe(ms);
    // The choice is kept with the main layout, so a restart brings it back.
    (m_upper ? m_main->settings().secondaryA : m_main->settings().secondaryB) = ms;
    m_main->changed(false);
}

// The column is made without a parent and hidden. Until a layout elsewhere adopts it, this object
// is its only owner.
FlowLinkedCharts::FlowLinkedCharts(OrderFlowController *main, FlowCursor *shared, QObject *parent)
    : QObject(parent), m_main(main), m_shared(shared)
{
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("flow-small-charts"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    column->hide();
    m_column = column;
}

FlowLinkedCharts::~FlowLinkedCharts()
{
    dropAll();
    // The pointer is null if a parent widget has already deleted the column, and deleting null
    // does nothing.
    delete m_column.data();
}

QList<OrderFlowController *> FlowLinkedCharts::controllers() const
{
    QList<OrderFlowController *> list;
    for (const auto &small : m_small)
        list << small.get();
    return list;
}

QList<FlowSmallChart *> FlowLinkedCharts::charts() const
{
    QList<FlowSmallChart *> list;
    for (const auto &chart : m_charts) {
        if (chart)
            list << chart.data();
    }
    return list;
}

std::unique_ptr<OrderFlowController> FlowLinkedCharts::makeSmall()
{
    // The access answer a small chart asks for is recorded on the main controller and replaces its
    // access window; a refusal there must end the main stream too, or it would run on unchecked.
    QPointer<OrderFlowController> main = m_main;
    OrderFlowController::CheckAccess mainCheck = m_main->checkAccess();
    // A plain lambda that passes its captures on as arguments. Were the lambda itself a coroutine,
    // its captures would be tied to the life of the lambda object rather than to the running
    // check.
    OrderFlowController::CheckAccess check = [main, mainCheck]() { return smallChartAccess(main, mainCheck); };
    // The memory store keeps what a small chart saves apart from the main controller's
    // preferences; its timeframe is kept through secondaryA and secondaryB instead.
    return std::make_unique<OrderFlowController>(std::move(check), m_main->openStream(),
                                                 std::make_shared<MemoryFlowPreferences>(), m_main->sessionCurrent());
}

// Expects the triptych setting to hold its new value already. It creates or drops the charts
// accordingly and notifies the main controller last, when the new set is in place.
QCoro::Task<> FlowLinkedCharts::switched()
{
    QPointer<FlowLinkedCharts> self(this);
    if (!m_main)
        co_return;
    if (m_main->settings().triptych) {
        auto creating = createSmall();
        co_await std::move(creating);
        if (!self || !m_main)
            co_return;
    } else {
        dropAll();
    }
    m_main->changed(false);
}

// Builds the upper chart and then the lower, waiting for each controller to start. A call while
// another is running returns at once. If the charts already exist it only emits made().
QCoro::Task<> FlowLinkedCharts::createSmall()
{
    if (m_creating || !m_main)
        co_return;
    // Set before the first wait, because follow() may run during it and must not begin a second
    // pair.
    m_creating = true;
    QPointer<FlowLinkedCharts> self(this);
    if (m_small.empty()) {
        const qint64 timeframes[] = {m_main->settings().secondaryA, m_main->settings().secondaryB};
        auto *layout = static_cast<QVBoxLayout *>(m_column->layout());
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<OrderFlowController> made = makeSmall();
            // The vector owns the controller, and dropAll() can clear that vector during the wait.
            // This pointer then turns null, where an index or a reference into the vector would be
            // invalid.
            QPointer<OrderFlowController> small = made.get();
            m_small.push_back(std::move(made));
            m_cursors << new FlowCursor(this);
            // The chart shows "Building view…" until its controller has a snapshot.
            auto *chart = new FlowSmallChart(m_main, small, i == 0);
            m_charts << chart;
            layout->addWidget(chart, 1);
            auto starting = small->start();
            co_await std::move(starting);
            // Multi-chart switched off, or the page gone, while it started: stop here.
            if (!self)
                co_return;
            // The flag is cleared so that a later switch can create the charts again; made() is
            // not emitted for an abandoned pair.
            if (!small || small->isDisposed()) {
                m_creating = false;
                co_return;
            }
            small->setTimeframe(timeframes[i]);
        }
        // Only now do the new charts receive their cursor, mode and window.
        place();
    }
    m_creating = false;
    Q_EMIT made();
}

// Charts go first, since they use the controllers and cursors, then the controllers, and the
// cursors last. With nothing created the loops are empty, so the destructor can call it at any
// time.
void FlowLinkedCharts::dropAll()
{
    // The list is emptied before the first delete, so code that runs during a deletion finds no
    // half-deleted charts in it.
    for (const auto &chart : std::exchange(m_charts, {}))
        delete chart.data();
    // Each saves once to its memory store and closes its stream.
    for (auto &small : m_small)
        small->dispose();
    m_small.clear();
    qDeleteAll(std::exchange(m_cursors, {}));
    if (m_column)
        m_column->hide();
}

// Copies the shared settings in groups and reports whether any differed. Each group is compared
// first, so a small chart that already agrees gets no notification and follow() can run on every
// update.
bool FlowLinkedCharts::copyShared(const FlowSettings &main, OrderFlowController &small)
{
    FlowSettings &s = small.settings();
    bool any = false;
    // The clamped value is the one compared: a main value of 1500 counts as 1000, so a small chart
    // already at 1000 is left alone.
    if (const double largeTrade = std::clamp(main.largeTrade, 0.0, 1000.0); s.largeTrade != largeTrade) {
        small.setLargeTrade(largeTrade);
        any = true;
    }
    if (s.bubbleLarge != main.bubbleLarge) {
        small.setBubbleLarge(main.bubbleLarge);
        any = true;
    }
    if (s.preset != main.preset || s.strongLevels != main.strongLevels ||
        joinedTimeframes(s.levelTimeframes) != joinedTimeframes(main.levelTimeframes)) {
        s.preset = main.preset;
        s.strongLevels = main.strongLevels;
        s.levelTimeframes = main.levelTimeframes;
        small.changed(true);
        any = true;
    }
    if (s.fitStrongLevels != main.fitStrongLevels) {
        s.fitStrongLevels = main.fitStrongLevels;
        small.recenterChart();
        any = true;
    }
    if (overlayGroup(s) != overlayGroup(main)) {
        overlayGroup(s) = overlayGroup(main);
        small.changed(false);
        any = true;
    }
    return any;
}

// Brings the small charts to the main chart's present settings; it is meant to be called
// repeatedly and acts only on differences. A task started here runs up to its first wait at once,
// so the loops below may already meet the first new controller.
void FlowLinkedCharts::follow()
{
    if (!m_main)
        return;
    const FlowSettings &main = m_main->settings();
    // A saved layout with Multi-chart on brings the small charts back.
    if (main.triptych && m_small.empty() && !m_creating)
        startDetached(createSmall()); // a small chart that fails shows its own state
    // A changed preset puts both charts back on their stored timeframes, the first on secondaryA
    // and the second on secondaryB. The new preset is noted before the loop, so a nested call
    // would not repeat the switch.
    if (main.preset != m_style) {
        m_style = main.preset;
        for (size_t i = 0; i < m_small.size(); ++i)
            m_small[i]->setTimeframe(i == 0 ? main.secondaryA : main.secondaryB);
    }
    for (const auto &small : m_small)
        copyShared(main, *small);
    if (main.linked) {
        for (const auto &small : m_small) {
            // Comparing first keeps the view from being requested again on every call. Unlinked
            // charts keep their own pin.
            if (small->pinnedTo() != m_main->pinnedTo()) {
                small->setPinnedTo(m_main->pinnedTo());
                if (!small->isDisposed())
                    small->requestView(); // sent only while its stream is open
            }
        }
    }
}

void FlowLinkedCharts::restrictAll(const std::optional<QString> &message)
{
    for (const auto &small : m_small) {
        if (small->state() == u"restricted" && small->message() == message)
            continue; // already as the main controller says
        small->restrict(message);
    }
}

QCoro::Task<> FlowLinkedCharts::refreshRestricted()
{
    // The restricted controllers are listed first, so that no loop over m_small is open while the
    // refreshes run. After this list is built the coroutine uses only its own locals.
    QList<QPointer<OrderFlowController>> restricted;
    for (const auto &small : m_small) {
        if (small->state() == u"restricted")
            restricted << QPointer<OrderFlowController>(small.get());
    }
    // All at once, then each is awaited.
    std::vector<QCoro::Task<>> refreshing;
    for (const auto &small : restricted)
        refreshing.push_back(small->refreshAccess());
    for (auto &task : refreshing)
        co_await std::move(task);
}

// The main chart's visible time span, left edge first, or nothing when the charts are not linked.
// An explicit viewport wins; otherwise the span is worked out from the snapshot's bar times, its
// timeframe and the number of bars in view.
std::optional<std::pair<double, double>> FlowLinkedCharts::range() const
{
    if (!m_main || !m_main->settings().linked)
        return std::nullopt;
    if (const auto &viewport = m_main->viewport())
        return std::pair{double(viewport->leftAt()), double(viewport->rightAt)};
    return flowVisibleTimeRange(m_main->snapshotBarTimes(),
                                flowNum(m_main->snapshot().value_or(QJsonObject()).value(u"timeframe")),
                                m_main->viewBarCount());
}

void FlowLinkedCharts::place()
{
    if (!m_main)
        return;
    const bool linked = m_main->settings().linked;
    const auto window = range();
    for (int i = 0; i < m_charts.size(); ++i) {
        // Linked charts all get the one shared cursor, so they point at the same moment; unlinked
        // ones get their own. The index fits because createSmall() appends one cursor and one
        // chart per pass, and value() gives null rather than failing when there is none.
        FlowCursor *cursor = linked ? m_shared.data() : m_cursors.value(i);
        if (m_charts[i])
            m_charts[i]->setLink(cursor, m_main->settings().mode, window);
    }
}

} // namespace dez::flow

#include "moc_flow_linked_charts.cpp"
