// The strict answer decoder, the research stream's line reader and the tolerant readers over what
// they decode.
#include "fuzz/fuzz_input.h"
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
    for (const QJsonObject &element : objects(value))
        walk(element, depth + 1);
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            walk(element, depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QByteArray body = fuzz::bytes(data, size);
    if (const auto value = api::decodeJson(body)) {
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
