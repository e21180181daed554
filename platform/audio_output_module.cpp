// The entry of the module that carries Qt Multimedia: the sound output loads it at the first sound
// (see QtAudioOutput::player).
#include "platform/qt_audio_player.h"

extern "C" Q_DECL_EXPORT dez::AudioPlayer *dez_make_audio_player(const QString *id)
{
    return dez::makeQtAudioPlayer(*id).release();
}

extern "C" Q_DECL_EXPORT dez::AudioTrackPlayer *dez_make_audio_track_player()
{
    return dez::makeQtAudioTrackPlayer().release();
}

extern "C" Q_DECL_EXPORT dez::AudioRecorder *dez_make_audio_recorder()
{
    return dez::makeQtAudioRecorder().release();
}
