// The compact terminal's answers for one account and market: the account ("account"), the three
// answers its snapshot is verified from ("trading", "automation", "bots"), a request record
// ("order", with "intentId"), the member's ticket ("draft") and a chart answer ("chart", asked for
// "timeframe"). A snapshot that is accepted answers its getters or refuses with FormatError, a
// ticket is turned into a request or refused, and an accepted chart keeps its
// candles valid, rising in time and within the limit. The same answers then reach the compact
// terminal's client through its request gate, as the server would give them: the chart and,
// with a saved request ("journal"), the recovery and the clearing of that request. The client gives what it read or refuses with a sentence.
#include "fuzz/fuzz_input.h"
#include "fuzz/path_client.h"
#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/terminal/chart_models.h"
#include "kelvaro_dez_next/terminal/terminal_api.h"
#include "kelvaro_dez_next/terminal/terminal_records.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/app_folders.h"
#include "platform/dez_origin.h"
#include "testing/run_task.h"

#include <QTemporaryDir>

using namespace dez;
using namespace dez::terminal;

namespace {

// A snapshot can be accepted and still refuse a single getter. Each call is wrapped by itself so
// that one refusal does not skip the getters after it.
void readState(const TerminalState &state)
{
    fuzz::tolerant<FormatError>([&] { (void)state.generation(); });
    fuzz::tolerant<FormatError>([&] { (void)state.manual(); });
    fuzz::tolerant<FormatError>([&] { (void)state.totals(); });
    fuzz::tolerant<FormatError>([&] { (void)state.quote(); });
    fuzz::tolerant<FormatError>([&] { (void)state.spec(); });
    fuzz::tolerant<FormatError>([&] { (void)state.remote(); });
    fuzz::tolerant<FormatError>([&] { (void)state.suite(); });
    fuzz::tolerant<FormatError>([&] { (void)state.oneActive(); });
    fuzz::tolerant<FormatError>([&] { (void)state.fresh(); });
    fuzz::tolerant<FormatError>([&] { (void)state.freshQuote(); });
    fuzz::tolerant<FormatError>([&] {
        // No value means that nothing blocks trading; a value has to carry text, since an empty
        // one would block without telling why.
        const auto blocker = state.blocker();
        fuzz::expect(!blocker || !blocker->isEmpty(), "a snapshot blocked without a sentence");
    });
}

// Reads the record as readState reads the snapshot, one wrapped getter at a time, so a bad field
// hides none of the others.
void readIntent(const TradeIntent &intent)
{
    fuzz::tolerant<FormatError>([&] { (void)intent.id(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.status(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.generation(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.expiresAt(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.expired(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.terminal(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.reviewed(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.input(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.plan(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.message(); });
    fuzz::tolerant<FormatError>([&] { (void)intent.signature(); });
}

// Checks nothing itself: a missing or mistyped field becomes an empty text or 0, and
// TradeDraft::input decides whether to refuse it. "lots" given as the text "0.1" becomes 0, and so
// does a "slippagePoints" of 2.5, because toInteger takes whole numbers only.
TradeDraft draftOf(const QJsonObject &map)
{
    TradeDraft draft;
    draft.side = map.value(QStringLiteral("side")).toString();
    draft.lots = map.value(QStringLiteral("lots")).toDouble();
    draft.stopPoints = map.value(QStringLiteral("stopPoints")).toDouble();
    draft.rewardRatio = map.value(QStringLiteral("rewardRatio")).toDouble();
    draft.commission = map.value(QStringLiteral("commission")).toDouble();
    draft.slippagePoints = map.value(QStringLiteral("slippagePoints")).toInteger();
    return draft;
}

// Reads the candles singly before the chart as a whole, so each is checked even when the chart is
// then refused. A candle that gives no bar is fine. One that does must hold its open and close
// within low and high: low 10 with close 9 breaks this, while four equal prices pass.
void readChart(const QJsonObject &answer, const QString &timeframe)
{
    for (const QJsonValue &candle : answer.value(QStringLiteral("candles")).toArray()) {
        const auto bar = Bar::read(candle.toObject());
        fuzz::expect(!bar || (bar->low <= bar->open && bar->low <= bar->close && bar->high >= bar->open
                              && bar->high >= bar->close && bar->time > 0),
                     "a candle was read outside its own range");
    }
    try {
        const ChartFrame frame = ChartFrame::parse(answer, timeframe);
        const QList<Bar> &bars = frame.bars();
        // An empty chart has to be refused by parse, never returned.
        fuzz::expect(!bars.isEmpty() && bars.size() <= ChartFrame::kMaxCandles, "a chart outside the candle limit");
        // Strictly rising: times 60, 120, 120 fail at the second 120. A single candle has nothing
        // to compare.
        for (qsizetype i = 1; i < bars.size(); ++i)
            fuzz::expect(bars.at(i).time > bars.at(i - 1).time, "a chart's candles do not rise in time");
    } catch (const FormatError &) {
    }
}

// Made once in LLVMFuzzerInitialize and shared by all inputs, so throughTheClient has to replace
// the answers and clear the journal for each one.
fuzz::PathClient *g_client = nullptr;
DezTerminalApi *g_api = nullptr;

// Runs one client call to its end and gives its value, or none when the client refused. A call
// that times out counts as broken. Any other exception is not caught here or by the callers, so it
// leaves the fuzz entry point and ends the run.
template<typename T>
std::optional<T> answered(QCoro::Task<T> task)
{
    try {
        return testing::runTask(std::move(task), 10000);
    } catch (const AuthFailure &failure) {
        fuzz::expect(!failure.message().trimmed().isEmpty(), "the terminal client refused without a sentence");
    } catch (const FormatError &) {
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("a terminal client call did not end");
    }
    return std::nullopt;
}

// Needs a snapshot that was already accepted, since its account and instrument go into the
// requests. The client is then served the same raw answers the snapshot came from.
void throughTheClient(const QJsonObject &input, const TerminalState &state)
{
    // Replaces the whole map, so no answer of an earlier input is left.
    g_client->answers = {{QStringLiteral("/api/trading"), input.value(u"trading")},
                         {QStringLiteral("/api/tressane"), input.value(u"automation")},
                         {QStringLiteral("/api/bots"), input.value(u"bots")},
                         {QStringLiteral("/api/mobile/chart"), input.value(u"chart")}};
    const auto session = fuzz::memberSession();
    // The catalog and the calls share this copy of the snapshot's own account, so that they agree
    // on which account is meant.
    const auto account = std::make_shared<const DezAccount>(state.account());
    const AccountCatalog catalog = fuzz::memberCatalog(account);
    const QString timeframe = input.value(u"timeframe").toString();
    OrderedJson request{{QStringLiteral("instrument"), state.instrument()},
                        {QStringLiteral("timeframe"), timeframe},
                        {QStringLiteral("theme"), QStringLiteral("light")},
                        {QStringLiteral("kelvaroEnabled"), true},
                        {QStringLiteral("velmoraEnabled"), false}};
    if (const auto frame = answered(g_api->chart(session, catalog, *account, request)))
        fuzz::expect(!frame->bars().isEmpty() && frame->bars().size() <= ChartFrame::kMaxCandles,
                     "the client gave a chart outside the candle limit");

    // Recovery and clearing work on a saved request; with none in the input, the chart was the
    // last call.
    const QJsonObject saved = object(input.value(u"journal"));
    if (saved.isEmpty())
        return;
    // A record the journal refuses ends the input here, as there is nothing to recover.
    try {
        testing::runTask(g_api->journal().write(fuzz::kMember, account->id, saved), 10000);
    } catch (const Failure &) {
        return;
    }
    (void)answered(g_api->recover(session, state));
    (void)answered(g_api->dismissStale(session, catalog, state, true));
    // The journal folder lasts for the whole process. Without this, a later input with the same
    // account id could meet this one's request. Member and account id have to be the pair used for
    // the write.
    try {
        testing::runTask(g_api->journal().clear(fuzz::kMember, account->id), 10000);
    } catch (const Failure &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::fixClockAtSeedTime();
    fuzz::startApplication(argc, argv);
    // Static, because the folder has to last beyond this function, through all the inputs.
    static QTemporaryDir folder;
    if (!folder.isValid())
        fuzz::broken("no folder for the saved requests");
    // Set before the journal is made, so that saved requests land in the temporary folder.
    AppFolders::setOverride(folder.filePath(QStringLiteral("support")), folder.filePath(QStringLiteral("temporary")));
    DezOrigin::set(QStringLiteral("https://dez.kelvaro.com"));
    g_client = new fuzz::PathClient;
    // Static as well: g_api is built on this transport and outlives this call.
    static DezTransport transport(*g_client);
    // The callback answers true for whatever session it is asked about, so that check never varies
    // between inputs.
    g_api = new DezTerminalApi(transport, std::make_unique<FileTradeJournal>(), [](const AuthSession *) { return true; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    // The chart needs no account, so it is read first; an account or snapshot refused below ends
    // the input and would otherwise leave it unread.
    readChart(object(input.value(QStringLiteral("chart"))), input.value(QStringLiteral("timeframe")).toString());

    // Filled inside the try and used after it; past the catch it always holds a snapshot.
    std::optional<TerminalState> state;
    try {
        const DezAccount account = DezAccount::fromJson(object(input.value(QStringLiteral("account"))));
        state = TerminalState::parse(account, input.value(QStringLiteral("instrument")).toString(),
                                     input.value(QStringLiteral("symbol")).toString(),
                                     object(input.value(QStringLiteral("trading"))),
                                     object(input.value(QStringLiteral("automation"))),
                                     object(input.value(QStringLiteral("bots"))));
    } catch (const FormatError &) {
        return 0;
    }
    readState(*state);
    // Ticket and order each have their own try, so a refused ticket still lets the order be read.
    try {
        const QJsonObject request = draftOf(object(input.value(QStringLiteral("draft")))).input(*state).object();
        fuzz::expect(!request.isEmpty(), "a ticket turned into an empty request");
    } catch (const FormatError &) {
    }
    try {
        readIntent(TradeIntent::parse(object(input.value(QStringLiteral("order"))), *state,
                                      input.value(QStringLiteral("intentId")).toString()));
    } catch (const FormatError &) {
    }
    // Comes last because it writes to the shared client and journal, while the steps above only
    // read.
    throughTheClient(input, *state);
    return 0;
}
