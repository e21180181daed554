#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace dez {

// A price zone over a span of time where the maker's indicator estimates who dominated, with its
// estimated share of buying.
class NativeOrderBlock {
public:
    // Throws NativeChartArgumentError "Finite ordered company zone and proportions required".
    NativeOrderBlock(double start, double end, double low, double high, double buyerShare);

    double start() const { return m_start; }
    double end() const { return m_end; }
    double low() const { return m_low; }
    double high() const { return m_high; }
    double buyerShare() const { return m_buyerShare; }

    int buyerPercent() const;  // rounded, halves away from zero
    int sellerPercent() const; // 100 - buyers
    int deltaPercent() const;  // 2 buyers - 100
    // "+26%" or "−24%" (a minus sign).
    QString deltaText() const;

    friend bool operator==(const NativeOrderBlock &, const NativeOrderBlock &) = default;

private:
    double m_start, m_end, m_low, m_high, m_buyerShare;
};

// Where a block and its label go in one frame.
struct NativeOrderBlockLayout {
    QRectF band; // the zone's width, at least 46 px tall, cut to the plot
    std::optional<QRectF> labelRect; // 40 px tall

    bool compact() const { return labelRect && labelRect->width() < 220; }
    bool abbreviated() const { return labelRect && labelRect->width() < 164; }
    double fontSize() const { return compact() ? 10 : 11; }

    // The label takes the first of three spots that keeps 6 px from every placed label; the placed
    // list is not changed.
    static NativeOrderBlockLayout project(const QRectF &zone, const QRectF &plot, const QList<QRectF> &placed);
};

// The block's band, zone and outline inside the plot, and with labels on, its buyer, seller and
// estimated-delta lines with share bars; the label's rectangle joins the placed ones.
void paintNativeOrderBlock(QPainter &canvas, const NativeOrderBlock &block, const QRectF &plot, bool dark,
                           QList<QRectF> &placed, bool chartLabels, const std::function<double(double)> &x,
                           const std::function<double(double)> &y);

// The buyer and seller colours of a theme.
QColor nativeOrderBlockBuyerColor(bool dark);
QColor nativeOrderBlockSellerColor(bool dark);

} // namespace dez
