/*
 * Lays out the terminal's header in one of three forms, chosen by the given width and the identity
 * flag, and keeps it up to date. Inputs arrive through setInputs, which ignores equal ones, lets
 * showState refresh the row in place when only live values changed, and otherwise has rebuild
 * replace the row. In the desktop form resizeEvent also rebuilds when the header's own width
 * crosses a band. A press only runs a callback given at construction. showState finds its buttons
 * by object name, so the names set in rebuild must match those it asks for.
 */
#include "kelvaro_workspace/ui/terminal/terminal_header.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/native_chart/native_menu_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kBellGlyph = 0xE7F5;      // Material "notifications_none"
constexpr char32_t kTicketGlyph = 0xEF6E;    // Material "receipt_long"
constexpr char32_t kStudioGlyph = 0xE9B4;    // Material "view_sidebar"
constexpr char32_t kFocusGlyph = 0xE5D0;     // Material "fullscreen"
constexpr char32_t kFocusExitGlyph = 0xE5D1; // Material "fullscreen_exit"
constexpr char32_t kOptionsGlyph = 0xE5D4;   // Material "more_vert"
constexpr char32_t kQuickGlyph = 0xEA0B;     // Material "bolt"

// The bands of the header's own width that change what it lays out.
int widthBand(int width)
{
    // 900 gives 2, 899 and 520 give 1, 519 gives 0. rebuild shows the separate timeframe buttons
    // in band 2 alone.
    return width >= 900 ? 2 : (width >= 520 ? 1 : 0);
}

} // namespace

// The width here is the one in the inputs, not the widget's own: 800 is desktop whatever the
// identity, while 799 is compact with identity and classic without it.
TerminalHeaderForm terminalHeaderForm(int width, bool identity)
{
    if (width >= 800)
        return TerminalHeaderForm::desktop;
    return identity ? TerminalHeaderForm::compact : TerminalHeaderForm::classic;
}

// Builds the timeframe button with its drop-down. The ticked entry and the button's text are fixed
// when it is made, so a new timeframe needs a new button; the header gets one because sameLayout
// compares the timeframe.
QToolButton *terminalTimeframeMenu(const QString &timeframe, const TerminalHeaderActions &actions, QWidget *parent)
{
    // Copied out so that the entries do not refer to the caller's actions object when the menu
    // opens later.
    std::function<void(const QString &)> frame = actions.frame;
    std::function<void()> custom = actions.custom;
    // The menu is made when the member first opens it.
    auto *button = new NativeMenuButton([timeframe, frame, custom](QMenu *menu) {
        menu->setObjectName(QStringLiteral("terminal-timeframe-entries"));
        kitTallMenu(menu);
        for (const TerminalTimeframe &entry : terminalMenuTimeframes()) {
            QAction *action = menu->addAction(entry.label);
            action->setData(entry.code);
            action->setCheckable(true);
            action->setChecked(entry.code == timeframe);
            const QString code = entry.code;
            QObject::connect(action, &QAction::triggered, menu, [frame, code] {
                if (frame)
                    frame(code);
            });
        }
        menu->addSeparator();
        QAction *other = menu->addAction(QStringLiteral("Custom timeframe\u2026"));
        other->setData(QStringLiteral("custom"));
        QObject::connect(other, &QAction::triggered, menu, [custom] {
            if (custom)
                custom();
        });
    }, parent);
    button->setObjectName(QStringLiteral("terminal-timeframe-menu"));
    button->setText(terminalTimeframeLabel(timeframe) + QStringLiteral(" \u25BE"));
    button->setToolTip(QStringLiteral("Chart timeframe"));
    button->setAutoRaise(true);
    QFont face = button->font();
    face.setPointSizeF(12);
    face.setWeight(QFont::DemiBold);
    button->setFont(face);
    // The text already ends in a small triangle, so the style's own arrow is switched off.
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0 12px; } QToolButton::menu-indicator { image: none; }"));
    return button;
}

// Builds the options button. Its menu asks the options callback again at each opening, so the
// button need not be rebuilt when an option changes.
QToolButton *terminalOptionsMenu(const TerminalHeaderActions &actions, QWidget *parent)
{
    std::function<QList<TerminalOption>()> entries = actions.options;
    std::function<void(const QString &)> select = actions.selectOption;
    auto *button = new NativeMenuButton([entries, select](QMenu *menu) {
        menu->setObjectName(QStringLiteral("terminal-options-entries"));
        kitTallMenu(menu);
        // Labels and enabled states are those of the moment it opens.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, entries, select] {
            // aboutToShow comes at every opening; without the clear, the entries would be added
            // again below the old ones. The old actions belong to the menu and are deleted with
            // their connections.
            menu->clear();
            if (!entries)
                return;
            for (const TerminalOption &option : entries()) {
                QAction *action = menu->addAction(option.label);
                action->setData(option.value);
                action->setEnabled(option.enabled);
                const QString value = option.value;
                QObject::connect(action, &QAction::triggered, menu, [select, value] {
                    if (select)
                        select(value);
                });
            }
        });
    }, parent);
    button->setObjectName(QStringLiteral("terminal-options"));
    button->setToolTip(QStringLiteral("Terminal options"));
    button->setIcon(glyphIcon(kOptionsGlyph, 21, dezThemeOf(parent).textColour(), IconFont::material));
    button->setIconSize(QSize(21, 21));
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    return button;
}

// Makes only the frame: a scroll area and its holder. The header has no row until the first
// setInputs, and element() gives null until then.
TerminalHeader::TerminalHeader(TerminalHeaderActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("terminal-header"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("terminal-header-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar appears when the header is narrower than the row's minimum width, 520 in the desktop
    // form and 350 in the compact one.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(m_scroll);
    // The scroll area keeps one holder; each form's row is made inside it, where it stays, so that
    // no row is moved (and styled again) on its way in or out.
    m_holder = new QWidget(m_scroll->viewport());
    auto *holding = new QVBoxLayout(m_holder);
    holding->setContentsMargins(0, 0, 0, 0);
    holding->setSpacing(0);
    m_scroll->setWidget(m_holder);
}

// Takes the present state and does the least work that shows it: nothing for equal inputs,
// showState for live values, rebuild for the rest. The first call always rebuilds.
void TerminalHeader::setInputs(const TerminalHeaderInputs &inputs)
{
    if (m_built && inputs == m_in)
        return;
    // Must be worked out before m_in is overwritten, since it compares the old inputs with the
    // new.
    const bool sameRow = m_built && sameLayout(m_in, inputs);
    m_in = inputs;
    if (sameRow) {
        showState();
        return;
    }
    rebuild();
}

// Tells whether the present row can serve the new inputs. It compares what rebuild writes into the
// row for good; price, held alerts, focus, studio and dock visibility are left to showState. An
// input newly read in rebuild must be added here, or the row keeps its old value.
bool TerminalHeader::sameLayout(const TerminalHeaderInputs &a, const TerminalHeaderInputs &b)
{
    // Widths are compared by form only: 850 to 1000 keeps the row, while 790 to 810 changes it.
    // The compact height is read by the classic form alone, so elsewhere a change of it costs no
    // rebuild.
    const TerminalHeaderForm form = terminalHeaderForm(a.width, a.identity);
    return form == terminalHeaderForm(b.width, b.identity) && a.identity == b.identity
        && (form != TerminalHeaderForm::classic || a.compactHeight == b.compactHeight) && a.sample == b.sample
        && a.instrument == b.instrument && a.timeframe == b.timeframe && a.browsingHistory == b.browsingHistory
        && a.historyDate == b.historyDate && a.studioOffered == b.studioOffered;
}

// Writes the live values into the present row. The forms hold different elements, so each one is
// tested before use and skipped when absent.
void TerminalHeader::showState()
{
    if (m_price)
        m_price->setText(priceText());
    if (m_heldDot)
        m_heldDot->setVisible(m_in.alertsHeld);
    // The buttons change only when what they show changed: a new price changes none of them.
    const std::tuple<bool, bool, bool> shown(m_in.shellFocus, m_in.studioVisible, m_in.tradeDockVisible);
    // rebuild resets m_buttonsShown, which then equals no tuple, so a new row always gets its tips
    // and icons here.
    if (m_buttonsShown == shown)
        return;
    m_buttonsShown = shown;
    const bool dockShown = m_in.tradeDockVisible;
    const DezTheme &theme = dezThemeOf(this);
    if (QWidget *ticket = element(QStringLiteral("terminal-order-ticket"))) {
        // Chart focus wins over the dock state: while it is on, the tip offers the way back to the
        // workspace.
        ticket->setToolTip(m_in.shellFocus ? QStringLiteral("Show trading workspace")
                                           : (dockShown ? QStringLiteral("Hide order ticket")
                                                        : QStringLiteral("Show order ticket")));
    }
    // The classic form has a push button under this name, marked by its background; the compact
    // form has an icon button, marked by its tip alone.
    QWidget *quick = element(QStringLiteral("terminal-quick-trade"));
    if (auto *button = qobject_cast<QPushButton *>(quick)) {
        button->setFlat(!dockShown);
        button->setStyleSheet(dockShown ? QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; }")
                                              .arg(theme.primary().lighter(185).name())
                                        : QString());
    } else if (quick) {
        quick->setToolTip(dockShown ? QStringLiteral("Hide Quick Trade") : QStringLiteral("Show Quick Trade"));
    }
    if (auto *focus = qobject_cast<QToolButton *>(element(QStringLiteral("terminal-focus")))) {
        focus->setIcon(glyphIcon(m_in.shellFocus ? kFocusExitGlyph : kFocusGlyph, 17, theme.textColour(), IconFont::material));
        focus->setToolTip(m_in.shellFocus ? QStringLiteral("Exit chart focus \u00B7 Esc") : QStringLiteral("Focus chart"));
    }
    if (auto *studio = qobject_cast<QToolButton *>(element(QStringLiteral("terminal-studio-toggle")))) {
        // rebuild makes this button without icon or tip; both come from here.
        studio->setIcon(glyphIcon(kStudioGlyph, 18, m_in.studioVisible ? theme.primary() : theme.textColour(),
                                  IconFont::material));
        studio->setToolTip(m_in.studioVisible ? QStringLiteral("Hide Order Flow Studio \u00B7 Ctrl Shift O")
                                              : QStringLiteral("Show Order Flow Studio beside the chart \u00B7 Ctrl Shift O"));
    }
}

QString TerminalHeader::priceText() const
{
    return terminalPriceText(m_in.instrument, m_in.price);
}

QWidget *TerminalHeader::element(const QString &name) const
{
    if (!m_content)
        return nullptr;
    // findChild searches descendants only, so the row itself is tested first.
    if (m_content->objectName() == name)
        return m_content;
    return m_content->findChild<QWidget *>(name);
}

void TerminalHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // m_builtWidth is the header's width at the last rebuild. Going from 880 to 950 crosses from
    // band 1 to band 2 and rebuilds; 950 to 1200 does not.
    if (m_built && m_form == TerminalHeaderForm::desktop && widthBand(event->size().width()) != widthBand(m_builtWidth))
        rebuild();
}

// Builds the button that names the instrument and lists the choices. Compact gives the pair on one
// line; otherwise the market's name follows on a second. A width of 0 leaves the size to the
// layout.
QToolButton *TerminalHeader::instrumentPicker(int width, bool compact, QWidget *parent)
{
    std::function<void(const QString &)> select = m_actions.selectInstrument;
    // The list is made when the member first opens it, ticking the instrument shown then.
    auto *picker = new NativeMenuButton([compact, select, instrument = m_in.instrument](QMenu *menu) {
        menu->setObjectName(QStringLiteral("terminal-instrument-entries"));
        for (const QString &code : terminalInstruments()) {
            const MarketIdentity item = marketIdentity(code);
            QAction *action = menu->addAction(compact ? item.pair : item.pair + QStringLiteral(" \u00B7 ") + item.name);
            action->setData(code);
            action->setCheckable(true);
            action->setChecked(code == instrument);
            QObject::connect(action, &QAction::triggered, menu, [select, code] {
                if (select)
                    select(code);
            });
        }
    }, parent);
    picker->setObjectName(QStringLiteral("terminal-instrument"));
    picker->setAutoRaise(true);
    const MarketIdentity market = marketIdentity(m_in.instrument);
    picker->setText(compact ? market.pair : market.pair + u'\n' + market.name);
    picker->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (width > 0)
        picker->setFixedWidth(width);
    QFont face = picker->font();
    face.setPointSizeF(compact ? 13 : 14);
    face.setBold(true);
    picker->setFont(face);
    return picker;
}

// Makes a row button with a fixed icon. The tip may be empty where showState sets it later.
QToolButton *TerminalHeader::iconButton(const QString &name, char32_t glyph, int size, const QString &tip,
                                        std::function<void()> press, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setIcon(glyphIcon(glyph, size, dezThemeOf(this).textColour(), IconFont::material));
    pressable(button, std::move(press), size);
    return button;
}

void TerminalHeader::pressable(QToolButton *button, std::function<void()> press, int iconSize)
{
    button->setAutoRaise(true);
    button->setIconSize(QSize(iconSize, iconSize));
    // The callback is copied into the connection, which goes with the button when its row is
    // deleted.
    connect(button, &QToolButton::clicked, this, [press] {
        if (press)
            press();
    });
}

// Builds the bell with its dot. The dot is a child of the bell and so goes with the row, which is
// why rebuild clears m_heldDot before a new row is made.
QWidget *TerminalHeader::alertsButton(QWidget *parent)
{
    QToolButton *bell = iconButton(QStringLiteral("terminal-chart-alerts"), kBellGlyph, 17, QStringLiteral("Chart alerts"),
                                   m_actions.alerts, parent);
    // Shown while at least one enabled rule is held back by the server.
    m_heldDot = new QWidget(bell);
    m_heldDot->setObjectName(QStringLiteral("chart-alerts-held"));
    m_heldDot->setFixedSize(7, 7);
    m_heldDot->setAttribute(Qt::WA_StyledBackground);
    m_heldDot->setStyleSheet(QStringLiteral("background: #E5484D; border-radius: 3px;"));
    m_heldDot->move(18, 4);
    m_heldDot->setVisible(m_in.alertsHeld);
    return bell;
}

// Returns the label without storing it; the caller sets m_price, through which showState writes
// later prices.
DezText *TerminalHeader::priceLabel(int points, bool bold, QWidget *parent)
{
    auto *price = new DezText(priceText(), TextStyle{double(points), bold ? 700 : 600}, parent);
    price->setObjectName(QStringLiteral("terminal-price"));
    price->setFit(DezText::Fit::elide); // one line
    return price;
}

// Makes the whole row anew from m_in, then swaps it for the old one. The new row is laid out
// before the old one is hidden, and showState fills in the live values at the end.
void TerminalHeader::rebuild()
{
    m_built = true;
    m_form = terminalHeaderForm(m_in.width, m_in.identity);
    // Form and width are recorded before setFixedHeight, which can deliver a resize event at once;
    // resizeEvent then sees an unchanged band and does not start a second rebuild inside this one.
    m_builtWidth = width();
    auto *content = new QWidget(m_holder);
    content->setObjectName(QStringLiteral("terminal-header-row"));
    // The old row's label and dot are about to be deleted. The pointers are cleared here because a
    // form may not set both again: only the desktop form has the dot.
    m_price = nullptr;
    m_heldDot = nullptr;
    m_buttonsShown.reset();

    if (m_form == TerminalHeaderForm::desktop) {
        setFixedHeight(m_in.identity ? 44 : 48);
        content->setMinimumWidth(520);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(4);
        row->addWidget(instrumentPicker(180, true, content));
        // An input width of 1000 with a header only 880 wide is still the desktop form, but in
        // band 1, so the row gets the timeframe menu in place of the separate buttons.
        if (m_in.identity && widthBand(width()) == 2) {
            auto *group = new QWidget(content);
            group->setObjectName(QStringLiteral("terminal-timeframes"));
            group->setAttribute(Qt::WA_StyledBackground);
            const DezTheme &theme = dezThemeOf(this);
            group->setStyleSheet(QStringLiteral("#terminal-timeframes { background: %1; border-radius: 9px; }")
                                     .arg(argb(theme.scheme.surfaceContainerHighest).name()));
            auto *buttons = new QHBoxLayout(group);
            buttons->setContentsMargins(3, 3, 3, 3);
            buttons->setSpacing(0);
            std::function<void(const QString &)> frame = m_actions.frame;
            for (const TerminalTimeframe &entry : terminalHeaderTimeframes()) {
                auto *button = new QPushButton(entry.label, group);
                button->setObjectName(QStringLiteral("terminal-frame-") + entry.code);
                button->setFixedSize(34, 32);
                button->setCheckable(true);
                button->setChecked(entry.code == m_in.timeframe);
                const bool current = entry.code == m_in.timeframe;
                button->setStyleSheet(
                    QStringLiteral("QPushButton { font-size: 11pt; border: none; border-radius: 7px; background: %1; color: %2; }")
                        .arg(current ? argb(theme.scheme.primaryContainer).name() : QStringLiteral("transparent"),
                             current ? argb(theme.scheme.onPrimaryContainer).name() : theme.textColour().name()));
                const QString code = entry.code;
                connect(button, &QPushButton::clicked, this, [frame, code] {
                    if (frame)
                        frame(code);
                });
                buttons->addWidget(button);
            }
            buttons->addWidget(terminalTimeframeMenu(m_in.timeframe, m_actions, group));
            row->addWidget(group);
        } else if (m_in.identity) {
            // Without identity the desktop row has no choice of timeframe at all.
            row->addWidget(terminalTimeframeMenu(m_in.timeframe, m_actions, content));
        }
        row->addSpacing(16);
        m_price = priceLabel(18, false, content);
        m_price->setToolTip(m_in.sample ? QStringLiteral("Sample chart \u00B7 No live prices")
                                        : QStringLiteral("OANDA chart price \u00B7 broker execution quote is in the order ticket"));
        row->addWidget(m_price, 1);
        // Their tips and icons follow the inputs (showState).
        if (m_in.studioOffered) {
            auto *studio = new QToolButton(content);
            studio->setObjectName(QStringLiteral("terminal-studio-toggle"));
            pressable(studio, m_actions.studio, 18);
            row->addWidget(studio);
        }
        row->addWidget(alertsButton(content));
        // The tip is left empty for showState, since it depends on focus and dock.
        row->addWidget(iconButton(QStringLiteral("terminal-order-ticket"), kTicketGlyph, 17, QString(),
                                  m_actions.toggleTrade, content));
        if (m_in.identity) {
            row->addWidget(terminalOptionsMenu(m_actions, content));
        } else {
            auto *focus = new QToolButton(content);
            focus->setObjectName(QStringLiteral("terminal-focus"));
            pressable(focus, m_actions.fullChart, 17);
            row->addWidget(focus);
        }
    } else if (m_form == TerminalHeaderForm::classic) {
        // The other forms fix the height. Both limits are released here, or the two rows would
        // stay squeezed into the 44 or 48 px of an earlier form.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(14, 4, 4, 4);
        rows->setSpacing(2);
        auto *first = new QHBoxLayout;
        first->setSpacing(0);
        QToolButton *picker = instrumentPicker(0, m_in.compactHeight, content);
        picker->setMinimumHeight(64);
        first->addWidget(picker, 5);
        first->addSpacing(12);
        auto *priceColumn = new QVBoxLayout;
        priceColumn->setSpacing(0);
        m_price = priceLabel(m_in.compactHeight ? 20 : 24, true, content);
        m_price->setLetterSpacing(-0.7);
        m_price->setFit(DezText::Fit::shrink); // a long price is scaled down to its column
        m_price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        priceColumn->addWidget(m_price);
        auto *caption = new DezText(QStringLiteral("CHART PRICE"), TextRole::bodySmall, content);
        caption->setObjectName(QStringLiteral("terminal-price-caption"));
        caption->setSize(10);
        caption->setMuted(true);
        caption->setAlignment(Qt::AlignRight);
        priceColumn->addWidget(caption);
        first->addLayout(priceColumn, 4);
        first->addWidget(terminalOptionsMenu(m_actions, content));
        rows->addLayout(first);
        auto *second = new QHBoxLayout;
        // A sample chart outranks history, and history without a date keeps this default line.
        QString source = QStringLiteral("OANDA analysis \u00B7 Last available candle");
        if (m_in.sample)
            source = QStringLiteral("Sample chart \u00B7 No live prices");
        else if (m_in.browsingHistory && !m_in.historyDate.isEmpty())
            source = QStringLiteral("OANDA history \u00B7 ") + m_in.historyDate;
        auto *line = new DezText(source, TextRole::bodySmall, content);
        line->setObjectName(QStringLiteral("terminal-source"));
        line->setSize(10);
        line->setMuted(true);
        second->addWidget(line, 1);
        // A push button, unlike in the compact form; showState tells the two apart by this type.
        auto *quick = new QPushButton(QStringLiteral("Quick Trade"), content);
        quick->setObjectName(QStringLiteral("terminal-quick-trade"));
        quick->setIcon(glyphIcon(kQuickGlyph, 16, dezThemeOf(this).primary(), IconFont::material));
        quick->setMinimumSize(100, 44);
        QFont face = quick->font();
        face.setPointSizeF(11);
        quick->setFont(face);
        std::function<void()> toggle = m_actions.toggleTrade;
        connect(quick, &QPushButton::clicked, this, [toggle] {
            if (toggle)
                toggle();
        });
        second->addWidget(quick);
        rows->addLayout(second);
    } else {
        setFixedHeight(44);
        content->setMinimumWidth(350);
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(4);
        QToolButton *picker = instrumentPicker(116, true, content);
        row->addWidget(picker);
        row->addWidget(terminalTimeframeMenu(m_in.timeframe, m_actions, content));
        m_price = priceLabel(14, false, content);
        m_price->setToolTip(QStringLiteral("OANDA analysis price \u00B7 broker execution quote is in the order ticket"));
        row->addWidget(m_price, 1);
        row->addWidget(iconButton(QStringLiteral("terminal-quick-trade"), kQuickGlyph, 16, QString(),
                                  m_actions.toggleTrade, content));
        row->addWidget(terminalOptionsMenu(m_actions, content));
    }
    // The old row goes once this turn is over (a press of one of its buttons may have led here).
    if (m_content) {
        // Deletion waits for the event loop, so the old row is hidden now to keep the two from
        // showing together.
        m_content->hide();
        // The name is cleared so that a search for terminal-header-row finds the new row and not
        // the one going away.
        m_content->setObjectName(QString());
        m_content->deleteLater();
    }
    m_holder->layout()->addWidget(content);
    content->show();
    // Has to precede showState, which looks up its buttons inside m_content.
    m_content = content;
    showState();
}

} // namespace dez

#include "moc_terminal_header.cpp"
