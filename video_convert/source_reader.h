#pragma once

#include "video_convert/media_types.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace dez::media {

// Reads one local media file: its streams and their native types, then decoded samples of the
// selected streams in file order, pictures as NV12 at the asked size and rate, sound as 16-bit PCM.
//
// Only a regular local file is taken. Formats that name other files or addresses inside them
// (playlists, concatenation scripts, manifests) are refused, and the demuxers may open nothing
// beyond the file itself, so a crafted file cannot pull other files or the network into the
// result.
class SourceReader {
public:
    enum Flag : unsigned {
        EndOfStream = 1u << 0,
        CurrentTypeChanged = 1u << 1, // the sample (or the next one) comes in a new current type
    };

    struct Read {
        int stream = -1;
        unsigned flags = 0;
        int64_t time = 0;
        std::optional<MediaSample> sample;
    };

    ~SourceReader();
    SourceReader(const SourceReader &) = delete;
    SourceReader &operator=(const SourceReader &) = delete;

    static Result open(const std::string &path, std::unique_ptr<SourceReader> &reader);

    // AVERROR_STREAM_NOT_FOUND past the last stream.
    Result nativeType(int stream, MediaType &type) const;
    // Selects the stream and sets what it delivers: NV12 at a size and frame rate for pictures,
    // PCM for sound (at the stream's own sample rate and channel count).
    Result setCurrentType(int stream, const MediaType &wanted);
    Result currentType(int stream, MediaType &type) const;

    // Sample by sample from any selected stream; each selected stream ends with an EndOfStream
    // read. Reading on after every stream has ended answers AVERROR_EOF.
    Result readSample(Read &read);

    int64_t duration() const { return m_duration; } // 100 ns units, 0 when unknown
    int64_t fileBytes() const { return m_fileBytes; }
    // Whether path names the file being read (the same file, however reached).
    bool isSameFile(const std::string &path) const;

private:
    struct Stream;

    SourceReader();
    Result pump();
    Result decode(Stream &stream, const AVPacket *packet);
    Result deliverPicture(Stream &stream, AVFrame *frame);
    Result deliverSound(Stream &stream, AVFrame *frame);
    int64_t stamp(const Stream &stream, int64_t pts) const;

    int m_fd = -1;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    int64_t m_fileBytes = -1;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    AVPacket *m_packet = nullptr;
    int64_t m_start = 0;
    int64_t m_duration = 0;
    std::vector<std::unique_ptr<Stream>> m_streams;
    std::deque<Read> m_ready;
    bool m_demuxEnded = false;
};

} // namespace dez::media
