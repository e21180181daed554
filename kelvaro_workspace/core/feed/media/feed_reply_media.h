#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/feed/feed_media.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace dez {

// The media hosts of the outside GIF service; a setting of the build.
extern const QStringList kFeedGifMediaHosts;

// The value itself when it is an address of the GIF service's media in its normal form, else none.
// With still, the extensions of a still picture are accepted as well.
std::optional<QString> feedGifAddress(const QJsonValue &value, bool still = false);

// The length text of a voice note: whole seconds rounded half away from zero, "m:ss".
QString feedVoiceLength(qint64 milliseconds);

// The media of one reply: a voice note, a GIF file stored on the server, or a GIF of the GIF
// service (no key, its two addresses instead).
struct FeedReplyMedia {
    bool voice = false;
    QString key;
    QString mime;
    qint64 bytes = 0;
    qint64 durationMs = 0;
    qint64 width = 0;
    qint64 height = 0;
    QString url;
    QString preview;

    QString length() const { return feedVoiceLength(durationMs); }
    bool library() const { return !url.isEmpty(); }
    // The stored file as feed media, so that its view address is built with the media pass.
    FeedMedia stored() const;

    // None for anything that is not a readable reply media object.
    static std::optional<FeedReplyMedia> of(const QJsonValue &value);
    friend bool operator==(const FeedReplyMedia &, const FeedReplyMedia &) = default;
};

// The GIF service settings the Dez server hands over. The key is the app's key for the service:
// it is held in memory only, never written anywhere and never logged.
struct FeedGifLibrary {
    QString key;
    QString customer;
    QString filter; // "medium" or "high"

    static std::optional<FeedGifLibrary> of(const QJsonValue &value);
    friend bool operator==(const FeedGifLibrary &, const FeedGifLibrary &) = default;
};

// The reply limits of a store's media map, read anew on every use.
class FeedReplyLimits {
public:
    explicit FeedReplyLimits(const FeedMediaBook &book)
        : m_book(&book)
    {
    }
    // The server offers reply media: both "voiceMs" and "gifBytes" are numbers.
    bool replies() const;
    qint64 voiceMs() const { return number(QStringLiteral("voiceMs"), 60000); }
    qint64 voiceBytes() const { return number(QStringLiteral("voiceBytes"), 2097152); }
    qint64 gifBytes() const { return number(QStringLiteral("gifBytes"), 4194304); }
    std::optional<FeedGifLibrary> gifs() const;
    // The value truncated to an integer when it is a number, without bounds; else the fallback.
    qint64 number(const QString &name, qint64 fallback) const;

private:
    const FeedMediaBook *m_book;
};

enum class FeedGifKind { gifs, memes };
QString feedGifPath(FeedGifKind kind);  // "gifs", "static-memes"
QString feedGifLabel(FeedGifKind kind); // "GIFs", "Memes"

// One search result; every address has passed feedGifAddress.
struct FeedGifPick {
    QString url;     // the animated rendition a reply sends and shows
    QString preview; // a still shown while it loads
    QString small;   // the grid's rendition
    QString title;
    qint64 width = 0;
    qint64 height = 0;

    // {"url", "preview", "width", "height"}: what a reply sends under "gif".
    QJsonObject json() const;
    FeedReplyMedia media() const;
    friend bool operator==(const FeedGifPick &, const FeedGifPick &) = default;
};

struct FeedGifPage {
    QList<FeedGifPick> picks;
    bool hasNext = false;
};

// A GIF from the device, judged by its header alone and sent unchanged. Throws FormatError.
ChatOutgoing prepareFeedGif(const QByteArray &bytes, qint64 limit);

// What the worker makes of a recorded voice note: the cleaned bytes and the MP4's own duration.
struct FeedCleanVoice {
    QByteArray bytes;
    std::optional<qint64> durationMs;
};

// Cleans the MP4 of a voice note; when the note (by the MP4's own length, else the recorder's)
// runs past maxMs, its presentation is cut to maxMs so that the length it claims is the length it
// plays. None for bytes that are not a readable MP4 or a note that cannot be cut.
std::optional<FeedCleanVoice> cleanFeedVoice(QByteArray bytes, qint64 maxMs, std::optional<qint64> recordedMs);

// The recorder's voice note ready for upload, its MP4 cleaned (and cut to maxMs) in a worker.
// Throws FormatError with the sentence for the member.
QCoro::Task<ChatOutgoing> prepareFeedVoice(ChatOutgoing file, qint64 maxBytes, qint64 maxMs);

// The GIF service's API origin: the setting KELVARO_GIF_ORIGIN when it is an https origin (http
// only on a loopback host), else the service's own.
QString feedGifOrigin();

struct FeedGifAnswer {
    int status = 0;
    QByteArray body;
};
using FeedGifFetch = std::function<QCoro::Task<FeedGifAnswer>(QUrl)>;
// The longest answer of a search the plain GET takes: a page of 24 results is far shorter.
inline constexpr qint64 kFeedGifAnswerBytes = 2 * 1024 * 1024;
// The one request of a search goes through it: a plain GET that fails after 12 seconds. The
// address carries the service key in its path, as the service asks; it is never logged.
FeedGifFetch &feedGifFetch();

// One page (counted from 1) of the service's results, trending for an empty query. Throws
// FormatError "<label> could not be loaded. Try again.".
QCoro::Task<FeedGifPage> searchFeedGifs(FeedGifLibrary library, QString query, FeedGifKind kind, int page);
// The renditions of one answer item, or none.
std::optional<FeedGifPick> feedGifPickOf(const QJsonValue &item, FeedGifKind kind);

} // namespace dez
