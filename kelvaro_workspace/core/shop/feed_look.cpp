/*
 * Reads decoration looks and worn sets from JSON, writes them back and hashes them. FeedLook::of
 * checks one look, and FeedWear::of runs it over the frame, the skin and the tag entries, so a set
 * read here holds looks that passed. An effect is stored as sent and matched to a kind later, when
 * effectAs or movesAs looks it up in feedDecorEffects. Unusable input gives nullopt, while a bad
 * colour or optional text gets a default.
 */
#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QRegularExpression>

namespace dez {

namespace {
constexpr QRgb kFallbackColour = 0xFF5A5CF0;

// A missing entry, a value that is not text and text of the wrong form all give the fallback, so a
// look has three valid colours however short the list is.
QColor colourAt(const QJsonArray &colours, int at)
{
    // The anchored pattern must cover the whole text: "#ff0000\n" fails, where a plain $ would let
    // the final line break pass.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9a-fA-F]{6}")));
    if (at < colours.size() && colours.at(at).isString()) {
        const QString text = colours.at(at).toString();
        // The match guarantees six hex digits after the #, so toUInt cannot fail; "#FF0000"
        // becomes 0xFFFF0000 once the opaque alpha is added.
        if (hex.match(text).hasMatch())
            return QColor::fromRgb(QRgb(0xFF000000u | text.mid(1).toUInt(nullptr, 16)));
    }
    return QColor::fromRgba(kFallbackColour);
}

QString stringOr(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// An absent look becomes an explicit null, so the key stays in the written object.
QJsonValue lookJson(const std::optional<FeedLook> &look)
{
    return look ? QJsonValue(look->toJson()) : QJsonValue(QJsonValue::Null);
}
} // namespace

QString feedDecorKey(FeedDecorKind kind)
{
    switch (kind) {
    case FeedDecorKind::frame:
        return QStringLiteral("frame");
    case FeedDecorKind::tag:
        return QStringLiteral("tag");
    case FeedDecorKind::skin:
        break;
    }
    return QStringLiteral("skin");
}

const QStringList &feedDecorEffects(FeedDecorKind kind)
{
    // Order matters here: effectAs falls back to the first entry, so moving "ring" changes what an
    // unknown frame effect turns into.
    static const QStringList frames{QStringLiteral("ring"),    QStringLiteral("flame"),   QStringLiteral("shimmer"),
                                    QStringLiteral("frost"),   QStringLiteral("candles"), QStringLiteral("ticker"),
                                    QStringLiteral("pulse"),   QStringLiteral("bolt"),    QStringLiteral("scope")};
    static const QStringList tags{QStringLiteral("plain"), QStringLiteral("glow"), QStringLiteral("flame"),
                                  QStringLiteral("shine"), QStringLiteral("glitch")};
    static const QStringList skins{QStringLiteral("ice"), QStringLiteral("ember"), QStringLiteral("foil"),
                                   QStringLiteral("neon")};
    switch (kind) {
    case FeedDecorKind::frame:
        return frames;
    case FeedDecorKind::tag:
        return tags;
    case FeedDecorKind::skin:
        break;
    }
    return skins;
}

std::optional<FeedDecorKind> feedDecorKindOf(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // A new kind must be added to this list as well as to feedDecorKey, or its text is never
    // recognised.
    for (const FeedDecorKind kind : {FeedDecorKind::frame, FeedDecorKind::tag, FeedDecorKind::skin}) {
        if (value.toString() == feedDecorKey(kind))
            return kind;
    }
    return std::nullopt;
}

std::optional<FeedLook> FeedLook::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    const QJsonValue id = map.value(QStringLiteral("id"));
    const QJsonValue effect = map.value(QStringLiteral("effect"));
    const QJsonValue colours = map.value(QStringLiteral("colors"));
    // The id must not be empty because tags and shop items are told apart by it. The effect may be
    // empty or unknown; name and text may be missing.
    if (!id.isString() || id.toString().isEmpty() || !effect.isString() || !colours.isArray())
        return std::nullopt;
    FeedLook look;
    look.id = id.toString();
    look.name = stringOr(map.value(QStringLiteral("name")));
    look.effect = effect.toString();
    const QJsonArray list = colours.toArray();
    // Colours past the third are ignored.
    for (int at = 0; at < 3; ++at)
        look.colors[size_t(at)] = colourAt(list, at);
    look.text = stringOr(map.value(QStringLiteral("text")));
    return look;
}

QJsonObject FeedLook::toJson() const
{
    QJsonArray colours;
    for (const QColor &colour : colors)
        colours.append(colour.name(QColor::HexRgb));
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("effect"), effect},
            {QStringLiteral("colors"), colours},
            {QStringLiteral("text"), text}};
}

QString FeedLook::effectAs(FeedDecorKind kind) const
{
    const QStringList &effects = feedDecorEffects(kind);
    // "flame" stays as it is for a frame or a tag, but becomes "ice" for a skin.
    return effects.contains(effect) ? effect : effects.first();
}

bool FeedLook::movesAs(FeedDecorKind kind) const
{
    const QString drawn = effectAs(kind);
    // The two still effects are the defaults of frame and tag; the skin list has neither, so a
    // skin always moves.
    return drawn != QStringLiteral("ring") && drawn != QStringLiteral("plain");
}

std::optional<FeedWear> FeedWear::of(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject map = value.toObject();
    const QJsonValue tagsValue = map.value(QStringLiteral("tags"));
    // A tags list wins over the single tag even when it is empty. Without a list, the tag becomes
    // the one entry, and a missing tag is then refused by FeedLook::of because it is not an
    // object.
    const QJsonArray entries = tagsValue.isArray() ? tagsValue.toArray()
                                                   : QJsonArray{QJsonValue(map.value(QStringLiteral("tag")))};
    FeedWear wear;
    for (const QJsonValue &entry : entries) {
        // Counts the tags kept so far, so refused and repeated entries use up none of the five
        // places.
        if (wear.tags.size() >= kMaxTags)
            break;
        const auto tag = FeedLook::of(entry);
        if (!tag || tag->text.trimmed().isEmpty())
            continue;
        if (std::any_of(wear.tags.cbegin(), wear.tags.cend(), [&](const FeedLook &kept) { return kept.id == tag->id; }))
            continue;
        wear.tags.append(*tag);
    }
    wear.frame = FeedLook::of(map.value(QStringLiteral("frame")));
    wear.skin = FeedLook::of(map.value(QStringLiteral("skin")));
    if (wear.isEmpty())
        return std::nullopt;
    return wear;
}

QJsonObject FeedWear::toJson() const
{
    // The first tag is written twice, under "tag" and at the head of "tags". Reading back takes
    // the list, so it is not doubled.
    QJsonArray all;
    for (const FeedLook &look : tags)
        all.append(look.toJson());
    // A QJsonObject keeps its keys sorted; the order of the wire form is the serializer's.
    return {{QStringLiteral("frame"), lookJson(frame)},
            {QStringLiteral("tag"), lookJson(tag())},
            {QStringLiteral("skin"), lookJson(skin)},
            {QStringLiteral("tags"), all}};
}

std::optional<FeedLook> FeedWear::tag() const
{
    if (tags.isEmpty())
        return std::nullopt;
    return tags.first();
}

std::optional<FeedLook> FeedWear::operator[](FeedDecorKind kind) const
{
    switch (kind) {
    case FeedDecorKind::frame:
        return frame;
    case FeedDecorKind::tag:
        return tag();
    case FeedDecorKind::skin:
        break;
    }
    return skin;
}

size_t qHash(const FeedLook &look, size_t seed)
{
    // Covers the fields that operator== compares, so equal looks hash alike.
    QtPrivate::QHashCombine hash;
    seed = hash(seed, look.id);
    seed = hash(seed, look.name);
    seed = hash(seed, look.effect);
    for (const QColor &colour : look.colors)
        seed = hash(seed, colour.rgba());
    return hash(seed, look.text);
}

size_t qHash(const FeedWear &wear, size_t seed)
{
    QtPrivate::QHashCombine hash;
    seed = hash(seed, wear.frame ? qHash(*wear.frame) : 0);
    seed = hash(seed, wear.skin ? qHash(*wear.skin) : 0);
    // qHashRange depends on order, as the comparison of the tag lists does.
    return hash(seed, qHashRange(wear.tags.cbegin(), wear.tags.cend()));
}

} // namespace dez
