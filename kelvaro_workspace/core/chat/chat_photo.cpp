/*
 * Turns picked picture bytes into an upload record, off the calling thread. prepareChatPhoto hands
 * its data to a worker, where preparePhoto decodes, strips, scales and encodes; the worker returns
 * either the record or a failure sentence, which is thrown again as a FormatError on the awaiting
 * side. A GIF takes a second path: its original bytes are walked block by block and copied without
 * re-encoding the frames. When that walk gives up, the picture falls back to the JPEG path.
 */
#include "kelvaro_workspace/core/chat/chat_photo.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/pictures/jpeg_writer.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoroFuture>
#include <QImageReader>
#include <QtConcurrent>



namespace dez {

namespace chat_photo {

const QString kNotAPicture = QStringLiteral("Not a picture.");
const QString kTooManyPixels = QStringLiteral("This picture is too large to prepare.");

namespace {

struct Decoded {
    QImage image;
    // As counted by the reader; preparePhoto needs at least 2 here before it tries to keep a GIF
    // animated.
    int frames = 0;
};

Decoded decode(const QByteArray &bytes)
{
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // by content: the name plays no part
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        throw FormatError(kNotAPicture);
    // A small file can announce a huge picture: the header is read before any pixel.
    const QSize announced = reader.size();
    // The product is taken in 64 bits because 50000 x 50000 is 2.5 billion, past a 32-bit int. A
    // format that announces no valid size passes this check and is bounded by the allocation limit
    // below.
    if (announced.isValid() && qint64(announced.width()) * qint64(announced.height()) > kMaxPixels)
        throw FormatError(kTooManyPixels);
    // The limit is in megabytes: 64,000,000 pixels at 4 bytes come to 244 whole ones, plus one for
    // the remainder, so 245. Qt keeps this setting statically, so it applies to the whole process
    // and not just to this reader.
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    Decoded decoded;
    decoded.frames = reader.imageCount();
    decoded.image = reader.read();
    if (decoded.image.isNull())
        throw FormatError(kNotAPicture);
    return decoded;
}

// A baseline JPEG with 4:4:4 colour and no marker beyond the JFIF header, so no metadata rides along.
QByteArray jpeg(const QImage &image, int quality)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw FormatError(kNotAPicture);
    const auto out = writeJpeg(rgb, quality, true);
    if (!out)
        throw FormatError(kNotAPicture);
    return *out;
}

QString jpegName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 belongs to the name, so ".hidden" becomes ".hidden.jpg", while "a.b.png"
    // loses just its last part and becomes "a.b.jpg".
    return (dot > 0 ? name.left(dot) : name) + QStringLiteral(".jpg");
}

// A GIF walk that copies or skips byte ranges; every read is bounds-checked.
class GifWalk {
public:
    explicit GifWalk(const QByteArray &in)
        : m_in(in)
    {
    }

    std::optional<QByteArray> run()
    {
        // 6 signature bytes and 7 of screen descriptor; the flags at offset 10 lie inside them.
        if (m_in.size() < 13)
            return std::nullopt;
        const QByteArray signature = m_in.left(6);
        if (signature != "GIF87a" && signature != "GIF89a")
            return std::nullopt;
        copy(13);
        const auto packed = quint8(m_in[10]);
        if (packed & 0x80) {
            // The low three bits hold the table size as a power of two less one: 0 means 2 colours
            // or 6 bytes, 7 means 256 colours or 768 bytes.
            const qsizetype table = 3 * (qsizetype(1) << ((packed & 7) + 1));
            if (left() < table)
                return std::nullopt;
            copy(table);
        }
        for (;;) {
            // Reached between blocks only. Input that ends inside a block fails in the checks
            // further down instead of being mended.
            if (left() == 0) {
                m_out.append(char(0x3B)); // a missing trailer is supplied
                return m_out;
            }
            const auto introducer = quint8(m_in[m_at]);
            if (introducer == 0x00) {
                ++m_at;
            } else if (introducer == 0x21) {
                if (left() < 2)
                    return std::nullopt;
                const auto label = quint8(m_in[m_at + 1]);
                // 0xF9 carries the frame timing, and of the application blocks just the loop count
                // stays. Comments and other extensions are stepped over with the same walk, so the
                // position stays right either way.
                const bool keep = label == 0xF9 || (label == 0xFF && loopBlock());
                if (keep)
                    copy(2);
                else
                    m_at += 2;
                if (!subBlocks(keep))
                    return std::nullopt;
            } else if (introducer == 0x2C) {
                if (left() < 10)
                    return std::nullopt;
                // Read before the copy, since copy moves m_at past the descriptor.
                const auto flags = quint8(m_in[m_at + 9]);
                copy(10);
                if (flags & 0x80) {
                    const qsizetype table = 3 * (qsizetype(1) << ((flags & 7) + 1));
                    if (left() < table)
                        return std::nullopt;
                    copy(table);
                }
                if (left() < 1)
                    return std::nullopt;
                copy(1); // LZW minimum code size
                if (!subBlocks(true))
                    return std::nullopt;
            } else if (introducer == 0x3B) {
                copy(1);
                return m_out; // anything after the trailer is left out
            } else {
                return std::nullopt;
            }
        }
    }

private:
    qsizetype left() const { return m_in.size() - m_at; }
    void copy(qsizetype n)
    {
        m_out.append(m_in.constData() + m_at, n);
        m_at += n;
    }
    bool loopBlock() const
    {
        // Called while m_at is still on the introducer: label at +1, length at +2, an 11-byte
        // identifier from +3, hence 14 bytes. The identifier is itself the first sub-block, so
        // subBlocks later carries it over.
        if (left() < 14 || quint8(m_in[m_at + 2]) != 11)
            return false;
        const QByteArray id = m_in.mid(m_at + 3, 11);
        return id == "NETSCAPE2.0" || id == "ANIMEXTS1.0";
    }
    bool subBlocks(bool keep)
    {
        // Walks length-prefixed pieces up to the zero length that ends them. For 5, "hello", 0 it
        // moves 6 bytes, then 1, and returns true; a piece that runs past the input returns false.
        for (;;) {
            if (left() < 1)
                return false;
            const int n = quint8(m_in[m_at]);
            if (left() < n + 1)
                return false;
            if (keep)
                copy(n + 1);
            else
                m_at += n + 1;
            if (n == 0)
                return true;
        }
    }

    // A reference, so the caller's bytes must outlive the walk. run() resets neither m_out nor
    // m_at, so one object serves one walk.
    const QByteArray &m_in;
    QByteArray m_out;
    qsizetype m_at = 0;
};

// Either outgoing is set or failure holds the sentence to show.
struct Prepared {
    std::optional<ChatOutgoing> outgoing;
    QString failure;
};

Prepared prepareInWorker(const QByteArray &bytes, const QString &name)
{
    // Failures leave the worker as a value. A Failure keeps its own sentence, which is how the
    // too-large message reaches the caller; other standard exceptions become "Not a picture."
    try {
        return Prepared{preparePhoto(bytes, name), {}};
    } catch (const Failure &failure) {
        return Prepared{std::nullopt, failure.sentence()};
    } catch (const std::exception &) {
        return Prepared{std::nullopt, kNotAPicture};
    }
}

} // namespace

QImage within(const QImage &image, int limit)
{
    if (std::max(image.width(), image.height()) <= limit)
        return image;
    // Smooth scaling averages the covered source pixels when it shrinks.
    if (image.width() < image.height())
        return image.scaledToHeight(limit, Qt::SmoothTransformation);
    return image.scaledToWidth(limit, Qt::SmoothTransformation);
}

QImage pixelsOnly(const QImage &image)
{
    // A fresh image of the same pixels carries no text keys; the colour profile goes explicitly,
    // and the JPEG writer then writes neither.
    QImage plain(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    // The image above merely borrows the source's pixel memory; the copy gives the result its own.
    plain = plain.copy();
    // An image built from raw pixels has no colour table, and indexed pixels mean nothing without
    // one.
    if (image.format() == QImage::Format_Indexed8 || image.colorCount() > 0)
        plain.setColorTable(image.colorTable());
    plain.setColorSpace(QColorSpace());
    return plain;
}

std::optional<QByteArray> animationOnly(const QByteArray &bytes)
{
    return GifWalk(bytes).run();
}

ChatOutgoing preparePhoto(const QByteArray &bytes, const QString &name)
{
    const Decoded decoded = decode(bytes);
    const QImage upright = pixelsOnly(decoded.image);
    // Made before the formats part ways, because both the GIF and the JPEG result carry it.
    const QByteArray thumb = jpeg(pixelsOnly(within(upright, 360)), 68);

    if (name.toLower().endsWith(u".gif") && decoded.frames >= 2) {
        // No value means the walk gave up; control then drops to the JPEG path below, which uses
        // the frame already decoded.
        if (auto animation = animationOnly(bytes)) {
            ChatOutgoing gif;
            gif.kind = QStringLiteral("image");
            gif.bytes = std::move(*animation);
            gif.name = name;
            gif.mime = QStringLiteral("image/gif");
            gif.width = upright.width();
            gif.height = upright.height();
            gif.thumb = thumb;
            return gif;
        }
    }
    const QImage full = pixelsOnly(within(upright, 2560));
    ChatOutgoing photo;
    photo.kind = QStringLiteral("image");
    photo.bytes = jpeg(full, 82);
    photo.name = jpegName(name);
    photo.mime = QStringLiteral("image/jpeg");
    // Taken after scaling, so they match the encoded JPEG and not the source.
    photo.width = full.width();
    photo.height = full.height();
    photo.thumb = thumb;
    return photo;
}

} // namespace chat_photo

QCoro::Task<ChatOutgoing> prepareChatPhoto(QByteArray bytes, QString name)
{
    // The worker gets its own copies and hands back a plain value.
    auto preparing = QtConcurrent::run(
        [](QByteArray data, QString file) { return chat_photo::prepareInWorker(data, file); }, std::move(bytes),
        std::move(name));
    chat_photo::Prepared prepared = co_await preparing;
    if (!prepared.outgoing)
        throw FormatError(prepared.failure);
    co_return std::move(*prepared.outgoing);
}

} // namespace dez
