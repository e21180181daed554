#pragma once

#include <QColor>
#include <QObject>

#include <functional>

namespace dez {

// The accent of a chosen drawing control, and the fill behind a switched-on one.
constexpr QRgb kDrawingAccent = 0xFF665BD6;
constexpr QRgb kDrawingAccentBackground = 0xFFEFEDFF;

// The Material glyphs of the chart's controls.
namespace chart_glyph {
constexpr char32_t add = 0xE145;
constexpr char32_t addCircle = 0xE148;
constexpr char32_t calendar = 0xE935;
constexpr char32_t candles = 0xEAD4;
constexpr char32_t chevronLeft = 0xE5CB;
constexpr char32_t chevronRight = 0xE5CC;
constexpr char32_t close = 0xE5CD;
constexpr char32_t copy = 0xE14D;
constexpr char32_t cursor = 0xE569;
constexpr char32_t drag = 0xE945;
constexpr char32_t edit = 0xE3C9;
constexpr char32_t expandLess = 0xE5CE;
constexpr char32_t expandMore = 0xE5CF;
constexpr char32_t fit = 0xEA10;
constexpr char32_t globe = 0xE80B;
constexpr char32_t hide = 0xE8F5;
constexpr char32_t insights = 0xF092;
constexpr char32_t layers = 0xE53B;
constexpr char32_t lock = 0xE897;
constexpr char32_t maximize = 0xF1CE;
constexpr char32_t redo = 0xE15A;
constexpr char32_t remove = 0xE15B;
constexpr char32_t reset = 0xF053;
constexpr char32_t restore = 0xF1CF;
constexpr char32_t settings = 0xE8B8;
constexpr char32_t star = 0xE83A;
constexpr char32_t textSize = 0xE245;
constexpr char32_t trash = 0xE872;
constexpr char32_t tune = 0xE429;
constexpr char32_t undo = 0xE166;
constexpr char32_t unfold = 0xE5D7;
constexpr char32_t unlock = 0xE898;
constexpr char32_t visible = 0xE8F4;
constexpr char32_t zoomIn = 0xE8FF;
} // namespace chart_glyph

// The text and icon colour of the chart's controls on its dark or light background.
inline QColor nativeChartControlInk(bool dark)
{
    return dark ? QColor(0xE8, 0xED, 0xF5) : QColor(0x26, 0x34, 0x42);
}

// Runs the action after the click that asked for it is over: the action may rebuild the very
// control that was clicked. Dropped when the context goes first.
inline void nativeChartAfterClick(QObject *context, std::function<void()> action)
{
    if (action)
        QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
}

} // namespace dez
