#pragma once

#include <QJsonObject>
#include <QString>

#include <array>

namespace dez {

// Tolerant readers of the maps the feed server sends (posts, comments, authors, stories).
QString feedText(const QJsonObject &map, const QString &key);
// A finite number truncated toward zero; 0 for anything else, a number written as text too.
qint64 feedCount(const QJsonObject &map, const QString &key);
// The author's picture path, only when it stays under the creators' media folder.
QString feedPhoto(const QJsonObject &map);
// The founder of the service.
bool feedOwner(const QJsonObject &map);
QString feedAuthorId(const QJsonObject &map);
QString feedAvatarWord(const QJsonObject &map);

// "now", "5m", "3h", "2d", else the day in UTC+7 ("5 Mar"); empty for 0 or less.
QString feedAgo(qint64 millis);
// At most two characters for an initials avatar; an alias code ("Trader 3FA9C2") gives its first two.
QString feedInitials(const QString &name);
// The first character of each of the first two words, upper-cased (the founder's avatar).
QString feedOwnerInitials(const QString &name);

inline constexpr std::array<quint32, 8> kFeedAvatarPalette{
    0xFF2864ED, 0xFF8154D2, 0xFF1495A0, 0xFFBF8A39, 0xFFC3465B, 0xFF087D74, 0xFFD9732B, 0xFF64748B,
};
// The palette entry of a name: members with the same alias code share it whatever their first word.
int feedAvatarPaletteIndex(const QString &name);

// What a post's topic makes it; every place that names a kind reads this table.
enum class FeedKindId { idea, journal, question, post };
struct FeedKind {
    FeedKindId id;
    QString label;
    quint32 colour;
};
FeedKind feedKindOf(const QString &topic);

// The colours feed views name; the views resolve them against the theme in force.
enum class FeedTone { ink, muted, line, accent, win, loss };

} // namespace dez
