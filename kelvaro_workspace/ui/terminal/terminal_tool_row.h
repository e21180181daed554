#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QMenu;
class QToolButton;

namespace dez {

// What the narrow layout's tool row does; each is the page's own command.
struct TerminalToolRowActions {
    std::function<void(const QString &tool)> chooseTool;
    std::function<void()> undo;
    std::function<void()> focusTrades;
    std::function<void()> reset;
    std::function<void()> older;
};

struct TerminalToolRowInputs {
    QString activeTool = QStringLiteral("crosshair");
    bool hasDrawings = false;
    bool hasOpenPositions = false;
    bool olderLoading = false;
    bool olderExhausted = false;
    bool sample = false;
    bool dark = false;
    friend bool operator==(const TerminalToolRowInputs &, const TerminalToolRowInputs &) = default;
};

// The painted chart's tools under the chart in the narrow layout, scrolling sideways: the menu
// "Drawing tools", "Undo drawing", "Focus open trades", "Reset chart view" and the older-history
// button.
class TerminalToolRow : public QWidget {
    Q_OBJECT
public:
    explicit TerminalToolRow(TerminalToolRowActions actions, QWidget *parent = nullptr);

    void setInputs(const TerminalToolRowInputs &inputs);
    const TerminalToolRowInputs &inputs() const { return m_in; }
    QToolButton *toolsButton() const { return m_tools; }
    QMenu *toolsMenu() const { return m_menu; }
    QToolButton *button(const QString &tooltip) const;

private:
    void repaintIcons();

    TerminalToolRowActions m_actions;
    TerminalToolRowInputs m_in;
    bool m_given = false;
    QToolButton *m_tools = nullptr;
    QMenu *m_menu = nullptr;
    QList<QToolButton *> m_commands;
    QToolButton *m_older = nullptr;
    QWidget *m_spinner = nullptr;
};

} // namespace dez
