#pragma once

#include "kelvaro_workspace/core/chat/mp4_clean.h"
#include "kelvaro_workspace/core/feed/media/feed_upload.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace dez {

class ChatVideoPreparer;
class DezStore;

// A file the member chose: its path and name, and its size and content when the picker has
// them (else they are read from the disk).
struct FeedPickedFile {
    QString path;
    QString name;
    std::optional<qint64> size;
    std::optional<QByteArray> bytes;
};

class FeedMediaPicker {
public:
    virtual ~FeedMediaPicker() = default;
    // At most max pictures (the picker may give more; only the first max are used); empty
    // when the member closed the dialog.
    virtual QCoro::Task<QList<FeedPickedFile>> photos(int max) = 0;
    // One video, none when the member closed the dialog.
    virtual QCoro::Task<std::optional<FeedPickedFile>> video() = 0;
};

// The desktop's open-file dialogs: "Pictures" (jpg, jpeg, png, webp, gif), several unless max is
// 1 or less, and "Videos" (mp4, mov, m4v).
class DeviceFeedMediaPicker : public FeedMediaPicker {
public:
    QCoro::Task<QList<FeedPickedFile>> photos(int max) override;
    QCoro::Task<std::optional<FeedPickedFile>> video() override;
};

// The picker in use; setting none gives the device's back. The caller keeps ownership.
FeedMediaPicker &feedMediaPicker();
void setFeedMediaPicker(FeedMediaPicker *picker);
// The video preparer of the feed; none gives the chat's back (the converter program).
void setFeedVideoPreparer(ChatVideoPreparer *preparer);

// What a pick gives: the files that were kept, in the order chosen, and the sentence that
// says why others were left out (empty when none was).
struct FeedPickResult {
    QString notice;
    QList<FeedPicked> picked;
};

// Picks and prepares up to max photos within the store's photo size limit. Fails only for an
// unexpected failure (a file that cannot be read from the disk).
QCoro::Task<FeedPickResult> pickFeedPhotos(DezStore *store, int max);
// Picks and prepares one video within the post limits, or the story limits with story;
// progress gets the preparation's share done.
QCoro::Task<FeedPickResult> pickFeedVideo(DezStore *store, std::function<void(double)> progress, bool story = false);

// A photo re-encoded (an animated GIF kept) with its thumbnail; a FormatError for bytes that
// are not a picture.
QCoro::Task<FeedPicked> prepareFeedPhoto(QByteArray bytes, QString name);
// A video shrunk by the converter and cleaned of its metadata, with its size and length;
// fails with the FormatError "This video could not be prepared.". With maxBytes, a video that
// would be sent unconverted and is larger fails with ChatVideoTooLarge before it is read.
QCoro::Task<FeedPicked> prepareFeedVideo(QString path, QString name, std::function<void(double)> progress,
                                         std::optional<qint64> maxBytes = std::nullopt);

namespace feed_pick {
// The cleaned bytes with their MP4 facts; none for bytes that are not one usable MP4 movie.
std::optional<std::pair<QByteArray, Mp4Facts>> clean(QByteArray bytes);

extern const QString kNotPrepared;    // "This video could not be prepared."
extern const QString kPictureUnread;  // "A picture could not be read, so it was left out."
} // namespace feed_pick

} // namespace dez
