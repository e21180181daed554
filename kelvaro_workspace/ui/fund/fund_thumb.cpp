/*
 * Shows a stored picture as a small framed thumbnail, reading and decoding it without holding up
 * the window. The constructor starts follow(), a coroutine that waits for the bytes, gets an image
 * from the shared list or a worker thread, and stores the result in m_image and m_done. shows()
 * derives the state from those fields, and paintEvent draws whatever it reports. The list of
 * decoded images is shared by all thumbnails and has no lock; follow() uses it outside the worker
 * job.
 */
#include "kelvaro_workspace/ui/fund/fund_thumb.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/fund/fund_sections.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "platform/image_picker.h"

#include <QCoroFuture>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>
#include <optional>

namespace dez {

namespace {

constexpr char32_t kThumbBroken = 0xE1C0; // image-off

// The pictures decoded lately, by their bytes: a page built again shows its thumbnails at once,
// without decoding them again. Each entry holds its bytes, so their address names only them.
struct DecodedThumb {
    QByteArray bytes;
    QImage image;
};

QList<DecodedThumb> &decodedThumbs()
{
    static QList<DecodedThumb> kept;
    return kept;
}

// Compares address and length, not contents, which costs the same for a picture of any size. Equal
// bytes in another buffer count as a miss and are decoded again.
std::optional<QImage> decodedBefore(const QByteArray &bytes)
{
    QList<DecodedThumb> &kept = decodedThumbs();
    for (qsizetype i = 0; i < kept.size(); ++i)
        if (kept[i].bytes.constData() == bytes.constData() && kept[i].bytes.size() == bytes.size()) {
            // A hit moves to the end, so the entry at the front is the one unused for longest. The
            // image is then read from the end, since index i may now hold another entry.
            kept.move(i, kept.size() - 1);
            return kept.constLast().image;
        }
    return std::nullopt;
}

void keepDecoded(const QByteArray &bytes, const QImage &image)
{
    constexpr qsizetype kMostKept = 24;
    QList<DecodedThumb> &kept = decodedThumbs();
    // Making room before the append keeps the list at 24 entries or fewer.
    if (kept.size() >= kMostKept)
        kept.removeFirst();
    kept.append({bytes, image});
}

} // namespace

FundThumb::FundThumb(std::optional<FundPictureRead> picture, int width, int height, FundThumbOptions options, QWidget *parent)
    : QWidget(parent)
    , m_picture(std::move(picture))
    , m_size(width, height)
    , m_options(std::move(options))
{
    setFixedSize(m_size);
    if (m_options.onTap)
        setCursor(Qt::PointingHandCursor);
    if (m_picture && m_picture->isValid())
        startDetached(follow()); // a read that fails completes with none
}

QCoro::Task<> FundThumb::follow()
{
    // The coroutine can outlive the widget. QPointer turns null when the widget is destroyed, so
    // it is checked after the waits, before any member is touched.
    const QPointer self(this);
    // A copy, because m_picture would vanish with the widget while the read is still being
    // awaited.
    const FundPictureRead read = *m_picture;
    std::optional<FundStoredPicture> picture;
    // After a failed read picture stays empty, and the code below still runs to the end and marks
    // the thumbnail done.
    try {
        auto waiting = read.wait();
        picture = co_await std::move(waiting);
    } catch (const std::exception &) {
        // shown as a broken picture
    }
    if (!self)
        co_return;
    QImage image;
    if (picture) {
        if (const std::optional<QImage> known = decodedBefore(picture->bytes)) {
            image = *known;
        } else {
            // Away from the window: a large picture takes a while to decode.
            auto decoding = QtConcurrent::run(decodedPicture, picture->bytes);
            image = co_await decoding;
            // This needs no widget, so a finished decode is kept even if the thumbnail has gone.
            // Null images are left out of the list.
            if (!image.isNull())
                keepDecoded(picture->bytes, image);
        }
    }
    if (!self)
        co_return;
    // Set for failures too: together with a null image it means broken instead of waiting.
    m_done = true;
    m_image = std::move(image);
    update();
}

FundThumb::Shows FundThumb::shows() const
{
    if (!m_picture || !m_picture->isValid())
        return Shows::dashed;
    if (!m_done)
        return Shows::waiting;
    return m_image.isNull() ? Shows::broken : Shows::picture;
}

void FundThumb::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DezTheme &theme = dezThemeOf(this);
    const QRectF area = rect();
    // 45% of the width, at most 18: a thumbnail 30 px wide gets a 13.5 px icon, one of 40 px or
    // more gets 18.
    const double iconSize = std::min(18.0, width() * 0.45);
    const Shows now = shows();
    if (now == Shows::dashed) {
        paintDashedFrame(painter, area.size(), argb(theme.scheme.outline), m_options.radius);
        if (m_options.empty)
            paintGlyph(painter, area, m_options.empty, iconSize, theme.mutedColour());
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), m_options.radius, m_options.radius);
    // White shows through transparent pictures and in the space that contain leaves free.
    painter.fillPath(clip, Qt::white);
    painter.save();
    painter.setClipPath(clip);
    if (now == Shows::picture) {
        const QRectF inner = area.adjusted(m_options.padding, m_options.padding, -m_options.padding, -m_options.padding);
        // With no padding, a 200 x 100 picture in a 50 x 50 thumbnail becomes 100 x 50 under
        // cover, and the clip cuts 25 px from each side. Under contain it becomes 50 x 25.
        QSizeF drawn = QSizeF(m_image.size()).scaled(inner.size(), m_options.fit == FundThumbFit::cover ? Qt::KeepAspectRatioByExpanding
                                                                                              : Qt::KeepAspectRatio);
        QRectF target(QPointF(), drawn);
        target.moveCenter(inner.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    } else {
        paintGlyph(painter, area, now == Shows::broken ? kThumbBroken : m_options.empty, iconSize, theme.mutedColour());
    }
    // Drops the clip before the outline is drawn; otherwise the outer half of the line would be
    // cut off. Drawing it last keeps it above the picture.
    painter.restore();
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);
}

void FundThumb::mouseReleaseEvent(QMouseEvent *event)
{
    if (!runFundTap(m_options.onTap, this, event))
        QWidget::mouseReleaseEvent(event);
}

} // namespace dez

