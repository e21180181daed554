#pragma once

#include <cstdint>
#include <optional>

// The size, frame-rate and bitrate rules of one conversion. Pure functions, so the whole
// table of cases can be checked without touching a file.
namespace dez::video {

struct PictureSize {
    double scale = 1.0;  // never above 1: a video is never enlarged
    uint32_t width = 0;  // even, at least 2
    uint32_t height = 0;
};

// The short side becomes at most 720 and the long side at most 1280 pixels.
PictureSize outputSize(uint32_t sourceWidth, uint32_t sourceHeight);

struct FrameRate {
    uint32_t numerator = 30;
    uint32_t denominator = 1;
    friend bool operator==(const FrameRate &, const FrameRate &) = default;
};

// 30/1 when the source's rate is missing, has a zero term or is above 60 frames a second.
FrameRate acceptedFrameRate(uint32_t numerator, uint32_t denominator);

// Time stamps and durations are in 100-nanosecond units.
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr double kAudioBitrate = 96000;

struct BitrateInput {
    PictureSize size;
    int64_t duration = 0;  // 0 when unknown
    int64_t fileBytes = -1; // below 0 when unknown
    bool hasSound = false;
};

// The encoder bitrate in bits per second, or nothing when the input is already small and would
// not be scaled (the caller then uploads it unchanged).
std::optional<int64_t> encoderBitrate(const BitrateInput &input);

// Whole per cent of the video written, 0 to 99; nothing when the duration is unknown.
std::optional<int> progressPercent(int64_t time, int64_t duration);

} // namespace dez::video
