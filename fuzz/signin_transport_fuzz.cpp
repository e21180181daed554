// The sign-in service's answers as the Dez app's request gate reads them: the status, the headers
// (the Date line feeds the server clock) and the body, for a sign-in read, a settings read, a
// plain read and a write whose error text the member sees. The input's "request" picks which;
// "status", "headers" (pairs of name and value) and "body" (a text as its bytes, any other value
// as compact JSON) make the answer. The gate gives the decoded map of a 2xx answer, or refuses
// with a sentence a member can read; nothing else gets out.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "testing/run_task.h"

#include <QJsonArray>

#include <algorithm>

using namespace dez;

namespace {
class ScriptedClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request) override
    {
        fuzz::expect(request.maxBodyBytes > 0, "a gate request without a body limit");
        co_return answer;
    }
    HttpResponse answer;
};

ScriptedClient *g_client = nullptr;
DezTransport *g_gate = nullptr;

struct Asked {
    QString path;
    DezRequest request;
};

Asked asked(qint64 pick)
{
    Asked out;
    switch (pick % 4) {
    case 0:
        out.path = QStringLiteral("/api/auth/get-session");
        break;
    case 1:
        out.path = QStringLiteral("/api/mobile/auth-settings");
        break;
    case 2:
        out.path = QStringLiteral("/api/billing");
        break;
    default:
        out.path = QStringLiteral("/api/bots");
        out.request.method = QStringLiteral("POST");
        out.request.body = OrderedJson(QJsonObject{
            {QStringLiteral("action"), QStringLiteral("configure")},
            {QStringLiteral("accountId"), QStringLiteral("acc-1")},
            {QStringLiteral("botId"), QStringLiteral("tavio-quick-scalp")},
            {QStringLiteral("product"), QStringLiteral("tavio-quick-scalp")},
            {QStringLiteral("symbol"), QStringLiteral("XAUUSD.m")},
            {QStringLiteral("timeframe"), QStringLiteral("M5")},
            {QStringLiteral("settings"), QJsonObject{{QStringLiteral("lots"), 0.1}}},
            {QStringLiteral("revision"), 3},
            {QStringLiteral("requestId"), QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7")}});
        break;
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    DezOrigin::set(QStringLiteral("https://dez.kelvaro.com"));
    fuzz::fixClockAtSeedTime();
    fuzz::startApplication(argc, argv);
    g_client = new ScriptedClient;
    g_gate = new DezTransport(*g_client);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    HttpResponse answer;
    answer.status = int(std::clamp(input.value(u"status").toDouble(200), 0.0, 999.0));
    for (const QJsonValue &pair : input.value(u"headers").toArray()) {
        const QJsonArray both = pair.toArray();
        answer.headers.append({both.at(0).toString().toLatin1(), both.at(1).toString().toLatin1()});
    }
    const QJsonValue body = input.value(u"body");
    if (!body.isUndefined())
        answer.body = body.isString() ? body.toString().toUtf8() : stableJson(body);
    answer.headersAt = QDateTime::fromMSecsSinceEpoch(fuzz::kSeedTimeMs, Qt::UTC);
    g_client->answer = answer;

    // Any number picks a request; one past the range of a whole number picks the first.
    const double pick = std::abs(input.value(u"request").toDouble());
    Asked a = asked(pick < 1e15 ? qint64(pick) : 0);
    try {
        const DezResponse read = testing::runTask(g_gate->request(a.path, std::move(a.request)), 10000);
        fuzz::expect(answer.status >= 200 && answer.status <= 299, "an answer outside 2xx was taken");
        fuzz::expect(answer.body.size() <= 524288, "an answer over its limit was taken");
        (void)read;
    } catch (const AuthFailure &failure) {
        fuzz::expect(!failure.message().trimmed().isEmpty(), "a refusal without a sentence");
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("a gate request did not end");
    }
    return 0;
}
