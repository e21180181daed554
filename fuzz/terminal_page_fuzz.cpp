// The compact terminal page of one account over the server double. The input's "frames" reach the
// page's live stream as the server would push them, its "grant" is the server's answer to the
// stream's grant renewals (asked at every ping here), and its "review", when a map, is the preview
// record the server answers a buy's preview with (under the request's own id), opened in the
// review dialog. A quote sent after the frames is shown, so the page still hears its stream; a
// dialog names a close or an order, and the page can go back to its ticket.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"
#include "kelvaro_dez_next/terminal/review_dialog.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/terminal_page.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/terminal_routes.h"
#include "testing/routes/trading_frames.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QApplication>
#include <QJsonArray>

using namespace dez;
using namespace dez::terminal;

namespace {

const QString kAccount = QStringLiteral("acc-1");
const QString kMember = QStringLiteral("member-1");
const QString kLogin = QStringLiteral("5001");
const QString kServer = QStringLiteral("Kel-Live");

// Everything but the page lives as long as the process.
struct Desk {
    testing::FakeClock clock;
    testing::TempFolders folders;
    testing::ServerDouble server;
    std::unique_ptr<testing::TerminalRoutes> routes;
    NetworkHttpClient net;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezTerminalApi> api;
    std::shared_ptr<const AuthSession> session;
    DezAccountRef account;
    AccountCatalog catalog;
    std::optional<QJsonObject> review; // the preview record of the input, if any
    std::optional<QJsonValue> grant;   // the input's answer to a grant renewal, if any
    qint64 sequence = 0;
};
Desk *g_desk = nullptr;

QJsonObject quote(double bid)
{
    QJsonObject frame = testing::quoteFrame(++g_desk->sequence, g_desk->clock.nowMillis(), QStringLiteral("XAUUSD"),
                                            kLogin, kServer);
    frame.insert(QStringLiteral("generation"), testing::TerminalRoutes::kGeneration);
    QJsonObject market = frame.value(u"market").toObject();
    QJsonObject q = market.value(u"quote").toObject();
    q.insert(QStringLiteral("bid"), bid);
    q.insert(QStringLiteral("ask"), bid + 0.5);
    market.insert(QStringLiteral("quote"), q);
    frame.insert(QStringLiteral("market"), market);
    return frame;
}

testing::DoubleSocket *stream()
{
    const auto sockets = g_desk->server.sockets(testing::kTradingStreamPath);
    return sockets.isEmpty() ? nullptr : sockets.last();
}

// Sends quotes of this bid until the page shows one: the page hears every frame in order.
bool shown(TerminalPageState *state, double bid)
{
    for (int i = 0; i < 100; ++i) {
        if (testing::DoubleSocket *socket = stream())
            socket->sendJson(quote(bid));
        if (testing::spinUntil([&] { return state->liveQuote().value(u"bid").toDouble() == bid; }, 100))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the page's clients outlive every input, and Qt must not be torn down under them.
    new QApplication(*argc, *argv);
    AppLifecycle::instance().reset();
    g_desk = new Desk;
    Desk &d = *g_desk;
    if (!d.server.start())
        fuzz::broken("the server double did not start");
    DezOrigin::set(d.server.origin());
    d.routes = std::make_unique<testing::TerminalRoutes>(d.server, kMember);
    d.routes->addAccount(kAccount, kLogin, kServer);
    d.server.socketRoute(testing::kTradingStreamPath, testing::SocketScript{});
    // The input's preview record under the id the page asked with; any other request goes on to the routes.
    d.server.route(QStringLiteral("POST"), QStringLiteral("/api/trading"), [](const testing::LoggedRequest &request) {
        const QJsonObject body = request.json();
        if (!g_desk->review || body.value(u"action") != QJsonValue(QStringLiteral("preview")))
            return testing::DoubleReply::passedOn();
        QJsonObject record = *g_desk->review;
        record.insert(QStringLiteral("id"), body.value(u"id"));
        return testing::DoubleReply::json(QJsonObject{{QStringLiteral("order"), record}}).date(g_desk->clock.now());
    });
    d.server.route(QStringLiteral("GET"), testing::kTradingStreamPath, [](const testing::LoggedRequest &) {
        if (!g_desk->grant)
            return testing::DoubleReply::passedOn();
        return testing::DoubleReply::json(*g_desk->grant).date(g_desk->clock.now());
    });
    d.transport = std::make_unique<DezTransport>(d.net);
    d.session = std::make_shared<const AuthSession>(
        AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                    AuthIdentity{kMember, QStringLiteral("dara@example.com"), QString()}, d.clock.now().addDays(1)});
    // The grant is renewed at every ping, and again at once after a renewal failed.
    TerminalApiTiming timing;
    timing.quotes.pingMs = 20;
    timing.quotes.renewEveryMs = 0;
    timing.quotes.renewRetryMs = 0;
    d.api = std::make_unique<DezTerminalApi>(*d.transport, std::make_unique<FileTradeJournal>(),
                                             [](const AuthSession *s) { return s == g_desk->session.get(); }, timing);
    d.account = std::make_shared<const DezAccount>(DezAccount{kAccount, kLogin, kServer, QStringLiteral("Kel"), true, true});
    d.catalog = AccountCatalog{kMember, {d.account}, true, false};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    Desk &d = *g_desk;
    const QJsonValue review = parsed->value(u"review");
    d.review = review.isObject() ? std::optional<QJsonObject>(review.toObject()) : std::nullopt;
    const QJsonValue grant = parsed->value(u"grant");
    d.grant = grant.isUndefined() ? std::nullopt : std::optional<QJsonValue>(grant);
    try {
        testing::runTask(d.api->journal().clear(kMember, kAccount), 10000);
    } catch (const Failure &) {
    }

    TerminalPage page(*d.api, d.session, d.catalog, d.account, [] {}, [] {});
    page.resize(1200, 900);
    page.show();
    TerminalPageState *state = page.state();
    if (!testing::spinUntil([&] { return state->state().has_value() && !state->bookLoading(); }, 10000))
        fuzz::broken("the page's first read did not end");
    if (!shown(state, 2001))
        fuzz::broken("the page never heard its stream");

    for (const QJsonValue &frame : parsed->value(u"frames").toArray())
        if (testing::DoubleSocket *socket = stream())
            socket->sendJson(frame.toObject());
    // Two renewals asked after the frames: the second read the input's grant answer whole. A
    // renewal is due once the device clock passed its time.
    const int renewals = d.server.count(QStringLiteral("GET"), testing::kTradingStreamPath);
    (void)testing::spinUntil(
        [&] {
            d.clock.advance(1);
            return d.server.count(QStringLiteral("GET"), testing::kTradingStreamPath) >= renewals + 2;
        },
        5000);
    // Stream frames of the input may end the stream; the page then opens it again.
    if (!shown(state, 2002))
        fuzz::broken("the page stopped hearing its stream after the input's frames");

    if (d.review) {
        try {
            testing::runTask(state->prepare(QStringLiteral("buy")), 10000);
        } catch (const Failure &) {
        } catch (const testing::TaskTimeout &) {
            fuzz::broken("a preview did not end");
        }
        page.review();
        if (state->review()) {
            const ReviewDialog *dialog = page.reviewDialog();
            fuzz::expect(dialog, "a review without its dialog");
            fuzz::expect(!dialog->windowTitle().isEmpty(), "a review dialog without a title");
            state->closeReview();
        }
        try {
            testing::runTask(state->dismiss(), 10000);
        } catch (const Failure &) {
        } catch (const testing::TaskTimeout &) {
            fuzz::broken("a dismissal did not end");
        }
    }
    return 0;
}
