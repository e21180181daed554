#pragma once

#include "video_convert/media_types.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVIOContext;
struct AVStream;
struct SwrContext;

namespace dez::media {

// Encodes pictures to H.264 and sound to AAC and writes them into an MPEG-4 file.
//
// The file is written beside the output path under a name of its own and moved onto the output
// path only once it is complete, so the output path never holds a half-written file. A writer that
// is destroyed before it finished removes its side file.
//
// Each stream is encoded on a thread of its own from beginWriting on: writeSample hands the sample
// over and returns, waiting only while a few samples of that stream are already queued, so the
// caller reads and scales the next pictures while the encoders take the last ones, and the sound
// is encoded beside the pictures rather than between them. A failure to write a sample is answered
// by a later writeSample or by waitUntilWritten.
class SinkWriter {
public:
    ~SinkWriter();
    SinkWriter(const SinkWriter &) = delete;
    SinkWriter &operator=(const SinkWriter &) = delete;

    static Result create(const std::string &outputPath, std::unique_ptr<SinkWriter> &writer);

    // An H.264 stream (bitrate, profile, size, frame rate) or an AAC stream (sample rate,
    // channels, bytes per second).
    Result addStream(const MediaType &type, int &index);
    // What the stream is fed: NV12 pictures of the stream's size, or 16-bit PCM of its rate and
    // channel count. Opens the stream's encoder.
    Result setInputType(int index, const MediaType &input);
    Result beginWriting();
    Result writeSample(int index, MediaSample &&sample);
    // Waits until every sample handed over is encoded; answers the first failure among them.
    Result waitUntilWritten();
    // Drains the encoders, completes the file and moves it onto the output path.
    Result finalize();

    const std::string &sidePath() const { return m_sidePath; }

private:
    struct Stream;

    SinkWriter();
    void encodeAhead(Stream &stream);
    void stopEncoding();
    Result encodeSample(Stream &stream, MediaSample &&sample);
    Result encode(Stream &stream, const AVFrame *frame);
    Result encodeBufferedSound(Stream &stream, bool finalPart);
    Result writeSilence(Stream &stream, int64_t samples);

    std::string m_outputPath;
    std::string m_sidePath;
    int m_fd = -1;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_format = nullptr;
    std::vector<std::unique_ptr<Stream>> m_streams;
    bool m_writing = false;
    bool m_finished = false;

    std::mutex m_muxing; // the streams' encoding threads take turns at the container
    std::mutex m_lock;   // guards each stream's queue, m_stopping and m_failure
    std::condition_variable m_roomOrIdle;
    bool m_stopping = false;
    Result m_failure = 0; // the first failure of an encoding thread
};

} // namespace dez::media
