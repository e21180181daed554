// The session cookie reader over a Set-Cookie header (lines joined with commas, as they arrive),
// and the HTTP date reader over every line of the input.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/session_credential.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/http_date.h"
#include "platform/dez_origin.h"

using namespace dez;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    DezOrigin::set(QStringLiteral("https://dez.kelvaro.com"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    try {
        if (const auto credential = SessionCredential::fromHeaders({{QStringLiteral("set-cookie"), text}}))
            fuzz::expect(credential->valid(), "an accepted session cookie is not valid");
    } catch (const FormatError &) {
        // A doubtful header is refused whole.
    }
    for (const QString &line : text.split(u'\n')) {
        if (const auto when = parseHttpDate(line))
            fuzz::expect(when->isValid() && when->timeSpec() == Qt::UTC, "an HTTP date is not a valid UTC time");
    }
    return 0;
}
