/*
 * Builds a narrow column of icon buttons, first the drawing tools and then the chart commands, and
 * forwards each press to a callback given at construction. A press changes nothing in the rail
 * itself: the look follows setInputs, which stores the active tool, enables undo and repaints the
 * icons. Buttons, tool names and command glyphs are matched by position, so their lists must keep
 * the same order.
 */
#include "kelvaro_workspace/ui/terminal/terminal_drawing_rail.h"

#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr quint32 kRailAccent = 0xFF2864ED;


// Material icons: the tools, then the commands.
char32_t railToolGlyph(const QString &tool)
{
    if (tool == u"horizontal")
        return 0xE15B; // remove (a level line)
    if (tool == u"trend")
        return 0xE6E1; // show_chart
    if (tool == u"box")
        return 0xE3C6; // crop_square
    // A name not known here also gets this glyph.
    return 0xE3B0;     // control_camera (crosshair)
}

} // namespace

// The order is that of the buttons from top to bottom and of m_tools: repaintIcons and toolButton
// use a position in this list as an index there.
const QStringList &TerminalDrawingRail::tools()
{
    static const QStringList list{QStringLiteral("crosshair"), QStringLiteral("horizontal"), QStringLiteral("trend"),
                                  QStringLiteral("box")};
    return list;
}

QString TerminalDrawingRail::toolLabel(const QString &tool)
{
    return settingLabel(tool) + QStringLiteral(" tool");
}

TerminalDrawingRail::TerminalDrawingRail(TerminalDrawingRailActions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("terminal-drawing-rail"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // The rail paints its own ground: a see-through rail left old frames on screen under X.
    setAutoFillBackground(true);
    // The viewport must not fill itself, or it would cover the rail's ground.
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(4, 8, 4, 8);
    column->setSpacing(2);
    auto makeButton = [content, column](const QString &tooltip, int iconSize) {
        auto *button = new QToolButton(content);
        button->setToolTip(tooltip);
        button->setAccessibleName(tooltip);
        button->setAutoRaise(true);
        button->setIconSize(QSize(iconSize, iconSize));
        button->setFixedSize(36, 36);
        button->setCursor(Qt::PointingHandCursor);
        column->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };
    for (const QString &tool : tools()) {
        QToolButton *button = makeButton(toolLabel(tool), 18);
        button->setObjectName(QStringLiteral("rail-tool-") + tool);
        connect(button, &QToolButton::clicked, this, [this, tool] {
            // An empty std::function would throw when called, so a callback left unset makes the
            // button do nothing.
            if (m_actions.chooseTool)
                m_actions.chooseTool(tool);
        });
        m_tools.append(button);
    }
    auto *divider = new QWidget(content);
    divider->setFixedSize(28, 1);
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(dezThemeOf(this).outlineColour().name()));
    column->addWidget(divider, 0, Qt::AlignHCenter);
    const QList<std::pair<QString, std::function<void()> *>> commands{
        {QStringLiteral("Undo drawing"), &m_actions.undo},
        {QStringLiteral("Reset chart view"), &m_actions.reset},
        {QStringLiteral("Indicators & Strategies"), &m_actions.indicators},
        {QStringLiteral("Go to chart date"), &m_actions.goToDate},
        {QStringLiteral("Saved layouts"), &m_actions.layouts}};
    for (const auto &[tooltip, action] : commands) {
        QToolButton *button = makeButton(tooltip, 17);
        // Points into m_actions, which lives as long as the rail, and not into the local list,
        // which ends with the constructor.
        std::function<void()> *run = action;
        connect(button, &QToolButton::clicked, this, [run] {
            if (*run)
                (*run)();
        });
        m_commands.append(button);
    }
    // Undo must stay the first command, because setInputs enables and disables the button found
    // here.
    m_undo = m_commands.first();
    column->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Runs last, as it needs m_undo and both button lists filled. Until other inputs are given,
    // the crosshair is active and undo is off.
    setInputs(QStringLiteral("crosshair"), false, false);
}

void TerminalDrawingRail::setInputs(const QString &activeTool, bool hasDrawings, bool dark)
{
    // m_given lets the first call through even if its values equal the members' defaults, an empty
    // tool name with both flags false; otherwise such a call would leave the icons unpainted.
    if (m_given && activeTool == m_active && hasDrawings == m_hasDrawings && dark == m_dark)
        return;
    m_given = true;
    m_active = activeTool;
    m_hasDrawings = hasDrawings;
    m_dark = dark;
    // Comes before repaintIcons, which reads the enabled state to fade the undo icon.
    m_undo->setEnabled(hasDrawings);
    repaintIcons();
}

void TerminalDrawingRail::repaintIcons()
{
    QPalette ground = palette();
    ground.setColor(QPalette::Window, dezThemeOf(this).surface());
    setPalette(ground);
    const QColor plain = dezThemeOf(this).textColour();
    const QColor accent = dezTone(m_dark, QColor::fromRgba(kRailAccent));
    for (qsizetype i = 0; i < m_tools.size(); ++i) {
        const QString &tool = tools().at(i);
        m_tools.at(i)->setIcon(glyphIcon(railToolGlyph(tool), 18, tool == m_active ? accent : plain, IconFont::material));
    }
    // In the order of the commands list in the constructor; a command added there needs its glyph
    // at the same place here, or at() runs past the end.
    static const QList<char32_t> commandGlyphs{0xE166 /* undo */, 0xE5D5 /* refresh */, 0xE6E1 /* insights-like */,
                                               0xE916 /* date_range */, 0xE8F1 /* view_list-like */};
    for (qsizetype i = 0; i < m_commands.size(); ++i) {
        QColor colour = plain;
        // 38% of full opacity, an alpha of about 97 out of 255.
        if (!m_commands.at(i)->isEnabled())
            colour.setAlphaF(0.38);
        m_commands.at(i)->setIcon(glyphIcon(commandGlyphs.at(i), 17, colour, IconFont::material));
    }
}

QToolButton *TerminalDrawingRail::toolButton(const QString &tool) const
{
    const qsizetype i = tools().indexOf(tool);
    return i < 0 ? nullptr : m_tools.at(i);
}

// Looks only among the commands, by their exact tooltip; the tools are found through toolButton.
QToolButton *TerminalDrawingRail::button(const QString &tooltip) const
{
    for (QToolButton *b : m_commands) {
        if (b->toolTip() == tooltip)
            return b;
    }
    return nullptr;
}

} // namespace dez

#include "moc_terminal_drawing_rail.cpp"
