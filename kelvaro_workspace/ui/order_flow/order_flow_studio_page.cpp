/*
 * Builds the order flow page and keeps it in step with its controller. The constructor makes the
 * empty frame; the first show makes the controller, the charts and the panels. From then on each
 * controller update runs through linked() to rebuild(), which picks the waiting screen or the
 * studio by whether a snapshot exists, and layOut() shares out the width by phone or desktop form.
 * Panels come in by name through setPanel(), and the bars get their actions from the openers
 * registered with setSheet(). Callbacks test the controller when they run, since it is absent
 * until the first show.
 */
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/order_flow/dez_api_order_flow_server.h"
#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"
#include "kelvaro_workspace/ui/order_flow/flow_cursor.h"
#include "kelvaro_workspace/ui/order_flow/flow_divider.h"
#include "kelvaro_workspace/ui/order_flow/flow_panels.h"
#include "kelvaro_workspace/ui/order_flow/flow_linked_charts.h"
#include "kelvaro_workspace/ui/order_flow/flow_help.h"
#include "kelvaro_workspace/ui/order_flow/flow_level_sheet.h"
#include "kelvaro_workspace/ui/order_flow/flow_settings_sheet.h"
#include "kelvaro_workspace/ui/order_flow/flow_studio_bars.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/order_flow/flow_tabs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez::flow {

namespace {
constexpr quint32 kAccent = 0xFF8157C8;
constexpr quint32 kWarning = 0xFFFF9800;
constexpr char32_t kLockGlyph = 0xE897;      // lock
constexpr char32_t kEqualizerGlyph = 0xE01D; // equalizer
constexpr char32_t kRefreshGlyph = 0xE5D5;   // refresh
constexpr char32_t kNearMeGlyph = 0xE569;    // near_me
constexpr double kChartsLeast = 460;

// Style sheet form of a colour. The alpha inside argb is dropped for the one given: 0xFF8157C8
// with 0.06 gives rgba(129,87,200,0.06).
QString rgba(quint32 argb, double alpha)
{
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The preparing screen's thin busy line: a segment of the accent sliding along a faint track.
// Painted with two fills; the style's busy bar draws gradients on every step while the studio
// waits for its data. Still a bar with no end, so that screen readers tell it as a wait.
class BusyLine : public QProgressBar {
public:
    static constexpr int kStepMs = 33;
    // 45 steps of 33 ms make 1485 ms.
    static constexpr int kSteps = 45; // one pass in about a second and a half

    BusyLine()
    {
        setObjectName(QStringLiteral("flow-state-progress"));
        // An equal minimum and maximum is Qt's mark for a busy bar without a known end.
        setRange(0, 0);
        setTextVisible(false);
        setFixedSize(420, 2);
        m_timer.setInterval(kStepMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % kSteps;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // The timer runs while the line is shown and stops in hideEvent, so a hidden line causes
        // no wakeups or repaints.
        QProgressBar::showEvent(event);
        m_timer.start();
    }
    void hideEvent(QHideEvent *event) override
    {
        QProgressBar::hideEvent(event);
        m_timer.stop();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor track = QColor::fromRgba(kAccent);
        track.setAlphaF(0.2);
        painter.fillRect(rect(), track);
        const double segment = width() * 0.3;
        // The segment starts just outside the left edge and leaves at the right. At 420 px it is
        // 126 px wide: step 0 puts it at -126, step 44 at about 408, and step 45 would be 420,
        // fully outside, so the wrap to 0 shows no jump.
        const double left = (width() + segment) * m_step / kSteps - segment;
        painter.fillRect(QRectF(left, 0, segment, height()), QColor::fromRgba(kAccent));
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// A strip under the charts sits in a band with a 1 px top border.
QWidget *band(const QString &name)
{
    // Starts hidden and empty; layOut() shows it once its panel exists and its setting asks for
    // it. The ladder and side columns are made here too, and then drop the border's margin.
    auto *band = new QWidget;
    band->setObjectName(name);
    auto *column = new QVBoxLayout(band);
    column->setContentsMargins(0, 1, 0, 0);
    column->setSpacing(0);
    band->hide();
    return band;
}

// Swaps the content of a holder made by band(), whose layout is a QVBoxLayout, as the cast relies
// on. A null strip leaves the holder empty.
void fillBand(QWidget *holder, QWidget *strip)
{
    auto *column = static_cast<QVBoxLayout *>(holder->layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        // takeAt hands over the layout item but not its widget, so the two are freed apart. The
        // widget waits for the event loop, which keeps it valid if the swap was started from one
        // of its own handlers.
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    if (strip)
        column->addWidget(strip);
}

void fillSlot(QWidget *holder, QWidget *panel)
{
    fillBand(holder, panel);
}
} // namespace

OrderFlowStudioPage::OrderFlowStudioPage(DezStore *store, bool embedded, std::function<void()> onClose,
                                         std::shared_ptr<OrderFlowServer> server, QWidget *parent)
    : QWidget(parent), m_store(store), m_embedded(embedded), m_onClose(std::move(onClose)), m_server(std::move(server))
{
    setObjectName(QStringLiteral("order-flow-studio"));
    // One cursor object is shared by the main chart and the small charts; start() hands it to
    // both.
    m_cursor = new FlowCursor(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_bars = new FlowStudioBars;
    column->addWidget(m_bars);

    auto *bodyHolder = new QWidget;
    m_body = new QStackedLayout(bodyHolder);
    column->addWidget(bodyHolder, 1);

    // The access or preparing screen: centred, at most 420 px wide, scrolling when too tall.
    auto *stateScroll = new QScrollArea;
    stateScroll->setWidgetResizable(true);
    stateScroll->setFrameShape(QFrame::NoFrame);
    m_stateScreen = stateScroll;
    m_stateScreen->setObjectName(QStringLiteral("flow-state-screen"));
    auto *stateInner = new QWidget;
    // Centred by stretches, not by the layout's alignment: that would place the column at its
    // size hint, which knows nothing of the message's wrapped lines.
    auto *state = new QVBoxLayout(stateInner);
    state->setSpacing(10);
    // This stretch and the one after the last button share the spare height equally, which centres
    // the column vertically.
    state->addStretch(1);
    stateScroll->setWidget(stateInner);
    m_stateGlyph = new QLabel;
    m_stateGlyph->setObjectName(QStringLiteral("flow-state-glyph"));
    m_stateGlyph->setAlignment(Qt::AlignCenter);
    m_stateGlyph->setStyleSheet(materialIconsFontRule(38) +
                                QStringLiteral("color:%1;").arg(QColor::fromRgba(kAccent).name()));
    m_stateTitle = new QLabel;
    m_stateTitle->setObjectName(QStringLiteral("flow-state-title"));
    m_stateTitle->setAlignment(Qt::AlignCenter);
    m_stateTitle->setStyleSheet(QStringLiteral("font-size:22px;"));
    m_stateMessage = new QLabel;
    m_stateMessage->setTextFormat(Qt::PlainText); // the server's sentence
    m_stateMessage->setObjectName(QStringLiteral("flow-state-message"));
    m_stateMessage->setAlignment(Qt::AlignCenter);
    m_stateMessage->setWordWrap(true);
    // With the width fixed, the label's height follows from its wrapped lines at 420 px.
    m_stateMessage->setFixedWidth(420); // the busy line's: the hint of a wrapped label guesses a width of its own
    m_progress = new BusyLine;
    // Its icon is drawn when access is refused, the only time it shows.
    auto *refresh = new QPushButton(QStringLiteral("Refresh access"));
    refresh->setObjectName(QStringLiteral("flow-refresh-access"));
    connect(refresh, &QPushButton::clicked, this, [this] { refreshAccess(); });
    m_refreshButton = refresh;
    auto *retry = new QPushButton(QStringLiteral("Retry connection"));
    retry->setObjectName(QStringLiteral("flow-retry-connection"));
    retry->setFlat(true);
    // Reuses the existing controller, so charts and panels that point at it stay valid.
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_controller)
            startDetached(m_controller->connect()); // the controller shows its own failure state
    });
    m_retryButton = retry;
    for (QWidget *w : {static_cast<QWidget *>(m_stateGlyph), static_cast<QWidget *>(m_stateTitle),
                       static_cast<QWidget *>(m_stateMessage), m_progress, m_refreshButton, m_retryButton})
        state->addWidget(w, 0, Qt::AlignHCenter);
    state->addStretch(1);
    m_body->addWidget(m_stateScreen);

    // The body once data is there: tabs (phone), then the row of ladder, charts and side panel.
    m_flow = new QWidget;
    m_flow->setObjectName(QStringLiteral("flow-body"));
    auto *flowColumn = new QVBoxLayout(m_flow);
    flowColumn->setContentsMargins(0, 0, 0, 0);
    flowColumn->setSpacing(0);
    // Made without labels; layOut() sets them from the panels that exist, and a tap comes back as
    // an index into that same list.
    m_tabs = new FlowTabs({}, 0, [this](int index) { tapPhoneTab(index); });
    m_tabs->hide();
    flowColumn->addWidget(m_tabs);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(0);
    flowColumn->addLayout(m_row, 1);

    m_ladderSlot = band(QStringLiteral("flow-ladder-column"));
    static_cast<QVBoxLayout *>(m_ladderSlot->layout())->setContentsMargins(0, 0, 0, 0);
    m_leftDivider = new FlowDivider([this](double dx) {
        if (!m_controller)
            return;
        FlowSettings &settings = m_controller->settings();
        // The stored width is clamped at each move, so the setting stays within 140 to 320: at 300
        // a drag of 50 gives 320, not 350.
        settings.leftWidth = std::clamp(settings.leftWidth + dx, 140.0, 320.0);
        m_controller->changed(false);
    });
    m_leftDivider->hide();
    // Holds the chart column and, on the phone, one page for each other tab. The desktop form
    // shows the chart column here.
    m_middle = new QStackedWidget;
    m_chartColumn = new QWidget;
    auto *chartColumn = new QVBoxLayout(m_chartColumn);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(0);
    m_chartArea = new QWidget;
    m_chartArea->setObjectName(QStringLiteral("flow-chart-area"));
    // The page watches the chart area's resizes because the latest-bars button is in no layout and
    // has to be moved by hand.
    m_chartArea->installEventFilter(this);
    new QVBoxLayout(m_chartArea);
    m_chartArea->layout()->setContentsMargins(0, 0, 0, 0);
    chartColumn->addWidget(m_chartArea, 1);
    m_cvdBand = band(QStringLiteral("flow-cvd-band"));
    m_imbalanceBand = band(QStringLiteral("flow-imbalance-band"));
    chartColumn->addWidget(m_cvdBand);
    chartColumn->addWidget(m_imbalanceBand);
    m_middle->addWidget(m_chartColumn);
    m_rightDivider = new FlowDivider([this](double dx) {
        if (!m_controller)
            return;
        // Dragging left widens the panel.
        FlowSettings &settings = m_controller->settings();
        // The sign is turned against the left divider: at 200, a drag of 30 to the right asks for
        // 170 and is held at 180.
        settings.rightWidth = std::clamp(settings.rightWidth - dx, 180.0, 400.0);
        m_controller->changed(false);
    });
    m_rightDivider->hide();
    m_sideSlot = band(QStringLiteral("flow-side-column"));
    static_cast<QVBoxLayout *>(m_sideSlot->layout())->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_ladderSlot);
    m_row->addWidget(m_leftDivider);
    m_row->addWidget(m_middle, 1);
    m_row->addWidget(m_rightDivider);
    m_row->addWidget(m_sideSlot);

    // A child of the chart area but not of its layout, so it floats over the chart.
    m_latest = new QToolButton(m_chartArea);
    m_latest->setObjectName(QStringLiteral("flow-latest-bars"));
    m_latest->setToolTip(QStringLiteral("Latest bars"));
    m_latest->setText(glyphText(kNearMeGlyph));
    m_latest->setFixedSize(36, 36);
    m_latest->hide();
    connect(m_latest, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->live();
    });
    m_body->addWidget(m_flow);

    m_notice = new QLabel;
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setObjectName(QStringLiteral("flow-large-trade-notice"));
    // The ignored width hint keeps a long notice from forcing the page wider; rebuild() cuts the
    // text to fit instead.
    m_notice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_notice->hide();
    column->addWidget(m_notice);

    m_status = new QWidget;
    m_status->setObjectName(QStringLiteral("flow-data-notice"));
    m_status->setAttribute(Qt::WA_StyledBackground);
    auto *statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(12, 6, 12, 6);
    m_statusDot = new QLabel;
    m_statusDot->setFixedSize(6, 6);
    // Two lines at most; a longer sentence ends in an ellipsis.
    m_statusText = new DezText(QString(), TextRole::bodySmall);
    m_statusText->setObjectName(QStringLiteral("flow-data-text"));
    m_statusText->setSize(10);
    m_statusText->setMaxLines(2);
    m_statusText->setEllipsis(true);
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusText, 1);
    m_status->hide();
    column->addWidget(m_status);

    // The sheets the bars open, over this page.
    setSheet(QStringLiteral("settings"), [this] {
        if (m_controller)
            startDetached(flowSettingsSheet(this, m_controller.get())); // a sheet has no failure to show
    });
    setSheet(QStringLiteral("levels"), [this] {
        if (m_controller)
            startDetached(flowLevelDetails(this, m_controller.get()));
    });
    setSheet(QStringLiteral("help"), [this] {
        if (m_controller)
            startDetached(flowHelpSheet(this, m_controller.get()));
    });
    // Opens no sheet: it tells the small charts that the switch has changed. The setting itself is
    // flipped in refreshBars() just before this runs.
    setSheet(QStringLiteral("multi"), [this] {
        if (m_linkedCharts)
            startDetached(m_linkedCharts->switched()); // a small chart that fails shows its own state
    });
}

OrderFlowStudioPage::~OrderFlowStudioPage()
{
    // The signals are cut before dispose(), so that an update sent while closing cannot reach
    // linked() on a page being torn down. A page that was never started has no controller and
    // skips this.
    if (m_controller) {
        disconnect(m_controller.get(), nullptr, this, nullptr);
        m_controller->dispose();
    }
    // The small charts go after the main controller, then the cursors.
    delete m_linkedCharts;
    m_cursor->set(std::nullopt);
}

void OrderFlowStudioPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows find the controller and keep it. Without a store start() makes none, so the next
    // show tries again.
    if (!m_controller)
        start();
}

void OrderFlowStudioPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Set before refreshBars(), which does nothing until the page has had its first real width.
    m_sized = true;
    layOut();
    refreshBars();
}

// Registers or replaces the opener behind a bar action; an empty function removes it, and the bars
// are then given an empty action.
void OrderFlowStudioPage::setSheet(const QString &name, std::function<void()> open)
{
    if (open)
        m_sheets.insert(name, std::move(open));
    else
        m_sheets.remove(name);
    refreshBars();
}

void OrderFlowStudioPage::refreshBars()
{
    // The page has no width of its own before its first resize (which comes before its show):
    // bars arranged and styled for a width they never show at would cost the opening twice.
    if (!m_sized)
        return;
    FlowStudioBars::Actions actions;
    // A page of its own goes back when its route can be popped; an embedded one never does.
    if (DezPageStack *stack = DezPageStack::of(this); !m_embedded && stack && stack->depth() > 1) {
        // The action may outlive the page stack, so it holds a guarded pointer and does nothing
        // once the stack is gone.
        QPointer<DezPageStack> guard = stack;
        actions.back = [guard] {
            if (guard)
                guard->pop();
        };
    }
    actions.help = m_sheets.value(QStringLiteral("help"));
    actions.settings = m_sheets.value(QStringLiteral("settings"));
    actions.levels = m_sheets.value(QStringLiteral("levels"));
    if (const auto multi = m_sheets.value(QStringLiteral("multi"))) {
        // The opener is captured by value, so replacing it in m_sheets does not affect an action
        // already handed out. The setting is flipped first, and the opener then runs with the new
        // value in place.
        actions.multi = [this, multi] {
            if (!m_controller)
                return;
            m_controller->settings().triptych = !m_controller->settings().triptych;
            multi();
        };
    }
    // The actions are built afresh on each call and given to the bars before refresh() arranges
    // them for the current form.
    actions.close = m_onClose;
    m_bars->setActions(std::move(actions));
    m_bars->setController(m_controller.get());
    m_bars->refresh(phone());
}

bool OrderFlowStudioPage::eventFilter(QObject *watched, QEvent *event)
{
    // Returns the base class's answer in either case, so the resize still reaches the chart area.
    if (watched == m_chartArea && event->type() == QEvent::Resize)
        placeLatestButton();
    return QWidget::eventFilter(watched, event);
}

// Builds everything that needs the store. The order matters: the controller comes before the
// charts that point at it, and the panels and the update signal are in place before the
// controller's own start() runs.
void OrderFlowStudioPage::start()
{
    if (!m_store)
        return;
    QPointer<DezStore> store = m_store;
    std::shared_ptr<OrderFlowServer> server = m_server;
    // A server passed to the constructor wins; otherwise one is made over the store's API.
    if (!server)
        server = std::make_shared<DezApiOrderFlowServer>(store->api());
    // Looked up at each call rather than stored, so a later sign-in or sign-out is seen. A deleted
    // store, a missing API and a missing session all give no session.
    OrderFlowController::PresentSession present = [store]() -> std::optional<DezSession> {
        if (!store || !store->api() || !store->api()->session())
            return std::nullopt;
        return *store->api()->session();
    };
    m_controller = OrderFlowController::member(std::move(server), std::move(present), store->owner());
    m_chart = new FlowChart(m_controller.get(), m_cursor);
    m_linkedCharts = new FlowLinkedCharts(m_controller.get(), m_cursor, this);
    // A newly made small chart can turn ready() true, so the page is laid out again to give the
    // column its place.
    connect(m_linkedCharts, &FlowLinkedCharts::made, this, [this] { rebuild(); });
    // The main chart takes two thirds of the width beside the small charts.
    auto *charts = new QHBoxLayout;
    charts->setSpacing(1);
    charts->addWidget(m_chart, 2);
    charts->addWidget(m_linkedCharts->column(), 1);
    static_cast<QVBoxLayout *>(m_chartArea->layout())->addLayout(charts);
    // The charts became children of the chart area after the button and would lie over it.
    m_latest->raise();
    // Recorded before the panels are installed, so that layOut(), which each setPanel() calls,
    // does not take the form as changed and install them again.
    m_panelsFor = phone();
    installFlowPanels(*this);
    connect(m_controller.get(), &OrderFlowController::updated, this, [this] { linked(); });
    startDetached(m_controller->start()); // start reports its failures in the controller's state
    // Shows the preparing screen right away if there is no snapshot yet, instead of an empty body.
    rebuild();
}

// Gives the page a panel under a name, replacing the one there. Four names have fixed places; any
// other is taken as a phone tab's label, such as Depth, and becomes a page of the middle stack. A
// null panel removes the old one.
void OrderFlowStudioPage::setPanel(const QString &name, QWidget *panel)
{
    // The entry leaves the map before the new panel is placed, and passing the same widget again
    // does not delete it here.
    if (QWidget *old = m_panels.take(name); old && old != panel)
        old->deleteLater();
    if (name == u"ladder")
        fillSlot(m_ladderSlot, panel);
    else if (name == u"side")
        fillSlot(m_sideSlot, panel);
    else if (name == u"cvd")
        fillBand(m_cvdBand, panel);
    else if (name == u"imbalance")
        fillBand(m_imbalanceBand, panel);
    else if (panel)
        m_middle->addWidget(panel);
    // Stored before layOut(), which shows a slot or a tab only if its name is in this map.
    if (panel)
        m_panels.insert(name, panel);
    layOut();
}

// Runs on every controller update: sound first, then the small charts, then the page, so that
// rebuild() sees the small charts' new state.
void OrderFlowStudioPage::linked()
{
    if (m_controller->largeTradeAlerts() != m_seenLargeTrades) {
        // Remembered even with the sound off, so switching it on later does not play for an old
        // alert. Several alerts between two updates give one sound at most.
        m_seenLargeTrades = m_controller->largeTradeAlerts();
        if (m_controller->settings().largeTradeSound && m_controller->takeAlertSound())
            playDezSound(DezSound::alert, true);
    }
    // A refused main access is passed on to the small charts with the same message; in any other
    // state they follow the main controller.
    if (m_controller->state() == u"restricted")
        m_linkedCharts->restrictAll(m_controller->message());
    else
        m_linkedCharts->follow();
    rebuild();
}

void OrderFlowStudioPage::refreshAccess()
{
    if (m_controller)
        startDetached(refreshAll(this)); // a refused access shows on the access screen
}

// The page may be deleted while a request is under way, so the coroutine works through a guarded
// pointer and not through this.
QCoro::Task<> OrderFlowStudioPage::refreshAll(QPointer<OrderFlowStudioPage> self)
{
    auto refreshing = self->m_controller->refreshAccess();
    co_await std::move(refreshing);
    // Everything is checked again after the wait: the page, its controller, and whether access was
    // granted. While the main chart is still refused, asking for the small ones is skipped.
    if (!self || !self->m_controller || self->m_controller->state() == u"restricted")
        co_return;
    auto small = self->m_linkedCharts->refreshRestricted();
    co_await std::move(small);
}

namespace {
// A style sheet set again restyles the widget and its children; the same one is left as it is.
void restyle(QWidget *widget, const QString &sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}
} // namespace

// Live data needs no line, so the strip is hidden. An unknown state is shown as its own word in
// the warning colour: "paused" would read "paused".
std::optional<OrderFlowStudioPage::StatusLine> OrderFlowStudioPage::statusFor(const QString &dataState)
{
    if (dataState == u"live")
        return std::nullopt;
    if (dataState == u"simulated")
        return StatusLine{QStringLiteral("SIMULATED"), kAccent};
    static const QHash<QString, QString> texts{
        {QStringLiteral("recorded"), QStringLiteral("Recorded")},
        {QStringLiteral("region"), QStringLiteral("Unavailable in this region")},
        {QStringLiteral("restricted"), QStringLiteral("Restricted")},
        {QStringLiteral("stale"), QStringLiteral("Waiting for fresh market data")},
        {QStringLiteral("reconnecting"), QStringLiteral("Gold market data is reconnecting")},
        {QStringLiteral("synchronizing"), QStringLiteral("Synchronizing depth")},
    };
    return StatusLine{texts.value(dataState, dataState), kWarning};
}

std::optional<QString> OrderFlowStudioPage::largeTradeNoticeOf(const OrderFlowController &controller)
{
    const auto &snapshot = controller.snapshot();
    // Written as not greater than zero, so a threshold of 0, a negative one or a NaN all turn the
    // notice off.
    if (!snapshot || controller.largeTrades().isEmpty() || !(controller.settings().largeTrade > 0))
        return std::nullopt;
    const FlowLargeTrade &trade = controller.largeTrades().first();
    // Age is tested at each rebuild, so a notice goes away at the first update after its trade
    // stops being recent.
    if (!controller.isRecent(trade.at))
        return std::nullopt;
    const bool buy = trade.side == u"buy";
    // The price is rounded to a whole number before it is formatted: 2650.6 is passed on as 2651.
    return QStringLiteral("Large ") + (buy ? QStringLiteral("buy ↑") : QStringLiteral("sell ↓")) + QStringLiteral("  ") +
           flowQuantity(trade.quantity, snapshot) + QStringLiteral(" XAU at ") +
           flowPrice(double(std::llround(trade.price)), snapshot) + QStringLiteral("  ·  ") +
           flowTime(double(trade.at), controller.settings().timezone, true);
}

// Chooses which side columns fit beside charts of at least 460 px. The ladder gives way first, and
// the side panel only if that was not enough. With 8 px dividers, a 1000 px page with columns of
// 240 and 320 leaves 424, so the ladder goes; 672 is then left and the side panel stays.
OrderFlowStudioPage::Columns OrderFlowStudioPage::desktopColumns(double width, const FlowSettings &settings)
{
    Columns columns{settings.ladder, settings.tape};
    const auto left = [&](const Columns &c) {
        return width - (c.ladder ? settings.leftWidth + FlowDivider::kWidth : 0) -
               (c.side ? settings.rightWidth + FlowDivider::kWidth : 0);
    };
    if (left(columns) < kChartsLeast)
        columns.ladder = false;
    if (left(columns) < kChartsLeast)
        columns.side = false;
    return columns;
}

// The order here sets the tab indices. Hunt sits second, so Levels is index 2 with it and 1
// without, and the same stored index can mean another tab once the setting changes.
QStringList OrderFlowStudioPage::phoneTabs(bool hunt)
{
    QStringList tabs{QStringLiteral("Chart")};
    if (hunt)
        tabs << QStringLiteral("Hunt");
    tabs << QStringLiteral("Levels") << QStringLiteral("Trades") << QStringLiteral("Depth") << QStringLiteral("Profile")
         << QStringLiteral("Tape");
    return tabs;
}

QStringList OrderFlowStudioPage::builtPhoneTabs() const
{
    // A tab whose panel is not there yet is left out rather than shown empty.
    QStringList tabs;
    for (const QString &tab : phoneTabs(m_controller && m_controller->settings().hunt)) {
        // Chart needs no panel and is let through every time, so the list is never empty and
        // layOut() can clamp an index into it.
        if (tab == u"Chart" || m_panels.contains(tab))
            tabs << tab;
    }
    return tabs;
}

void OrderFlowStudioPage::tapPhoneTab(int index)
{
    m_phoneTab = index;
    layOut();
}

void OrderFlowStudioPage::showChart()
{
    if (m_phoneTab == 0)
        return;
    m_phoneTab = 0;
    layOut();
}

// In a chart area of 500 by 400 the 36 px button goes to x 392 and y 338. Called on each resize of
// the area and from the phone layout.
void OrderFlowStudioPage::placeLatestButton()
{
    // Over the chart, 72 px from its right edge and 26 px from its bottom edge.
    m_latest->move(m_chartArea->width() - 72 - m_latest->width(), m_chartArea->height() - 26 - m_latest->height());
}

// Applies settings, form and built panels to the widgets, and can be called at any time. It does
// nothing before the first snapshot, as the waiting screen is showing then; rebuild() calls it
// once data is there.
void OrderFlowStudioPage::layOut()
{
    if (!m_controller || !m_controller->snapshot())
        return;
    const FlowSettings &settings = m_controller->settings();
    const bool narrow = phone();
    const DezTheme &theme = dezThemeOf(this);
    // Crossing between phone and desktop installs the panels anew for the other form.
    if (m_panelsFor && *m_panelsFor != narrow) {
        m_panelsFor = narrow; // first: each panel given lays the page out again
        installFlowPanels(*this);
    }

    const bool cvd = settings.cvd && m_panels.contains(QStringLiteral("cvd"));
    const bool imbalance = settings.imbalance && m_panels.contains(QStringLiteral("imbalance"));
    m_cvdBand->setVisible(cvd);
    // The extra pixel is the top border's, so the strip itself keeps 60 px on the phone and 78 on
    // the desktop.
    m_cvdBand->setFixedHeight((narrow ? 60 : 78) + 1);
    m_imbalanceBand->setVisible(imbalance);
    m_imbalanceBand->setFixedHeight((narrow ? 46 : 56) + 1);
    const QString border = QStringLiteral("border-top:1px solid %1;").arg(theme.outlineColour().name());
    restyle(m_cvdBand, QStringLiteral("#flow-cvd-band{") + border + u'}');
    restyle(m_imbalanceBand, QStringLiteral("#flow-imbalance-band{") + border + u'}');

    if (narrow) {
        const QStringList tabs = builtPhoneTabs();
        // The clamp covers a tab that has gone: stored index 5 with three tabs shows index 2. The
        // stored value is left alone, so it applies again when the tabs return.
        const int index = std::clamp(m_phoneTab, 0, int(tabs.size()) - 1);
        m_tabs->set(tabs, index);
        m_tabs->setVisible(tabs.size() > 1);
        m_linkedCharts->column()->hide();
        m_ladderSlot->hide();
        m_leftDivider->hide();
        m_rightDivider->hide();
        m_sideSlot->hide();
        const QString tab = tabs.at(index);
        // The lookup finds a panel because builtPhoneTabs() lists no other tab without one.
        m_middle->setCurrentWidget(tab == u"Chart" ? m_chartColumn : m_panels.value(tab));
        // Shown while the chart is pinned to a point; its click calls live() on the controller.
        // The desktop form hides this button.
        m_latest->setVisible(m_controller->pinnedTo().has_value());
        restyle(m_latest,
            materialIconsFontRule(18) +
            QStringLiteral("QToolButton{background:%1;border:1px solid %2;border-radius:18px;color:%3;}")
                .arg(rgba(theme.surface().rgba(), 0.92), theme.outlineColour().name(), theme.textColour().name()));
        placeLatestButton();
        m_latest->raise();
    } else {
        m_tabs->hide();
        m_latest->hide();
        // Coming from the phone form, the stack may still be on another tab's page.
        m_middle->setCurrentWidget(m_chartColumn);
        const Columns columns = desktopColumns(width(), settings);
        // A column needs its setting, enough room and a built panel; its divider is shown and
        // hidden with it.
        const bool ladder = columns.ladder && m_panels.contains(QStringLiteral("ladder"));
        const bool side = columns.side && m_panels.contains(QStringLiteral("side"));
        m_ladderSlot->setVisible(ladder);
        m_leftDivider->setVisible(ladder);
        m_ladderSlot->setFixedWidth(int(std::lround(settings.leftWidth)));
        m_sideSlot->setVisible(side);
        m_rightDivider->setVisible(side);
        m_sideSlot->setFixedWidth(int(std::lround(settings.rightWidth)));
        // With only one small chart made so far the main chart stays alone.
        const bool multi = settings.triptych && m_linkedCharts->ready();
        // Placed before the column is made visible, so it does not appear in an older arrangement.
        if (multi)
            m_linkedCharts->place();
        m_linkedCharts->column()->setVisible(multi);
    }
}

// Brings the page in line with the controller after an update. It runs often, so styles go through
// restyle(), which skips a sheet that is already set.
void OrderFlowStudioPage::rebuild()
{
    if (!m_controller)
        return;
    refreshBars();
    const OrderFlowController &c = *m_controller;
    const bool restricted = c.state() == u"restricted";
    // The snapshot alone decides the screen; the state only chooses between the access and
    // preparing texts.
    if (!c.snapshot()) {
        m_body->setCurrentWidget(m_stateScreen);
        m_stateGlyph->setText(glyphText(restricted ? kLockGlyph : kEqualizerGlyph));
        m_stateTitle->setText(restricted ? QStringLiteral("Studio access") : QStringLiteral("Preparing Gold workspace"));
        m_stateMessage->setText(c.message().value_or(
            QStringLiteral("Connecting the shared research feed and building recorded chart data.")));
        m_progress->setVisible(!restricted);
        m_retryButton->setVisible(!restricted);
        auto *refresh = static_cast<QPushButton *>(m_refreshButton);
        // The icon is made on the first refusal and kept for later ones.
        if (restricted && refresh->icon().isNull())
            refresh->setIcon(glyphIcon(kRefreshGlyph, 18, QColor::fromRgba(kAccent), IconFont::material));
        m_refreshButton->setVisible(restricted);
        // New texts and shown lines change the column's hints: laid out before the next paint.
        kitShowPlaced(m_stateScreen);
    } else {
        // The columns take their widths before the studio is shown, so that each is built once at
        // the width it is shown at.
        if (m_body->currentWidget() != m_flow)
            layOut();
        m_body->setCurrentWidget(m_flow);
        // Also runs on ordinary updates, when the studio is already showing, so changed settings
        // and new panels take effect.
        layOut();
        m_chart->follow();
    }

    const auto notice = largeTradeNoticeOf(c);
    m_notice->setVisible(bool(notice));
    if (notice) {
        const bool buy = c.largeTrades().first().side == u"buy";
        const quint32 colour = quint32(buy ? c.settings().buyColor : c.settings().sellColor);
        // Set before the text is cut below, because the font metrics depend on this sheet's font
        // size and weight.
        restyle(m_notice, QStringLiteral("#flow-large-trade-notice{background:%1;font-size:12px;font-weight:600;"
                                               "padding:6px 12px;}")
                                    .arg(rgba(colour, 0.14)));
        m_notice->setToolTip(*notice);
        // 24 is the 12 px padding on both sides: a 400 px page leaves 376 for the text. The floor
        // of 40 keeps the width positive on a very narrow page, and the tooltip holds the full
        // sentence.
        m_notice->setText(m_notice->fontMetrics().elidedText(*notice, Qt::ElideRight, std::max(width() - 24, 40)));
    }

    // Independent of the screen chosen above, so the strip can show under the waiting screen as
    // well.
    const auto line = statusFor(c.dataState());
    m_status->setVisible(bool(line));
    if (line) {
        restyle(m_status, QStringLiteral("#flow-data-notice{background:%1;border-top:1px solid %2;}")
                                    .arg(rgba(line->color, 0.06), rgba(line->color, 0.14)));
        const QString colour = QColor::fromRgba(line->color).name();
        restyle(m_statusDot, QStringLiteral("background:%1;border-radius:3px;").arg(colour));
        if (m_statusColour != line->color) { // a tick with the same line paints nothing
            m_statusColour = line->color;
            m_statusText->setColour(QColor::fromRgba(line->color));
        }
        // Set on every rebuild, since two states can share a colour and differ in their words.
        m_statusText->setText(line->text);
    }
}

} // namespace dez::flow
