/*
 * Puts small shapes straight into a canvas's pixels, either by copying cached pictures or by
 * filling unions of discs. stamp() rounds its anchor to half a pixel, completes the key with that
 * phase and the scale, takes the picture from the process-wide cache or paints it there, and
 * blends the visible run of each row. unions() gathers coverage strip by strip in one small layer,
 * colours it, blends it and clears it again before the next strip. Both write through the same
 * FlowPixels and lay nothing while active() is false.
 */
#include "kelvaro_workspace/ui/order_flow/flow_sprites.h"


#include <algorithm>
#include <cmath>
#include <vector>

namespace dez::flow {

namespace {
// Rows of the union layer filled and copied at a time: the layer stays small, and a disc meets at
// most two of them.
constexpr int kStripRows = 32;
// The widest union layer drawn; a wider clip is cut to it.
constexpr int kMaxLayerWidth = 16384;

// Gives the position in half pixels, rounded to the nearest: 10.3 becomes floor(21.1) = 21, which
// stands for 10.5.
qint64 floorHalf(double device)
{
    return qint64(std::floor(device * 2 + 0.5));
}

// Rounds down for negative values too, where plain division would round towards zero: -3 gives -2,
// not -1. This keeps the phases in stamp() at 0 or 1 on both sides of the origin.
qint64 floorDiv2(qint64 value)
{
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}
} // namespace

size_t FlowSpriteKeyHash::operator()(const FlowSpriteKey &key) const noexcept
{
    size_t seed = qHash(key.text);
    for (qint64 value : key.values)
        seed ^= std::hash<qint64>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

FlowSprites &FlowSprites::shared()
{
    static FlowSprites sprites;
    return sprites;
}

// A hit moves the entry to the back of m_order, so the front is the one unused for longest. The
// result is a shared pointer, so a picture stays valid for its holder after the cache has dropped
// it.
std::shared_ptr<const FlowSprite> FlowSprites::get(const FlowSpriteKey &key, const std::function<FlowSprite()> &make)
{
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        // splice moves the list node itself, so the iterator kept in the entry stays valid.
        m_order.splice(m_order.end(), m_order, it->second.place);
        return it->second.sprite;
    }
    auto sprite = std::make_shared<const FlowSprite>(make());
    m_order.push_back(key);
    m_entries.emplace(key, Entry{sprite, std::prev(m_order.end())});
    // The new entry is at the back, so it is not the one dropped. The map entry goes first because
    // its key is read from the list node that pop_front destroys.
    if (int(m_order.size()) > kCapacity) {
        m_entries.erase(m_order.front());
        m_order.pop_front();
    }
    return sprite;
}

FlowBlitter::FlowBlitter(QPainter &canvas) : m_pixels(canvas) {}

void FlowBlitter::stamp(QPointF anchor, FlowSpriteKey key, const QRectF &bounds, const std::function<void(QPainter &)> &paint)
{
    const QPointF d = m_pixels.device().map(anchor);
    const qint64 hx = floorHalf(d.x());
    const qint64 hy = floorHalf(d.y());
    const qint64 px = floorDiv2(hx);
    const qint64 py = floorDiv2(hy);
    // With hx = 21, px is 10 and the phase is 1, half a pixel past pixel 10.
    const int phaseX = int(hx - 2 * px);
    const int phaseY = int(hy - 2 * py);
    const double scale = m_pixels.scale();
    // The last two values belong to the blitter and overwrite what the caller put there, so only
    // values 0 to 5 can tell a caller's pictures apart.
    key.values[6] = phaseX + 2 * phaseY;
    key.values[7] = std::llround(scale * 1000);
    const auto sprite = FlowSprites::shared().get(key, [&] {
        // The spare pixels leave room for the half-pixel shift and soft edges: bounds from -4 to 4
        // at scale 1 give from = -5 and to = 6, an image 11 pixels wide.
        const QPoint from(int(std::floor(bounds.left() * scale)) - 1, int(std::floor(bounds.top() * scale)) - 1);
        const QPoint to(int(std::ceil(bounds.right() * scale)) + 2, int(std::ceil(bounds.bottom() * scale)) + 2);
        FlowSprite made;
        made.origin = from;
        made.image = QImage(std::max(1, to.x() - from.x()), std::max(1, to.y() - from.y()), QImage::Format_ARGB32_Premultiplied);
        made.image.fill(Qt::transparent);
        {
            QPainter p(&made.image);
            // The shift comes before the scaling, so it counts in device pixels.
            p.translate(-from.x() + phaseX * 0.5, -from.y() + phaseY * 0.5);
            p.scale(scale, scale);
            paint(p);
        }
        made.rows.reserve(size_t(made.image.height()));
        for (int y = 0; y < made.image.height(); ++y) {
            const auto *row = reinterpret_cast<const quint32 *>(made.image.constScanLine(y));
            // An empty row ends with left = width and right = width - 1; the left > right test
            // when drawing then skips it.
            int left = 0;
            int right = made.image.width() - 1;
            while (left <= right && row[left] == 0)
                ++left;
            while (right >= left && row[right] == 0)
                --right;
            made.rows.emplace_back(left, right);
        }
        return made;
    });
    if (!active())
        return;
    const QPoint at = QPoint(int(px), int(py)) + sprite->origin;
    const QRect target = QRect(at, sprite->image.size()) & m_pixels.clip();
    for (int y = target.top(); y <= target.bottom(); ++y) {
        const auto [shownLeft, shownRight] = sprite->rows[size_t(y - at.y())];
        const int left = std::max(shownLeft, target.left() - at.x());
        const int right = std::min(shownRight, target.right() - at.x());
        if (left > right)
            continue;
        const auto *row = reinterpret_cast<const quint32 *>(sprite->image.constScanLine(y - at.y()));
        m_pixels.blend(at.x() + left, y, row + left, right - left + 1);
    }
}

void FlowBlitter::unions(const QList<FlowCircle> &first, QColor firstColour, const QList<FlowCircle> &second,
                         QColor secondColour, const QRectF &clip)
{
    if (!active() || (first.isEmpty() && second.isEmpty()))
        return;
    const QTransform &device = m_pixels.device();
    const double scale = m_pixels.scale();
    // Discs, strips and layer all count from this area's top left corner; device positions return
    // only in the final blend.
    QRect area = device.mapRect(clip).toAlignedRect() & m_pixels.clip();
    area.setWidth(std::min(area.width(), kMaxLayerWidth));
    if (area.isEmpty())
        return;
    struct Disc {
        double x, y, r;
        int lane;
    };
    const int strips = (area.height() + kStripRows - 1) / kStripRows;
    std::vector<std::vector<Disc>> byStrip(static_cast<size_t>(strips));
    const auto place = [&](const QList<FlowCircle> &circles, int lane) {
        for (const FlowCircle &circle : circles) {
            const QPointF c = device.map(circle.centre);
            const Disc disc{c.x() - area.left(), c.y() - area.top(), circle.radius * scale, lane};
            if (disc.x + disc.r + 1 < 0 || disc.x - disc.r - 1 > area.width())
                continue;
            // A disc is filed under every strip it touches: at y = 31 with radius 3 it spans rows
            // 27 to 35, so it goes into strips 0 and 1.
            const int top = std::max(0, int(std::floor(disc.y - disc.r - 1)) / kStripRows);
            const int bottom = std::min(strips - 1, int(std::floor(disc.y + disc.r + 1)) / kStripRows);
            // Division rounds towards zero, so a disc just above the area would otherwise land in
            // strip 0.
            if (disc.y + disc.r + 1 < 0)
                continue;
            for (int s = top; s <= bottom; ++s)
                byStrip[size_t(s)].push_back(disc);
        }
    };
    place(first, 0);
    place(second, 1);

    // The colour each coverage lays: the first side's alpha at full cover times the cover.
    std::array<float, 256> firstAlpha{};
    std::array<float, 256> secondAlpha{};
    for (int c = 0; c < 256; ++c) {
        firstAlpha[size_t(c)] = float(firstColour.alphaF() * c / 255);
        secondAlpha[size_t(c)] = float(secondColour.alphaF() * c / 255);
    }
    // Colours stay on 0 to 255 while the alphas run from 0 to 1, so a colour times its alpha is
    // already a premultiplied channel.
    const float fr = float(firstColour.red()), fg = float(firstColour.green()), fb = float(firstColour.blue());
    const float sr = float(secondColour.red()), sg = float(secondColour.green()), sb = float(secondColour.blue());

    // Two bytes of each layer pixel hold the cover of each side until its pixels are coloured and
    // laid on the image; only the discs' own boxes are visited, and each pixel is laid once.
    const int width = area.width();
    // The layer is all zero whenever a strip begins; the clearing after each blend keeps it so.
    std::vector<quint32> layer(size_t(width) * kStripRows, 0);
    std::vector<QRect> boxes;
    for (int s = 0; s < strips; ++s) {
        const std::vector<Disc> &discs = byStrip[size_t(s)];
        if (discs.empty())
            continue;
        const int stripTop = s * kStripRows;
        const int rows = std::min(kStripRows, area.height() - stripTop);
        boxes.clear();
        for (const Disc &disc : discs) {
            const int y0 = std::max(stripTop, int(std::floor(disc.y - disc.r - 0.5)));
            const int y1 = std::min(stripTop + rows - 1, int(std::ceil(disc.y + disc.r + 0.5)));
            const int x0 = std::max(0, int(std::floor(disc.x - disc.r - 0.5)));
            const int x1 = std::min(width - 1, int(std::ceil(disc.x + disc.r + 0.5)));
            if (x0 > x1 || y0 > y1)
                continue;
            boxes.emplace_back(QPoint(x0, y0 - stripTop), QPoint(x1, y1 - stripTop));
            const int shift = 8 * disc.lane;
            // Pixels surely inside or outside the edge skip the root; the margins keep the
            // tests on the safe side of rounding.
            const double inner = disc.r >= 0.5 ? (disc.r - 0.5) * (disc.r - 0.5) * (1 - 1e-9) - 1e-9 : -1;
            const double outer = (disc.r + 0.5) * (disc.r + 0.5) * (1 + 1e-9) + 1e-9;
            for (int y = y0; y <= y1; ++y) {
                const double dy = y + 0.5 - disc.y;
                quint32 *row = layer.data() + size_t(y - stripTop) * size_t(width);
                for (int x = x0; x <= x1; ++x) {
                    const double dx = x + 0.5 - disc.x;
                    const double squared = dx * dx + dy * dy;
                    if (squared > outer)
                        continue;
                    quint32 c = 255;
                    if (!(squared < inner)) {
                        // A pixel is covered by the part of it inside the edge, the edge taken as straight.
                        const double cover = disc.r + 0.5 - std::sqrt(squared);
                        if (cover <= 0)
                            continue;
                        c = cover >= 1 ? 255u : quint32(cover * 255 + 0.5);
                    }
                    // Keeping the larger cover, not the sum, is what stops overlapping discs of
                    // one side from darkening each other.
                    if (c > ((row[x] >> shift) & 0xFF))
                        row[x] = (row[x] & ~(0xFFu << shift)) | (c << shift);
                }
            }
        }
        // Boxes may overlap. The first one to reach a pixel blends and zeroes it, so a later box
        // finds nothing there. This needs all discs of the strip gathered before any box is
        // coloured.
        for (const QRect &box : std::as_const(boxes)) {
            for (int y = box.top(); y <= box.bottom(); ++y) {
                quint32 *row = layer.data() + size_t(y) * size_t(width);
                bool any = false;
                for (int x = box.left(); x <= box.right(); ++x) {
                    const quint32 v = row[x];
                    if (v == 0)
                        continue;
                    any = true;
                    const float a1 = firstAlpha[v & 0xFF];
                    const float a2 = secondAlpha[(v >> 8) & 0xFF];
                    // The second side over the first, premultiplied.
                    const float under = a1 * (1 - a2);
                    // With both alphas at 0.5, under is 0.25 and the result 0.75.
                    const float alpha = a2 + under;
                    const auto channel = [](float value) { return quint32(std::clamp(value + 0.5f, 0.0f, 255.0f)); };
                    row[x] = channel(alpha * 255) << 24 | channel(sr * a2 + fr * under) << 16 | channel(sg * a2 + fg * under) << 8 |
                             channel(sb * a2 + fb * under);
                }
                if (!any)
                    continue;
                // The row now holds premultiplied colours instead of covers; untouched pixels in
                // it are still zero, hence transparent.
                m_pixels.blend(area.left() + box.left(), area.top() + stripTop + y, row + box.left(), box.width());
                std::fill_n(row + box.left(), box.width(), 0u);
            }
        }
    }
}

} // namespace dez::flow
