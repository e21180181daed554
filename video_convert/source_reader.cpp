/*
 * Reads a media file through its own descriptor, decodes the chosen streams and hands out NV12
 * pictures and 16-bit sound. open probes the file, setCurrentType picks a stream and opens its
 * decoder, and the first readSample starts the reading thread, after which no stream can be set
 * up. That thread runs readAhead, pump and decode; deliverPicture and deliverSound fill m_decoded,
 * which readAhead moves into m_ready under m_lock for readSample to take. While it runs, the
 * demuxer, the decoders and each stream's current type are the thread's; the caller is shown the
 * delivered type.
 */
#include "video_convert/source_reader.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace dez::media {

namespace {

constexpr AVRational kTicks{1, 10'000'000};
constexpr int kIoBufferBytes = 64 * 1024;
// Samples decoded ahead of the caller: enough to cover the encoder's uneven pace, few enough that
// the pictures waiting stay a handful of megabytes.
constexpr size_t kReadAhead = 8;

// Formats whose files are lists of other files or addresses. The demuxers of these open further
// inputs of their own, which would bring files the member did not pick into the upload.
constexpr std::array<std::string_view, 11> kRefusedFormats{
    "hls", "applehttp", "dash", "concat", "imf", "image2", "vobsub",
    "webm_dash_manifest", "sdp", "rtp", "rtsp"};

// Goes through the list name by name, so "mov,mp4,m4a" is tried as "mov", "mp4" and "m4a". Whole
// names are compared, and a null name counts as an empty list, which is not refused.
bool isRefusedFormat(const char *names)
{
    // A demuxer's name may list several, as in "mov,mp4,m4a".
    std::string_view rest = names ? names : "";
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const auto name = rest.substr(0, comma);
        for (auto refused : kRefusedFormats)
            if (name == refused)
                return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

// Installed as io_open, the hook through which a demuxer asks libavformat for a further input;
// each such request fails with kRefused.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return kRefused;
}

// Read callback; a short read is a good answer here, so there is no loop to fill the buffer. The
// end of the file must be told as AVERROR_EOF, not as a count of 0.
int readFile(void *opaque, uint8_t *buffer, int size)
{
    const int fd = *static_cast<int *>(opaque);
    ssize_t count;
    do {
        count = ::read(fd, buffer, size_t(size));
    } while (count < 0 && errno == EINTR);
    if (count < 0)
        return AVERROR(errno);
    return count == 0 ? AVERROR_EOF : int(count);
}

// AVSEEK_SIZE asks for the file's length without moving. AVSEEK_FORCE is masked off because lseek
// does not know it.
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

// Stops at the end of the range where the plain difference would overflow. Taking away a negative
// b can only overflow upwards, so that gives the highest value; a positive b gives the lowest.
int64_t saturatingSubtract(int64_t a, int64_t b)
{
    int64_t result;
    if (__builtin_sub_overflow(a, b, &result))
        return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return result;
}

// The average rate comes first and r_frame_rate is the fallback. {0, 0} means unknown, which
// setCurrentType takes as "drop no pictures".
AVRational nativeFrameRate(const AVStream *stream)
{
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        return stream->avg_frame_rate;
    if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
        return stream->r_frame_rate;
    return {0, 0};
}

int rotationOf(const AVStream *stream)
{
    const auto *matrix = reinterpret_cast<const int32_t *>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return 0;
    // FFmpeg gives the angle counter-clockwise, and not-a-number when the matrix cannot be read as
    // a turn. An angle of -90 gives 90; an angle of 90 gives -90, which % leaves negative, so 360
    // is added to make 270.
    const double counterClockwise = av_display_rotation_get(matrix);
    if (!std::isfinite(counterClockwise))
        return 0;
    // Degrees clockwise, as a player turns the picture, in 0..359.
    const long degrees = std::lround(-counterClockwise) % 360;
    return int(degrees < 0 ? degrees + 360 : degrees);
}

// Bicubic scaling to limited-range NV12, in horizontal slices on as many threads as the machine
// has: one picture at a time on the reading thread would hold the encoder back.
SwsContext *makeScaler(int width, int height, AVPixelFormat format, int fullRange, int outWidth, int outHeight)
{
    // The thread count has to be set as an option before sws_init_context, so the whole context is
    // filled through options and not made by sws_getContext. Null is returned if any option or the
    // set-up fails.
    SwsContext *scaler = sws_alloc_context();
    if (!scaler)
        return nullptr;
    const bool set = av_opt_set_int(scaler, "srcw", width, 0) >= 0 && av_opt_set_int(scaler, "srch", height, 0) >= 0
                     && av_opt_set_int(scaler, "src_format", format, 0) >= 0
                     && av_opt_set_int(scaler, "src_range", fullRange, 0) >= 0
                     && av_opt_set_int(scaler, "dstw", outWidth, 0) >= 0
                     && av_opt_set_int(scaler, "dsth", outHeight, 0) >= 0
                     && av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_NV12, 0) >= 0
                     && av_opt_set_int(scaler, "dst_range", 0, 0) >= 0
                     && av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC, 0) >= 0
                     && av_opt_set_int(scaler, "threads", 0, 0) >= 0; // 0: one per processor
    if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}

} // namespace

// What one stream of the file needs for decoding; there is one for each stream found by open,
// selected or not. The AVStream belongs to m_format, while the decoder, scaler, resampler and
// layout are freed here.
struct SourceReader::Stream {
    AVStream *stream = nullptr;
    AVCodecContext *decoder = nullptr;
    bool selected = false;
    MediaType current;   // as the reading thread decodes
    MediaType delivered; // as the caller has read
    int64_t nextTime = 0; // for a frame that comes without a stamp

    // Pictures: the scaler is remade when the decoded size, format or range changes.
    SwsContext *scaler = nullptr;
    // -1 matches no real format or range, so the first picture makes the scaler.
    int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1, scalerFullRange = -1;
    // When the asked rate is below the native one, keep one picture per output frame slot.
    bool dropToRate = false;
    // The lowest value means that no slot is filled yet, so the first picture is kept whatever its
    // time.
    int64_t lastSlot = std::numeric_limits<int64_t>::min();

    // Sound.
    SwrContext *resampler = nullptr;
    AVChannelLayout resamplerLayout{};
    int resamplerRate = 0, resamplerFormat = -1;

    ~Stream()
    {
        sws_freeContext(scaler);
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        avcodec_free_context(&decoder);
    }
};

SourceReader::SourceReader() = default;

SourceReader::~SourceReader()
{
    // The thread uses everything freed below, so it is joined first. The flag is set under the
    // lock so that the thread cannot miss it between testing its condition and going to sleep. If
    // it is inside pump, the join waits until that packet is done.
    if (m_reading.joinable()) {
        {
            std::lock_guard lock(m_lock);
            m_stopping = true;
        }
        m_roomOrStop.notify_one();
        m_reading.join();
    }
    m_streams.clear();
    m_ready.clear();
    av_packet_free(&m_packet);
    avformat_close_input(&m_format); // our own I/O context stays ours to free
    // Probing may have replaced the buffer given in open, so the one freed is the one the context
    // holds now.
    if (m_io) {
        av_freep(&m_io->buffer);
        avio_context_free(&m_io);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

Result SourceReader::open(const std::string &path, std::unique_ptr<SourceReader> &reader)
{
    std::unique_ptr<SourceReader> self(new SourceReader);
    self->m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (self->m_fd < 0)
        return AVERROR(errno);
    struct stat status {};
    // Asks about the open descriptor and not the path, so the checks and the identity kept below
    // are those of the very file that is read.
    if (::fstat(self->m_fd, &status) != 0)
        return AVERROR(errno);
    if (!S_ISREG(status.st_mode))
        return kRefused; // devices and pipes are not files to convert
    self->m_device = status.st_dev;
    self->m_inode = status.st_ino;
    self->m_fileBytes = status.st_size;

    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBufferBytes));
    if (!buffer)
        return AVERROR(ENOMEM);
    // The callbacks get the address of m_fd, so the reader must stay where it is in memory; moving
    // the unique_ptr does not move it.
    self->m_io = avio_alloc_context(buffer, kIoBufferBytes, 0, &self->m_fd, readFile, nullptr, seekFile);
    if (!self->m_io) {
        av_free(buffer);
        return AVERROR(ENOMEM);
    }

    const AVInputFormat *format = nullptr;
    // The format is found before avformat_open_input, so a refused demuxer is turned away before
    // it reads its header and acts on it. The path serves only as a hint for the name's ending.
    Result result = av_probe_input_buffer2(self->m_io, &format, path.c_str(), nullptr, 0, 0);
    if (failed(result))
        return result;
    if (isRefusedFormat(format->name))
        return kRefused;

    self->m_format = avformat_alloc_context();
    if (!self->m_format)
        return AVERROR(ENOMEM);
    // Both must be set before avformat_open_input: pb makes it read through our descriptor, and
    // io_open is in place when the demuxer starts.
    self->m_format->pb = self->m_io;
    self->m_format->io_open = refuseNestedOpen;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    result = avformat_open_input(&self->m_format, path.c_str(), format, &options);
    // avformat_open_input takes out the options it used and leaves the rest in the dictionary,
    // which stays ours to free.
    av_dict_free(&options);
    if (failed(result))
        return result; // the context is freed by the failed open
    result = avformat_find_stream_info(self->m_format, nullptr);
    if (failed(result))
        return result;

    // Made in the container's order, so a stream's index is also its place in m_streams.
    for (unsigned i = 0; i < self->m_format->nb_streams; ++i) {
        auto stream = std::make_unique<Stream>();
        stream->stream = self->m_format->streams[i];
        stream->stream->discard = AVDISCARD_ALL; // until selected
        self->m_streams.push_back(std::move(stream));
    }
    // start_time is in microseconds: 1,400,000 becomes 14,000,000 ticks. stamp takes this off each
    // time, so the presentation begins at 0. av_rescale_q answers the lowest value when the result
    // does not fit, and the start is then taken as 0.
    if (self->m_format->start_time != AV_NOPTS_VALUE) {
        const int64_t start = av_rescale_q(self->m_format->start_time, AV_TIME_BASE_Q, kTicks);
        self->m_start = start == std::numeric_limits<int64_t>::min() ? 0 : start;
    }
    // A duration that is missing, not positive or out of range becomes 0.
    if (self->m_format->duration != AV_NOPTS_VALUE && self->m_format->duration > 0) {
        const int64_t duration = av_rescale_q(self->m_format->duration, AV_TIME_BASE_Q, kTicks);
        self->m_duration = duration > 0 ? duration : 0;
    }
    self->m_packet = av_packet_alloc();
    if (!self->m_packet)
        return AVERROR(ENOMEM);
    reader = std::move(self);
    return 0;
}

// Device and inode together name a file, so another spelling of the path or a link to it is
// recognised as well. A path that cannot be looked up, such as one that does not exist yet, counts
// as a different file.
bool SourceReader::isSameFile(const std::string &path) const
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return false;
    return uint64_t(status.st_dev) == m_device && uint64_t(status.st_ino) == m_inode;
}

// Describes the stream as stored, before decoding; values the file does not give stay 0. type is
// left alone when the index is out of range and is otherwise reset first, so nothing from an
// earlier call stays in it.
Result SourceReader::nativeType(int index, MediaType &type) const
{
    if (index < 0 || size_t(index) >= m_streams.size())
        return AVERROR_STREAM_NOT_FOUND;
    const AVStream *stream = m_streams[size_t(index)]->stream;
    const AVCodecParameters *codec = stream->codecpar;
    type = MediaType{};
    switch (codec->codec_type) {
    case AVMEDIA_TYPE_VIDEO: {
        // A cover picture is not the moving picture.
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            type.major = MajorType::Other;
            break;
        }
        type.major = MajorType::Video;
        type.width = uint32_t(std::max(codec->width, 0));
        type.height = uint32_t(std::max(codec->height, 0));
        const AVRational rate = nativeFrameRate(stream);
        type.frameRateNumerator = uint32_t(rate.num);
        type.frameRateDenominator = uint32_t(rate.den);
        type.rotation = rotationOf(stream);
        type.colour = {codec->color_primaries, codec->color_trc, codec->color_space};
        break;
    }
    case AVMEDIA_TYPE_AUDIO:
        type.major = MajorType::Audio;
        type.sampleRate = uint32_t(std::max(codec->sample_rate, 0));
        type.channels = uint32_t(std::max(codec->ch_layout.nb_channels, 0));
        type.bitsPerSample = uint32_t(std::max(codec->bits_per_raw_sample, 0));
        break;
    default:
        type.major = MajorType::Other;
        break;
    }
    return 0;
}

// Selects a stream and opens its decoder. For pictures the caller's size and rate are taken over;
// for sound only the PCM subtype counts, and rate and channels come from the decoder, so the
// caller has to ask currentType for them.
Result SourceReader::setCurrentType(int index, const MediaType &wanted)
{
    MediaType native;
    Result result = nativeType(index, native);
    if (failed(result))
        return result;
    Stream &state = *m_streams[size_t(index)];
    // Width and height must be even because NV12 has one chroma sample for each two by two block
    // of pixels.
    const bool picture = native.major == MajorType::Video && wanted.major == MajorType::Video
                         && wanted.subtype == Subtype::NV12 && wanted.width > 0 && wanted.height > 0
                         && wanted.width % 2 == 0 && wanted.height % 2 == 0
                         && wanted.frameRateNumerator > 0 && wanted.frameRateDenominator > 0;
    const bool sound = native.major == MajorType::Audio && wanted.major == MajorType::Audio
                       && wanted.subtype == Subtype::PCM;
    if (!picture && !sound)
        return AVERROR(EINVAL);
    if (state.selected || m_reading.joinable())
        return AVERROR(EINVAL); // a stream is set up once, before reading

    const AVCodecParameters *codec = state.stream->codecpar;
    // A negative format means it is not known before decoding; deliverPicture then checks it on
    // the first picture.
    if (picture && codec->format >= 0 && !sws_isSupportedInput(AVPixelFormat(codec->format)))
        return AVERROR_PATCHWELCOME;
    const AVCodec *decoder = avcodec_find_decoder(codec->codec_id);
    if (!decoder)
        return AVERROR_DECODER_NOT_FOUND;
    state.decoder = avcodec_alloc_context3(decoder);
    if (!state.decoder)
        return AVERROR(ENOMEM);
    result = avcodec_parameters_to_context(state.decoder, codec);
    if (failed(result))
        return result;
    // Tells the decoder the unit of the packets' stamps and durations.
    state.decoder->pkt_timebase = state.stream->time_base;
    state.decoder->thread_count = 0; // as many as the machine has
    // Frame threads make the decoder hold several pictures back; pump gets the last of them out by
    // draining at the end.
    state.decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    result = avcodec_open2(state.decoder, decoder, nullptr);
    if (failed(result))
        return result;

    state.current = MediaType{};
    if (picture) {
        state.current.major = MajorType::Video;
        state.current.subtype = Subtype::NV12;
        state.current.width = wanted.width;
        state.current.height = wanted.height;
        state.current.frameRateNumerator = wanted.frameRateNumerator;
        state.current.frameRateDenominator = wanted.frameRateDenominator;
        state.current.colour = native.colour;
        const AVRational asked{int(wanted.frameRateNumerator), int(wanted.frameRateDenominator)};
        const AVRational own{int(native.frameRateNumerator), int(native.frameRateDenominator)};
        // True only when both rates are known and the asked one is lower: 30 asked from 60 drops
        // pictures. 30 asked from 25 does not, and no pictures are added either.
        state.dropToRate = own.num > 0 && own.den > 0 && asked.num > 0 && asked.den > 0
                           && av_cmp_q(asked, own) < 0;
    } else {
        state.current.major = MajorType::Audio;
        state.current.subtype = Subtype::PCM;
        state.current.sampleRate = uint32_t(std::max(state.decoder->sample_rate, 0));
        state.current.channels = uint32_t(std::max(state.decoder->ch_layout.nb_channels, 0));
        state.current.bitsPerSample = 16;
    }
    state.delivered = state.current;
    state.selected = true;
    // open had told the demuxer to throw this stream's packets away.
    state.stream->discard = AVDISCARD_DEFAULT;
    return 0;
}

// Answers the type of the samples already read, not of those the thread has decoded ahead. After a
// sample flagged CurrentTypeChanged, this gives the new rate and channels.
Result SourceReader::currentType(int index, MediaType &type) const
{
    if (index < 0 || size_t(index) >= m_streams.size())
        return AVERROR_STREAM_NOT_FOUND;
    const Stream &state = *m_streams[size_t(index)];
    if (!state.selected)
        return AVERROR(EINVAL);
    type = state.delivered;
    return 0;
}

// Turns a stamp in the stream's own unit into 100 ns ticks from the presentation's start. With a
// time base of 1/90000 and a start of 14,000,000, a pts of 180,000 is 20,000,000 ticks and becomes
// 6,000,000, or 0.6 s. A frame without a stamp takes the time at which the one before it ended.
int64_t SourceReader::stamp(const Stream &state, int64_t pts) const
{
    if (pts == AV_NOPTS_VALUE)
        return state.nextTime;
    const int64_t ticks = av_rescale_q(pts, state.stream->time_base, kTicks);
    if (ticks == std::numeric_limits<int64_t>::min())
        return state.nextTime; // out of range: treat as unstamped
    return saturatingSubtract(ticks, m_start);
}

Result SourceReader::startReading()
{
    // A thread that has run to its end stays joinable until the destructor joins it, so no second
    // one is started after the end of the file.
    if (m_reading.joinable())
        return 0;
    try {
        m_reading = std::thread([this] { readAhead(); });
    } catch (const std::system_error &error) {
        return AVERROR(error.code().value());
    }
    return 0;
}

// Waits for the next sample. The queue is emptied before the end is told, so samples decoded ahead
// of a failure still arrive. After that each call gives the same failure, or AVERROR_EOF.
Result SourceReader::readSample(Read &read)
{
    const Result started = startReading();
    if (failed(started))
        return started;
    std::unique_lock lock(m_lock);
    m_readyOrEnded.wait(lock, [this] { return !m_ready.empty() || m_readingEnded; });
    if (m_ready.empty())
        return failed(m_failure) ? m_failure : AVERROR_EOF;
    Ready next = std::move(m_ready.front());
    m_ready.pop_front();
    lock.unlock();
    m_roomOrStop.notify_one();
    // The new type becomes visible with the sample that brings it; the thread may be several
    // samples further on by then.
    if (next.changedTo)
        m_streams[size_t(next.read.stream)]->delivered = *next.changedTo;
    read = std::move(next.read);
    return 0;
}

// Room is checked before a packet is read, not for each sample, so a packet that gives several
// samples can take the queue past kReadAhead. pump runs without the lock and fills m_decoded,
// which only this thread uses; the lock is held just to move the results over.
void SourceReader::readAhead()
{
    for (;;) {
        {
            std::unique_lock lock(m_lock);
            m_roomOrStop.wait(lock, [this] { return m_stopping || m_ready.size() < kReadAhead; });
            if (m_stopping)
                return;
        }
        const Result result = pump();
        {
            std::lock_guard lock(m_lock);
            for (Ready &decoded : m_decoded)
                m_ready.push_back(std::move(decoded));
            m_decoded.clear();
            // What was decoded before a failure is still handed over, the failure after it.
            if (failed(result))
                m_failure = result;
            // Set under the same lock as the last samples, so the caller cannot see the end before
            // them.
            m_readingEnded = failed(result) || m_demuxEnded;
        }
        m_readyOrEnded.notify_one();
        if (failed(result) || m_demuxEnded)
            return;
    }
}

// Reads one packet and decodes it if its stream is selected. At the end of the file it drains each
// selected decoder instead, and puts an EndOfStream entry without a sample behind that stream's
// last output. The entry's time is where the last frame ended.
Result SourceReader::pump()
{
    const Result result = av_read_frame(m_format, m_packet);
    if (result == AVERROR_EOF) {
        m_demuxEnded = true;
        for (size_t i = 0; i < m_streams.size(); ++i) {
            Stream &state = *m_streams[i];
            if (!state.selected)
                continue;
            const Result drained = decode(state, nullptr);
            if (failed(drained))
                return drained;
            Ready end;
            end.read.stream = int(i);
            end.read.flags = EndOfStream;
            end.read.time = state.nextTime;
            m_decoded.push_back(std::move(end));
        }
        return 0;
    }
    if (failed(result))
        return result;
    Result decoded = 0;
    const auto index = size_t(m_packet->stream_index);
    // A demuxer may add streams while reading; those have no entry in m_streams and are passed
    // over.
    if (index < m_streams.size() && m_streams[index]->selected)
        decoded = decode(*m_streams[index], m_packet);
    // The one packet is used again for each read, so its data is let go here, whether decoding
    // worked or not.
    av_packet_unref(m_packet);
    return decoded;
}

// Sends one packet, or null to drain, and passes on every frame that comes out. Frames do not
// match packets one to one, so EAGAIN, which asks for more input, is a normal end of the loop.
// Because the loop runs until then, the decoder has room for the next packet.
Result SourceReader::decode(Stream &state, const AVPacket *packet)
{
    Result result = avcodec_send_packet(state.decoder, packet);
    // A damaged packet is passed over, as players do; the pictures around it still come.
    if (result == AVERROR_INVALIDDATA)
        return 0;
    if (failed(result) && result != AVERROR_EOF)
        return result;
    AVFrame *frame = av_frame_alloc();
    if (!frame)
        return AVERROR(ENOMEM);
    for (;;) {
        result = avcodec_receive_frame(state.decoder, frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
            result = 0;
            break;
        }
        if (result == AVERROR_INVALIDDATA)
            continue;
        if (failed(result))
            break;
        result = state.current.major == MajorType::Video ? deliverPicture(state, frame)
                                                          : deliverSound(state, frame);
        // The deliver methods write into frames of their own, so this one can be emptied and used
        // again.
        av_frame_unref(frame);
        if (failed(result))
            break;
    }
    av_frame_free(&frame);
    return result;
}

// Scales one decoded picture to the asked size and queues it, or leaves it out when its slot is
// filled. nextTime moves on before that choice, so a picture left out still counts towards the
// time of one without a stamp.
Result SourceReader::deliverPicture(Stream &state, AVFrame *frame)
{
    const int64_t time = stamp(state, frame->best_effort_timestamp);
    const auto rate = AVRational{int(state.current.frameRateNumerator), int(state.current.frameRateDenominator)};
    // Without a duration of its own a picture is taken to last one frame of the asked rate,
    // 333,333 ticks at 30 fps. The step is at least 1, so the time moves on.
    int64_t step = frame->pkt_duration > 0 ? av_rescale_q(frame->pkt_duration, state.stream->time_base, kTicks)
                                           : av_rescale_q(1, av_inv_q(rate), kTicks);
    if (step <= 0)
        step = 1;
    state.nextTime = time > std::numeric_limits<int64_t>::max() - step ? time : time + step;

    int64_t shownAt = time;
    if (state.dropToRate) {
        // Each output frame slot shows the first picture at or after the slot's start (with a
        // little room for rounded stamps); the other pictures of a filled slot are left out, and
        // the one kept is stamped on the slot, so the new file runs at an even rate.
        const long double slots = (long double)time * rate.num / ((long double)rate.den * kTicks.den);
        // With 60 fps cut to 30, the picture at 166,667 falls at 0.5, in slot 0, which the first
        // picture has filled, so it is left out. The next, at 333,333, gives 0.999999; the added
        // 0.001 lifts it into slot 1, and it is stamped 333,333.
        const auto slot = int64_t(std::floor(slots + 0.001L));
        if (slot <= state.lastSlot)
            return 0;
        state.lastSlot = slot;
        shownAt = int64_t(std::llround((long double)slot * rate.den * kTicks.den / rate.num));
    }

    // The YUVJ formats mean full range by their name alone, even when the frame's range field is
    // not set.
    const int fullRange = frame->color_range == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P
                          || frame->format == AV_PIX_FMT_YUVJ422P || frame->format == AV_PIX_FMT_YUVJ444P;
    if (!state.scaler || frame->width != state.scalerWidth || frame->height != state.scalerHeight
        || frame->format != state.scalerFormat || fullRange != state.scalerFullRange) {
        // A stream can change its format midway, so the check in setCurrentType is not enough.
        if (!sws_isSupportedInput(AVPixelFormat(frame->format)))
            return AVERROR_PATCHWELCOME;
        sws_freeContext(state.scaler);
        state.scaler = makeScaler(frame->width, frame->height, AVPixelFormat(frame->format), fullRange,
                                  int(state.current.width), int(state.current.height));
        if (!state.scaler)
            return AVERROR(EINVAL);
        state.scalerWidth = frame->width;
        state.scalerHeight = frame->height;
        state.scalerFormat = frame->format;
        state.scalerFullRange = fullRange;
    }

    // A new frame for each picture, since the queue and then the caller own it.
    FramePointer picture(av_frame_alloc());
    if (!picture)
        return AVERROR(ENOMEM);
    picture->format = AV_PIX_FMT_NV12;
    picture->width = int(state.current.width);
    picture->height = int(state.current.height);
    Result result = av_frame_get_buffer(picture.get(), 0);
    if (failed(result))
        return result;
    result = sws_scale_frame(state.scaler, picture.get(), frame);
    if (failed(result))
        return result;
    // Limited range whatever the source had, because makeScaler asks for that output.
    picture->color_range = AVCOL_RANGE_MPEG;
    picture->color_primaries = frame->color_primaries;
    picture->color_trc = frame->color_trc;
    picture->colorspace = frame->colorspace;

    Ready ready;
    ready.read.stream = state.stream->index;
    ready.read.time = shownAt;
    ready.read.sample = MediaSample{shownAt, std::move(picture)};
    m_decoded.push_back(std::move(ready));
    return 0;
}

// Turns one decoded frame into interleaved 16-bit sound at the same rate and layout and queues it.
// A change of rate or channel count is not smoothed out; it is told to the caller with the first
// entry that has it.
Result SourceReader::deliverSound(Stream &state, AVFrame *frame)
{
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0 || frame->nb_samples <= 0)
        return 0;
    Ready ready;
    Read &read = ready.read;
    read.stream = state.stream->index;
    if (uint32_t(frame->sample_rate) != state.current.sampleRate
        || uint32_t(frame->ch_layout.nb_channels) != state.current.channels) {
        state.current.sampleRate = uint32_t(frame->sample_rate);
        state.current.channels = uint32_t(frame->ch_layout.nb_channels);
        read.flags |= CurrentTypeChanged;
        ready.changedTo = state.current;
    }

    AVChannelLayout layout{};
    // A layout that gives only a channel count is replaced by the usual one for that count, such
    // as stereo for 2. The comma expression then yields 0, as the default call returns nothing.
    Result result = frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC
                        ? (av_channel_layout_default(&layout, frame->ch_layout.nb_channels), 0)
                        : av_channel_layout_copy(&layout, &frame->ch_layout);
    if (failed(result))
        return result;
    // Made on the first frame and again whenever the rate, sample format or layout differs. The
    // rate is the same on both sides, so only the sample format is converted.
    if (!state.resampler || frame->sample_rate != state.resamplerRate || frame->format != state.resamplerFormat
        || av_channel_layout_compare(&layout, &state.resamplerLayout) != 0) {
        swr_free(&state.resampler);
        result = swr_alloc_set_opts2(&state.resampler, &layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &layout,
                                     AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        if (!failed(result))
            result = swr_init(state.resampler);
        if (failed(result)) {
            av_channel_layout_uninit(&layout);
            // Left null, so the next frame makes a new one and does not use one that was never set
            // up.
            swr_free(&state.resampler);
            return result;
        }
        av_channel_layout_uninit(&state.resamplerLayout);
        av_channel_layout_copy(&state.resamplerLayout, &layout);
        state.resamplerRate = frame->sample_rate;
        state.resamplerFormat = frame->format;
    }

    FramePointer sound(av_frame_alloc());
    if (!sound) {
        av_channel_layout_uninit(&layout);
        return AVERROR(ENOMEM);
    }
    sound->format = AV_SAMPLE_FMT_S16;
    sound->sample_rate = frame->sample_rate;
    result = av_channel_layout_copy(&sound->ch_layout, &layout);
    av_channel_layout_uninit(&layout);
    if (failed(result))
        return result;
    // swr_get_out_samples gives an upper bound, used to size the buffer; the real count replaces
    // it after the conversion. At least 1 is asked for because av_frame_get_buffer needs a
    // positive count.
    sound->nb_samples = std::max(swr_get_out_samples(state.resampler, frame->nb_samples), 1);
    result = av_frame_get_buffer(sound.get(), 0);
    if (failed(result))
        return result;
    result = swr_convert(state.resampler, sound->data, sound->nb_samples,
                         const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    if (failed(result))
        return result;
    sound->nb_samples = result;

    const int64_t time = stamp(state, frame->best_effort_timestamp);
    // 1024 samples at 48 kHz last 213,333 ticks.
    const int64_t length = av_rescale(frame->nb_samples, kTicks.den, frame->sample_rate);
    state.nextTime = time > std::numeric_limits<int64_t>::max() - length ? time : time + length;
    read.time = time;
    // Without samples there is nothing to play, but a type change must still go out: current is
    // already updated, so no later frame would tell of it.
    if (sound->nb_samples == 0) {
        if (read.flags)
            m_decoded.push_back(std::move(ready));
        return 0;
    }
    read.sample = MediaSample{time, std::move(sound)};
    m_decoded.push_back(std::move(ready));
    return 0;
}

} // namespace dez::media
