/*
 * Builds the sheet that explains the strong higher-timeframe levels and opens it in a panel. The
 * constructor makes the header and the scroll area once; rebuild() makes everything below them
 * anew from the controller's snapshot, settings and context, at first and at each update. The
 * chips write into the controller's settings and then tell the controller, so the sheet keeps no
 * choices of its own. flowLevelDetails() opens it only when there is a snapshot and then waits for
 * the panel to be done.
 */
#include "kelvaro_workspace/ui/order_flow/flow_level_sheet.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_layout.h"
#include "kelvaro_workspace/core/order_flow/flow_strong_levels.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez::flow {

namespace {
constexpr char32_t kCloseGlyph = 0xE5CD;     // close
constexpr char32_t kFitGlyph = 0xE56B;       // zoom_out_map
constexpr char32_t kCentreGlyph = 0xE3B4;    // center_focus_strong
constexpr char32_t kUpGlyph = 0xE5D8;        // arrow_upward
constexpr char32_t kDownGlyph = 0xE5DB;      // arrow_downward
// The source lengths offered as chips, in seconds; the settings keep the same lengths in
// milliseconds.
constexpr int kSources[] = {300, 900, 3600};

// Minutes below an hour, hours from there on: 300 gives M5 and 3600 gives H1. The division drops a
// remainder, so 5400 would also read H1.
QString coverageLabel(int seconds)
{
    return seconds < 3600 ? u'M' + QString::number(seconds / 60) : u'H' + QString::number(seconds / 3600);
}

// The checked state is set before the caller connects anything. Connected earlier, setting up a
// selected chip would fire its handler and change the settings while the sheet is being built.
QPushButton *chip(const QString &text, bool selected)
{
    auto *button = new QPushButton(text);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setObjectName(QStringLiteral("flow-level-chip"));
    button->setStyleSheet(QStringLiteral("QPushButton{border:1px solid rgba(128,128,128,0.5);border-radius:8px;"
                                         "padding:3px 10px;background:transparent;}"
                                         "QPushButton:checked{background:rgba(129,87,200,0.18);"
                                         "border-color:#8157C8;}"));
    return button;
}

DezText *paragraph(const QString &text, TextRole role, bool muted = false)
{
    auto *label = new DezText(text, role);
    label->setMuted(muted);
    return label;
}
} // namespace

// The order of the tests decides which message wins. Hidden levels come first, since nothing else
// matters then. A context that does not match the selection is reported before its state is read,
// as that state belongs to other settings. With one zone and two of three sources ready the result
// is "1 strong zone · 2/3 sources ready".
QString flowLevelSummary(const FlowStrongContext &context, const FlowSettings &settings, int count, bool matches)
{
    if (!settings.strongLevels)
        return QStringLiteral("Levels hidden");
    if (context.state == u"unavailable")
        return QStringLiteral("Higher-timeframe context unavailable");
    if (!matches)
        return QStringLiteral("Updating context…");
    if (context.state == u"no_eligible_timeframe")
        return QStringLiteral("Choose a source at or above this chart timeframe");
    if (context.state != u"ready")
        return QStringLiteral("Waiting for confirmed source history");
    const auto ready = std::count_if(context.coverage.cbegin(), context.coverage.cend(),
                                     [](const FlowLevelCoverage &entry) { return entry.state == u"ready"; });
    return QString::number(count) + QStringLiteral(" strong ") +
           (count == 1 ? QStringLiteral("zone") : QStringLiteral("zones")) + QStringLiteral(" · ") +
           QString::number(ready) + u'/' + QString::number(context.coverage.size()) + QStringLiteral(" sources ready");
}

// 78 percent of the height, cut to whole pixels and capped at 640: 601 gives 468, and from 821 on
// the cap holds.
int flowLevelSheetHeight(int screenHeight)
{
    return std::min(int(screenHeight * 0.78), 640);
}

// Only what lies in m_holder is replaced later, so the header and the scroll area survive an
// update. Without a controller nothing is connected and the sheet shows its header alone.
FlowLevelSheet::FlowLevelSheet(OrderFlowController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("flow-level-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 4, 20, 12);
    auto *header = new QHBoxLayout;
    header->addWidget(new DezText(QStringLiteral("Strong higher-timeframe levels"), TextRole::titleLarge), 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("flow-level-close"));
    close->setToolTip(QStringLiteral("Close level details"));
    close->setIcon(glyphIcon(kCloseGlyph, 18, dezThemeOf(this).textColour(), IconFont::material));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, [this] { closeDezPanel(this, true); });
    header->addWidget(close);
    outer->addLayout(header);
    auto *inner = new QWidget;
    m_holder = new QVBoxLayout(inner);
    m_holder->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(transparentScrollArea(inner), 1);
    // The sheet is the context of the connection, so an update after its destruction no longer
    // calls rebuild().
    if (m_controller)
        connect(m_controller, &OrderFlowController::updated, this, [this] { rebuild(); });
    rebuild();
}

void FlowLevelSheet::rebuild()
{
    // The old rows may be the sender of the change that led here: they go once it has returned.
    if (m_content) {
        // Deletion waits for the event loop and the old rows stay in the layout until then. Hiding
        // them now keeps them from showing beside the new ones.
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("flow-level-content"));
    // Remembered before the early return below, so that an empty content is replaced like any
    // other once data comes back.
    m_content = content;
    m_holder->addWidget(content);
    if (!m_controller || !m_controller->snapshot())
        return; // a restriction dropped the data; the sheet stays open and empty
    OrderFlowController *c = m_controller;
    const QJsonObject snapshot = *c->snapshot();
    const FlowSettings &settings = c->settings();
    const FlowStrongContext context = c->strongContext();
    // The selection and the match are worked out from the same context, snapshot and settings, so
    // the summary and the cards below describe one state.
    const QList<FlowStrongLevel> selected = flowSelectedStrongLevels(context, snapshot, settings);
    const bool matches = flowLevelSelectionMatches(context, snapshot, settings);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    QList<QWidget *> controls;
    auto *show = chip(QStringLiteral("Show on chart"), settings.strongLevels);
    // The handlers run long after this method has returned. The guarded pointer turns null if the
    // controller is destroyed in the meantime, and each handler then does nothing.
    QPointer<OrderFlowController> owner(c);
    connect(show, &QPushButton::toggled, this, [owner](bool on) {
        if (!owner)
            return;
        owner->settings().strongLevels = on;
        // Telling the controller comes last, as it can lead back into rebuild() and retire the
        // very chip that sent the signal.
        owner->changed(true);
    });
    controls.append(show);
    for (int seconds : kSources) {
        // Widened before the multiplication: 300 s becomes 300000 ms, the unit in which
        // levelTimeframes is kept.
        const qint64 ms = qint64(seconds) * 1000;
        const QString label = flowContextLabel(seconds);
        auto *source = chip(label, settings.levelTimeframes.contains(ms));
        source->setToolTip(QStringLiteral("Use ") + label + QStringLiteral(" source levels"));
        connect(source, &QPushButton::toggled, this, [owner, ms](bool on) {
            if (!owner)
                return;
            QList<qint64> &list = owner->settings().levelTimeframes;
            // Taking the value out first keeps it from being listed twice, and turning a chip off
            // needs no more than that. After the sort the list ascends whatever the order of
            // clicks: with 300000 and 3600000 chosen, adding 900000 puts it between them.
            list.removeAll(ms);
            if (on)
                list.append(ms);
            std::sort(list.begin(), list.end());
            owner->changed(true);
        });
        controls.append(source);
    }
    // Icon and text name what a click will bring, not what is on: while the chart fits the levels,
    // the button offers to fit the price.
    auto *fit = new QPushButton(glyphIcon(settings.fitStrongLevels ? kCentreGlyph : kFitGlyph, 16,
                                          dezThemeOf(this).textColour(), IconFont::material),
                                settings.fitStrongLevels ? QStringLiteral("Fit price") : QStringLiteral("Fit levels"));
    fit->setObjectName(QStringLiteral("flow-level-fit"));
    fit->setFlat(true);
    // With no level selected there is nothing for the chart to fit.
    fit->setEnabled(!selected.isEmpty());
    connect(fit, &QPushButton::clicked, this, [owner] {
        if (!owner)
            return;
        // The switch is turned before the chart is centred again, so that the centring can go by
        // the new choice.
        owner->settings().fitStrongLevels = !owner->settings().fitStrongLevels;
        owner->recenterChart();
    });
    controls.append(fit);
    // The controls go onto further lines where the sheet is too narrow for one.
    column->addWidget(kitWrapRow(controls, 6, 6));

    auto *summary = paragraph(flowLevelSummary(context, settings, int(selected.size()), matches), TextRole::titleSmall);
    summary->setObjectName(QStringLiteral("flow-level-summary"));
    column->addWidget(summary);
    // Simulated data is named first, so an example is labelled as fictional whatever the access
    // says.
    const QString source = c->dataMode() == u"simulated"          ? QStringLiteral("Simulated example · fictional data")
                           : c->access().value(u"canOpen").toBool() ? QStringLiteral("Market research · single venue")
                                                                    : QStringLiteral("Private market research");
    column->addWidget(paragraph(source, TextRole::labelLarge, true));
    column->addWidget(paragraph(QStringLiteral("Existing Kelvaro order blocks, filtered for confirmed structure, "
                                               "displacement, relative volume and freshness. These are analysis "
                                               "filters, not a win probability."),
                                TextRole::bodyMedium));

    // Every source in the context gets a row, also one that is not ready, so that a missing zone
    // can be traced to its source. The state is copied before its underscores become spaces; the
    // entry itself stays as it is.
    for (const FlowLevelCoverage &entry : context.coverage) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("flow-level-coverage"));
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 2, 0, 2);
        lines->setSpacing(0);
        lines->addWidget(paragraph(coverageLabel(entry.timeframeSeconds) + QStringLiteral(" · ") +
                                       QString(entry.state).replace(u'_', u' '),
                                   TextRole::bodyMedium));
        lines->addWidget(paragraph(QString::number(entry.completedBars) + QStringLiteral(" completed source candles"),
                                   TextRole::bodySmall, true));
        column->addWidget(row);
    }

    if (selected.isEmpty()) {
        column->addWidget(paragraph(QStringLiteral("No qualifying zones are available for this selection. Weak zones "
                                                   "and missing history are not substituted."),
                                    TextRole::bodyMedium, true));
    }
    for (const FlowStrongLevel &level : selected) {
        auto *card = new QFrame;
        card->setObjectName(QStringLiteral("flow-level-card"));
        card->setFrameShape(QFrame::StyledPanel);
        auto *line = new QHBoxLayout(card);
        auto *icon = new DezIcon(level.bull ? kUpGlyph : kDownGlyph, 20, IconFont::material);
        // The setting holds the colour as an ARGB number. The cast to an unsigned 32-bit value
        // keeps all four bytes, alpha on top, as fromRgba expects them.
        icon->setColour(QColor::fromRgba(quint32(level.bull ? settings.buyColor : settings.sellColor)));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // A level confirmed on several timeframes gets one card that lists them all, joined by
        // slashes, rather than a card for each.
        QStringList frames;
        for (int seconds : level.confluenceTimeframes)
            frames << flowContextLabel(seconds);
        texts->addWidget(paragraph(frames.join(QStringLiteral(" / ")) + QStringLiteral(" · ") +
                                       (level.bull ? QStringLiteral("Demand") : QStringLiteral("Supply")),
                                   TextRole::titleSmall));
        // Bottom before top, so the range reads from the lower price to the higher for demand and
        // supply alike.
        const QString prices = flowPrice(level.bottom, snapshot) + QStringLiteral("–") +
                               flowPrice(level.top, snapshot) + QStringLiteral(" USD");
        const QString confirmed = QStringLiteral("Confirmed ") + flowTime(level.confirmedAt, settings.timezone, true) +
                                  QStringLiteral(" · ") + level.reasons.join(QStringLiteral(" · "));
        texts->addWidget(paragraph(prices + u'\n' + confirmed, TextRole::bodySmall, true));
        line->addLayout(texts, 1);
        column->addWidget(card);
    }

    column->addWidget(paragraph(QStringLiteral("Higher-timeframe candles and recorded order flow have separate "
                                               "history. Missing data stays unavailable. These Gold zones do not map "
                                               "directly to broker XAUUSD order prices."),
                                TextRole::bodySmall, true));
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("flow-level-done"));
    done->setFlat(true);
    connect(done, &QPushButton::clicked, this, [this] { closeDezPanel(this, true); });
    column->addWidget(done, 0, Qt::AlignLeft);
    // Takes up the height left over, so a short list stays at the top instead of being spread over
    // the sheet.
    column->addStretch(1);
}

// Opens the sheet in a panel over the window of context. The task lasts as long as the panel's
// own, so a caller who awaits it goes on only afterwards.
QCoro::Task<> flowLevelDetails(QWidget *context, OrderFlowController *controller)
{
    // Nothing to explain before the first snapshot.
    if (!controller || !controller->snapshot())
        co_return;
    // Both objects may be destroyed while this coroutine is suspended or before the builder runs,
    // so they are held by guarded pointers.
    QPointer<OrderFlowController> owner(controller);
    QPointer<QWidget> where(context);
    PanelBuilder builder = [owner, where]() -> QWidget * {
        auto *sheet = new FlowLevelSheet(owner);
        // The height is taken from the window once, when the sheet is built, and then fixed.
        // Without a window the sheet keeps its natural height.
        if (where)
            sheet->setFixedHeight(flowLevelSheetHeight(where->window()->height()));
        return sheet;
    };
    const DezPanelOptions options{true, false, true};
    // The task is kept and awaited only at the end. Awaiting it here would hold back the lines
    // below until the panel had closed, too late to hide its button.
    auto showing = showDezPanel(std::move(builder), context, options);
    // The sheet's header has its own close button; the panel's would be a second one.
    if (DezPanelOverlay *overlay = where ? openDezPanel(where->window()) : nullptr) {
        // The button is found by its object name and hidden, not deleted, so the panel may still
        // refer to it. If there is none, nothing changes.
        if (auto *close = overlay->panel()->findChild<QWidget *>(QStringLiteral("close-panel")))
            close->hide();
    }
    co_await std::move(showing);
}

} // namespace dez::flow

#include "moc_flow_level_sheet.cpp"
