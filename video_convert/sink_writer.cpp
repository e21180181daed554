/*
 * Encodes decoded pictures and sound and muxes them into an MP4 side file that is renamed onto the
 * output path at the end. The calls go in order: create, addStream and setInputType for each
 * stream, beginWriting, writeSample, finalize. writeSample only queues; one thread per stream runs
 * encodeAhead, which takes samples off its queue and passes them through encodeSample and encode
 * to the shared container. m_lock guards the queues, the stop flag and the first failure, while
 * m_muxing guards the container. finalize waits for the queues, joins the threads and then drains
 * the encoders itself.
 */
#include "video_convert/sink_writer.h"

#include <cerrno>
#include <deque>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace dez::media {

namespace {

constexpr AVRational kTicks{1, 10'000'000};
// Common frame rates come out whole on this clock: a picture lasts 3000 ticks at 30 fps, 3600 at
// 25 fps and 3003 at 30000/1001 fps.
constexpr AVRational kPictureClock{1, 90000};
constexpr int kIoBufferBytes = 256 * 1024;
// Samples queued in front of each encoder: the caller runs ahead by this much, no further.
constexpr size_t kWriteAhead = 8;

// Write callback of the I/O context; opaque points at m_fd. write may take only part of the
// buffer, so the loop goes on until all of it is out: if 600 of 1000 bytes are taken, buffer moves
// on by 600 and left becomes 400. An interrupted call is tried again.
int writeFile(void *opaque, uint8_t *buffer, int size)
{
    const int fd = *static_cast<int *>(opaque);
    int left = size;
    while (left > 0) {
        const ssize_t count = ::write(fd, buffer, size_t(left));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        buffer += count;
        left -= int(count);
    }
    return size;
}

// The MP4 muxer needs to seek, as it goes back to fill in sizes it did not know at first.
// AVSEEK_SIZE asks for the file's length and must leave the position alone. AVSEEK_FORCE is a flag
// of FFmpeg's that lseek does not know, hence the mask.
int64_t seekFile(void *opaque, int64_t offset, int whence)
{
    const int fd = *static_cast<int *>(opaque);
    if (whence == AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(fd, &status) == 0 ? int64_t(status.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

// Null also means "not accepted": addStream turns such a profile away, so setInputType can pass
// the name on unchecked.
const char *profileName(int profileIdc)
{
    switch (profileIdc) {
    case 66: return "baseline";
    case 77: return "main";
    case 100: return "high";
    default: return nullptr;
    }
}

} // namespace

// The AVStream belongs to m_format and is not freed here; the encoder, packet, resampler and fifo
// are owned. Once writing has begun, those four and the stamps are touched only by the stream's
// own thread, until finalize has joined it.
struct SinkWriter::Stream {
    MediaType type;
    const AVCodec *codec = nullptr;
    AVCodecContext *encoder = nullptr;
    AVStream *stream = nullptr;
    bool opened = false;
    AVPacket *packet = nullptr;
    // The lowest value stands for "no picture yet", so a first stamp of zero or below is taken as
    // it is.
    int64_t lastPts = std::numeric_limits<int64_t>::min();

    // Sound is gathered into whole encoder frames.
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    bool timed = false;
    // Stamp, in samples, of the first sample still in the fifo; nextPts plus the fifo's size is
    // where the next sound would land.
    int64_t nextPts = 0;

    // Handed over by writeSample, taken by the stream's encoding thread; guarded by the writer's lock.
    std::deque<MediaSample> pending;
    bool encoding = false; // a sample taken off pending is being encoded
    std::condition_variable sampleOrStop;
    std::thread thread;

    // The thread must be joined before this runs, since destroying a joinable std::thread ends the
    // program. The free calls accept null, so a stream given up halfway through its set-up is
    // released the same way.
    ~Stream()
    {
        av_audio_fifo_free(fifo);
        swr_free(&resampler);
        av_packet_free(&packet);
        avcodec_free_context(&encoder);
    }
};

SinkWriter::SinkWriter() = default;

SinkWriter::~SinkWriter()
{
    // The threads use the streams, the container and the descriptor, so they have to end first.
    stopEncoding();
    m_streams.clear();
    avformat_free_context(m_format);
    // libavformat may have replaced the buffer given in create, so the one freed is the one the
    // context holds now.
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
    // m_finished is set only after the rename, so an earlier end, a failed finalize included,
    // removes the side file.
    if (!m_finished && !m_sidePath.empty())
        ::unlink(m_sidePath.c_str());
}

Result SinkWriter::create(const std::string &outputPath, std::unique_ptr<SinkWriter> &writer)
{
    std::unique_ptr<SinkWriter> self(new SinkWriter);
    self->m_outputPath = outputPath;
    // A side file of our own beside the output (same folder, so the final move is a rename),
    // never one that is already there.
    const std::string stem = outputPath + '.' + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100 && self->m_fd < 0; ++attempt) {
        // For output a.mp4 and process 4321 the names tried are a.mp4.4321.part, a.mp4.4321.1.part
        // and so on up to 99. O_EXCL makes open fail with EEXIST on a name already taken, the only
        // failure that leads to another try.
        const std::string candidate = stem + (attempt ? '.' + std::to_string(attempt) : std::string()) + ".part";
        self->m_fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (self->m_fd >= 0)
            self->m_sidePath = candidate;
        else if (errno != EEXIST)
            return AVERROR(errno);
    }
    if (self->m_fd < 0)
        return AVERROR(EEXIST);

    Result result = avformat_alloc_output_context2(&self->m_format, nullptr, "mp4", nullptr);
    if (failed(result))
        return result;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return AVERROR(ENOMEM);
    // The context keeps the address of m_fd, not its value, so the writer must stay where it is in
    // memory; moving the unique_ptr does not move it.
    self->m_io = avio_alloc_context(buffer, kIoBufferBytes, 1, &self->m_fd, nullptr, writeFile, seekFile);
    if (!self->m_io) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }
    self->m_format->pb = self->m_io;
    self->m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    writer = std::move(self);
    return 0;
}

Result SinkWriter::addStream(const MediaType &type, int &index)
{
    if (m_writing)
        return AVERROR(EINVAL);
    auto state = std::make_unique<Stream>();
    state->type = type;
    if (type.major == MajorType::Video && type.subtype == Subtype::H264) {
        if (!profileName(type.profile) || type.width == 0 || type.height == 0 || type.averageBitrate <= 0
            || type.frameRateNumerator == 0 || type.frameRateDenominator == 0)
            return AVERROR(EINVAL);
        state->codec = avcodec_find_encoder_by_name("libx264");
    } else if (type.major == MajorType::Audio && type.subtype == Subtype::AAC) {
        if (type.sampleRate == 0 || type.channels == 0 || type.averageBytesPerSecond == 0
            || type.bitsPerSample != 16)
            return AVERROR(EINVAL);
        state->codec = avcodec_find_encoder_by_name("aac");
    } else {
        return AVERROR(EINVAL);
    }
    if (!state->codec)
        return AVERROR_ENCODER_NOT_FOUND;
    state->stream = avformat_new_stream(m_format, nullptr);
    state->packet = av_packet_alloc();
    if (!state->stream || !state->packet)
        return AVERROR(ENOMEM);
    // The container's index is also the subscript into m_streams that setInputType and writeSample
    // use.
    index = state->stream->index;
    m_streams.push_back(std::move(state));
    return 0;
}

Result SinkWriter::setInputType(int index, const MediaType &input)
{
    if (m_writing || index < 0 || size_t(index) >= m_streams.size())
        return AVERROR(EINVAL);
    Stream &state = *m_streams[size_t(index)];
    if (state.opened)
        return AVERROR(EINVAL);
    const MediaType &type = state.type;
    AVCodecContext *encoder = avcodec_alloc_context3(state.codec);
    if (!encoder)
        return AVERROR(ENOMEM);
    state.encoder = encoder;
    // MP4 keeps the codec's set-up data in its header rather than in the packets. The flag must be
    // set before avcodec_open2 for the encoder to put that data into extradata.
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    encoder->thread_count = 0;

    Result result = 0;
    if (type.major == MajorType::Video) {
        if (input.major != MajorType::Video || input.subtype != Subtype::NV12 || input.width != type.width
            || input.height != type.height)
            return AVERROR(EINVAL);
        encoder->width = int(type.width);
        encoder->height = int(type.height);
        encoder->pix_fmt = AV_PIX_FMT_NV12;
        encoder->sample_aspect_ratio = {1, 1};
        encoder->framerate = {int(type.frameRateNumerator), int(type.frameRateDenominator)};
        encoder->time_base = kPictureClock;
        encoder->bit_rate = type.averageBitrate;
        // Describes the pictures and converts nothing: they are expected in limited range already,
        // with the colour values given in input.
        encoder->color_range = AVCOL_RANGE_MPEG;
        encoder->color_primaries = AVColorPrimaries(input.colour.primaries);
        encoder->color_trc = AVColorTransferCharacteristic(input.colour.transfer);
        encoder->colorspace = AVColorSpace(input.colour.matrix);
        result = av_opt_set(encoder->priv_data, "profile", profileName(type.profile), 0);
        if (failed(result))
            return result;
        state.stream->avg_frame_rate = encoder->framerate;
    } else {
        if (input.major != MajorType::Audio || input.subtype != Subtype::PCM || input.bitsPerSample != 16
            || input.sampleRate != type.sampleRate || input.channels != type.channels)
            return AVERROR(EINVAL);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->sample_rate = int(type.sampleRate);
        av_channel_layout_default(&encoder->ch_layout, int(type.channels));
        // The type counts bytes, the encoder bits: 16000 bytes per second becomes 128000.
        encoder->bit_rate = int64_t(type.averageBytesPerSecond) * 8;
        encoder->time_base = {1, int(type.sampleRate)};
        // Rate and layout are the same on both sides, so this only turns interleaved 16-bit
        // samples into the planar floats the encoder takes.
        result = swr_alloc_set_opts2(&state.resampler, &encoder->ch_layout, AV_SAMPLE_FMT_FLTP,
                                     encoder->sample_rate, &encoder->ch_layout, AV_SAMPLE_FMT_S16,
                                     encoder->sample_rate, 0, nullptr);
        if (!failed(result))
            result = swr_init(state.resampler);
        if (failed(result))
            return result;
    }
    result = avcodec_open2(encoder, state.codec, nullptr);
    if (failed(result))
        return result;
    if (type.major == MajorType::Audio) {
        // frame_size is known only once the encoder is open. Four frames is a starting size;
        // av_audio_fifo_write enlarges the buffer when it must.
        state.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, int(type.channels), encoder->frame_size * 4);
        if (!state.fifo)
            return AVERROR(ENOMEM);
    }
    result = avcodec_parameters_from_context(state.stream->codecpar, encoder);
    if (failed(result))
        return result;
    // Only a wish: avformat_write_header may pick another time base, which is why encode rescales
    // each packet.
    state.stream->time_base = encoder->time_base;
    state.opened = true;
    return 0;
}

Result SinkWriter::beginWriting()
{
    if (m_writing || m_streams.empty())
        return AVERROR(EINVAL);
    for (const auto &state : m_streams)
        if (!state->opened)
            return AVERROR(EINVAL);
    const Result result = avformat_write_header(m_format, nullptr);
    if (failed(result))
        return result;
    for (auto &state : m_streams) {
        try {
            state->thread = std::thread([this, stream = state.get()] { encodeAhead(*stream); });
        } catch (const std::system_error &error) {
            stopEncoding();
            return AVERROR(error.code().value());
        }
    }
    m_writing = true;
    return 0;
}

// Body of a stream's thread. A sample is taken under m_lock but encoded without it, so the caller
// can go on queueing. Popping the sample and raising encoding happen under one hold of the lock;
// otherwise waitUntilWritten could find the queue empty and return while the last sample was still
// being encoded.
void SinkWriter::encodeAhead(Stream &state)
{
    std::unique_lock lock(m_lock);
    for (;;) {
        state.sampleOrStop.wait(lock, [&] { return m_stopping || !state.pending.empty(); });
        if (m_stopping)
            return;
        MediaSample next = std::move(state.pending.front());
        state.pending.pop_front();
        state.encoding = true;
        const bool skip = failed(m_failure); // after a failure the rest is only let go
        lock.unlock();
        m_roomOrIdle.notify_all();
        const Result result = skip ? 0 : encodeSample(state, std::move(next));
        next.frame.reset();
        lock.lock();
        state.encoding = false;
        if (failed(result) && !failed(m_failure))
            m_failure = result;
        m_roomOrIdle.notify_all();
    }
}

// Throws away whatever is still queued, so finalize calls waitUntilWritten first. A sample already
// being encoded is finished, as a thread looks at m_stopping only between samples. The joins are
// outside the lock because a thread needs it to get out. A second call does no harm: joined
// threads are no longer joinable.
void SinkWriter::stopEncoding()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        for (auto &state : m_streams)
            state->pending.clear();
    }
    for (auto &state : m_streams) {
        state->sampleOrStop.notify_one();
        if (state->thread.joinable())
            state->thread.join();
    }
}

Result SinkWriter::waitUntilWritten()
{
    if (!m_writing)
        return AVERROR(EINVAL);
    std::unique_lock lock(m_lock);
    // This ends after a failure too, since encodeAhead then goes on emptying the queues without
    // encoding.
    m_roomOrIdle.wait(lock, [this] {
        for (const auto &state : m_streams)
            if (!state->pending.empty() || state->encoding)
                return m_stopping;
        return true;
    });
    return m_failure;
}

// Sends one frame, or null to start draining, then takes out every packet that is ready. An
// encoder may hold frames back, so getting no packet (EAGAIN) is a success, and AVERROR_EOF marks
// the end of draining. Emptying the encoder after each send keeps avcodec_send_frame from
// answering EAGAIN.
Result SinkWriter::encode(Stream &state, const AVFrame *frame)
{
    Result result = avcodec_send_frame(state.encoder, frame);
    if (failed(result))
        return result;
    for (;;) {
        result = avcodec_receive_packet(state.encoder, state.packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (failed(result))
            return result;
        av_packet_rescale_ts(state.packet, state.encoder->time_base, state.stream->time_base);
        state.packet->stream_index = state.stream->index;
        std::lock_guard muxing(m_muxing);
        result = av_interleaved_write_frame(m_format, state.packet); // takes the packet's data
        if (failed(result))
            return result;
    }
}

// Cuts the fifo into encoder frames: with 2500 samples buffered and a frame size of 1024, two
// frames leave and 452 samples stay for the next call. Only the last frame of a stream may be
// shorter, so finalPart is set by finalize alone.
Result SinkWriter::encodeBufferedSound(Stream &state, bool finalPart)
{
    const int frameSize = state.encoder->frame_size > 0 ? state.encoder->frame_size : 1024;
    while (av_audio_fifo_size(state.fifo) >= frameSize || (finalPart && av_audio_fifo_size(state.fifo) > 0)) {
        FramePointer frame(av_frame_alloc());
        if (!frame)
            return AVERROR(ENOMEM);
        frame->nb_samples = std::min(frameSize, av_audio_fifo_size(state.fifo));
        frame->format = state.encoder->sample_fmt;
        frame->sample_rate = state.encoder->sample_rate;
        Result result = av_channel_layout_copy(&frame->ch_layout, &state.encoder->ch_layout);
        if (!failed(result))
            result = av_frame_get_buffer(frame.get(), 0);
        if (failed(result))
            return result;
        if (av_audio_fifo_read(state.fifo, reinterpret_cast<void **>(frame->data), frame->nb_samples)
            < frame->nb_samples)
            return AVERROR_BUG;
        frame->pts = state.nextPts;
        state.nextPts += frame->nb_samples;
        result = encode(state, frame.get());
        if (failed(result))
            return result;
    }
    return 0;
}

// The silence goes into the fifo behind the sound already there, so one encoder frame may hold
// some of both. A gap of 1488 samples is written as 1024 and then 464.
Result SinkWriter::writeSilence(Stream &state, int64_t samples)
{
    const int frameSize = state.encoder->frame_size > 0 ? state.encoder->frame_size : 1024;
    while (samples > 0) {
        FramePointer silence(av_frame_alloc());
        if (!silence)
            return AVERROR(ENOMEM);
        silence->format = AV_SAMPLE_FMT_FLTP;
        silence->sample_rate = state.encoder->sample_rate;
        silence->nb_samples = int(std::min<int64_t>(samples, frameSize));
        Result result = av_channel_layout_copy(&silence->ch_layout, &state.encoder->ch_layout);
        if (!failed(result))
            result = av_frame_get_buffer(silence.get(), 0);
        if (failed(result))
            return result;
        av_samples_set_silence(silence->extended_data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                               AV_SAMPLE_FMT_FLTP);
        if (av_audio_fifo_write(state.fifo, reinterpret_cast<void **>(silence->extended_data), silence->nb_samples)
            < silence->nb_samples)
            return AVERROR(ENOMEM);
        samples -= silence->nb_samples;
        // Encoded as it goes, so a long gap never gathers in memory.
        result = encodeBufferedSound(state, false);
        if (failed(result))
            return result;
    }
    return 0;
}

// The frame is checked here, on the caller's thread, so a mismatch is answered at once and not by
// a later call. The sample is moved from only when it is queued; on an error it stays with the
// caller.
Result SinkWriter::writeSample(int index, MediaSample &&sample)
{
    if (!m_writing || m_finished || index < 0 || size_t(index) >= m_streams.size() || !sample.frame)
        return AVERROR(EINVAL);
    Stream &state = *m_streams[size_t(index)];
    const MediaType &type = state.type;
    const AVFrame *frame = sample.frame.get();
    const bool fits = type.major == MajorType::Video
                          ? frame->format == AV_PIX_FMT_NV12 && frame->width == int(type.width)
                                && frame->height == int(type.height)
                          : frame->format == AV_SAMPLE_FMT_S16 && frame->sample_rate == int(type.sampleRate)
                                && frame->ch_layout.nb_channels == int(type.channels);
    if (!fits)
        return AVERROR(EINVAL);
    std::unique_lock lock(m_lock);
    m_roomOrIdle.wait(lock, [&] { return state.pending.size() < kWriteAhead || failed(m_failure) || m_stopping; });
    if (failed(m_failure))
        return m_failure;
    if (m_stopping)
        return AVERROR(EINVAL);
    state.pending.push_back(std::move(sample));
    lock.unlock();
    state.sampleOrStop.notify_one();
    return 0;
}

Result SinkWriter::encodeSample(Stream &state, MediaSample &&sample)
{
    AVFrame *frame = sample.frame.get();
    if (state.type.major == MajorType::Video) {
        // 333333 ticks of 100 ns become 3000 on the picture clock. If the next picture also lands
        // on 3000, it gets 3001.
        int64_t pts = av_rescale_q(sample.time, kTicks, kPictureClock);
        // The container needs rising stamps; a picture stamped at or before the previous one
        // follows it by one tick.
        if (state.lastPts != std::numeric_limits<int64_t>::min() && pts <= state.lastPts)
            pts = state.lastPts + 1;
        state.lastPts = pts;
        frame->pts = pts;
        // Leaves the choice of key frames to the encoder.
        frame->pict_type = AV_PICTURE_TYPE_NONE;
        return encode(state, frame);
    }

    const int64_t at = av_rescale_q(sample.time, kTicks, AVRational{1, state.encoder->sample_rate});
    if (!state.timed) {
        state.nextPts = at;
        state.timed = true;
    } else {
        // Sound follows its source time: a gap (a damaged packet skipped, a pause in the source's
        // sound) becomes silence, so what comes after it stays with its picture. Sound that comes
        // early by less than it could be moved runs on back to back.
        const int64_t gap = at - (state.nextPts + av_audio_fifo_size(state.fifo));
        // The tolerance is 5 ms, or 240 samples at 48 kHz, so rounded stamps add no silence. With
        // nextPts at 48000, 512 samples buffered and sound due at 50000, the gap is 1488 and is
        // filled.
        if (gap > state.encoder->sample_rate / 200) {
            const Result filled = writeSilence(state, gap);
            if (failed(filled))
                return filled;
        }
    }
    FramePointer planar(av_frame_alloc());
    if (!planar)
        return AVERROR(ENOMEM);
    planar->format = AV_SAMPLE_FMT_FLTP;
    planar->sample_rate = state.encoder->sample_rate;
    planar->nb_samples = frame->nb_samples;
    Result result = av_channel_layout_copy(&planar->ch_layout, &state.encoder->ch_layout);
    if (!failed(result))
        result = av_frame_get_buffer(planar.get(), 0);
    if (failed(result))
        return result;
    const auto **source = const_cast<const uint8_t **>(frame->extended_data);
    result = swr_convert(state.resampler, planar->extended_data, planar->nb_samples, source, frame->nb_samples);
    if (failed(result))
        return result;
    if (av_audio_fifo_write(state.fifo, reinterpret_cast<void **>(planar->extended_data), result) < result)
        return AVERROR(ENOMEM);
    return encodeBufferedSound(state, false);
}

// The order matters: queued samples are encoded before the threads stop, the rest of the sound
// goes in before its encoder is drained, and the packets are all in before the trailer. A failure
// at any step leaves m_finished false.
Result SinkWriter::finalize()
{
    if (!m_writing || m_finished)
        return AVERROR(EINVAL);
    Result result = waitUntilWritten();
    if (failed(result))
        return result;
    stopEncoding(); // the encoders are drained here, on this thread
    for (auto &state : m_streams) {
        if (state->fifo) {
            result = encodeBufferedSound(*state, true);
            if (failed(result))
                return result;
        }
        result = encode(*state, nullptr);
        if (failed(result))
            return result;
    }
    result = av_write_trailer(m_format);
    if (failed(result))
        return result;
    // Pushes out what libavformat still buffers; the context's error then also tells of a write
    // that failed earlier.
    avio_flush(m_io);
    if (m_io->error < 0)
        return m_io->error;
    // On disk before it takes the output's name, so the name never points at a file cut short.
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        return AVERROR(errno);
    const int fd = m_fd;
    // Cleared before close, so the destructor does not close the same number again, even when
    // close reports a failure.
    m_fd = -1;
    if (::close(fd) != 0)
        return AVERROR(errno);
    if (::rename(m_sidePath.c_str(), m_outputPath.c_str()) != 0)
        return AVERROR(errno);
    m_finished = true;
    return 0;
}

} // namespace dez::media
