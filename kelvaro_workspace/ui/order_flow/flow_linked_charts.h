#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QStackedLayout;

namespace dez::flow {

class FlowChart;
class FlowCursor;
class OrderFlowController;
struct FlowSettings;

// One linked small chart: a timeframe drop-down, the note when the linked window holds more bars
// than the stream gives, and the compact chart once its controller has a snapshot.
class FlowSmallChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarLimit = 300;

    // upper: the chart whose timeframe the main settings keep as secondaryA.
    FlowSmallChart(OrderFlowController *main, OrderFlowController *controller, bool upper, QWidget *parent = nullptr);

    OrderFlowController *controller() const { return m_controller; }
    FlowChart *chart() const { return m_chart; }
    QComboBox *timeframes() const { return m_timeframes; }
    QLabel *note() const { return m_note; }

    // What the page decides for the chart: the cursor it shares, the main mode, the linked range.
    void setLink(FlowCursor *cursor, const QString &mode, std::optional<std::pair<double, double>> range);
    void rebuild();

private:
    void choose(int index);

    QPointer<OrderFlowController> m_main;
    QPointer<OrderFlowController> m_controller;
    bool m_upper = true;
    QPointer<FlowCursor> m_cursor;
    QString m_mode;
    std::optional<std::pair<double, double>> m_range;
    QComboBox *m_timeframes = nullptr;
    QLabel *m_note = nullptr;
    QStackedLayout *m_body = nullptr;
    QLabel *m_building = nullptr;
    FlowChart *m_chart = nullptr;
};

// Multi-chart: two small charts of the same gold market at two other timeframes, each with a
// controller and a stream of its own made from the main controller's access check, stream and
// session test, and settings kept only in memory. The shared settings follow the main controller
// at every notification; while linked, the small charts take the main chart's time and cursor.
class FlowLinkedCharts : public QObject {
    Q_OBJECT
public:
    FlowLinkedCharts(OrderFlowController *main, FlowCursor *shared, QObject *parent = nullptr);
    ~FlowLinkedCharts() override;

    // The small controllers, upper first; empty or two once made.
    QList<OrderFlowController *> controllers() const;
    bool creating() const { return m_creating; }
    // Both small controllers exist: the charts can be placed.
    bool ready() const { return m_small.size() == 2; }
    // The column of the two small charts, upper above lower; the page places it beside the chart.
    QWidget *column() const { return m_column; }
    QList<FlowSmallChart *> charts() const;

    // After the page flipped the setting: makes the small charts or disposes of them.
    QCoro::Task<> switched();
    QCoro::Task<> createSmall();
    // The steps of the main controller's notification while it is not restricted.
    void follow();
    // While the main controller is restricted, the small ones are too, with its message.
    void restrictAll(const std::optional<QString> &message);
    // Once the main controller's access was refreshed and it is no longer restricted.
    QCoro::Task<> refreshRestricted();
    // The main chart's time window while linked, none otherwise.
    std::optional<std::pair<double, double>> range() const;
    // Hands every small chart the mode, the cursor and the range of this build.
    void place();

    // Copies the settings that the small charts share with the main one; true when any differed.
    static bool copyShared(const FlowSettings &main, OrderFlowController &small);

Q_SIGNALS:
    // The small charts were made: the page lays itself out again.
    void made();

private:
    void dropAll();
    std::unique_ptr<OrderFlowController> makeSmall();

    QPointer<OrderFlowController> m_main;
    QPointer<FlowCursor> m_shared;
    std::vector<std::unique_ptr<OrderFlowController>> m_small;
    QList<FlowCursor *> m_cursors;
    QList<QPointer<FlowSmallChart>> m_charts;
    QPointer<QWidget> m_column;
    bool m_creating = false;
    QString m_style;
};

} // namespace dez::flow
