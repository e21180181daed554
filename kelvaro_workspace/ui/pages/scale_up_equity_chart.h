#pragma once

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QWidget>

class QPainter;

namespace dez {

// What the Scale Up equity chart draws: recorded balance, all wins and all losses (each the
// opening balance then one value per trade), against the phase's target.
struct ScaleUpEquity {
    QList<QList<double>> series;
    bool compare = false;
    QColor labels;
    double target = 0;
};

// Draws the chart into a box of that size; a box too small for the plot gets nothing.
void paintScaleUpEquity(QPainter &painter, QSizeF size, const ScaleUpEquity &equity);

// "$12.5K": the compact US-dollar form of the scale.
QString compactUsd(double value);

class ScaleUpEquityChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 175;

    explicit ScaleUpEquityChart(ScaleUpEquity equity, QWidget *parent = nullptr);
    const ScaleUpEquity &equity() const { return m_equity; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScaleUpEquity m_equity;
};

} // namespace dez
