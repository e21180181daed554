// The session cookie readers over a Set-Cookie header: the sign-in's (lines joined with commas, as
// they arrive) and the workspace server client's, which renews its session from the Set-Cookie
// lines of any answer (each line of the input one header line). The HTTP date reader reads every
// line. The client keeps its session, or takes one that is valid; a cookie it refuses changes
// nothing.
#include "fuzz/answer_client.h"
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/session_credential.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/http_date.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "platform/dez_origin.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"

using namespace dez;

namespace {
std::shared_ptr<fuzz::AnswerClient> g_client;
DezApi *g_api = nullptr;

void renew(const QByteArray &input)
{
    g_client->headers.clear();
    for (const QByteArray &line : input.split('\n'))
        g_client->headers.append({QByteArrayLiteral("Set-Cookie"), line});
    const auto before = testing::validSession();
    g_api->setSession(before);
    try {
        testing::runTask(g_api->get(QStringLiteral("/api/academy")), 10000);
    } catch (const DezApiError &) {
        fuzz::broken("an answer with cookies refused");
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("an answer with cookies did not end");
    }
    const auto after = g_api->session();
    fuzz::expect(after && (after == before || after->valid()), "the client took a session that is not valid");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    DezOrigin::set(QStringLiteral("https://dez.kelvaro.com"));
    fuzz::startApplication(argc, argv);
    g_client = std::make_shared<fuzz::AnswerClient>();
    g_client->body = QByteArrayLiteral("{}");
    DezApiOptions options;
    options.origin = QStringLiteral("https://dez.example");
    g_api = new DezApi(g_client, std::make_shared<testing::MemoryVault>(), std::move(options));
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
    renew(fuzz::bytes(data, size));
    return 0;
}
