// The tools page's account cards as they judge one account against the billing answer's slots and
// the account summary: {"account": the account, "billing": the billing answer, "slots": the
// summary answer}. A slot is offered for release or the account for removal, never both, and the
// free slots stay within what the page shows.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/tools/native_tools.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject account = object(parsed->value(QStringLiteral("account")));
    const QJsonObject billing = object(parsed->value(QStringLiteral("billing")));
    const QJsonObject slots = object(parsed->value(QStringLiteral("slots")));
    const bool release = NativeTools::canReleaseSlot(account, billing, slots);
    const bool remove = NativeTools::canRemoveAccount(account, billing, slots);
    fuzz::expect(!(release && remove), "a slot offered for release and its account for removal at once");
    const int free = NativeTools::availableSlots(slots);
    fuzz::expect(free >= 0 && free <= 100, "free slots outside what the page shows");
    return 0;
}
