/*
 * Builds a planning preview: a chart beside a scrollable form in which a long or short position is
 * sized and a volume profile configured, on bars handed in by the caller or generated here. Form
 * edits, switches and profile controller callbacks lead to redraw(), which refreshes the panel at
 * once and hands the chart fresh parameters on the next event loop turn. The chart reports its
 * visible range back, and that range goes to the controller while the profile is shown. The form's
 * text fields are the source of the plan, which is parsed anew on each refresh. A revision counter
 * ties the chart, the profile requests and an open settings dialog to one set of bars.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_planning_review.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/studies/native_profile_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace dez {

// Shown whenever there is no estimate, so it also covers an equity or risk field that is empty or
// not a number.
const QString NativeChartPlanningReview::kInvalidPlan =
    QStringLiteral("Enter positive values with SL and TP on the correct side of entry.");

namespace {

constexpr qint64 kReviewStart = 1793145600; // 2026-10-28 00:00:00 UTC
// source() and chartParams() both take these identity values, so the profile request and the chart
// describe the same account and instrument. Change them here, not in one of the two places.
const QString kReviewOwner = QStringLiteral("fictional");
const QString kReviewAccount = QStringLiteral("planning-review");
const QString kReviewInstrument = QStringLiteral("XAU_USD");
const QString kReviewTimeframe = QStringLiteral("M5");
const QString kReviewGeneration = QStringLiteral("local-review");
const QString kReviewLogin = QStringLiteral("0");
const QString kReviewServer = QStringLiteral("demo-only");
constexpr char32_t kTuneGlyph = 0xE429; // tune
// The 320 px panel has 288 px between its 16 px margins. Two fields take 248 px and leave room for
// a gap; three would need 372 px.
constexpr int kPlanFieldWidth = 124; // two to a line in the 320 px side panel

std::optional<double> reviewNumber(const QLineEdit *field)
{
    bool ok = false;
    const double value = field->text().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Writes a decimal point whatever the user's locale, so text that this puts into a field can be
// read back by reviewNumber().
QString fixed2(double value)
{
    return QString::number(value, 'f', 2);
}

// The key becomes the object name, by which panelText() finds a label. Without a key the label has
// no name to look up.
DezText *reviewText(const QString &text, TextStyle style, QWidget *parent, const QString &key = QString())
{
    auto *t = new DezText(text, style, parent);
    if (!key.isEmpty())
        t->setObjectName(key);
    return t;
}

} // namespace

// Generates 450 one-minute bars from a rising line and a sine wave, then joins each five into one,
// giving 90 five-minute bars. There is no random part, so the same prices and times come out on
// each call.
NativeChartReviewData NativeChartReviewData::fictional()
{
    NativeChartReviewData data;
    data.sourceBars.reserve(450);
    for (int i = 0; i < 450; ++i) {
        Bar bar;
        bar.time = double(kReviewStart + 60 * qint64(i));
        bar.open = 4182 + 0.015 * i + 3.4 * std::sin(0.048 * i);
        bar.close = bar.open + 0.24 * std::sin(1.73 * i);
        // The wicks reach 0.12 beyond the body, so high stays above low even where open equals
        // close. Bar 0 has open and close 4182, high 4182.12 and low 4181.88.
        bar.high = std::max(bar.open, bar.close) + 0.12;
        bar.low = std::min(bar.open, bar.close) - 0.12;
        // Volumes cycle through 17 steps from 20 to 84, since i % 17 runs from 0 to 16.
        bar.volume = (i % 17) * 4 + 20;
        data.sourceBars.append(bar);
    }
    data.chartBars.reserve(90);
    // The test on g + 5 admits complete groups alone; a remainder of fewer than five bars would be
    // left out. With 450 bars the last group starts at 445.
    for (int g = 0; g + 5 <= data.sourceBars.size(); g += 5) {
        Bar joined = data.sourceBars.at(g);
        // The copy brings the time, open, high and low of the first bar, but its volume has to be
        // cleared because the inner loop starts at g and adds that bar again. The first group sums
        // 20 + 24 + 28 + 32 + 36 = 140.
        joined.volume = 0;
        for (int k = g; k < g + 5; ++k) {
            const Bar &b = data.sourceBars.at(k);
            joined.high = std::max(joined.high, b.high);
            joined.low = std::min(joined.low, b.low);
            joined.close = b.close;
            joined.volume += b.volume;
        }
        data.chartBars.append(joined);
    }
    return data;
}

// Derives two sample zones from the price range of the last 100 bars. With a low of 100 and a high
// of 200 they span 117 to 122 and 180 to 185. No bars give an empty list.
QList<NativeOrderBlock> planningReviewOrderBlocks(const QList<Bar> &bars)
{
    if (bars.isEmpty())
        return {};
    const qsizetype n = bars.size();
    double low = bars.at(std::max<qsizetype>(0, n - 100)).low;
    double high = bars.at(std::max<qsizetype>(0, n - 100)).high;
    for (qsizetype i = std::max<qsizetype>(0, n - 100); i < n; ++i) {
        low = std::min(low, bars.at(i).low);
        high = std::max(high, bars.at(i).high);
    }
    const double range = high - low;
    // The zones start 90 bars back, while the price range above looks back 100. With 90 bars or
    // fewer they start at the first bar.
    const double start = bars.at(n > 90 ? n - 90 : 0).time;
    const double end = bars.last().time;
    try {
        return {NativeOrderBlock(start, end, low + 0.17 * range, low + 0.22 * range, 0.76),
                NativeOrderBlock(start, end, low + 0.80 * range, low + 0.85 * range, 0.28)};
    } catch (const std::exception &) {
        return {}; // flat bars give no zone
    }
}

// --- The profile settings panel ---

NativeProfileSettingsPanel::NativeProfileSettingsPanel(NativeProfileSettings settings, NativeChartTimeRange bounds,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_bounds(bounds)
{
    // Works on its own copy of the settings. Nothing reaches the controller from here: Apply
    // closes the panel with a result, and editProfile() applies it.
    setObjectName(QStringLiteral("profile-settings-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    column->addWidget(reviewText(QStringLiteral("Volume profile"), TextStyle{17, 700}, this));

    auto *modes = new QHBoxLayout;
    m_visible = new QPushButton(QStringLiteral("Visible range"), this);
    m_fixed = new QPushButton(QStringLiteral("Fixed range"), this);
    for (QPushButton *b : {m_visible, m_fixed}) {
        b->setCheckable(true);
        // Auto-exclusive buttons with the same parent behave as one radio group, so checking one
        // range mode clears the other. edited() relies on this and reads just the fixed button.
        b->setAutoExclusive(true);
        modes->addWidget(b);
    }
    (m_settings.mode() == NativeProfileRangeMode::fixed ? m_fixed : m_visible)->setChecked(true);
    column->addLayout(modes);

    column->addWidget(reviewText(QStringLiteral("Rows"), TextStyle{12, 500}, this));
    m_rows = new QLineEdit(QString::number(m_settings.rowCount()), this);
    m_rows->setObjectName(QStringLiteral("profile-rows"));
    m_rows->setInputMethodHints(Qt::ImhDigitsOnly);
    column->addWidget(m_rows);
    column->addWidget(reviewText(QStringLiteral("Value area %"), TextStyle{12, 500}, this));
    // Settings hold the value area as a fraction and the field shows whole percent: 0.7 appears as
    // 70, and edited() divides by 100 again.
    m_valueArea = new QLineEdit(QString::number(std::round(m_settings.valueArea() * 100)), this);
    m_valueArea->setObjectName(QStringLiteral("profile-value-area"));
    m_valueArea->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(m_valueArea);
    m_error = reviewText(QString(), TextStyle{12, 400}, this, QStringLiteral("profile-settings-error"));
    m_error->setColour(argb(dezThemeOf(this).scheme.error));
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *apply = new QPushButton(QStringLiteral("Apply"), this);
    apply->setObjectName(QStringLiteral("profile-settings-apply"));
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    // Cancel closes with an invalid QVariant. It converts to an empty list, which settingsOf()
    // refuses, so the settings stay as they were.
    connect(cancel, &QPushButton::clicked, this, [this] { closeDezPanel(this, QVariant()); });
    connect(apply, &QPushButton::clicked, this, [this] {
        const std::optional<NativeProfileSettings> settings = edited();
        // Bad input keeps the panel open with the message, so the typed text is not lost.
        if (!settings) {
            m_error->setText(QStringLiteral("Rows 1 to 500 and a value area from 0 to 100 % are required."));
            m_error->show();
            return;
        }
        closeDezPanel(this, resultOf(*settings));
    });
}

// Turns the fields into settings, or gives nothing when a number does not parse or the settings
// constructor throws. Range checks on rows and value area are left to that constructor. A row
// count such as 7.5 already fails here, because it is parsed as an integer.
std::optional<NativeProfileSettings> NativeProfileSettingsPanel::edited() const
{
    bool rowsOk = false;
    const qint64 rows = m_rows->text().trimmed().toLongLong(&rowsOk);
    bool areaOk = false;
    const double area = m_valueArea->text().trimmed().toDouble(&areaOk);
    if (!rowsOk || !areaOk || !std::isfinite(area))
        return std::nullopt;
    // Starting from the existing fields carries over the settings that this panel does not edit.
    NativeProfileSettings::Fields fields = m_settings.fields();
    fields.mode = m_fixed->isChecked() ? NativeProfileRangeMode::fixed : NativeProfileRangeMode::visible;
    fields.rowCount = rows;
    fields.valueArea = area / 100;
    // An empty or reversed fixed range is replaced by the full range of the bars, whichever mode
    // is chosen. A range with its end after its start is kept as it is.
    if (fields.fixedEnd <= fields.fixedStart) {
        fields.fixedStart = m_bounds.fixedStart();
        fields.fixedEnd = m_bounds.fixedEnd();
    }
    try {
        return NativeProfileSettings(fields);
    } catch (const std::exception &) {
        return std::nullopt; // the fields break a rule of the settings
    }
}

// Packs the editable settings into a plain list, so they can travel as the panel's result. The
// order is a contract with settingsOf(), which reads by index: mode, rows, value area, fixed
// start, fixed end.
QVariant NativeProfileSettingsPanel::resultOf(const NativeProfileSettings &settings)
{
    return QVariantList{int(settings.mode()), settings.rowCount(), settings.valueArea(), settings.fixedStart(),
                        settings.fixedEnd()};
}

// The reverse of resultOf(). What the list does not carry comes from base, and the result must
// still pass the settings constructor. A new value has to be added in both methods and to the size
// check.
std::optional<NativeProfileSettings> NativeProfileSettingsPanel::settingsOf(const QVariant &result,
                                                                             const NativeProfileSettings &base)
{
    const QVariantList values = result.toList();
    if (values.size() != 5)
        return std::nullopt;
    NativeProfileSettings::Fields fields = base.fields();
    // A mode number other than the fixed one is read as visible.
    fields.mode = values.at(0).toInt() == int(NativeProfileRangeMode::fixed) ? NativeProfileRangeMode::fixed
                                                                            : NativeProfileRangeMode::visible;
    fields.rowCount = values.at(1).toLongLong();
    fields.valueArea = values.at(2).toDouble();
    fields.fixedStart = values.at(3).toLongLong();
    fields.fixedEnd = values.at(4).toLongLong();
    try {
        return NativeProfileSettings(fields);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// --- The review ---

NativeChartPlanningReview::NativeChartPlanningReview(QList<Bar> chartBars, bool dark, QList<Bar> sourceBars,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_chartBars(std::move(chartBars))
    , m_sourceBars(std::move(sourceBars))
    , m_dark(dark)
{
    setObjectName(QStringLiteral("native-planning-review"));
    m_split = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_split->setContentsMargins(0, 0, 0, 0);
    m_split->setSpacing(0);
    // Has to come before the setText calls, because it creates the fields. The panel joins the
    // layout later, after the chart, since arrange() expects the chart at index 0 and the panel at
    // index 1.
    QWidget *panel = buildPanel();

    // The form starts around the last close.
    const double x = m_chartBars.isEmpty() ? 0 : m_chartBars.last().close;
    // The stop lies 3 below and the target 7.5 above, which is a long plan: a close of 4200 gives
    // 4197 and 4207.50. Without bars the entry is 0.00, which plan() refuses, so the panel opens
    // with the error.
    m_entry->setText(fixed2(x));
    m_stop->setText(fixed2(x - 3));
    m_target->setText(fixed2(x + 7.5));
    // The controller must exist before chartParams() and refreshPanel() run, as both read its
    // settings and profile.
    createProfiles();

    m_chart = new NativeChartCandidate(chartParams(), this);
    m_chart->setObjectName(QStringLiteral("planning-review-chart"));
    m_split->addWidget(m_chart, 1);
    m_split->addWidget(panel);
    refreshPanel();
    arrange();
}

NativeChartPlanningReview::~NativeChartPlanningReview()
{
    // The chart goes first: it may still report a range while it unmounts.
    delete m_chart;
    m_chart = nullptr;
    if (m_profiles)
        m_profiles->dispose();
    m_profiles.reset();
}

// The seconds covered by the chart bars, both ends included. A bar's time is its start, so the
// last bar adds its interval less one second: with 300-second bars, the fictional data runs from
// 1793145600 to 1793172300 + 299 = 1793172599.
NativeChartTimeRange NativeChartPlanningReview::bounds() const
{
    if (m_chartBars.isEmpty())
        return NativeChartTimeRange(0, 0);
    const qint64 interval = nativeChartIntervalSeconds(kReviewTimeframe).value_or(300);
    return NativeChartTimeRange(qint64(std::floor(m_chartBars.first().time)),
                                qint64(std::floor(m_chartBars.last().time)) + interval - 1);
}

// The request names the fixture revision, so data of replaced bars is told apart from the current
// data. chartParams() builds the same revision string; keep the two in step.
chart::NativeProfileDataRequest NativeChartPlanningReview::source() const
{
    const NativeChartTimeRange range = bounds();
    return chart::NativeProfileDataRequest(kReviewOwner, kReviewAccount, kReviewLogin, kReviewServer, kReviewInstrument,
                                           QStringLiteral("fixture-") + QString::number(m_fixtureRevision),
                                           range.fixedStart(), range.fixedEnd());
}

// Builds a new cache and controller around a copy of the source bars, with default settings and a
// fixed range that spans the chart. It reads the bars and the revision through source(), so both
// must be current before the call.
void NativeChartPlanningReview::createProfiles()
{
    const NativeChartTimeRange range = bounds();
    NativeProfileSettings::Fields fields;
    fields.fixedStart = range.fixedStart();
    fields.fixedEnd = range.fixedEnd();
    auto cache = std::make_unique<chart::NativeProfileDataCache>(chart::nativeSampleProfileReader(
        std::vector<Bar>(m_sourceBars.cbegin(), m_sourceBars.cend())));
    QPointer self(this);
    m_profiles = std::make_unique<chart::NativeProfileController>(std::move(cache), [self] {
        // While setInputs() swaps the controller, callbacks are ignored; that method redraws once
        // itself when the swap is complete.
        if (self && !self->m_replacing)
            self->redraw();
    }, NativeProfileSettings(fields), source());
}

void NativeChartPlanningReview::setInputs(QList<Bar> chartBars, bool dark, QList<Bar> sourceBars)
{
    // Compares storage and size, not the bars themselves, so the cost does not grow with the data.
    // Passing a list that shares its storage with the current one counts as unchanged. A separate
    // list with equal bars counts as replaced. The test must run before the moves below overwrite
    // the members.
    const bool replaced = chartBars.constData() != m_chartBars.constData()
        || sourceBars.constData() != m_sourceBars.constData() || chartBars.size() != m_chartBars.size()
        || sourceBars.size() != m_sourceBars.size();
    m_chartBars = std::move(chartBars);
    m_sourceBars = std::move(sourceBars);
    m_dark = dark;
    if (replaced) {
        m_replacing = true;
        // A copy, because the controller that holds these settings is about to be replaced and the
        // user's choices should outlive the data.
        const NativeProfileSettings kept = m_profiles->settings();
        m_profiles->dispose();
        // Raised before createProfiles(), whose request includes it. The change also makes
        // editProfile() drop the result of a settings panel opened on the old bars.
        ++m_fixtureRevision;
        createProfiles();
        startDetached(m_profiles->apply(kept)); // the controller's completions never fail
        // The stored range belongs to the old bars. Until the chart reports again,
        // setShowProfile() has no range to pass on.
        m_visible.reset();
        m_replacing = false;
    }
    redraw();
}

// Reads the plan from the form. It gives nothing unless all three prices are positive numbers and
// the constructor accepts them for the chosen side.
std::optional<NativePositionPlan> NativeChartPlanningReview::plan() const
{
    const std::optional<double> entry = reviewNumber(m_entry);
    const std::optional<double> stop = reviewNumber(m_stop);
    const std::optional<double> target = reviewNumber(m_target);
    if (!entry || !stop || !target || *entry <= 0 || *stop <= 0 || *target <= 0)
        return std::nullopt;
    try {
        return NativePositionPlan(m_side, *entry, *stop, *target);
    } catch (const std::exception &) {
        return std::nullopt; // stop or target on the wrong side
    }
}

// Switching sides resets stop and target around the entry instead of mirroring what was typed. An
// entry of 4200 gives 4197 and 4207.50 for long, 4203 and 4192.50 for short.
void NativeChartPlanningReview::chooseSide(NativePlanSide side)
{
    const std::optional<double> entry = reviewNumber(m_entry);
    if (entry) {
        m_side = side;
        const bool isLong = side == NativePlanSide::Long;
        m_stop->setText(fixed2(isLong ? *entry - 3 : *entry + 3));
        m_target->setText(fixed2(isLong ? *entry + 7.5 : *entry - 7.5));
    }
    // Without an entry the selector stays on the old side.
    m_long->setChecked(m_side == NativePlanSide::Long);
    m_short->setChecked(m_side == NativePlanSide::Short);
    redraw();
}

void NativeChartPlanningReview::setShowProfile(bool on)
{
    m_showProfile = on;
    m_profileSwitch->setChecked(on);
    // While the profile was hidden, visibleRangeReported() just stored the ranges. The latest one
    // is passed on now, so the profile matches what the chart shows.
    if (on && m_visible)
        startDetached(m_profiles->setVisibleRange(*m_visible)); // failures end in the controller's phase
    redraw();
}

void NativeChartPlanningReview::setShowLabels(bool on)
{
    m_showLabels = on;
    m_labelsSwitch->setChecked(on);
    redraw();
}

// Stores the range even while the profile is off, for setShowProfile() to use later. There is no
// redraw here; the controller's callback brings one.
void NativeChartPlanningReview::visibleRangeReported(const NativeChartTimeRange &range)
{
    m_visible = range;
    if (m_showProfile && m_profiles)
        startDetached(m_profiles->setVisibleRange(range)); // failures end in the controller's phase
}

QCoro::Task<> NativeChartPlanningReview::editProfile()
{
    // The panel may stay open for long. The revision and the QPointer taken here let the code
    // after the wait notice that the bars were replaced or this widget destroyed.
    const int revision = m_fixtureRevision;
    const NativeProfileSettings current = m_profiles->settings();
    const NativeChartTimeRange range = bounds();
    QPointer self(this);
    DezPanelOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    const std::optional<QVariant> result = co_await showDezPanel(
        [current, range] { return new NativeProfileSettingsPanel(current, range); }, this, options);
    if (!self || !result || revision != self->m_fixtureRevision || !self->m_profiles)
        co_return; // dismissed, or the data was replaced meanwhile
    const std::optional<NativeProfileSettings> chosen =
        NativeProfileSettingsPanel::settingsOf(*result, self->m_profiles->settings());
    if (!chosen)
        co_return;
    auto applying = self->m_profiles->apply(*chosen);
    // Nothing after this wait may use self without a new check, as the widget can be destroyed in
    // the meantime.
    co_await std::move(applying);
}

// The panel is refreshed at once, the chart by a zero timer. Further calls before the timer fires
// refresh the panel again but share that one chart update, which reads the state as it is then.
void NativeChartPlanningReview::redraw()
{
    refreshPanel();
    // The chart reports its range from inside its own layout: its new inputs follow after it.
    if (m_chartPending)
        return;
    m_chartPending = true;
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the chart is updated, so a redraw requested during the update schedules
        // another one and is not lost.
        self->m_chartPending = false;
        self->redrawChart();
    });
}

void NativeChartPlanningReview::redrawChart()
{
    if (m_chart)
        m_chart->setParams(chartParams());
}

// Collects a full set of chart inputs from the current state. The constructor uses it for the
// first chart and redrawChart() for each later update, so a new input needs adding just here.
NativeChartCandidateParams NativeChartPlanningReview::chartParams()
{
    NativeChartCandidateParams params;
    params.owner = kReviewOwner;
    params.accountId = kReviewAccount;
    params.instrument = kReviewInstrument;
    params.timeframe = kReviewTimeframe;
    params.generation = kReviewGeneration;
    params.login = kReviewLogin;
    params.server = kReviewServer;
    params.bars = m_chartBars;
    params.dataRevision = QStringLiteral("fixture-") + QString::number(m_fixtureRevision);
    params.dark = m_dark;
    params.orderBlocks = planningReviewOrderBlocks(m_chartBars);
    if (m_showProfile && m_profiles)
        params.profile = m_profiles->profile();
    if (m_profiles)
        params.profileAppearance = m_profiles->settings().appearance();
    QPointer self(this);
    // The chart keeps this callback, hence the QPointer in place of a bare this.
    params.onVisibleRangeChanged = [self](const NativeChartTimeRange &range) {
        if (self)
            self->visibleRangeReported(range);
    };
    // Without a valid plan this is empty, so an incomplete form passes no position to the chart.
    params.positionPlan = plan();
    params.showLabels = m_showLabels;
    return params;
}

// Gives the text of a label by object name, or an empty string when there is none or it is hidden
// within this widget. Visibility is judged relative to this widget, so it works before the review
// itself is shown. The status label is renamed by phase: profile-ready finds text in the ready
// phase alone.
QString NativeChartPlanningReview::panelText(const QString &key) const
{
    const auto *text = findChild<DezText *>(key);
    return text && !text->isHidden() && text->isVisibleTo(const_cast<NativeChartPlanningReview *>(this)) ? text->text()
                                                                                                          : QString();
}

// Rewrites the panel's labels from the form and the controller. It changes no plan or profile
// state, so it can be called repeatedly.
void NativeChartPlanningReview::refreshPanel()
{
    // The plan and its estimate.
    std::optional<NativePositionPlan> shown = plan();
    std::optional<NativePlanEstimate> estimate;
    if (shown) {
        const std::optional<double> equity = reviewNumber(m_equity);
        const std::optional<double> risk = reviewNumber(m_risk);
        try {
            if (equity && risk)
                estimate = shown->estimate(NativePlanInstrument(), *equity, *risk);
        } catch (const std::exception &) {
            estimate.reset(); // equity or risk breaks its rule
        }
    }
    // Error and results exclude each other. A valid plan still shows the error if equity or risk
    // is unusable, as the results need the estimate; the chart goes by plan() alone and keeps its
    // drawing.
    m_error->setVisible(!estimate);
    m_results->setVisible(estimate.has_value());
    if (estimate) {
        m_rr->setText(QStringLiteral("R:R  ") + fixed2(shown->rewardToRisk()));
        m_sl->setText(QStringLiteral("SL  ") + fixed2(shown->stopDistance()) + QStringLiteral(" · ")
                      + fixed2(shown->stopPercent()) + QStringLiteral("% · ")
                      + QString::number(estimate->stopTicks, 'f', 0) + QStringLiteral(" ticks"));
        m_tp->setText(QStringLiteral("TP  ") + fixed2(shown->targetDistance()) + QStringLiteral(" · ")
                      + fixed2(shown->targetPercent()) + QStringLiteral("% · ")
                      + QString::number(estimate->targetTicks, 'f', 0) + QStringLiteral(" ticks"));
        m_quantity->setText(QStringLiteral("Scenario quantity  ") + fixed2(estimate->quantity));
        m_money->setText(QStringLiteral("Risk  $") + fixed2(estimate->riskAmount) + QStringLiteral("  ·  Reward  $")
                         + fixed2(estimate->rewardAmount));
    }

    // The profile.
    if (!m_profiles)
        return;
    const NativeProfileSettings &settings = m_profiles->settings();
    m_summary->setText((settings.mode() == NativeProfileRangeMode::visible ? QStringLiteral("Visible")
                                                                           : QStringLiteral("Fixed"))
                       + QStringLiteral(" range · ") + QString::number(settings.rowCount()) + QStringLiteral(" rows · ")
                       + QString::number(qRound(settings.valueArea() * 100)) + QStringLiteral("% value area"));
    QString status;
    QString key;
    bool retry = false;
    switch (m_profiles->phase()) {
    case NativeProfilePhase::loading:
        status = QStringLiteral("Checking profile data…");
        key = QStringLiteral("profile-loading");
        break;
    case NativeProfilePhase::ready:
        status = QStringLiteral("Profile ready · ")
            + QString::number(m_profiles->profile() ? m_profiles->profile()->total() : 0.0, 'f', 0)
            + QStringLiteral(" ticks");
        key = QStringLiteral("profile-ready");
        break;
    case NativeProfilePhase::empty:
        status = QStringLiteral("No volume in the confirmed range.");
        key = QStringLiteral("profile-empty");
        break;
    // These two phases share one label and are the ones that offer the retry button. The
    // controller's message is used if it has one.
    case NativeProfilePhase::failed:
    case NativeProfilePhase::incomplete:
        status = m_profiles->message().value_or(QStringLiteral("Profile unavailable"));
        key = QStringLiteral("profile-unavailable");
        retry = true;
        break;
    case NativeProfilePhase::idle:
        status = QStringLiteral("Waiting for a supported chart range.");
        key = QStringLiteral("profile-waiting");
        break;
    }
    m_status->setText(status);
    // The object name follows the phase, so a lookup by name also tells which phase is shown. Code
    // that needs the label in every phase must use the pointer.
    m_status->setObjectName(key);
    m_placeholders->setVisible(m_profiles->phase() == NativeProfilePhase::loading);
    m_retry->setVisible(retry);
}

// Creates the form and connects it, leaving the prices and the profile texts empty. The
// constructor fills the prices, and refreshPanel() the rest.
QWidget *NativeChartPlanningReview::buildPanel()
{
    m_panel = new QScrollArea(this);
    m_panel->setObjectName(QStringLiteral("planning-review-panel"));
    m_panel->setWidgetResizable(true);
    m_panel->setFrameShape(QFrame::NoFrame);
    m_panel->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_panel);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);

    column->addWidget(reviewText(QStringLiteral("Position plan"), TextStyle{20, 700}, content));
    column->addWidget(reviewText(QStringLiteral("Fictional inputs · drawing only"), TextStyle{12, 400, 0, 0, true}, content));

    auto *sides = new QHBoxLayout;
    sides->setSpacing(0);
    m_long = new QPushButton(QStringLiteral("Long"), content);
    m_short = new QPushButton(QStringLiteral("Short"), content);
    m_long->setObjectName(QStringLiteral("plan-side-long"));
    m_short->setObjectName(QStringLiteral("plan-side-short"));
    for (QPushButton *b : {m_long, m_short}) {
        b->setCheckable(true);
        sides->addWidget(b);
    }
    m_long->setChecked(true);
    connect(m_long, &QPushButton::clicked, this, [this] { chooseSide(NativePlanSide::Long); });
    connect(m_short, &QPushButton::clicked, this, [this] { chooseSide(NativePlanSide::Short); });
    column->addLayout(sides);

    // Each field with its label above it, of one width, flowing into as many lines as the panel needs.
    QList<QWidget *> fields;
    auto field = [this, &fields](const QString &label, const QString &key, const QString &text) {
        auto *edit = new QLineEdit(text);
        edit->setObjectName(key);
        edit->setAccessibleName(label);
        edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // textEdited fires for typing but not for setText(), so the constructor and chooseSide()
        // can fill several fields without a redraw for each.
        connect(edit, &QLineEdit::textEdited, this, [this] { redraw(); });
        QWidget *labelled = kitColumn({reviewText(label, TextStyle{12, 500}, nullptr), edit}, 4);
        labelled->setFixedWidth(kPlanFieldWidth);
        fields.append(labelled);
        return edit;
    };
    m_entry = field(QStringLiteral("Entry"), QStringLiteral("plan-entry"), QString());
    m_stop = field(QStringLiteral("Stop loss"), QStringLiteral("plan-stop"), QString());
    m_target = field(QStringLiteral("Take profit"), QStringLiteral("plan-target"), QString());
    m_equity = field(QStringLiteral("Scenario equity"), QStringLiteral("plan-equity"), QStringLiteral("10000"));
    m_risk = field(QStringLiteral("Risk %"), QStringLiteral("plan-risk"), QStringLiteral("1"));
    column->addWidget(kitWrapRow(fields, 12, 8));

    m_error = reviewText(kInvalidPlan, TextStyle{13, 500}, content, QStringLiteral("plan-error"));
    m_error->setColour(argb(dezThemeOf(this).scheme.error));
    column->addWidget(m_error);
    m_results = new QWidget(content);
    auto *results = new QVBoxLayout(m_results);
    results->setContentsMargins(0, 4, 0, 4);
    results->setSpacing(6);
    m_rr = reviewText(QString(), TextStyle{20, 700}, m_results, QStringLiteral("plan-rr"));
    m_sl = reviewText(QString(), TextStyle{13, 400}, m_results, QStringLiteral("plan-sl"));
    m_tp = reviewText(QString(), TextStyle{13, 400}, m_results, QStringLiteral("plan-tp"));
    m_quantity = reviewText(QString(), TextStyle{13, 600}, m_results, QStringLiteral("plan-quantity"));
    m_money = reviewText(QString(), TextStyle{13, 400}, m_results, QStringLiteral("plan-money"));
    results->addWidget(m_rr);
    results->addWidget(m_sl);
    results->addWidget(m_tp);
    results->addWidget(new KitDivider(KitInk::text, 3, m_results));
    results->addWidget(m_quantity);
    results->addWidget(m_money);
    results->addWidget(reviewText(QStringLiteral("Planning estimate; spread, fees, slippage and gap risk excluded. Margin not verified."),
                                  TextStyle{11, 400, 0, 0, true}, m_results));
    results->addWidget(reviewText(QStringLiteral("Fictional contract: 100 USD per price unit per quantity; step 0.01."),
                                  TextStyle{11, 400, 0, 0, true}, m_results));
    column->addWidget(m_results);

    column->addWidget(new KitDivider(KitInk::text, 3, content));
    column->addWidget(reviewText(QStringLiteral("Volume profile"), TextStyle{15, 700}, content));
    for (const QString &line : {QStringLiteral("Tick volume · lower-bar allocation estimate"),
                                QStringLiteral("Fictional 1-minute source bars; live lower-timeframe feed not connected."),
                                QStringLiteral("Up/down is candle direction, not measured buy/sell flow.")})
        column->addWidget(reviewText(line, TextStyle{11, 400, 0, 0, true}, content));
    m_summary = reviewText(QString(), TextStyle{13, 600}, content, QStringLiteral("profile-summary"));
    column->addWidget(m_summary);
    m_status = reviewText(QString(), TextStyle{13, 400}, content);
    column->addWidget(m_status);
    m_placeholders = new QWidget(content);
    auto *bars = new QVBoxLayout(m_placeholders);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(4);
    for (int percent : {100, 70, 85}) {
        auto *row = new QHBoxLayout;
        auto *bar = new QWidget(m_placeholders);
        bar->setFixedHeight(6);
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setStyleSheet(QStringLiteral("background: #D5D9E0; border-radius: 3px;"));
        // The stretch factors act as percentages: 70 for the bar against 30 of empty space. The
        // full-width bar needs no filler.
        row->addWidget(bar, percent);
        if (percent < 100)
            row->addStretch(100 - percent);
        bars->addLayout(row);
    }
    column->addWidget(m_placeholders);
    m_retry = new QPushButton(QStringLiteral("Retry profile"), content);
    m_retry->setFlat(true);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_profiles)
            startDetached(m_profiles->retry()); // failures end in the controller's phase
    });
    column->addWidget(m_retry, 0, Qt::AlignLeft);
    auto *settings = new QPushButton(QStringLiteral("Profile settings"), content);
    settings->setObjectName(QStringLiteral("profile-settings"));
    settings->setFlat(true);
    settings->setIcon(glyphIcon(kTuneGlyph, 18, dezThemeOf(this).primary(), IconFont::material));
    connect(settings, &QPushButton::clicked, this, [this] { startDetached(editProfile()); });
    column->addWidget(settings, 0, Qt::AlignLeft);
    column->addWidget(reviewText(QStringLiteral("Profile preferences stay in this preview."), TextStyle{11, 400, 0, 0, true},
                                 content, QStringLiteral("profile-save-status")));
    m_profileSwitch = new QCheckBox(QStringLiteral("Show profile"), content);
    m_profileSwitch->setChecked(true);
    // clicked reports user action and is not emitted by setChecked(), so setShowProfile() can set
    // the box itself without calling itself again. The labels box below works the same way.
    connect(m_profileSwitch, &QCheckBox::clicked, this, [this](bool on) { setShowProfile(on); });
    column->addWidget(m_profileSwitch);
    m_labelsSwitch = new QCheckBox(QStringLiteral("Show overlay labels"), content);
    m_labelsSwitch->setChecked(true);
    connect(m_labelsSwitch, &QCheckBox::clicked, this, [this](bool on) { setShowLabels(on); });
    column->addWidget(m_labelsSwitch);
    column->addWidget(reviewText(QStringLiteral("No order or Bot control is connected to this preview."), TextStyle{13, 600},
                                 content));
    column->addStretch(1);
    m_panel->setWidget(content);
    return m_panel;
}

// Stacks chart over panel below kNarrowWidth, sharing the height 5 to 4. Otherwise the panel is
// 320 px wide on the right and the chart takes the rest.
void NativeChartPlanningReview::arrange()
{
    const bool narrow = width() < kNarrowWidth;
    m_split->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (narrow) {
        // setFixedWidth() in the wide layout sets both the minimum and the maximum, so both must
        // be lifted for the panel to span the full width.
        m_panel->setMinimumWidth(0);
        m_panel->setMaximumWidth(QWIDGETSIZE_MAX);
        m_split->setStretch(0, 5);
        m_split->setStretch(1, 4);
    } else {
        m_panel->setFixedWidth(320);
        m_split->setStretch(0, 1);
        m_split->setStretch(1, 0);
    }
}

void NativeChartPlanningReview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The layout changes just when the width crosses the limit. The old width is negative on a
    // first resize; that counts as narrow in the comparison, so a first narrow size would look
    // like no change without the last test.
    if ((event->oldSize().width() < kNarrowWidth) != (width() < kNarrowWidth) || event->oldSize().width() < 0)
        arrange();
}

} // namespace dez

#include "moc_native_chart_planning_review.cpp"
