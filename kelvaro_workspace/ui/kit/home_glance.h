#pragma once

#include "kelvaro_workspace/core/base/trade.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <optional>

class QPainter;

namespace dez {

// The net result of each broker day in the order the days first appear, the last 7 at most;
// empty when a trade lacks its profit, commission or swap.
QList<double> dailyResults(const QList<Trade> &trades);

// A 40 px ring that fills with a win rate in percent.
class WinRateRing : public QWidget {
    Q_OBJECT
public:
    WinRateRing(std::optional<double> winRate, QColor color, QWidget *parent = nullptr);
    double fraction() const;
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_winRate;
    QColor m_color;
};

// One bar per day, rising for a gain and hanging for a loss; no space at all for no days.
class DailyBars : public QWidget {
    Q_OBJECT
public:
    explicit DailyBars(QList<double> values, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The bar of day i on a canvas of height h, in logical pixels.
    static QRectF barRect(const QList<double> &values, int i, double h);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
};

// A filled white line of the values with its zero line, for dark cards.
class ResultLine : public QWidget {
    Q_OBJECT
public:
    explicit ResultLine(QList<double> values, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(120, 46); }
    static void paint(QPainter &painter, const QList<double> &values, QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
};

// The faint square grid behind dark hero cards, lined up with the right and top edges.
struct ChartPaperPainter {
    static void paint(QPainter &painter, QSizeF size);
    static bool shouldRepaint() { return false; }
};

} // namespace dez
