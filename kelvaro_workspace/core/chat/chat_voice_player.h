#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class AudioTrackPlayer;

// Which voice note is loaded and how far it played.
struct ChatVoiceState {
    std::optional<QString> key; // the attachment key of the loaded note; none when idle
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;

    friend bool operator==(const ChatVoiceState &, const ChatVoiceState &) = default;
};

// The one voice note player of the process: one note at a time, watched by every note's view.
class ChatVoicePlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The loaded note pauses or resumes; another note stops the first and starts. The address is a
    // local file ("file") or a network address. Throws AudioFailure when the note cannot start,
    // leaving the idle state.
    virtual void toggle(const QString &key, const QUrl &address) = 0;
    // Stops playback and goes idle; makes no audio player when none was made.
    virtual void stop() = 0;
    virtual void seek(qint64 positionMs) = 0;
    const ChatVoiceState &state() const { return m_state; }

Q_SIGNALS:
    void stateChanged();

protected:
    void setState(ChatVoiceState state);

private:
    ChatVoiceState m_state;
};

class NativeChatVoicePlayer : public ChatVoicePlayer {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<AudioTrackPlayer>()>;
    // Without a factory the platform's sound output makes the audio player.
    explicit NativeChatVoicePlayer(Factory factory = {}, QObject *parent = nullptr);
    ~NativeChatVoicePlayer() override;

    void toggle(const QString &key, const QUrl &address) override;
    void stop() override;
    void seek(qint64 positionMs) override;
    bool hasAudioPlayer() const { return bool(m_audio); }

private:
    AudioTrackPlayer &open();
    void set(std::optional<bool> playing, std::optional<qint64> positionMs = std::nullopt,
             std::optional<qint64> durationMs = std::nullopt);

    Factory m_factory;
    std::unique_ptr<AudioTrackPlayer> m_audio;
};

// The process's player, made at first use.
ChatVoicePlayer &chatVoicePlayer();
// Puts another player in its place (tests); none gives the process's own back. The caller keeps it.
void setChatVoicePlayer(ChatVoicePlayer *player);

} // namespace dez
