#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/ui/bots/historical_setup_canvas.h"
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"
#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"
#include "kelvaro_workspace/ui/terminal/terminal_header.h"
#include "kelvaro_workspace/ui/terminal/terminal_timeframe_strip.h"
#include "kelvaro_workspace/ui/terminal/terminal_indicator_controls.h"
#include "kelvaro_workspace/ui/terminal/terminal_drawing_rail.h"
#include "kelvaro_workspace/ui/terminal/terminal_tool_row.h"
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_parts.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_alerts.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/chart_study_visibility.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/terminal_controls.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/kit/read_view_skeleton.h"
#include "kelvaro_workspace/ui/research/custom_dez_pane.h"
#include "kelvaro_workspace/ui/kit/desktop_workspace_scope.h"
#include "kelvaro_workspace/ui/kit/member_activity_scope.h"

#include <QResizeEvent>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QProgressBar>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QShortcut>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

const QString TerminalPage::kNoChart = QStringLiteral("This part of Kelvaro Dez is not available yet.");

const QString TerminalPage::kCachedView = QStringLiteral("Saved chart \u00B7 updating\u2026");

const QString TerminalPage::kNeedsExisting =
    QStringLiteral("Some overlays need the existing chart. Switch in Terminal options.");

const QString TerminalPage::kSessionChanged = QStringLiteral("The chart session changed.");

const QString TerminalPage::kLoadTemplates = QStringLiteral("Load the latest templates before saving.");

namespace {

constexpr char32_t kAlertBell = 0xE7F5; // Material "notifications_none"
constexpr char32_t kChartGlyph = 0xE6E1; // Material "show_chart"

QJsonObject displayCopy(const QJsonObject &chart)
{
    QJsonObject copy = chart;
    copy.insert(QStringLiteral("customStudies"), QJsonArray());
    copy.insert(QStringLiteral("customPanels"), QJsonArray());
    copy.insert(QStringLiteral("customStudiesError"), QJsonValue::Null);
    // Custom indicators are not drawn from the snapshot here.
    QJsonArray overlays;
    for (const QJsonValue &overlay : chart.value(u"overlays").toArray()) {
        if (!overlay.toObject().contains(u"studyId"))
            overlays.append(overlay);
    }
    copy.insert(QStringLiteral("overlays"), overlays);
    return copy;
}

// The sentence of the custom indicator failures of a snapshot, "" when none failed.
QString customStudiesErrorOf(const QJsonObject &chart)
{
    const QJsonValue own = chart.value(u"customStudiesError");
    if ((own.isString() && !own.toString().isEmpty()) || (own.isDouble() && std::isfinite(own.toDouble())))
        return textValue(own, QString());
    QStringList errors;
    for (const QJsonObject &study : objects(chart.value(u"customStudies"))) {
        const QString error = textValue(study.value(u"error"), QString());
        if (!error.isEmpty() && !errors.contains(error))
            errors.append(error);
    }
    return errors.join(u' ');
}

} // namespace

TerminalPage::TerminalPage(DezStore *store, std::optional<QJsonObject> setup, bool active, QWidget *parent)
    : QWidget(parent)
    , m_state(std::make_unique<TerminalPageState>(store, std::move(setup), active))
    , m_active(active)
    , m_controller(new NativeChartCandidateController(this))
{
    setObjectName(QStringLiteral("terminal-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    {
        QPointer<TerminalPage> self(this);
        // The position table's "SL / TP" opens the position's ticket, "Close" a confirmation.
        m_desktop = new DesktopTerminal(
            [self](const QJsonObject &position, const QString &action) {
                if (!self)
                    return;
                PositionActionOptions options;
                startDetached(self->m_state->positionAction(position, action, options)); // refusals are silent
            },
            this);
        outer->addWidget(m_desktop);
    }
    // The terminal column: header, chart and notes; the wide layout puts the position table under
    // it and the order ticket beside it. Everything is made where it is shown: a widget moved in
    // once made is styled again.
    m_terminalColumn = new QWidget(m_desktop->chartHost());
    m_terminalColumn->setObjectName(QStringLiteral("terminal-column"));
    auto *column = new QVBoxLayout(m_terminalColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    askLeaveUnsaved = terminalparts::askContinueWithoutSaving;
    askCustomTimeframe = terminalparts::askMinutes;
    askHistoryDate = terminalparts::askChartDate;
    showAboutNativeChart = terminalparts::aboutChartDialog;
    {
        QPointer<TerminalPage> self(this);
        m_state->finishEditing = [self] { return runFinish(self); };
        TerminalHeaderActions actions;
        // Each press starts its step; the steps keep their own failures in the state.
        actions.selectInstrument = [self](const QString &code) {
            if (self)
                startDetached(self->m_state->selectInstrument(code));
        };
        actions.frame = [self](const QString &code) {
            if (self)
                startDetached(self->m_state->frame(code));
        };
        actions.custom = [self] {
            if (self)
                startDetached(self->custom());
        };
        actions.alerts = [self] {
            if (self)
                startDetached(self->chartAlerts());
        };
        actions.toggleTrade = [self] {
            if (self)
                self->toggleTradeControl();
        };
        actions.studio = [self] {
            if (self && self->scope())
                self->scope()->toggleStudio();
        };
        actions.fullChart = [self] {
            if (self)
                startDetached(self->fullChart());
        };
        actions.options = [self]() -> QList<TerminalOption> {
            if (!self)
                return {};
            TerminalPageState &state = *self->m_state;
            TerminalOptionInputs in;
            in.identity = state.useNativeChart();
            in.olderLoading = state.olderLoading();
            in.olderExhausted = state.olderExhausted();
            in.hasOpenPositions = !state.openPositions().isEmpty();
            in.tradeDockVisible = state.tradeDockVisible();
            in.manual = object(state.prefs().value(u"manual"));
            return terminalOptions(in);
        };
        actions.selectOption = [self](const QString &value) {
            if (self)
                startDetached(self->selectTerminalOption(value));
        };
        m_header = new TerminalHeader(std::move(actions), m_terminalColumn);
        column->addWidget(m_header);
        // The expanded chart hides the header with its menu: Esc brings it back. Only then, so
        // that the desktop frame keeps Esc for its own focus mode.
        m_collapseChart = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_collapseChart->setContext(Qt::WidgetWithChildrenShortcut);
        m_collapseChart->setEnabled(false);
        connect(m_collapseChart, &QShortcut::activated, this, [this] { m_state->setChartExpanded(false); });
    }
    m_customError = new DezText(QString(), TextRole::bodySmall, m_terminalColumn);
    m_customError->setObjectName(QStringLiteral("terminal-custom-error"));
    m_customError->setSize(10);
    m_customError->setMaxLines(2);
    m_customError->setColour(QColor::fromRgba(0xFFC4610C));
    m_customError->setContentsMargins(8, 2, 8, 2);
    m_customError->hide();
    column->addWidget(m_customError);

    // The painted chart's timeframes, which its header leaves out, go under it (timeframeStrip()).
    m_chromeDivider = new KitDivider(KitInk::text, 1, m_terminalColumn);
    m_chromeDivider->setObjectName(QStringLiteral("terminal-chrome-divider"));
    column->addWidget(m_chromeDivider);
    // The chart's edits are being written before the page leaves the chart.
    auto *finishing = new QProgressBar(m_terminalColumn);
    finishing->setObjectName(QStringLiteral("terminal-finishing-edit"));
    finishing->setRange(0, 0);
    finishing->setTextVisible(false);
    finishing->setFixedHeight(2);
    finishing->hide();
    m_finishingBar = finishing;
    column->addWidget(m_finishingBar);

    m_needsExisting = new DezText(kNeedsExisting, TextRole::bodySmall, m_terminalColumn);
    m_needsExisting->setObjectName(QStringLiteral("terminal-needs-existing"));
    m_needsExisting->setSize(11);
    m_needsExisting->setContentsMargins(8, 4, 8, 4);
    m_needsExisting->hide();
    column->addWidget(m_needsExisting);

    // The header's word on alert rules the server holds back: a bell with a red dot and why.
    m_heldAlerts = new QWidget(m_terminalColumn);
    m_heldAlerts->setObjectName(QStringLiteral("chart-alerts-held"));
    m_heldAlerts->setToolTip(QStringLiteral("Chart alerts"));
    auto *heldRow = new QHBoxLayout(m_heldAlerts);
    heldRow->setContentsMargins(8, 4, 8, 4);
    heldRow->setSpacing(6);
    // Its bell is drawn the first time a rule is held (showHeldAlerts()).
    m_heldBell = new QLabel(m_heldAlerts);
    m_heldBell->setFixedSize(17, 17);
    heldRow->addWidget(m_heldBell);
    auto *dot = new QWidget(m_heldAlerts);
    dot->setFixedSize(7, 7);
    dot->setAttribute(Qt::WA_StyledBackground);
    dot->setStyleSheet(QStringLiteral("background: #E5484D; border-radius: 3px;"));
    heldRow->addWidget(dot, 0, Qt::AlignTop);
    m_heldAlertsText = new DezText(QString(), TextRole::bodySmall, m_heldAlerts);
    m_heldAlertsText->setSize(11);
    heldRow->addWidget(m_heldAlertsText, 1);
    m_heldAlerts->hide();
    column->addWidget(m_heldAlerts);

    auto *area = new QWidget(m_terminalColumn);
    area->setObjectName(QStringLiteral("terminal-chart"));
    m_area = new QStackedLayout(area);
    m_area->setStackingMode(QStackedLayout::StackOne);

    m_sentencePage = new QWidget(area);
    auto *sentenceColumn = new QVBoxLayout(m_sentencePage);
    sentenceColumn->addStretch();
    m_skeleton = new ReadViewSkeleton(false, m_sentencePage);
    m_skeleton->setMaximumWidth(560);
    sentenceColumn->addWidget(m_skeleton, 0, Qt::AlignHCenter);
    // Drawn the first time a failure shows it (showSentence()).
    m_sentenceIcon = new QLabel(m_sentencePage);
    m_sentenceIcon->setFixedSize(36, 36);
    sentenceColumn->addWidget(m_sentenceIcon, 0, Qt::AlignHCenter);
    m_sentence = new DezText(QString(), TextRole::bodyMedium, m_sentencePage);
    m_sentence->setObjectName(QStringLiteral("terminal-sentence"));
    m_sentence->setAlignment(Qt::AlignHCenter);
    sentenceColumn->addWidget(m_sentence);
    m_retry = new QPushButton(QStringLiteral("Retry"), m_sentencePage);
    m_retry->setObjectName(QStringLiteral("terminal-retry"));
    m_retry->setFlat(true);
    sentenceColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    sentenceColumn->addStretch();
    m_area->addWidget(m_sentencePage);
    connect(m_retry, &QPushButton::clicked, this, [this] { startDetached(m_state->load()); });

    m_chartPage = new QWidget(area);
    auto *chartColumn = new QVBoxLayout(m_chartPage);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    chartColumn->setSpacing(0);
    m_area->addWidget(m_chartPage);
    m_painted = new TerminalPaintedChart(area);
    m_painted->setState(m_state.get());
    m_area->addWidget(m_painted);
    m_chartArea = area;
    area->installEventFilter(this);
    {
        QPointer<TerminalPage> self(this);
        TerminalIndicatorActions indicators;
        indicators.library = [self] {
            if (!self)
                return;
            startDetached(self->customLibrary()); // the sheet shows its own failures
        };
        indicators.settings = [self](QString family, QString title) -> QCoro::Task<> {
            return runSettings(self, std::move(family), std::move(title));
        };
        indicators.alerts = [self](const QString &family) {
            if (self)
                startDetached(self->chartAlerts(std::nullopt, family));
        };
        m_indicatorActions = indicators;
        m_indicators = new TerminalIndicatorControls(m_state.get(), indicators, m_terminalColumn);
        m_indicators->hide();
        QPointer<DezStore> owner(store);
        MovableTradePanel::Callbacks panel;
        panel.onLayout = [owner](const QJsonObject &layout) {
            if (owner)
                owner->setChartTradePanelLayout(layout);
        };
        panel.onBounds = [self](const QRectF &bounds) {
            if (self)
                self->m_tradePanelBounds = bounds;
        };
        panel.onMaxHeight = [self](int maxHeight) {
            if (!self || !self->m_dock)
                return;
            ChartTradeDockPlace place = self->m_dock->place();
            if (place.maxHeight != maxHeight) {
                place.maxHeight = maxHeight;
                self->m_dock->setPlace(std::move(place));
            }
        };
        panel.contentHeight = [self] { return self && self->m_dock ? self->m_dock->fullHeight() : 0; };
        m_tradePanel = new MovableTradePanel(store ? store->chartTradePanelLayout() : QJsonObject(), panel, area);
        m_tradePanel->hide();
    }
    // The stack raises the view it switches to; the floating dock stays on top of it.
    connect(m_area, &QStackedLayout::currentChanged, this, [this] {
        m_tradePanel->raise();
        if (m_confirmBox)
            m_confirmBox->raise();
        if (m_indicators->parentWidget() == m_chartArea)
            m_indicators->raise();
        m_cachedNote->raise();
    });
    column->addWidget(area, 1);

    // Over the chart's bottom-right corner, 8 in from both edges.
    m_cachedNote = new DezText(kCachedView, TextRole::bodySmall, area);
    m_cachedNote->setObjectName(QStringLiteral("terminal-cached-view"));
    m_cachedNote->setSize(11);
    m_cachedNote->setAlignment(Qt::AlignRight);
    m_cachedNote->hide();

    m_studyPane = new ProtectedStudyPane(m_terminalColumn);
    m_studyPane->onSelect = [this](const QString &id) {
        m_selectedPane = id;
        m_studyPane->setSelectedId(id);
    };
    // Its colours go in before it is first styled: set once its panes show, they would style
    // its list and note a second time.
    if (store) {
        m_paneDark = store->dark();
        m_studyPane->setDark(*m_paneDark);
    }
    column->addWidget(m_studyPane);

    m_warnings = new DezText(QString(), TextRole::bodySmall, m_terminalColumn);
    m_warnings->setObjectName(QStringLiteral("terminal-company-warnings"));
    m_warnings->setSize(10);
    m_warnings->setMaxLines(2);
    m_warnings->setContentsMargins(8, 2, 8, 4);
    m_warnings->hide();
    column->addWidget(m_warnings);

    // The narrow layout's painted-chart tools sit under the chart.
    m_narrowDivider = new KitDivider(KitInk::text, 3, m_terminalColumn);
    m_narrowDivider->hide();
    column->addWidget(m_narrowDivider);
    // The painted chart's tool row goes under it (toolRow()).

    // Outside a hosted workspace a chart alert shows at the bottom of the page itself.
    m_notice = new BriefNotice(this);
    QPointer<BriefNotice> notice(m_notice);
    m_state->alerts().setNotice([notice](const QString &key, const QString &text) {
        if (notice)
            notice->showNotice(key, text, ChartAlertAnnouncer::kNoticeMs);
    });

    m_desktop->setChartPane(m_terminalColumn);
    {
        QPointer<TerminalPage> self(this);
        m_state->chooseHistoryDate = [self](QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
            return terminalparts::pickHistoryDate(self, first, last);
        };
        m_state->replayAppearance = [self]() -> std::optional<NativeChartAppearance> {
            return self && self->m_controller ? self->m_controller->appearance() : std::nullopt;
        };
        m_state->replayStudies = [self]() -> QList<chart::NativeStudyConfiguration> {
            return self && self->m_controller ? self->m_controller->studies() : QList<chart::NativeStudyConfiguration>();
        };
        m_state->openPositionSheet = [self](QJsonObject position, QString action) {
            return openPositionSheet(self, std::move(position), std::move(action));
        };
    }

    connect(m_state.get(), &TerminalPageState::changed, this, &TerminalPage::scheduleRedraw);
    connect(m_state.get(), &TerminalPageState::liveBarsChanged, this, &TerminalPage::showLiveBars);
    connect(m_state.get(), &TerminalPageState::notice, this, [notice](const QString &key, const QString &text, int ms) {
        if (notice)
            notice->showNotice(key, text, ms);
    });
    // The header's bell and the held rules' line show whether rules are held: the line is set in
    // the redraw, so that it and the answer's notes move the chart in one layout rather than two.
    connect(m_state.get(), &TerminalPageState::alertStatusChanged, this, &TerminalPage::scheduleRedraw);
    if (store)
        connect(store, &DezStore::changed, this, &TerminalPage::scheduleRedraw);
    // The first redraw waits for the first show: only then is the page laid out at its real size.
    m_redrawQueued = true;
}

TerminalPage::~TerminalPage()
{
    // The confirmation ends its following while the page it reports to is whole.
    delete m_confirmBox;
    m_confirmBox = nullptr;
    m_confirm = nullptr;
    delete m_dock;
    m_dock = nullptr;
    // The chart goes first: it unmounts against the controller and repositories the page holds.
    delete m_chart;
    m_chart = nullptr;
    m_state->close();
}

QString TerminalPage::sentence() const
{
    return m_area->currentWidget() == m_sentencePage && !m_sentence->isHidden() ? m_sentence->text() : QString();
}

void TerminalPage::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    m_state->setInputs(m_state->setup(), active);
    scheduleRedraw();
}

QString TerminalPage::heldAlertsNotice() const
{
    return m_heldAlerts->isHidden() ? QString() : m_heldAlertsText->text();
}

void TerminalPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // By now the page sits in the desktop frame, when there is one.
    m_scope = DesktopWorkspaceScope::maybeOf(this);
    if (m_scope)
        connect(m_scope, &DesktopWorkspaceScope::changed, this, &TerminalPage::scheduleRedraw);
    // By now the page sits in its workspace, whose member activity shows the alert toasts.
    if (!m_state->alerts().activity())
        m_state->alerts().setActivity(memberActivityInScope(this));
    m_state->shown();
    // Drawn now, before its first paint, at the size it is shown at.
    m_redrawQueued = false;
    redraw();
}

void TerminalPage::showHeldAlerts()
{
    DezStore *store = m_state->store();
    const QList<QJsonObject> rules = store ? objects(store->document(QStringLiteral("workspace")).value(u"rules"))
                                           : QList<QJsonObject>();
    const std::optional<QString> notice = chartAlertHeldNotice(m_state->alertStatus().held(rules));
    m_heldAlertsText->setText(notice.value_or(QString()));
    if (notice && m_heldBell->pixmap().isNull())
        m_heldBell->setPixmap(glyphIcon(kAlertBell, 17, QColor::fromRgba(0xFF6A6D78), IconFont::material).pixmap(17, 17));
    m_heldAlerts->setVisible(notice.has_value());
}

void TerminalPage::scheduleRedraw()
{
    // One redraw per turn of the event loop however many changes the state reports.
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    if (!m_shown)
        return; // the first show draws
    QTimer::singleShot(0, this, [this] {
        if (!m_redrawQueued)
            return;
        m_redrawQueued = false;
        redraw();
    });
}

void TerminalPage::showSentence(const QString &text, bool retry)
{
    m_skeleton->setVisible(text.isEmpty());
    m_sentence->setText(text);
    m_sentence->setVisible(!text.isEmpty());
    // The chart icon stands over a failure the member can retry.
    if (retry && m_sentenceIcon->pixmap().isNull())
        m_sentenceIcon->setPixmap(glyphIcon(kChartGlyph, 36, QColor::fromRgba(0xFF2864ED), IconFont::material).pixmap(36, 36));
    m_sentenceIcon->setVisible(retry);
    m_retry->setVisible(retry);
    m_area->setCurrentWidget(m_sentencePage);
    m_cachedNote->hide();
    m_needsExisting->hide();
    m_warnings->hide();
    if (!m_studyPane->panes().isEmpty())
        m_studyPane->setPanes({});
}

void TerminalPage::redraw()
{
    // A store change (sign-out, another account) can end the live chart without the state knowing.
    m_state->checkLivePrice();
    // Shown last: a row shown lays out the column at once, with every row this pass showed or
    // hid before it, so the chart under them moves once.
    const auto heldLast = qScopeGuard([this] { showHeldAlerts(); });
    DezStore *store = m_state->store();
    // With a historical setup the page shows that setup's still chart in place of the live one.
    if (store && m_state->setup()) {
        if (!m_setupCanvas) {
            m_setupCanvas = new HistoricalSetupCanvas(*m_state->setup(), store->dark());
            m_area->addWidget(m_setupCanvas);
        }
        m_area->setCurrentWidget(m_setupCanvas);
        showDesktop(false, false);
        showToolRow(false);
        return;
    }
    if (!store || m_state->setup()) {
        m_header->hide();
        m_indicators->hide();
        showSentence(kNoChart, false);
        showDesktop(false, false);
        showToolRow(false);
        return;
    }
    if (showReplay()) {
        showDesktop(false, false);
        showToolRow(false);
        return;
    }
    showTradeDock();
    const std::optional<NativeChartIdentity> identity = m_state->nativeIdentity();
    showDesktop(true, identity.has_value());
    {
        // The column's plain surface in the store's theme.
        const QColor surface = QColor::fromRgba(store->dark() ? 0xFF0D131B : 0xFFFAFCFD);
        if (!m_terminalColumn->autoFillBackground() || m_terminalColumn->palette().color(QPalette::Window) != surface) {
            QPalette colours = m_terminalColumn->palette();
            colours.setColor(QPalette::Window, surface);
            m_terminalColumn->setPalette(colours);
            m_terminalColumn->setAutoFillBackground(true);
        }
    }
    // The rail is the painted chart's: the native chart has its own tools.
    if (!identity)
        drawingRail()->setInputs(m_state->activeTool(), !m_state->nativeDrawings().isEmpty(), store->dark());
    showToolRow(!identity);
    // Sign-out or another account: the mounted chart goes at once, writing what it holds on its way
    // out, rather than lingering with edits its session can no longer save.
    if (m_chart) {
        const NativeChartCandidateParams &mounted = m_chart->state().params();
        if (!identity || mounted.owner != identity->owner() || mounted.accountId != identity->accountId()
            || mounted.generation != identity->sessionGeneration()) {
            delete m_chart;
            m_chart = nullptr;
        }
    }

    const QJsonObject &chart = m_state->chart();
    showCustomStudiesError();
    QJsonObject data;
    QList<Bar> bars;
    if (identity) {
        const QString key = m_state->displayCacheInputs() + u':'
            + (m_state->prefs().value(u"tressaneOnChart").toBool(false) ? u"true" : u"false");
        const bool sameSnapshot = m_built && m_builtChart == m_state->chartRevision();
        if (!sameSnapshot || m_builtKey != key) {
            const QJsonObject visible = chartStudyVisibility(displayCopy(chart), QJsonObject(), m_state->prefs());
            m_builtBars = sameSnapshot ? m_builtBars : m_state->chartCandles();
            m_builtChart = m_state->chartRevision();
            m_builtKey = key;
            m_builtChartData = visible;
            m_built = true;
        }
        data = m_builtChartData;
        bars = m_builtBars;
    } else {
        // The painted chart keeps no memo: it is the sample's and the signed-out chart.
        data = chartStudyVisibility(displayCopy(chart), QJsonObject(), m_state->prefs());
        bars = m_state->chartCandles(); // the display copy keeps the snapshot's candles
    }
    const QList<Bar> candles = m_state->withLivePrice(bars);
    showHeader(candles);
    showPositionConfirm(identity.has_value());

    if (candles.isEmpty()) {
        const std::optional<QString> &error = m_state->error();
        showSentence(error.value_or(QString()), error.has_value());
        return;
    }
    if (!identity) {
        showPaintedChart(data, candles);
        return;
    }
    if (m_state->chartAccessDenied()) {
        showSentence(QString(), false);
        return;
    }
    prepareNativeCompanyData(m_builtChartData, candles);
    const bool sameSnapshot = m_chart && m_sentChart == m_state->chartRevision();
    showChart(*identity, candles);
    m_sentChart = m_state->chartRevision();
    // Each new answer tells the mounted chart the server's drawings revision.
    if (!sameSnapshot && m_chart && m_state->drawingsRevision())
        m_controller->drawingsRevision(*m_state->drawingsRevision());
}

// The painted chart's tools are made the first time it shows (or a caller asks for them): the
// native chart, which most pages show, never needs them.
TerminalTimeframeStrip *TerminalPage::timeframeStrip()
{
    if (m_timeframeStrip)
        return m_timeframeStrip;
    QPointer<TerminalPage> self(this);
    m_timeframeStrip = new TerminalTimeframeStrip(
        [self](const QString &code) {
            if (self)
                startDetached(self->m_state->frame(code)); // the switch keeps its failures in the state
        },
        [self] {
            if (self)
                startDetached(self->custom());
        },
        m_terminalColumn);
    m_timeframeStrip->hide();
    auto *column = static_cast<QVBoxLayout *>(m_terminalColumn->layout());
    column->insertWidget(column->indexOf(m_chromeDivider) + 1, m_timeframeStrip);
    return m_timeframeStrip;
}

TerminalToolRow *TerminalPage::toolRow()
{
    if (m_toolRow)
        return m_toolRow;
    QPointer<TerminalPage> self(this);
    TerminalToolRowActions tools;
    tools.chooseTool = [self](const QString &tool) {
        if (self)
            self->m_state->chartTool(tool);
    };
    tools.undo = [self] {
        if (self)
            self->m_state->undoDrawing();
    };
    tools.focusTrades = [self] {
        if (self)
            self->m_state->focusOpenTrades();
    };
    tools.reset = [self] {
        if (self)
            self->m_state->resetPaintedView();
    };
    tools.older = [self] {
        if (self)
            startDetached(self->m_state->older()); // the history keeps its failures in the state
    };
    m_toolRow = new TerminalToolRow(std::move(tools), m_terminalColumn);
    m_toolRow->hide();
    auto *column = static_cast<QVBoxLayout *>(m_terminalColumn->layout());
    column->insertWidget(column->indexOf(m_narrowDivider) + 1, m_toolRow);
    return m_toolRow;
}

TerminalDrawingRail *TerminalPage::drawingRail()
{
    if (m_rail)
        return m_rail;
    QPointer<TerminalPage> self(this);
    TerminalDrawingRailActions rail;
    rail.chooseTool = [self](const QString &tool) {
        if (self)
            self->m_state->chartTool(tool);
    };
    rail.undo = [self] {
        if (self)
            self->m_state->undoDrawing();
    };
    rail.reset = [self] {
        if (self)
            self->m_state->resetChart();
    };
    rail.indicators = [self] {
        if (self)
            startDetached(self->customLibrary()); // the sheet shows its own failures
    };
    rail.goToDate = [self] {
        if (self)
            startDetached(self->m_state->browseHistory()); // the archive read gives no page on failure
    };
    rail.layouts = [self] {
        if (self)
            startDetached(self->layouts()); // the sheet shows its own failures
    };
    m_rail = new TerminalDrawingRail(std::move(rail), m_desktop->railColumn());
    m_desktop->setDrawingRail(m_rail);
    return m_rail;
}

QString TerminalPage::customStudiesError() const
{
    return m_customError->isHidden() ? QString() : m_customError->text();
}

void TerminalPage::showCustomStudiesError()
{
    const QString error = customStudiesErrorOf(m_state->chart());
    m_customError->setText(error);
    m_customError->setVisible(!error.isEmpty());
}

DesktopWorkspaceScope *TerminalPage::scope() const
{
    return m_scope ? m_scope.data() : DesktopWorkspaceScope::maybeOf(this);
}

void TerminalPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Crossing the wide layout's width moves the tools between the rail and the row.
    if (m_dock || (event->oldSize().width() < kWideLayout) != (width() < kWideLayout))
        scheduleRedraw();
}

void TerminalPage::placeCachedNote()
{
    if (!m_cachedNote->isVisible())
        return;
    m_cachedNote->adjustSize();
    const QSize size = m_cachedNote->sizeHint();
    m_cachedNote->setGeometry(QRect(QPoint(m_chartArea->width() - size.width() - 8, m_chartArea->height() - size.height() - 8),
                                    size));
    m_cachedNote->raise();
}

bool TerminalPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chartArea && event->type() == QEvent::Resize) {
        if (m_dock)
            placeTradeDock();
        placePositionConfirm();
        placeCachedNote();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dez

#include "moc_workspace_terminal_page.cpp"
