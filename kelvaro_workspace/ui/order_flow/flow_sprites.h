#pragma once

#include "kelvaro_workspace/core/native_chart/painters/flow_pixels.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dez::flow {

// What a pre-drawn picture shows: a text (may be empty) and whole numbers the caller chooses
// (colours, radii in fixed steps). The blitter adds where the picture sits between two pixels.
struct FlowSpriteKey {
    QString text;
    std::array<qint64, 8> values{};
    bool operator==(const FlowSpriteKey &) const = default;
};

struct FlowSpriteKeyHash {
    size_t operator()(const FlowSpriteKey &key) const noexcept;
};

// A picture drawn in device pixels; origin is the device offset of its anchor's whole pixel. Each
// row keeps the first and last column that show anything, so the transparent corners are skipped.
struct FlowSprite {
    QImage image;
    QPoint origin;
    std::vector<std::pair<int, int>> rows;
};

// The process-wide cache of pre-drawn pictures, least recently used first.
class FlowSprites {
public:
    static constexpr int kCapacity = 2000;

    static FlowSprites &shared();
    std::shared_ptr<const FlowSprite> get(const FlowSpriteKey &key, const std::function<FlowSprite()> &make);
    int count() const { return int(m_order.size()); }

private:
    using Order = std::list<FlowSpriteKey>;
    struct Entry {
        std::shared_ptr<const FlowSprite> sprite;
        Order::iterator place;
    };
    Order m_order;
    std::unordered_map<FlowSpriteKey, Entry, FlowSpriteKeyHash> m_entries;
};

// One small disc of a filled shape, in logical coordinates.
struct FlowCircle {
    QPointF centre;
    double radius = 0;
};

// Draws many small pictures on a canvas as copies of pre-drawn ones, written straight onto its
// image (FlowPixels). Only there does a picture land pixel for pixel; on any other canvas (a
// recording, a printer, a turned view) active() is false and callers draw their shapes.
class FlowBlitter {
public:
    explicit FlowBlitter(QPainter &canvas);
    bool active() const { return m_pixels.active(); }

    // Draws the picture paint makes around the logical anchor: paint gets a painter in logical
    // units with the anchor at (0, 0); bounds is the logical extent of what it draws around the
    // anchor. The picture is cached under key with the anchor's place taken to half a pixel.
    void stamp(QPointF anchor, FlowSpriteKey key, const QRectF &bounds, const std::function<void(QPainter &)> &paint);

    // Fills the union of the first circles in the first colour, then the union of the second
    // circles in the second colour over it, as two filled shapes (winding rule) would: where
    // circles of one side overlap, the colour is laid once. Only what lies inside clip is drawn.
    void unions(const QList<FlowCircle> &first, QColor firstColour, const QList<FlowCircle> &second,
                QColor secondColour, const QRectF &clip);

private:
    FlowPixels m_pixels;
};

} // namespace dez::flow
