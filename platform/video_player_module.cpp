// The video player's entry in the module that carries Qt Multimedia (see makeVideoPlayer).
#include "platform/qt_video_player.h"

extern "C" Q_DECL_EXPORT dez::VideoPlayer *dez_make_video_player(const QUrl *address)
{
    return dez::makeQtVideoPlayer(*address).release();
}
