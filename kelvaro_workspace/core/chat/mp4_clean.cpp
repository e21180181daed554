/*
 * Cleans and shortens MP4 files held in memory. cleanMp4 overwrites unwanted boxes in place and
 * keeps their lengths, so no chunk offset has to change; it also reads the duration and picture
 * size. trimMp4 reads the movie box into a tree of Atoms, cuts the tables of its tracks to the
 * samples within the limit, writes the box anew and moves the chunk offsets by the change in size;
 * the media boxes are copied as they are. Both check first and change the caller's bytes last, so
 * a refusal leaves them as they were.
 */
#include "kelvaro_workspace/core/chat/mp4_clean.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace dez {

namespace mp4 {

namespace {

constexpr qint64 kMaxMovieBytes = 8 * 1024 * 1024;
// moov > trak > mdia > minf > stbl is the deepest nesting of the boxes read: anything deeper is
// not a movie, and reading it would only spend the stack.
constexpr int kMaxMovieDepth = 6;

// a * b / c, exact and without the product wrapping; none when c is nothing or the answer does
// not fit 64 bits. Times in a file's own scales multiplied by another scale pass 64 bits easily.
std::optional<quint64> scaled(quint64 a, quint64 b, quint64 c)
{
    if (c == 0)
        return std::nullopt;
    __extension__ using Wide = unsigned __int128;
    const Wide answer = Wide(a) * b / c;
    if (answer > Wide(std::numeric_limits<quint64>::max()))
        return std::nullopt;
    return quint64(answer);
}

// Big-endian, as MP4 stores its numbers. Nothing is checked here: the caller must have shown that
// the bytes lie inside the array.
quint32 u32(const QByteArray &bytes, qint64 at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint64 u64(const QByteArray &bytes, qint64 at)
{
    return (quint64(u32(bytes, at)) << 32) | u32(bytes, at + 4);
}

// The size field stays and the type becomes free, which readers skip, so the boxes after it keep
// their positions. Box holds offsets and no pointers into the array, so lists made before a call
// remain valid after it.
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

// A list of what stays: a top-level box of another type is blanked, while directly inside the
// movie and its tracks only the isMetadata types are.
bool keptAtTop(const QByteArray &type)
{
    static const QList<QByteArray> kept{"ftyp", "moov", "mdat", "free", "skip", "wide",
                                        "moof", "mfra", "sidx", "styp", "pdin"};
    return kept.contains(type);
}

void readDuration(const QByteArray &bytes, const Box &box, Mp4Facts &facts)
{
    const qint64 length = box.end - box.body;
    // Version 0 has 32-bit times, which puts the scale at 12 and the duration at 16, 20 bytes in
    // all; version 1 has 64-bit times and needs 32.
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
    // All ones stands for an unknown duration. The signed cast turns the 64-bit form negative, so
    // it is refused together with zero.
    if (scale == 0 || qint64(duration) <= 0 || duration == 0xFFFFFFFFull)
        return;
    // Rounded half away from nothing; a length that rounds to nothing or passes every 64-bit
    // number of milliseconds is none.
    const std::optional<quint64> twice = scaled(duration, 2000, scale);
    if (!twice)
        return;
    // twice counts half milliseconds: 1 unit at scale 600 gives 3, so 1 + 1 = 2 ms for 1.67.
    // Halving first avoids the overflow that adding 1 could cause.
    const quint64 ms = *twice / 2 + *twice % 2;
    if (ms == 0 || ms > quint64(std::numeric_limits<qint64>::max()))
        return;
    facts.durationMs = qint64(ms);
}

bool readSize(const QByteArray &bytes, const Box &box, Mp4Facts &facts)
{
    if (box.end - box.body < 1)
        return false;
    // The matrix takes 36 bytes, then come width and height as 16.16 fixed point, hence the 44
    // bytes; 0x07800000 is 1920 pixels. Version 1 has 12 more bytes before it because of its
    // 64-bit times and duration.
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

void put32(QByteArray &bytes, qint64 at, quint32 value)
{
    auto *p = reinterpret_cast<uchar *>(bytes.data() + at);
    p[0] = uchar(value >> 24);
    p[1] = uchar(value >> 16);
    p[2] = uchar(value >> 8);
    p[3] = uchar(value);
}

void put64(QByteArray &bytes, qint64 at, quint64 value)
{
    put32(bytes, at, quint32(value >> 32));
    put32(bytes, at + 4, quint32(value));
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    put32(bytes, 0, value);
    return bytes;
}

// A box read into memory: a container holds its children, any other box its body.
struct Atom {
    QByteArray type;
    QByteArray body;
    QList<Atom> kids;
    bool container = false;
};

// Only types made of nothing but boxes belong here. One with fields before its children, such as
// stsd, would be misread, so it is kept as a plain body.
bool holdsBoxes(const QByteArray &type)
{
    return type == "moov" || type == "trak" || type == "mdia" || type == "minf" || type == "stbl" || type == "edts";
}

std::optional<Atom> readAtom(const QByteArray &bytes, const Box &box, int depth);

std::optional<QList<Atom>> readAtoms(const QByteArray &bytes, qint64 from, qint64 to, int depth)
{
    const auto found = boxes(bytes, from, to);
    if (!found)
        return std::nullopt;
    QList<Atom> atoms;
    for (const Box &box : *found) {
        auto atom = readAtom(bytes, box, depth);
        if (!atom)
            return std::nullopt;
        atoms.append(std::move(*atom));
    }
    return atoms;
}

std::optional<Atom> readAtom(const QByteArray &bytes, const Box &box, int depth)
{
    Atom atom{box.type, {}, {}, holdsBoxes(box.type)};
    if (!atom.container) {
        atom.body = bytes.mid(box.body, box.end - box.body);
        return atom;
    }
    if (depth >= kMaxMovieDepth)
        return std::nullopt;
    auto kids = readAtoms(bytes, box.body, box.end, depth + 1);
    if (!kids)
        return std::nullopt;
    atom.kids = std::move(*kids);
    return atom;
}

// Children are written first because the size comes before them. The header is always the 8-byte
// form, so a box read with a 16-byte header can come out shorter; the 8 MiB limit on the movie
// keeps the size within 32 bits.
QByteArray writeAtom(const Atom &atom)
{
    QByteArray body = atom.body;
    if (atom.container) {
        body.clear();
        for (const Atom &kid : atom.kids)
            body += writeAtom(kid);
    }
    return be32(quint32(8 + body.size())) + atom.type + body;
}

// Null in gives null out, so calls can be chained through levels that may be absent. The pointer
// goes into the parent's list and holds until that list changes.
Atom *kid(Atom *parent, const char *type)
{
    if (!parent)
        return nullptr;
    for (Atom &child : parent->kids)
        if (child.type == type)
            return &child;
    return nullptr;
}

// The time scale and duration of a movie or media header (the same layout), or none.
struct Timing {
    quint32 scale = 0;
    quint64 duration = 0;
};

std::optional<Timing> timing(const QByteArray &body)
{
    const bool wide = !body.isEmpty() && quint8(body[0]) == 1;
    if (body.size() < (wide ? 32 : 20))
        return std::nullopt;
    return wide ? Timing{u32(body, 20), u64(body, 24)} : Timing{u32(body, 12), u32(body, 16)};
}

// The body must have passed timing, which proves its length. 0xFFFFFFFF would mean unknown, so the
// largest 32-bit duration is one less; a longer one is refused and the header is not widened.
bool setTiming(QByteArray &body, quint64 duration)
{
    if (quint8(body[0]) == 1) {
        put64(body, 24, duration);
        return true;
    }
    if (duration > 0xFFFFFFFEull)
        return false;
    put32(body, 16, quint32(duration));
    return true;
}

// Run-length sample tables (stts, ctts, sbgp): a count at `at`, then pairs whose first number
// counts samples.
struct Run {
    quint32 samples;
    quint32 value;
};

std::optional<QList<Run>> readRuns(const QByteArray &body, qint64 at)
{
    if (body.size() < at + 4)
        return std::nullopt;
    const quint32 count = u32(body, at);
    // Checked before reading, so a false count can neither lead past the box nor fill memory: with
    // at 4, a body of 24 bytes has room for 2 runs.
    if (qint64(count) > (body.size() - at - 4) / 8)
        return std::nullopt;
    QList<Run> runs;
    for (quint32 i = 0; i < count; ++i)
        runs.append(Run{u32(body, at + 4 + 8 * i), u32(body, at + 8 + 8 * i)});
    return runs;
}

QByteArray writeRuns(const QByteArray &body, qint64 at, const QList<Run> &runs)
{
    QByteArray out = body.left(at) + be32(quint32(runs.size()));
    for (const Run &run : runs)
        out += be32(run.samples) + be32(run.value);
    return out;
}

// The run the cut falls in is shortened: 5 kept samples of runs of 3 and 4 give 3 and 2. A missing
// table counts as success, as some are optional, and one that covers fewer samples than kept keeps
// all its runs.
bool keepSamples(Atom *table, qint64 at, quint64 kept)
{
    if (!table)
        return true;
    const auto runs = readRuns(table->body, at);
    if (!runs)
        return false;
    QList<Run> cut;
    quint64 left = kept;
    for (const Run &run : *runs) {
        if (left == 0)
            break;
        const quint32 take = quint32(std::min<quint64>(run.samples, left));
        cut.append(Run{take, run.value});
        left -= take;
    }
    table->body = writeRuns(table->body, at, cut);
    return true;
}

// A list of sample numbers (stss, stps): those past the cut go.
bool keepNumbers(Atom *table, quint64 kept)
{
    if (!table)
        return true;
    const QByteArray &body = table->body;
    if (body.size() < 8 || qint64(u32(body, 4)) > (body.size() - 8) / 4)
        return false;
    // Sample numbers count from 1, so number <= kept is the whole test. The count is written as 0
    // and filled in after the loop, while body still shows the old table.
    QByteArray out = body.left(4) + be32(0);
    quint32 count = 0;
    for (quint32 i = 0; i < u32(body, 4); ++i) {
        const quint32 number = u32(body, 8 + 4 * i);
        if (number <= kept) {
            out += be32(number);
            ++count;
        }
    }
    put32(out, 4, count);
    table->body = out;
    return true;
}

// Whether a table of entries of `width` bytes, counted at `at`, lies inside its box.
bool tableFits(const QByteArray &body, qint64 at, qint64 width)
{
    return body.size() >= at + 4 && qint64(u32(body, at)) <= (body.size() - at - 4) / width;
}

// Cuts one track to the samples that end by limitMs and gives its new duration in the movie's
// time scale; none for a track it cannot cut.
std::optional<quint64> cutTrack(Atom &trak, quint32 movieScale, qint64 maxMs)
{
    // On none the track may already be partly cut, so the caller has to drop the whole tree, as
    // trimMp4 does.
    Atom *header = kid(&trak, "tkhd");
    Atom *media = kid(&trak, "mdia");
    Atom *mediaHeader = kid(media, "mdhd");
    Atom *table = kid(kid(media, "minf"), "stbl");
    if (!header || !mediaHeader || !table || header->body.size() < 32)
        return std::nullopt;
    const bool wideHeader = quint8(header->body[0]) == 1;
    const qint64 durationAt = wideHeader ? 28 : 20;
    if (wideHeader && header->body.size() < 36)
        return std::nullopt;
    const auto mediaTiming = timing(mediaHeader->body);
    if (!mediaTiming || mediaTiming->scale == 0)
        return std::nullopt;
    const quint64 scale = mediaTiming->scale;
    Atom *times = kid(table, "stts");
    Atom *sizes = kid(table, "stsz");
    Atom *chunks = kid(table, "stsc");
    Atom *offsets = kid(table, "stco");
    Atom *wideOffsets = kid(table, "co64");
    // Exactly one of the two offset tables must be there. The compact sizes of stz2 are refused,
    // since the cut below handles stsz alone.
    if (!times || !sizes || !chunks || (!offsets == !wideOffsets) || kid(table, "stz2"))
        return std::nullopt;
    const auto runs = readRuns(times->body, 4);
    if (!runs)
        return std::nullopt;
    // Every table is checked against its box before anything is read from it or cut, also when
    // the track stays whole: the chunk offsets are moved later in any case.
    QByteArray &offsetBody = offsets ? offsets->body : wideOffsets->body;
    const qint64 width = offsets ? 4 : 8;
    if (!tableFits(offsetBody, 4, width) || !tableFits(chunks->body, 4, 12) || sizes->body.size() < 12)
        return std::nullopt;
    if (u32(sizes->body, 4) == 0 && !tableFits(sizes->body, 8, 4))
        return std::nullopt;

    // The samples that end within the limit.
    // A limit past 64 bits of media units cuts nothing.
    const quint64 limit = maxMs <= 0 ? 0 : scaled(quint64(maxMs), scale, 1000).value_or(std::numeric_limits<quint64>::max());
    quint64 total = 0;
    quint64 kept = 0;
    quint64 keptTime = 0;
    bool full = true;
    // Samples are taken in order until one would end past the limit: with 2500 units and samples
    // of 1024, take is 2 and keptTime 2048. The division keeps keptTime at or under limit, so the
    // subtraction cannot wrap. After that only total goes on counting.
    for (const Run &run : *runs) {
        total += run.samples;
        if (!full)
            continue;
        quint64 take = run.samples;
        if (run.value > 0)
            take = std::min<quint64>(take, (limit - keptTime) / run.value);
        kept += take;
        keptTime += take * run.value;
        full = take == run.samples;
    }
    const quint64 oldDuration = wideHeader ? u64(header->body, durationAt) : u32(header->body, durationAt);
    // Tested before kept == 0, so a track without samples passes as it is. The track header's
    // duration is already in the movie's scale.
    if (kept == total)
        return oldDuration;
    if (kept == 0)
        return std::nullopt;

    // Sample sizes.
    QByteArray &sizeBody = sizes->body;
    if (sizeBody.size() < 12 || u32(sizeBody, 8) != total)
        return std::nullopt;
    if (u32(sizeBody, 4) == 0) {
        if (qint64(total) > (sizeBody.size() - 12) / 4)
            return std::nullopt;
        sizeBody = sizeBody.left(12 + qint64(kept) * 4);
    }
    put32(sizeBody, 8, quint32(kept));

    // Chunks: the one that holds the last kept sample is the last one, perhaps with fewer samples.
    const quint64 chunkCount = u32(offsetBody, 4);
    const QByteArray &chunkBody = chunks->body;
    const quint32 entries = u32(chunkBody, 4);
    QByteArray chunkOut = chunkBody.left(4);
    quint32 chunkEntries = 0;
    QByteArray entryBytes;
    quint64 before = 0;
    quint64 lastChunk = 0;
    // An entry holds for the chunks from first up to the next entry's first, or up to the last
    // chunk. Chunk numbers start at 1, so lastChunk 0 means not found yet.
    for (quint32 j = 0; j < entries && !lastChunk; ++j) {
        const qint64 at = 8 + 12 * qint64(j);
        const quint64 first = u32(chunkBody, at);
        const quint64 perChunk = u32(chunkBody, at + 4);
        const quint32 description = u32(chunkBody, at + 8);
        const quint64 end = j + 1 < entries ? quint64(u32(chunkBody, at + 12)) : chunkCount + 1;
        // The first chunks must rise and stay inside the offset table. That also keeps the product
        // below within 64 bits, as both factors fit 32.
        if (first == 0 || end <= first || perChunk == 0 || end > chunkCount + 1)
            return std::nullopt;
        entryBytes += be32(quint32(first)) + be32(quint32(perChunk)) + be32(description);
        ++chunkEntries;
        const quint64 inRange = (end - first) * perChunk;
        if (before + inRange < kept) {
            before += inRange;
            continue;
        }
        // The division rounds up. With 25 samples to keep at 10 a chunk from chunk 1, lastChunk is
        // 3 and inLast 5, so an entry for chunk 3 with 5 samples is added. With 5 to keep,
        // lastChunk is 1 and the entry just written gets its samples field, 8 bytes from the end,
        // overwritten.
        lastChunk = first + (kept - before + perChunk - 1) / perChunk - 1;
        const quint64 inLast = kept - before - (lastChunk - first) * perChunk;
        if (inLast != perChunk) {
            if (lastChunk == first) {
                put32(entryBytes, entryBytes.size() - 8, quint32(inLast));
            } else {
                entryBytes += be32(quint32(lastChunk)) + be32(quint32(inLast)) + be32(description);
                ++chunkEntries;
            }
        }
    }
    if (!lastChunk)
        return std::nullopt;
    chunks->body = chunkOut + be32(chunkEntries) + entryBytes;
    offsetBody = offsetBody.left(8 + qint64(lastChunk) * width);
    put32(offsetBody, 4, quint32(lastChunk));

    if (!keepSamples(times, 4, kept) || !keepSamples(kid(table, "ctts"), 4, kept) || !keepNumbers(kid(table, "stss"), kept)
        || !keepNumbers(kid(table, "stps"), kept))
        return std::nullopt;
    // A track can have several sbgp tables, so the children are walked and not looked up with kid.
    // Version 1 has one more field before the count, hence 12 and not 8. sdtp holds one byte a
    // sample after its first 4 bytes.
    for (Atom &child : table->kids) {
        if (child.type == "sbgp") {
            if (child.body.size() < 4 || !keepSamples(&child, quint8(child.body[0]) == 1 ? 12 : 8, kept))
                return std::nullopt;
        } else if (child.type == "sdtp" && child.body.size() > 4 + qint64(kept)) {
            child.body = child.body.left(4 + qint64(kept));
        }
    }
    if (!setTiming(mediaHeader->body, keptTime))
        return std::nullopt;

    // The presented length: the edit list clamped to the media that is left, else all of it.
    const std::optional<quint64> whole = scaled(keptTime, movieScale, scale);
    if (!whole)
        return std::nullopt;
    quint64 presented = *whole;
    if (Atom *edits = kid(kid(&trak, "edts"), "elst")) {
        QByteArray &body = edits->body;
        const bool wide = !body.isEmpty() && quint8(body[0]) == 1;
        const qint64 step = wide ? 20 : 12;
        if (body.size() < 8 || qint64(u32(body, 4)) > (body.size() - 8) / step)
            return std::nullopt;
        QByteArray out = body.left(8);
        quint32 count = 0;
        presented = 0;
        bool shown = false;
        for (quint32 i = 0; i < u32(body, 4); ++i) {
            const qint64 at = 8 + step * i;
            quint64 segment = wide ? u64(body, at) : u32(body, at);
            // Segments are in the movie's scale, starts in the media's. The cast through qint32
            // makes the 32-bit all ones -1, an empty edit: it shows nothing but takes time, so it
            // is kept and counted in presented.
            const qint64 start = wide ? qint64(u64(body, at + 8)) : qint64(qint32(u32(body, at + 4)));
            if (start >= 0) {
                const std::optional<quint64> left =
                    quint64(start) < keptTime ? scaled(keptTime - quint64(start), movieScale, scale) : 0;
                if (!left)
                    return std::nullopt;
                // A segment of 0 runs to the end of the media. With 90000 units kept at scale
                // 90000, a start of 45000 and a movie scale of 1000, left is 500, so a segment of
                // 2000 becomes 500. An edit that starts past the cut gets 0 and is dropped.
                segment = segment == 0 ? *left : std::min(segment, *left);
                if (segment == 0)
                    continue;
                shown = true;
            }
            QByteArray entry = body.mid(at, step);
            if (wide)
                put64(entry, 0, segment);
            else if (segment > 0xFFFFFFFFull)
                return std::nullopt;
            else
                put32(entry, 0, quint32(segment));
            out += entry;
            ++count;
            if (__builtin_add_overflow(presented, segment, &presented))
                return std::nullopt;
        }
        if (!shown)
            return std::nullopt;
        put32(out, 4, count);
        body = out;
    }
    if (wideHeader)
        put64(header->body, durationAt, presented);
    else if (presented > 0xFFFFFFFEull)
        return std::nullopt;
    else
        put32(header->body, durationAt, quint32(presented));
    return presented;
}

// Chunk offsets count from the start of the file, so just the chunks behind the old movie box
// move: if it shrinks from 1000 bytes to 900, delta is -100 and 5000 becomes 4900. On a misfit the
// movie may be half moved and the caller must drop it.
void shiftOffsets(Atom &movie, qint64 from, qint64 delta, bool &fits)
{
    for (Atom &trak : movie.kids) {
        if (trak.type != "trak")
            continue;
        Atom *table = kid(kid(kid(&trak, "mdia"), "minf"), "stbl");
        for (const char *type : {"stco", "co64"}) {
            Atom *offsets = kid(table, type);
            if (!offsets)
                continue;
            const bool wide = offsets->type == "co64";
            QByteArray &body = offsets->body;
            if (!tableFits(body, 4, wide ? 8 : 4)) {
                fits = false;
                return;
            }
            for (quint32 i = 0; i < u32(body, 4); ++i) {
                const qint64 at = 8 + (wide ? 8 : 4) * qint64(i);
                const qint64 offset = wide ? qint64(u64(body, at)) : qint64(u32(body, at));
                if (offset < from)
                    continue;
                qint64 moved = 0;
                if (__builtin_add_overflow(offset, delta, &moved) || moved < 0)
                    fits = false;
                else if (wide)
                    put64(body, at, quint64(moved));
                else if (moved > 0xFFFFFFFFll)
                    fits = false;
                else
                    put32(body, at, quint32(moved));
            }
        }
    }
}

} // namespace

// Lists the boxes side by side between from and to, without going into them. They must fill the
// range exactly: a leftover shorter than a header or a box reaching past the end refuses the lot,
// and an empty range gives an empty list.
std::optional<QList<Box>> boxes(const QByteArray &bytes, qint64 from, qint64 to)
{
    QList<Box> found;
    qint64 p = from;
    while (p < to) {
        if (to - p < 8)
            return std::nullopt;
        qint64 size = u32(bytes, p);
        qint64 header = 8;
        // Size 1 says that the true size follows in 8 bytes; 0 says that the box runs to the end
        // of the range.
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
        // A size of at least the header also makes p advance, so the loop ends.
        if (size < header || size > to - p)
            return std::nullopt;
        found.append(Box{bytes.mid(p + 4, 4), p, p + header, p + size});
        p += size;
    }
    return found;
}

} // namespace mp4

// True also when nothing had to be cut; the movie box is then written anew all the same. One track
// that cannot be cut refuses the file.
bool trimMp4(QByteArray &bytes, qint64 maxMs)
{
    using namespace mp4;
    const auto top = boxes(bytes, 0, bytes.size());
    if (!top)
        return false;
    const Box *found = nullptr;
    for (const Box &box : *top) {
        if (box.type == "moof")
            return false; // fragments carry their samples outside the movie box
        if (box.type != "moov")
            continue;
        if (found)
            return false;
        found = &box;
    }
    if (!found || found->end - found->start > kMaxMovieBytes)
        return false;
    const Box moov = *found;
    auto movie = readAtom(bytes, moov, 0);
    if (!movie)
        return false;
    Atom *header = kid(&*movie, "mvhd");
    const auto movieTiming = header ? timing(header->body) : std::nullopt;
    if (!movieTiming || movieTiming->scale == 0)
        return false;
    quint64 longest = 0;
    for (Atom &trak : movie->kids) {
        if (trak.type != "trak")
            continue;
        const auto duration = cutTrack(trak, movieTiming->scale, maxMs);
        if (!duration)
            return false;
        longest = std::max(longest, *duration);
    }
    if (!setTiming(header->body, longest))
        return false;
    // The media after the movie box moves by as much as the movie box shrank or grew.
    const qint64 delta = writeAtom(*movie).size() - (moov.end - moov.start);
    bool fits = true;
    // Offsets are overwritten at their own width, so the movie box keeps the size that delta was
    // measured from.
    shiftOffsets(*movie, moov.end, delta, fits);
    if (!fits)
        return false;
    bytes = bytes.left(moov.start) + writeAtom(*movie) + bytes.mid(moov.end);
    return true;
}

// None comes only before the first change. A movie or track header with unusable values does not
// refuse the file: its facts are just not filled in.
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
    // The tracks are split here first, so a broken one refuses the file while its bytes are still
    // untouched.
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
    // The first track with a usable size gives the picture's; sound tracks, which carry a size of
    // 0, are passed over.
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
