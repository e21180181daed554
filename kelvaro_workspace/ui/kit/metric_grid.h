/*
 * Declares the metric grid with its input record, the single tile and the icon chip; the grid and
 * the tile lay out child widgets, while the chip paints itself from the values it was built with.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace dez {

class DezText;
class GlassCard;
class RowsLayout;

// One card's content. An unset colour is different from blue: both give a blue chip and accent,
// but only a set colour also tints the value.
struct Metric {
    std::optional<QColor> color;
    char32_t icon = 0;
    QString label;
    QString value;
};

// 1 column when text is scaled by more than 1.5 or the width is below 310, 4 from 720, else 2.
int metricGridColumns(double width, double textScale);

class MetricGrid : public QWidget {
    Q_OBJECT
public:
    explicit MetricGrid(const QList<Metric> &metrics, QWidget *parent = nullptr);
    QList<GlassCard *> cards() const { return m_cards; }
    int columnsFor(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    // In the order of the metrics passed in; the planner turns an index here into a row and a
    // column.
    QList<GlassCard *> m_cards;
    RowsLayout *m_layout;
};

class TavioMetricTile : public QWidget {
    Q_OBJECT
public:
    TavioMetricTile(const QString &label, const QString &value, const QString &note, char32_t icon, QColor tone,
                    QWidget *trailing = nullptr, QWidget *parent = nullptr);
    DezText *valueText() const { return m_value; }
    double radius() const;
    QColor fill() const;
    QColor border() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tone;
    // A child of the tile, so it is valid only as long as the tile.
    DezText *m_value;
};

// The square chip behind a metric's icon.
class IconChip : public QWidget {
    Q_OBJECT
public:
    IconChip(char32_t icon, QColor colour, double fillOpacity, double side = 28, double iconSize = 15, QWidget *parent = nullptr);
    QColor iconColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
    // Kept as given; iconColour() derives the glyph's colour from it at each paint.
    QColor m_colour;
    double m_fillOpacity;
    double m_iconSize;
};

} // namespace dez
