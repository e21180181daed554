// A member's worn decorations, read from any JSON value (the input itself or its "wear"). A read set
// holds at most five tags with distinct ids and non-blank texts, every look three opaque colours,
// and what it writes reads back as the same set.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QSet>

using namespace dez;

namespace {
void checkLook(const FeedLook &look)
{
    fuzz::expect(!look.id.isEmpty(), "a look without id");
    for (const QColor &colour : look.colors)
        fuzz::expect(colour.isValid() && colour.alpha() == 255, "a colour that is not opaque");
    for (const FeedDecorKind kind : {FeedDecorKind::frame, FeedDecorKind::tag, FeedDecorKind::skin})
        fuzz::expect(feedDecorEffects(kind).contains(look.effectAs(kind)), "an effect the kind does not know");
    fuzz::expect(FeedLook::of(look.toJson()) == look, "a written look reads back differently");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const auto value = api::decodeJson(fuzz::bytes(data, size));
    if (!value)
        return 0;
    if (const auto look = FeedLook::of(*value))
        checkLook(*look);
    for (const QJsonValue &candidate : {*value, QJsonValue(object(*value).value(QStringLiteral("wear")))}) {
        const auto wear = FeedWear::of(candidate);
        if (!wear)
            continue;
        fuzz::expect(!wear->isEmpty(), "an empty worn set");
        fuzz::expect(wear->tags.size() <= FeedWear::kMaxTags, "more than five tags");
        QSet<QString> ids;
        for (const FeedLook &tag : wear->tags) {
            checkLook(tag);
            fuzz::expect(!tag.text.trimmed().isEmpty(), "a blank tag");
            ids.insert(tag.id);
        }
        fuzz::expect(ids.size() == wear->tags.size(), "two tags with one id");
        if (wear->frame)
            checkLook(*wear->frame);
        if (wear->skin)
            checkLook(*wear->skin);
        fuzz::expect(FeedWear::of(wear->toJson()) == wear, "a written worn set reads back differently");
    }
    return 0;
}
