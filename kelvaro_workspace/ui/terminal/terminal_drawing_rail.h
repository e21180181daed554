#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QToolButton;

namespace dez {

// What the drawing rail's buttons do; each is the page's own command.
struct TerminalDrawingRailActions {
    std::function<void(const QString &tool)> chooseTool;
    std::function<void()> undo;
    std::function<void()> reset;
    std::function<void()> indicators;
    std::function<void()> goToDate;
    std::function<void()> layouts;
};

// The desktop terminal's column of painted-chart tools beside the chart: the four tools with the
// active one in the accent blue, then "Undo drawing", "Reset chart view", "Indicators & Strategies",
// "Go to chart date" and "Saved layouts". It scrolls when the window is short.
class TerminalDrawingRail : public QWidget {
    Q_OBJECT
public:
    static const QStringList &tools(); // "crosshair", "horizontal", "trend", "box"
    // "Crosshair tool", "Horizontal tool", ...
    static QString toolLabel(const QString &tool);

    explicit TerminalDrawingRail(TerminalDrawingRailActions actions, QWidget *parent = nullptr);

    void setInputs(const QString &activeTool, bool hasDrawings, bool dark);
    QToolButton *toolButton(const QString &tool) const;
    QToolButton *button(const QString &tooltip) const;

private:
    void repaintIcons();

    TerminalDrawingRailActions m_actions;
    QString m_active;
    bool m_hasDrawings = false;
    bool m_dark = false;
    bool m_given = false;
    QList<QToolButton *> m_tools;
    QToolButton *m_undo = nullptr;
    QList<QToolButton *> m_commands;
};

} // namespace dez
