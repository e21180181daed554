#pragma once

#include "kelvaro_workspace/core/order_flow/flow_signals.h"
#include "kelvaro_workspace/core/order_flow/flow_walls.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPainter;
class QRectF;
class QStackedWidget;

namespace dez::flow {

class FlowRowList;
class OrderFlowController;

// The label, price, size and distance texts of a key level's row, by the last price.
QStringList flowKeyLevelCells(const FlowKeyLevel &level, std::optional<double> last, const QJsonObject &snapshot);
// The price a tap on a key level's row sends: the middle of a zone, else the level.
double flowKeyLevelTap(const FlowKeyLevel &level);

// The big trades of the bars on the chart, newest first, with the size they are listed from; a tap
// shows the trade on the chart.
class FlowBigTradesPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 25;

    FlowBigTradesPanel(OrderFlowController *controller, std::function<void(const FlowBigTrade &)> onTrade,
                       QWidget *parent = nullptr);

    const QList<FlowBigTrade> &trades() const { return m_trades; }
    // The time, price and size texts of a row.
    QStringList cells(int index) const;
    bool chosen(int index) const;
    // The length of a row's bar in a width.
    double barLength(int index, double width) const;
    QString emptyText() const;
    QLabel *autoSize() const { return m_auto; }
    FlowRowList *list() const { return m_list; }
    void refresh();

private:
    void paintRow(QPainter &painter, const QRectF &rect, int index);

    QPointer<OrderFlowController> m_controller;
    std::function<void(const FlowBigTrade &)> m_onTrade;
    QList<FlowBigTrade> m_trades;
    std::optional<std::pair<int, double>> m_key;
    double m_largest = 0;
    QString m_firstDay;
    QComboBox *m_size = nullptr;
    QLabel *m_auto = nullptr;
    QLabel *m_empty = nullptr;
    QStackedWidget *m_body = nullptr;
    FlowRowList *m_list = nullptr;
};

// The key price levels from the highest to the lowest with their distance from the last price; it
// opens with the last price in the middle, and a tap centres the chart on a level.
class FlowKeyLevelsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 25;

    FlowKeyLevelsPanel(OrderFlowController *controller, std::function<void(double)> onPrice, QWidget *parent = nullptr);

    const QList<FlowKeyLevel> &levels() const { return m_levels; }
    std::optional<double> lastPrice() const { return m_last; }
    // The label, price, size and distance texts of a row.
    QStringList cells(int index) const;
    // The price a tap on the row sends.
    double tapPrice(int index) const;
    FlowRowList *list() const { return m_list; }
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void paintRow(QPainter &painter, const QRectF &rect, int index);
    QColor colourOf(const FlowKeyLevel &level) const;
    void openAtTheLastPrice();

    QPointer<OrderFlowController> m_controller;
    std::function<void(double)> m_onPrice;
    QList<FlowKeyLevel> m_levels;
    std::optional<double> m_last;
    bool m_opened = false;
    QStackedWidget *m_body = nullptr;
    FlowRowList *m_list = nullptr;
};

// A heading row of (text, flex, right-aligned) cells: 9 px, letter spacing 0.4, secondary text colour.
class FlowHeadings : public QWidget {
public:
    struct Column {
        QString text;
        int flex = 1;
        bool right = false;
    };
    explicit FlowHeadings(QList<Column> columns, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Column> m_columns;
};

} // namespace dez::flow
