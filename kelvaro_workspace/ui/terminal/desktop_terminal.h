#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dez {

class DezText;

// Runs the terminal's position action with a row's map and "modify" or "close".
using PositionAction = std::function<void(const QJsonObject &position, const QString &action)>;

// The position table under the desktop terminal's chart: the open positions and the closed trades
// of the shown symbol on two tabs, minimised to its tab bar on request. It starts minimised under
// the native chart, which draws the positions itself, until the member presses a tab or the
// minimise button.
class DesktopPositionBlotter : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<QJsonObject> positions;
        QList<QJsonObject> history;
        bool sample = false;
        bool startsCollapsed = false;
    };

    explicit DesktopPositionBlotter(PositionAction action, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }
    bool historyTab() const { return m_historyTab; }
    bool collapsed() const { return m_collapsed; }
    bool memberChose() const { return m_memberChose; }
    // 38 collapsed; else 184 in a window at least 780 high, 148 below.
    int wantedHeight() const;

    QPushButton *tab(bool history) const { return history ? m_historyButton : m_positionsButton; }
    QToolButton *minimizeButton() const { return m_minimize; }
    // The shown rows, each as its cell texts left to right (the header first).
    QList<QStringList> rowTexts() const;
    QWidget *table() const { return m_table; }
    QString emptyText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void selectTab(bool history);
    void flipCollapsed();
    void rebuild();
    void buildBody();
    void relayoutHeight();

    PositionAction m_action;
    Inputs m_in;
    bool m_inputsGiven = false;
    bool m_historyTab = false;
    bool m_memberChose = false;
    bool m_collapsed = false;
    QPushButton *m_positionsButton = nullptr;
    QPushButton *m_historyButton = nullptr;
    DezText *m_sampleLabel = nullptr;
    QToolButton *m_minimize = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_body = nullptr;
    DezText *m_empty = nullptr;
    QScrollArea *m_sideways = nullptr;
    QWidget *m_table = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QList<QStringList> m_rowTexts;
    QString m_looks; // what the tabs and the minimise button were last drawn for
};

// The wide layout of the workspace terminal: the painted chart's drawing rail on the left, the
// terminal column (header, chart, notes) over the position table in the middle, and the docked
// order ticket on the right. The column and the dock stay the page's own widgets; this only
// places them and hides the table and the dock in focus.
class DesktopTerminal : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        bool wide = true;
        bool dockVisible = true;
        bool focus = false;
        bool sample = false;
        bool paintedChart = false;
        bool nativeChartInUse = false;
        QList<QJsonObject> positions;
        QList<QJsonObject> history;
    };

    DesktopTerminal(QWidget *chartPane, PositionAction action, QWidget *parent = nullptr);
    // Without its chart pane yet: the pane is best made in chartHost(), then given.
    explicit DesktopTerminal(PositionAction action, QWidget *parent = nullptr);

    QWidget *chartHost() const { return m_chartHost; }
    void setChartPane(QWidget *pane);

    void setInputs(Inputs inputs);
    // The drawing rail of the painted chart; none leaves the place empty.
    void setDrawingRail(QWidget *rail);
    // The order dock shown under the "ORDER TICKET" caption.
    void setOrderDock(QWidget *dock);
    QWidget *orderDock() const { return m_dock; }

    DesktopPositionBlotter *blotter() const { return m_blotter; }
    QWidget *dockColumn() const { return m_dockColumn; }
    QWidget *railColumn() const { return m_railColumn; }
    // 296 in a window at least 1150 wide, else 264.
    static int dockWidth(int windowWidth);

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    Inputs m_in;
    QWidget *m_railColumn = nullptr;
    QWidget *m_chartHost = nullptr;
    QPointer<QWidget> m_rail;
    DesktopPositionBlotter *m_blotter = nullptr;
    QWidget *m_dockColumn = nullptr;
    QVBoxLayout *m_dockSlot = nullptr;
    QPointer<QWidget> m_dock;
};

} // namespace dez
