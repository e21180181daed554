#pragma once

#include "kelvaro_workspace/core/base/trade.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace dez {

class DezText;

// A scale label in the short compact form: 1.2K, 35K, 4.1M, 920.
QString compactNumber(double value);

// Draws a running realized result: guide lines with their values, the dashed zero line, the
// curve with its shaded area and the marker of the chosen point (the last one when none).
struct PerformanceCurvePainter {
    QList<double> points;
    QColor lineColor;
    QColor gridColor;
    QColor labelColor;
    QString fontFamily;
    std::optional<int> selected;

    void paint(QPainter &painter, const QSizeF &size) const;
    // Where the curve's value lies for a canvas height, after the range is padded.
    double y(double value, double height) const;
    // The padded range.
    std::pair<double, double> range() const;
    friend bool operator==(const PerformanceCurvePainter &, const PerformanceCurvePainter &) = default;
};

// The realized P&L curve of a set of closed trades: the headline value, its caption and the chart,
// which a press or a drag inspects trade by trade.
class EquityChart : public QWidget {
    Q_OBJECT
public:
    static const QString kNoCurve; // "Completed trade results will appear here."

    EquityChart(QList<Trade> trades, QString currency, QString periodLabel, bool compact, QWidget *parent = nullptr);

    // A new set of trades keeps the inspected point, clamped to the new curve.
    void setTrades(QList<Trade> trades);
    // Selects the point nearest to a position inside the chart area.
    void inspect(QPointF position);
    void endInspection();

    const std::optional<QList<double>> &curve() const { return m_curve; }
    std::optional<int> inspected() const;
    QString headline() const;
    QString caption() const;
    bool headlineShown() const;
    QWidget *chartArea() const { return m_chart; }
    // The amount as the chart writes it: like money, and zero for anything below half a cent.
    QString cash(double amount) const;
    static QString tradeDate(const Trade &trade);
    PerformanceCurvePainter painter() const;

private:
    void rebuild();

    QList<Trade> m_trades; // in chronological order
    QString m_currency;
    QString m_periodLabel;
    bool m_compact;
    std::optional<QList<double>> m_curve;
    std::optional<int> m_inspected;
    QWidget *m_chart = nullptr;
    DezText *m_value = nullptr;
    DezText *m_caption = nullptr;
    DezText *m_empty = nullptr;
    QWidget *m_body = nullptr;
    DezText *m_first = nullptr;
    DezText *m_count = nullptr;
    DezText *m_last = nullptr;
};

} // namespace dez
