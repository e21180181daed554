#pragma once

#include "platform/video_player.h"

namespace dez {

// The Qt Multimedia player behind makeVideoPlayer: its frames are painted into a widget of our own.
// The program carries it in the module that carries the sound players; the tests link it.
std::unique_ptr<VideoPlayer> makeQtVideoPlayer(const QUrl &address);

} // namespace dez
