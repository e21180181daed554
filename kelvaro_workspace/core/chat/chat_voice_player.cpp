/*
 * Keeps one playback state in step with a single audio player that is made on first toggle and
 * then reused for each note. Commands go down to the audio player, and its callbacks come back
 * through set, which changes only the fields it was given. Playing and paused are taken from those
 * callbacks, not assumed when a command is sent.
 */
#include "kelvaro_workspace/core/chat/chat_voice_player.h"

#include "platform/audio_player.h"

#include <algorithm>

namespace dez {

void ChatVoicePlayer::setState(ChatVoiceState state)
{
    if (state == m_state)
        return;
    // Stored before the signal, so that slots calling state() see the new value.
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

NativeChatVoicePlayer::NativeChatVoicePlayer(Factory factory, QObject *parent)
    : ChatVoicePlayer(parent)
    , m_factory(std::move(factory))
{
    if (!m_factory)
        m_factory = [] { return QtAudioOutput().trackPlayer(); };
}

// Defined here because the header only forward-declares AudioTrackPlayer, and unique_ptr needs the
// complete type to delete it.
NativeChatVoicePlayer::~NativeChatVoicePlayer() = default;

AudioTrackPlayer &NativeChatVoicePlayer::open()
{
    if (m_audio)
        return *m_audio;
    m_audio = m_factory();
    m_audio->onState = [this](AudioTrackPlayer::State state) { set(state == AudioTrackPlayer::State::Playing); };
    m_audio->onPosition = [this](qint64 ms) { set(std::nullopt, ms); };
    m_audio->onDuration = [this](qint64 ms) { set(std::nullopt, std::nullopt, ms); };
    m_audio->onCompleted = [this] { setState({}); }; // a finished note plays again from the start
    return *m_audio;
}

void NativeChatVoicePlayer::set(std::optional<bool> playing, std::optional<qint64> positionMs,
                                std::optional<qint64> durationMs)
{
    // Late events of an earlier note land on the note now loaded.
    ChatVoiceState next = state();
    if (playing)
        next.playing = *playing;
    if (positionMs)
        next.positionMs = *positionMs;
    if (durationMs)
        next.durationMs = *durationMs;
    setState(std::move(next));
}

void NativeChatVoicePlayer::toggle(const QString &key, const QUrl &address)
{
    AudioTrackPlayer &audio = open();
    if (state().key == key) {
        if (state().playing)
            audio.pause();
        else
            audio.resume();
        return;
    }
    audio.stop();
    // Set before playback starts, so that events raised while starting find the new key.
    setState(ChatVoiceState{key, false, 0, 0});
    try {
        if (address.scheme() == u"file")
            audio.playFile(address.toLocalFile());
        else
            audio.playAddress(address);
    } catch (...) {
        setState({});
        throw;
    }
}

void NativeChatVoicePlayer::stop()
{
    if (m_audio)
        m_audio->stop();
    setState({});
}

void NativeChatVoicePlayer::seek(qint64 positionMs)
{
    if (!m_audio || !state().key)
        return;
    qint64 clamped = std::max<qint64>(0, positionMs);
    // A duration of 0 means none was reported yet, so there is no upper bound.
    if (state().durationMs > 0)
        clamped = std::min(clamped, state().durationMs);
    // Copied because a callback during seek may finish or change the note; the position is then
    // not written over the newer state.
    const auto key = state().key;
    m_audio->seek(clamped);
    if (state().key == key)
        set(std::nullopt, clamped);
}

namespace {
ChatVoicePlayer *g_replacedPlayer = nullptr;
} // namespace

ChatVoicePlayer &chatVoicePlayer()
{
    if (g_replacedPlayer)
        return *g_replacedPlayer;
    static auto *player = new NativeChatVoicePlayer; // lives as long as the process
    return *player;
}

void setChatVoicePlayer(ChatVoicePlayer *player)
{
    g_replacedPlayer = player;
}

} // namespace dez

#include "moc_chat_voice_player.cpp"
