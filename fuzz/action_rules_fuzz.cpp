// The requests a hosted workspace's page sends, as the gate's action rules see them: the method,
// the path and query ("target"), the body map and the request's "setting" ("pending" or "none" for
// the account, "enrol", "foreign" Origin, "octet" body). Every rule is a pure test of the request,
// and each holds only for its own method.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/raduvide/raduvide_action_rules.h"

using namespace dez;
using namespace dez::raduvide;

namespace {
const QString kOrigin = QStringLiteral("https://dez.kelvaro.com");

struct Verdicts {
    bool read, replacementQuery, removalQuery, connect, serverChange, replacement, removal, post, upload, pushDelete;
    bool operator==(const Verdicts &) const = default;
};

Verdicts judge(const RequestView &view)
{
    return {readRule(view),   replacementQueryRule(view), removalQueryRule(view), connectRule(view),
            serverChangeRule(view), replacementRule(view), removalRule(view),   postRule(view),
            uploadRule(view), pushDeleteRule(view)};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const QString setting = input.value(u"setting").toString();
    RequestView view = RequestView::of(QUrl(kOrigin + input.value(u"target").toString()));
    view.method = input.value(u"method").toString();
    view.serverOrigin = kOrigin;
    view.originHeader = setting == u"foreign" ? QStringLiteral("https://evil.example") : kOrigin;
    view.contentType = setting == u"octet" ? QStringLiteral("application/octet-stream") : QStringLiteral("application/json");
    view.enrollmentOnly = setting == u"enrol";
    view.memberId = QStringLiteral("member_01");
    if (setting != u"none") {
        DezAccount account;
        account.id = QStringLiteral("acc-1");
        account.login = QStringLiteral("5100123");
        account.server = QStringLiteral("Exness-MT5Real8");
        account.broker = QStringLiteral("Exness");
        account.approved = setting != u"pending";
        account.slotActive = true;
        view.account = account;
    }
    view.body = object(input.value(u"body"));

    const Verdicts first = judge(view);
    fuzz::expect(judge(view) == first, "a rule judged the same request twice differently");
    fuzz::expect(!first.post || view.method == u"POST", "a write rule held for another method");
    fuzz::expect(!(first.connect || first.serverChange || first.replacement || first.removal) || first.post,
                 "a write held outside the table of writes");
    fuzz::expect(!first.upload || view.method == u"PUT", "an upload rule held for another method");
    fuzz::expect(!first.pushDelete || view.method == u"DELETE", "a removal rule held for another method");
    fuzz::expect(!(first.replacementQuery || first.removalQuery) || view.method == u"GET",
                 "a query rule held for another method");
    (void)gateAccountId(input.value(u"accountId").toString());
    return 0;
}
