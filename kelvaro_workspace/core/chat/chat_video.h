#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

// A picked video above the size that may be sent.
class ChatVideoTooLarge : public Failure {
public:
    using Failure::Failure;
};

// Turns a picked video into media to upload.
class ChatVideoPreparer {
public:
    virtual ~ChatVideoPreparer() = default;
    // path is the picked file, name its display name; onProgress gets the share done (0 to 1).
    // With maxBytes, a video that would be sent as it is and is larger fails with
    // ChatVideoTooLarge before it is read.
    virtual QCoro::Task<ChatOutgoing> prepare(QString path, QString name, std::function<void(double)> onProgress,
                                              std::optional<qint64> maxBytes = std::nullopt) = 0;
};

// The picked file as it is, with its metadata boxes blanked when it is an MP4 or QuickTime file.
class PlainChatVideo {
public:
    static const QString kTooLarge; // "This video is too large to send. The limit is {size}."
    static QCoro::Task<ChatOutgoing> prepare(QString path, QString name, std::optional<qint64> maxBytes = std::nullopt);
};

// Shrinks the video with the converter program kelvaro_video_convert beside this program. A
// missing converter, one that cannot start, refuses the video or makes nothing smaller leaves
// the picked file to be sent; only a failed conversion is reported.
class WindowsChatVideo : public ChatVideoPreparer {
public:
    static const QString kNotPrepared; // "This video could not be prepared."

    // Without a converter path, the one beside the running program.
    explicit WindowsChatVideo(QString converter = {}, int limitMs = 1200 * 1000);

    QCoro::Task<ChatOutgoing> prepare(QString path, QString name, std::function<void(double)> onProgress,
                                      std::optional<qint64> maxBytes = std::nullopt) override;

    // The upload name of a converted video: its last extension replaced by ".mp4".
    static QString mp4Name(const QString &name);
    static QString defaultConverter();

private:
    QString m_converter;
    int m_limitMs;
};

// Plays a received video in the system's default player.
class ChatVideoOpener {
public:
    virtual ~ChatVideoOpener() = default;
    // Downloads the attachment into the owner's media cache and hands the file to the system.
    virtual QCoro::Task<> open(QString owner, QUrl address, ChatAttachment attachment) = 0;
};

class SystemPlayerChatVideo : public ChatVideoOpener {
public:
    static const QString kNoPlayer; // "No player opened the video."
    QCoro::Task<> open(QString owner, QUrl address, ChatAttachment attachment) override;
};

// The process's preparer and opener.
ChatVideoPreparer &chatVideoPreparer();
ChatVideoOpener &chatVideoOpener();

} // namespace dez
