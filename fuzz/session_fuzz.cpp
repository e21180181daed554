// The stored sign-in session record and the ISO date reader inside it, and the sign-in settings
// answer of the server: settings that are read came with each of their four flags true or false.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_auth_api.h"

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
    if (const auto answer = fuzz::jsonInput(data, size)) {
        fuzz::tolerant<FormatError>([&] {
            const AuthSettings settings = AuthSettings::fromJson(*answer);
            for (const char *key : {"verificationRequired", "emailVerificationRequired", "recoveryAvailable", "verificationMailAvailable"})
                fuzz::expect(answer->value(QLatin1String(key)).isBool(), "settings read without one of their flags");
            fuzz::expect(settings.verificationRequired == answer->value(u"verificationRequired").toBool()
                             && settings.recoveryAvailable == answer->value(u"recoveryAvailable").toBool()
                             && settings.verificationMailAvailable == answer->value(u"verificationMailAvailable").toBool(),
                         "settings other than the answer's flags");
        });
    }
    return 0;
}
