#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/ui/bots/historical_setup_canvas.h"

#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"
#include "kelvaro_workspace/ui/terminal/chart_position_confirm.h"
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"
#include "kelvaro_workspace/ui/terminal/trade_sheets.h"
#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"
#include "kelvaro_workspace/ui/terminal/terminal_header.h"
#include "kelvaro_workspace/ui/terminal/terminal_timeframe_strip.h"
#include "kelvaro_workspace/ui/terminal/terminal_indicator_controls.h"
#include "kelvaro_workspace/ui/terminal/terminal_drawing_rail.h"
#include "kelvaro_workspace/ui/terminal/terminal_tool_row.h"
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"
#include "kelvaro_workspace/ui/native_chart/chart_layout_sheet.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_replay_pane.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/chart_study_visibility.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_book_overlays.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/terminal/terminal_controls.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/ui/bots/settings_editor.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/text_prompt.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/chart_alert_sheet.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/pages/read_view_skeleton.h"
#include "kelvaro_workspace/ui/research/company_indicator_editor.h"
#include "kelvaro_workspace/ui/research/custom_dez_pane.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"

#include <QCalendarWidget>
#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QMessageBox>
#include <QProgressBar>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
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

QCoro::Task<bool> askContinueWithoutSaving(QWidget *parent)
{
    // On the heap: the page may go while it is open (a sign-out), and takes it along.
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Native chart changes are not saved"),
        QStringLiteral("Keep this chart open to retain your current edits, or continue without saving them. "
                       "Your original saved layout remains."),
        QMessageBox::NoButton, parent);
    QPushButton *keep = box->addButton(QStringLiteral("Keep chart open"), QMessageBox::RejectRole);
    QPushButton *leave = box->addButton(QStringLiteral("Continue without saving"), QMessageBox::AcceptRole);
    box->setDefaultButton(keep);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    const std::optional<int> result = co_await dialogResult(box, parent);
    if (!box || !result)
        co_return false;
    const bool left = box->clickedButton() == leave;
    box->deleteLater();
    co_return left;
}

// A calendar over the archived days; the chosen day, none when dismissed.
QCoro::Task<std::optional<QDate>> askChartDate(QWidget *context, QDate first, QDate last)
{
    QPointer<QDialog> box = new QDialog(context ? context->window() : nullptr);
    box->setObjectName(QStringLiteral("terminal-history-date"));
    box->setWindowTitle(QStringLiteral("Go to chart date"));
    auto *column = new QVBoxLayout(box);
    auto *calendar = new QCalendarWidget(box);
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(last);
    column->addWidget(calendar);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, box);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, box, &QDialog::reject);
    QObject::connect(calendar, &QCalendarWidget::activated, box, &QDialog::accept);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    // It sits on the window, which outlives the page: it closes with the page.
    const std::optional<int> result = co_await dialogResult(box, context);
    if (!box || result != QDialog::Accepted)
        co_return std::nullopt;
    const QDate chosen = calendar->selectedDate();
    box->deleteLater();
    co_return chosen;
}

QCoro::Task<std::optional<QDate>> pickHistoryDate(QPointer<TerminalPage> self, QDate first, QDate last)
{
    if (!self || !self->askHistoryDate)
        co_return std::nullopt;
    co_return co_await self->askHistoryDate(self, first, last);
}

QCoro::Task<> aboutChartDialog(QWidget *context)
{
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::NoIcon, QStringLiteral("Native chart"),
        QStringLiteral("Drawings are saved to this chart. Position changes require confirmation on the chart."),
        QMessageBox::NoButton, context ? context->window() : nullptr);
    box->setObjectName(QStringLiteral("native-chart-about"));
    box->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    box->open();
    co_await dialogResult(box, context);
    if (box)
        box->deleteLater();
}

QCoro::Task<std::optional<QString>> askMinutes(QWidget *context)
{
    return promptText(context, QStringLiteral("Custom timeframe"), QStringLiteral("Minutes \u00B7 1 to 1440"),
                      PromptKeyboard::number);
}

// The page of the full chart: a title bar with the pair and a second terminal on the same store.
QWidget *fullChartPage(DezStore *store, const QString &instrument, std::function<void()> onBack)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("terminal-full-chart"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 4, 8, 4);
    auto *back = new QToolButton(page);
    back->setObjectName(QStringLiteral("terminal-full-chart-back"));
    back->setToolTip(QStringLiteral("Back"));
    back->setAutoRaise(true);
    back->setIcon(glyphIcon(0xE5C4, 20, dezThemeOf(page).textColour(), IconFont::material)); // "arrow_back"
    QObject::connect(back, &QToolButton::clicked, page, [onBack] { onBack(); });
    bar->addWidget(back);
    auto *title = new DezText(QString(instrument).replace(u'_', QStringLiteral(" / ")), TextRole::titleMedium, page);
    title->setObjectName(QStringLiteral("terminal-full-chart-title"));
    bar->addWidget(title, 1);
    column->addLayout(bar);
    column->addWidget(new TerminalPage(store, std::nullopt, true, page), 1);
    return page;
}

QCoro::Task<> reviewOnChart(QPointer<TerminalPage> page, NativeBrokerPosition position, QString action)
{
    if (page)
        page->state().reviewNativePosition(position, action);
    co_return;
}

QCoro::Task<> reviewLineOnChart(QPointer<TerminalPage> page, NativeProtectionReview review)
{
    if (page)
        page->state().reviewNativeProtection(review);
    co_return;
}

QCoro::Task<bool> goToChartTime(QPointer<TerminalPage> page, qint64 time)
{
    if (!page)
        co_return false;
    co_return co_await page->state().goToNativeChartTime(double(time));
}

QCoro::Task<std::shared_ptr<const NativeCompanyChartData>> replayIndicatorsOf(QPointer<TerminalPage> page, qint64 before,
                                                                              QList<Bar> bars)
{
    if (!page)
        co_return std::shared_ptr<const NativeCompanyChartData>();
    co_return co_await page->state().replayIndicators(before, std::move(bars));
}

QCoro::Task<> alertAtPrice(QPointer<TerminalPage> page, double price)
{
    if (page)
        co_await page->chartAlerts(price);
}

struct TemplateRevision {
    std::optional<double> revision;
};

QCoro::Task<NativeChartSettingsDocument> loadTemplates(QPointer<TerminalPage> page, QPointer<DezStore> store,
                                                       QString owner, QString generation,
                                                       std::shared_ptr<TemplateRevision> remembered)
{
    if (!store)
        throw StateError(TerminalPage::kSessionChanged);
    co_await store->loadDocument(QStringLiteral("chart-settings"), true);
    const std::optional<NativeChartIdentity> now = page ? page->state().nativeIdentity() : std::nullopt;
    if (!page || !store || !now || now->owner() != owner || now->sessionGeneration() != generation)
        throw StateError(TerminalPage::kSessionChanged);
    const std::shared_ptr<Resource> resource = store->resource(QStringLiteral("doc:chart-settings"));
    if (resource && resource->error())
        throw *resource->error();
    const QJsonObject data = resource && resource->data() ? *resource->data() : QJsonObject();
    remembered->revision = number(data.value(u"revision")).value_or(0);
    co_return NativeChartSettingsDocument::read(store->document(QStringLiteral("chart-settings")));
}

QCoro::Task<> saveTemplates(QPointer<TerminalPage> page, QPointer<DezStore> store, QString owner, QString generation,
                            std::shared_ptr<TemplateRevision> remembered, NativeChartSettingsDocument document)
{
    const std::optional<NativeChartIdentity> now = page ? page->state().nativeIdentity() : std::nullopt;
    if (!page || !store || !now || now->owner() != owner || now->sessionGeneration() != generation)
        throw StateError(TerminalPage::kSessionChanged);
    if (!remembered->revision)
        throw StateError(TerminalPage::kLoadTemplates);
    const double expected = *remembered->revision;
    co_await store->saveDocument(QStringLiteral("chart-settings"), document.toJson().toObject(), qint64(expected));
    if (!store)
        co_return;
    const std::shared_ptr<Resource> resource = store->resource(QStringLiteral("doc:chart-settings"));
    const std::optional<double> saved =
        resource && resource->data() ? number(resource->data()->value(u"revision")) : std::nullopt;
    remembered->revision = saved.value_or(expected + 1);
}

bool samePosition(const NativeBrokerPosition &a, const NativeBrokerPosition &b)
{
    return a.identity() == b.identity() && a.values() == b.values();
}

// Whether a new set of chart inputs shows what the mounted chart shows. Its callbacks are made
// again on every redraw, but each calls back into this page, so only the values count.
bool sameChartInputs(const NativeChartCandidateParams &a, const NativeChartCandidateParams &b)
{
    const auto sameAction = [](const NativeChartLeadingAction &x, const NativeChartLeadingAction &y) {
        return x.key == y.key && x.label == y.label && x.tooltip == y.tooltip && x.glyph == y.glyph
            && x.iconSize == y.iconSize && x.enabled == y.enabled;
    };
    const auto sameDraft = [](const std::optional<NativeProtectionDraft> &x, const std::optional<NativeProtectionDraft> &y) {
        if (!x || !y)
            return x.has_value() == y.has_value();
        return samePosition(x->position, y->position) && x->stop == y->stop && x->target == y->target;
    };
    return a.owner == b.owner && a.accountId == b.accountId && a.generation == b.generation
        && a.instrument == b.instrument && a.timeframe == b.timeframe && a.bars == b.bars && a.dark == b.dark
        && a.dataRevision == b.dataRevision && a.login == b.login && a.server == b.server && a.liveData == b.liveData
        && a.realtimeAnalysis == b.realtimeAnalysis && a.brokerScope == b.brokerScope && a.symbolName == b.symbolName
        && a.precision == b.precision && a.companyData == b.companyData && a.showTitle == b.showTitle
        && std::equal(a.leadingActions.begin(), a.leadingActions.end(), b.leadingActions.begin(),
                      b.leadingActions.end(), sameAction)
        && a.availableStudyNames == b.availableStudyNames
        && std::equal(a.brokerPositions.begin(), a.brokerPositions.end(), b.brokerPositions.begin(),
                      b.brokerPositions.end(), samePosition)
        && a.brokerInteractionEnabled == b.brokerInteractionEnabled && sameDraft(a.brokerDraft, b.brokerDraft)
        && a.controller == b.controller && a.layoutRepository == b.layoutRepository
        && a.marketDrawings == b.marketDrawings;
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
    // The terminal column: header, chart and notes; the wide layout puts the position table under
    // it and the order ticket beside it.
    m_terminalColumn = new QWidget(this);
    m_terminalColumn->setObjectName(QStringLiteral("terminal-column"));
    auto *column = new QVBoxLayout(m_terminalColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    askLeaveUnsaved = askContinueWithoutSaving;
    askCustomTimeframe = askMinutes;
    askHistoryDate = askChartDate;
    showAboutNativeChart = aboutChartDialog;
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
        m_header = new TerminalHeader(std::move(actions), this);
        column->addWidget(m_header);
        // The expanded chart hides the header with its menu: Esc brings it back. Only then, so
        // that the desktop frame keeps Esc for its own focus mode.
        m_collapseChart = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        m_collapseChart->setContext(Qt::WidgetWithChildrenShortcut);
        m_collapseChart->setEnabled(false);
        connect(m_collapseChart, &QShortcut::activated, this, [this] { m_state->setChartExpanded(false); });
    }
    m_customError = new DezText(QString(), TextRole::bodySmall, this);
    m_customError->setObjectName(QStringLiteral("terminal-custom-error"));
    m_customError->setSize(10);
    m_customError->setMaxLines(2);
    m_customError->setColour(QColor::fromRgba(0xFFC4610C));
    m_customError->setContentsMargins(8, 2, 8, 2);
    m_customError->hide();
    column->addWidget(m_customError);

    // The painted chart's timeframes, which its header leaves out.
    m_chromeDivider = new QFrame(this);
    m_chromeDivider->setObjectName(QStringLiteral("terminal-chrome-divider"));
    m_chromeDivider->setFrameShape(QFrame::HLine);
    m_chromeDivider->setFixedHeight(1);
    column->addWidget(m_chromeDivider);
    {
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
            this);
        m_timeframeStrip->hide();
        column->addWidget(m_timeframeStrip);
    }

    // The chart's edits are being written before the page leaves the chart.
    auto *finishing = new QProgressBar(this);
    finishing->setObjectName(QStringLiteral("terminal-finishing-edit"));
    finishing->setRange(0, 0);
    finishing->setTextVisible(false);
    finishing->setFixedHeight(2);
    finishing->hide();
    m_finishingBar = finishing;
    column->addWidget(m_finishingBar);

    m_needsExisting = new DezText(kNeedsExisting, TextRole::bodySmall, this);
    m_needsExisting->setObjectName(QStringLiteral("terminal-needs-existing"));
    m_needsExisting->setSize(11);
    m_needsExisting->setContentsMargins(8, 4, 8, 4);
    m_needsExisting->hide();
    column->addWidget(m_needsExisting);

    // The header's word on alert rules the server holds back: a bell with a red dot and why.
    m_heldAlerts = new QWidget(this);
    m_heldAlerts->setObjectName(QStringLiteral("chart-alerts-held"));
    m_heldAlerts->setToolTip(QStringLiteral("Chart alerts"));
    auto *heldRow = new QHBoxLayout(m_heldAlerts);
    heldRow->setContentsMargins(8, 4, 8, 4);
    heldRow->setSpacing(6);
    auto *bell = new QLabel(m_heldAlerts);
    bell->setPixmap(glyphIcon(kAlertBell, 17, QColor::fromRgba(0xFF6A6D78), IconFont::material).pixmap(17, 17));
    heldRow->addWidget(bell);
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

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("terminal-chart"));
    m_area = new QStackedLayout(area);
    m_area->setStackingMode(QStackedLayout::StackOne);

    m_sentencePage = new QWidget(area);
    auto *sentenceColumn = new QVBoxLayout(m_sentencePage);
    sentenceColumn->addStretch();
    m_skeleton = new ReadViewSkeleton(false, m_sentencePage);
    m_skeleton->setMaximumWidth(560);
    sentenceColumn->addWidget(m_skeleton, 0, Qt::AlignHCenter);
    m_sentenceIcon = new QLabel(m_sentencePage);
    m_sentenceIcon->setPixmap(glyphIcon(kChartGlyph, 36, QColor::fromRgba(0xFF2864ED), IconFont::material).pixmap(36, 36));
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
        m_indicators = new TerminalIndicatorControls(m_state.get(), indicators, this);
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
    });
    column->addWidget(area, 1);

    m_cachedNote = new DezText(kCachedView, TextRole::bodySmall, this);
    m_cachedNote->setObjectName(QStringLiteral("terminal-cached-view"));
    m_cachedNote->setSize(11);
    m_cachedNote->setAlignment(Qt::AlignRight);
    m_cachedNote->setContentsMargins(8, 2, 8, 2);
    m_cachedNote->hide();
    column->addWidget(m_cachedNote);

    m_studyPane = new ProtectedStudyPane(this);
    m_studyPane->onSelect = [this](const QString &id) {
        m_selectedPane = id;
        m_studyPane->setSelectedId(id);
    };
    column->addWidget(m_studyPane);

    m_warnings = new DezText(QString(), TextRole::bodySmall, this);
    m_warnings->setObjectName(QStringLiteral("terminal-company-warnings"));
    m_warnings->setSize(10);
    m_warnings->setMaxLines(2);
    m_warnings->setContentsMargins(8, 2, 8, 4);
    m_warnings->hide();
    column->addWidget(m_warnings);

    // The narrow layout's painted-chart tools sit under the chart.
    auto *narrowDivider = new QFrame(this);
    narrowDivider->setFrameShape(QFrame::HLine);
    narrowDivider->setFrameShadow(QFrame::Plain);
    narrowDivider->hide();
    m_narrowDivider = narrowDivider;
    column->addWidget(m_narrowDivider);
    {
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
                self->m_state->focusTrades();
        };
        tools.reset = [self] {
            if (self)
                self->m_state->resetPaintedView();
        };
        tools.older = [self] {
            if (self)
                startDetached(self->m_state->older()); // the history keeps its failures in the state
        };
        m_toolRow = new TerminalToolRow(std::move(tools), this);
        m_toolRow->hide();
        column->addWidget(m_toolRow);
    }

    // Outside a hosted workspace a chart alert shows at the bottom of the page itself.
    m_notice = new BriefNotice(this);
    QPointer<BriefNotice> notice(m_notice);
    m_state->alerts().setNotice([notice](const QString &key, const QString &text) {
        if (notice)
            notice->showNotice(key, text, ChartAlertAnnouncer::kNoticeMs);
    });

    {
        QPointer<TerminalPage> self(this);
        // The position table's "SL / TP" opens the position's ticket, "Close" a confirmation.
        m_desktop = new DesktopTerminal(
            m_terminalColumn,
            [self](const QJsonObject &position, const QString &action) {
                if (!self)
                    return;
                PositionActionOptions options;
                startDetached(self->m_state->positionAction(position, action, options)); // refusals are silent
            },
            this);
        outer->addWidget(m_desktop);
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
        m_rail = new TerminalDrawingRail(std::move(rail), this);
        m_desktop->setDrawingRail(m_rail);
        m_state->chooseHistoryDate = [self](QDate first, QDate last) -> QCoro::Task<std::optional<QDate>> {
            return pickHistoryDate(self, first, last);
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
    connect(m_state.get(), &TerminalPageState::alertStatusChanged, this, &TerminalPage::showHeldAlerts);
    // The header's bell shows whether rules are held.
    connect(m_state.get(), &TerminalPageState::alertStatusChanged, this, &TerminalPage::scheduleRedraw);
    if (store) {
        connect(store, &DezStore::changed, this, &TerminalPage::scheduleRedraw);
        connect(store, &DezStore::changed, this, &TerminalPage::showHeldAlerts);
    }
    redraw();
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
}

void TerminalPage::showHeldAlerts()
{
    DezStore *store = m_state->store();
    const QList<QJsonObject> rules = store ? objects(store->document(QStringLiteral("workspace")).value(u"rules"))
                                           : QList<QJsonObject>();
    const std::optional<QString> notice = chartAlertHeldNotice(m_state->alertStatus().held(rules));
    m_heldAlertsText->setText(notice.value_or(QString()));
    m_heldAlerts->setVisible(notice.has_value());
}

void TerminalPage::scheduleRedraw()
{
    // One redraw per turn of the event loop however many changes the state reports.
    if (m_redrawQueued)
        return;
    m_redrawQueued = true;
    QTimer::singleShot(0, this, [this] {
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
    m_rail->setInputs(m_state->activeTool(), !m_state->nativeDrawings().isEmpty(), store->dark());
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
            m_builtBars = sameSnapshot ? m_builtBars : chartBars(visible);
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
        bars = chartBars(data);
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

void TerminalPage::showLiveBars()
{
    // A redraw on its way takes the tick as well; the chart gets it now all the same.
    if (!m_chart || !m_built)
        return;
    QList<Bar> bars = m_state->withLivePrice(m_builtBars);
    // The header's price follows the live candle too; only its text changes.
    if (m_header->isVisible() && !m_state->browsingHistory() && !bars.isEmpty()) {
        TerminalHeaderInputs in = m_header->inputs();
        in.price = bars.last().close;
        m_header->setInputs(in);
    }
    // A quote at the price shown draws nothing again.
    if (bars != m_chart->state().params().bars)
        m_chart->setLiveBars(std::move(bars));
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

void TerminalPage::showPaintedChart(const QJsonObject &chartData, const QList<Bar> &candles)
{
    const QString &instrument = m_state->instrument();
    TerminalPaintedChartData painted;
    painted.chartData = chartData;
    painted.bars = candles;
    painted.preferences = m_state->prefs();
    painted.drawings = m_state->nativeDrawings();
    const QJsonObject manual = object(m_state->prefs().value(u"manual"));
    if (manual.value(u"showPositions") != QJsonValue(false)) {
        painted.positions = m_state->openPositions();
        const std::optional<PaintedTradeHit> &drag = m_state->lineDrag();
        // The pending change shows its levels on the position's lines.
        if (const std::optional<QJsonObject> &draft = m_state->positionDraft()) {
            const QJsonValue ticket = object(draft->value(u"position")).value(u"ticket");
            for (QJsonObject &position : painted.positions) {
                if (position.value(u"ticket") != ticket)
                    continue;
                if (const std::optional<double> stop = number(draft->value(u"stop")))
                    position.insert(QStringLiteral("stopLoss"), *stop);
                if (const std::optional<double> target = number(draft->value(u"target")))
                    position.insert(QStringLiteral("takeProfit"), *target);
            }
        }
        // The dragged line follows the pointer until it is let go.
        if (drag) {
            for (QJsonObject &position : painted.positions) {
                if (position.value(u"ticket") == drag->position.value(u"ticket"))
                    position.insert(drag->level, drag->price);
            }
        }
    }
    if (manual.value(u"showHistory") != QJsonValue(false))
        painted.history = m_state->positionHistory();
    painted.dark = m_state->store()->dark();
    painted.precision = instrument == u"XAU_USD" || instrument == u"USD_JPY" ? 3 : 5;
    painted.visibleBars = m_state->visibleBars();
    painted.rightOffset = m_state->rightOffset();
    TerminalLabelExclusionInputs zones;
    zones.area = QSizeF(m_chartArea->size());
    zones.narrow = width() < kWideLayout;
    zones.tradeDockVisible = m_state->tradeDockVisible();
    zones.tradePanel = m_tradePanelBounds;
    zones.compactHeight = height() < 500;
    zones.indicatorLabels = m_state->indicatorLabels();
    painted.labelExclusions = terminalLabelExclusions(zones);
    painted.prices = m_state->priceRange();
    painted.crosshair = m_state->crosshair();
    painted.crosshairValue = m_state->crosshairValue();
    m_painted->setData(std::move(painted));
    m_area->setCurrentWidget(m_painted);
    m_cachedNote->setVisible(m_state->showingCachedView());
    m_needsExisting->hide();
    if (!m_studyPane->panes().isEmpty())
        m_studyPane->setPanes({});
    QStringList warnings;
    for (const QJsonValue &warning : chartData.value(u"companyWarnings").toArray())
        warnings.append(textValue(warning, QString()));
    warnings.removeAll(QString());
    m_warnings->setText(warnings.join(u' '));
    m_warnings->setVisible(!warnings.isEmpty());
}

void TerminalPage::showChart(const NativeChartIdentity &identity, const QList<Bar> &candles)
{
    NativeChartCandidateParams params = nativeTerminalChart(identity, candles);
    try {
        if (!m_chart) {
            m_chart = new NativeChartCandidate(std::move(params), m_chartPage);
            m_chartPage->layout()->addWidget(m_chart);
            // The study pane scrolls and zooms with the chart, on the chart's own candles: those
            // carry the live price, as the redraw hands them.
            connect(&m_chart->state(), &NativeChartCandidateState::rebuildRequested, this, [this] {
                if (m_chart)
                    updateStudyPane(m_chart->state().params().bars);
            });
        } else if (!sameChartInputs(params, m_chart->state().params())) {
            // A notice that changes nothing shown leaves the chart, its controls and its frame alone.
            m_chart->setParams(std::move(params));
        }
    } catch (const std::exception &failure) {
        delete m_chart;
        m_chart = nullptr;
        showSentence(QString::fromUtf8(failure.what()), false);
        return;
    }
    m_area->setCurrentWidget(m_chartPage);
    m_cachedNote->setVisible(m_state->showingCachedView());
    m_needsExisting->setVisible(m_companyData && m_companyData->needsExistingChart());

    QStringList warnings;
    for (const QJsonValue &warning : m_builtChartData.value(u"companyWarnings").toArray())
        warnings.append(textValue(warning, QString()));
    warnings.removeAll(QString());
    m_warnings->setText(warnings.join(u' '));
    m_warnings->setVisible(!warnings.isEmpty());

    // The protected studies come with the snapshot, not with its display copy.
    const QList<QJsonObject> panes = objects(m_state->chart().value(u"customPanels"));
    if (panes != m_studyPane->panes())
        m_studyPane->setPanes(panes);
    // The pane keeps the member's pick itself (its choice tells it); each of these sets it up again.
    const bool dark = m_state->store()->dark();
    if (m_paneDark != dark) {
        m_paneDark = dark;
        m_studyPane->setDark(dark);
    }
    updateStudyPane(candles);
}

void TerminalPage::updateStudyPane(const QList<Bar> &candles)
{
    if (!m_chart || m_studyPane->panes().isEmpty())
        return;
    if (candles != m_paneBars) {
        m_paneBars = candles;
        m_studyPane->setBars(candles);
    }
    // The pane's time axis counts its right offset past its own future slots, the chart's from its
    // left-edge bar: hand it the offset that puts the chart's left-edge bar at its left edge.
    NativeChartCandidateState &chart = m_chart->state();
    const NativeChartCandidateParams &params = chart.params();
    const NativeViewGeometry geometry(candles, chart.view(), QSizeF(m_chart->size()),
                                      chart.appearance().forRendering(params.dark), params.precision);
    const double visible = geometry.visibleCount();
    const int slots = ChartGeometry::futureSlots(QSizeF(m_studyPane->plot()->size()), visible);
    const std::pair<double, double> view(visible, double(candles.size()) - visible + slots - geometry.firstIndex());
    if (view != m_paneView) {
        m_paneView = view;
        m_studyPane->setView(view.first, view.second);
    }
}

NativeChartCandidateParams TerminalPage::nativeTerminalChart(const NativeChartIdentity &identity,
                                                             const QList<Bar> &candles)
{
    DezStore *store = m_state->store();
    const std::optional<NativeChartIdentity> broker = m_state->nativeBrokerIdentity();
    NativeChartCandidateParams p;
    p.owner = identity.owner();
    p.accountId = identity.accountId();
    p.instrument = m_state->instrument();
    p.timeframe = m_state->timeframe();
    p.generation = identity.sessionGeneration();
    p.bars = candles;
    p.dark = store->dark();
    p.dataRevision = QString::number(m_companyDataRevision) + u':' + m_state->displayCacheInputs();
    p.login = identity.login();
    p.server = identity.server();
    p.liveData = broker.has_value();
    p.realtimeAnalysis = !m_state->browsingHistory() && !m_state->showingCachedView() && !m_state->chartAccessDenied();
    p.brokerScope = broker;
    p.symbolName = marketIdentity(m_state->instrument()).name;
    const QString &instrument = m_state->instrument();
    p.precision = instrument == u"XAU_USD" || instrument == u"USD_JPY" ? 3 : 5;
    p.companyData = candles.isEmpty() ? nullptr : m_companyData;
    // In focus the page hides its own header, so the chart shows its title.
    DesktopWorkspaceScope *shell = scope();
    p.showTitle = m_state->chartExpanded() || (shell && shell->focused());
    p.leadingActions = leadingActions(candles.size());
    QStringList studyNames;
    for (const chart::NativeStudyDefinition &definition : chart::NativeStudyCatalogue::definitions())
        studyNames.append(definition.name);
    p.availableStudyNames = studyNames;
    // The broker positions are the ones the trade dock reports.
    if (broker && object(m_state->prefs().value(u"manual")).value(u"showPositions") != QJsonValue(false)) {
        for (const QJsonObject &position : m_state->openPositions()) {
            if (std::optional<NativeBrokerPosition> read = NativeBrokerPosition::read(position, *broker))
                p.brokerPositions.append(*read);
        }
    }
    p.brokerInteractionEnabled = broker.has_value() && !candles.isEmpty() && m_active && !m_state->covered()
        && !m_state->browsingHistory() && !m_state->showingCachedView() && !m_state->chartAccessDenied()
        && !m_state->positionBusy();
    p.brokerDraft = m_state->nativeProtectionDraft();
    p.controller = m_controller;
    p.layoutRepository = analysisLayouts();
    p.marketDrawings = marketDrawings();

    // Both template callbacks of this redraw share one remembered revision.
    auto remembered = std::make_shared<TemplateRevision>();
    QPointer<TerminalPage> self(this);
    QPointer<DezStore> owner(store);
    const QString member = identity.owner();
    const QString generation = identity.sessionGeneration();
    p.loadAppearanceTemplates = [self, owner, member, generation, remembered] {
        return loadTemplates(self, owner, member, generation, remembered);
    };
    p.saveAppearanceTemplates = [self, owner, member, generation, remembered](NativeChartSettingsDocument document) {
        return saveTemplates(self, owner, member, generation, remembered, std::move(document));
    };
    // The chart's position edits become drafts for the confirmation; nothing is sent from here.
    p.onReviewClose = [self](NativeBrokerPosition position) {
        return reviewOnChart(self, std::move(position), QStringLiteral("close"));
    };
    p.onReviewEdit = [self](NativeBrokerPosition position) {
        return reviewOnChart(self, std::move(position), QStringLiteral("modify"));
    };
    p.onReviewProtection = [self](NativeProtectionReview review) { return reviewLineOnChart(self, std::move(review)); };
    // Another position picked in the layer's menu leaves the first one's pending change behind.
    p.onPositionSelected = [self](const NativeBrokerPosition &position) {
        if (self)
            self->m_state->nativePositionSelected(position.ticket());
    };
    p.onCompanyIndicators = [self] {
        if (self)
            startDetached(self->customLibrary()); // the sheet shows its own failures
    };
    p.onShowChartAlerts = [self] {
        if (self)
            startDetached(self->chartAlerts());
    };
    p.onCreatePriceAlert = [self](double price) -> QCoro::Task<> {
        return alertAtPrice(self, price);
    };
    // The oldest loaded candle came into view: the next older page follows.
    p.onGoToTime = [self](qint64 time) -> QCoro::Task<bool> { return goToChartTime(self, time); };
    p.onVisibleRangeChanged = [self](const NativeChartTimeRange &range) {
        if (!self || !self->m_active || !self->m_chart)
            return;
        TerminalPageState &state = self->state();
        const QList<Bar> &shown = self->m_chart->state().params().bars;
        if (state.olderExhausted() || state.olderLoading() || shown.isEmpty())
            return;
        if (double(range.fixedStart()) <= shown.first().time)
            startDetached(state.older()); // its failure shows as the page's sentence
    };
    return p;
}

void TerminalPage::prepareNativeCompanyData(const QJsonObject &chartData, const QList<Bar> &candles)
{
    // The closed trades the dock reports; open positions are drawn by the chart's position layer.
    const bool showHistory = object(m_state->prefs().value(u"manual")).value(u"showHistory") != QJsonValue(false);
    const QList<QJsonObject> book =
        nativeBookOverlays(candles, {}, showHistory ? m_state->positionHistory() : QList<QJsonObject>());
    QJsonArray bookJson;
    for (const QJsonObject &overlay : book)
        bookJson.append(overlay);
    const QJsonObject &prefs = m_state->prefs();
    const QString key = m_state->displayCacheInputs() + u':'
        + QString::fromUtf8(QJsonDocument(bookJson).toJson(QJsonDocument::Compact)) + u':'
        + (prefs.value(u"tressaneOnChart").toBool(false) ? u"true" : u"false");
    const bool sameSource = m_companySourced && m_companyDataSource == m_state->chartRevision();
    if (sameSource && m_companyDataKey == key)
        return;
    if (!sameSource)
        ++m_companyDataRevision;
    m_companyDataSource = m_state->chartRevision();
    m_companySourced = true;
    m_companyDataKey = key;

    QJsonObject copy = chartData;
    const bool showEma = prefs.value(u"kelvaroEnabled").toBool(true) && prefs.value(u"kelvaroOnChart").toBool(true)
        && prefs.value(u"kelvaro").toObject().value(u"ema").toBool(false);
    if (showEma)
        copy.insert(QStringLiteral("nativeShowEma"), true);
    QJsonArray overlays;
    for (const QJsonValue &overlay : chartData.value(u"overlays").toArray()) {
        if (overlay.isObject())
            overlays.append(overlay);
    }
    for (const QJsonValue &overlay : bookJson)
        overlays.append(overlay);
    copy.insert(QStringLiteral("overlays"), overlays);
    m_companyData = std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(copy, candles));
}

QCoro::Task<bool> TerminalPage::finishNativeEditing()
{
    return runFinish(QPointer<TerminalPage>(this));
}

QCoro::Task<bool> TerminalPage::runFinish(QPointer<TerminalPage> self)
{
    if (!self || !self->m_state->nativeIdentity())
        co_return true;
    if (self->m_finishingEdit)
        co_return false; // a second caller does not wait for the first
    DezStore *store = self->m_state->store();
    const QString owner = store->owner();
    const QString account = store->accountId();
    const QString session = store->chartSessionGeneration();
    const QString instrument = self->m_state->instrument();
    const QString timeframe = self->m_state->timeframe();
    auto current = [&self, owner, account, session, instrument, timeframe] {
        DezStore *now = self ? self->m_state->store() : nullptr;
        return now && now->owner() == owner && now->accountId() == account && now->chartSessionGeneration() == session
            && self->m_state->instrument() == instrument && self->m_state->timeframe() == timeframe;
    };
    self->m_finishingEdit = true;
    self->m_state->setFinishingEdit(true);
    self->m_finishingBar->show();
    std::exception_ptr failure;
    bool result = false;
    try {
        QPointer<NativeChartCandidateController> controller = self->m_controller;
        bool written = true;
        if (controller)
            written = co_await controller->flush();
        if (self) {
            if (written) {
                result = current();
            } else {
                self->m_finishingEdit = false;
                self->m_state->setFinishingEdit(false);
                self->m_finishingBar->hide();
                const bool leave = co_await self->askLeaveUnsaved(self);
                result = leave && self && current();
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->m_finishingEdit = false;
        self->m_state->setFinishingEdit(false);
        self->m_finishingBar->hide();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

std::shared_ptr<NativeAnalysisLayoutRepository> TerminalPage::analysisLayouts()
{
    if (!m_analysisLayouts) {
        QPointer<TerminalPage> self(this);
        m_analysisLayouts = std::make_shared<NativeAnalysisLayoutRepository>(
            m_state->layoutRepository(), [self]() -> std::optional<NativeChartIdentity> {
                return self ? self->previousAnalysisBinding() : std::nullopt;
            });
    }
    return m_analysisLayouts;
}

std::shared_ptr<NativeMarketDrawingsRepository> TerminalPage::marketDrawings()
{
    if (!m_marketDrawings) {
        DezStore *store = m_state->store();
        m_marketDrawings = std::make_shared<NativeMarketDrawingsRepository>(
            std::make_shared<DezMarketDrawings>(store ? store->api() : nullptr), NativeMarketDrawingsRepository::Timing{});
    }
    return m_marketDrawings;
}

std::optional<NativeChartIdentity> TerminalPage::previousAnalysisBinding()
{
    if (std::optional<NativeChartIdentity> broker = m_state->nativeBrokerIdentity())
        return broker;
    DezStore *store = m_state->store();
    if (!store || store->accountId().isEmpty())
        return std::nullopt;
    const std::optional<TerminalBrokerBindings::Binding> binding =
        m_state->brokerBindings().find(store->owner(), store->accountId());
    if (!binding)
        return std::nullopt;
    try {
        return NativeChartIdentity(store->owner(), store->accountId(), m_state->instrument(), m_state->timeframe(),
                                   store->chartSessionGeneration(), binding->login, binding->server);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void TerminalPage::showTradeDock()
{
    DezStore *store = m_state->store();
    ChartTradeDockArgs args;
    args.store = store;
    args.instrument = m_state->instrument();
    args.active = m_active && !m_state->covered();
    args.manual = object(m_state->prefs().value(u"manual"));
    QPointer<TerminalPage> self(this);
    args.onPositions = [self](const QList<QJsonObject> &positions) {
        if (self)
            self->m_state->setOpenPositions(positions);
    };
    args.onClosedTrades = [self](const QList<QJsonObject> &trades) {
        if (self)
            self->m_state->setPositionHistory(trades);
    };
    // Several reports within half a second give one save of "preferences".
    args.onManual = [self](const QJsonObject &manual) {
        if (self)
            self->m_state->manualChanged(manual);
    };
    const bool wide = width() >= kWideLayout;
    ChartTradeDockPlace place;
    place.docked = wide;
    place.collapsed = !wide && !m_state->tradeDockVisible();
    place.onToggle = [self] {
        if (self)
            self->toggleTradeControl();
    };
    if (!wide) {
        QPointer<MovableTradePanel> panel(m_tradePanel);
        place.start = [panel](QPointF) {
            if (panel)
                panel->dragStart();
        };
        place.move = [panel](QPointF delta) {
            if (panel)
                panel->dragMove(delta);
        };
        place.finish = [panel] {
            if (panel)
                panel->dragFinish();
        };
        place.maxHeight = std::max(44, m_chartArea->height() - 16);
    }
    if (!m_dock) {
        m_dock = new NativeChartTradeDock(std::move(args), std::move(place), {}, m_chartArea);
        m_dock->setAutoFillBackground(true);
        connect(m_dock, &NativeChartTradeDock::contentChanged, this, &TerminalPage::placeTradeDock);
    } else {
        const ChartTradeDockArgs &now = m_dock->state()->args();
        if (now.store != args.store || now.instrument != args.instrument || now.active != args.active
            || now.manual != args.manual)
            m_dock->setArgs(std::move(args));
        if (m_dock->place().docked != place.docked || m_dock->place().collapsed != place.collapsed
            || bool(m_dock->place().move) != bool(place.move))
            m_dock->setPlace(std::move(place));
    }
    placeTradeDock();
}

void TerminalPage::placeTradeDock()
{
    if (!m_dock)
        return;
    const bool wide = width() >= kWideLayout;
    if (wide) {
        if (m_dock->parentWidget() != m_desktop->dockColumn()) {
            m_tradePanel->setContent(nullptr);
            m_desktop->setOrderDock(m_dock);
        }
        m_tradePanel->hide();
        m_tradePanelBounds = QRectF();
    } else {
        if (m_dock->parentWidget() != m_tradePanel)
            m_tradePanel->setContent(m_dock);
        else
            m_tradePanel->layoutPass();
        m_tradePanel->show();
        m_tradePanel->raise();
    }
    m_dock->show();
}

void TerminalPage::showDesktop(bool terminal, bool identity)
{
    DesktopTerminal::Inputs in;
    in.wide = terminal && width() >= kWideLayout;
    in.dockVisible = m_state->tradeDockVisible();
    DesktopWorkspaceScope *shell = scope();
    in.focus = (shell && shell->focused()) || m_state->chartExpanded();
    DezStore *store = m_state->store();
    in.sample = store && store->preview();
    in.paintedChart = !identity;
    in.nativeChartInUse = identity;
    in.positions = m_state->openPositions();
    in.history = m_state->positionHistory();
    m_desktop->setInputs(std::move(in));
}

void TerminalPage::showToolRow(bool painted)
{
    const bool narrow = width() < kWideLayout;
    m_narrowDivider->setVisible(narrow && (painted || m_state->nativeIdentity()));
    m_toolRow->setVisible(narrow && painted);
    if (!m_toolRow->isVisible())
        return;
    const TerminalPageState &state = *m_state;
    TerminalToolRowInputs in;
    in.activeTool = state.activeTool();
    in.hasDrawings = !state.nativeDrawings().isEmpty();
    in.hasOpenPositions = !state.openPositions().isEmpty();
    in.olderLoading = state.olderLoading();
    in.olderExhausted = state.olderExhausted();
    in.sample = state.store() && state.store()->preview();
    in.dark = state.store() && state.store()->dark();
    m_toolRow->setInputs(in);
}

void TerminalPage::showPositionConfirm(bool identity)
{
    TerminalPageState &state = *m_state;
    if (!state.positionDraftShown() || !state.store()) {
        if (m_confirmBox) {
            // The card goes with it, ends its following and, mid-send, its busy state.
            QScrollArea *box = m_confirmBox;
            m_confirmBox = nullptr;
            m_confirm = nullptr;
            delete box;
        }
        return;
    }
    QPointer<TerminalPage> self(this);
    ChartPositionConfirmArgs args;
    args.store = state.store();
    args.instrument = state.instrument();
    args.draft = *state.positionDraft();
    const QString draftId = textValue(args.draft.value(u"id"), QString());
    args.sentOrder = state.sentPositionOrder(draftId);
    args.onSent = [self, draftId](const QJsonObject &order) {
        if (self)
            self->m_state->positionDraftSent(draftId, order);
    };
    args.onChanged = [self](const QJsonObject &draft) {
        if (self)
            self->m_state->positionDraftEdited(draft);
    };
    args.onBusy = [self](bool busy) {
        if (self)
            self->m_state->setPositionBusy(busy);
    };
    args.onPositions = [self](const QList<QJsonObject> &positions) {
        if (self)
            self->m_state->confirmedPositions(positions);
    };
    args.onClose = [self] {
        if (self)
            self->m_state->closePositionDraft();
    };
    if (state.positionDraftIdentity()) {
        args.canConfirm = [self] { return self && self->m_state->nativeDraftCanConfirm(); };
        args.contextCurrent = [self] { return self && self->m_state->nativeDraftContextCurrent(); };
    }
    if (!m_confirmBox) {
        m_confirmBox = new QScrollArea(m_chartArea);
        m_confirmBox->setObjectName(QStringLiteral("chart-position-confirm-box"));
        m_confirmBox->setFrameShape(QFrame::NoFrame);
        m_confirmBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_confirmBox->setWidgetResizable(true);
        m_confirmBox->setAttribute(Qt::WA_TranslucentBackground);
        m_confirmBox->viewport()->setAutoFillBackground(false);
        m_confirm = new ChartPositionConfirm(std::move(args), confirmFollow);
        m_confirmBox->setWidget(m_confirm);
        m_confirmBox->show();
    } else {
        m_confirm->setArgs(std::move(args));
    }
    m_confirmIdentity = identity;
    placePositionConfirm();
}

void TerminalPage::placePositionConfirm()
{
    if (!m_confirmBox)
        return;
    const QSize area = m_chartArea->size();
    const bool identity = m_confirmIdentity;
    int top = 58;
    if (!identity) {
        const int plot = std::max(1, area.height() - 28);
        const std::optional<double> anchor = number(m_state->positionDraft().value_or(QJsonObject()).value(u"anchorY"));
        const double wanted = anchor.value_or(plot / 2.0) - 24;
        const double lowest = std::max(8.0, double(plot - 225));
        top = int(std::clamp(wanted, 8.0, lowest));
    }
    const int width = std::clamp(area.width() - 24, 120, ChartPositionConfirm::kMaxWidth);
    const int height = std::max(48, area.height() - (identity ? 66 : 16));
    const int shown = std::min(height, m_confirm->sizeHint().height() + 2);
    m_confirmBox->setGeometry(8, top, width, std::max(48, shown));
    m_confirmBox->raise();
}

QCoro::Task<> TerminalPage::openPositionSheet(QPointer<TerminalPage> self, QJsonObject position, QString action)
{
    if (!self || !self->m_state->store())
        co_return;
    auto sheet = positionTradeSheet(self, self->m_state->store(), self->m_state->instrument(), std::move(position),
                                    std::move(action));
    co_await std::move(sheet);
}

DesktopWorkspaceScope *TerminalPage::scope() const
{
    return m_scope ? m_scope.data() : DesktopWorkspaceScope::maybeOf(this);
}

void TerminalPage::toggleTradeControl()
{
    DesktopWorkspaceScope *shell = scope();
    DezStore *store = m_state->store();
    if (shell && shell->focused()) {
        // The focus mode hides the dock: it is left so that the dock shows, never hidden here.
        m_state->setTradeDockVisible(true);
        if (store)
            store->setDesktopOrderDockVisible(true);
        shell->toggleFocus();
        scheduleRedraw();
        return;
    }
    const bool visible = !m_state->tradeDockVisible();
    m_state->setTradeDockVisible(visible);
    if (store)
        store->setDesktopOrderDockVisible(visible);
    scheduleRedraw();
}

void TerminalPage::showHeader(const QList<Bar> &candles)
{
    DezStore *store = m_state->store();
    const bool identity = m_state->useNativeChart();
    DesktopWorkspaceScope *shell = scope();
    const bool chromeHidden = identity && ((shell && shell->focused()) || m_state->chartExpanded());
    m_collapseChart->setEnabled(identity && m_state->chartExpanded() && !shell);
    m_header->setVisible(!chromeHidden);
    m_chromeDivider->setVisible(!chromeHidden);
    m_timeframeStrip->setVisible(!chromeHidden && !identity);
    if (!identity)
        m_timeframeStrip->setInputs(m_state->timeframe(), width() >= kWideLayout);
    placeIndicators(identity, chromeHidden);
    if (chromeHidden)
        return;
    TerminalHeaderInputs in;
    in.width = width();
    in.identity = identity;
    in.sample = store->preview();
    in.compactHeight = height() < 500;
    in.instrument = m_state->instrument();
    in.timeframe = m_state->timeframe();
    // While browsing history the header shows the close of the candle jumped to.
    if (m_state->browsingHistory()) {
        if (const std::optional<Bar> &anchor = m_state->historyAnchor())
            in.price = anchor->close;
    } else if (!candles.isEmpty()) {
        in.price = candles.last().close;
    }
    in.browsingHistory = m_state->browsingHistory();
    in.tradeDockVisible = m_state->tradeDockVisible();
    const QList<QJsonObject> rules = objects(store->document(QStringLiteral("workspace")).value(u"rules"));
    in.alertsHeld = chartAlertHeldNotice(m_state->alertStatus().held(rules)).has_value();
    if (shell) {
        in.shellFocus = shell->focused();
        in.studioOffered = shell->studioOffered();
        in.studioVisible = shell->studioVisible();
    }
    m_header->setInputs(in);
}

void TerminalPage::placeIndicators(bool identity, bool chromeHidden)
{
    // The painted chart carries the whole block over its top-left corner; the native chart only
    // the legend row above it, while labels are on.
    const bool shown = identity ? (m_state->indicatorLabels() && !chromeHidden) : true;
    QWidget *home = identity ? m_terminalColumn : m_chartArea;
    if (m_indicators->parentWidget() != home)
        m_indicators->setParent(home);
    auto *column = static_cast<QVBoxLayout *>(m_terminalColumn->layout());
    if (identity && column->indexOf(m_indicators) < 0)
        column->insertWidget(column->indexOf(m_header) + 1, m_indicators);
    if (!shown) {
        m_indicators->hide();
        return;
    }
    m_indicators->refresh(identity, m_chartArea->width());
    if (!identity) {
        m_indicators->move(8, 4);
        m_indicators->raise();
    }
    m_indicators->show();
}

QCoro::Task<> TerminalPage::selectTerminalOption(QString value)
{
    QPointer<TerminalPage> self(this);
    TerminalPageState &state = *m_state;
    const bool identity = state.useNativeChart();
    if (value == u"chart-settings") {
        if (identity && m_controller)
            co_await m_controller->showSettings();
    } else if (value == u"undo-drawing") {
        state.undoDrawing();
    } else if (value == u"reset-chart") {
        state.resetChart();
    } else if (value == u"older-candles") {
        co_await state.older();
    } else if (value == u"focus-trades") {
        state.focusTrades();
    } else if (value == u"trading") {
        toggleTradeControl();
    } else if (value == u"trade-position") {
        if (m_tradePanel->isVisible())
            m_tradePanel->resetPosition();
    } else if (value == u"positions") {
        state.flipManual(QStringLiteral("showPositions"));
    } else if (value == u"trades") {
        state.flipManual(QStringLiteral("showHistory"));
    } else if (value == u"history-date") {
        co_await state.browseHistory();
    } else if (value == u"layouts") {
        co_await layouts();
    } else if (value == u"alerts") {
        co_await chartAlerts();
    } else if (value == u"fullscreen") {
        co_await fullChart();
    }
}

QCoro::Task<> TerminalPage::fullChart()
{
    return runFullChart(QPointer<TerminalPage>(this));
}

QCoro::Task<> TerminalPage::runFullChart(QPointer<TerminalPage> self)
{
    if (!self)
        co_return;
    if (DesktopWorkspaceScope *shell = self->scope()) {
        shell->toggleFocus();
        co_return;
    }
    TerminalPageState &state = *self->m_state;
    if (state.useNativeChart()) {
        state.setChartExpanded(!state.chartExpanded());
        co_return;
    }
    DezPageStack *stack = DezPageStack::of(self);
    DezStore *store = state.store();
    if (!stack || !store)
        co_return;
    state.coverForFullChart();
    self->scheduleRedraw();
    QPointer<DezPageStack> held(stack);
    const QString instrument = state.instrument();
    QPointer<DezStore> owner(store);
    PageBuilder builder = [held, owner, instrument]() -> QWidget * {
        return fullChartPage(owner, instrument, [held] {
            if (held)
                held->pop();
        });
    };
    auto pushed = stack->push(workspacePageRoute(self, std::move(builder)));
    co_await std::move(pushed);
    if (!self)
        co_return;
    // The full chart may have changed the instrument, the timeframe or the indicators.
    self->m_state->uncover();
    self->scheduleRedraw();
}

QCoro::Task<> TerminalPage::chartAlerts(std::optional<double> price, std::optional<QString> study)
{
    QPointer<TerminalPage> self(this);
    DezStore *store = m_state->store();
    if (!store)
        co_return;
    ChartAlertSheetArgs args;
    args.store = store;
    args.instrument = m_state->instrument();
    args.timeframe = m_state->timeframe();
    args.price = price;
    args.study = study;
    args.live = !m_state->browsingHistory() && m_state->readsAllowed();
    args.status = m_state->alertStatus();
    args.onChanged = [self] {
        if (self)
            self->m_state->alertRulesChanged();
    };
    co_await alertSheet(this, std::move(args));
}

QCoro::Task<> TerminalPage::custom()
{
    return runCustom(QPointer<TerminalPage>(this));
}

QCoro::Task<> TerminalPage::runCustom(QPointer<TerminalPage> self)
{
    if (!self || !self->askCustomTimeframe)
        co_return;
    const std::optional<QString> answer = co_await self->askCustomTimeframe(self);
    if (!self || !answer)
        co_return;
    if (const std::optional<QString> code = customTimeframeCode(*answer))
        co_await self->m_state->frame(*code);
}

QCoro::Task<> TerminalPage::customLibrary()
{
    return originalIndicators(this, m_state.get(), m_indicatorActions);
}

QCoro::Task<> TerminalPage::settings(QString family, QString title)
{
    return runSettings(QPointer<TerminalPage>(this), std::move(family), std::move(title));
}

QCoro::Task<> TerminalPage::runSettings(QPointer<TerminalPage> self, QString family, QString title)
{
    if (!self || !self->m_state->store())
        co_return;
    const QJsonObject current = object(self->m_state->prefs().value(family));
    const TerminalIndicatorFamily *known = terminalIndicatorFamily(family);
    std::function<void()> onCreateAlert;
    if (known && known->alerts) {
        onCreateAlert = [self, family] {
            if (self)
                startDetached(self->chartAlerts(std::nullopt, family));
        };
    }
    std::optional<QJsonObject> edited;
    if (known && !known->core) {
        edited = co_await editCompanyIndicator(self, *self->m_state->store(), family, title, current, onCreateAlert);
    } else {
        SettingsEditorOptions options;
        options.onCreateAlert = onCreateAlert;
        edited = co_await editSettings(self, title, current, options);
    }
    if (!self || !edited || self->m_state->isClosed())
        co_return;
    co_await self->m_state->applyFamilySettings(family, *edited);
}

bool TerminalPage::showReplay()
{
    TerminalPageState &state = *m_state;
    const std::optional<TerminalReplay> &replay = state.replay();
    // A replay whose chart is no longer the page's ends after the frame that noticed it.
    if (replay && (state.nativeIdentity() != replay->identity || !m_active || state.chartAccessDenied())) {
        QTimer::singleShot(0, m_state.get(), [state = m_state.get()] { state->exitReplay(); });
    }
    if (!replay) {
        if (m_replayPane) {
            delete m_replayPane;
            m_replayPane = nullptr;
            m_replayShown.reset();
        }
        return false;
    }
    if (m_replayShown != replay->replay) {
        delete m_replayPane;
        m_replayPane = nullptr;
        QPointer<TerminalPage> self(this);
        NativeChartReplayPane::Inputs in(replay->replay, replay->identity);
        in.dark = state.store() && state.store()->dark();
        in.appearance = replay->appearance;
        in.studies = replay->studies;
        in.exit = [self] {
            if (self)
                self->m_state->exitReplay();
        };
        in.indicators = [self](qint64 before, QList<Bar> bars) { return replayIndicatorsOf(self, before, std::move(bars)); };
        try {
            m_replayPane = new NativeChartReplayPane(std::move(in), m_chartArea);
        } catch (const std::exception &failure) {
            showSentence(QString::fromUtf8(failure.what()), false);
            return true;
        }
        m_replayShown = replay->replay;
        m_area->addWidget(m_replayPane);
    }
    m_header->hide();
    m_indicators->hide();
    m_tradePanel->hide();
    m_area->setCurrentWidget(m_replayPane);
    m_cachedNote->hide();
    m_needsExisting->hide();
    m_warnings->hide();
    if (!m_studyPane->panes().isEmpty())
        m_studyPane->setPanes({});
    return true;
}

QList<NativeChartLeadingAction> TerminalPage::leadingActions(qsizetype candles)
{
    QPointer<TerminalPage> self(this);
    QList<NativeChartLeadingAction> actions;
    NativeChartLeadingAction replay;
    replay.key = QStringLiteral("native-chart-start-replay");
    replay.tooltip = QStringLiteral("Bar Replay");
    replay.glyph = 0xE020; // fast_rewind
    replay.iconSize = 18;
    replay.enabled = candles >= 2 && m_state->canStartReplay();
    replay.run = [self] {
        if (self)
            startDetached(self->m_state->startReplay()); // a refused start changes nothing
    };
    actions.append(replay);

    NativeChartLeadingAction indicators;
    indicators.key = QStringLiteral("native-chart-company-indicators");
    indicators.tooltip = QStringLiteral("Kelvaro Indicators");
    indicators.glyph = 0xE6E1; // show_chart
    if (window()->width() >= 600) {
        indicators.label = QStringLiteral("Kelvaro Indicators");
        indicators.iconSize = 16;
    } else {
        indicators.iconSize = 18;
    }
    indicators.run = [self] {
        if (self)
            startDetached(self->customLibrary()); // the sheet shows its own failures
    };
    actions.append(indicators);

    NativeChartLeadingAction labels;
    labels.key = QStringLiteral("native-chart-indicator-labels");
    const bool shown = m_state->indicatorLabels();
    labels.tooltip = shown ? QStringLiteral("Hide indicator labels") : QStringLiteral("Show indicator labels");
    labels.glyph = shown ? 0xE892 /* label */ : 0xE893 /* label_off-like */;
    labels.iconSize = 16;
    labels.run = [self] {
        if (self)
            self->m_state->toggleIndicatorLabels();
    };
    actions.append(labels);

    NativeChartLeadingAction focus;
    focus.key = QStringLiteral("native-chart-focus");
    DesktopWorkspaceScope *shell = scope();
    const bool focused = m_state->chartExpanded() || (shell && shell->focused());
    focus.tooltip = focused ? QStringLiteral("Exit chart focus") : QStringLiteral("Focus chart");
    focus.glyph = focused ? 0xE5D1 /* fullscreen_exit */ : 0xE5D0 /* fullscreen */;
    focus.iconSize = 17;
    focus.run = [self] {
        if (self)
            startDetached(self->fullChart()); // the full chart shows its own failures
    };
    actions.append(focus);

    NativeChartLeadingAction about;
    about.key = QStringLiteral("native-chart-about-button");
    about.tooltip = QStringLiteral("About the chart");
    about.glyph = 0xE88E; // info
    about.iconSize = 16;
    about.run = [self] {
        if (self)
            startDetached(self->aboutNativeChart());
    };
    actions.append(about);
    return actions;
}

QCoro::Task<> TerminalPage::aboutNativeChart()
{
    if (showAboutNativeChart)
        co_await showAboutNativeChart(this);
}

QCoro::Task<> TerminalPage::layouts()
{
    if (!m_state->store() || m_state->isClosed())
        co_return;
    QPointer<TerminalPage> self(this);
    co_await layoutSheet(this, m_state->store(), m_state->layoutSnapshot(), [self](const QJsonObject &layout) {
        if (self)
            self->m_state->restoreLayout(layout);
    });
}

void TerminalPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Crossing the wide layout's width moves the tools between the rail and the row.
    if (m_dock || (event->oldSize().width() < kWideLayout) != (width() < kWideLayout))
        scheduleRedraw();
}

bool TerminalPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_chartArea && event->type() == QEvent::Resize) {
        if (m_dock)
            placeTradeDock();
        placePositionConfirm();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dez

#include "moc_workspace_terminal_page.cpp"
