#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace dez {

// What an upload needs to know of an MP4 file.
struct Mp4Facts {
    std::optional<qint64> durationMs;
    std::optional<qint64> width;  // as displayed: exchanged for a video turned a quarter
    std::optional<qint64> height;

    friend bool operator==(const Mp4Facts &, const Mp4Facts &) = default;
};

// Removes the metadata of an MP4 (ISO base media) file in place without moving a byte of media:
// user-data, metadata and extension boxes inside the movie and its tracks, and top-level boxes
// outside the known list, become zero-filled "free" boxes of the same size. Answers the facts,
// or none for a structure it does not accept, in which case the bytes are left untouched.
// Never decodes media; callers run it in a worker on their own copy.
std::optional<Mp4Facts> cleanMp4(QByteArray &bytes);

// Cuts the presentation of an MP4 file to at most maxMs: every track keeps only the samples that
// end by then, its durations and edit list follow, and the chunk offsets move with the rewritten
// movie box. The media bytes past the cut stay in the file unreferenced. False, with the bytes
// untouched, for a structure it cannot cut (fragments, compact sample sizes, nothing left).
bool trimMp4(QByteArray &bytes, qint64 maxMs);

namespace mp4 {

struct Box {
    QByteArray type;
    qint64 start = 0;
    qint64 body = 0;
    qint64 end = 0;
};

// The boxes lying back to back in from..to, or none.
std::optional<QList<Box>> boxes(const QByteArray &bytes, qint64 from, qint64 to);

} // namespace mp4

} // namespace dez
