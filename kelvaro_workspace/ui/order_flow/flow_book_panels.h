#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <map>
#include <optional>

class QLabel;
class QPainter;
class QRectF;
class QStackedWidget;
class QToolButton;

namespace dez::flow {

class FlowRowList;
class OrderFlowController;

// The executed volume per price row of the chosen scope, with its value area and point of control.
class FlowProfilePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 16;

    explicit FlowProfilePanel(OrderFlowController *controller, QWidget *parent = nullptr);

    struct Row {
        double price = 0;
        double bid = 0;
        double ask = 0;
    };
    // The rows in the order shown (the last of the snapshot first) and the longest bar's volume.
    const QList<Row> &rows() const { return m_rows; }
    double scale() const { return m_scale; }
    // The VAL, POC and VAH texts.
    QStringList facts() const;
    QToolButton *scopeButton() const { return m_scope; }
    FlowRowList *list() const { return m_list; }
    // The bar of a row in a width: its length and its segments as (length, buy side) in order.
    struct Segment {
        double length = 0;
        bool buy = true;
    };
    QList<Segment> segments(int index, double width) const;
    void refresh();

private:
    void paintRow(QPainter &painter, const QRectF &rect, int index);

    QPointer<OrderFlowController> m_controller;
    QList<Row> m_rows;
    double m_scale = 1;
    std::optional<double> m_poc;
    QToolButton *m_scope = nullptr;
    std::array<QLabel *, 3> m_facts{};
    QStackedWidget *m_body = nullptr;
    FlowRowList *m_list = nullptr;
};

// The resting book grouped into price buckets: bid and ask bars around a price column, with the spread.
class FlowDepthLadder : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 25;

    explicit FlowDepthLadder(OrderFlowController *controller, QWidget *parent = nullptr);

    struct Bucket {
        qint64 price = 0;
        double bid = 0;
        double ask = 0;
    };
    // Highest price first.
    const QList<Bucket> &buckets() const { return m_buckets; }
    double scale() const { return m_scale; }
    QString spread() const;
    bool synchronizing() const;
    QStringList cells(int index) const;
    FlowRowList *list() const { return m_list; }
    void refresh();

private:
    void paintRow(QPainter &painter, const QRectF &rect, int index);

    QPointer<OrderFlowController> m_controller;
    QList<Bucket> m_buckets;
    double m_scale = 1;
    QLabel *m_spread = nullptr;
    QStackedWidget *m_body = nullptr;
    FlowRowList *m_list = nullptr;
};

} // namespace dez::flow
