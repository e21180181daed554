// The broker trade ticket's review over the server double: the input's "answer" is what the server
// answers the ticket's preview with ({"pending": true, "order": ...} is followed through the
// trading reads until it ends). Whatever the answer, the review ends, the ticket is no longer busy,
// and a review it keeps is a map of its own.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/terminal/native_trade_ticket_state.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/ticket_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"

using namespace dez;

namespace {

const QString kAccount = QStringLiteral("acc-1");

QCoro::Task<bool> agreed(QString, QString, QString)
{
    co_return true;
}

struct Desk {
    testing::StoreFixture store;
    testing::TicketRoutes routes{store.server};
    std::optional<QJsonValue> answer; // the input's answer to a preview
};
Desk *g_desk = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    AppLifecycle::instance().reset();
    g_desk = new Desk; // never destroyed: the store's hubs outlive every input
    Desk &d = *g_desk;
    if (!d.store.started)
        fuzz::broken("the server double did not start");
    d.routes.addAccount(kAccount, testing::kTradingLogin, testing::kTradingServer);
    d.store.signIn(kAccount);
    // The input's answer to a preview; every other request goes on to the ticket routes.
    d.store.server.route(QStringLiteral("POST"), QStringLiteral("/api/trading"), [](const testing::LoggedRequest &request) {
        if (!g_desk->answer || request.json().value(u"action") != QJsonValue(QStringLiteral("preview")))
            return testing::DoubleReply::passedOn();
        return testing::DoubleReply::json(*g_desk->answer);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    Desk &d = *g_desk;
    d.answer = parsed->value(u"answer");
    if (d.answer->isUndefined())
        d.answer = QJsonObject();

    NativeTradeTicketArgs args;
    args.store = d.store.store.get();
    args.instrument = testing::kTradingInstrument;
    TradeTicketTiming timing;
    timing.displayMs = 3600000;
    // A pending preview whose record never ends is given up on soon.
    timing.follow.deadlineMs = 400;
    timing.follow.wakeMs = 20;
    timing.follow.readGapMs = 0;
    NativeTradeTicketState ticket(args, agreed, timing);
    ticket.show();
    if (!testing::spinUntil([&] { return !ticket.busy() && !ticket.loading(); }, 10000))
        fuzz::broken("the ticket's first read did not end");
    ticket.setText(TicketField::stop, QStringLiteral("1990"));
    try {
        testing::runTask(ticket.review(QStringLiteral("buy")), 10000);
    } catch (const Failure &) {
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("a review did not end");
    }
    fuzz::expect(testing::spinUntil([&] { return !ticket.busy(); }, 10000), "the ticket stayed busy after its review");
    fuzz::expect(ticket.reviewed().isEmpty() || !ticket.error(), "a review kept beside an error");
    return 0;
}
