#pragma once

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QPainter;

namespace dez {

// The equity curve of a back-test: the account equity at completed candle closes as a blue line
// over a fading area, on four grid lines. Points whose "time" or "value" is no finite number are
// left out; fewer than two leave the grid alone. No axes, labels or interaction.
class ResearchEquityPainter {
public:
    using Points = std::shared_ptr<const QList<QJsonObject>>;

    ResearchEquityPainter(Points points, QColor gridColor);

    const Points &points() const { return m_points; }
    QColor gridColor() const { return m_gridColor; }
    void paint(QPainter &canvas, QSizeF size) const;
    // Another list object (not other content) or another grid colour.
    bool shouldRepaint(const ResearchEquityPainter &old) const;

private:
    Points m_points;
    QColor m_gridColor;
};

// The curve at a fixed height across its parent's width, in the theme's outline colour.
class ResearchEquityCurve : public QWidget {
    Q_OBJECT
public:
    ResearchEquityCurve(const QList<QJsonObject> &points, int height, QWidget *parent = nullptr);
    const ResearchEquityPainter &painter() const { return m_painter; }
    // Repaints only when the painter says the picture changed.
    void setPainter(ResearchEquityPainter painter);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    ResearchEquityPainter m_painter;
};

} // namespace dez
