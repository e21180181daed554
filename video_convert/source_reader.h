#pragma once

#include "video_convert/media_types.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
//
// Reading runs ahead on a thread of its own from startReading (or the first readSample) on:
// demuxing, decoding and scaling go on while the caller writes what it was handed, a few samples
// in front of it.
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
    // PCM for sound (at the stream's own sample rate and channel count). Only before reading.
    Result setCurrentType(int stream, const MediaType &wanted);
    // As of the last sample read: a change flagged on a read shows here once it is read.
    Result currentType(int stream, MediaType &type) const;

    // Starts decoding the selected streams ahead of the first readSample, so the first pictures
    // are on their way while the caller prepares its writer. No stream can be set up after it.
    Result startReading();
    // Sample by sample from any selected stream; each selected stream ends with an EndOfStream
    // read. Reading on after every stream has ended answers AVERROR_EOF.
    Result readSample(Read &read);

    int64_t duration() const { return m_duration; } // 100 ns units, 0 when unknown
    int64_t fileBytes() const { return m_fileBytes; }
    // Whether path names the file being read (the same file, however reached).
    bool isSameFile(const std::string &path) const;

private:
    struct Stream;
    struct Ready {
        Read read;
        std::optional<MediaType> changedTo; // the current type from this read on
    };

    SourceReader();
    void readAhead();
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
    bool m_demuxEnded = false;
    std::deque<Ready> m_decoded; // the reading thread's own, handed over after each packet

    std::mutex m_lock;
    std::condition_variable m_readyOrEnded;
    std::condition_variable m_roomOrStop;
    std::deque<Ready> m_ready;  // guarded by m_lock
    bool m_readingEnded = false; // guarded by m_lock
    bool m_stopping = false;     // guarded by m_lock
    Result m_failure = 0;        // guarded by m_lock
    std::thread m_reading;
};

} // namespace dez::media
