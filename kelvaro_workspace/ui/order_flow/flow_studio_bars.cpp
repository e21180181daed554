/*
 * Builds and updates the two toolbar rows above the order-flow chart. The constructor creates the
 * lasting pieces once; after that arrange() only moves them between the rows for phone or desktop,
 * restyle() colours them when the theme changes, and refresh() runs these steps in order before
 * refreshRest() copies the controller's state into captions, checks and visibility. The three
 * menus are filled each time they open, from lists built by free functions out of the current
 * settings. A choice goes back through the controller, by a direct call or by writing its settings
 * and then calling changed(), and callbacks test the controller first because the bars also work
 * without one.
 */
#include "kelvaro_workspace/ui/order_flow/flow_studio_bars.h"

#include "kelvaro_workspace/core/order_flow/flow_readers.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/kit/desktop_workspace_scope.h"
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace dez::flow {

namespace {
constexpr quint32 kStudioAccent = 0xFF8157C8;
constexpr char32_t kStudioBackGlyph = 0xE5CB;       // chevron_left
constexpr char32_t kStudioBarsGlyph = 0xE01D;       // equalizer
constexpr char32_t kStudioLatestGlyph = 0xE569;     // near_me
constexpr char32_t kStudioFullGlyph = 0xE5D0;       // fullscreen
constexpr char32_t kStudioFullExitGlyph = 0xE5D1;   // fullscreen_exit
constexpr char32_t kStudioHelpGlyph = 0xE8FD;       // help_outline
constexpr char32_t kStudioTuneGlyph = 0xE429;       // tune
constexpr char32_t kStudioCloseGlyph = 0xE5CD;      // close
constexpr char32_t kStudioLayersGlyph = 0xE53B;     // layers

// A view-menu entry: a title over its sentence, 48 px high, that chooses on release.
class ViewEntryWidget : public QWidget {
public:
    // The object name, such as flow-view-hunt, is also the selector of the style sheet below,
    // which keeps the tint on the entry itself and off its two labels.
    ViewEntryWidget(const FlowViewEntry &entry, bool current, QAction *action, const DezTheme &theme)
        : m_action(action)
    {
        setObjectName(QStringLiteral("flow-view-") + entry.name.toLower());
        // A plain QWidget subclass paints no style sheet background unless this attribute is set.
        setAttribute(Qt::WA_StyledBackground);
        setMinimumHeight(48);
        setMouseTracking(true);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 6, 14, 6);
        column->setSpacing(1);
        auto *title = new QLabel(entry.name);
        title->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;color:%1;").arg(theme.textColour().name()));
        auto *sentence = new QLabel(entry.description);
        sentence->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(theme.mutedColour().name()));
        column->addWidget(title);
        column->addWidget(sentence);
        // The current view gets a faint tint; the others use the same rule with zero opacity.
        const QColor tint = withOpacity(theme.primary(), current ? 0.14 : 0.0);
        setStyleSheet(QStringLiteral("QWidget#%1{background:rgba(%2,%3,%4,%5);}")
                          .arg(objectName())
                          .arg(tint.red())
                          .arg(tint.green())
                          .arg(tint.blue())
                          .arg(tint.alphaF()));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release outside the entry does nothing, so dragging away before letting go cancels the
        // choice.
        if (rect().contains(event->position().toPoint())) {
            // The menu closes first: the choice rebuilds the page.
            for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                // Climbs to the nearest menu, however many containers lie between it and the
                // entry.
                if (auto *menu = qobject_cast<QMenu *>(w)) {
                    menu->close();
                    break;
                }
            }
            // This emits triggered(), to which fillViewMenu() has connected the actual change of
            // view.
            m_action->trigger();
        }
    }

private:
    QPointer<QAction> m_action;
};

// The first arg() call fills %1 and %2 together, and the next three fill %3 to %5 in turn. Each
// accent part appears twice in the text and both places are replaced, so the calls have to keep
// this order.
QString chipStyle(const DezTheme &theme)
{
    const QColor accent = theme.primary();
    return QStringLiteral("QPushButton{font-size:12px;padding:3px 9px;border-radius:8px;border:1px solid %1;"
                          "background:transparent;color:%2;}"
                          "QPushButton:checked{background:rgba(%3,%4,%5,0.18);border-color:rgba(%3,%4,%5,0.6);"
                          "font-weight:600;}")
        .arg(theme.outlineColour().name(), theme.textColour().name())
        .arg(accent.red())
        .arg(accent.green())
        .arg(accent.blue());
}
} // namespace

// Milliseconds, from one second to four hours. The constructor makes one chip per entry in this
// order and refreshRest() pairs chips and entries by index, so the two lists must stay parallel.
const QList<qint64> FlowStudioBars::kTimeframes{1000,   5000,   10000,   15000,   30000,  60000,
                                                300000, 900000, 1800000, 3600000, 14400000};

// Each entry carries the tick as it is now and a setter that receives the settings when it is
// called. The entries hold no pointer to the settings, so a menu can keep copies of them.
QList<FlowOverlaySwitch> flowOverlaySwitches(const FlowSettings &s)
{
    QList<FlowOverlaySwitch> entries;
    // The setups entry is offered only while hunts are on; leaving it out does not change the
    // stored setups value.
    if (s.hunt)
        entries.append({QStringLiteral("Setups after a hunt (test)"), s.setups, [](FlowSettings &t, bool v) { t.setups = v; }});
    entries.append({QStringLiteral("Liquidity walls and book"), s.walls, [](FlowSettings &t, bool v) { t.walls = v; }});
    entries.append({QStringLiteral("Trade bubbles"), s.bubbles, [](FlowSettings &t, bool v) { t.bubbles = v; }});
    // Ticked only for "large"; choosing it while ticked shows every bubble again.
    entries.append({QStringLiteral("Large bubbles only"), s.bubbleFilter == u"large", [](FlowSettings &t, bool v) {
                        t.bubbleFilter = v ? QStringLiteral("large") : QStringLiteral("all");
                    }});
    entries.append({QStringLiteral("Volume profile on the chart"), s.volumeProfile,
                    [](FlowSettings &t, bool v) { t.volumeProfile = v; }});
    entries.append({QStringLiteral("Profile POC and value area"), s.profileLines,
                    [](FlowSettings &t, bool v) { t.profileLines = v; }});
    entries.append({QStringLiteral("Session VWAP and bands"), s.vwap, [](FlowSettings &t, bool v) { t.vwap = v; }});
    entries.append({QStringLiteral("Session and prior-day levels"), s.sessionLevels,
                    [](FlowSettings &t, bool v) { t.sessionLevels = v; }});
    // The closing true is the entry's server field, which fillOverlaysMenu() hands to changed()
    // after the setter has run.
    entries.append({QStringLiteral("Strong zones"), s.strongLevels, [](FlowSettings &t, bool v) { t.strongLevels = v; }, true});
    entries.append({QStringLiteral("Stacked-imbalance zones"), s.zones, [](FlowSettings &t, bool v) { t.zones = v; }});
    entries.append({QStringLiteral("Untested bar POCs"), s.nakedPoc, [](FlowSettings &t, bool v) { t.nakedPoc = v; }});
    return entries;
}

// The actions write straight into the caller's settings through a pointer, so those settings must
// outlive the returned items. An action flips the value it finds when it runs, not the tick stored
// beside it.
QList<FlowPanelItem> flowPanelItems(FlowSettings &settings, bool phone, std::function<void()> multi)
{
    FlowSettings *s = &settings;
    QList<FlowPanelItem> items;
    // The ladder and the tape panel are not offered on a phone.
    if (!phone) {
        items.append({QStringLiteral("Depth ladder"), s->ladder, [s] { s->ladder = !s->ladder; }});
        items.append({QStringLiteral("Levels, big trades and tape"), s->tape, [s] { s->tape = !s->tape; }});
    }
    items.append({QStringLiteral("Cumulative delta"), s->cvd, [s] { s->cvd = !s->cvd; }});
    items.append({QStringLiteral("Book imbalance"), s->imbalance, [s] { s->imbalance = !s->imbalance; }});
    // Multi-chart needs a desktop layout and a callback from the page. Its action is that callback
    // and not a flip of triptych, so the page decides how the change happens.
    if (!phone && multi) {
        items.append({QStringLiteral("Multi-chart"), s->triptych, std::move(multi)});
        // Linking is listed only while several charts are shown.
        if (s->triptych)
            items.append({QStringLiteral("Link time and cursor"), s->linked, [s] { s->linked = !s->linked; }});
    }
    return items;
}

// The name does more than label the entry: it is compared with settings().view(), passed to
// applyView() and lowercased into the object name. Changing one therefore has to match what the
// controller accepts. The list is built at the first call and shared afterwards.
const QList<FlowViewEntry> &flowViewEntries()
{
    static const QList<FlowViewEntry> entries{
        {QStringLiteral("Hunt"), QStringLiteral("Stop zones, hunts, big trades and the lasting walls")},
        {QStringLiteral("Simple"), QStringLiteral("Heatmap, liquidity walls and large trades only")},
        {QStringLiteral("Scalper"), QStringLiteral("Adds levels, the depth ladder, big trades and the tape")},
        {QStringLiteral("Full"), QStringLiteral("Footprint numbers over the heatmap, every panel")},
    };
    return entries;
}

// Creates the pieces and their connections but places only the rows themselves. The first
// refresh() has to follow before the bars are laid out and show the controller's state.
FlowStudioBars::FlowStudioBars(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("flow-bars"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Stores the new row and its layout through the two references, so one call sets both members.
    // The row's object name is used again as the selector in restyle().
    const auto row = [&](QWidget *&holder, QHBoxLayout *&layout, const QString &name) {
        holder = new QWidget;
        holder->setObjectName(name);
        holder->setAttribute(Qt::WA_StyledBackground);
        holder->setFixedHeight(44);
        layout = new QHBoxLayout(holder);
        layout->setSpacing(0);
        column->addWidget(holder);
    };
    row(m_titleRow, m_title, QStringLiteral("flow-title-bar"));
    row(m_chartRow, m_chart, QStringLiteral("flow-chart-bar"));

    // The chips scroll inside the second row because they can be wider than the window. Both
    // scroll bars stay off, and the resizable setting lets a short chip row grow to the full
    // viewport.
    m_scroll = new QScrollArea(m_chartRow);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("flow-chips"));
    m_chips = new QHBoxLayout(chips);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(4);
    m_scroll->setWidget(chips);
    // QScrollArea::setWidget() switches on the background fill of its widget, so this has to come
    // after that call or the chips would cover the row's own background.
    m_scroll->viewport()->setAutoFillBackground(false);
    chips->setAutoFillBackground(false);

    m_back = iconButton(QStringLiteral("Back"), kStudioBackGlyph, QStringLiteral("flow-back"));
    // The callback is looked up at the click, so setActions() can replace it later without a new
    // connection.
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_actions.back)
            m_actions.back();
    });
    m_glyph = new QLabel;
    m_glyph->setObjectName(QStringLiteral("flow-title-glyph"));
    m_glyph->setText(glyphText(kStudioBarsGlyph));
    m_titleText = new QLabel(QStringLiteral("Order Flow Studio"), m_titleRow);
    m_titleText->setObjectName(QStringLiteral("flow-title"));
    // One of the two leads the title; the other waits hidden in the bar.
    m_back->setParent(m_titleRow);
    m_glyph->setParent(m_titleRow);
    m_back->hide();
    m_glyph->hide();
    m_subtitle = new QLabel(m_titleRow);
    m_subtitle->setObjectName(QStringLiteral("flow-subtitle"));
    // With an ignored width the subtitle never asks for room of its own. It takes what the title
    // row has left, and elideTitle() cuts the text to fit.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The caption is a placeholder until refreshRest() writes the name of the current view.
    m_view = menuButton(QStringLiteral("Hunt view"), QStringLiteral("Choose a view"), QStringLiteral("flow-view-menu"));
    // Filling the menu just before it opens makes its ticks follow the settings of that moment,
    // whatever changed them.
    connect(m_view->menu(), &QMenu::aboutToShow, this, [this] { fillViewMenu(m_view->menu()); });
    m_overlays = menuButton(QStringLiteral("Overlays"), QStringLiteral("Chart overlays"), QStringLiteral("flow-overlays-menu"));
    connect(m_overlays->menu(), &QMenu::aboutToShow, this, [this] { fillOverlaysMenu(m_overlays->menu()); });
    m_panels = menuButton(QStringLiteral("Panels"), QStringLiteral("Panels"), QStringLiteral("flow-panels-menu"));
    connect(m_panels->menu(), &QMenu::aboutToShow, this, [this] { fillPanelsMenu(m_panels->menu()); });

    m_live = new QPushButton;
    m_live->setObjectName(QStringLiteral("flow-live"));
    m_live->setFlat(true);
    connect(m_live, &QPushButton::clicked, this, [this] {
        if (m_controller)
            m_controller->live();
    });
    m_fullScreen = iconButton(QStringLiteral("Full screen"), kStudioFullGlyph, QStringLiteral("flow-full-screen"));
    // The workspace is looked up again at the click, since the bars may have been moved to another
    // parent.
    connect(m_fullScreen, &QToolButton::clicked, this, [this] {
        if (DesktopWorkspaceScope *s = scope())
            s->toggleFocus();
    });
    m_help = iconButton(QStringLiteral("How to read this chart"), kStudioHelpGlyph, QStringLiteral("flow-help"));
    connect(m_help, &QToolButton::clicked, this, [this] {
        if (m_actions.help)
            m_actions.help();
    });
    m_settings = iconButton(QStringLiteral("Workspace settings"), kStudioTuneGlyph, QStringLiteral("flow-settings"));
    connect(m_settings, &QToolButton::clicked, this, [this] {
        if (m_actions.settings)
            m_actions.settings();
    });
    m_close = iconButton(QStringLiteral("Close Studio pane"), kStudioCloseGlyph, QStringLiteral("flow-close"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    // Every piece belongs to a bar from the start, also while its layout leaves it out.
    for (QWidget *piece : std::initializer_list<QWidget *>{m_view, m_panels, m_live, m_fullScreen, m_help, m_settings, m_close})
        piece->setParent(m_titleRow);
    // Overlays starts in the chart row, where the desktop layout keeps it; on a phone arrange()
    // moves it in among the chips.
    m_overlays->setParent(m_chartRow);
    m_levels = new QPushButton(QStringLiteral("Strong levels"), m_chartRow);
    m_levels->setObjectName(QStringLiteral("flow-strong-levels"));
    m_levels->setFlat(true);
    connect(m_levels, &QPushButton::clicked, this, [this] {
        // The sheet has nothing to show before the first snapshot.
        if (m_actions.levels && m_controller && m_controller->snapshot())
            m_actions.levels();
    });

    // The second text of each pair is the value stored in settings().mode and also the end of the
    // chip's object name. refreshRest() compares the two to find the checked chip.
    const QList<std::pair<QString, QString>> modes{{QStringLiteral("Footprint"), QStringLiteral("footprint")},
                                                   {QStringLiteral("Heatmap"), QStringLiteral("heatmap")},
                                                   {QStringLiteral("Combined"), QStringLiteral("combined")}};
    for (const auto &choice : modes) {
        const QString mode = choice.second;
        auto *chip = new QPushButton(choice.first, m_scroll->widget());
        chip->setObjectName(QStringLiteral("flow-mode-") + mode);
        // A click flips the chip's own check, and refreshRest() later sets it from the settings.
        // This is what keeps a single mode checked, as the chips form no button group.
        chip->setCheckable(true);
        connect(chip, &QPushButton::clicked, this, [this, mode] {
            if (!m_controller)
                return;
            // The mode is drawn here only: no new view from the server.
            m_controller->settings().mode = mode;
            m_controller->changed(false);
        });
        m_modeChips.append(chip);
    }
    for (qint64 ms : kTimeframes) {
        auto *chip = new QPushButton(flowTf(ms), m_scroll->widget());
        chip->setObjectName(QStringLiteral("flow-timeframe-") + flowTf(ms));
        chip->setCheckable(true);
        // Unlike the mode, the timeframe goes through a controller method and is not written into
        // the settings here.
        connect(chip, &QPushButton::clicked, this, [this, ms] {
            if (m_controller)
                m_controller->setTimeframe(ms);
        });
        m_timeframeChips.append(chip);
    }
}

// Stores the callbacks without touching the layout or visibility, so the effect shows at the next
// refresh(). There a missing callback hides its button.
void FlowStudioBars::setActions(Actions actions)
{
    // Only the back button changes where the pieces stand.
    if (bool(actions.back) != bool(m_actions.back))
        m_arrangedPhone.reset();
    m_actions = std::move(actions);
}

// Searches for the surrounding workspace on each call and moves the connection when the result
// differs, so an old workspace no longer refreshes these bars. Returns null when there is none.
// The refresh it triggers comes back here, finds the same workspace and connects nothing more.
DesktopWorkspaceScope *FlowStudioBars::scope()
{
    DesktopWorkspaceScope *found = DesktopWorkspaceScope::maybeOf(this);
    if (found != m_scope) {
        if (m_scope)
            disconnect(m_scope, nullptr, this, nullptr);
        m_scope = found;
        if (m_scope)
            connect(m_scope, &DesktopWorkspaceScope::changed, this, [this] { refresh(m_phone); });
    }
    return m_scope;
}

bool FlowStudioBars::event(QEvent *event)
{
    // The pieces are styled as the bars are polished, before their own polish comes: a style sheet
    // set on a polished piece polishes it once more.
    if (event->type() == QEvent::Polish) {
        const DezTheme &theme = dezThemeOf(this);
        // refresh() makes the same test, so whichever runs first does the styling and the other
        // skips it.
        if (m_styledDark != theme.dark)
            restyle(theme);
    }
    return QWidget::event(event);
}

void FlowStudioBars::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh(m_phone); // the scope may have changed while hidden
}

// The subtitle was cut for the previous width. It has to be cut anew from the full text, also when
// the bar grows and more of it fits.
void FlowStudioBars::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

// The button shows only a picture, so the label serves as both tooltip and accessible name.
QToolButton *FlowStudioBars::iconButton(const QString &label, char32_t glyph, const QString &key)
{
    auto *button = new QToolButton;
    if (!key.isEmpty())
        button->setObjectName(key);
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setFixedSize(38, 38);
    button->setAutoRaise(true);
    // The glyph is stored and not drawn, because its colour depends on the theme. restyle() reads
    // the property and makes the icon, so a new icon button has to join the list there.
    button->setProperty("glyph", uint(glyph));
    return button;
}

// The menu belongs to its button and starts empty; the constructor connects the function that
// fills it.
QToolButton *FlowStudioBars::menuButton(const QString &caption, const QString &tooltip, const QString &key)
{
    auto *button = new FlowMenuButton;
    button->setObjectName(key);
    button->setToolTip(tooltip);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(button);
    kitTallMenu(menu);
    button->setMenu(menu);
    setMenuCaption(button, caption);
    return button;
}

// The cast is unchecked, so only buttons made by menuButton() may be passed in.
void FlowStudioBars::setMenuCaption(QToolButton *button, const QString &caption)
{
    static_cast<FlowMenuButton *>(button)->setLabel(caption);
    button->setProperty("caption", caption);
}

// A 1 px line at x = 8 in a 17 px box leaves 8 px free on either side. arrange() recognises
// separators by this object name when it removes them.
QWidget *FlowStudioBars::separator(QWidget *bar)
{
    auto *rule = new QWidget;
    rule->setObjectName(QStringLiteral("flow-separator"));
    rule->setParent(bar);
    rule->setFixedSize(17, 20);
    rule->setAttribute(Qt::WA_StyledBackground);
    auto *line = new QWidget(rule);
    line->setGeometry(8, 0, 1, 20);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(dezThemeOf(this).outlineColour().name()));
    return rule;
}

// Empties the three layouts and fills them again for the given form. Placement also depends on
// whether a back action exists, which is why setActions() can force another run.
void FlowStudioBars::arrange(bool phone)
{
    // The bars' pieces stay; only where they stand changes with the layout.
    for (QHBoxLayout *layout : {m_title, m_chips, m_chart}) {
        // takeAt() hands over the layout item, which has to be deleted here. Deleting it leaves
        // its widget alive, so the lasting pieces can be added again, while separators are made
        // anew each time and the old ones must go.
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *w = item->widget(); w && w->objectName() == u"flow-separator")
                w->deleteLater();
            delete item;
        }
    }
    const bool canBack = bool(m_actions.back);
    // The back button needs just 2 px before it; the bare glyph gets 12 px on a phone and 14 px on
    // the desktop.
    m_title->setContentsMargins(canBack ? 2 : (phone ? 12 : 14), 0, 4, 0);
    if (canBack) {
        m_title->addWidget(m_back);
        m_title->addSpacing(2);
    } else {
        m_title->addWidget(m_glyph);
        m_title->addSpacing(8);
    }
    m_back->setVisible(canBack);
    m_glyph->setVisible(!canBack);
    m_title->addWidget(m_titleText);
    // The stretch gives the subtitle all spare width and pushes the buttons after it to the right
    // end.
    m_title->addWidget(m_subtitle, 1);
    // On a phone the view and panel menus go into the scrolling chip row instead, and the live and
    // full-screen buttons are not placed at all.
    if (!phone) {
        m_title->addWidget(m_view);
        m_title->addWidget(m_panels);
        m_title->addSpacing(4);
        m_title->addWidget(m_live);
        m_title->addSpacing(4);
        m_title->addWidget(m_fullScreen);
    }
    m_title->addWidget(m_help);
    m_title->addWidget(m_settings);
    m_title->addWidget(m_close);

    for (QPushButton *chip : std::as_const(m_modeChips))
        m_chips->addWidget(chip);
    m_chips->addWidget(separator(m_scroll->widget()));
    for (QPushButton *chip : std::as_const(m_timeframeChips))
        m_chips->addWidget(chip);
    if (phone) {
        m_chips->addWidget(separator(m_scroll->widget()));
        m_chips->addWidget(m_view);
        m_chips->addWidget(m_overlays);
        m_chips->addWidget(m_panels);
        m_chips->addWidget(m_levels);
    }
    // Takes up the spare width so that the chips stay together at the left.
    m_chips->addStretch(1);
    m_chart->setContentsMargins(10, 0, 4, 0);
    m_chart->addWidget(m_scroll, 1);
    // On the desktop these two stand outside the scroll area, so they stay in reach however far
    // the chips are scrolled.
    if (!phone) {
        m_chart->addWidget(separator(m_chartRow));
        m_chart->addWidget(m_overlays);
        m_chart->addWidget(m_levels);
    }
    // Outside any layout the button is still a child of the title row and would be drawn over it,
    // so it has to be hidden.
    m_live->setVisible(!phone);
    // Remembers the form just built, so refresh() leaves the layout alone until the form or the
    // back action changes.
    m_arrangedPhone = phone;
}

// Can be called at any time and repeatedly. Placement comes first, then styles, then the subtitle
// and the controller's state; the form is kept for the refreshes that the bars start themselves.
void FlowStudioBars::refresh(bool phone)
{
    m_phone = phone;
    // After the reset in setActions() the stored form is empty and equals neither true nor false,
    // so the pieces are arranged even if the form is the same as before.
    if (m_arrangedPhone != phone)
        arrange(phone);
    const DezTheme &theme = dezThemeOf(this);
    // Styles are set again only when the theme changed: the page refreshes the bars on every
    // notification, and a piece keeps its style wherever it stands.
    if (m_styledDark != theme.dark)
        restyle(theme);
    // The whole text is kept as a property because the label may show only part of it. The leading
    // spaces set it apart from the title.
    m_subtitle->setProperty("full", phone ? QStringLiteral("   Gold") : QStringLiteral("   Gold  ·  analysis only"));
    elideTitle();
    refreshRest(phone);
}

void FlowStudioBars::restyle(const DezTheme &theme)
{
    // Recorded before the pieces are styled, so a theme check reached in the meantime finds the
    // work already claimed.
    m_styledDark = theme.dark;
    const QString outline = theme.outlineColour().name();
    // The selector names the row itself, so the border is not inherited by the widgets inside it.
    for (QWidget *row : {m_titleRow, m_chartRow})
        row->setStyleSheet(QStringLiteral("#%1{border-bottom:1px solid %2;}").arg(row->objectName(), outline));
    const QColor ink = theme.textColour();
    // Icons are pictures in a fixed colour and must be drawn again for each theme. The full-screen
    // button gets its normal glyph here, and refreshRest() replaces it according to the
    // workspace's state.
    for (QToolButton *button : {m_back, m_fullScreen, m_help, m_settings, m_close}) {
        const char32_t glyph = char32_t(button->property("glyph").toUInt());
        button->setIcon(glyphIcon(glyph, 19, ink, IconFont::material));
        button->setIconSize(QSize(19, 19));
    }
    // Two pieces of style text are joined, the icon font at 19 px and the accent colour adapted to
    // the theme. Without the font rule the glyph's code would not show as its symbol.
    m_glyph->setStyleSheet(materialIconsFontRule(19) +
                           QStringLiteral("color:%1;").arg(dezTone(this, QColor::fromRgba(kStudioAccent)).name()));
    m_titleText->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;"));
    m_subtitle->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(theme.mutedColour().name()));
    // The indicator rule removes the menu arrow and the width reserved for it.
    const QString menuStyle =
        QStringLiteral("QToolButton{font-size:12px;font-weight:500;padding:4px 6px;color:%1;} "
                       "QToolButton::menu-indicator{image:none;width:0;}")
            .arg(ink.name());
    for (QToolButton *button : {m_view, m_overlays, m_panels})
        button->setStyleSheet(menuStyle);
    const QString chips = chipStyle(theme);
    for (QPushButton *chip : m_modeChips + m_timeframeChips)
        chip->setStyleSheet(chips);
    m_live->setIcon(glyphIcon(kStudioLatestGlyph, 14, theme.primary(), IconFont::material));
    m_levels->setIcon(glyphIcon(kStudioLayersGlyph, 15, theme.primary(), IconFont::material));
}

// Buttons whose action is missing are hidden, not disabled. This part needs no controller and runs
// before the check for one.
void FlowStudioBars::refreshRest(bool phone)
{
    const QColor ink = dezThemeOf(this).textColour();
    m_close->setVisible(bool(m_actions.close));
    m_help->setVisible(bool(m_actions.help));
    m_settings->setVisible(bool(m_actions.settings));
    m_levels->setVisible(bool(m_actions.levels));

    // Full screen belongs to the desktop workspace, never to the terminal's pane.
    DesktopWorkspaceScope *workspace = scope();
    // A close action marks the terminal's pane, so its presence hides the full-screen button even
    // when a workspace is found.
    m_fullScreen->setVisible(!phone && !m_actions.close && workspace);
    if (workspace) {
        const bool full = workspace->focused();
        m_fullScreen->setToolTip(full ? QStringLiteral("Exit full screen · Esc") : QStringLiteral("Full screen"));
        m_fullScreen->setIcon(glyphIcon(full ? kStudioFullExitGlyph : kStudioFullGlyph, 19, ink, IconFont::material));
    }

    // Without a controller the captions and checks keep their last values.
    if (!m_controller)
        return;
    const FlowSettings &settings = m_controller->settings();
    // While the chart is pinned to a time the button offers the way back; otherwise it names the
    // state the chart is already in.
    m_live->setText(m_controller->pinnedTo() ? QStringLiteral("Return to latest") : QStringLiteral("Follow latest"));
    setMenuCaption(m_view, settings.view() + QStringLiteral(" view"));
    for (QPushButton *chip : std::as_const(m_modeChips))
        chip->setChecked(chip->objectName() == QStringLiteral("flow-mode-") + settings.mode);
    // Chip and timeframe share an index. A timeframe that is not in the list leaves all of these
    // chips unchecked.
    for (qsizetype i = 0; i < m_timeframeChips.size(); ++i)
        m_timeframeChips.at(i)->setChecked(kTimeframes.at(i) == settings.timeframe);
}

// Starts from the stored full text and not from the label, because text already cut could not grow
// back. The tooltip shows the whole of it without the leading spaces, so on a phone it reads
// "Gold".
void FlowStudioBars::elideTitle()
{
    const QString full = m_subtitle->property("full").toString();
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(full, Qt::ElideRight, std::max(m_subtitle->width(), 0)));
    m_subtitle->setToolTip(full.trimmed());
}

void FlowStudioBars::fillViewMenu(QMenu *menu)
{
    // Clearing deletes the entries of the last opening, as the menu owns them, and their
    // connections go with them. Without a controller the menu stays empty.
    menu->clear();
    if (!m_controller)
        return;
    const QString current = m_controller->settings().view();
    const DezTheme &theme = dezThemeOf(this);
    for (const FlowViewEntry &entry : flowViewEntries()) {
        auto *action = new QWidgetAction(menu);
        action->setText(entry.name);
        // The action takes ownership of the entry widget, so both disappear at the next clear().
        action->setDefaultWidget(new ViewEntryWidget(entry, entry.name == current, action, theme));
        const QString name = entry.name;
        // The controller is tested again because it may have gone while the menu was open.
        connect(action, &QAction::triggered, this, [this, name] {
            if (m_controller)
                m_controller->applyView(name);
        });
        menu->addAction(action);
    }
}

void FlowStudioBars::fillOverlaysMenu(QMenu *menu)
{
    menu->clear();
    if (!m_controller)
        return;
    // The list is a temporary that the loop keeps alive, and each connection copies its entry, so
    // the setters still exist when the user chooses.
    for (const FlowOverlaySwitch &entry : flowOverlaySwitches(m_controller->settings())) {
        QAction *action = menu->addAction(entry.label);
        action->setCheckable(true);
        action->setChecked(entry.ticked);
        connect(action, &QAction::triggered, this, [this, entry] {
            if (!m_controller)
                return;
            // The new value is the opposite of the tick the menu showed, not the action's own
            // checked state. With large bubbles ticked, the setter gets false and the filter
            // becomes "all".
            entry.set(m_controller->settings(), !entry.ticked);
            m_controller->changed(entry.server);
        });
    }
}

void FlowStudioBars::fillPanelsMenu(QMenu *menu)
{
    menu->clear();
    if (!m_controller)
        return;
    // The list depends on the form last passed to refresh() and on the page's multi-chart action,
    // so both have to be up to date before the menu opens.
    for (const FlowPanelItem &item : flowPanelItems(m_controller->settings(), m_phone, m_actions.multi)) {
        QAction *action = menu->addAction(item.label);
        action->setCheckable(true);
        action->setChecked(item.ticked);
        // The item points into the controller's settings, so the test for a living controller must
        // come before the action runs. The change is then announced without asking the server for
        // anything new.
        connect(action, &QAction::triggered, this, [this, item] {
            if (!m_controller)
                return;
            item.action();
            m_controller->changed(false);
        });
    }
}

} // namespace dez::flow
