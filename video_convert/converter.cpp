/*
 * Converts one video file to H.264 with AAC sound, reporting progress on standard output and the
 * reason for stopping on standard error. convertVideo() first examines the source and settles
 * size, frame rate and bitrate, then opens the output, and finally passes samples from reader to
 * writer until the streams it carries have ended. The reader is asked for pictures already at the
 * final size and for PCM sound, so the loop itself only routes samples. The exit code tells a
 * source or setup that was turned down from work that broke off.
 */
#include "video_convert/converter.h"

#include "video_convert/conversion_plan.h"
#include "video_convert/sink_writer.h"
#include "video_convert/source_reader.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include <unistd.h>

namespace dez::video {

using media::MajorType;
using media::MediaType;
using media::failed;
using media::Result;
using media::SinkWriter;
using media::SourceReader;
using media::Subtype;

namespace {

// The exit codes: 2 also covers a video that is already small and a missing encoder, so it does
// not always mean a bad file.
constexpr int kConverted = 0;
constexpr int kFailed = 1;
constexpr int kRefusedExit = 2;

// Streams with an index of 32 or more are not looked at when picture and sound are chosen.
constexpr int kFirstStreams = 32;
constexpr int kMainProfile = 77;
// Must agree with kAudioBitrate, 96000 bits / 8, since encoderBitrate() sets that much aside for
// sound.
constexpr uint32_t kAacBytesPerSecond = 12000; // 96 kbit/s

// Hands the exit code back so that a caller can report and return in one statement. A code of 0 is
// printed where no media call supplied one. The cast to 32 bits keeps a negative code at eight hex
// digits: -1 prints as 0xffffffff.
int stop(int exitCode, const char *message, Result code)
{
    writeLine(STDERR_FILENO, "%s (0x%08lx)\n", message, static_cast<unsigned long>(static_cast<uint32_t>(code)));
    return exitCode;
}

// Judges the sound as the reader delivers it after decoding, not as the file stores it.
bool soundTaken(const MediaType &sound)
{
    return (sound.sampleRate == 44100 || sound.sampleRate == 48000) && (sound.channels == 1 || sound.channels == 2)
           && sound.bitsPerSample == 16;
}

} // namespace

void writeLine(int fd, const char *format, ...)
{
    char line[512];
    va_list values;
    va_start(values, format);
    const int length = std::vsnprintf(line, sizeof line, format, values);
    va_end(values);
    if (length <= 0)
        return;
    // vsnprintf returns the length the whole text would have had, which can exceed the array; at
    // most 511 characters were stored.
    size_t left = std::min<size_t>(size_t(length), sizeof line - 1);
    const char *next = line;
    while (left > 0) {
        // write() may take only part of the line or be interrupted by a signal, so the loop goes
        // on from where it got to.
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return; // no one is listening: the line is lost, the conversion goes on
        next += written;
        left -= size_t(written);
    }
}

int convertVideo(const std::string &input, const std::string &output)
{
    std::unique_ptr<SourceReader> reader;
    Result result = SourceReader::open(input, reader);
    if (failed(result))
        return stop(kRefusedExit, "This file cannot be read", result == media::kRefused ? 0 : result);
    // Writing over the file being read would lose the member's original.
    if (reader->isSameFile(output))
        return stop(kRefusedExit, "The new file cannot replace the file being read", 0);

    // The first stream of each kind is taken and later ones are ignored. A stream whose type
    // cannot be read is passed over, while the not-found result ends the search.
    int video = -1;
    int audio = -1;
    for (int i = 0; i < kFirstStreams; ++i) {
        MediaType type;
        result = reader->nativeType(i, type);
        if (result == AVERROR_STREAM_NOT_FOUND)
            break;
        if (failed(result))
            continue;
        if (type.major == MajorType::Video && video < 0)
            video = i;
        if (type.major == MajorType::Audio && audio < 0)
            audio = i;
    }
    if (video < 0)
        return stop(kRefusedExit, "There is no picture in this file", 0);

    MediaType native;
    result = reader->nativeType(video, native);
    if (failed(result))
        return stop(kRefusedExit, "Unknown picture format", result);
    const FrameRate rate = acceptedFrameRate(native.frameRateNumerator, native.frameRateDenominator);
    // Has to come before outputSize(), which would turn a side of 0 into 2 and hide the missing
    // size.
    if (native.width == 0 || native.height == 0)
        return stop(kRefusedExit, "Unknown picture size", 0);
    if (native.rotation != 0)
        return stop(kRefusedExit, "A turned video is sent as it is", 0);

    const PictureSize size = outputSize(native.width, native.height);

    // The reader is asked for NV12 pictures at the output size, so the samples reach the encoder
    // already scaled.
    MediaType picture;
    picture.major = MajorType::Video;
    picture.subtype = Subtype::NV12;
    picture.width = size.width;
    picture.height = size.height;
    picture.frameRateNumerator = rate.numerator;
    picture.frameRateDenominator = rate.denominator;
    result = reader->setCurrentType(video, picture);
    if (failed(result))
        return stop(kRefusedExit, "This picture format cannot be converted", result);
    // The type is read back because the writer is later given what the reader settled on, not what
    // was asked for.
    MediaType pictureIn;
    result = reader->currentType(video, pictureIn);
    if (failed(result))
        return stop(kFailed, "Could not read the picture", result);

    const bool hasSound = audio >= 0;
    MediaType soundIn;
    if (hasSound) {
        // Rate and channels are left open in the request; the type read back tells which ones will
        // come, and both the check and the AAC stream use those.
        MediaType pcm;
        pcm.major = MajorType::Audio;
        pcm.subtype = Subtype::PCM;
        result = reader->setCurrentType(audio, pcm);
        if (!failed(result))
            result = reader->currentType(audio, soundIn);
        if (failed(result))
            return stop(kRefusedExit, "This sound format cannot be converted", result);
        if (!soundTaken(soundIn))
            return stop(kRefusedExit, "This sound format cannot be converted", 0);
    }

    const int64_t duration = reader->duration();
    // The duration and file size may be unknown here; encoderBitrate() then leaves out the tests
    // that need them.
    const auto bitrate = encoderBitrate({size, duration, reader->fileBytes(), hasSound});
    if (!bitrate)
        return stop(kRefusedExit, "This video is already small", 0);
    // The decoders' first pictures take a while (one per decoding thread); they come while the
    // encoders are opened. A reader that cannot start says so again at the first read.
    (void)reader->startReading();

    // The output is opened only now, after the checks on the source, so a file refused above does
    // not touch the output path.
    std::unique_ptr<SinkWriter> writer;
    result = SinkWriter::create(output, writer);
    if (failed(result))
        return stop(kFailed, "The new file cannot be written", result);

    MediaType h264;
    h264.major = MajorType::Video;
    h264.subtype = Subtype::H264;
    h264.averageBitrate = *bitrate;
    h264.profile = kMainProfile;
    h264.width = size.width;
    h264.height = size.height;
    h264.frameRateNumerator = rate.numerator;
    h264.frameRateDenominator = rate.denominator;
    // The writer numbers its streams itself; pictureOut and soundOut are not the reader's indexes
    // video and audio.
    int pictureOut = -1;
    // Each output stream is first declared with its encoded type, then told which raw type it will
    // be fed.
    result = writer->addStream(h264, pictureOut);
    if (!failed(result))
        result = writer->setInputType(pictureOut, pictureIn);
    if (failed(result))
        return stop(kRefusedExit, "No H.264 encoder on this computer", result);

    int soundOut = -1;
    if (hasSound) {
        MediaType aac;
        aac.major = MajorType::Audio;
        aac.subtype = Subtype::AAC;
        aac.bitsPerSample = 16;
        aac.sampleRate = soundIn.sampleRate;
        aac.channels = soundIn.channels;
        aac.averageBytesPerSecond = kAacBytesPerSecond;
        result = writer->addStream(aac, soundOut);
        if (!failed(result))
            result = writer->setInputType(soundOut, soundIn);
        if (failed(result))
            return stop(kRefusedExit, "No AAC encoder on this computer", result);
    }

    result = writer->beginWriting();
    if (failed(result))
        return stop(kFailed, "Writing could not begin", result);

    bool videoEnded = false;
    // Without sound this side counts as ended from the start, otherwise the loop would wait for an
    // end that never comes.
    bool audioEnded = !hasSound;
    int lastProgress = -1;
    while (!(videoEnded && audioEnded)) {
        SourceReader::Read read;
        result = reader->readSample(read);
        if (failed(result))
            return stop(kFailed, "Reading stopped part of the way", result);
        const bool isVideo = read.stream == video;
        if (!isVideo && !(hasSound && read.stream == audio))
            continue; // a stream the conversion does not carry

        // The encoders were set up once for one format, so a change is checked before the sample
        // that comes with it is written. A change that leaves the compared values equal is let
        // through.
        if (read.flags & SourceReader::CurrentTypeChanged) {
            MediaType now;
            if (failed(reader->currentType(read.stream, now)))
                return stop(kFailed, "Reading stopped part of the way", 0);
            const bool same = isVideo ? now.width == size.width && now.height == size.height
                                            && now.subtype == Subtype::NV12
                                      : now.sampleRate == soundIn.sampleRate && now.channels == soundIn.channels;
            if (!same)
                return stop(kRefusedExit, "This video changes format part of the way", 0);
        }

        // A read can bring flags without a sample. The sample is moved into the writer, so only
        // the time and flags of the read are used after this.
        if (read.sample) {
            result = writer->writeSample(isVideo ? pictureOut : soundOut, std::move(*read.sample));
            if (failed(result))
                return stop(kFailed, "Writing stopped part of the way", result);
            if (isVideo) {
                const auto progress = progressPercent(read.time, duration);
                // Printed only when the number changes: in 60 s at 30 frames a second, 18 pictures
                // share each per cent. An unknown duration prints no progress.
                if (progress && *progress != lastProgress) {
                    writeLine(STDOUT_FILENO, "progress %d\n", *progress);
                    lastProgress = *progress;
                }
            }
        }

        // Looked at after the sample, so one that arrives together with the end flag is still
        // written. The conditional picks which of the two variables is set.
        if (read.flags & SourceReader::EndOfStream)
            (isVideo ? videoEnded : audioEnded) = true;
    }

    // Samples handed over may still be unwritten when the loop ends, so a late failure is caught
    // here, before the file is finished.
    result = writer->waitUntilWritten();
    if (failed(result))
        return stop(kFailed, "Writing stopped part of the way", result);
    result = writer->finalize();
    if (failed(result))
        return stop(kFailed, "The new file could not be finished", result);
    // Printed only once the file is finished, so this line marks success. Dividing by 10000 turns
    // 100-nanosecond units into milliseconds: 600000000 becomes 60000.
    writeLine(STDOUT_FILENO, "done %u %u %lld\n", size.width, size.height, static_cast<long long>(duration / 10000));
    return kConverted;
}

} // namespace dez::video
