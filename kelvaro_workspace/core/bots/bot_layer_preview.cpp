/*
 * Works out the lot size of each added layer and words the preview shown for it, along with the
 * conversion between gold dollars and pips. layerPreview takes its sizes and both cap notes from
 * layerLot, so the text and the cap check follow the same rounding.
 */
#include "kelvaro_workspace/core/bots/bot_layer_preview.h"

#include "kelvaro_workspace/core/bots/setting_labels.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
// Keeps a lot that equals the cap from counting as over it through floating-point error.
constexpr double kLotSlack = 1e-9;

QString lotText(double lot)
{
    return std::isfinite(lot) ? QString::number(lot, 'f', 2) : QStringLiteral("—");
}
} // namespace

bool goldLayerSpacing(const QString &symbol, double pipSizeOverride)
{
    return symbol.toUpper().contains(u"XAU") && pipSizeOverride == 0;
}

QString goldDollarsText(double pips)
{
    // Whole pips show two decimals (150 gives 1.50); fractions of a pip go through plainBotNumber
    // to keep more digits.
    if (std::isfinite(pips) && pips == std::floor(pips))
        return QString::number(pips / 100, 'f', 2);
    return plainBotNumber(pips * 0.01, 6);
}

std::optional<qint64> goldDollarsToPips(double dollars)
{
    const double p = dollars / 0.01;
    // The bound keeps the rounded value well inside qint64, so the cast is defined.
    if (!std::isfinite(p) || std::fabs(p) >= 1e15)
        return std::nullopt;
    return static_cast<qint64>(std::round(p));
}

double layerLot(double base, double multiplier, int layer)
{
    double power;
    if (multiplier == std::floor(multiplier)) {
        // Whole multipliers multiply exactly until they overflow to infinity.
        power = 1;
        for (int i = 0; i < layer && std::isfinite(power); ++i)
            power *= multiplier;
    } else {
        power = std::pow(multiplier, layer);
    }
    // Rounds down to 0.01 lot: 0.05 at 1.5 for layer 2 is 0.1125 and gives 0.11. The small addend
    // keeps products such as 0.29 * 100, which land just under 29, from losing a step.
    return std::floor(base * power * 100 + 1e-8) / 100;
}

std::optional<LayerPreview> layerPreview(double cap, double total, double multiplier)
{
    if (!std::isfinite(multiplier) || multiplier <= 0 || !std::isfinite(total) || total < 0
        || total != std::floor(total) || !std::isfinite(cap))
        return std::nullopt;
    const qint64 c = total > 1e9 ? qint64(1e9) : static_cast<qint64>(total);
    // A total of 0 sets no layer count: three sizes are shown, followed by an ellipsis. Otherwise
    // at most five are shown.
    const int shown = c == 0 ? 3 : static_cast<int>(std::min<qint64>(c, 5));
    QStringList sizes;
    for (int i = 1; i <= shown; ++i)
        sizes << lotText(layerLot(0.05, multiplier, i));
    LayerPreview preview;
    preview.sizes = QStringLiteral("For a 0.05-lot trade: ") + sizes.join(QStringLiteral(" · "))
        + (c == 0 || c > 5 ? QStringLiteral(" · …") : QString()) + QStringLiteral(" lots.");
    // A cap of 0 or less means no cap, so neither note is made.
    if (cap > 0) {
        const int checked = c == 0 ? 200 : static_cast<int>(std::min<qint64>(c, 200));
        for (int i = 1; i <= checked; ++i) {
            // With multiplier 2 and cap 0.3 the layers are 0.10, 0.20 and 0.40, so the third one
            // triggers the note.
            if (layerLot(0.05, multiplier, i) > cap + kLotSlack) {
                preview.capNote = QStringLiteral("Layers stop at the first one over ") + plainBotNumber(cap)
                    + QStringLiteral(" lots.");
                break;
            }
        }
        if (layerLot(0.1, multiplier, 1) > cap + kLotSlack)
            preview.noLayersNote = QStringLiteral("A 0.10-lot trade gets no layers: its first layer is over the ")
                + plainBotNumber(cap) + QStringLiteral("-lot cap.");
    }
    return preview;
}

} // namespace dez
