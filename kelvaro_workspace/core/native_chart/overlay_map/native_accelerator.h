#pragma once

#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"

#include <QColor>
#include <QJsonObject>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace dez {

// The caption of an accelerator signal of the velmora family: an "arrow_up" or "arrow_down" overlay
// keyed velmoraBullAx: or velmoraBearAx: whose two or three text lines follow the signal grammar.
struct NativeAcceleratorCaption {
    bool bullish = true;
    QString sign;   // "+" or "-"
    QString detail; // "Δ +1.2K  ·  R 2.5×  ·  Δr 1.1×"

    // None for any other overlay, or one whose text breaks the grammar.
    static std::optional<NativeAcceleratorCaption> read(const QJsonObject &overlay);
    // The same from an overlay's key, type and words.
    static std::optional<NativeAcceleratorCaption> read(const QString &key, const QString &type, const QString &text);
};

struct NativeAcceleratorPalette {
    NativeAcceleratorPalette(bool bullish, bool dark);
    QColor accent; // headline and sign
    QColor muted;  // detail line
    QColor fill;
    QColor border; // outline and connector
    QColor marker; // triangle; the sign badge at alpha 0.14
};

// The card's text: the headline ("↗ BULL ACCEL") over the detail line.
struct NativeAcceleratorText {
    ChartText headline;
    ChartText detail;
    double width() const { return std::max(headline.width(), detail.width()); }
};

NativeAcceleratorText layOutAcceleratorText(const NativeAcceleratorCaption &caption, const NativeAcceleratorPalette &palette,
                                            const QString &family, double maxWidth = 0);

// The card on its box with shadow, outline, connector to the anchor and sign badge.
void paintAcceleratorCard(QPainter &canvas, const QRectF &bounds, QPointF anchor, int direction,
                          const NativeAcceleratorPalette &palette, const NativeAcceleratorText &text, const QString &sign);
// A small triangle pointing at the signal from the side of its card.
void paintAcceleratorMarker(QPainter &canvas, QPointF point, int direction, const NativeAcceleratorPalette &palette);

} // namespace dez
