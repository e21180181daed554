// The stored sign-in session record and the ISO date reader inside it.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/auth_session.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    if (const auto session = AuthSession::decode(text)) {
        const QString stored = session->encode();
        fuzz::expect(stored.size() <= AuthSession::kMaxStoredLength, "a decoded session stores longer than its limit");
        // Read back a moment later it may have expired; read back at all it must be the same record.
        if (const auto again = AuthSession::decode(stored))
            fuzz::expect(again->encode() == stored, "a stored session does not read back as itself");
    }
    for (const QString &line : text.split(u'\n'))
        (void)parseIsoDateTime(line);
    return 0;
}
