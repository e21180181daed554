#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace dez {

// The three kinds of paid decoration; the first effect of a kind is its default.
enum class FeedDecorKind { frame, tag, skin };

QString feedDecorKey(FeedDecorKind kind);
const QStringList &feedDecorEffects(FeedDecorKind kind);
// The kind whose key is exactly the text; none for anything else, a value that is not text too.
std::optional<FeedDecorKind> feedDecorKindOf(const QJsonValue &value);

// One decoration look: a frame, a name tag or a post skin.
struct FeedLook {
    QString id;
    QString name;
    QString effect; // as sent; resolved per kind by effectAs
    std::array<QColor, 3> colors;
    QString text; // a tag's words

    static std::optional<FeedLook> of(const QJsonValue &value);
    QJsonObject toJson() const;
    QString effectAs(FeedDecorKind kind) const;
    bool movesAs(FeedDecorKind kind) const;

    friend bool operator==(const FeedLook &, const FeedLook &) = default;
};

// What one member wears: at most one frame and one skin, up to five tags.
struct FeedWear {
    std::optional<FeedLook> frame;
    std::optional<FeedLook> skin;
    QList<FeedLook> tags;

    static constexpr int kMaxTags = 5;

    // None when the value is not a map or holds nothing wearable.
    static std::optional<FeedWear> of(const QJsonValue &value);
    QJsonObject toJson() const;
    std::optional<FeedLook> tag() const;
    std::optional<FeedLook> operator[](FeedDecorKind kind) const;
    bool isEmpty() const { return !frame && !skin && tags.isEmpty(); }

    friend bool operator==(const FeedWear &, const FeedWear &) = default;
};

size_t qHash(const FeedLook &look, size_t seed = 0);
size_t qHash(const FeedWear &wear, size_t seed = 0);

} // namespace dez
