#pragma once

#include "platform/audio_player.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

// How a recording is encoded: AAC in an MPEG-4 file.
struct AudioRecordFormat {
    int bitRate = 48000;
    int sampleRate = 44100;
    int channels = 1;
};

// The platform's recorder of one sound file at a time from the default microphone.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Whether the program may use the microphone.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Completes once recording into the file runs; throws AudioFailure when it cannot start.
    virtual QCoro::Task<> start(QString path, AudioRecordFormat format) = 0;
    // Completes once the file is written, with its path, or none when nothing was written.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Stops and drops the file.
    virtual QCoro::Task<> cancel() = 0;
};

// The platform's recorder (Qt Multimedia, from the sound module); throws AudioFailure when
// sound is not installed.
std::unique_ptr<AudioRecorder> makeAudioRecorder();

} // namespace dez
