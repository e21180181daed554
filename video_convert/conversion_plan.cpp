/*
 * Decides the picture size, frame rate and video bitrate of a conversion and turns time stamps
 * into per cent. encoderBitrate() relies on the scale that outputSize() worked out, as a scale of
 * exactly 1 is what lets it answer that no conversion is needed.
 */
#include "video_convert/conversion_plan.h"

#include <algorithm>
#include <limits>

namespace dez::video {

namespace {

uint32_t scaledSide(uint32_t side, double scale)
{
    // Rounds to nearest, then clears the lowest bit to make the side even: 719.3 becomes 719, then
    // 718.
    auto value = static_cast<uint32_t>(side * scale + 0.5);
    value &= ~1u;
    return value == 0 ? 2 : value;
}

} // namespace

PictureSize outputSize(uint32_t sourceWidth, uint32_t sourceHeight)
{
    PictureSize size;
    const double shortSide = std::min(sourceWidth, sourceHeight);
    const double longSide = std::max(sourceWidth, sourceHeight);
    if (shortSide > 0)
        size.scale = std::min({720.0 / shortSide, 1280.0 / longSide, 1.0});
    size.width = scaledSide(sourceWidth, size.scale);
    size.height = scaledSide(sourceHeight, size.scale);
    return size;
}

FrameRate acceptedFrameRate(uint32_t numerator, uint32_t denominator)
{
    if (numerator == 0 || denominator == 0 || numerator / denominator > 60)
        return {};
    return {numerator, denominator};
}

std::optional<int64_t> encoderBitrate(const BitrateInput &input)
{
    const double seconds = double(input.duration) / kTicksPerSecond;
    const double sourceBitrate =
        input.duration > 0 && input.fileBytes >= 0 ? double(input.fileBytes) * 8 / seconds : 0.0;
    const double audio = input.hasSound ? kAudioBitrate : 0.0;
    // The rate follows the picture's area: 1280x720 gets 1800000, 640x360 a quarter of that,
    // 450000.
    double video = std::max(double(input.size.width) * input.size.height * 1800000.0 / 921600.0, 400000.0);
    if (input.duration > 0)
        video = std::min(video, 419430400.0 / seconds - audio); // 50 MiB over the whole duration
    if (sourceBitrate > 0 && sourceBitrate <= audio + video) {
        if (input.size.scale == 1.0)
            return std::nullopt;
        video = (sourceBitrate - audio) * 0.85;
    }
    // The floor comes last and so wins over the 50 MiB cap on very long videos.
    return static_cast<int64_t>(std::max(video, 250000.0));
}

std::optional<int> progressPercent(int64_t time, int64_t duration)
{
    if (duration <= 0)
        return std::nullopt;
    if (time <= 0)
        return 0; // a stamp before the start (negative) still reads as the start
    // The second test keeps time * 100 below from overflowing.
    if (time >= duration || time > std::numeric_limits<int64_t>::max() / 100)
        return 99;
    return static_cast<int>(std::min<int64_t>(time * 100 / duration, 99));
}

} // namespace dez::video
