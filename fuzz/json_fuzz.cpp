// The strict answer decoder, the research stream's line reader, the tolerant readers over what
// they decode and the readers of how its numbers and keys were written.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

using namespace dez;

namespace {
void walk(const QJsonValue &value, int depth)
{
    (void)textValue(value);
    (void)isJsonInteger(value);
    if (const auto n = number(value)) {
        fuzz::expect(std::isfinite(*n), "number() gave a non-finite real");
        if (!isJsonInteger(value))
            fuzz::expect(realText(*n).toDouble() == *n, "realText() does not read back as the same real");
    }
    if (depth > 64)
        return;
    const QJsonObject map = object(value);
    for (auto it = map.begin(); it != map.end(); ++it)
        walk(it.value(), depth + 1);
    // The maps of a list are walked once, as its elements below: twice would double at each level.
    (void)objects(value);
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            walk(element, depth + 1);
    }
}
// Every number reads back as the same value from the text it is shown with, as written or not.
void written(const QJsonValue &value, const JsonNumberTokens &tokens, const JsonKeyOrder &order, const QString &place,
             int depth)
{
    if (value.isDouble()) {
        const bool real = tokens.writtenAsReal(place);
        const QString text = writtenJsonText(value, real);
        fuzz::expect(text.toDouble() == value.toDouble(), "a number shown as written does not read back");
        if (real)
            fuzz::expect(text.contains(u'.') || text.contains(u'e'), "a real shown as an integer");
    }
    if (depth > 64)
        return;
    if (value.isObject()) {
        const QJsonObject map = value.toObject();
        // Every key once, none the object lacks, whatever the text's order was.
        QStringList keys = order.ordered(map, place);
        keys.sort();
        fuzz::expect(keys == map.keys(), "the written order of an object is not its own keys");
        for (auto it = map.begin(); it != map.end(); ++it)
            written(it.value(), tokens, order, JsonNumberTokens::child(place, it.key()), depth + 1);
    } else if (value.isArray()) {
        const QJsonArray list = value.toArray();
        for (qsizetype i = 0; i < list.size(); ++i)
            written(list.at(i), tokens, order, JsonNumberTokens::child(place, i), depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QByteArray body = fuzz::bytes(data, size);
    const JsonNumberTokens tokens = JsonNumberTokens::read(body);
    const JsonKeyOrder order = JsonKeyOrder::read(body);
    if (const auto value = api::decodeJson(body)) {
        written(*value, tokens, order, QString(), 0);
        walk(*value, 0);
        fuzz::expect(sameJson(*value, *value), "sameJson() is not reflexive");
        const QByteArray stable = stableJson(*value);
        const auto again = api::decodeJson(stable);
        fuzz::expect(again.has_value(), "stableJson() wrote text the decoder refuses");
        fuzz::expect(sameJson(*value, *again), "stableJson() does not read back as the same value");
        fuzz::expect(stableJson(*again) == stable, "stableJson() is not stable");
    }
    for (const QByteArray &line : body.split('\n')) {
        if (const auto event = api::researchEvent(QString::fromUtf8(line)))
            walk(*event, 0);
    }
    return 0;
}
