#pragma once

#include "platform/audio_player.h"

namespace dez {

// The Qt Multimedia player behind QtAudioOutput. The program carries it in a module of its own,
// "audio_output.so", which the output loads at the first sound; the tests link it.
std::unique_ptr<AudioPlayer> makeQtAudioPlayer(const QString &id);

} // namespace dez
