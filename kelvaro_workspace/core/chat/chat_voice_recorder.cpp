/*
 * Records a voice note through a platform AudioRecorder into a temporary file, then hands the
 * bytes over as a ChatOutgoing and deletes the file. start fixes the path and then the start time;
 * stop and cancel work from these two, so they follow a start. The length is measured here on the
 * device clock, not read from the audio. The maker of recorders is one object held for the
 * process, and it can be replaced.
 */
#include "kelvaro_workspace/core/chat/chat_voice_recorder.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/app_folders.h"
#include "platform/audio_recorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace dez {

namespace {

ChatVoiceRecorderFactory nativeFactory()
{
    return [] { return std::make_unique<NativeChatVoiceRecorder>(); };
}

// One object for the process, handed out by reference: a reference got earlier from
// chatVoiceRecorder sees a later replacement too.
ChatVoiceRecorderFactory &factory()
{
    static ChatVoiceRecorderFactory made = nativeFactory();
    return made;
}

void dropFile(const QString &path)
{
    QFile::remove(path); // a file that cannot go is left to the temporary folder's clean-up
}

} // namespace

NativeChatVoiceRecorder::NativeChatVoiceRecorder(std::unique_ptr<AudioRecorder> recorder)
    : m_recorder(std::move(recorder))
{
}

NativeChatVoiceRecorder::~NativeChatVoiceRecorder() = default;

AudioRecorder &NativeChatVoiceRecorder::recorder()
{
    // Made late, so a failure comes out of the call that needed sound and not out of the
    // constructor.
    if (!m_recorder)
        m_recorder = makeAudioRecorder(); // throws AudioFailure without sound
    return *m_recorder;
}

QString NativeChatVoiceRecorder::notePath(const QString &folder, qint64 micros)
{
    return QDir(folder).filePath(QStringLiteral("kelvaro-voice-") + QString::number(micros) + QStringLiteral(".m4a"));
}

QCoro::Task<bool> NativeChatVoiceRecorder::allowed()
{
    co_return co_await recorder().hasPermission();
}

QCoro::Task<> NativeChatVoiceRecorder::start()
{
    AudioRecorder &platform = recorder();
    const qint64 micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    m_path = notePath(AppFolders::temporary(), micros);
    // Cleared first and set after the platform has started: a start that throws leaves no time,
    // and the wait for the device is not counted.
    m_startedAt.reset();
    co_await platform.start(*m_path, AudioRecordFormat{});
    m_startedAt = deviceNowMillis();
}

QCoro::Task<std::optional<ChatOutgoing>> NativeChatVoiceRecorder::stop()
{
    std::optional<QString> path = co_await recorder().stop();
    if (!path)
        path = m_path;
    // Without a start time the length is 0, which the check against kShortestMs below turns into
    // no note.
    const qint64 lengthMs = m_startedAt ? deviceNowMillis() - *m_startedAt : 0;
    m_startedAt.reset();
    if (!path)
        co_return std::nullopt;
    if (!QFileInfo::exists(*path)) {
        dropFile(*path);
        co_return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        dropFile(*path);
        throw AudioFailure(QStringLiteral("The recording could not be read."));
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // Deleted before the length is judged, so a rejected note leaves no file either.
    dropFile(*path);
    if (bytes.isEmpty() || lengthMs < kShortestMs)
        co_return std::nullopt;
    ChatOutgoing note;
    note.kind = QStringLiteral("voice");
    note.bytes = bytes;
    note.name = QStringLiteral("voice-message.m4a");
    note.mime = QStringLiteral("audio/mp4");
    note.durationMs = lengthMs;
    co_return note;
}

QCoro::Task<> NativeChatVoiceRecorder::cancel()
{
    m_startedAt.reset();
    co_await recorder().cancel();
    if (m_path)
        dropFile(*m_path);
}

const ChatVoiceRecorderFactory &chatVoiceRecorder()
{
    return factory();
}

void setChatVoiceRecorderFactory(ChatVoiceRecorderFactory made)
{
    factory() = made ? std::move(made) : nativeFactory();
}

} // namespace dez
