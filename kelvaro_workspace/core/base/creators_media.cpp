/*
 * Vets a picture's path both as written and percent-decoded, and returns the decoded form only
 * when both pass.
 */
#include "kelvaro_workspace/core/base/creators_media.h"

#include <QStringList>
#include <QUrl>

namespace dez {

std::optional<QString> creatorsMediaPath(const QString &path)
{
    // The bare folder names no picture, so it is refused too.
    if (!path.startsWith(kCreatorsMediaPrefix) || path.size() == kCreatorsMediaPrefix.size())
        return std::nullopt;
    const QString decoded = QUrl::fromPercentEncoding(path.toUtf8());
    static const QStringList refused{QStringLiteral(".."), QStringLiteral("//"), QStringLiteral("?"), QStringLiteral("#"),
                                     QStringLiteral("\\")};
    for (const QString &form : {path, decoded}) {
        for (const QString &part : refused) {
            if (form.contains(part))
                return std::nullopt;
        }
        for (const QChar c : form) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return std::nullopt;
        }
    }
    // A percent sign left after one decoding points to double encoding: `%252E` becomes `%2E`,
    // which another decoding would turn into a dot.
    if (decoded.contains(u'%') || !decoded.startsWith(kCreatorsMediaPrefix))
        return std::nullopt;
    return decoded;
}

} // namespace dez
