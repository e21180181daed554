/*
 * Vets a JSON value as a GIF media address: each check can only refuse, and a text that passes
 * them all is returned unchanged.
 */
#include "kelvaro_workspace/core/store/feed_reply_media.h"

#include <QRegularExpression>
#include <QUrl>

namespace dez {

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
    if (text.size() > 400)
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https" || !url.userInfo().isEmpty() || url.port() != -1 || url.hasQuery()
        || url.hasFragment())
        return std::nullopt;
    if (!kFeedGifMediaHosts.contains(url.host()))
        return std::nullopt;
    // Anything parsing would rewrite (case, a default port, escapes) is not the address it claims to be.
    if (url.toString(QUrl::FullyEncoded) != text)
        return std::nullopt;
    static const QRegularExpression pathForm(QRegularExpression::anchoredPattern(QStringLiteral("/[A-Za-z0-9_\\-./]{1,300}")));
    const QString path = url.path(QUrl::FullyEncoded);
    // The percent sign is outside the pattern, so escaped characters are refused. The second test
    // also refuses a plain name such as a..gif.
    if (!pathForm.match(path).hasMatch() || path.contains(u".."))
        return std::nullopt;
    // Without a dot, lastIndexOf gives -1 and the whole path, slash included, is compared, which
    // matches no extension.
    const QString extension = path.mid(path.lastIndexOf(u'.') + 1).toLower();
    static const QStringList moving{QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("png")};
    static const QStringList stills{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                    QStringLiteral("webp"), QStringLiteral("gif")};
    if (!(still ? stills : moving).contains(extension))
        return std::nullopt;
    return text;
}

} // namespace dez
