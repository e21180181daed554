/*
 * Builds a fixed-height strip of icon buttons once, in the constructor, and afterwards only
 * changes their state. A press calls the matching callback handed over at construction, and an
 * empty callback makes the press do nothing. setInputs takes in new state: it sets the menu
 * checks, enabled flags, tooltip and spinner, and then has the icons redrawn, because their
 * colours depend on what it has just set. The order of the command buttons is shared knowledge:
 * construction, setInputs and the icon painting all address them by position.
 */
#include "kelvaro_workspace/ui/terminal/terminal_tool_row.h"

#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/terminal/terminal_drawing_rail.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr quint32 kToolRowAccent = 0xFF2864ED;
constexpr char32_t kToolsGlyph = 0xE3C9;   // edit
constexpr char32_t kUndoGlyph = 0xE166;    // undo
constexpr char32_t kTradesFocusGlyph = 0xE3B4;   // center_focus_strong
constexpr char32_t kResetGlyph = 0xE5D5;   // refresh
constexpr char32_t kHistoryGlyph = 0xE889; // history

} // namespace

TerminalToolRow::TerminalToolRow(TerminalToolRowActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("terminal-tool-row"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // The row paints its own ground, so no old frame shows through it.
    setAutoFillBackground(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(2);
    auto makeButton = [content, row](const QString &tooltip) {
        auto *button = new QToolButton(content);
        button->setToolTip(tooltip);
        button->setAccessibleName(tooltip);
        button->setAutoRaise(true);
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(40, 40);
        button->setCursor(Qt::PointingHandCursor);
        row->addWidget(button);
        return button;
    };

    m_tools = makeButton(QStringLiteral("Drawing tools"));
    m_tools->setObjectName(QStringLiteral("terminal-drawing-tools"));
    m_tools->setPopupMode(QToolButton::InstantPopup);
    // The menu is a child of its button and is destroyed with it; setMenu on its own would not
    // take ownership.
    m_menu = new QMenu(m_tools);
    for (const QString &tool : TerminalDrawingRail::tools()) {
        QAction *entry = m_menu->addAction(settingLabel(tool));
        // The tool's code travels in the action's data, because the visible text is a label made
        // from it and setInputs has to match the code.
        entry->setData(tool);
        entry->setCheckable(true);
        connect(entry, &QAction::triggered, this, [this, tool] {
            if (m_actions.chooseTool)
                m_actions.chooseTool(tool);
        });
    }
    m_tools->setMenu(m_menu);

    // Each entry points at a member of m_actions rather than copying it, which holds because
    // m_actions lives as long as the row. The order is binding: setInputs takes index 0 as undo
    // and index 1 as focus, the last entry becomes m_older, and repaintIcons pairs glyphs by
    // index.
    const QList<std::pair<QString, std::function<void()> *>> commands{
        {QStringLiteral("Undo drawing"), &m_actions.undo},
        {QStringLiteral("Focus open trades"), &m_actions.focusTrades},
        {QStringLiteral("Reset chart view"), &m_actions.reset},
        {QStringLiteral("Load older candles"), &m_actions.older}};
    for (const auto &[tooltip, action] : commands) {
        QToolButton *button = makeButton(tooltip);
        std::function<void()> *run = action;
        connect(button, &QToolButton::clicked, this, [run] {
            if (*run)
                (*run)();
        });
        m_commands.append(button);
    }
    m_older = m_commands.last();
    m_older->setObjectName(QStringLiteral("terminal-older-history"));
    auto *spinner = new QProgressBar(content);
    spinner->setObjectName(QStringLiteral("terminal-older-loading"));
    // A range from 0 to 0 makes a QProgressBar show a busy indicator instead of a share of
    // progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(18, 3);
    spinner->hide();
    m_spinner = spinner;
    row->addWidget(spinner);
    row->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    setFixedHeight(46);
    // Runs last, since it touches the menu, the commands and the spinner. m_given is still false
    // here, so this call goes through although m_in already equals the default inputs.
    setInputs(TerminalToolRowInputs());
}

void TerminalToolRow::setInputs(const TerminalToolRowInputs &inputs)
{
    if (m_given && inputs == m_in)
        return;
    m_given = true;
    m_in = inputs;
    for (QAction *entry : m_menu->actions())
        entry->setChecked(entry->data().toString() == inputs.activeTool);
    m_commands.at(0)->setEnabled(inputs.hasDrawings);
    m_commands.at(1)->setEnabled(inputs.hasOpenPositions);
    m_older->setToolTip(inputs.olderExhausted ? QStringLiteral("Earliest available history loaded")
                                              : QStringLiteral("Load older candles"));
    m_older->setAccessibleName(m_older->toolTip());
    // Switched off during a load as well, so a second press cannot ask again while the spinner
    // shows.
    m_older->setEnabled(!inputs.olderLoading && !inputs.olderExhausted && !inputs.sample);
    m_spinner->setVisible(inputs.olderLoading);
    repaintIcons();
}

void TerminalToolRow::repaintIcons()
{
    QPalette ground = palette();
    ground.setColor(QPalette::Window, dezThemeOf(this).surface());
    setPalette(ground);
    const QColor plain = dezThemeOf(this).textColour();
    const QColor accent = dezTone(m_in.dark, QColor::fromRgba(kToolRowAccent));
    m_tools->setIcon(glyphIcon(kToolsGlyph, 20, m_in.activeTool != u"crosshair" ? accent : plain, IconFont::material));
    static const QList<char32_t> glyphs{kUndoGlyph, kTradesFocusGlyph, kResetGlyph, kHistoryGlyph};
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        QColor colour = plain;
        // The faded look is painted into the icon itself, so the enabled flags must be set before
        // this method runs.
        if (!m_commands.at(i)->isEnabled())
            colour.setAlphaF(0.38);
        m_commands.at(i)->setIcon(glyphIcon(glyphs.at(i), 20, colour, IconFont::material));
    }
}

QToolButton *TerminalToolRow::button(const QString &tooltip) const
{
    if (tooltip == m_tools->toolTip())
        return m_tools;
    for (QToolButton *b : m_commands) {
        // The older-history button changes its tooltip when nothing is left to load, so it also
        // answers to its first name whatever it currently shows.
        if (b->toolTip() == tooltip || (b == m_older && tooltip == QStringLiteral("Load older candles")))
            return b;
    }
    return nullptr;
}

} // namespace dez

#include "moc_terminal_tool_row.cpp"
