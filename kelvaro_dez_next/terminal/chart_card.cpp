/*
 * Builds the chart section of the terminal page: timeframe chips, zoom buttons, a row of controls
 * for each study, progress and error lines, the canvas and a source line. Clicks change the shared
 * page state and, where the picture needs new data, start a chart load; refresh() copies the state
 * into the widgets. The card does not connect refresh() to the state itself: it runs from the
 * constructor and after a timeframe click, and the owner has to call it when the state changes
 * otherwise. The canvas follows the state's view signal on its own.
 */
#include "kelvaro_dez_next/terminal/chart_card.h"

#include "kelvaro_dez_next/terminal/chart_canvas.h"
#include "kelvaro_dez_next/terminal/study_settings.h"
#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/next_emission.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez::terminal {

namespace {
constexpr quint32 kGrey = 0xFF6A6D78;
constexpr quint32 kInk = 0xFF1F2430;
constexpr quint32 kDeepOrange = 0xFFE65100;
constexpr char32_t kPlusGlyph = 0xE145;      // add
constexpr char32_t kMinusGlyph = 0xE15B;     // remove
constexpr char32_t kResetGlyph = 0xE56B;     // zoom_out_map
constexpr char32_t kEyeGlyph = 0xE8F4;       // visibility
constexpr char32_t kEyeOffGlyph = 0xE8F5;    // visibility_off
constexpr char32_t kTuneGlyph = 0xE429;      // tune
constexpr char32_t kCloseGlyph = 0xE5CD;     // close
constexpr char32_t kChartGlyph = 0xE6E1;     // show_chart
// Zooming in divides by this and zooming out multiplies, so one undoes the other: 90 bars go to
// about 69.2 and back to 90.
constexpr double kZoomStep = 1.3;

// Makes the button without a parent; the layout it is added to gives it one. With only an icon on
// it, the accessible name is what a screen reader has to go by.
QToolButton *iconButton(char32_t glyph, const QString &tip, int size = 32)
{
    auto *button = new QToolButton;
    button->setIcon(glyphIcon(glyph, size * 0.56, QColor::fromRgba(kInk), IconFont::material));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFixedSize(size, size);
    return button;
}

void setTip(QToolButton *button, const QString &tip)
{
    button->setToolTip(tip);
    button->setAccessibleName(tip);
}
} // namespace

const QStringList &ChartCard::timeframes()
{
    static const QStringList codes{QStringLiteral("M1"),  QStringLiteral("M5"), QStringLiteral("M15"), QStringLiteral("M30"),
                                   QStringLiteral("H1"),  QStringLiteral("H4"), QStringLiteral("D")};
    return codes;
}

ChartCard::ChartCard(TerminalPageState *state, QString brokerName, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_column(new QVBoxLayout(this))
    , m_zoomIn(iconButton(kPlusGlyph, QStringLiteral("Zoom in chart")))
    , m_zoomOut(iconButton(kMinusGlyph, QStringLiteral("Zoom out chart")))
    , m_reset(iconButton(kResetGlyph, QStringLiteral("Reset chart view")))
    , m_addStudies(new QPushButton(QStringLiteral("Add company indicators")))
    , m_progress(new QProgressBar(this))
    , m_error(new DezText(QString(), TextStyle{12, 500}, this))
    , m_canvas(new ChartCanvas(state, this))
    , m_source(new DezText(QString(), TextStyle{11, 400}, this))
{
    setObjectName(QStringLiteral("terminal-chart-card"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);

    // The timeframes and the zoom controls, in a row that scrolls sideways on a narrow card.
    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    for (const QString &code : timeframes()) {
        auto *chip = new QPushButton(code == u"D" ? QStringLiteral("1D") : code);
        chip->setCheckable(true);
        // The code is kept on the chip because the label can differ from it: "D" is shown as "1D".
        // refresh() compares this property with the state's timeframe.
        chip->setProperty("timeframe", code);
        chip->setMinimumHeight(30);
        chip->setStyleSheet(QStringLiteral(
            "QPushButton { border: 1px solid #D5DAE3; border-radius: 15px; padding: 0 12px; color: #1F2430;"
            " background: white; font-weight: 600; }"
            " QPushButton:checked { background: #2864ED; border-color: #2864ED; color: white; }"
            " QPushButton:disabled { color: #A7ADB8; }"
            " QPushButton:checked:disabled { background: #9DB5F2; color: white; }"));
        connect(chip, &QPushButton::clicked, this, [this, code] {
            startDetached(m_state->changeFrame(code)); // the chart shows its own failure
            // The click has already toggled the chip's own check mark. refresh() sets the marks
            // from the state again, so clicking the current timeframe does not leave it unchecked.
            refresh();
        });
        row->addWidget(chip);
        m_chips.append(chip);
    }
    row->addSpacing(6);
    for (QToolButton *button : {m_zoomIn, m_zoomOut, m_reset})
        row->addWidget(button);
    row->addStretch(1);
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { m_state->setVisibleBars(m_state->visibleBars() / kZoomStep); });
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { m_state->setVisibleBars(m_state->visibleBars() * kZoomStep); });
    connect(m_reset, &QToolButton::clicked, this, [this] { m_state->resetView(); });
    auto *scroller = transparentScrollArea(controls, this);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured after the chips and buttons are in the row, since the size hint depends on them.
    scroller->setFixedHeight(controls->sizeHint().height() + 4);
    m_column->addWidget(scroller);

    m_studies.append(makeStudyRow(QStringLiteral("Kelvaro Concept"), QStringLiteral("kelvaro")));
    m_studies.append(makeStudyRow(QStringLiteral("Velmora Order Flow"), QStringLiteral("velmora")));
    for (const StudyRow &study : m_studies)
        m_column->addWidget(study.row);

    m_addStudies->setIcon(glyphIcon(kChartGlyph, 18, QColor::fromRgba(0xFF2864ED), IconFont::material));
    m_addStudies->setFlat(true);
    m_addStudies->setStyleSheet(QStringLiteral("QPushButton { color: #2864ED; border: none; font-weight: 600; padding: 4px 6px;"
                                               " text-align: left; } QPushButton:disabled { color: #A7ADB8; }"));
    connect(m_addStudies, &QPushButton::clicked, this, [this] {
        // Both studies are switched on before the load starts, so one load covers them; a study
        // already on the chart stays on.
        m_state->setStudyOnChart(QStringLiteral("kelvaro"), true);
        m_state->setStudyOnChart(QStringLiteral("velmora"), true);
        startDetached(m_state->loadChart()); // shows its own failure
    });
    m_column->addWidget(m_addStudies, 0, Qt::AlignLeft);

    // An empty range makes the bar a busy indicator without a percentage.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    m_error->setColour(QColor::fromRgba(kDeepOrange));
    m_error->setObjectName(QStringLiteral("chart-error"));
    m_canvas->setMinimumHeight(160);
    m_source->setColour(QColor::fromRgba(kGrey));
    m_source->setFit(DezText::Fit::elide);
    m_column->addWidget(m_progress);
    m_column->addWidget(m_error);
    m_column->addWidget(m_canvas, 1);
    m_column->addSpacing(5 - m_column->spacing());
    m_column->addWidget(m_source);
    setBrokerName(brokerName);
    refresh();
}

ChartCard::StudyRow ChartCard::makeStudyRow(const QString &label, const QString &key)
{
    StudyRow study{key, label};
    study.row = new QWidget(this);
    auto *line = new QHBoxLayout(study.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(2);
    line->addWidget(new DezText(label, TextStyle{12, 600}, study.row), 1);
    // The tip is empty here because it depends on whether the study is shown; refresh() fills it
    // in.
    study.eye = iconButton(kEyeGlyph, QString(), 28);
    study.settings = iconButton(kTuneGlyph, label + QStringLiteral(" settings"), 28);
    study.remove = iconButton(kCloseGlyph, QStringLiteral("Remove ") + label + QStringLiteral(" from chart"), 28);
    for (QToolButton *button : {study.eye, study.settings, study.remove})
        line->addWidget(button);
    connect(study.eye, &QToolButton::clicked, this, [this, key] {
        m_state->setStudyShown(key, !(key == u"velmora" ? m_state->velmoraVisible() : m_state->kelvaroVisible()));
        startDetached(m_state->loadChart()); // shows its own failure
    });
    connect(study.settings, &QToolButton::clicked, this, [this, key] { startDetached(settings(key)); });
    // Unlike hiding, which keeps the row and its eye button, removing makes refresh() hide the
    // whole row. The "Add company indicators" button is then the way to bring the study back.
    connect(study.remove, &QToolButton::clicked, this, [this, key] {
        m_state->setStudyOnChart(key, false);
        startDetached(m_state->loadChart()); // shows its own failure
    });
    return study;
}

// The pointer leads into m_studies, which only the constructor fills, so it stays valid while the
// card lives. An unknown key gives null, which the accessors below pass on.
const ChartCard::StudyRow *ChartCard::row(const QString &key) const
{
    for (const StudyRow &study : m_studies) {
        if (study.key == key)
            return &study;
    }
    return nullptr;
}

QWidget *ChartCard::studyRow(const QString &key) const { return row(key) ? row(key)->row : nullptr; }
QToolButton *ChartCard::eyeButton(const QString &key) const { return row(key) ? row(key)->eye : nullptr; }
QToolButton *ChartCard::settingsButton(const QString &key) const { return row(key) ? row(key)->settings : nullptr; }
QToolButton *ChartCard::removeButton(const QString &key) const { return row(key) ? row(key)->remove : nullptr; }

// Asks for new study settings in a dialog, stores them and reloads the chart. The key is taken by
// value, so the coroutine keeps its own copy over the waits. After a wait it checks its guarded
// pointers before going on, as the card or the state can be destroyed meanwhile.
QCoro::Task<> ChartCard::settings(QString key)
{
    const TerminalPageState &s = *m_state;
    const StudyRow *study = row(key);
    if (!study || !s.seed())
        co_return;
    const QJsonValue defaults = s.seed()->defaults.value(key);
    // A default that is no object opens nothing: the dialog would have no controls to build.
    if (!defaults.isObject())
        co_return;
    const QJsonObject current = key == u"velmora" ? s.velmoraSettings() : s.kelvaroSettings();
    // A QJsonObject sorts its keys by name, so the order for the dialog comes separately from the
    // seed.
    const QStringList order = s.seed()->defaultsOrder.keys(JsonNumberTokens::child(QString(), key));
    QPointer self(this);
    auto asking = StudySettings::ask(window(), study->label, current, defaults.toObject(), order);
    const std::optional<QJsonObject> applied = co_await std::move(asking);
    // The card must still exist before m_state is reached through it. No value means nothing was
    // applied: settings and chart stay as they are.
    if (!self || !applied)
        co_return;
    m_state->setStudySettings(key, *applied);
    // A chart load already on its way (the 60-second reload) carries the old settings: the new
    // ones go with the load after it, never dropped.
    QPointer state(m_state);
    while (self && state && state->chartLoading())
        co_await nextEmission(state.data(), &TerminalPageState::changed); // it tells of many changes at once
    if (!self || !state)
        co_return;
    co_await m_state->loadChart();
}

void ChartCard::setBrokerName(const QString &name)
{
    // The chart comes from the OANDA market-data feed; orders go to the member's MT5 account.
    m_source->setText(QStringLiteral("Chart \u00b7 OANDA  |  Orders \u00b7 ") + name + QStringLiteral(" MT5"));
}

void ChartCard::refresh()
{
    const TerminalPageState &s = *m_state;
    const bool loading = s.chartLoading();
    for (QPushButton *chip : m_chips) {
        chip->setChecked(chip->property("timeframe").toString() == s.timeframe());
        // While a load runs, the controls here that would start another are disabled; zoom and
        // reset only change the view and stay usable.
        chip->setEnabled(!loading);
    }
    for (const StudyRow &study : m_studies) {
        const bool velmora = study.key == u"velmora";
        const bool onChart = velmora ? s.velmoraEnabled() : s.kelvaroEnabled();
        const bool shown = velmora ? s.velmoraVisible() : s.kelvaroVisible();
        study.row->setVisible(onChart);
        // The icon shows the present state and the tip the action a click takes: an open eye says
        // "Hide".
        study.eye->setIcon(glyphIcon(shown ? kEyeGlyph : kEyeOffGlyph, 16, QColor::fromRgba(kInk), IconFont::material));
        setTip(study.eye, (shown ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + study.label);
        study.eye->setEnabled(!loading);
        // settings() takes the defaults from the seed and returns at once without it, so the
        // button waits for the seed too.
        study.settings->setEnabled(!loading && s.seed().has_value());
        study.remove->setEnabled(!loading);
    }
    // Stays until both studies are on the chart, so it also brings back a single removed one.
    m_addStudies->setVisible(!s.kelvaroEnabled() || !s.velmoraEnabled());
    m_addStudies->setEnabled(!loading);
    m_progress->setVisible(loading);
    m_error->setVisible(s.chartError().has_value());
    // The error can stand above a chart that is still drawn; the canvas shows its own sentence
    // only when there is no chart.
    m_error->setText(s.chartError().value_or(QString()));
    m_canvas->rebuild();
}

QString ChartCard::placeholder() const { return m_canvas->placeholder(); }

// isHidden() is used rather than isVisible(), which is false while a parent is not shown, so the
// result does not depend on the page being on screen.
QString ChartCard::errorText() const { return !m_error->isHidden() ? m_error->text() : QString(); }

bool ChartCard::loadingShown() const { return !m_progress->isHidden(); }

} // namespace dez::terminal

#include "moc_chart_card.cpp"
