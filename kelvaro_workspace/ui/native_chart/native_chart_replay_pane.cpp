/*
 * Plays loaded candles back one at a time over a replay model that also keeps the practice
 * position. User actions and the play timer change the model or the pane's own state, then call
 * refresh(), which rewrites the labels and buttons and hands the chart a fresh set of parameters.
 * Where the current candle or playback may have changed, syncIndicators() runs before refresh(),
 * because refresh() shows whatever indicator data it has selected. Indicator data is loaded in the
 * background, one request at a time, and each answer leads back through the same two calls. While
 * a candle is being picked the chart gets all the bars; otherwise it gets only those reached so
 * far.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_replay_pane.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/native_chart_interval.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"

#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kPlayGlyph = 0xE037;
constexpr char32_t kPauseGlyph = 0xE034;
constexpr char32_t kSkipNextGlyph = 0xE044;
// Bounds the indicator answers kept in memory; when a ninth arrives, the one stored first is
// dropped.
constexpr int kCachedCandles = 8;
// The shortest gap between two indicator requests during playback. At 4× a candle lasts 250 ms, so
// about eight candles pass for each request.
constexpr qint64 kRequestSpacingMs = 2000;

// Milliseconds since the first call, unaffected by changes of the system clock. The first call
// returns about 0, so callers need an optional to tell "no request yet" from a real time.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

// A row that scrolls sideways when it is wider than the pane.
QWidget *scrollingRow(QWidget *parent, QHBoxLayout *&row)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(inner);
    // The height is fixed so the row neither grows into the chart's space nor changes height with
    // its content.
    scroll->setFixedHeight(44);
    return scroll;
}

QLineEdit *field(const QString &label, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    // The object name contains the visible label, so rewording a label also changes the name by
    // which the field can be found.
    edit->setObjectName(QStringLiteral("native-replay-") + label);
    edit->setPlaceholderText(label);
    edit->setAccessibleName(label);
    edit->setToolTip(label);
    // A hint for on-screen keyboards only; it does not stop other text, so price() and order()
    // still check what was typed.
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit->setMaximumWidth(140);
    return edit;
}

// The shortest exact decimal form, always with a fractional part ("1.0").
QString quantityText(double quantity)
{
    QString text = QString::number(quantity, 'g', QLocale::FloatingPointShortest);
    // A quantity of 1 prints as "1" and becomes "1.0", while 0.33 stays as it is. A text with an
    // exponent is left alone, since ".0" after the exponent would spoil the number.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString exitText(NativeReplayExit exit)
{
    switch (exit) {
    case NativeReplayExit::stop:
        return QStringLiteral("stop");
    case NativeReplayExit::target:
        return QStringLiteral("target");
    // Leaves the switch for the shared return below, which also gives the function a result after
    // the last case.
    case NativeReplayExit::market:
        break;
    }
    return QStringLiteral("market");
}

} // namespace

NativeChartReplayPane::NativeChartReplayPane(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_appearance(m_in.appearance.value_or(NativeChartAppearance()))
{
    // The rest of the pane dereferences the replay without a check, so a missing one is refused
    // before anything is built.
    if (!m_in.replay)
        throw StateError(QStringLiteral("Two completed candles required"));
    setObjectName(QStringLiteral("native-chart-replay"));
    // Created before the chart, because chartParams() passes this controller to it.
    m_controller = new NativeChartCandidateController(this);
    m_play = new QTimer(this);
    // A timer tick steps with keepPlaying set, so the timer runs on until step() finds the last
    // candle.
    connect(m_play, &QTimer::timeout, this, [this] { step(true); });
    // Fires once when the request gap is over. By then another candle may be current, so it runs
    // the full choice again instead of repeating an old request.
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        syncIndicators();
        refresh();
    });

    auto *column = new QVBoxLayout(this);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Bar Replay"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *live = new QPushButton(QStringLiteral("Live chart"), this);
    live->setObjectName(QStringLiteral("native-replay-exit"));
    live->setFlat(true);
    connect(live, &QPushButton::clicked, this, [this] {
        // The callback is optional; without one the button does nothing.
        if (m_in.exit)
            m_in.exit();
    });
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(live);
    column->addLayout(header);

    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("native-replay-progress"));
    m_progress->setWordWrap(true);
    QFont small = m_progress->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    m_progress->setFont(small);
    column->addWidget(m_progress);

    QHBoxLayout *controls = nullptr;
    m_controls = scrollingRow(this, controls);
    m_keep = new QPushButton(QStringLiteral("Keep this candle"), m_controls);
    m_keep->setObjectName(QStringLiteral("native-replay-keep-candle"));
    m_keep->setIcon(glyphIcon(chart_glyph::close, 18, dezThemeOf(this).textColour(), IconFont::material));
    connect(m_keep, &QPushButton::clicked, this, &NativeChartReplayPane::keepCandle);
    m_playButton = new QToolButton(m_controls);
    m_playButton->setObjectName(QStringLiteral("native-replay-play"));
    connect(m_playButton, &QToolButton::clicked, this, &NativeChartReplayPane::togglePlay);
    m_stepButton = new QToolButton(m_controls);
    m_stepButton->setObjectName(QStringLiteral("native-replay-step"));
    m_stepButton->setIcon(glyphIcon(kSkipNextGlyph, 20, dezThemeOf(this).textColour(), IconFont::material));
    m_stepButton->setToolTip(QStringLiteral("Step one candle"));
    m_stepButton->setAccessibleName(QStringLiteral("Step one candle"));
    connect(m_stepButton, &QToolButton::clicked, this, [this] { step(false); });
    m_speedBox = new QComboBox(m_controls);
    m_speedBox->setObjectName(QStringLiteral("native-replay-speed"));
    // The speed itself is stored as item data, so setSpeed() and refresh() do not have to parse
    // the label.
    for (const double s : {0.5, 1.0, 2.0, 4.0})
        m_speedBox->addItem(QString::number(s) + QStringLiteral("×"), s);
    m_speedBox->setCurrentIndex(1);
    // The activated signal comes from the user's choice only. refresh() also sets the index, and a
    // signal for index changes would send that back into setSpeed().
    connect(m_speedBox, &QComboBox::activated, this, [this](int i) { setSpeed(m_speedBox->itemData(i).toDouble()); });
    m_selectButton = new QPushButton(QStringLiteral("Select candle"), m_controls);
    m_selectButton->setObjectName(QStringLiteral("native-replay-select-candle"));
    m_selectButton->setIcon(glyphIcon(chart_glyph::cursor, 18, dezThemeOf(this).textColour(), IconFont::material));
    connect(m_selectButton, &QPushButton::clicked, this, &NativeChartReplayPane::selectCandle);
    m_practiceOnly = new QLabel(QStringLiteral("Practice only"), m_controls);
    m_practiceOnly->setToolTip(
        QStringLiteral("Market fills use the displayed close. SL/TP use the candle’s OHLC path. Fees are excluded."));
    // The casts give the list one element type; with mixed widget pointers the loop's type could
    // not be deduced.
    for (QWidget *w : {static_cast<QWidget *>(m_keep), static_cast<QWidget *>(m_playButton),
                       static_cast<QWidget *>(m_stepButton), static_cast<QWidget *>(m_speedBox),
                       static_cast<QWidget *>(m_selectButton), static_cast<QWidget *>(m_practiceOnly)})
        controls->addWidget(w);
    controls->addStretch(1);
    column->addWidget(m_controls);

    auto *slot = new QWidget(this);
    slot->setObjectName(QStringLiteral("native-replay-chart-slot"));
    auto *slotLayout = new QVBoxLayout(slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    // The parameters are built here for the first time, so the replay, the appearance and the
    // controller must be ready by this point.
    m_chart = new NativeChartCandidate(chartParams(), slot);
    m_chart->setObjectName(QStringLiteral("native-replay-canvas"));
    slotLayout->addWidget(m_chart);
    // The stretch factor gives the chart all the height that the other rows leave over.
    column->addWidget(slot, 1);

    m_equity = new QLabel(this);
    m_equity->setObjectName(QStringLiteral("native-replay-equity"));
    column->addWidget(m_equity);
    m_positionLine = new QLabel(this);
    m_positionLine->setObjectName(QStringLiteral("native-replay-position"));
    column->addWidget(m_positionLine);

    QHBoxLayout *orders = nullptr;
    m_orders = scrollingRow(this, orders);
    m_buy = new QPushButton(QStringLiteral("Practice Buy"), m_orders);
    connect(m_buy, &QPushButton::clicked, this, [this] { order(NativeReplaySide::buy); });
    m_sell = new QPushButton(QStringLiteral("Practice Sell"), m_orders);
    connect(m_sell, &QPushButton::clicked, this, [this] { order(NativeReplaySide::sell); });
    m_units = field(QStringLiteral("Units"), m_orders);
    m_units->setText(QStringLiteral("1"));
    m_close = new QPushButton(QStringLiteral("Close practice position"), m_orders);
    connect(m_close, &QPushButton::clicked, this, &NativeChartReplayPane::closePosition);
    m_apply = new QPushButton(QStringLiteral("Apply SL/TP"), m_orders);
    connect(m_apply, &QPushButton::clicked, this, &NativeChartReplayPane::updateProtection);
    m_stop = field(QStringLiteral("Stop (optional)"), m_orders);
    m_target = field(QStringLiteral("Target (optional)"), m_orders);
    for (QWidget *w : {static_cast<QWidget *>(m_buy), static_cast<QWidget *>(m_sell), static_cast<QWidget *>(m_units),
                       static_cast<QWidget *>(m_close), static_cast<QWidget *>(m_apply),
                       static_cast<QWidget *>(m_stop), static_cast<QWidget *>(m_target)})
        orders->addWidget(w);
    orders->addStretch(1);
    // A click or focus in these fields pauses playback through eventFilter(), so the candle and
    // its price stand still while an order is typed.
    for (QLineEdit *edit : {m_units, m_stop, m_target})
        edit->installEventFilter(this);
    column->addWidget(m_orders);

    m_errorLine = new QLabel(this);
    m_errorLine->setTextFormat(Qt::PlainText); // may be the server's sentence
    m_errorLine->setObjectName(QStringLiteral("native-replay-error"));
    m_errorLine->setStyleSheet(QStringLiteral("color: %1;").arg(
        QColor::fromRgba(dezThemeOf(this).scheme.error).name(QColor::HexRgb)));
    m_errorLine->setWordWrap(true);
    column->addWidget(m_errorLine);

    // Leaving the front pauses playback; coming back does not restart it.
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, [this](AppLifecycleState state) {
        if (state != AppLifecycleState::resumed)
            pause();
    });
    // Comes last because refresh() touches every widget created above.
    refresh();
}

// A running indicator load is not cancelled. Its guarded pointer turns null when the pane is gone,
// and the answer is then dropped.
NativeChartReplayPane::~NativeChartReplayPane()
{
    m_play->stop();
    m_retry->stop();
}

// True until a first candle has been chosen, whatever m_picking says. When it returns false the
// replay has a current candle, and chartParams() relies on that when it dereferences current().
bool NativeChartReplayPane::picking() const
{
    return !m_in.replay->current() || m_picking;
}

bool NativeChartReplayPane::playing() const
{
    return m_play->isActive();
}

// Milliseconds per candle: 0.5× gives 2000, 1× gives 1000 and 4× gives 250. The speed must not be
// zero.
int NativeChartReplayPane::playInterval() const
{
    return int(std::lround(1000 / m_speed));
}

// Decimals used for prices in the labels and on the chart.
int NativeChartReplayPane::priceDigits(const QString &instrument)
{
    return instrument == u"XAU_USD" || instrument == u"USD_JPY" ? 3 : 5;
}

// The part after the last underscore, so "XAU_USD" gives "USD". A name without an underscore is
// returned whole.
QString NativeChartReplayPane::quoteCurrency(const QString &instrument)
{
    const qsizetype cut = instrument.lastIndexOf(u'_');
    return cut < 0 ? instrument : instrument.mid(cut + 1);
}

// Negative numbers bring their own minus sign, so only the plus is added; zero shows as "+0.00".
QString NativeChartReplayPane::signedAmount(double value)
{
    return (value >= 0 ? QStringLiteral("+") : QString()) + QString::number(value, 'f', 2);
}

bool NativeChartReplayPane::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and then passed on, so the field still receives its click and
    // focus.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
        pause();
    return QWidget::eventFilter(watched, event);
}

// ---- playback ----

void NativeChartReplayPane::stopTimer()
{
    m_play->stop();
}

void NativeChartReplayPane::play()
{
    const NativeChartReplay &replay = *m_in.replay;
    // With 100 bars the last index is 99, where nothing is left to play. Without a chosen candle
    // there is no place to start from.
    if (!replay.current() || *replay.current() >= replay.bars().size() - 1)
        return;
    stopTimer();
    // Starting again begins a full new interval, which is how setSpeed() puts a changed speed into
    // effect during playback.
    m_play->start(playInterval());
}

void NativeChartReplayPane::togglePlay()
{
    if (!playing()) {
        play();
    } else {
        stopTimer();
        // The timer is already stopped, so the request gap no longer applies and the candle paused
        // on can be requested at once.
        syncIndicators();
    }
    refresh();
}

void NativeChartReplayPane::setSpeed(double speed)
{
    m_speed = speed;
    // When paused, the speed is only stored and the next play() uses it.
    if (playing())
        play();
    refresh();
}

void NativeChartReplayPane::step(bool keepPlaying)
{
    NativeChartReplay &replay = *m_in.replay;
    replay.advance();
    // Checked after advancing, so playback ends on the step that reaches the last candle and not
    // one tick later.
    const bool atEnd = !replay.current() || *replay.current() >= replay.bars().size() - 1;
    if (!keepPlaying || atEnd)
        stopTimer();
    // A message about an earlier order does not stay once the replay has moved on.
    m_error.reset();
    syncIndicators();
    refresh();
}

void NativeChartReplayPane::pause()
{
    // Lifecycle changes, clicks and focus events call this often; returning here spares a full
    // refresh when nothing is playing.
    if (!playing())
        return;
    stopTimer();
    syncIndicators();
    refresh();
}

// ---- choosing the candle ----

void NativeChartReplayPane::selectCandle()
{
    stopTimer();
    m_picking = true;
    m_error.reset();
    refresh();
}

void NativeChartReplayPane::keepCandle()
{
    m_picking = false;
    refresh();
}

void NativeChartReplayPane::choose(int index)
{
    // A refused index leaves everything as it was, picking mode included.
    if (!m_in.replay->select(index))
        return;
    stopTimer();
    m_picking = false;
    m_error.reset();
    // Forgets an earlier failure, so choosing a candle whose indicators did not load asks for them
    // again.
    m_failedIndex.reset();
    syncIndicators();
    refresh();
    QPointer<NativeChartReplayPane> self(this);
    // Fitting waits for the next turn of the event loop, after refresh() has given the chart its
    // new, shorter list of bars.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_controller->fit();
    });
}

// ---- practice orders ----

std::optional<double> NativeChartReplayPane::price(const QLineEdit *edit) const
{
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw FormatError(QStringLiteral("Enter a numeric SL or TP."));
    return value;
}

void NativeChartReplayPane::order(NativeReplaySide side)
{
    stopTimer();
    bool ok = false;
    double quantity = m_units->text().trimmed().toDouble(&ok);
    // Text that is not a number goes on as NaN, which leaves judging the units to the replay's
    // open() along with the other order values.
    if (!ok)
        quantity = qQNaN();
    try {
        // Both levels are read before the replay is called, so a field that cannot be read leaves
        // the practice position untouched.
        const std::optional<double> stop = price(m_stop);
        const std::optional<double> target = price(m_target);
        m_in.replay->open(side, stop, target, quantity);
        m_error.reset();
    } catch (const FormatError &failure) {
        // The sentence stays on screen until a later action succeeds or moves the replay. Only
        // FormatError is turned into a message; other exceptions pass through.
        m_error = failure.sentence();
    }
    syncIndicators();
    refresh();
}

// Sends both fields together. An empty one is passed as no level, not as the level the position
// had before.
void NativeChartReplayPane::updateProtection()
{
    stopTimer();
    try {
        const std::optional<double> stop = price(m_stop);
        const std::optional<double> target = price(m_target);
        m_in.replay->updateProtection(stop, target);
        m_error.reset();
    } catch (const FormatError &failure) {
        m_error = failure.sentence();
    }
    syncIndicators();
    refresh();
}

void NativeChartReplayPane::closePosition()
{
    // Stopped before closing, so the candle on screen is the one the position is closed on.
    stopTimer();
    m_in.replay->close();
    m_error.reset();
    syncIndicators();
    refresh();
}

// ---- indicators ----

std::shared_ptr<const NativeCompanyChartData> NativeChartReplayPane::cached(int index) const
{
    for (const auto &entry : m_cache) {
        if (entry.first == index)
            return entry.second;
    }
    return nullptr;
}

// Chooses the indicator data for the current candle: from the cache if possible, otherwise by
// starting a load. Until that load answers, data from an earlier candle stays on the chart.
void NativeChartReplayPane::syncIndicators()
{
    const NativeChartReplay &replay = *m_in.replay;
    if (!replay.current())
        return;
    const int current = *replay.current();
    // After a jump back, for example from candle 50 to 40, the shown data would reveal values from
    // later candles, so it is removed at once.
    if (m_shownIndex && current < *m_shownIndex) {
        m_shown.reset();
        m_shownIndex.reset();
    }
    if (const std::shared_ptr<const NativeCompanyChartData> data = cached(current)) {
        m_shown = data;
        m_shownIndex = current;
        m_failedIndex.reset();
        return;
    }
    // One load runs at a time; indicatorsLoaded() calls this again for whatever candle is current
    // by then. A candle marked as failed is not requested again, which would otherwise repeat
    // without end after each failure.
    if (m_loading || m_failedIndex == current || !m_in.indicators)
        return;
    // The list of cut-off times may be shorter than the bars; a candle without one cannot be
    // requested.
    if (current >= replay.knownBefore().size())
        return;
    const qint64 knownBefore = replay.knownBefore().at(current);
    const qint64 now = monotonicMs();
    // Applies during playback only. If the last request was 500 ms ago, the retry is set for 1500
    // ms, and a retry already waiting keeps its time, so quick steps cannot push it back forever.
    if (playing() && m_lastRequestMs && now - *m_lastRequestMs < kRequestSpacingMs) {
        if (!m_retry->isActive())
            m_retry->start(int(kRequestSpacingMs - (now - *m_lastRequestMs)));
        return;
    }
    // This request takes the place of a waiting retry.
    m_retry->stop();
    // Set before the load starts. If the answer came at once, setting it afterwards would leave
    // the flag stuck and block later loads.
    m_loading = true;
    m_lastRequestMs = now;
    // Only the candles up to the current one are sent, 41 of them for index 40, so the calculation
    // cannot use prices the replay has not reached.
    const QList<Bar> bars = replay.bars().mid(0, current + 1);
    startDetached(loadIndicators(QPointer<NativeChartReplayPane>(this), m_in.indicators, current, knownBefore, bars));
}

// Takes its arguments by value because they must outlive the wait, during which the pane may be
// destroyed. The pane is reached through self alone, and only after the check that follows the
// wait.
QCoro::Task<> NativeChartReplayPane::loadIndicators(QPointer<NativeChartReplayPane> self, IndicatorRequest request,
                                                    int index, qint64 knownBefore, QList<Bar> bars)
{
    std::shared_ptr<const NativeCompanyChartData> data;
    try {
        data = co_await request(knownBefore, std::move(bars));
    } catch (const Failure &) {
        data.reset(); // any failure counts as no data for this candle
    }
    if (!self)
        co_return; // the pane closed: the answer is dropped
    // Passes the index that was asked for, since the replay may have moved to another candle in
    // the meantime.
    self->indicatorsLoaded(index, std::move(data));
}

void NativeChartReplayPane::indicatorsLoaded(int index, std::shared_ptr<const NativeCompanyChartData> data)
{
    // Cleared first, so the syncIndicators() call below can start the next load.
    m_loading = false;
    if (!data) {
        m_failedIndex = index;
    } else {
        m_failedIndex.reset();
        // Removes an older answer for the same candle, which keeps one entry per index and makes
        // this the newest in the dropping order.
        m_cache.removeIf([index](const auto &entry) { return entry.first == index; });
        m_cache.append({index, data});
        if (m_cache.size() > kCachedCandles)
            m_cache.removeFirst();
        const std::optional<int> current = m_in.replay->current();
        // A late answer is still shown if it is not ahead of the replay and not older than what is
        // on screen. At candle 12 with data for 8 shown, an answer for 10 is taken; an answer for
        // 15 is only cached.
        if ((current && index <= *current) && (!m_shownIndex || index >= *m_shownIndex)) {
            m_shown = data;
            m_shownIndex = index;
        }
    }
    syncIndicators();
    refresh();
}

QString NativeChartReplayPane::indicatorNote() const
{
    const std::optional<int> current = m_in.replay->current();
    if (!current || (m_shown && m_shownIndex == current))
        return {};
    // Tested before the "behind" text, so a failure is reported even while older data is still on
    // the chart.
    if (m_failedIndex == current && !m_loading)
        return QStringLiteral(" · Kelvaro indicators did not load for this candle");
    if (!m_shown || !m_shownIndex)
        return QStringLiteral(" · Loading Kelvaro indicators");
    // Equal indexes have returned above and syncIndicators() drops data from later candles, so
    // this counts how many candles the shown data lags.
    const int behind = *current - *m_shownIndex;
    return QStringLiteral(" · Kelvaro indicators ") + QString::number(behind)
        + (behind == 1 ? QStringLiteral(" candle behind") : QStringLiteral(" candles behind"));
}

// ---- the screen ----

QString NativeChartReplayPane::timeText() const
{
    const NativeChartReplay &replay = *m_in.replay;
    if (!replay.current())
        return {};
    const double seconds = replay.bars().at(*replay.current()).time;
    // Bar times are seconds held in a double; rounding to whole milliseconds avoids losing one to
    // a fraction just below it.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000)), QTimeZone::utc());
    try {
        const NativeChartTimeZone zone = nativeChartResolveTimeZone(m_appearance.timezone());
        const QDateTime local = zone.at(instant);
        QString label = nativeChartTimeZoneLabel(zone.name());
        const qsizetype cut = label.indexOf(QStringLiteral(" · "));
        // Keeps only the part of the zone label before the separator, to keep the progress line
        // short.
        if (cut >= 0)
            label.truncate(cut);
        return nativeChartFormatDate(local, false, m_appearance.dateFormat()) + u' '
            + nativeChartFormatTime(local, m_appearance.timeHours()) + u' ' + label;
    } catch (const Failure &) {
        // A zone or format this machine cannot resolve: the time shows in UTC.
        return instant.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
    }
}

// Builds the chart's complete input from the current state. The callbacks hold a guarded pointer,
// as the chart may call them at a time when the pane is already going away.
NativeChartCandidateParams NativeChartReplayPane::chartParams()
{
    const NativeChartReplay &replay = *m_in.replay;
    const NativeChartIdentity &id = m_in.identity;
    const bool pick = picking();
    NativeChartCandidateParams p;
    p.owner = id.owner();
    p.accountId = id.accountId();
    p.instrument = id.instrument();
    p.timeframe = id.timeframe();
    p.generation = id.sessionGeneration();
    // While picking, the full list lets the user tap later candles too; in replay, the later ones
    // are withheld.
    p.bars = pick ? replay.bars() : replay.visible();
    // The revision names the candle, such as "bar-replay:41", so each step and the picking view
    // are told apart as different data.
    p.dataRevision = QStringLiteral("bar-replay:")
        + (pick ? QStringLiteral("selection") : QString::number(*replay.current()));
    p.dark = m_in.dark;
    p.precision = priceDigits(id.instrument());
    p.initialAppearance = m_appearance;
    p.initialStudyConfigurations = m_in.studies;
    p.availableStudyNames = chart::NativeStudyCatalogue::names();
    // No indicators while picking, because the shown data belongs to a single replay candle and
    // not to the full list.
    p.companyData = pick ? nullptr : m_shown;
    QPointer<NativeChartReplayPane> self(this);
    p.onDocumentChanged = [self](const NativeChartDocument &document) {
        // Other document changes also arrive here; without this comparison each of them would
        // rebuild the parameters for an unchanged look.
        if (!self || document.appearance() == self->m_appearance)
            return;
        self->m_appearance = document.appearance();
        // Not inside the chart's own save: the next turn takes the new look.
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->refresh();
        });
    };
    // Set only while picking, so in replay mode the chart has no callback through which a tap
    // could move the replay.
    if (pick)
        p.onPickReplayBar = [self](int index) {
            // The chart reports from inside its tap; the choice rebuilds it after the tap ends.
            QTimer::singleShot(0, self, [self, index] {
                if (self)
                    self->choose(index);
            });
        };
    if (!pick) {
        // The chart's clock stands at the end of the current candle: one that opens at 10:00 on a
        // five-minute chart gives 10:05. An unknown timeframe counts as 0 and leaves the opening
        // time.
        const double open = replay.bars().at(*replay.current()).time;
        const double interval = nativeChartIntervalSeconds(id.timeframe()).value_or(0);
        p.replayClock = QDateTime::fromMSecsSinceEpoch(qint64(std::llround((open + interval) * 1000)), QTimeZone::utc());
    }
    p.replayPosition = replay.position();
    // Practice orders go to the replay model through the pane's own buttons, so the chart's broker
    // functions are switched off.
    p.brokerInteractionEnabled = false;
    p.controller = m_controller;
    return p;
}

// Rebuilds the whole screen from the replay and the pane's fields and changes neither, so it can
// be called after any action. Changes must be made before the call.
void NativeChartReplayPane::refresh()
{
    const NativeChartReplay &replay = *m_in.replay;
    const std::optional<int> current = replay.current();
    const bool pick = picking();
    const int digits = priceDigits(m_in.identity.instrument());
    const QString currency = quoteCurrency(m_in.identity.instrument());
    // False as well when no candle has been chosen yet.
    const bool last = current && *current >= replay.bars().size() - 1;

    QString progress;
    if (!current) {
        progress = QStringLiteral("Choose a start candle on the chart. Replay uses loaded history.");
    } else if (pick) {
        progress = QStringLiteral("Choose any candle on the chart, the latest one included. Replay is at ") + timeText()
            + u'.';
        if (replay.position())
            progress += QStringLiteral(" Choosing a candle closes your open practice position at that close.");
    } else {
        // The index counts from zero, so 41 of 100 bars reads "42/100".
        progress = QStringLiteral("Through ") + timeText() + QStringLiteral(" · ") + QString::number(*current + 1)
            + u'/' + QString::number(replay.bars().size());
        if (last)
            progress += QStringLiteral(" · End of loaded history");
        progress += indicatorNote();
    }
    m_progress->setText(progress);

    // Before the first choice there is no candle to keep or play from, so the whole row is hidden.
    // Later, picking leaves only the keep button visible in it.
    m_controls->setVisible(current.has_value());
    m_keep->setVisible(pick);
    for (QWidget *w : {static_cast<QWidget *>(m_playButton), static_cast<QWidget *>(m_stepButton),
                       static_cast<QWidget *>(m_speedBox), static_cast<QWidget *>(m_selectButton),
                       static_cast<QWidget *>(m_practiceOnly)})
        w->setVisible(!pick);
    const char32_t glyph = playing() ? kPauseGlyph : kPlayGlyph;
    m_playButton->setIcon(glyphIcon(glyph, 20, dezThemeOf(this).textColour(), IconFont::material));
    const QString playLabel = playing() ? QStringLiteral("Pause replay") : QStringLiteral("Play replay");
    m_playButton->setToolTip(playLabel);
    m_playButton->setAccessibleName(playLabel);
    // Matches the check in play(), so the button is not offered where it would do nothing.
    m_playButton->setEnabled(!last);
    m_stepButton->setEnabled(!last);
    const int speedIndex = m_speedBox->findData(m_speed);
    // A speed that is not in the list gives -1, and the box then keeps its present entry instead
    // of going blank.
    if (speedIndex >= 0)
        m_speedBox->setCurrentIndex(speedIndex);

    m_equity->setVisible(current.has_value());
    m_equity->setText(QStringLiteral("Practice equity ") + QString::number(replay.equity(), 'f', 2) + u' ' + currency
                      + QStringLiteral(" · Realized P&L ") + signedAmount(replay.realized())
                      + QStringLiteral(" · Open P&L ") + signedAmount(replay.unrealized()) + QStringLiteral(" · ")
                      + QString::number(replay.closedCount()) + QStringLiteral(" closed"));
    QString positionText;
    // An open position takes precedence; the last exit is shown only when nothing is open, and
    // before any trade the line is hidden.
    if (const std::optional<NativeReplayPosition> &position = replay.position()) {
        positionText = (position->side == NativeReplaySide::buy ? QStringLiteral("BUY") : QStringLiteral("SELL"))
            + u' ' + quantityText(position->quantity) + QStringLiteral(" at ")
            + QString::number(position->entry, 'f', digits);
    } else if (const std::optional<NativeReplayExitRecord> &exit = replay.lastExit()) {
        positionText = QStringLiteral("Last exit · ") + exitText(exit->reason) + QStringLiteral(" at ")
            + QString::number(exit->price, 'f', digits) + QStringLiteral(" · ") + signedAmount(exit->result) + u' '
            + currency;
    }
    m_positionLine->setVisible(current.has_value() && !positionText.isEmpty());
    m_positionLine->setText(positionText);

    const bool open = replay.position().has_value();
    m_orders->setVisible(current.has_value() && !pick);
    // Buy, sell and units serve opening; close and apply serve an open position. The stop and
    // target fields stay visible in both cases, as order() and updateProtection() both read them.
    m_buy->setVisible(!open);
    m_sell->setVisible(!open);
    m_units->setVisible(!open);
    m_close->setVisible(open);
    m_apply->setVisible(open);

    m_errorLine->setVisible(m_error.has_value());
    m_errorLine->setText(m_error.value_or(QString()));

    // Parameters are rebuilt on each refresh, so the chart always matches the labels above.
    // Callbacks that run inside the chart therefore have to postpone their refresh to a later
    // turn.
    m_chart->setParams(chartParams());
}

} // namespace dez

#include "moc_native_chart_replay_pane.cpp"
