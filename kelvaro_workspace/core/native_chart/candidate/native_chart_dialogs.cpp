// The chart view's menus and dialogs: go to a date and time, the chart's time zone, the objects
// list with each drawing's status, and adding and editing indicators. One part of
// NativeChartCandidateState. Every dialog's answer is dropped when the chart was restored, changed
// identity or went away while it was open.

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include <QCoroSignal>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dez {

// Shown by goToChartTime when the requested time still lies outside the bars after the optional
// load has had its turn.
const QString NativeChartCandidateState::kOutsideHistory =
    QStringLiteral("That date is outside downloaded chart history. Load available history and try again.");
// editStudy shows this when the catalogue has no definition under the study's name, before it
// looks for a settings dialog.
const QString NativeChartCandidateState::kTypedSettingsMissing =
    QStringLiteral("Typed settings for this indicator are still under implementation.");

// The names addStudy offers when the chart's parameters carry no list of their own. The chosen
// text becomes the configuration's name, and editStudy looks the catalogue up by that name, so a
// changed spelling here changes which definition is found.
const QStringList &NativeChartCandidateState::defaultStudyNames()
{
    // Built once, on the first call, and shared afterwards, which is why a reference can be
    // returned.
    static const QStringList names{
        QStringLiteral("52 Week High/Low"), QStringLiteral("Accelerator Oscillator"),
        QStringLiteral("Accumulation/Distribution"), QStringLiteral("Accumulative Swing Index"),
        QStringLiteral("Advance/Decline"), QStringLiteral("Arnaud Legoux Moving Average"), QStringLiteral("Aroon"),
        QStringLiteral("Average Directional Index"), QStringLiteral("Average Price"),
        QStringLiteral("Average True Range"), QStringLiteral("Awesome Oscillator"), QStringLiteral("Balance of Power"),
        QStringLiteral("Bollinger Bands"), QStringLiteral("Bollinger Bands %B"), QStringLiteral("Bollinger Bands Width"),
        QStringLiteral("Chaikin Money Flow"), QStringLiteral("Chaikin Oscillator"), QStringLiteral("Chaikin Volatility"),
        QStringLiteral("Chande Kroll Stop"), QStringLiteral("Chande Momentum Oscillator"), QStringLiteral("Chop Zone"),
        QStringLiteral("Choppiness Index"), QStringLiteral("Commodity Channel Index"), QStringLiteral("Connors RSI"),
        QStringLiteral("Coppock Curve"), QStringLiteral("Correlation Coefficient"), QStringLiteral("Correlation - Log"),
        QStringLiteral("Detrended Price Oscillator"), QStringLiteral("Directional Movement"),
        QStringLiteral("Donchian Channels"), QStringLiteral("Double EMA"), QStringLiteral("Ease of Movement"),
        QStringLiteral("Elder's Force Index"), QStringLiteral("EMA Cross"), QStringLiteral("Envelopes"),
        QStringLiteral("Fisher Transform"), QStringLiteral("Guppy Multiple Moving Average"),
        QStringLiteral("Historical Volatility"), QStringLiteral("Hull Moving Average"), QStringLiteral("Ichimoku Cloud"),
        QStringLiteral("Keltner Channels"), QStringLiteral("Klinger Oscillator"), QStringLiteral("Know Sure Thing"),
        QStringLiteral("Least Squares Moving Average"), QStringLiteral("Linear Regression Curve"),
        QStringLiteral("Linear Regression Slope"), QStringLiteral("MA Cross"), QStringLiteral("MA with EMA Cross"),
        QStringLiteral("Mass Index"), QStringLiteral("McGinley Dynamic"), QStringLiteral("Median Price"),
        QStringLiteral("Momentum"), QStringLiteral("Money Flow Index"), QStringLiteral("Moving Average"),
        QStringLiteral("Moving Average Channel"), QStringLiteral("MACD"), QStringLiteral("Moving Average Exponential"),
        QStringLiteral("Moving Average Weighted"), QStringLiteral("Moving Average Double"),
        QStringLiteral("Moving Average Triple"), QStringLiteral("Moving Average Adaptive"),
        QStringLiteral("Moving Average Hamming"), QStringLiteral("Moving Average Multiple"),
        QStringLiteral("Majority Rule"), QStringLiteral("Net Volume"), QStringLiteral("On Balance Volume"),
        QStringLiteral("Parabolic SAR"), QStringLiteral("Pivot Points Standard"), QStringLiteral("Price Channel"),
        QStringLiteral("Price Oscillator"), QStringLiteral("Price Volume Trend"), QStringLiteral("Rank Correlation Index"),
        QStringLiteral("Rate Of Change"), QStringLiteral("Ratio"), QStringLiteral("Relative Strength Index"),
        QStringLiteral("Relative Vigor Index"), QStringLiteral("Relative Volatility Index"),
        QStringLiteral("Standard Error"), QStringLiteral("Standard Error Bands"),
        QStringLiteral("SMI Ergodic Indicator/Oscillator"), QStringLiteral("Smoothed Moving Average"),
        QStringLiteral("Standard Deviation"), QStringLiteral("Stochastic"), QStringLiteral("Stochastic RSI"),
        QStringLiteral("SuperTrend"), QStringLiteral("Spread"), QStringLiteral("TRIX"), QStringLiteral("Triple EMA"),
        QStringLiteral("True Strength Indicator"), QStringLiteral("Trend Strength Index"),
        QStringLiteral("Typical Price"), QStringLiteral("Ultimate Oscillator"),
        QStringLiteral("Volatility Close-to-Close"), QStringLiteral("Volatility Zero Trend Close-to-Close"),
        QStringLiteral("Volatility O-H-L-C"), QStringLiteral("Volatility Index"), QStringLiteral("VWAP"),
        QStringLiteral("VWMA"), QStringLiteral("Volume Oscillator"), QStringLiteral("Vortex Indicator"),
        QStringLiteral("Volume"), QStringLiteral("Williams %R"), QStringLiteral("Williams Alligator"),
        QStringLiteral("Williams Fractal")};
    return names;
}

namespace {

// Past the last bar's interval, or before the first bar.
bool outsideBars(const QList<Bar> &bars, double t, double interval)
{
    // The range is half open. With a last bar at 1700000100 and an interval of 300, the time
    // 1700000399 is inside and 1700000400 is outside. The empty test has to come first, because
    // constFirst and constLast need at least one bar.
    return bars.isEmpty() || t < bars.constFirst().time || t >= bars.constLast().time + interval;
}

} // namespace

// Asks for a time, loads history if the bars do not reach it, then centres the view on the nearest
// bar. Each wait can outlast the chart or its present content, so the same test of self, m_mounted
// and generation follows every co_await before any member is touched.
QCoro::Task<> NativeChartCandidateState::goToChartTime()
{
    if (m_params.bars.isEmpty() || !m_services.timeJump)
        co_return;
    const NativeChartTimeZone zone = nativeChartResolveTimeZone(m_appearance.timezone());
    // Bar times are in seconds but the dialog's starting value is in milliseconds: 1700000100 is
    // passed as 1700000100000. The answer comes back in seconds and is used below without
    // conversion.
    const qint64 initial = qint64(std::llround(m_params.bars.constLast().time * 1000));
    // Remembered before the wait; a different value afterwards means the answer belongs to an
    // earlier state of the chart and is dropped.
    const qint64 generation = m_chartGeneration;
    // A QPointer turns null when the chart is destroyed, whereas a plain this would dangle after a
    // suspension. From the first wait on, members are reached through self only.
    QPointer<NativeChartCandidateState> self(this);
    // The callable is copied into the coroutine's frame, so it outlives the wait even if the chart
    // and its m_services do not.
    const NativeChartCandidateServices::TimeJumpDialog dialog = m_services.timeJump;
    const std::optional<qint64> answer = co_await dialog(zone, initial);
    if (!answer || !self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    const double t = double(*answer);
    const std::optional<int> seconds = nativeChartIntervalSeconds(self->m_params.timeframe);
    // A timeframe with no known length counts as 0, which puts the end of the range at the last
    // bar's own time.
    const double interval = seconds ? double(*seconds) : 0.0;
    // The loader is asked only when the time is not covered already. Without a loader, or when it
    // answers false, control falls through to the second range test below.
    if (outsideBars(self->m_params.bars, t, interval) && self->m_params.onGoToTime) {
        const std::function<QCoro::Task<bool>(qint64)> load = self->m_params.onGoToTime;
        const bool loaded = co_await load(*answer);
        if (!self || !self->m_mounted || self->m_chartGeneration != generation)
            co_return;
        if (loaded) {
            // The archived page's bars are in place once the chart has drawn them.
            Q_EMIT self->frameRequested();
            // The wait ends with the signal or after 1000 ms. Its result is not looked at, so a
            // chart that draws no frame delays the jump but does not stop it.
            co_await qCoro(self.data(), &NativeChartCandidateState::frameFinished, std::chrono::milliseconds(1000));
            if (!self || !self->m_mounted || self->m_chartGeneration != generation)
                co_return;
        }
    }
    // Bound only after the last wait, because loading may have replaced or extended the bars; a
    // reference taken earlier could point at old contents.
    const QList<Bar> &bars = self->m_params.bars;
    if (outsideBars(bars, t, interval)) {
        self->setChartNotice(kOutsideHistory);
        co_return;
    }
    // Finds the first bar at or after t, which relies on bars sorted by ascending time.
    const auto found =
        std::lower_bound(bars.cbegin(), bars.cend(), t, [](const Bar &bar, double time) { return bar.time < time; });
    // No bar at or after t means t falls inside the last bar's interval, so the last bar is the
    // candidate.
    qsizetype d = found == bars.cend() ? bars.size() - 1 : found - bars.cbegin();
    const qsizetype p = std::max<qsizetype>(d - 1, 0);
    // Takes the nearer of the two neighbours, and the earlier one on a tie. Between bars at
    // 1700000100 and 1700000400, the time 1700000250 picks the first and 1700000300 the second.
    // For the first bar both indices are 0 and nothing changes.
    if (std::abs(bars.at(d).time - t) >= std::abs(bars.at(p).time - t))
        d = p;
    self->cancelDrawingInteraction();
    const double n = double(bars.size());
    const double v = self->m_view.visibleBars();
    // Bar d has its middle at d + 0.5, so a window of v bars centred there ends at d + 0.5 + v /
    // 2, and the last argument is how far that lies before the end of the bars. With n = 120, v =
    // 40 and d = 50 it is 49.5; near the newest bar it goes negative.
    self->m_view.update(n, v, n - v / 2 - double(d) - 0.5);
    self->m_view.resetPrice();
    self->reportVisibleRange();
    const QDateTime local = zone.atSeconds(t);
    // The notice gives the requested time, not that of the bar chosen, and the offset label is
    // taken at that same moment rather than at the present one.
    self->setChartNotice(QStringLiteral("Showing ") + nativeChartFormatDate(local, false, u"isoLong") + u' '
                         + nativeChartFormatTime(local, self->m_appearance.timeHours()) + QStringLiteral(" \u00b7 ")
                         + zone.offsetLabel(QDateTime::fromSecsSinceEpoch(*answer, QTimeZone::utc())));
}

// Offers the current zone and applies the answer through editAppearance. Only a Failure becomes a
// notice; any other exception passes on to whoever awaits this task.
QCoro::Task<> NativeChartCandidateState::chooseChartTimezone()
{
    if (!m_services.timezonePicker)
        co_return;
    const qint64 generation = m_chartGeneration;
    QPointer<NativeChartCandidateState> self(this);
    const NativeChartCandidateServices::TimezonePicker picker = m_services.timezonePicker;
    const std::optional<QString> answer = co_await picker(m_appearance.timezone());
    if (!answer || !self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    try {
        self->editAppearance(QStringLiteral("timezone"), *answer);
    } catch (const Failure &failure) {
        self->setChartNotice(failure.sentence()); // a zone this machine's database does not know
    }
}

// Finds out whether a drawing can be projected by doing it once on a stand-alone viewport and
// discarding the result; the kind of exception decides the text.
QString NativeChartCandidateState::drawingStatus(const NativeDrawing &drawing)
{
    NativeDrawingViewport test;
    test.width = 100;
    test.height = 100;
    // Both axes map a value to itself and the text callbacks return empty results, so the outcome
    // does not depend on the chart's present zoom, scroll or size.
    test.x = [](double time) { return time; };
    test.y = [](double price) { return price; };
    test.formatPrice = [](double) { return QString(); };
    test.measureText = [](const QString &, double) { return QSizeF(); };
    try {
        projectNativeDrawing(drawing, test);
    } catch (const NativeDrawingUnavailable &) {
        return QStringLiteral("Not supported yet \u00b7 original retained");
    } catch (const NativeChartArgumentError &) {
        return QStringLiteral("Invalid geometry \u00b7 original retained");
    } catch (const std::exception &failure) {
        // Any other fault of a projection must not take the list down; the member learns of it.
        const auto *said = dynamic_cast<const Failure *>(&failure);
        // This is the one branch that changes the chart; the two handlers above only return text.
        m_chartNotice = said ? said->sentence() : QStringLiteral("A drawing could not be checked.");
        rebuild();
        return QStringLiteral("Not checked \u00b7 original retained");
    }
    // A locked drawing with two anchors reads "2 anchors · locked".
    QString status = QString::number(drawing.anchors().size()) + QStringLiteral(" anchors");
    if (drawing.locked())
        status += QStringLiteral(" \u00b7 locked");
    return status;
}

// Hands the panel callbacks instead of a snapshot, then selects and edits the drawing it returns.
QCoro::Task<> NativeChartCandidateState::showObjects()
{
    if (!m_services.objects)
        co_return;
    const qint64 generation = m_chartGeneration;
    QPointer<NativeChartCandidateState> self(this);
    // Captures by value, so the copies held in the request stay valid apart from this coroutine's
    // frame.
    const auto current = [self, generation] {
        return self && self->m_mounted && self->m_chartGeneration == generation;
    };
    NativeChartObjectsRequest request;
    // Reads the list at each call, so a panel that asks again after a toggle gets the changed
    // drawings. The two reading callbacks need only a living chart, while the toggles also require
    // the same generation.
    request.drawings = [self] { return self ? self->m_drawings : QList<NativeDrawing>(); };
    request.status = [self](const NativeDrawing &drawing) { return self ? self->drawingStatus(drawing) : QString(); };
    request.toggleVisible = [self, current](const QString &id) {
        if (!current())
            return;
        // Looked up by id at the moment of the click, so the flip starts from the stored state and
        // not from what the panel last displayed. An id no longer in the list does nothing.
        if (const std::optional<NativeDrawing> drawing = self->drawingById(id)) {
            NativeDrawing::Changes flipped;
            flipped.visible = !drawing->visible();
            self->replaceDrawing(drawing->copyWith(flipped));
        }
    };
    request.toggleLocked = [self, current](const QString &id) {
        if (!current())
            return;
        if (const std::optional<NativeDrawing> drawing = self->drawingById(id)) {
            NativeDrawing::Changes flipped;
            flipped.locked = !drawing->locked();
            self->replaceDrawing(drawing->copyWith(flipped));
        }
    };
    const NativeChartCandidateServices::ObjectsPanel panel = m_services.objects;
    const std::optional<QString> chosen = co_await panel(std::move(request));
    if (!chosen || !current())
        co_return;
    // The drawing may have been removed while the panel was open, in which case nothing is
    // selected.
    const std::optional<NativeDrawing> drawing = self->drawingById(*chosen);
    if (!drawing)
        co_return;
    self->m_selectedDrawingId = *chosen;
    ++self->m_sceneRevision;
    self->rebuild();
    co_await self->editDrawing(*drawing);
}

// Picks a name, gives it an unused id, adds the study and saves the document, then waits for the
// calculation.
QCoro::Task<> NativeChartCandidateState::addStudy()
{
    if (!m_services.studyPicker || !m_studies)
        co_return;
    const qint64 generation = m_chartGeneration;
    QPointer<NativeChartCandidateState> self(this);
    const NativeChartCandidateServices::StudyPicker picker = m_services.studyPicker;
    // Only an absent list falls back to the defaults; a list that is present but empty is offered
    // as it is.
    const QStringList names = m_params.availableStudyNames.value_or(defaultStudyNames());
    const std::optional<QString> name = co_await picker(names);
    if (!name || !self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    // Studies already on the chart may hold ids the counter has yet to reach, so the counter alone
    // does not guarantee a free one.
    QSet<QString> taken;
    for (const chart::NativeStudyInstance &entry : self->m_studies->entries())
        taken.insert(entry.configuration.id());
    QString id;
    do {
        // The counter advances on every try. If it stands at 3 and study-3 is taken, the new id is
        // study-4 and the counter is left at 5.
        id = QStringLiteral("study-") + QString::number(self->m_idSequence++);
    } while (taken.contains(id));
    try {
        const chart::NativeStudyConfiguration configuration(id, *name);
        // Refused at once (ten studies, a repeated id): nothing is added or saved.
        QCoro::Task<> calculation = self->m_studies->add(configuration);
        // Comes after add, so a refusal skips it, and before the wait, so saving is not held up by
        // the calculation. A calculation that fails later is reported below, but the document has
        // been passed on for saving by then.
        self->persistDocument();
        co_await std::move(calculation);
    } catch (const std::exception &failure) {
        // The chart may have gone while the calculation ran, and then there is nowhere to show the
        // failure.
        if (!self)
            co_return;
        // A state error says what the chart refused; any other failure is shown as well, never lost.
        const auto *said = dynamic_cast<const Failure *>(&failure);
        self->setChartNotice(said ? said->sentence() : QStringLiteral("The indicator could not be added."));
    }
}

// Takes the study by value, because a reference into the list of studies could go stale while the
// dialog is open.
QCoro::Task<> NativeChartCandidateState::editStudy(chart::NativeStudyInstance study)
{
    if (!chart::NativeStudyCatalogue::definition(study.configuration.name())) {
        setChartNotice(kTypedSettingsMissing);
        co_return;
    }
    if (!m_services.studySettings || !m_studies)
        co_return;
    const qint64 generation = m_chartGeneration;
    QPointer<NativeChartCandidateState> self(this);
    const NativeChartCandidateServices::StudySettingsDialog dialog = m_services.studySettings;
    const std::optional<chart::NativeStudyConfiguration> answer = co_await dialog(study.configuration);
    if (!answer || !self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    const QList<chart::NativeStudyInstance> entries = self->m_studies->entries();
    // The study may have been removed while its settings were open. It is matched by the id in the
    // answer, and with no match the answer is dropped before update or saving.
    const bool present = std::any_of(entries.cbegin(), entries.cend(), [&answer](const chart::NativeStudyInstance &e) {
        return e.configuration.id() == answer->id();
    });
    if (!present)
        co_return;
    try {
        // Same order as in addStudy: the update first, then the save, then the wait. Here only a
        // StateError becomes a notice, and other exceptions reach the awaiting caller.
        QCoro::Task<> calculation = self->m_studies->update(*answer);
        self->persistDocument();
        co_await std::move(calculation);
    } catch (const StateError &failure) {
        if (self)
            self->setChartNotice(failure.sentence());
    }
}

} // namespace dez
