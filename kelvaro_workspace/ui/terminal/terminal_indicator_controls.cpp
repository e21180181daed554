/*
 * Shows the chart's indicators in two places: a block of chips over the chart, and a sheet that
 * lists the indicator families as cards. Both read the shared TerminalPageState, and their buttons
 * write to that state or call an action, without altering their own look. The sheet redraws itself
 * on the state's changed signal, while the block redraws when its refresh() is called and skips
 * the work if nothing it shows has changed. originalIndicators() opens the sheet in a panel, waits
 * for it to close, and passes on the family key when the member asked for an alert.
 */
#include "kelvaro_workspace/ui/terminal/terminal_indicator_controls.h"

#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/terminal/terminal_controls.h"
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kIndicatorGlyph = 0xF092; // Material "insights"
constexpr char32_t kEyeGlyph = 0xE8F4;       // Material "visibility"
constexpr char32_t kEyeOffGlyph = 0xE8F5;    // Material "visibility_off"
constexpr char32_t kChipCloseGlyph = 0xE5CD;     // Material "close"
constexpr char32_t kAlertGlyph = 0xE003;     // Material "add_alert"
constexpr char32_t kChipTuneGlyph = 0xE429;      // Material "tune"
constexpr char32_t kLabelsGlyph = 0xE892;    // Material "label"
constexpr char32_t kLabelsOffGlyph = 0xE9B6; // Material "label_off"
constexpr char32_t kCheckGlyph = 0xE5CA;     // Material "check"
constexpr char32_t kRemoveGlyph = 0xE872;    // Material "delete"

// The parent owns the button, and the icon takes the parent's text colour at the time of the call.
// The tip is also the name by which button() finds it, so a changed wording changes that lookup.
QToolButton *legendButton(QWidget *parent, char32_t glyph, const QString &tip, QSize size)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setFixedSize(size);
    button->setIcon(glyphIcon(glyph, 16, dezThemeOf(parent).textColour(), IconFont::material));
    return button;
}

} // namespace

TerminalIndicatorControls::TerminalIndicatorControls(TerminalPageState *state, TerminalIndicatorActions actions,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(std::move(actions))
    , m_transition(new QVariantAnimation(this))
{
    // The transition is a child of this widget and is set up once, then reused by each refresh().
    // It drives the height by fixing it at each step, so the limits have to be lifted again when
    // it ends.
    setObjectName(QStringLiteral("terminal-indicator-controls"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // A change of content moves the block's height over 200 ms instead of jumping.
    m_transition->setDuration(200);
    m_transition->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // A value reported outside a run is ignored. Otherwise setting the start and end values in
        // refresh() could already fix the height.
        if (m_transition->state() == QAbstractAnimation::Running)
            setFixedHeight(value.toInt());
    });
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        // setFixedHeight() sets both the minimum and the maximum, so both are released here.
        // Without this the block would keep the last step's height and no longer follow its
        // content.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        adjustSize();
    });
}

// Finds the first button with exactly this tip, or null. isHidden() looks at the button's own
// flag, so a button is also found while the whole block is off screen. Tips that name an action
// change with the state: a family has either a "Hide " or a "Show " button, not both.
QAbstractButton *TerminalIndicatorControls::button(const QString &tooltip) const
{
    const auto buttons = findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (button->toolTip() == tooltip && !button->isHidden())
            return button;
    }
    return nullptr;
}

// Builds one legend entry without a parent; the row it is added to takes ownership. The handlers
// hold copies of the family, title and callbacks and a guarded pointer to the state, so they need
// nothing from the chip itself. An unknown family still gets a chip, only without the alert
// button.
QWidget *TerminalIndicatorControls::chip(const QString &title, const QString &family)
{
    const TerminalIndicatorFamily *known = terminalIndicatorFamily(family);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("terminal-indicator-chip"));
    QColor surface = dezThemeOf(this).surface();
    surface.setAlphaF(0.88);
    // The id selector keeps the background off the label and buttons inside the chip. HexArgb is
    // needed because the default colour name leaves out the alpha, which would make the chip
    // opaque.
    box->setStyleSheet(QStringLiteral("#terminal-indicator-chip { background: %1; border-radius: 7px; }")
                           .arg(surface.name(QColor::HexArgb)));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);
    // One line: the legend scrolls sideways rather than wrap its titles.
    auto *name = new QLabel(title, box);
    QFont face = name->font();
    face.setPointSizeF(10);
    face.setWeight(QFont::DemiBold);
    name->setFont(face);
    row->addWidget(name);
    const bool shown = familyShown(m_state->prefs(), family);
    // The icon shows the present state while the tip names what a click does: a family on show has
    // the open eye and "Hide ". The sheet's cards do it the other way, with an icon that matches
    // the action.
    QToolButton *eye = legendButton(box, shown ? kEyeGlyph : kEyeOffGlyph,
                                    (shown ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + title, QSize(32, 28));
    QPointer<TerminalPageState> state(m_state);
    // The click only changes the state. The chip gets its new icon when refresh() next runs and
    // finds a different shown flag in its key.
    connect(eye, &QToolButton::clicked, this, [state, family] {
        if (state)
            state->flipFamilyShown(family);
    });
    row->addWidget(eye);
    QToolButton *remove = legendButton(box, kChipCloseGlyph, QStringLiteral("Remove ") + title + QStringLiteral(" from chart"),
                                       QSize(32, 28));
    connect(remove, &QToolButton::clicked, this, [state, family] {
        // This sets a fixed value instead of flipping one, so a second click before the redraw
        // asks for the same result.
        if (state)
            state->setFamilyOnChart(family, false);
    });
    row->addWidget(remove);
    if (known && known->alerts) {
        QToolButton *alert = legendButton(box, kAlertGlyph, QStringLiteral("Create alert for ") + title, QSize(32, 28));
        std::function<void(const QString &)> alerts = m_actions.alerts;
        connect(alert, &QToolButton::clicked, this, [alerts, family] {
            if (alerts)
                alerts(family);
        });
        row->addWidget(alert);
    }
    QToolButton *tune = legendButton(box, kChipTuneGlyph, title + QStringLiteral(" settings"), QSize(30, 28));
    auto settings = m_actions.settings;
    connect(tune, &QToolButton::clicked, this, [settings, family, title] {
        if (settings)
            startDetached(settings(family, title)); // the editor's failures stay in the editor
    });
    row->addWidget(tune);
    return box;
}

// Rebuilds the block from the state, or only sets its width when the content would be the same.
// The steps depend on their order: the old height is read first, then the limits are lifted and
// the content replaced, and only then is the new height measured for the transition.
void TerminalIndicatorControls::refresh(bool onlyLegend, double chartWidth)
{
    const QJsonObject &prefs = m_state->prefs();
    QStringList legend;
    for (const TerminalIndicatorFamily &family : terminalLegendFamilies()) {
        // A core family is listed unless its value is stored as false. A missing value is
        // undefined, which differs from false, so a core family appears before anything has been
        // saved; the others go by familyOnChart().
        const bool listed = family.core ? prefs.value(onChartKey(family.key)) != QJsonValue(false)
                                        : familyOnChart(prefs, family.key);
        if (listed)
            legend.append(family.key);
    }
    // The key records the mode, the labels setting, the listed families and one shown flag for
    // each. With onlyLegend false, labels on and families "a" (shown) and "b" (hidden) it is
    // "01a,b10". Anything new that the content depends on has to go in here, or the early return
    // below will keep the old content.
    QString key = QString::number(onlyLegend) + QString::number(m_state->indicatorLabels()) + legend.join(u',');
    for (const QString &family : legend)
        key += familyShown(prefs, family) ? u'1' : u'0';
    // Set before the early return, so a resized chart still changes the width when no chip has
    // changed.
    setFixedWidth(indicatorControlsWidth(chartWidth));
    if (key == m_built && m_content)
        return;
    // The first build and a block that is off screen take their new height at once. During a
    // running transition height() is the height of the moment, so the next move starts from where
    // the block stands.
    const bool changing = m_content && isVisible();
    const int before = height();
    // Stopping midway does not emit finished, so the limits that handler would lift are lifted
    // here as well.
    m_transition->stop();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_built = key;
    m_legend = legend;
    if (m_content) {
        // Hiding takes the old content out of the layout's measurement at once, while its deletion
        // waits for the event loop. A refresh that is reached from a click on one of the old
        // buttons therefore does not destroy that button during its own signal.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    layout()->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QPointer<TerminalPageState> state(m_state);
    // With onlyLegend the library and labels buttons are left out. If the labels are switched off
    // too, the content is an empty widget.
    if (!onlyLegend) {
        auto *top = new QHBoxLayout;
        top->setSpacing(2);
        auto *library = new QPushButton(QStringLiteral("Kelvaro Indicators"), m_content);
        library->setObjectName(QStringLiteral("terminal-indicators-chip"));
        library->setToolTip(QStringLiteral("Kelvaro Indicators"));
        library->setIcon(glyphIcon(kIndicatorGlyph, 14, dezThemeOf(this).primary(), IconFont::material));
        QFont face = library->font();
        face.setPointSizeF(11);
        library->setFont(face);
        std::function<void()> open = m_actions.library;
        connect(library, &QPushButton::clicked, this, [open] {
            if (open)
                open();
        });
        top->addWidget(library);
        const bool labels = m_state->indicatorLabels();
        // Here both icon and tip show what the click will do: with the labels on, it is the
        // crossed-out label and "Hide indicator labels".
        QToolButton *labelsButton =
            legendButton(m_content, labels ? kLabelsOffGlyph : kLabelsGlyph,
                         labels ? QStringLiteral("Hide indicator labels") : QStringLiteral("Show indicator labels"),
                         QSize(32, 32));
        connect(labelsButton, &QToolButton::clicked, this, [state] {
            if (state)
                state->toggleIndicatorLabels();
        });
        top->addWidget(labelsButton);
        top->addStretch();
        column->addLayout(top);
    }
    if (m_state->indicatorLabels()) {
        auto *scroll = new QScrollArea(m_content);
        scroll->setObjectName(QStringLiteral("terminal-indicator-legend"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The row scrolls sideways with the wheel; a bar would cover the chips.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        // The chips' buttons are 28 high and the row has a margin of 2 above them, so they take 30
        // of these 34.
        scroll->setFixedHeight(34);
        scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        auto *chips = new QWidget;
        auto *row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 2, 0, 0);
        row->setSpacing(4);
        // The title is read without a null check, so each key from terminalLegendFamilies() must
        // also be known to terminalIndicatorFamily().
        for (const QString &family : legend)
            row->addWidget(chip(terminalIndicatorFamily(family)->title, family));
        row->addStretch();
        scroll->setWidget(chips);
        column->addWidget(scroll);
    }
    // A child added to a parent that is already on screen starts hidden, and a layout gives hidden
    // widgets no room, so without this call the measured height would miss the new content.
    m_content->show(); // measured with the new content in place
    adjustSize();
    const int after = sizeHint().height();
    if (changing && before != after && !platformAccessibility().reducedMotion) {
        // adjustSize() has already moved the block to its new size, so the old height is put back
        // before the animation starts. If the button row is 32 high, switching the labels off
        // moves the block from 32 + 2 + 34 = 68 down to 32. With reduced motion the new size
        // simply stays.
        setFixedHeight(before);
        m_transition->setStartValue(before);
        m_transition->setEndValue(after);
        m_transition->start();
    }
}

// --- The sheet ---

TerminalIndicatorSheet::TerminalIndicatorSheet(TerminalPageState *state, TerminalIndicatorActions actions,
                                               QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_actions(std::move(actions))
{
    // Builds the fixed part once: the heading, the checkbox and an empty column for the cards.
    // refresh() fills that column and sets the checkbox, here for the first time and later at each
    // change of the state. With a null state the sheet still opens, but without cards.
    setObjectName(QStringLiteral("terminal-indicators-sheet"));
    setMaximumWidth(640);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    // See-through, so the sheet stands on its panel's surface.
    outer->addWidget(transparentScrollArea(body, this));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 12, 20, 24);
    column->setSpacing(10);
    auto *heading = new QHBoxLayout;
    auto *title = new DezText(QStringLiteral("Kelvaro Indicators"), TextRole::titleLarge, body);
    title->setSize(22);
    title->setWeight(700);
    heading->addWidget(title, 1);
    QToolButton *close = legendButton(body, kChipCloseGlyph, QStringLiteral("Close indicators"), QSize(36, 36));
    close->setObjectName(QStringLiteral("terminal-indicators-close"));
    // The empty variant holds no string, so originalIndicators() takes this as a plain close and
    // opens no alert.
    connect(close, &QToolButton::clicked, this, [this] { closeDezPanel(this, QVariant()); });
    heading->addWidget(close);
    column->addLayout(heading);
    auto *caption = new DezText(QStringLiteral("KELVARO ORIGINALS"), TextRole::labelSmall, body);
    caption->setSize(11);
    caption->setWeight(700);
    caption->setLetterSpacing(1);
    caption->setMuted(true);
    column->addWidget(caption);
    m_tressane = new QCheckBox(QStringLiteral("Tressane For Life"), body);
    m_tressane->setObjectName(QStringLiteral("tressane-chart-visibility"));
    m_tressane->setToolTip(QStringLiteral("Show chart setups. Bot status stays unchanged."));
    column->addWidget(m_tressane);
    auto *subtitle = new DezText(QStringLiteral("Show chart setups. Bot status stays unchanged."), TextRole::bodySmall, body);
    subtitle->setMuted(true);
    column->addWidget(subtitle);
    // Writes only when the box differs from the stored value, where a missing value counts as off.
    // This keeps a toggle that merely repeats the state from causing another change and another
    // refresh.
    connect(m_tressane, &QCheckBox::toggled, this, [this](bool on) {
        if (m_state && (m_state->prefs().value(u"tressaneOnChart") == QJsonValue(true)) != on)
            m_state->setTressaneOnChart(on);
    });
    m_cards = new QWidget(body);
    m_cardColumn = new QVBoxLayout(m_cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    column->addWidget(m_cards);
    column->addStretch();
    if (m_state)
        connect(m_state, &TerminalPageState::changed, this, &TerminalIndicatorSheet::refresh);
    refresh();
}

// Finds the card by the object name that refresh() gives it, then a button by its exact text. The
// result depends on the state: "Add" exists only off the chart and "Remove" only on it, so null
// can mean an unknown family or just the other state. The tick is a QToolButton and is not found
// here.
QPushButton *TerminalIndicatorSheet::cardButton(const QString &family, const QString &label) const
{
    QWidget *card = m_cards->findChild<QWidget *>(QStringLiteral("indicator-card-") + family);
    if (!card)
        return nullptr;
    const auto buttons = card->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == label)
            return button;
    }
    return nullptr;
}

// Static and given a guarded pointer, because the sheet can be destroyed while the editor is open
// and the coroutine must not rely on this. The family and title are taken by value so that they
// live in the coroutine's own frame through the wait.
QCoro::Task<> TerminalIndicatorSheet::openSettings(QPointer<TerminalIndicatorSheet> self, QString family, QString title)
{
    if (!self || !self->m_actions.settings)
        co_return;
    // The editor is a page of the workspace under the sheet's overlay: the overlay steps aside.
    QPointer<QWidget> overlay;
    // The loop runs to the top without stopping at the first match, so the outermost overlay is
    // the one hidden when overlays are nested.
    for (QWidget *w = self; w; w = w->parentWidget()) {
        if (qobject_cast<DezPanelOverlay *>(w))
            overlay = w;
    }
    if (overlay)
        overlay->hide();
    co_await self->m_actions.settings(family, title);
    // Both pointers are tested again because either widget may have gone during the wait. The
    // sheet is redrawn so that its cards match the state as the editor left it.
    if (overlay)
        overlay->show();
    if (self)
        self->refresh();
}

// Replaces the cards one and all on each change instead of updating them in place, so a card's
// look follows from the state alone and no card needs to be kept in step.
void TerminalIndicatorSheet::refresh()
{
    if (!m_state)
        return;
    const QJsonObject &prefs = m_state->prefs();
    {
        // setChecked() emits toggled when the value changes, which would run the handler that
        // writes to the state. The inner scope ends the blocking right after the box is set.
        const QSignalBlocker quiet(m_tressane);
        m_tressane->setChecked(prefs.value(u"tressaneOnChart") == QJsonValue(true));
    }
    // takeAt() hands the layout item over, so it is deleted here, but deleting it leaves its
    // widget alive. The card itself goes later through the event loop, because this refresh can
    // come from a click on a button inside that card.
    while (QLayoutItem *item = m_cardColumn->takeAt(0)) {
        if (QWidget *card = item->widget())
            card->deleteLater();
        delete item;
    }
    QPointer<TerminalPageState> state = m_state;
    QPointer<TerminalIndicatorSheet> self(this);
    for (const TerminalIndicatorFamily &family : terminalIndicatorFamilies()) {
        auto *card = new QFrame(m_cards);
        card->setObjectName(QStringLiteral("indicator-card-") + family.key);
        card->setFrameShape(QFrame::StyledPanel);
        auto *column = new QVBoxLayout(card);
        auto *first = new QHBoxLayout;
        auto *icon = new QToolButton(card);
        icon->setAutoRaise(true);
        icon->setIcon(glyphIcon(kIndicatorGlyph, 20, dezThemeOf(this).primary(), IconFont::material));
        first->addWidget(icon);
        auto *name = new DezText(family.title, TextRole::titleSmall, card);
        name->setWeight(600);
        first->addWidget(name, 1);
        // The handlers outlive this loop, so they capture a copy of the key and not the loop's
        // reference.
        const QString key = family.key;
        const bool on = familyOnChart(prefs, key);
        // A family on the chart gets a tick and the row of actions further down; any other gets
        // just "Add". A click there changes the state, and its changed signal brings the card back
        // in the other form.
        if (on) {
            auto *check = new QToolButton(card);
            check->setObjectName(QStringLiteral("indicator-on-chart"));
            check->setAutoRaise(true);
            check->setIcon(glyphIcon(kCheckGlyph, 18, dezThemeOf(this).primary(), IconFont::material));
            first->addWidget(check);
        } else {
            auto *add = new QPushButton(QStringLiteral("Add"), card);
            connect(add, &QPushButton::clicked, this, [state, key] {
                if (state)
                    state->setFamilyOnChart(key, true);
            });
            first->addWidget(add);
        }
        column->addLayout(first);
        auto *description = new DezText(family.description, TextRole::bodySmall, card);
        description->setSize(12);
        description->setMuted(true);
        column->addWidget(description);
        if (on) {
            const QColor ink = dezThemeOf(this).primary();
            const auto action = [card, ink](const QString &label, char32_t glyph) {
                auto *button = new QPushButton(label, card);
                button->setFlat(true);
                button->setIcon(glyphIcon(glyph, 16, ink, IconFont::material));
                return button;
            };
            QList<QWidget *> actions;
            const bool shown = familyShown(prefs, key);
            // Unlike the chip's eye, this icon goes with the label: a family on show gets "Hide"
            // and the crossed-out eye.
            QPushButton *eye = action(shown ? QStringLiteral("Hide") : QStringLiteral("Show"), shown ? kEyeOffGlyph : kEyeGlyph);
            connect(eye, &QPushButton::clicked, this, [state, key] {
                if (state)
                    state->flipFamilyShown(key);
            });
            actions.append(eye);
            if (family.alerts) {
                QPushButton *alert = action(QStringLiteral("Create alert"), kAlertGlyph);
                // The sheet closes first; the alert sheet opens after it.
                connect(alert, &QPushButton::clicked, this, [self, key] {
                    // The family key becomes the panel's result, which is how the request reaches
                    // originalIndicators() after the sheet has closed.
                    if (self)
                        closeDezPanel(self, QVariant(key));
                });
                actions.append(alert);
            }
            QPushButton *settings = action(QStringLiteral("Settings"), kChipTuneGlyph);
            const QString title = family.title;
            connect(settings, &QPushButton::clicked, this, [self, key, title] {
                // A click handler cannot wait for the editor, so the task runs detached and holds
                // the sheet only through the guarded pointer.
                startDetached(openSettings(self, key, title)); // the editor's failures stay in the editor
            });
            actions.append(settings);
            QPushButton *remove = action(QStringLiteral("Remove"), kRemoveGlyph);
            connect(remove, &QPushButton::clicked, this, [state, key] {
                if (state)
                    state->setFamilyOnChart(key, false);
            });
            actions.append(remove);
            column->addWidget(kitWrapRow(actions, 4, 2));
        }
        m_cardColumn->addWidget(card);
    }
}

// Shows the sheet and waits until its panel closes. The state is held by a guarded pointer, since
// it can be destroyed during the wait, and the actions are taken by value so that they are still
// there afterwards.
QCoro::Task<> originalIndicators(QWidget *context, TerminalPageState *state, TerminalIndicatorActions actions)
{
    QPointer<TerminalPageState> held(state);
    // The builder reads the guarded pointer when it is run. Should the state be gone by then, the
    // sheet receives null, which its constructor and refresh() accept.
    PanelBuilder builder = [held, actions]() -> QWidget * { return new TerminalIndicatorSheet(held, actions); };
    // Built before the await: gcc 12 destroys a braced value inside a co_await expression twice.
    const DezPanelOptions options{true, true, true};
    const std::optional<QVariant> result = co_await showDezPanel(std::move(builder), context, options);
    // Only a string result asks for an alert: "Create alert" closes the panel with the family key,
    // while the close button gives an empty variant. An absent result, an unset alerts action or a
    // destroyed state also ends here without a call.
    if (result && result->typeId() == QMetaType::QString && actions.alerts && held)
        actions.alerts(result->toString());
}

} // namespace dez

#include "moc_terminal_indicator_controls.cpp"
