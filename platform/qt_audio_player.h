#pragma once

#include "platform/audio_player.h"
#include "platform/audio_recorder.h"

namespace dez {

// The Qt Multimedia players behind QtAudioOutput. The program carries them in a module of its own,
// "audio_output.so", which the output loads at the first sound; the tests link them.
std::unique_ptr<AudioPlayer> makeQtAudioPlayer(const QString &id);
std::unique_ptr<AudioTrackPlayer> makeQtAudioTrackPlayer();
std::unique_ptr<AudioRecorder> makeQtAudioRecorder();

} // namespace dez
