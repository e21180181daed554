/*
 * Reads single values out of the feed's JSON maps and turns names, times and topics into what the
 * views show. The readers answer a missing or mistyped value with an empty text, 0 or false, so
 * callers need no checks of their own. Initials and avatar colours both start from the name but
 * recognise a code at its end by different rules. Apart from the current time used for ages,
 * results depend on the arguments alone.
 */
#include "kelvaro_workspace/core/feed/feed_text.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Blanks at the ends and runs of blanks yield no empty words, so callers may take the first
// character of each word.
QStringList feedWordsOf(const QString &name)
{
    // Made once: every face asks for its initials.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return name.trimmed().split(spaces, Qt::SkipEmptyParts);
}

// The first `count` user-perceived characters.
QString feedFirstCharacters(const QString &word, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    for (int i = 0; i < count && end < word.size(); ++i) {
        end = finder.toNextBoundary();
        if (end < 0) {
            end = word.size();
            break;
        }
    }
    return word.left(end);
}

// The whole word must match and only capitals count: "3FA9C2" is a code, "3fa9c2" and the
// five-digit "0A1B2" are not.
bool isFeedAliasCode(const QString &word)
{
    static const QRegularExpression alias(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-F]{6,}")));
    return alias.match(word).hasMatch();
}

// An optional sign and one or more hexadecimal digits, nothing else.
std::optional<qint64> feedHexNumber(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : text) {
        const int digit = c.isDigit() && c.unicode() < 0x80 ? c.unicode() - '0'
                        : (c >= u'a' && c <= u'f')            ? c.unicode() - 'a' + 10
                        : (c >= u'A' && c <= u'F')            ? c.unicode() - 'A' + 10
                                                              : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit; // at most six digits
    }
    return negative ? -value : value;
}

} // namespace

QString feedText(const QJsonObject &map, const QString &key)
{
    return textValue(map.value(key), QString());
}

qint64 feedCount(const QJsonObject &map, const QString &key)
{
    const auto value = number(map.value(key));
    if (!value)
        return 0;
    // The clamp comes before the conversion because a double outside the range of qint64 has no
    // defined result there; the limit lies just under the maximum of about 9.22e18.
    return qint64(std::trunc(std::clamp(*value, -9.0e18, 9.0e18)));
}

QString feedPhoto(const QJsonObject &map)
{
    const QJsonValue photo = map.value(QStringLiteral("authorPhoto"));
    if (!photo.isString() || !creatorsMediaPath(photo.toString()))
        return QString();
    return photo.toString();
}

bool feedOwner(const QJsonObject &map)
{
    return map.value(QStringLiteral("authorBadge")) == QJsonValue(QStringLiteral("owner"));
}

// Unlike feedText, which turns the number 12 into "12", this gives an empty text for an id that is
// not a string.
QString feedAuthorId(const QJsonObject &map)
{
    return map.value(QStringLiteral("authorId")).toString();
}

QString feedAvatarWord(const QJsonObject &map)
{
    return map.value(QStringLiteral("authorAvatar")).toString();
}

QString feedAgo(qint64 millis)
{
    if (millis <= 0)
        return QString();
    // A time ahead of the device clock gives a negative age and so reads "now". The divisions drop
    // the remainder: 3,599,999 ms is "59m".
    const qint64 age = deviceNowMillis() - millis;
    if (age < 60000)
        return QStringLiteral("now");
    if (age < 3600000)
        return QString::number(age / 60000) + u'm';
    if (age < 86400000)
        return QString::number(age / 3600000) + u'h';
    if (age < 604800000)
        return QString::number(age / 86400000) + u'd';
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(cambodiaFromMillis(double(millis)), QStringLiteral("d MMM"));
}

QString feedInitials(const QString &name)
{
    const QStringList words = feedWordsOf(name);
    if (words.isEmpty())
        return QString();
    // Has to come before the general two-word rule, which would give "T3" for "Trader 3FA9C2"
    // where "3F" is wanted.
    if (words.size() >= 2 && isFeedAliasCode(words.last()))
        return words.last().left(2);
    if (words.size() == 1)
        return feedFirstCharacters(words.first(), 2).toUpper();
    return feedFirstCharacters(words[0], 1).toUpper() + feedFirstCharacters(words[1], 1).toUpper();
}

QString feedOwnerInitials(const QString &name)
{
    const QStringList words = feedWordsOf(name);
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i)
        initials += feedFirstCharacters(words[i], 1).toUpper();
    return initials;
}

int feedAvatarPaletteIndex(const QString &name)
{
    // Without a space lastIndexOf gives -1, so the whole name is taken. Only the last six
    // characters are read as a number, and here lower-case digits count too.
    QStringView last = QStringView(name).mid(name.lastIndexOf(u' ') + 1);
    if (last.size() > 6)
        last = last.right(6);
    qint64 key = 0;
    if (const auto hex = feedHexNumber(last)) {
        key = *hex;
    } else {
        key = 7;
        for (const QChar u : name)
            key = (key * 31 + u.unicode()) % (qint64(1) << 30);
    }
    // A remainder keeps the sign in C++: -3 gives -3, and adding 8 brings it to 5, inside the
    // palette.
    return int(((key % 8) + 8) % 8);
}

// Topics are compared exactly, so "Idea", an empty topic and an unknown one all become a plain
// post.
FeedKind feedKindOf(const QString &topic)
{
    if (topic == u"idea")
        return {FeedKindId::idea, QStringLiteral("Trade idea"), 0xFF2864ED};
    if (topic == u"journal")
        return {FeedKindId::journal, QStringLiteral("Trade journal"), 0xFF1495A0};
    if (topic == u"question")
        return {FeedKindId::question, QStringLiteral("Question"), 0xFFBF8A39};
    return {FeedKindId::post, QStringLiteral("Post"), 0xFF8157C8};
}

} // namespace dez
