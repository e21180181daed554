#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QVBoxLayout;

namespace dez::flow {

class OrderFlowController;
struct FlowSettings;
struct FlowStrongContext;

// The one-line state of the strong levels: hidden, unavailable, updating, or how many zones and
// sources are ready.
QString flowLevelSummary(const FlowStrongContext &context, const FlowSettings &settings, int count, bool matches);
// The sheet's height on a screen of that height.
int flowLevelSheetHeight(int screenHeight);

// "Strong higher-timeframe levels": which zones the chart shows and why, how much source history
// each timeframe has, and the switches for the zones, their sources and the price fit. It keeps
// no state and is built again whenever the controller notifies.
class FlowLevelSheet : public QWidget {
    Q_OBJECT
public:
    explicit FlowLevelSheet(OrderFlowController *controller, QWidget *parent = nullptr);

    void rebuild();
    // The rows of the last build.
    QWidget *content() const { return m_content; }

private:
    QPointer<OrderFlowController> m_controller;
    QVBoxLayout *m_holder = nullptr;
    QPointer<QWidget> m_content;
};

// Opens the sheet when the controller has a snapshot; returns when it is closed.
QCoro::Task<> flowLevelDetails(QWidget *context, OrderFlowController *controller);

} // namespace dez::flow
