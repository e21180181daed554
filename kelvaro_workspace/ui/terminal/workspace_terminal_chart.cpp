// The terminal page's chart: the native chart with the inputs and callbacks it is mounted with,
// the painted chart, the study pane under them and the bar replay shown in their place.

#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"
#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"
#include "kelvaro_workspace/ui/terminal/terminal_header.h"
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_parts.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_replay_pane.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/overlay_map/native_book_overlays.h"
#include "kelvaro_workspace/core/native_chart/view/chart_geometry.h"
#include "kelvaro_workspace/core/native_chart/view/native_view_geometry.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/research/custom_dez_pane.h"
#include "kelvaro_workspace/ui/kit/desktop_workspace_scope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QStackedLayout>
#include <QTimer>

#include <algorithm>

namespace dez {

namespace terminalparts {

// Opens the box without a nested event loop and waits for its result as a coroutine. The box may
// be destroyed together with its parent window during that wait, so it is held by a QPointer and
// deleted here only if it still exists.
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

} // namespace terminalparts

namespace {

// Called through the chart's callbacks, which can outlive the page, hence the guarded pointer.
// There is no suspension point between the check and the use, so one check is enough. Position and
// action are taken by value, so the coroutine owns them.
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

// Without a page the answer is false, the same type of answer the chart gets from a real jump.
QCoro::Task<bool> goToChartTime(QPointer<TerminalPage> page, qint64 time)
{
    if (!page)
        co_return false;
    co_return co_await page->state().goToNativeChartTime(double(time));
}

// Gives a null pointer when the page is gone, so the replay pane has to be ready for a missing
// result.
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

// The identity alone is not enough: the same position with a changed stop or volume must count as
// different, so that the chart is updated.
bool samePosition(const NativeBrokerPosition &a, const NativeBrokerPosition &b)
{
    return a.identity() == b.identity() && a.values() == b.values();
}

// Whether a new set of chart inputs shows what the mounted chart shows. Its callbacks are made
// again on every redraw, but each calls back into this page, so only the values count.
bool sameChartInputs(const NativeChartCandidateParams &a, const NativeChartCandidateParams &b)
{
    // The run callback is left out of the comparison on purpose. It is a new object on each redraw
    // and would make otherwise equal actions look different.
    const auto sameAction = [](const NativeChartLeadingAction &x, const NativeChartLeadingAction &y) {
        return x.key == y.key && x.label == y.label && x.tooltip == y.tooltip && x.glyph == y.glyph
            && x.iconSize == y.iconSize && x.enabled == y.enabled;
    };
    const auto sameDraft = [](const std::optional<NativeProtectionDraft> &x, const std::optional<NativeProtectionDraft> &y) {
        // Two missing drafts are equal, and one missing draft differs from a present one. This
        // also ensures that both hold a value before they are dereferenced below.
        if (!x || !y)
            return x.has_value() == y.has_value();
        return samePosition(x->position, y->position) && x->stop == y->stop && x->target == y->target;
    };
    // A parameter that should reach a mounted chart when it alone changes must be compared here,
    // since showChart drops the new set when this returns true. The four-iterator form of
    // std::equal also compares lengths, so an added action or position counts as a change. The
    // company data is handed on as a shared pointer, so it stays equal only while
    // prepareNativeCompanyData keeps the same object.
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

void TerminalPage::showLiveBars()
{
    // A redraw on its way takes the tick as well; the chart gets it now all the same.
    if (!m_chart || !m_built)
        return;
    // The live price is laid over the candles of the last redraw, not over the previous live
    // result, so ticks do not build on one another.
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

// Collects one complete data set from the page state and hands it over in a single setData call.
// The levels shown on a position are layered: the reported ones first, then the pending draft,
// then the line being dragged.
void TerminalPage::showPaintedChart(const QJsonObject &chartData, const QList<Bar> &candles)
{
    const QString &instrument = m_state->instrument();
    TerminalPaintedChartData painted;
    painted.chartData = chartData;
    painted.bars = candles;
    painted.preferences = m_state->prefs();
    painted.drawings = m_state->nativeDrawings();
    const QJsonObject manual = object(m_state->prefs().value(u"manual"));
    // Only an explicit false hides the positions; a missing preference shows them. The history
    // check further down follows the same rule.
    if (manual.value(u"showPositions") != QJsonValue(false)) {
        painted.positions = m_state->openPositions();
        const std::optional<PaintedTradeHit> &drag = m_state->lineDrag();
        // The pending change shows its levels on the position's lines.
        if (const std::optional<QJsonObject> &draft = m_state->positionDraft()) {
            // The draft is matched to its position by ticket. The change is made in the painted
            // copy, so the page's own list of open positions keeps the reported levels.
            const QJsonValue ticket = object(draft->value(u"position")).value(u"ticket");
            for (QJsonObject &position : painted.positions) {
                if (position.value(u"ticket") != ticket)
                    continue;
                // A level the draft does not carry leaves the reported one in place, so a draft
                // with only a target does not remove the stop.
                if (const std::optional<double> stop = number(draft->value(u"stop")))
                    position.insert(QStringLiteral("stopLoss"), *stop);
                if (const std::optional<double> target = number(draft->value(u"target")))
                    position.insert(QStringLiteral("takeProfit"), *target);
            }
        }
        // The dragged line follows the pointer until it is let go.
        if (drag) {
            // Done after the draft, so the pointer wins on the line it holds: with a draft stop of
            // 1980 and a drag of that same level at 1982, the line is painted at 1982.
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
    // The area is the chart's own size, while the narrow and compact flags are judged by the size
    // of the whole page.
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
    placeCachedNote();
    m_needsExisting->hide();
    // The painted chart is shown without a study pane. The check avoids resetting a pane that is
    // already empty on each redraw.
    if (!m_studyPane->panes().isEmpty())
        m_studyPane->setPanes({});
    QStringList warnings;
    // A warning that gives no text becomes an empty string and is removed below, so it leaves
    // neither a gap nor an empty notice.
    for (const QJsonValue &warning : chartData.value(u"companyWarnings").toArray())
        warnings.append(textValue(warning, QString()));
    warnings.removeAll(QString());
    m_warnings->setText(warnings.join(u' '));
    m_warnings->setVisible(!warnings.isEmpty());
}

// Makes the native chart on first need and afterwards only updates it, and then only when
// something it shows has changed. The notices, study panes and pane view are refreshed on each
// call that gets past the mounting step.
void TerminalPage::showChart(const NativeChartIdentity &identity, const QList<Bar> &candles)
{
    NativeChartCandidateParams params = nativeTerminalChart(identity, candles);
    try {
        if (!m_chart) {
            // The stack lays out only the page it shows: the chart's page takes that page's place
            // first, so that the chart is made at the width it is shown at.
            if (QWidget *shown = m_area->currentWidget(); shown && shown != m_chartPage)
                m_chartPage->setGeometry(shown->geometry());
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
        // Both making the chart and giving it new parameters can throw. In either case no
        // half-updated chart is kept: the pointer is cleared, the reason is shown as a sentence,
        // and the next call builds a new chart. If the constructor threw, the pointer is still
        // null and the delete does nothing.
        delete m_chart;
        m_chart = nullptr;
        showSentence(QString::fromUtf8(failure.what()), false);
        return;
    }
    m_area->setCurrentWidget(m_chartPage);
    m_cachedNote->setVisible(m_state->showingCachedView());
    placeCachedNote();
    // Read from the company data, so prepareNativeCompanyData must have run for this chart before
    // the notice can be right.
    m_needsExisting->setVisible(m_companyData && m_companyData->needsExistingChart());

    QStringList warnings;
    for (const QJsonValue &warning : m_builtChartData.value(u"companyWarnings").toArray())
        warnings.append(textValue(warning, QString()));
    warnings.removeAll(QString());
    m_warnings->setText(warnings.join(u' '));
    m_warnings->setVisible(!warnings.isEmpty());

    // The protected studies come with the snapshot, not with its display copy.
    const QList<QJsonObject> panes = objects(m_state->chart().value(u"customPanels"));
    // Compared with the pane's own list rather than a remembered copy, so the studies also come
    // back after the painted chart or a replay has emptied the pane.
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

// Brings the pane's candles and time window in line with the chart. It runs after each redraw and
// whenever the chart asks for a rebuild, so candles and view are each passed on only when they
// differ from what was last sent.
void TerminalPage::updateStudyPane(const QList<Bar> &candles)
{
    if (!m_chart || m_studyPane->panes().isEmpty())
        return;
    // Compares whole candles, so a live tick that only moves the last close still reaches the
    // pane.
    if (candles != m_paneBars) {
        m_paneBars = candles;
        m_studyPane->setBars(candles);
    }
    // The pane's time axis counts its right offset past its own future slots, the chart's from its
    // left-edge bar: hand it the offset that puts the chart's left-edge bar at its left edge.
    NativeChartCandidateState &chart = m_chart->state();
    const NativeChartCandidateParams &params = chart.params();
    // Rebuilds the chart's geometry from the same candles, size and appearance the chart uses, so
    // that the visible count and the left edge agree with what is on screen.
    const NativeViewGeometry geometry(candles, chart.view(), QSizeF(m_chart->size()),
                                      chart.appearance().forRendering(params.dark), params.precision);
    const double visible = geometry.visibleCount();
    const int slots = ChartGeometry::futureSlots(QSizeF(m_studyPane->plot()->size()), visible);
    // The second number is the pane's right offset. With 500 candles, 100 visible, 10 future slots
    // and the chart's left edge at bar 400, it is 500 - 100 + 10 - 400 = 10, just the pane's own
    // slots. Scrolled back to bar 380 it becomes 30, which moves the pane by the same 20 bars.
    const std::pair<double, double> view(visible, double(candles.size()) - visible + slots - geometry.firstIndex());
    if (view != m_paneView) {
        m_paneView = view;
        m_studyPane->setView(view.first, view.second);
    }
}

// Gathers what the native chart needs for one redraw. The member, account and session come from
// the identity passed in, while whatever concerns live trading depends on the separate broker
// identity. Without a broker the chart has no live data, no positions and no position editing.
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
    p.barsHistory = m_state->chartRevision(); // the live price keeps it; a new answer is another history
    p.dark = store->dark();
    // The counter grows with each new chart answer, and the display inputs cover changed settings
    // on the same answer. Together they give the chart a new revision in both cases.
    p.dataRevision = QString::number(m_companyDataRevision) + u':' + m_state->displayCacheInputs();
    p.login = identity.login();
    p.server = identity.server();
    p.liveData = broker.has_value();
    // Off while the member looks at history, a cached view or a chart without access, since those
    // candles are not the current market.
    p.realtimeAnalysis = !m_state->browsingHistory() && !m_state->showingCachedView() && !m_state->chartAccessDenied();
    p.brokerScope = broker;
    p.symbolName = marketIdentity(m_state->instrument()).name;
    const QString &instrument = m_state->instrument();
    p.precision = instrument == u"XAU_USD" || instrument == u"USD_JPY" ? 3 : 5;
    // Without candles the chart gets no company data, even if an earlier set is still remembered.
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
            // A position that cannot be read for this broker identity is left out, and the others
            // are still shown.
            if (std::optional<NativeBrokerPosition> read = NativeBrokerPosition::read(position, *broker))
                p.brokerPositions.append(*read);
        }
    }
    // Editing positions on the chart needs all of these at once: a broker, candles, an active and
    // uncovered page, current data, access, and no position request under way. The flag is
    // compared in sameChartInputs, so a change in one of them reaches a mounted chart on the next
    // redraw if it flips the result.
    p.brokerInteractionEnabled = broker.has_value() && !candles.isEmpty() && m_active && !m_state->covered()
        && !m_state->browsingHistory() && !m_state->showingCachedView() && !m_state->chartAccessDenied()
        && !m_state->positionBusy();
    // The draft goes back to the chart as an input, so the pending levels stay visible there until
    // the page state drops them.
    p.brokerDraft = m_state->nativeProtectionDraft();
    p.controller = m_controller;
    p.layoutRepository = analysisLayouts();
    p.marketDrawings = marketDrawings();

    // Both template callbacks of this redraw share one remembered revision.
    auto remembered = std::make_shared<terminalparts::TemplateRevision>();
    // These callbacks can serve for many redraws, because showChart drops a new set when nothing
    // shown has changed. They therefore hold guarded pointers to the page and store, and their own
    // copies of the member and session generation they were made for.
    QPointer<TerminalPage> self(this);
    QPointer<DezStore> owner(store);
    const QString member = identity.owner();
    const QString generation = identity.sessionGeneration();
    p.loadAppearanceTemplates = [self, owner, member, generation, remembered] {
        return terminalparts::loadTemplates(self, owner, member, generation, remembered);
    };
    p.saveAppearanceTemplates = [self, owner, member, generation, remembered](NativeChartSettingsDocument document) {
        return terminalparts::saveTemplates(self, owner, member, generation, remembered, std::move(document));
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
        // Visible-range changes come in quick succession while scrolling. The loading check keeps
        // them from starting another load during one, and the exhausted check stops them once
        // there is nothing older.
        if (state.olderExhausted() || state.olderLoading() || shown.isEmpty())
            return;
        // With the first loaded candle at time 1000, a range starting at 1000 or earlier asks for
        // the older page, while one starting at 1060 does not.
        if (double(range.fixedStart()) <= shown.first().time)
            startDetached(state.older()); // its failure shows as the page's sentence
    };
    return p;
}

// Makes the chart's display copy of a chart answer: the answer's overlays, the closed trades and
// the display switches. The work is skipped while the answer and these inputs stay the same, which
// also keeps the m_companyData pointer stable for sameChartInputs.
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
    // The closed trades go into the key as compact JSON, so a changed trade list leads to a new
    // copy even when the chart answer is the same. A preference that affects the copy must be part
    // of this key or of the display inputs, or switching it would have no effect here.
    const QString key = m_state->displayCacheInputs() + u':'
        + QString::fromUtf8(QJsonDocument(bookJson).toJson(QJsonDocument::Compact)) + u':'
        + (prefs.value(u"tressaneOnChart").toBool(false) ? u"true" : u"false");
    // m_companySourced marks that a source was stored at all, so the first call cannot match by
    // chance against a source that has not been set yet.
    const bool sameSource = m_companySourced && m_companyDataSource == m_state->chartRevision();
    if (sameSource && m_companyDataKey == key)
        return;
    // Only a new chart answer raises the counter. A changed trade list or switch still makes a new
    // m_companyData, but under the same number.
    if (!sameSource)
        ++m_companyDataRevision;
    m_companyDataSource = m_state->chartRevision();
    m_companySourced = true;
    m_companyDataKey = key;

    QJsonObject copy = chartData;
    // The two outer switches count as on when missing and the last one as off, so empty
    // preferences add no marker. All three must be on for it.
    const bool showEma = prefs.value(u"kelvaroEnabled").toBool(true) && prefs.value(u"kelvaroOnChart").toBool(true)
        && prefs.value(u"kelvaro").toObject().value(u"ema").toBool(false);
    if (showEma)
        copy.insert(QStringLiteral("nativeShowEma"), true);
    QJsonArray overlays;
    // Entries that are not objects are dropped. The closed trades are added after the chart's own
    // overlays, in the copy only, so the chart data passed in stays as it was.
    for (const QJsonValue &overlay : chartData.value(u"overlays").toArray()) {
        if (overlay.isObject())
            overlays.append(overlay);
    }
    for (const QJsonValue &overlay : bookJson)
        overlays.append(overlay);
    copy.insert(QStringLiteral("overlays"), overlays);
    m_companyData = std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(copy, candles));
}

// Shows, replaces or removes the replay pane to match the page state. True means this method has
// dealt with the chart area, with the replay or with the reason it could not be made; false means
// there is no replay and the normal chart can be shown.
bool TerminalPage::showReplay()
{
    TerminalPageState &state = *m_state;
    const std::optional<TerminalReplay> &replay = state.replay();
    // A replay whose chart is no longer the page's ends after the frame that noticed it.
    if (replay && (state.nativeIdentity() != replay->identity || !m_active || state.chartAccessDenied())) {
        // Only this replay: one started before the end comes is left running.
        QTimer::singleShot(0, m_state.get(), [state = m_state.get(), ended = replay->replay] {
            if (state->replay() && state->replay()->replay == ended)
                state->exitReplay();
        });
    }
    if (!replay) {
        // The pane is removed on the first call after the replay has ended, and the remembered
        // replay is cleared with it, so the next replay gets a new pane.
        if (m_replayPane) {
            delete m_replayPane;
            m_replayPane = nullptr;
            m_replayShown.reset();
        }
        return false;
    }
    // One pane belongs to one replay, told apart by its pointer. Dark mode, appearance and studies
    // are handed over only here, so a later change of them does not reach a pane already made.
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
            // m_replayShown is set only after the pane was made, so after a failure the next call
            // with this replay tries again.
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
    // The study pane follows the normal chart and would not match the replayed bars. showChart
    // fills it again afterwards.
    if (!m_studyPane->panes().isEmpty())
        m_studyPane->setPanes({});
    return true;
}

// Builds the chart's leading buttons anew for each redraw, in the order in which they are
// appended. Whatever depends on state must show in a field that sameChartInputs compares, such as
// the tooltip, glyph or enabled flag, or a mounted chart would keep the old button.
QList<NativeChartLeadingAction> TerminalPage::leadingActions(qsizetype candles)
{
    QPointer<TerminalPage> self(this);
    QList<NativeChartLeadingAction> actions;
    NativeChartLeadingAction replay;
    replay.key = QStringLiteral("native-chart-start-replay");
    replay.tooltip = QStringLiteral("Bar Replay");
    replay.glyph = 0xE020; // fast_rewind
    replay.iconSize = 18;
    // A replay needs at least two candles, so the button is off with none or one, whatever the
    // state says.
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
    // Goes by the width of the whole window, not of the chart. At 600 the button has its text and
    // a 16 pixel glyph; at 599 it has only the glyph, drawn at 18.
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
    // The tooltip names what a press will do, not the present state, so it reads "Hide" while the
    // labels are shown.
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
    // The same test as for the chart's title, so the title and the exit button appear together,
    // whether the focus came from this page or from the shell.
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

// The dialog is reached through a callable that can be replaced or empty; when it is empty, the
// button does nothing.
QCoro::Task<> TerminalPage::aboutNativeChart()
{
    if (showAboutNativeChart)
        co_await showAboutNativeChart(this);
}

} // namespace dez
