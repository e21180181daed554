#pragma once

#include "kelvaro_workspace/core/terminal/chart_trade_dock_state.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dez {

class DezText;
class ExecutionTimingPanel;

// How the terminal places its quick-trade dock.
struct ChartTradeDockPlace {
    bool collapsed = false;
    bool docked = false;
    double maxHeight = 1e9;
    std::function<void()> onToggle;
    // Drag on the title row (the movable panel moves itself with them); none for a docked dock.
    std::function<void(QPointF)> start;
    std::function<void(QPointF)> move;
    std::function<void()> finish;
};

// The terminal's quick-trade dock: the live broker quote of the chart's market, Sell and Buy,
// a held preview with its countdown and confirm button, the first open positions with their
// shortcuts to the trade ticket, and the chart trading settings. A view over its
// ChartTradeDockState; the typed fields stay the same widgets across refreshes.
class NativeChartTradeDock : public QWidget {
    Q_OBJECT
public:
    NativeChartTradeDock(ChartTradeDockArgs args, ChartTradeDockPlace place, ChartTradeDockTiming timing = {},
                         QWidget *parent = nullptr);
    ~NativeChartTradeDock() override;

    ChartTradeDockState *state() const { return m_state.get(); }
    void setArgs(ChartTradeDockArgs args);
    void setPlace(ChartTradeDockPlace place);
    const ChartTradeDockPlace &place() const { return m_place; }
    bool settingsOpen() const { return m_settingsOpen; }
    // The height that shows the whole content without scrolling.
    int fullHeight() const;

    QPushButton *button(const QString &name) const;
    QLineEdit *field(const QString &name) const;
    QString statusText() const;
    QString title() const;
    // The texts the member reads in the held review and the position rows.
    QStringList shownTexts() const;
    ExecutionTimingPanel *timingPanel() const;

Q_SIGNALS:
    // The content changed its height; a floating dock's place may need to follow.
    void contentChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildChartOnly();
    void buildReview();
    void buildSettings();
    void refresh();
    void refreshPositions();
    void refreshTargets();
    void syncField(QLineEdit *edit, DockField field);

    std::unique_ptr<ChartTradeDockState> m_state;
    ChartTradeDockPlace m_place;
    bool m_settingsOpen = false;

    QWidget *m_titleRow = nullptr;
    QWidget *m_dragHandle = nullptr;
    QWidget *m_dragIcon = nullptr;
    QWidget *m_dot = nullptr;
    DezText *m_title = nullptr;
    QToolButton *m_settings = nullptr;
    QToolButton *m_collapse = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_chartOnly = nullptr;
    QPushButton *m_billing = nullptr;
    QWidget *m_trade = nullptr;
    QWidget *m_review = nullptr;
    DezText *m_reviewSide = nullptr;
    DezText *m_reviewAccount = nullptr;
    DezText *m_reviewLevels = nullptr;
    DezText *m_reviewRisk = nullptr;
    DezText *m_reviewExpiry = nullptr;
    QPushButton *m_confirm = nullptr;
    QWidget *m_entry = nullptr;
    QPushButton *m_lotsMode = nullptr;
    QPushButton *m_percentMode = nullptr;
    DezText *m_sizeLabel = nullptr;
    QLineEdit *m_size = nullptr;
    QWidget *m_entryStop = nullptr;
    QLineEdit *m_entryStopEdit = nullptr;
    QPushButton *m_sell = nullptr;
    QPushButton *m_buy = nullptr;
    QWidget *m_targets = nullptr;
    QVBoxLayout *m_targetLines = nullptr;
    QString m_targetsShown;
    DezText *m_status = nullptr;
    QPushButton *m_unlock = nullptr;
    QPushButton *m_access = nullptr;
    QWidget *m_positions = nullptr;
    QVBoxLayout *m_positionRows = nullptr;
    QString m_positionsShown;
    QVBoxLayout *m_bodyColumn = nullptr;
    QVBoxLayout *m_tradeColumn = nullptr;
    QString m_collapseIcon; // what the collapse button's icon was drawn for
    QWidget *m_settingsBox = nullptr;
    QWidget *m_lotsSettings = nullptr;
    QLineEdit *m_settingsStop = nullptr;
    QLineEdit *m_buyTarget = nullptr;
    QLineEdit *m_sellTarget = nullptr;
    QPushButton *m_pending = nullptr;
    QVBoxLayout *m_timingSlot = nullptr;
    QPointer<ExecutionTimingPanel> m_timing;
    QString m_timingKey;
    QCheckBox *m_showPositions = nullptr;
    QCheckBox *m_showHistory = nullptr;
    QPushButton *m_riskManager = nullptr;
    QPointF m_dragFrom;
    bool m_dragging = false;
};

} // namespace dez
