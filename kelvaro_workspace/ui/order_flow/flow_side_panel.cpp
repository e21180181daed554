/*
 * Builds the time-and-sales tape and the tabbed column that stacks one panel above it. Both
 * widgets redraw from the controller: its updated signal and their own controls lead to refresh(),
 * which reads the settings and data again. The tape skips a refresh whose inputs have not changed,
 * otherwise it filters the rows, marks the large trades and gives the list a count, and the list
 * calls back to paint each row. The column creates panels and the tape when they are first needed,
 * so its refresh() both makes widgets and decides which are visible. The controller is held weakly
 * and checked before use, as it may be deleted first.
 */
#include "kelvaro_workspace/ui/order_flow/flow_side_panel.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"
#include "kelvaro_workspace/ui/order_flow/flow_tabs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez::flow {

namespace {
// These code points lie in the private use area, so they give the right picture only when drawn
// with IconFont::material.
constexpr char32_t kTapePauseGlyph = 0xE034;     // pause
constexpr char32_t kTapePlayGlyph = 0xE037;      // play_arrow
constexpr char32_t kTapeBellOnGlyph = 0xE7F7;    // notifications_active
constexpr char32_t kTapeBellOffGlyph = 0xE7F6;   // notifications_off

// Both lists are in XAU. A minimum of 0 filters nothing out by size, and an alert size of 0 means
// off. A stored value missing from a list is still offered by its box.
const QList<double> kTapeMinimums{0, 0.1, 1, 5};
const QList<double> kAlertSizes{0, 1, 2, 5, 10, 20, 50};

// The button has no parent here; the layout it is put into hands it to the widget. The key becomes
// the object name by which it can be found.
QToolButton *tapeButton(const QString &key)
{
    auto *button = new QToolButton;
    button->setObjectName(key);
    button->setFixedSize(28, 28);
    button->setAutoRaise(true);
    return button;
}

QLabel *tapeText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size:10px;"));
    return label;
}
} // namespace

FlowTape::FlowTape(OrderFlowController *controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("flow-tape"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    m_pause = tapeButton(QStringLiteral("flow-tape-pause"));
    // Using this as the context ends the connection with the widget. The controller can go earlier
    // than that, so the handlers check it first.
    connect(m_pause, &QToolButton::clicked, this, [this] {
        if (m_controller)
            m_controller->toggleTape();
    });
    column->addWidget(flowPanelTitle(QStringLiteral("TIME & SALES"), m_pause));

    auto *minimumRow = new QHBoxLayout;
    minimumRow->setContentsMargins(10, 0, 10, 0);
    minimumRow->addWidget(tapeText(QStringLiteral("Min XAU ")));
    // The controller may be null from the start, in which case the boxes open on 0.
    const double minimum = controller ? controller->settings().tapeMinimum : 0;
    m_minimum = flowValueBox(QStringLiteral("flow-tape-minimum"), kTapeMinimums, minimum, flowDecimal,
                             [this](double value) {
                                 if (!m_controller)
                                     return;
                                 // The setting is written first because refresh() reads it back.
                                 // If changed() then signals updated, the second refresh finds the
                                 // same inputs and returns early.
                                 m_controller->settings().tapeMinimum = value;
                                 refresh();
                                 m_controller->changed(false);
                             },
                             10);
    minimumRow->addWidget(m_minimum);
    m_paused = new QLabel;
    m_paused->setObjectName(QStringLiteral("flow-tape-paused"));
    m_paused->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_paused->setStyleSheet(QStringLiteral("font-size:11px;"));
    // The stretch gives this label the rest of the row, so its right-aligned text sits at the edge
    // and the box keeps its place when the text comes and goes.
    minimumRow->addWidget(m_paused, 1);
    column->addLayout(minimumRow);

    auto *alertRow = new QHBoxLayout;
    alertRow->setContentsMargins(10, 0, 4, 0);
    // The text gives way first when the column is narrow, cut with an ellipsis.
    TextStyle alertStyle;
    alertStyle.size = 10;
    auto *alertText = new DezText(QStringLiteral("Alert XAU "), alertStyle);
    alertText->setObjectName(QStringLiteral("flow-tape-alert-text"));
    alertText->setFit(DezText::Fit::elide);
    alertText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Preferred allows a width below the size hint, which the eliding depends on. A policy that
    // held the hint as a minimum would push the box and the button out of a narrow column.
    alertText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    alertRow->addWidget(alertText);
    const auto alertTextOf = [](double value) {
        return value == 0 ? QStringLiteral("off") : QStringLiteral("≥ ") + flowDecimal(value);
    };
    m_alert = flowValueBox(QStringLiteral("flow-large-trade-size"), kAlertSizes, controller ? controller->settings().largeTrade : 0,
                           alertTextOf,
                           [this](double value) {
                               if (m_controller)
                                   m_controller->setLargeTrade(value);
                           },
                           10);
    alertRow->addWidget(m_alert);
    alertRow->addStretch(1);
    m_sound = tapeButton(QStringLiteral("flow-large-trade-sound"));
    connect(m_sound, &QToolButton::clicked, this, [this] {
        if (!m_controller)
            return;
        m_controller->settings().largeTradeSound = !m_controller->settings().largeTradeSound;
        m_controller->changed(false);
    });
    alertRow->addWidget(m_sound);
    column->addLayout(alertRow);

    column->addWidget(new FlowTableHeader({QStringLiteral("TIME"), QStringLiteral("PRICE"), QStringLiteral("XAU")}));
    // The list knows a row height and a count but holds no trades. It asks paintRow() for each row
    // by index, so m_rows and the count have to agree.
    m_list = new FlowRowList(kRowHeight, [this](QPainter &painter, const QRectF &rect, int index) { paintRow(painter, rect, index); });
    m_list->setObjectName(QStringLiteral("flow-tape-list"));
    column->addWidget(m_list, 1);

    if (controller)
        connect(controller, &OrderFlowController::updated, this, [this] { refresh(); });
    // Comes last, because refresh() writes to the controls and the list created above.
    refresh();
}

void FlowTape::refresh()
{
    if (!m_controller)
        return;
    const OrderFlowController &c = *m_controller;
    const FlowSettings &settings = c.settings();
    const DezTheme &theme = dezThemeOf(this);
    const QList<QJsonObject> tape = c.tape();
    // The filter counts XAU with the instrument's own quantity step.
    const double units = flowQuantityUnits(c.snapshot());
    // Holds what the rows, marks and controls are built from. The theme is part of it because the
    // icons are drawn in its text colour, and the whole settings because painting also uses the
    // time zone and the side colours.
    Shown shown{tape, units, settings, c.tapePaused(), theme.dark};
    if (m_shown == shown)
        return;
    m_shown = std::move(shown);
    m_rows.clear();
    for (const QJsonObject &row : tape) {
        // The limit itself passes: with 1000 units to the XAU, 500 units are 0.5, shown for a
        // minimum of 0.1 and dropped for 1. Order is kept from the controller's tape.
        if (flowTapePrint(row).quantity / units >= settings.tapeMinimum)
            m_rows.append(row);
    }
    m_marked.clear();
    // Works on the unfiltered tape, so the marks do not depend on the minimum. One large trade can
    // carry several ids, and each of them marks its own row.
    for (const FlowLargeTrade &trade : flowLargeTrades(tape, settings.largeTrade, units))
        m_marked.insert(trade.ids.cbegin(), trade.ids.cend());

    const bool paused = c.tapePaused();
    // The icon and tooltip name what a click will do, while the label beside the minimum tells the
    // present state.
    m_pause->setIcon(glyphIcon(paused ? kTapePlayGlyph : kTapePauseGlyph, 18, theme.textColour(), IconFont::material));
    m_pause->setIconSize(QSize(18, 18));
    m_pause->setToolTip(paused ? QStringLiteral("Resume tape") : QStringLiteral("Pause scrolling"));
    m_paused->setText(paused ? QStringLiteral("PAUSED") : QString());
    // Refilled here as well as at construction, so a value changed elsewhere is listed and
    // selected.
    flowFillValueBox(m_minimum, kTapeMinimums, settings.tapeMinimum, flowDecimal);
    flowFillValueBox(m_alert, kAlertSizes, settings.largeTrade, [](double value) {
        return value == 0 ? QStringLiteral("off") : QStringLiteral("≥ ") + flowDecimal(value);
    });
    const bool sound = settings.largeTradeSound;
    m_sound->setIcon(glyphIcon(sound ? kTapeBellOnGlyph : kTapeBellOffGlyph, 16, theme.textColour(), IconFont::material));
    m_sound->setIconSize(QSize(16, 16));
    m_sound->setToolTip(sound ? QStringLiteral("Large-trade sound is on") : QStringLiteral("Large-trade sound is off"));
    // Without an alert size no trade counts as large, so the button is disabled. The stored choice
    // stays, and the icon and tooltip go on showing it.
    m_sound->setEnabled(settings.largeTrade > 0);
    // Set after m_rows is complete, as painting looks rows up by index.
    m_list->setCount(int(m_rows.size()));
}

// Gives an empty list for an index outside the rows or when the controller is gone. With a step of
// 0.001, a marked buy of 6000 units at 265012 gives the price 2650.12 and the size "● ↑6.000".
QStringList FlowTape::cells(int index) const
{
    if (!m_controller || index < 0 || index >= m_rows.size())
        return {};
    const OrderFlowController &c = *m_controller;
    const QJsonObject &row = m_rows.at(index);
    const FlowTapePrint print = flowTapePrint(row);
    // Anything other than "buy" counts as a sell, here and in the row colour.
    const bool buy = print.side == u"buy";
    const bool marked = m_marked.count(print.id) > 0;
    return {flowTime(double(print.at), c.settings().timezone, true), flowPrice(print.price, c.snapshot()),
            (marked ? QStringLiteral("● ") : QString()) + (buy ? QStringLiteral("↑") : QStringLiteral("↓")) +
                flowQuantity(print.quantity, c.snapshot())};
}

void FlowTape::paintRow(QPainter &painter, const QRectF &rect, int index)
{
    if (!m_controller || index >= m_rows.size())
        return;
    const FlowSettings &settings = m_controller->settings();
    const FlowTapePrint print = flowTapePrint(m_rows.at(index));
    // The tape keeps the stored side colours on both themes.
    const QColor side = QColor::fromRgba(quint32(print.side == u"buy" ? settings.buyColor : settings.sellColor));
    const bool marked = m_marked.count(print.id) > 0;
    QColor back = side;
    // Replaces the alpha of the stored colour, so an ordinary row gets a faint tint and a marked
    // one a clearly stronger one.
    back.setAlphaF(marked ? 0.26 : 0.045);
    painter.fillRect(rect, back);
    if (marked)
        painter.fillRect(QRectF(rect.left(), rect.top(), 3, rect.height()), side);
    // Drawn last, since the fills above would cover the text.
    flowPaintTableRow(painter, rect, cells(index), false, dezThemeOf(this));
}

FlowSidePanel::FlowSidePanel(OrderFlowController *controller, QWidget *parent) : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("flow-side-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_column = column;
    m_top = new QWidget;
    // Ignoring the height hint leaves the split to the stretch factors, 5 here and 4 for the tape.
    // At 700 px, less the 1 px line, that is about 388 and 311 unless a minimum size prevents it.
    m_top->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto *top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_tabRow = new FlowTabs({}, 0, [this](int index) {
        // The raw index is stored and not limited here; chosen() fits it to the tabs on each read.
        m_index = index;
        refresh();
    });
    top->addWidget(m_tabRow);
    m_panelHolder = new QVBoxLayout;
    m_panelHolder->setContentsMargins(0, 0, 0, 0);
    top->addLayout(m_panelHolder, 1);
    m_line = new QWidget;
    m_line->setFixedHeight(1);
    // A plain QWidget does not paint a style sheet background without this attribute, and the line
    // would be invisible.
    m_line->setAttribute(Qt::WA_StyledBackground);
    column->addWidget(m_top, 5);
    column->addWidget(m_line);
    if (controller)
        connect(controller, &OrderFlowController::updated, this, [this] { refresh(); });
    refresh();
}

void FlowSidePanel::setPanel(const QString &name, QWidget *panel)
{
    // A maker still waiting under this name would otherwise run later and replace the panel given
    // now.
    m_makers.remove(name);
    place(name, panel);
    refresh();
}

void FlowSidePanel::setPanel(const QString &name, std::function<QWidget *()> make)
{
    place(name, nullptr);
    if (make)
        m_makers.insert(name, std::move(make));
    // If the name is the chosen tab at this moment, this refresh runs the maker at once. The order
    // of the calls therefore matters: with index 0 stored, the first panel given is the chosen one
    // and is made immediately.
    refresh();
}

void FlowSidePanel::place(const QString &name, QWidget *panel)
{
    // Setting the same widget again must not delete it. The old panel goes through deleteLater, so
    // it can be replaced from within one of its own signals.
    if (QWidget *old = m_panels.take(name); old && old != panel)
        old->deleteLater();
    if (panel) {
        // Panels enter the layout hidden and refresh() shows the chosen one. Adding the widget to
        // the layout also passes its ownership to the column.
        panel->hide();
        m_panelHolder->addWidget(panel);
        m_panels.insert(name, panel);
    }
}

QWidget *FlowSidePanel::panel(const QString &name)
{
    // The maker is taken out before it runs, so it runs once, and a refresh set off while it works
    // does not start it again. An unknown name yields an empty function, which is skipped.
    if (const auto make = m_makers.take(name))
        place(name, make());
    return m_panels.value(name);
}

// Makes the tape hidden, at the bottom of the column, and leaves showing it to refresh(). A caller
// may thus get a tape that is not visible.
FlowTape *FlowSidePanel::tape()
{
    if (!m_tape) {
        m_tape = new FlowTape(m_controller);
        m_tape->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        m_tape->hide();
        m_column->addWidget(m_tape, 4);
    }
    return m_tape;
}

// Starts from a fixed order and drops names without a panel or a maker, so the order of the
// setPanel() calls does not matter here. With the hunt off the later tabs move down by one: index
// 2 is "Profile" instead of "Big trades".
QStringList FlowSidePanel::tabs() const
{
    QStringList tabs;
    if (m_controller && m_controller->settings().hunt)
        tabs << QStringLiteral("Hunt");
    tabs << QStringLiteral("Key levels") << QStringLiteral("Big trades") << QStringLiteral("Profile");
    QStringList given;
    for (const QString &tab : std::as_const(tabs)) {
        if (m_panels.contains(tab) || m_makers.contains(tab))
            given << tab;
    }
    return given;
}

QString FlowSidePanel::chosen() const
{
    const QStringList list = tabs();
    // std::clamp needs an upper bound not below the lower one, and an empty list would give -1.
    if (list.isEmpty())
        return {};
    // With 3 stored and three tabs left this reads index 2. The stored 3 is untouched, so the same
    // tab is chosen again when the fourth returns.
    return list.at(std::clamp(m_index, 0, int(list.size()) - 1));
}

bool FlowSidePanel::tapeShown() const
{
    // Until a panel is given the column holds the tape alone.
    if (tabs().isEmpty())
        return true;
    return height() >= kTapeHeight && chosen() != u"Hunt";
}

void FlowSidePanel::refresh()
{
    const QStringList list = tabs();
    const QString choice = chosen();
    // Makes a promised panel before the loop below, which is what shows it.
    if (!choice.isEmpty())
        panel(choice);
    // An empty list makes indexOf give -1, raised to 0 for the tab row.
    m_tabRow->set(list, std::max(0, int(list.indexOf(choice))));
    m_tabRow->setVisible(!list.isEmpty());
    m_top->setVisible(!list.isEmpty());
    for (auto it = m_panels.cbegin(); it != m_panels.cend(); ++it)
        it.value()->setVisible(it.key() == choice);
    // Depends on the column's height, which is why a resize has to refresh too.
    const bool shown = tapeShown();
    // A column out of sight makes no tape yet: its show refreshes it.
    if (m_tape || (shown && isVisible()))
        tape()->setVisible(shown);
    m_line->setVisible(shown && !list.isEmpty());
    // The same sheet set again would restyle the line on every frame.
    const QString line = QStringLiteral("background:%1;").arg(dezThemeOf(this).outlineColour().name());
    if (m_line->styleSheet() != line)
        m_line->setStyleSheet(line);
}

void FlowSidePanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // isVisible() is already true during the show event, so a tape held back while the column was
    // hidden can be made now.
    refresh();
}

void FlowSidePanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height may have crossed kTapeHeight, which shows or hides the tape.
    refresh();
}

} // namespace dez::flow
