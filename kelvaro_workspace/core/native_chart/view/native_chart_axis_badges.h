#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QPainter;

namespace dez {

// One coloured price badge on a price axis.
struct NativeChartAxisBadge {
    QString key;
    double y = 0;
    QStringList lines;
    QColor color;
    int priority = 0;
};

// The badge box colour over the axis' dark grey, and the near-black or white text that reads on it.
QColor nativeChartBadgeFill(const QColor &color);
QColor nativeChartBadgeInk(const QColor &fill);

void paintNativeChartAxisBadges(QPainter &canvas, const QList<NativeChartAxisBadge> &badges, bool noOverlappingLabels,
                                double textSize, double plotHeight, double axisWidth, double axisX);

} // namespace dez
