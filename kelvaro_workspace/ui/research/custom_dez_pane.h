#pragma once

#include "kelvaro_workspace/core/chart_data/bar.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPainter;

namespace dez {

// One protected study's server-computed values ("customPanels" pane: "id", "name", "color",
// "values" of {"time", "value"}) on the chart's time axis, scaled to the visible values, with the
// 64-pixel label strip on the right where the chart has its price axis.
void paintProtectedStudyPlot(QPainter &canvas, QSizeF size, const QJsonObject &pane, const QList<Bar> &bars,
                             double visibleCount, double rightOffset, bool dark);

// The pane under a chart that plots the protected study the member picks from the chart answer's
// "customPanels", scrolling and zooming with the chart (its visible bar count and right offset).
// Without panes it is hidden and takes no space.
class ProtectedStudyPane : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 132;

    explicit ProtectedStudyPane(QWidget *parent = nullptr);

    void setPanes(QList<QJsonObject> panes);
    void setBars(QList<Bar> bars);
    void setView(double visibleCount, double rightOffset);
    void setDark(bool dark);
    // The id the member last picked; an id no pane has shows the first pane.
    void setSelectedId(QString id);
    // Called with the id of a pane the member picks.
    std::function<void(const QString &id)> onSelect;

    const QList<QJsonObject> &panes() const { return m_panes; }
    // The pane on show: the one with the selected id, else the first; empty without panes.
    QJsonObject shownPane() const;
    QComboBox *choice() const { return m_choice; }
    QWidget *plot() const;

private:
    class Plot;
    struct PlotShape;
    void rebuild();
    PlotShape plotShape() const;
    // Repaints the plot only when what it draws has changed.
    void replot();

    QList<QJsonObject> m_panes;
    QList<Bar> m_bars;
    double m_visibleCount = 100;
    double m_rightOffset = 0;
    bool m_dark = false;
    QString m_selectedId;
    QString m_styledText; // the text colour the list and note were styled in
    // The shown pane's (time, value) points and line colour, read when the panes or the choice
    // change rather than on every paint.
    QList<QPointF> m_values;
    QColor m_colour;
    QComboBox *m_choice;
    QLabel *m_note;
    Plot *m_plot;
};

} // namespace dez
