// The hosted workspace's answers: a KHQR checkout answer ("checkout", quoted at "amountCents") and
// the rows of the payment history ("receipts"), a chart answer's alert report ("alerts", with the
// rule cursors kept from the last read in "cursors", for "instrument", and the member's
// "workspace" document it updates), and a page of the member-activity inbox ("activity"). A
// payment that is read names the quoted amount, a known status and only safe addresses; the alert
// reading never fails and keeps the history within its limit; an inbox page holds no item its
// switches turn off and a switch for every category.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/chart_data/chart_alerts.h"
#include "kelvaro_workspace/core/shop/membership_payment.h"
#include "kelvaro_workspace/core/social/member_activity.h"

#include <QJsonArray>
#include <QUrl>

using namespace dez;

namespace {

void expectSafe(const std::optional<QUrl> &url)
{
    if (!url)
        return;
    fuzz::expect(url->isValid() && !url->host().isEmpty() && url->userInfo().isEmpty(), "a payment kept an unsafe address");
}

void expectPayment(const std::optional<MembershipPayment> &payment)
{
    if (!payment)
        return;
    fuzz::expect(MembershipPayment::knownStatus(payment->status), "a payment with an unknown status");
    expectSafe(payment->deeplink);
    expectSafe(payment->checkoutUrl);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;

    const qint64 quoted = input.value(QStringLiteral("amountCents")).toInteger();
    const JsonNumberTokens tokens =
        JsonNumberTokens::read(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))).under(QStringLiteral("/checkout"));
    const auto checkout = MembershipPayment::fromCheckout(object(input.value(QStringLiteral("checkout"))), quoted, tokens);
    expectPayment(checkout);
    fuzz::expect(!checkout || !tokens.writtenAsReal(QStringLiteral("/payment/amountCents")), "a checkout of cents written as a real");
    fuzz::expect(!checkout || checkout->amountCents == quoted, "a checkout at another amount than quoted");
    for (const QJsonValue &row : input.value(QStringLiteral("receipts")).toArray())
        expectPayment(MembershipPayment::fromReceipt(row.toObject()));

    QHash<QString, QJsonObject> cursors;
    const QJsonObject kept = object(input.value(QStringLiteral("cursors")));
    for (auto it = kept.begin(); it != kept.end(); ++it)
        cursors.insert(it.key(), it.value().toObject());
    const ChartAlertReading reading = readChartAlerts(input.value(QStringLiteral("alerts")).toArray(), cursors,
                                                      input.value(QStringLiteral("instrument")).toString(),
                                                      fuzz::kSeedTimeMs);
    const QJsonObject workspace = workspaceAfterAlerts(object(input.value(QStringLiteral("workspace"))), reading.events);
    fuzz::expect(workspace.value(QStringLiteral("history")).toArray().size() <= 50, "the alert history grew past its limit");
    (void)chartAlertBanner(reading.events);
    QList<QPair<QString, QString>> held;
    for (auto it = reading.holds.begin(); it != reading.holds.end(); ++it)
        held.append({it.key(), it.value()});
    (void)chartAlertHeldNotice(held);
    const QString mode = chartAlertWatchMode(input.value(QStringLiteral("alertWatch")));
    fuzz::expect(mode.isEmpty() || mode == u"server" || mode == u"repeat", "an unknown alert watch mode");

    QHash<QString, bool> defaults;
    for (const ActivityCategory &category : activityCategories())
        defaults.insert(category.key, category.onByDefault);
    const ActivityPage page = ActivityPage::read(object(input.value(QStringLiteral("activity"))), defaults);
    const QHash<QString, bool> &inForce = page.preferences ? *page.preferences : defaults;
    fuzz::expect(inForce.size() == activityCategories().size(), "inbox switches without every category");
    for (const QJsonObject &item : page.items)
        fuzz::expect(!ActivityPage::switchedOff(inForce, item), "an inbox item its switches turn off");
    (void)page.working(fuzz::kSeedTimeMs - 300000);
    return 0;
}
