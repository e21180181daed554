#include "kelvaro_workspace/core/base/outside_name.h"

#include <QStringView>

#include <algorithm>

namespace dez {

namespace {

// An extension longer than this is part of the name, not a kind.
constexpr qsizetype kLongestExtensionBytes = 32;

bool invisible(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Format:     // bidirectional controls, zero-width characters, tags
    case QChar::Other_Control:    // line breaks, tabs and the rest of C0 and C1
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:  // half of a pair
        return true;
    default:
        break;
    }
    // Letters that draw nothing.
    return c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0;
}

bool pictograph(char32_t c)
{
    return QChar::category(c) == QChar::Symbol_Other;
}

QList<char32_t> codePoints(const QString &text)
{
    QList<char32_t> points;
    points.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            points.append(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            points.append(c.unicode());
        }
    }
    return points;
}

// The longest start of a text that fits in a number of UTF-8 bytes, never half a character.
QString fitted(const QString &text, qsizetype bytes)
{
    QString out;
    qsizetype used = 0;
    for (const char32_t c : codePoints(text)) {
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + size > bytes)
            break;
        used += size;
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

} // namespace

QString withoutInvisibles(const QString &text)
{
    const QList<char32_t> points = codePoints(text);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const char32_t c = points.at(i);
        // A joiner between two pictographs makes one picture of them (a family, a flag); it hides nothing.
        const bool joiner = c == 0x200D && i > 0 && i + 1 < points.size() && pictograph(points.at(i - 1))
            && pictograph(points.at(i + 1));
        if (invisible(c) && !joiner)
            continue;
        out.append(QString::fromUcs4(&c, 1));
    }
    return out;
}

QString outsideFileName(const QString &name, const QString &fallback)
{
    QString safe = withoutInvisibles(name);
    safe = safe.mid(std::max(safe.lastIndexOf(u'/'), safe.lastIndexOf(u'\\')) + 1);
    safe.removeIf([](QChar c) { return QStringView(u":*?\"<>|").contains(c); });
    safe = safe.trimmed();
    if (safe.isEmpty() || safe.startsWith(u'.'))
        safe = fallback + safe;
    if (safe.toUtf8().size() <= kLongestFileNameBytes)
        return safe;
    const qsizetype dot = safe.lastIndexOf(u'.');
    const QString extension = dot > 0 ? safe.mid(dot) : QString();
    const qsizetype extensionBytes = extension.toUtf8().size();
    if (extension.isEmpty() || extensionBytes > kLongestExtensionBytes)
        return fitted(safe, kLongestFileNameBytes).trimmed();
    return fitted(safe.left(dot), kLongestFileNameBytes - extensionBytes).trimmed() + extension;
}

} // namespace dez
