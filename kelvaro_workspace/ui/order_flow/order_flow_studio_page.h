#pragma once

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace dez {
class DezStore;
class DezText;
}

namespace dez::flow {

class OrderFlowController;
class OrderFlowServer;
class FlowChart;
class FlowCursor;
class FlowDivider;
class FlowLinkedCharts;
class FlowTabs;
class FlowStudioBars;
struct FlowSettings;

// The Order Flow Studio screen for gold: one controller for the signed-in member, an access or
// preparing screen until the first snapshot, then the desktop layout (ladder, charts and strips,
// side panel, with resizing dividers) from 850 px of width or the phone layout (tabs over the chart
// and the panels) below, with the large-trade notice and the data-state line under the body.
class OrderFlowStudioPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBreakpoint = 850;

    // server: where the controller reads access and opens its stream; by default the store's client.
    OrderFlowStudioPage(DezStore *store, bool embedded = false, std::function<void()> onClose = {},
                        std::shared_ptr<OrderFlowServer> server = {}, QWidget *parent = nullptr);
    ~OrderFlowStudioPage() override;

    OrderFlowController *controller() const { return m_controller.get(); }
    FlowCursor *cursor() const { return m_cursor; }
    FlowChart *chart() const { return m_chart; }
    bool embedded() const { return m_embedded; }
    bool phone() const { return width() < kBreakpoint; }
    int phoneTab() const { return m_phoneTab; }
    // Back to the phone's "Chart" tab, so that a price or trade picked in a panel shows.
    void showChart();

    // The panels placed around the chart, by name: "ladder", "side", "cvd" and "imbalance" on the
    // desktop, "cvd", "imbalance" and the phone tabs "Hunt", "Levels", "Trades", "Depth",
    // "Profile" and "Tape" on the phone. The page owns what it is given; a panel not given is not
    // shown.
    void setPanel(const QString &name, QWidget *panel);
    QWidget *panel(const QString &name) const { return m_panels.value(name); }
    // What the bars open: "help", "settings" and "levels" (the sheets), and "multi" (the linked
    // small charts, after the page has flipped the setting). A control whose opener is not given
    // is not shown.
    void setSheet(const QString &name, std::function<void()> open);
    FlowStudioBars *bars() const { return m_bars; }
    // The linked small charts of Multi-chart; made with the controller at start.
    FlowLinkedCharts *linkedCharts() const { return m_linkedCharts; }

    // The line for a data state and its colour; no text for "live".
    struct StatusLine {
        QString text;
        quint32 color = 0;
    };
    static std::optional<StatusLine> statusFor(const QString &dataState);
    // The large-trade notice for the controller's present state, none when it is not shown.
    static std::optional<QString> largeTradeNoticeOf(const OrderFlowController &controller);

    // Which desktop columns a page width leaves room for, from the settings' ladder and tape.
    struct Columns {
        bool ladder = false;
        bool side = false;
        friend bool operator==(const Columns &, const Columns &) = default;
    };
    static Columns desktopColumns(double width, const FlowSettings &settings);
    // The phone tabs, in order; "Hunt" only while the hunt is on.
    static QStringList phoneTabs(bool hunt);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void start();
    void linked();
    void rebuild();
    void layOut();
    void refreshAccess();
    static QCoro::Task<> refreshAll(QPointer<OrderFlowStudioPage> self);
    void tapPhoneTab(int index);
    void placeLatestButton();
    QStringList builtPhoneTabs() const;
    void refreshBars();

    QPointer<DezStore> m_store;
    bool m_embedded = false;
    std::function<void()> m_onClose;
    std::shared_ptr<OrderFlowServer> m_server;
    std::unique_ptr<OrderFlowController> m_controller;
    FlowCursor *m_cursor = nullptr;
    int m_seenLargeTrades = 0;
    int m_phoneTab = 0;
    bool m_sized = false;
    // The layout (phone or not) the page last made its panels for; none before it starts.
    std::optional<bool> m_panelsFor;

    QStackedLayout *m_body = nullptr;
    QWidget *m_stateScreen = nullptr;
    QLabel *m_stateGlyph = nullptr;
    QLabel *m_stateTitle = nullptr;
    QLabel *m_stateMessage = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_refreshButton = nullptr;
    QWidget *m_retryButton = nullptr;

    QWidget *m_flow = nullptr;
    FlowTabs *m_tabs = nullptr;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_ladderSlot = nullptr;
    FlowDivider *m_leftDivider = nullptr;
    QStackedWidget *m_middle = nullptr;
    QWidget *m_chartColumn = nullptr;
    QWidget *m_chartArea = nullptr;
    QToolButton *m_latest = nullptr;
    QWidget *m_cvdBand = nullptr;
    QWidget *m_imbalanceBand = nullptr;
    FlowDivider *m_rightDivider = nullptr;
    QWidget *m_sideSlot = nullptr;
    QHash<QString, QWidget *> m_panels;
    QHash<QString, std::function<void()>> m_sheets;
    FlowStudioBars *m_bars = nullptr;
    FlowChart *m_chart = nullptr;
    FlowLinkedCharts *m_linkedCharts = nullptr;

    QLabel *m_notice = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusDot = nullptr;
    DezText *m_statusText = nullptr;
    std::optional<quint32> m_statusColour;
};

} // namespace dez::flow
