/*
 * Builds the chart's quick-trade panel and keeps it in step with ChartTradeDockState. Typing and
 * clicks go into the state; its changed signal leads back to refresh(), which sets texts,
 * visibility and enabled marks from the state alone. The chart-only notice, the held review and
 * the settings are built when refresh() first needs them, and afterwards only shown or hidden.
 * Target problems and position rows are rebuilt only when a text key of their content changes.
 * Moving and collapsing are left to the callbacks in the place, and contentChanged follows each
 * refresh. Trades and sheets are coroutines started detached from the click handlers.
 */
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/execution_timing_panel.h"
#include "kelvaro_workspace/ui/terminal/trade_sheets.h"
#include "kelvaro_workspace/ui/terminal/trading_panels.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QCheckBox>
#include <optional>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kDragGlyph = 0xE945;     // Material "drag_indicator"
constexpr char32_t kTuneGlyph = 0xE429;     // Material "tune"
constexpr char32_t kCollapseGlyph = 0xE5CF; // Material "expand_more"
constexpr char32_t kExpandGlyph = 0xE5CE;   // Material "expand_less"
constexpr char32_t kCloseGlyph = 0xE5CD;    // Material "close"
constexpr char32_t kClockGlyph = 0xE8B5;    // Material "schedule"

// Only a JSON true counts: a missing key, null, 1 or the text "true" all read as off.
bool switchOn(const QJsonObject &map, const QString &key)
{
    return map.value(key) == QJsonValue(true);
}

// Without a name the line can't be looked up by object name, which suits fixed captions.
DezText *dockLine(const QString &text, TextRole role = TextRole::bodySmall, const QString &name = {})
{
    auto *line = new DezText(text, role);
    if (!name.isEmpty())
        line->setObjectName(name);
    return line;
}

// QPushButton takes & as a shortcut mark, and labels such as "Open Plans & Billing" contain one,
// hence literalLabel().
QPushButton *textButton(const QString &label, const QString &name)
{
    auto *b = new QPushButton(literalLabel(label));
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Made without text, since refresh() writes the side and its price. The disabled colour needs the
// HexArgb form because a plain name() drops the opacity.
QPushButton *filledSide(const QString &name, quint32 colour)
{
    auto *b = new QPushButton;
    b->setObjectName(name);
    b->setMinimumHeight(44);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;font-weight:700;"
                                    "padding:4px;}QPushButton:disabled{background:%2;}")
                         .arg(argb(colour).name(), withOpacity(argb(colour), 0.35).name(QColor::HexArgb)));
    return b;
}

// The icon colour comes from context because the new button has no parent yet to take a theme
// from.
QToolButton *iconButton(QWidget *context, char32_t glyph, const QString &name, const QString &tip)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setIcon(glyphIcon(glyph, 16, dezThemeOf(context).textColour(), IconFont::material));
    return b;
}

// The input hint only steers on-screen keyboards and refuses nothing, so the state receives
// whatever was typed.
QLineEdit *numberEdit(const QString &name, const QString &hint = {})
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setPlaceholderText(hint);
    return edit;
}

// A price or level as the answer wrote it when it is above 0, else "Not set".
QString level(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    // A level of 0 stands for none, so it reads "Not set" just like a value that is no number.
    return n && *n > 0 ? decimalText(value) : QStringLiteral("Not set");
}

} // namespace

// The order counts: the widgets are built before changed is connected, because refresh() uses most
// of them without a null check. The last refresh() fills in the texts that build() leaves empty.
NativeChartTradeDock::NativeChartTradeDock(ChartTradeDockArgs args, ChartTradeDockPlace place, ChartTradeDockTiming timing,
                                           QWidget *parent)
    : QWidget(parent)
    , m_state(std::make_unique<ChartTradeDockState>(std::move(args), timing))
    , m_place(std::move(place))
{
    setObjectName(QStringLiteral("chart-trade-dock"));
    // The callback holds a QPointer and not this, so a dock that is gone reads as null instead of
    // leaving a dangling pointer.
    QPointer<NativeChartTradeDock> self(this);
    m_state->setConfirm([self](QString title, QString body, QString button) -> QCoro::Task<bool> {
        // The lambda just hands back confirmAction()'s task and is no coroutine itself, so its
        // capture needn't outlive the call.
        return confirmAction(self, std::move(title), std::move(body), std::move(button));
    });
    build();
    connect(m_state.get(), &ChartTradeDockState::changed, this, &NativeChartTradeDock::refresh);
    refresh();
}

NativeChartTradeDock::~NativeChartTradeDock()
{
    // Closed in the destructor's body, while the child widgets still exist, so a change signalled
    // on the way out doesn't meet deleted widgets.
    m_state->close();
}

void NativeChartTradeDock::paintEvent(QPaintEvent *)
{
    // The ticket's own ground, over the chart or in its column: the theme's surface. A fill
    // inherited from the column would be Qt's default grey under the theme's style sheet.
    QPainter(this).fillRect(rect(), dezThemeOf(this).surface());
}

// Qt sends this event again each time the dock is hidden and shown, so the shown() check keeps the
// start-up work from being repeated.
void NativeChartTradeDock::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_state->shown())
        return;
    m_state->show();
    // refresh() never writes the input fields, so they are filled here, after show(). Settings
    // fields that aren't built yet are null, and syncField() passes over them.
    syncField(m_size, DockField::riskValue);
    syncField(m_entryStopEdit, DockField::stopDistance);
    syncField(m_settingsStop, DockField::stopDistance);
    syncField(m_buyTarget, DockField::buyTarget);
    syncField(m_sellTarget, DockField::sellTarget);
    refresh();
}

// Refreshes directly, so the panel is right even if the state announces no change. The texts in
// the input fields are left as they are.
void NativeChartTradeDock::setArgs(ChartTradeDockArgs args)
{
    m_state->setArgs(std::move(args));
    refresh();
}

// Replaces size, flags and callbacks together, so a caller must pass the callbacks again each
// time. eventFilter() reads m_place at each event and so uses the new ones at once.
void NativeChartTradeDock::setPlace(ChartTradeDockPlace place)
{
    m_place = std::move(place);
    refresh();
}

// Copies the state's text into a field. Null is allowed, for settings not built yet, and equal
// text is skipped because setText() would move the cursor. setText() doesn't emit textEdited, so
// nothing is written back to the state.
void NativeChartTradeDock::syncField(QLineEdit *edit, DockField field)
{
    // The member's own typing is never overwritten under the cursor.
    if (edit && !edit->hasFocus() && edit->text() != m_state->text(field))
        edit->setText(m_state->text(field));
}

// Runs once, from the constructor. It makes only what the usual panel needs and leaves changing
// texts empty; the layouts give the parentless widgets their parents.
void NativeChartTradeDock::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 4, 8, 8);
    outer->setSpacing(4);

    // Title row: the drag area, the live dot, the title, settings and collapse.
    m_titleRow = new QWidget;
    auto *titleRow = new QHBoxLayout(m_titleRow);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    m_dragHandle = new QWidget;
    m_dragHandle->setObjectName(QStringLiteral("quick-trade-drag-handle"));
    m_dragHandle->setFixedHeight(32);
    // The filter sits on the handle alone, so the settings and collapse buttons beside it keep
    // their own clicks.
    m_dragHandle->installEventFilter(this);
    auto *handle = new QHBoxLayout(m_dragHandle);
    handle->setContentsMargins(0, 0, 0, 0);
    handle->setSpacing(6);
    auto *dragIcon = new QLabel;
    dragIcon->setPixmap(glyphIcon(kDragGlyph, 16, dezThemeOf(this).mutedColour(), IconFont::material).pixmap(16, 16));
    m_dragIcon = dragIcon;
    handle->addWidget(m_dragIcon);
    m_dot = new QWidget;
    m_dot->setObjectName(QStringLiteral("quick-trade-live-dot"));
    m_dot->setFixedSize(6, 6);
    // Asks for the background to be drawn from the style sheet, which is where refresh() sets the
    // dot's colour.
    m_dot->setAttribute(Qt::WA_StyledBackground);
    handle->addWidget(m_dot);
    m_title = dockLine(QString(), TextRole::titleSmall, QStringLiteral("quick-trade-title"));
    handle->addWidget(m_title, 1);
    titleRow->addWidget(m_dragHandle, 1);
    m_settings = iconButton(this, kTuneGlyph, QStringLiteral("chart-trading-settings"), QStringLiteral("Chart trading settings"));
    // Only flips the flag; refresh() then builds the section if it is the first time, or shows or
    // hides it.
    connect(m_settings, &QToolButton::clicked, this, [this] {
        m_settingsOpen = !m_settingsOpen;
        refresh();
    });
    titleRow->addWidget(m_settings);
    m_collapse = iconButton(this, kCollapseGlyph, QStringLiteral("quick-trade-collapse"), QString());
    // The dock doesn't collapse itself: it asks its owner, and the new place comes back through
    // setPlace().
    connect(m_collapse, &QToolButton::clicked, this, [this] {
        if (m_place.onToggle)
            m_place.onToggle();
    });
    titleRow->addWidget(m_collapse);
    outer->addWidget(m_titleRow);

    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);

    // The chart-only notice goes first in the body, made when a member first needs it (buildChartOnly()).
    m_bodyColumn = body;

    m_trade = new QWidget;
    auto *trade = new QVBoxLayout(m_trade);
    trade->setContentsMargins(0, 0, 0, 0);
    trade->setSpacing(6);

    // The held review goes first in the trade column, made when a review is first held (buildReview()).

    // Entry controls.
    auto *modes = new QWidget;
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    m_lotsMode = textButton(QStringLiteral("Lots"), QStringLiteral("quick-trade-mode-lots"));
    m_percentMode = textButton(QStringLiteral("Risk %"), QStringLiteral("quick-trade-mode-percent"));
    for (QPushButton *b : {m_lotsMode, m_percentMode}) {
        b->setCheckable(true);
        // textButton() made them flat, but a toggle needs its frame and fill to show which mode is
        // on.
        b->setFlat(false);
        b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #8894A8;padding:4px 8px;}"
                                        "QPushButton:checked{background:#2864ED;color:white;border-color:#2864ED;}"));
        modeRow->addWidget(b, 1);
    }
    // The two buttons form no exclusive group. Their checked marks are set by refresh() from the
    // state's risk mode.
    connect(m_lotsMode, &QPushButton::clicked, this, [this] {
        m_state->setRiskMode(QStringLiteral("lots"));
        // The one size field holds lots or a percentage depending on the mode, so its text is
        // fetched again after the switch.
        syncField(m_size, DockField::riskValue);
    });
    connect(m_percentMode, &QPushButton::clicked, this, [this] {
        m_state->setRiskMode(QStringLiteral("percent"));
        syncField(m_size, DockField::riskValue);
    });
    m_sizeLabel = dockLine(QString(), TextRole::labelSmall);
    m_size = numberEdit(QStringLiteral("quick-trade-size"));
    // textEdited fires for the member's typing but not for setText(), so values placed by
    // syncField() aren't echoed into the state.
    connect(m_size, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setText(DockField::riskValue, text); });
    m_entryStopEdit = numberEdit(QStringLiteral("quick-trade-entry-stop"));
    // The stop distance has two fields, this one for percent mode and one in the settings for
    // lots. Each copies its typing to the other, so switching modes shows the same distance.
    connect(m_entryStopEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->setText(DockField::stopDistance, text);
        syncField(m_settingsStop, DockField::stopDistance);
    });
    m_entryStop = kitColumn({dockLine(QStringLiteral("SL distance (points)"), TextRole::labelSmall), m_entryStopEdit}, 2);
    m_sell = filledSide(QStringLiteral("quick-trade-sell"), 0xFFBD435A);
    m_buy = filledSide(QStringLiteral("quick-trade-buy"), 0xFF158770);
    // A side is named here to begin an order; the review's confirm button calls trade() without
    // one, for the order already held.
    connect(m_sell, &QPushButton::clicked, this, [this] { startDetached(m_state->trade(QStringLiteral("sell"))); });
    connect(m_buy, &QPushButton::clicked, this, [this] { startDetached(m_state->trade(QStringLiteral("buy"))); });
    auto *sides = new QWidget;
    auto *sideButtons = new QHBoxLayout(sides);
    sideButtons->setContentsMargins(0, 0, 0, 0);
    sideButtons->setSpacing(8);
    sideButtons->addWidget(m_sell, 1); // Sell stands left of Buy
    sideButtons->addWidget(m_buy, 1);
    m_entry = kitColumn({modes, kitColumn({m_sizeLabel, m_size}, 2), m_entryStop, sides}, 6);
    trade->addWidget(m_entry);

    // Stays empty here; refreshTargets() adds and removes the lines.
    m_targets = new QWidget;
    m_targetLines = new QVBoxLayout(m_targets);
    m_targetLines->setContentsMargins(0, 0, 0, 0);
    m_targetLines->setSpacing(2);
    trade->addWidget(m_targets);

    trade->addSpacing(4);
    m_status = dockLine(QString(), TextRole::bodySmall, QStringLiteral("quick-trade-status"));
    trade->addWidget(m_status);
    // Offered once a read since an unsettled send came back without its result.
    m_unlock = textButton(QStringLiteral("I checked MT5"), QStringLiteral("quick-trade-unlock"));
    connect(m_unlock, &QPushButton::clicked, this, [this] { startDetached(m_state->dismissOutcome()); });
    trade->addWidget(m_unlock, 0, Qt::AlignLeft);
    m_access = textButton(QStringLiteral("Set up trading access"), QStringLiteral("quick-trade-access"));
    // Store and instrument are read at the click, so arguments given later by setArgs() are
    // followed.
    connect(m_access, &QPushButton::clicked, this, [this] {
        startDetached(tradeSheet(this, m_state->args().store, m_state->args().instrument));
    });
    trade->addWidget(m_access, 0, Qt::AlignLeft);

    m_positions = new QWidget;
    m_positionRows = new QVBoxLayout(m_positions);
    m_positionRows->setContentsMargins(0, 0, 0, 0);
    m_positionRows->setSpacing(4);
    trade->addWidget(m_positions);

    // The chart trading settings are made when they are first opened (buildSettings()).
    m_tradeColumn = trade;

    body->addWidget(m_trade);
    // Takes up the spare height, so the controls stay at the top when the panel is taller than its
    // content.
    body->addStretch();

    m_scroll = new QScrollArea;
    // Lets the body follow the panel's width, so long lines can wrap and only the height scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_body);
    outer->addWidget(m_scroll, 1);
}

// Why a chart-only member has nothing to trade, first in the body: most members never see it.
void NativeChartTradeDock::buildChartOnly()
{
    m_billing = textButton(QStringLiteral("Open Plans & Billing"), QStringLiteral("chart-only-billing"));
    // Navigation is looked up at the click and may be absent, in which case nothing happens.
    // refresh() also hides the button when there is none.
    connect(m_billing, &QPushButton::clicked, this, [this] {
        if (WorkspaceNavigation *navigation = WorkspaceNavigation::maybeOf(this))
            navigation->openPage(QStringLiteral("Plans & Billing"), QStringLiteral("/app/billing"));
    });
    m_chartOnly = kitColumn({dockLine(QStringLiteral("Chart only"), TextRole::titleSmall),
                             dockLine(QStringLiteral("No broker account is connected here, so there is no broker quote and nothing "
                                                     "to buy or sell. Your chart, indicators, drawings and alerts work as usual.")),
                             dockLine(QStringLiteral("To trade from the chart, choose a plan in Plans & Billing and connect MT5.")),
                             m_billing}, 6);
    m_chartOnly->setObjectName(QStringLiteral("chart-only-notice"));
    m_bodyColumn->insertWidget(0, m_chartOnly);
}

// The held review, first in the trade column: shown only between a review and its send or cancel.
void NativeChartTradeDock::buildReview()
{
    // The lines start empty because refresh() fills them in the same pass that calls this method.
    m_reviewSide = dockLine(QString(), TextRole::titleSmall, QStringLiteral("chart-review-side"));
    auto *cancel = iconButton(this, kCloseGlyph, QStringLiteral("chart-review-cancel"), QStringLiteral("Cancel chart review"));
    connect(cancel, &QToolButton::clicked, this, [this] { m_state->cancelReview(); });
    auto *sideRow = new QWidget;
    auto *sideLayout = new QHBoxLayout(sideRow);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_reviewSide, 1);
    sideLayout->addWidget(cancel);
    m_reviewAccount = dockLine(QString(), TextRole::bodySmall, QStringLiteral("chart-review-account"));
    m_reviewLevels = dockLine(QString(), TextRole::bodySmall, QStringLiteral("chart-review-levels"));
    m_reviewRisk = dockLine(QString(), TextRole::bodySmall, QStringLiteral("chart-review-risk"));
    m_reviewExpiry = dockLine(QString(), TextRole::bodySmall, QStringLiteral("chart-review-expiry"));
    m_confirm = new QPushButton;
    m_confirm->setObjectName(QStringLiteral("chart-review-confirm"));
    setKitButtonLook(m_confirm, KitButtonLook::filled);
    // Without a side, trade() goes on with the review that is held.
    connect(m_confirm, &QPushButton::clicked, this, [this] { startDetached(m_state->trade()); });
    m_review = kitColumn({sideRow, m_reviewAccount, m_reviewLevels, m_reviewRisk, m_reviewExpiry, m_confirm}, 4);
    m_review->setObjectName(QStringLiteral("chart-review"));
    m_tradeColumn->insertWidget(0, m_review);
}

// The chart trading settings, last in the trade column: hidden until the member opens them, so
// they are made then rather than with the dock.
void NativeChartTradeDock::buildSettings()
{
    m_settingsStop = numberEdit(QStringLiteral("quick-trade-settings-stop"));
    // The counterpart of the entry field's handler: typing here is copied there, and neither copy
    // sets off the other's textEdited.
    connect(m_settingsStop, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state->setText(DockField::stopDistance, text);
        syncField(m_entryStopEdit, DockField::stopDistance);
    });
    m_buyTarget = numberEdit(QStringLiteral("quick-trade-buy-target"), QStringLiteral("No TP"));
    m_sellTarget = numberEdit(QStringLiteral("quick-trade-sell-target"), QStringLiteral("No TP"));
    connect(m_buyTarget, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setText(DockField::buyTarget, text); });
    connect(m_sellTarget, &QLineEdit::textEdited, this, [this](const QString &text) { m_state->setText(DockField::sellTarget, text); });
    m_lotsSettings = kitColumn({dockLine(QStringLiteral("SL distance (points)"), TextRole::labelSmall), m_settingsStop,
                                dockLine(QStringLiteral("Buy TP price"), TextRole::labelSmall), m_buyTarget,
                                dockLine(QStringLiteral("Sell TP price"), TextRole::labelSmall), m_sellTarget,
                                dockLine(QStringLiteral("Buy TP above Bid · Sell TP below Ask. Clearing a field chooses no TP for "
                                                        "that direction."))},
                               2);
    m_pending = textButton(QStringLiteral("Limit & Stop orders"), QStringLiteral("quick-trade-pending-orders"));
    m_pending->setIcon(glyphIcon(kClockGlyph, 16, dezThemeOf(this).textColour(), IconFont::material));
    connect(m_pending, &QPushButton::clicked, this, [this] {
        // Without a page stack above the dock there is nowhere to put the page, so the click does
        // nothing.
        DezPageStack *stack = DezPageStack::of(this);
        if (!stack)
            return;
        // The page may be built after this handler has returned, so the store is held by a
        // QPointer, and the instrument and trading data are copies as of the click.
        QPointer<DezStore> store(m_state->args().store);
        const QString instrument = m_state->args().instrument;
        const QJsonObject trading = m_state->trading();
        auto pushed = stack->push(workspacePageRoute(this, [store, instrument, trading]() -> QWidget * {
            return new NativePendingOrders(store, instrument, trading);
        }));
        // Wraps the pushed page's task into one without a result for startDetached(). The task
        // must be passed as a parameter, which the coroutine keeps in its own frame; a capture
        // would be lost with the temporary lambda.
        startDetached([](QCoro::Task<QVariant> page) -> QCoro::Task<> { co_await std::move(page); }(std::move(pushed)));
    });
    auto *timingSlot = new QWidget;
    // An empty place between the orders button and the checkboxes. refresh() puts the timing panel
    // in it once the account is known.
    m_timingSlot = new QVBoxLayout(timingSlot);
    m_timingSlot->setContentsMargins(0, 0, 0, 0);
    m_showPositions = new QCheckBox(QStringLiteral("Open trades · entry / SL / TP"));
    m_showPositions->setObjectName(QStringLiteral("quick-trade-show-positions"));
    m_showHistory = new QCheckBox(QStringLiteral("Trade history · entry / exit"));
    m_showHistory->setObjectName(QStringLiteral("quick-trade-show-history"));
    // clicked is used and not toggled, because setChecked() in refresh() would emit toggled and
    // write the setting back to the state.
    connect(m_showPositions, &QCheckBox::clicked, this,
            [this](bool on) { m_state->setDisplay(QStringLiteral("showPositions"), on); });
    connect(m_showHistory, &QCheckBox::clicked, this,
            [this](bool on) { m_state->setDisplay(QStringLiteral("showHistory"), on); });
    m_riskManager = textButton(QStringLiteral("Risk Manager & account access"), QStringLiteral("quick-trade-risk-manager"));
    connect(m_riskManager, &QPushButton::clicked, this, [this] {
        startDetached(tradeSheet(this, m_state->args().store, m_state->args().instrument));
    });
    m_settingsBox = kitColumn({m_lotsSettings, m_pending, timingSlot, m_showPositions, m_showHistory, m_riskManager}, 4);
    m_settingsBox->setObjectName(QStringLiteral("chart-trading-settings-section"));
    m_tradeColumn->addWidget(m_settingsBox);
    // The first show may have come before these fields existed, so they fetch their texts now.
    syncField(m_settingsStop, DockField::stopDistance);
    syncField(m_buyTarget, DockField::buyTarget);
    syncField(m_sellTarget, DockField::sellTarget);
}

// Turns mouse events on the title handle into calls to the place. It acts only if the place has a
// move callback; otherwise, and for other events, the default handling goes on.
bool NativeChartTradeDock::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_dragHandle && m_place.move) {
        // Only a mouse event is one: the handle also hears child and paint events.
        auto mouse = [event] { return static_cast<QMouseEvent *>(event); };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Any mouse button starts a drag, as the button isn't looked at.
            m_dragging = true;
            // Positions are global because the handle moves along with the dock, which would shift
            // local coordinates during the drag.
            m_dragFrom = mouse()->globalPosition();
            if (m_place.start)
                m_place.start(m_dragFrom);
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPointF at = mouse()->globalPosition();
                // Reports the step since the last event and not the distance from the press: from
                // x 100 to 110 and then 115, the owner gets 10 and then 5.
                m_place.move(at - m_dragFrom);
                m_dragFrom = at;
            }
            return true;
        case QEvent::MouseButtonRelease:
            // start and finish are optional. A release with no press before it ends nothing, and
            // the flag is cleared either way.
            if (m_dragging && m_place.finish)
                m_place.finish();
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Brings the whole panel in line with state and place, and may be called at any time. It leaves
// early when the panel is collapsed or chart-only, so whatever a mode needs must be set before its
// return; later parts catch up on the next call.
void NativeChartTradeDock::refresh()
{
    // Told once the layouts have settled.
    QTimer::singleShot(0, this, &NativeChartTradeDock::contentChanged);
    const ChartTradeDockState &s = *m_state;
    // A docked panel ignores the collapsed flag and always shows its body.
    const bool collapsed = m_place.collapsed && !m_place.docked;
    const bool chartOnly = s.chartOnly();
    const bool fresh = s.freshQuote();
    const QJsonObject trading = s.trading();
    const QJsonObject manual = object(trading.value(u"manual"));
    const QJsonObject quote = object(trading.value(u"quote"));
    const bool busy = s.busy();
    // Any mode other than percent counts as lots.
    const bool lots = s.riskMode() != u"percent";

    // Frame: a raised card when floating, flat and full width when docked.
    if (m_place.docked) {
        // setFixedWidth() in the floating case sets both minimum and maximum, so docking has to
        // release both.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        setFixedWidth(collapsed ? 164 : 232);
    }
    // Heights from 1e8 up mean no limit. They are caught first because casting a huge or infinite
    // double to int is undefined; 480.7 becomes 480.
    setMaximumHeight(m_place.maxHeight >= 1e8 ? QWIDGETSIZE_MAX : int(m_place.maxHeight));

    // The grip is shown only where the owner lets the dock be moved.
    m_dragIcon->setVisible(bool(m_place.move));
    // Restyled and drawn again only on a change: a refresh comes with every quote.
    const QString dot = QStringLiteral("background:%1;border-radius:3px;")
                            .arg(fresh ? QStringLiteral("#18A987") : dezThemeOf(this).outlineColour().name());
    if (m_dot->styleSheet() != dot)
        m_dot->setStyleSheet(dot);
    m_title->setText(collapsed || s.symbol().isEmpty() ? QStringLiteral("Quick trade") : s.symbol());
    m_settings->setVisible(!collapsed && !chartOnly);
    m_collapse->setToolTip(collapsed ? QStringLiteral("Show Quick Trade panel") : QStringLiteral("Hide Quick Trade panel"));
    // Joins the collapsed flag and the text colour, as in "1#ffffff", so the icon is drawn again
    // when either changes and left alone otherwise.
    const QString collapseIcon = QString::number(collapsed) + dezThemeOf(this).textColour().name();
    if (collapseIcon != m_collapseIcon) {
        m_collapseIcon = collapseIcon;
        m_collapse->setIcon(glyphIcon(collapsed ? kExpandGlyph : kCollapseGlyph, 16, dezThemeOf(this).textColour(),
                                      IconFont::material));
    }
    m_scroll->setVisible(!collapsed);
    // Nothing below can be seen now, so it isn't updated; expanding through setPlace() runs
    // refresh() again.
    if (collapsed)
        return;

    if (chartOnly && !m_chartOnly)
        buildChartOnly();
    // Once made, the notice is kept and hidden as soon as trading is possible. m_billing exists
    // only together with it.
    if (m_chartOnly) {
        m_chartOnly->setVisible(chartOnly);
        m_billing->setVisible(WorkspaceNavigation::maybeOf(this) != nullptr);
    }
    m_trade->setVisible(!chartOnly);
    if (chartOnly)
        return;

    const QJsonObject &review = s.review();
    // An empty review object means that none is held. The review and the entry controls exclude
    // each other.
    const bool held = !review.isEmpty();
    if (held && !m_review)
        buildReview();
    if (m_review)
        m_review->setVisible(held);
    m_entry->setVisible(!held);
    if (held) {
        const QJsonObject input = object(review.value(u"input"));
        const QJsonObject plan = object(review.value(u"plan"));
        // A plan of 0.2 lots with the side "sell" reads "SELL · 0.2 lots".
        m_reviewSide->setText(textValue(input.value(u"side"), QString()).toUpper() + QStringLiteral(" · ")
                              + decimalText(plan.value(u"volume")) + QStringLiteral(" lots"));
        m_reviewAccount->setText(u'#' + textValue(trading.value(u"login")) + QStringLiteral(" · ") + s.symbol());
        m_reviewLevels->setText(QStringLiteral("SL ") + level(plan.value(u"stop")) + QStringLiteral(" · TP ")
                                + level(plan.value(u"target")));
        // The risk line has three outcomes: no stop above 0 gives "No stop loss"; a stop with a
        // missing or null risk gives "Unavailable"; otherwise the amount is shown with the
        // account's currency.
        const bool stopped = number(plan.value(u"stop")).value_or(0) > 0;
        QString risk = QStringLiteral("No stop loss");
        if (stopped)
            risk = plan.contains(QStringLiteral("risk")) && !plan.value(u"risk").isNull()
                ? decimalText(plan.value(u"risk")) + u' ' + textValue(object(trading.value(u"account")).value(u"currency"), QString())
                : QStringLiteral("Unavailable");
        m_reviewRisk->setText(QStringLiteral("Est. risk ") + risk);
        // At 0 or below the text asks for a new review and the confirm button goes off, so an
        // expired plan can't be confirmed from here.
        const int left = s.reviewSecondsLeft();
        m_reviewExpiry->setText(left > 0 ? QStringLiteral("Review expires in ") + QString::number(left) + u's'
                                         : QStringLiteral("Review expired · cancel and review fresh prices"));
        m_confirm->setText(literalLabel(QStringLiteral("Confirm ") + textValue(input.value(u"side"), QString())));
        m_confirm->setEnabled(!busy && left > 0);
    } else {
        m_lotsMode->setChecked(lots);
        m_percentMode->setChecked(!lots);
        m_lotsMode->setEnabled(!busy);
        m_percentMode->setEnabled(!busy);
        m_sizeLabel->setText(lots ? QStringLiteral("Lots") : QStringLiteral("Risk %"));
        m_size->setEnabled(!busy);
        m_entryStop->setVisible(!lots);
        const bool ready = s.ready();
        // A quote that isn't fresh shows a dash, so an old price never stands on the button.
        m_sell->setText(QStringLiteral("Sell\n") + (fresh ? decimalText(quote.value(u"bid"), QString()) : QStringLiteral("—")));
        m_buy->setText(QStringLiteral("Buy\n") + (fresh ? decimalText(quote.value(u"ask"), QString()) : QStringLiteral("—")));
        // Each side is judged by its own target, so a wrong Sell TP leaves Buy usable.
        m_sell->setEnabled(ready && s.targetError(QStringLiteral("sell")).isEmpty());
        m_buy->setEnabled(ready && s.targetError(QStringLiteral("buy")).isEmpty());
    }
    refreshTargets();

    m_status->setText(s.statusLine());
    // Shown and enabled are separate: the button can be visible while the state doesn't yet allow
    // the outcome to be dismissed.
    m_unlock->setVisible(s.outcomeChecked());
    m_unlock->setEnabled(s.canDismissOutcome());
    // Appears when manual trading is ready but not switched on; a missing "enabled" counts as off.
    m_access->setVisible(switchOn(manual, QStringLiteral("ready")) && !switchOn(manual, QStringLiteral("enabled")));
    m_access->setEnabled(!busy);
    refreshPositions();

    if (m_settingsOpen && !m_settingsBox)
        buildSettings();
    // Until the member first opens the settings, their widgets are null, so the rest must be
    // skipped.
    if (!m_settingsBox)
        return;
    m_settingsBox->setVisible(m_settingsOpen);
    // In percent mode the stop field sits among the entry controls instead, and the TP fields are
    // hidden with this group.
    m_lotsSettings->setVisible(lots);
    m_settingsStop->setEnabled(!busy);
    m_buyTarget->setEnabled(!busy);
    m_sellTarget->setEnabled(!busy);
    m_pending->setEnabled(switchOn(manual, QStringLiteral("enabled")) && switchOn(manual, QStringLiteral("ready")));
    m_showPositions->setChecked(s.display(QStringLiteral("showPositions")));
    m_showHistory->setChecked(s.display(QStringLiteral("showHistory")));
    // Another broker account gets a timing panel of its own.
    const QString login = textValue(trading.value(u"login"));
    const QString server = textValue(trading.value(u"server"));
    const QString timingKey = login + u'|' + server;
    // The panel is made only while the settings are open. If the account changes while they are
    // closed, the old panel stays until the next opening.
    if (m_settingsOpen && (!m_timing || timingKey != m_timingKey)) {
        // Deleting null is harmless the first time, and a deleted widget leaves its layout by
        // itself.
        delete m_timing;
        DezStore *store = s.args().store;
        m_timing = new ExecutionTimingPanel(store ? store->api() : nullptr, login, server);
        m_timingSlot->addWidget(m_timing);
        m_timingKey = timingKey;
    }
}

// Lists the sides whose target is wrong, each with a button to edit it. Problems are gathered only
// when nothing else stands in the way of an order, so a held review, a stale quote or an open
// outcome hides them.
void NativeChartTradeDock::refreshTargets()
{
    const ChartTradeDockState &s = *m_state;
    const QJsonObject manual = object(s.trading().value(u"manual"));
    QStringList problems;
    if (s.review().isEmpty() && !s.busy() && s.freshQuote() && switchOn(manual, QStringLiteral("ready"))
        && switchOn(manual, QStringLiteral("enabled")) && !s.pendingResult() && !s.outcomeOpen()) {
        for (const QString &side : {QStringLiteral("sell"), QStringLiteral("buy")}) {
            const QString error = s.targetError(side);
            // The side and its error share one string with a line break between them, which is
            // split again when the lines are made.
            if (!error.isEmpty())
                problems << side + u'\n' + error;
        }
    }
    const QString shown = problems.join(u'\n');
    m_targets->setVisible(!problems.isEmpty());
    // Refreshes come with each quote, so equal text keeps the existing lines and buttons.
    if (shown == m_targetsShown)
        return;
    m_targetsShown = shown;
    // takeAt() only takes the item out of the layout; the widget and the item must each be
    // deleted.
    while (QLayoutItem *item = m_targetLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &problem : problems) {
        // Section 0 is the side, and everything from section 1 on is the error, so an error with
        // line breaks of its own stays whole.
        const QString side = problem.section(u'\n', 0, 0) == u"buy" ? QStringLiteral("Buy") : QStringLiteral("Sell");
        DezText *line = dockLine(side + QStringLiteral(": ") + problem.section(u'\n', 1));
        line->setColour(argb(dezThemeOf(this).scheme.error));
        m_targetLines->addWidget(line);
        QPushButton *edit = textButton(QStringLiteral("Edit ") + side + QStringLiteral(" protection"),
                                       QStringLiteral("quick-trade-edit-") + side.toLower());
        connect(edit, &QPushButton::clicked, this, [this] {
            m_settingsOpen = true;
            refresh();
        });
        m_targetLines->addWidget(edit, 0, Qt::AlignLeft);
    }
}

// Shows at most the first five positions, each with an SL / TP and a Close button. The rows are
// rebuilt when a symbol, side, volume or identifier changes, or when the buttons become blocked or
// free.
void NativeChartTradeDock::refreshPositions()
{
    const ChartTradeDockState &s = *m_state;
    const QList<QJsonObject> positions = objects(s.trading().value(u"positions")).mid(0, 5);
    // While a request runs or an outcome is open, the buttons stay visible but off.
    const bool blocked = s.busy() || s.pendingResult() || s.outcomeOpen();
    QStringList rows;
    for (const QJsonObject &p : positions)
        rows << textValue(p.value(u"symbol")) + QStringLiteral(" · ") + textValue(p.value(u"side")) + QStringLiteral(" · ")
                + decimalText(p.value(u"volume")) + QStringLiteral(" lots") + u'|'
                + textValue(p.value(u"identifier"), QString());
    // The trailing "!" makes the key differ when only the blocked state changes, since the buttons
    // are enabled only as rows are built.
    const QString shown = rows.join(u'\n') + (blocked ? u"!" : u"");
    if (shown == m_positionsShown)
        return;
    m_positionsShown = shown;
    while (QLayoutItem *item = m_positionRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QJsonObject &p : positions) {
        m_positionRows->addWidget(new KitDivider(KitInk::text));
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("quick-trade-position"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(dockLine(textValue(p.value(u"symbol")) + QStringLiteral(" · ") + textValue(p.value(u"side"))
                                     + QStringLiteral(" · ") + decimalText(p.value(u"volume")) + QStringLiteral(" lots"),
                                 TextRole::bodySmall, QStringLiteral("quick-trade-position-line")),
                        1);
        // Without an identifier the position can't be named in a request, so both of its buttons
        // stay off.
        const bool usable = !blocked && !textValue(p.value(u"identifier"), QString()).isEmpty();
        for (const auto &[label, action] : {std::pair{QStringLiteral("SL / TP"), QStringLiteral("modify")},
                                            std::pair{QStringLiteral("Close"), QStringLiteral("close")}}) {
            QPushButton *b = textButton(label, QStringLiteral("quick-trade-position-") + action);
            b->setEnabled(usable);
            // A copy for the handler, with the account's login and server added, because those
            // stand beside the positions list and not in its entries.
            QJsonObject position = p;
            position.insert(QStringLiteral("login"), s.trading().value(u"login"));
            position.insert(QStringLiteral("server"), s.trading().value(u"server"));
            // A plain copy for the lambda: structured bindings can't be captured before C++20, and
            // the list they refer to ends with the loop.
            const QString act = action;
            connect(b, &QPushButton::clicked, this, [this, position, act] {
                startDetached(positionTradeSheet(this, m_state->args().store, m_state->args().instrument, position, act));
            });
            line->addWidget(b);
        }
        m_positionRows->addWidget(row);
    }
    m_positions->setVisible(!positions.isEmpty());
}

// The height the dock would need to show everything without scrolling, whatever its maximum height
// is at the moment.
int NativeChartTradeDock::fullHeight() const
{
    const QMargins margins = layout()->contentsMargins();
    int height = margins.top() + margins.bottom() + m_titleRow->sizeHint().height();
    // isHidden() is true only for a widget hidden by its own setting, so this also works while the
    // dock itself isn't on screen.
    if (!m_scroll->isHidden())
    {
        // Wrapped lines make the height depend on the width: a floating dock of 232 has 232 - 8 -
        // 8 = 216 left for its body.
        const int inner = width() - margins.left() - margins.right();
        const int body = m_body->hasHeightForWidth() ? m_body->heightForWidth(inner) : m_body->sizeHint().height();
        height += layout()->spacing() + body + 2;
    }
    return height;
}

// Finds push buttons only; the settings, collapse and review-cancel buttons are tool buttons and
// give null here.
QPushButton *NativeChartTradeDock::button(const QString &name) const
{
    return findChild<QPushButton *>(name);
}

// Gives null for fields not built yet, such as quick-trade-buy-target before the settings were
// first opened.
QLineEdit *NativeChartTradeDock::field(const QString &name) const
{
    return findChild<QLineEdit *>(name);
}

QString NativeChartTradeDock::statusText() const
{
    return m_status->text();
}

// Null until the settings have been opened with the dock expanded and trading available.
ExecutionTimingPanel *NativeChartTradeDock::timingPanel() const
{
    return m_timing.data();
}

QString NativeChartTradeDock::title() const
{
    return m_title->text();
}

// Lists the non-empty text lines that would show if the dock were visible: isVisibleTo(this)
// ignores whether the dock is on screen. Button labels and field contents aren't included.
QStringList NativeChartTradeDock::shownTexts() const
{
    QStringList texts;
    for (DezText *t : findChildren<DezText *>()) {
        if (t->isVisibleTo(this) && !t->text().isEmpty())
            texts << t->text();
    }
    return texts;
}

} // namespace dez

#include "moc_chart_trade_dock.cpp"
