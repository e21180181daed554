/*
 * Reads reply media from outside JSON, makes GIFs and voice notes ready for upload, and searches
 * the GIF service. Addresses from outside pass through feedGifAddress, whether they arrive in a
 * reply or in a search answer. A search builds its address from the FeedGifLibrary the server
 * handed over, sends it through the replaceable feedGifFetch and turns each item into a
 * FeedGifPick, which can become reply media in turn. The readers answer unusable input with none,
 * while the preparers and the search throw FormatError with a sentence for the member.
 */
#include "kelvaro_workspace/core/feed/media/feed_reply_media.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/outside_name.h"
#include "kelvaro_workspace/core/chat/mp4_clean.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Integers of outside JSON stay within what a double holds exactly, so a huge number cannot
// overflow the conversion.
constexpr double kLargest = 9007199254740992.0;

// None when the value is no number. Fractions are cut toward zero, so 2.9 gives 2 and -2.9 gives
// -2, and 1e300 ends at 9007199254740992. The clamp must come before the cast, because casting a
// double outside the range of qint64 is undefined.
std::optional<qint64> replyInteger(const QJsonValue &value)
{
    const auto n = number(value);
    if (!n)
        return std::nullopt;
    return qint64(std::trunc(std::clamp(*n, -kLargest, kLargest)));
}

// A count that matters only above zero: 0 for anything else.
qint64 replyCount(const QJsonValue &value)
{
    const auto n = replyInteger(value);
    return n && *n > 0 ? *n : 0;
}

// Null and missing both give an empty text, so a reply without "kind" matches neither "voice" nor
// "gif" and is dropped.
QString replyText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return {};
    return plainJsonText(value);
}

// The form leaves out slashes, dots and percent signs, which is what lets searchFeedGifs put the
// key into a URL path without escaping it. The pattern is anchored, so the whole text must fit,
// not a part of it.
bool serviceWord(const QJsonValue &value)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{8,200}")));
    return value.isString() && form.match(value.toString()).hasMatch();
}

} // namespace

namespace {

// The origin of the KELVARO_GIF_ORIGIN setting when it is a safe one, else none.
std::optional<QString> feedGifSettingOrigin()
{
    // Read from the environment on each call and not cached. Unset and empty count the same.
    const QByteArray setting = qgetenv("KELVARO_GIF_ORIGIN");
    if (setting.isEmpty())
        return std::nullopt;
    return DezOrigin::parse(QString::fromUtf8(setting));
}

} // namespace

// Compared as whole host names, so a subdomain of one of these does not match.
const QStringList kFeedGifMediaHosts{
    QStringLiteral("static.klipy.com"),
    QStringLiteral("media.klipy.com"),
    QStringLiteral("cdn.klipy.com"),
};

std::optional<QString> feedGifAddress(const QJsonValue &value, bool still)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // Checked before parsing, so an overlong text costs no more than this comparison.
    if (text.size() > 400)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    // A port of -1 means none was written, so even an explicit 443 is refused for these hosts.
    const bool service = url.scheme() == u"https" && url.port() == -1 && kFeedGifMediaHosts.contains(url.host());
    // A service set up in its place (the demo's double) serves its pictures from its own origin.
    const std::optional<QString> setting = feedGifSettingOrigin();
    const QUrl own = setting ? QUrl(*setting) : QUrl();
    // Scheme, host and port must all agree with the setting; the same host on another port is a
    // different origin.
    const bool local = setting && url.scheme() == own.scheme() && url.host() == own.host() && url.port() == own.port();
    if (!service && !local)
        return std::nullopt;
    // Anything parsing would rewrite (case, a default port, escapes) is not the address it claims to be.
    if (url.toString(QUrl::FullyEncoded) != text)
        return std::nullopt;
    // Percent signs are not in the set, so an escaped path cannot match. Dots are, which is why
    // ".." needs its own test below.
    static const QRegularExpression pathForm(QRegularExpression::anchoredPattern(QStringLiteral("/[A-Za-z0-9_\\-./]{1,300}")));
    const QString path = url.path(QUrl::FullyEncoded);
    if (!pathForm.match(path).hasMatch() || path.contains(u".."))
        return std::nullopt;
    // Without a dot lastIndexOf gives -1, so the whole path is taken as the extension and fails
    // the lists. A dot in a folder name fails too: "/a.b/c" gives "b/c". Upper case passes, since
    // only the comparison is in lower case.
    const QString extension = path.mid(path.lastIndexOf(u'.') + 1).toLower();
    static const QStringList moving{QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("png")};
    static const QStringList stills{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("webp"), QStringLiteral("gif")};
    if (!(still ? stills : moving).contains(extension))
        return std::nullopt;
    return text;
}

// 61500 ms rounds to 62 seconds and shows "1:02". Negative lengths show "0:00", and minutes do not
// roll over into hours: an hour reads "60:00".
QString feedVoiceLength(qint64 milliseconds)
{
    const qint64 seconds = qint64(std::llround(double(milliseconds) / 1000.0));
    const qint64 shown = std::max<qint64>(seconds, 0);
    return QString::number(shown / 60) + u':' + QStringLiteral("%1").arg(shown % 60, 2, 10, QLatin1Char('0'));
}

// Carries over only what a stored picture has; the duration and the service's addresses stay
// behind.
FeedMedia FeedReplyMedia::stored() const
{
    FeedMedia media;
    media.kind = QStringLiteral("image");
    media.key = key;
    media.mime = mime;
    media.bytes = bytes;
    media.width = width;
    media.height = height;
    return media;
}

std::optional<FeedReplyMedia> FeedReplyMedia::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    const QString kind = replyText(map.value(u"kind"));
    FeedReplyMedia media;
    const QJsonValue key = map.value(u"key");
    // A key that is not a string counts as no key, which refuses a voice note and sends a GIF on
    // to its two addresses.
    media.key = key.isString() ? key.toString() : QString();
    media.durationMs = replyCount(map.value(u"durationMs"));
    media.bytes = replyCount(map.value(u"bytes"));
    media.width = replyCount(map.value(u"width"));
    media.height = replyCount(map.value(u"height"));
    if (kind == u"voice") {
        // A voice note needs both a stored file and a positive length; replyCount has already
        // turned a missing or negative length into 0.
        if (media.key.isEmpty() || media.durationMs <= 0)
            return std::nullopt;
        media.voice = true;
        media.mime = replyText(map.value(u"mime"));
        media.width = 0;
        media.height = 0;
        return media;
    }
    if (kind != u"gif")
        return std::nullopt;
    // A GIF has no playing length here, so a duration sent along is dropped.
    media.durationMs = 0;
    // A key wins over addresses: the file is on the server, and "url" and "preview" are not even
    // looked at.
    if (!media.key.isEmpty()) {
        media.mime = replyText(map.value(u"mime"));
        return media;
    }
    const auto url = feedGifAddress(map.value(u"url"));
    const auto preview = feedGifAddress(map.value(u"preview"), true);
    // Both addresses must pass, as one without the other would leave either the animation or its
    // still missing. Width and height may be 0 here.
    if (!url || !preview)
        return std::nullopt;
    // No file is stored for this kind, so a byte count in the JSON would describe nothing.
    media.bytes = 0;
    media.url = *url;
    media.preview = *preview;
    return media;
}

std::optional<FeedGifLibrary> FeedGifLibrary::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    // One wrong field refuses the whole library, so callers get complete settings or none.
    if (map.value(u"source") != QJsonValue(QStringLiteral("klipy")) || !serviceWord(map.value(u"key"))
        || !serviceWord(map.value(u"customer")))
        return std::nullopt;
    // Any other filter value, or none at all, becomes "high" and does not turn the library off.
    const bool medium = map.value(u"filter") == QJsonValue(QStringLiteral("medium"));
    return FeedGifLibrary{map.value(u"key").toString(), map.value(u"customer").toString(),
                          medium ? QStringLiteral("medium") : QStringLiteral("high")};
}

bool FeedReplyLimits::replies() const
{
    const QJsonObject &map = m_book->mediaMap();
    // Only the presence of the numbers counts; a limit of 0 still means replies are offered. The
    // dez:: prefix is needed because the member function number hides the free one.
    return dez::number(map.value(u"voiceMs")).has_value() && dez::number(map.value(u"gifBytes")).has_value();
}

std::optional<FeedGifLibrary> FeedReplyLimits::gifs() const
{
    return FeedGifLibrary::of(m_book->mediaMap().value(u"gifs"));
}

qint64 FeedReplyLimits::number(const QString &name, qint64 fallback) const
{
    // The fallback stands in for a missing or non-numeric value only. A 0 or a negative number
    // from the server is returned as it is.
    return replyInteger(m_book->mediaMap().value(name)).value_or(fallback);
}

QString feedGifPath(FeedGifKind kind)
{
    return kind == FeedGifKind::memes ? QStringLiteral("static-memes") : QStringLiteral("gifs");
}

QString feedGifLabel(FeedGifKind kind)
{
    // Begins the sentence of a failed search, as in "Memes could not be loaded. Try again."
    return kind == FeedGifKind::memes ? QStringLiteral("Memes") : QStringLiteral("GIFs");
}

QJsonObject FeedGifPick::json() const
{
    return QJsonObject{{QStringLiteral("url"), url},
                       {QStringLiteral("preview"), preview},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height}};
}

// Goes through FeedReplyMedia::of, so a pick gets the same reading as a reply from the server. The
// result is dereferenced unchecked: url and preview must be addresses feedGifAddress accepts, as
// feedGifPickOf ensures. A pick with empty addresses must not come here.
FeedReplyMedia FeedGifPick::media() const
{
    QJsonObject map = json();
    map.insert(QStringLiteral("kind"), QStringLiteral("gif"));
    return *FeedReplyMedia::of(map);
}

ChatOutgoing prepareFeedGif(const QByteArray &bytes, qint64 limit)
{
    static const QString chooseGif = QStringLiteral("Choose a GIF.");
    // Ten bytes are the 6 of the signature and the 4 of the size read below, so this check also
    // keeps those reads inside the array.
    if (bytes.size() < 10 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        throw FormatError(chooseGif);
    // A file of exactly the limit passes. The sentence counts whole megabytes: 4194304 reads as 4
    // MB.
    if (bytes.size() > limit)
        throw FormatError(QStringLiteral("This GIF is too large. The limit is ") + QString::number(limit / 1048576)
                          + QStringLiteral(" MB."));
    // char may be signed, so a byte such as F4 would turn into -12 and spoil the combined value.
    // Going through quint8 keeps it at 244.
    const auto at = [&bytes](int i) { return qint64(quint8(bytes[i])); };
    // GIF stores its size low byte first: F4 01 is 244 + 256 = 500.
    const qint64 width = at(6) | (at(7) << 8);
    const qint64 height = at(8) | (at(9) << 8);
    if (width == 0 || height == 0)
        throw FormatError(chooseGif);
    ChatOutgoing gif;
    gif.kind = QStringLiteral("image");
    gif.name = QStringLiteral("reply.gif");
    gif.mime = QStringLiteral("image/gif");
    gif.bytes = bytes;
    gif.width = width;
    gif.height = height;
    return gif;
}

// Takes its own copy of the bytes, because cleaning and cutting change them in place and the
// function runs on a worker thread.
std::optional<FeedCleanVoice> cleanFeedVoice(QByteArray bytes, qint64 maxMs, std::optional<qint64> recordedMs)
{
    auto facts = cleanMp4(bytes);
    if (!facts)
        return std::nullopt;
    // The file's own length comes first, then the recorder's. When neither is known this is 0 and
    // nothing is cut.
    const qint64 length = facts->durationMs.value_or(recordedMs.value_or(0));
    if (length > maxMs) {
        // Saying the limit while the file plays on would understate the note: cut what plays.
        if (!trimMp4(bytes, maxMs))
            return std::nullopt;
        // Read again so that the facts describe the cut file; the ones from before still hold the
        // old length.
        facts = cleanMp4(bytes);
        if (!facts)
            return std::nullopt;
        // Without this the caller would fall back to the recorder's length, which belongs to the
        // uncut note.
        if (!facts->durationMs)
            facts->durationMs = maxMs;
    }
    return FeedCleanVoice{std::move(bytes), facts->durationMs};
}

// The file is taken by value, as the coroutine still needs it after it is suspended. The size is
// checked before any work is handed to the worker.
QCoro::Task<ChatOutgoing> prepareFeedVoice(ChatOutgoing file, qint64 maxBytes, qint64 maxMs)
{
    static const QString notPrepared = QStringLiteral("This voice note could not be prepared.");
    if (file.bytes.size() > maxBytes)
        throw FormatError(QStringLiteral("This voice note is too large to send."));
    const std::optional<qint64> recorded = file.durationMs;
    // Runs on a thread pool, so the caller's thread stays free while the MP4 is rewritten; the
    // coroutine goes on once the result is there.
    const auto cleaned = co_await QtConcurrent::run(cleanFeedVoice, file.bytes, maxMs, recorded);
    if (!cleaned)
        throw FormatError(notPrepared);
    const qint64 duration = cleaned->durationMs.value_or(recorded.value_or(0));
    // A note of unknown length is refused here, since FeedReplyMedia::of drops a voice note
    // without a positive duration.
    if (duration <= 0)
        throw FormatError(notPrepared);
    ChatOutgoing voice;
    voice.kind = QStringLiteral("voice");
    voice.name = QStringLiteral("voice-note.m4a");
    voice.mime = QStringLiteral("audio/mp4");
    voice.bytes = cleaned->bytes;
    // A last cap, in case the cut file still reports a little more than maxMs.
    voice.durationMs = std::min(duration, maxMs);
    co_return voice;
}

// The same setting widens what feedGifAddress accepts, so a replacement service can answer
// searches and serve its pictures too.
QString feedGifOrigin()
{
    // A setting that is not a safe origin is not used: the service is asked instead.
    return feedGifSettingOrigin().value_or(QStringLiteral("https://api.klipy.com"));
}

namespace {

QCoro::Task<FeedGifAnswer> plainGet(QUrl address)
{
    // One client for the run, owned by the application so it goes before the event loop does.
    static QPointer<NetworkHttpClient> client;
    // QPointer turns null once the application has deleted the client, so a later call makes a new
    // one and does not follow a dangling pointer.
    if (!client)
        client = new NetworkHttpClient(QCoreApplication::instance());
    HttpRequest request;
    request.url = std::move(address);
    request.headersTimeoutMs = 12000;
    request.totalTimeoutMs = 12000;
    request.maxBodyBytes = kFeedGifAnswerBytes;
    const HttpResponse response = co_await client->send(std::move(request));
    // The status is handed on unjudged; searchFeedGifs decides what counts as a failure.
    co_return FeedGifAnswer{response.status, response.body};
}

} // namespace

// Returns a reference to the one shared function, so assigning to it changes the fetch of later
// searches. Whoever replaces it has to put the old one back.
FeedGifFetch &feedGifFetch()
{
    static FeedGifFetch fetch = plainGet;
    return fetch;
}

std::optional<FeedGifPick> feedGifPickOf(const QJsonValue &item, FeedGifKind kind)
{
    if (!item.isObject())
        return std::nullopt;
    const QJsonObject map = item.toObject();
    // Advertisements come mixed in with the results and are dropped here.
    if (map.value(u"type") == QJsonValue(QStringLiteral("ad")) || !map.value(u"file").isObject())
        return std::nullopt;
    const QJsonObject files = map.value(u"file").toObject();
    // Size goes before format: with "md" first, an "md" webp is taken ahead of an "sm" gif. A
    // rendition whose address fails feedGifAddress is passed over and the next one tried, so one
    // bad address does not lose the item.
    const auto find = [&files](std::initializer_list<const char *> sizes, std::initializer_list<const char *> formats,
                               bool still) -> std::optional<QJsonObject> {
        for (const char *size : sizes) {
            const QJsonObject formatsOfSize = object(files.value(QLatin1String(size)));
            for (const char *format : formats) {
                const QJsonValue rendition = formatsOfSize.value(QLatin1String(format));
                if (rendition.isObject() && feedGifAddress(rendition.toObject().value(u"url"), still))
                    return rendition.toObject();
            }
        }
        return std::nullopt;
    };
    const bool memes = kind == FeedGifKind::memes;
    const auto main = memes ? find({"md", "sm", "hd", "xs"}, {"png", "webp"}, false)
                            : find({"md", "sm", "hd", "xs"}, {"gif", "webp"}, false);
    const auto small = memes ? find({"sm", "xs", "md"}, {"webp", "png"}, false)
                             : find({"sm", "xs", "md"}, {"webp", "gif"}, false);
    if (!main || !small)
        return std::nullopt;
    // Memes are still pictures already, so their small rendition serves as the preview. A GIF
    // without a usable jpg falls back to it as well, which is valid because the moving extensions
    // are all among the still ones.
    auto still = memes ? small : find({"sm", "md", "xs", "hd"}, {"jpg"}, true);
    if (!still)
        still = small;
    FeedGifPick pick;
    // Measured on the main rendition, the one a reply sends, not on the small one.
    pick.width = replyCount(main->value(u"width"));
    pick.height = replyCount(main->value(u"height"));
    // A missing or negative size has become 0 by now and is refused here, so a layout can divide
    // by either side.
    if (pick.width < 1 || pick.width > 4000 || pick.height < 1 || pick.height > 4000)
        return std::nullopt;
    pick.url = main->value(u"url").toString();
    pick.preview = still->value(u"url").toString();
    pick.small = small->value(u"url").toString();
    const QJsonValue title = map.value(u"title");
    // A title is optional: a missing one leaves the text empty and the pick stands.
    pick.title = title.isString() ? withoutInvisibles(title.toString()).trimmed() : QString();
    return pick;
}

// All arguments are taken by value, since the coroutine may outlive the caller's variables while
// it waits.
QCoro::Task<FeedGifPage> searchFeedGifs(FeedGifLibrary library, QString query, FeedGifKind kind, int page)
{
    const QString failed = feedGifLabel(kind) + QStringLiteral(" could not be loaded. Try again.");
    const QString words = query.trimmed();
    QUrl address(feedGifOrigin());
    // The key is inserted unescaped and relies on the form FeedGifLibrary::of has checked. A query
    // of spaces alone is empty after trimming and asks for what is trending.
    address.setPath(QStringLiteral("/api/v1/") + library.key + u'/' + feedGifPath(kind) + u'/'
                    + (words.isEmpty() ? QStringLiteral("trending") : QStringLiteral("search")));
    // Each value is escaped whole, so a query can never add or change a parameter.
    QList<std::pair<QString, QString>> parameters{{QStringLiteral("page"), QString::number(page)},
                                                  {QStringLiteral("per_page"), QStringLiteral("24")}};
    if (!words.isEmpty())
        parameters.append({QStringLiteral("q"), words});
    parameters.append({QStringLiteral("customer_id"), library.customer});
    parameters.append({QStringLiteral("content_filter"), library.filter});
    if (kind == FeedGifKind::gifs)
        parameters.append({QStringLiteral("format_filter"), QStringLiteral("gif,webp,jpg")});
    QByteArray encoded;
    for (const auto &parameter : parameters) {
        if (!encoded.isEmpty())
            encoded += '&';
        // Only the values are escaped, as the names are fixed words. A query "a&b" travels as
        // a%26b, so its ampersand does not start a new parameter.
        encoded += parameter.first.toLatin1() + '=' + QUrl::toPercentEncoding(parameter.second);
    }
    address.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);

    FeedGifAnswer answer;
    try {
        answer = co_await feedGifFetch()(address);
    } catch (const std::exception &) {
        // The service's own failure text may carry the address, and with it the key.
        throw FormatError(failed);
    }
    if (answer.status != 200)
        throw FormatError(failed);
    const auto decoded = api::decodeJson(answer.body);
    if (!decoded)
        throw FormatError(failed);
    // The answer nests its list: an outer "data" object holds the paging flag and an inner "data"
    // array holds the items.
    const QJsonValue outer = decoded->isObject() ? decoded->toObject().value(u"data") : QJsonValue();
    const QJsonValue items = outer.isObject() ? outer.toObject().value(u"data") : QJsonValue();
    // A missing list is a failure, whereas an empty one is a valid page without results.
    if (!items.isArray())
        throw FormatError(failed);
    FeedGifPage result;
    // Items that cannot be used are skipped silently, so a page may hold fewer than the 24 asked
    // for, or none, and still have a next one.
    for (const QJsonValue &item : items.toArray())
        if (auto pick = feedGifPickOf(item, kind))
            result.picks.append(std::move(*pick));
    // Only a JSON true counts; a 1 or the text "true" ends the paging.
    result.hasNext = outer.isObject() && outer.toObject().value(u"has_next") == QJsonValue(true);
    co_return result;
}

} // namespace dez
