#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class AudioRecorder;

// The microphone of the conversation screen.
class ChatVoiceRecorder {
public:
    virtual ~ChatVoiceRecorder() = default;
    // The member lets the program use the microphone.
    virtual QCoro::Task<bool> allowed() = 0;
    virtual QCoro::Task<> start() = 0;
    // The prepared note, or none when the recording was empty or too short.
    virtual QCoro::Task<std::optional<ChatOutgoing>> stop() = 0;
    virtual QCoro::Task<> cancel() = 0;
};

// Records one voice note at a time into a file of the application's temporary folder (AAC-LC,
// 48 kbit/s, 44.1 kHz, mono) and keeps no file: whatever stop gives, the file is deleted.
class NativeChatVoiceRecorder : public ChatVoiceRecorder {
public:
    static constexpr qint64 kShortestMs = 700;

    // Without a recorder, the platform's, made when it is first needed.
    explicit NativeChatVoiceRecorder(std::unique_ptr<AudioRecorder> recorder = {});
    ~NativeChatVoiceRecorder() override;

    QCoro::Task<bool> allowed() override;
    QCoro::Task<> start() override;
    QCoro::Task<std::optional<ChatOutgoing>> stop() override;
    QCoro::Task<> cancel() override;

    // The file of the latest recording; none before the first start.
    const std::optional<QString> &path() const { return m_path; }
    // "kelvaro-voice-", the time in microseconds and ".m4a", inside the folder.
    static QString notePath(const QString &folder, qint64 micros);

private:
    AudioRecorder &recorder();

    std::unique_ptr<AudioRecorder> m_recorder;
    std::optional<qint64> m_startedAt; // the stopwatch, on the device clock
    std::optional<QString> m_path;
};

using ChatVoiceRecorderFactory = std::function<std::unique_ptr<ChatVoiceRecorder>()>;
// The process's maker of recorders: a NativeChatVoiceRecorder unless another was put in its place.
const ChatVoiceRecorderFactory &chatVoiceRecorder();
// Puts another maker in its place (tests); none restores the native one.
void setChatVoiceRecorderFactory(ChatVoiceRecorderFactory factory);

} // namespace dez
