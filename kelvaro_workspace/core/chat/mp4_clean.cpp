#include "kelvaro_workspace/core/chat/mp4_clean.h"

#include <cmath>
#include <cstring>

namespace dez {

namespace mp4 {

namespace {

constexpr qint64 kMaxMovieBytes = 8 * 1024 * 1024;

quint32 u32(const QByteArray &bytes, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 u64(const QByteArray &bytes, qint64 at)
{
    return (quint64(u32(bytes, at)) << 32) | u32(bytes, at + 4);
}

void blank(QByteArray &bytes, const Box &box)
{
    char *data = bytes.data();
    std::memcpy(data + box.start + 4, "free", 4);
    std::memset(data + box.body, 0, size_t(box.end - box.body));
}

bool isMetadata(const QByteArray &type)
{
    return type == "udta" || type == "meta" || type == "uuid";
}

bool keptAtTop(const QByteArray &type)
{
    static const QList<QByteArray> kept{"ftyp", "moov", "mdat", "free", "skip", "wide",
                                        "moof", "mfra", "sidx", "styp", "pdin"};
    return kept.contains(type);
}

void readDuration(const QByteArray &bytes, const Box &box, Mp4Facts &facts)
{
    const qint64 length = box.end - box.body;
    if (length < 20)
        return;
    const int version = quint8(bytes[box.body]);
    if (version == 1 && length < 32)
        return;
    quint32 scale = 0;
    quint64 duration = 0;
    if (version == 1) {
        scale = u32(bytes, box.body + 20);
        duration = u64(bytes, box.body + 24);
    } else {
        scale = u32(bytes, box.body + 12);
        duration = u32(bytes, box.body + 16);
    }
    if (scale == 0 || qint64(duration) <= 0 || duration == 0xFFFFFFFFull)
        return;
    facts.durationMs = qint64(std::llround(double(duration) * 1000.0 / double(scale)));
}

bool readSize(const QByteArray &bytes, const Box &box, Mp4Facts &facts)
{
    if (box.end - box.body < 1)
        return false;
    const qint64 matrix = box.body + (quint8(bytes[box.body]) == 1 ? 52 : 40);
    if (box.end - matrix < 44)
        return false;
    qint64 width = u32(bytes, matrix + 36) >> 16;
    qint64 height = u32(bytes, matrix + 40) >> 16;
    if (width == 0 || height == 0)
        return false;
    if (u32(bytes, matrix) == 0 && u32(bytes, matrix + 16) == 0)
        std::swap(width, height); // turned a quarter
    facts.width = width;
    facts.height = height;
    return true;
}

} // namespace

std::optional<QList<Box>> boxes(const QByteArray &bytes, qint64 from, qint64 to)
{
    QList<Box> found;
    qint64 p = from;
    while (p < to) {
        if (to - p < 8)
            return std::nullopt;
        qint64 size = u32(bytes, p);
        qint64 header = 8;
        if (size == 1) {
            if (to - p < 16)
                return std::nullopt;
            const quint32 high = u32(bytes, p + 8);
            if (high > 0x1FFFFF)
                return std::nullopt;
            size = qint64(high) * (qint64(1) << 32) + u32(bytes, p + 12);
            header = 16;
        } else if (size == 0) {
            size = to - p;
        }
        if (size < header || size > to - p)
            return std::nullopt;
        found.append(Box{bytes.mid(p + 4, 4), p, p + header, p + size});
        p += size;
    }
    return found;
}

} // namespace mp4

std::optional<Mp4Facts> cleanMp4(QByteArray &bytes)
{
    using namespace mp4;
    const auto top = boxes(bytes, 0, bytes.size());
    if (!top)
        return std::nullopt;
    const Box *movie = nullptr;
    for (const Box &box : *top) {
        if (box.type != "moov")
            continue;
        if (movie)
            return std::nullopt; // two movies
        movie = &box;
    }
    if (!movie || movie->end - movie->start > kMaxMovieBytes)
        return std::nullopt;
    const auto children = boxes(bytes, movie->body, movie->end);
    if (!children)
        return std::nullopt;
    QList<QList<Box>> tracks;
    for (const Box &child : *children) {
        if (child.type != "trak")
            continue;
        auto inner = boxes(bytes, child.body, child.end);
        if (!inner)
            return std::nullopt;
        tracks.append(std::move(*inner));
    }
    // Accepted: from here on the bytes change.
    for (const Box &box : *top)
        if (!keptAtTop(box.type))
            blank(bytes, box);
    Mp4Facts facts;
    for (const Box &child : *children) {
        if (isMetadata(child.type))
            blank(bytes, child);
        else if (child.type == "mvhd")
            readDuration(bytes, child, facts);
    }
    bool sized = false;
    for (const QList<Box> &track : tracks)
        for (const Box &child : track) {
            if (isMetadata(child.type))
                blank(bytes, child);
            else if (child.type == "tkhd" && !sized)
                sized = readSize(bytes, child, facts);
        }
    return facts;
}

} // namespace dez
