#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class HttpClient;
struct FeedMedia;

// An attachment download that got an answer but not the file.
class ChatMediaError : public Failure {
public:
    using Failure::Failure;
};

using ChatMediaProgress = std::function<void(double received)>;

// The download cache of voice notes and videos, which play from local files.
class ChatMediaFiles {
public:
    virtual ~ChatMediaFiles() = default;
    // The local file of the attachment, downloaded from address unless a complete copy is kept;
    // requests for the same file while it downloads share one transfer. The owner is the member
    // whose folder keeps the file. The address carries a media pass: it is never logged.
    virtual QCoro::Task<QString> fetch(QString owner, QUrl address, ChatAttachment attachment,
                                       ChatMediaProgress onProgress = {}) = 0;
    // Deletes the member's kept files and drops the downloads still running for that member;
    // none clears every member's. Called at sign-out.
    virtual void clear(std::optional<QString> owner) = 0;
};

struct ChatMediaLimits {
    int waitMs = 30000;                      // for the answer, and between pieces of its body
    qint64 folderBytes = 512LL * 1024 * 1024; // one member's kept files together
    qint64 maxAgeMs = 86400LL * 1000;
};

// The cache in "kelvaro-chat-media" inside the application's own temporary folder (the user's
// alone), one folder per member, held under a size cap and cleared at sign-out. Downloads write
// a ".part" side file, so a broken one never looks complete.
class TemporaryChatMediaFiles : public ChatMediaFiles {
public:
    // Without a client it makes its own.
    explicit TemporaryChatMediaFiles(HttpClient *http = nullptr, ChatMediaLimits limits = {});
    ~TemporaryChatMediaFiles() override;

    QCoro::Task<QString> fetch(QString owner, QUrl address, ChatAttachment attachment,
                               ChatMediaProgress onProgress = {}) override;
    void clear(std::optional<QString> owner) override;

    static const QString kNoName;     // "This attachment has no name."
    static const QString kNotWhole;   // "The attachment did not arrive whole."
    static const QString kTooLarge;   // "This attachment is too large to keep."
    static const QString kStopped;    // "The attachment download was stopped."

    // The cache's file name of an attachment: the last segment of its key with only ASCII
    // letters, digits and "-" kept, a dot and the extension of its type; empty without a name.
    static QString fileName(const ChatAttachment &attachment);
    // "mov", "mp4", "m4a", "aac", else "bin".
    static QString kind(const QString &mime);
    // The member's folder: a hash of the member id, so no id can name a path.
    static QString folderOf(const QString &owner);
    static QString root();

    struct Download; // one transfer in flight and the callers that wait for it

private:
    static QCoro::Task<QString> saved(TemporaryChatMediaFiles *self, QUrl address, ChatAttachment attachment,
                                      QString folder, QString target, std::shared_ptr<Download> download);
    void trim(const QString &folder, const QString &keep) const;

    HttpClient *m_http;
    std::unique_ptr<HttpClient> m_ownHttp;
    ChatMediaLimits m_limits;
    QHash<QString, std::shared_ptr<Download>> m_downloads; // by target path
    std::shared_ptr<bool> m_alive;
};

// A stored feed photo or video as an attachment, so that the download cache and the players can
// fetch and open it: "video.mp4" for a video, "photo.jpg" for an image.
ChatAttachment feedAttachment(const FeedMedia &media);

// The process's cache, made at first use.
ChatMediaFiles &chatMediaFiles();
// Puts another cache in its place (tests); none restores the temporary one.
void setChatMediaFiles(std::shared_ptr<ChatMediaFiles> files);

} // namespace dez
