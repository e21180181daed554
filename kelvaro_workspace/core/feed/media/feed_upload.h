#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace dez {

class DezApi;

// One prepared outgoing file of a post, story or reply, owned by the composer that picked it.
struct FeedPicked {
    ChatOutgoing outgoing;
    // The server's key once uploaded: a publish that is tried again does not upload it twice.
    std::optional<QString> media;

    // What a picked-media strip shows: a video's thumbnail (none without one), a photo itself.
    std::optional<QByteArray> preview() const;
};

struct FeedUploadOptions {
    std::function<void(double)> onProgress; // 0 to 1
    std::function<bool()> cancelled;        // asked after each part
};

// Sends the file in the parts the server plans ("begin", one PUT per part, the thumbnail when
// the server wants it, "complete") and gives the storage key. use is "post", "story" or
// "reply". A part that got no answer is sent again, three attempts in all. Fails with a
// DezApiError carrying the sentence for the member.
QCoro::Task<QString> uploadFeedMedia(DezApi *api, ChatOutgoing outgoing, QString use, FeedUploadOptions options = {});

namespace feed_upload {
extern const QString kAttachAgain; // "Attach it again."
extern const QString kCancelled;   // "Cancelled."
} // namespace feed_upload

} // namespace dez
