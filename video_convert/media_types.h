#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

// A small media layer over FFmpeg, shaped after what the converter needs of a source reader and
// a sink writer. Calls answer with a result code: 0 for success, else a negative FFmpeg or errno
// code (AVERROR), which the converter shows beside its message.
namespace dez::media {

using Result = int;

inline bool failed(Result result) { return result < 0; }

// Shown beside a refusal that is a decision of the layer rather than a failed call.
constexpr Result kRefused = AVERROR(EPERM);

enum class MajorType { Unknown, Video, Audio, Other };

enum class Subtype {
    Native, // the stream's own coding, as stored in the file
    NV12,   // decoded pictures: a luma plane and one interleaved chroma plane, 4:2:0
    PCM,    // decoded sound: interleaved signed samples
    H264,
    AAC,
};

// Colour description carried from the source to the encoder, as FFmpeg's enumeration values.
struct ColourDescription {
    int primaries = 2; // unspecified
    int transfer = 2;
    int matrix = 2;
    friend bool operator==(const ColourDescription &, const ColourDescription &) = default;
};

struct MediaType {
    MajorType major = MajorType::Unknown;
    Subtype subtype = Subtype::Native;

    // Pictures.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frameRateNumerator = 0; // 0 when the stream does not say
    uint32_t frameRateDenominator = 0;
    int rotation = 0; // degrees, counter-clockwise as the file marks it
    ColourDescription colour;
    int64_t averageBitrate = 0; // bits per second, encoded streams only
    int profile = 0;            // H.264 profile_idc (77 is Main)

    // Sound.
    uint32_t sampleRate = 0;
    uint32_t channels = 0;
    uint32_t bitsPerSample = 0;
    uint32_t averageBytesPerSecond = 0; // encoded streams only
};

struct FrameDeleter {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
using FramePointer = std::unique_ptr<AVFrame, FrameDeleter>;

// One decoded picture (NV12) or one run of sound (16-bit PCM), stamped in 100 ns units from the
// start of the presentation.
struct MediaSample {
    int64_t time = 0;
    FramePointer frame;
};

} // namespace dez::media
