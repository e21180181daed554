// The compact terminal's answers for one account and market: the account ("account"), the three
// answers its snapshot is verified from ("trading", "automation", "bots"), a request record
// ("order", with "intentId"), the member's ticket ("draft") and a chart answer ("chart", asked for
// "timeframe"). A snapshot that is accepted answers its getters or refuses with FormatError, a
// ticket is turned into a request or refused, and an accepted chart keeps its
// candles valid, rising in time and within the limit.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/terminal/chart_models.h"
#include "kelvaro_dez_next/terminal/terminal_records.h"
#include "kelvaro_workspace/core/base/failure.h"

using namespace dez;
using namespace dez::terminal;

namespace {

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
        const auto blocker = state.blocker();
        fuzz::expect(!blocker || !blocker->isEmpty(), "a snapshot blocked without a sentence");
    });
}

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
        fuzz::expect(!bars.isEmpty() && bars.size() <= ChartFrame::kMaxCandles, "a chart outside the candle limit");
        for (qsizetype i = 1; i < bars.size(); ++i)
            fuzz::expect(bars.at(i).time > bars.at(i - 1).time, "a chart's candles do not rise in time");
    } catch (const FormatError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::fixClockAtSeedTime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    readChart(object(input.value(QStringLiteral("chart"))), input.value(QStringLiteral("timeframe")).toString());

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
    try {
        const QJsonObject request = draftOf(object(input.value(QStringLiteral("draft")))).input(*state);
        fuzz::expect(!request.isEmpty(), "a ticket turned into an empty request");
    } catch (const FormatError &) {
    }
    try {
        readIntent(TradeIntent::parse(object(input.value(QStringLiteral("order"))), *state,
                                      input.value(QStringLiteral("intentId")).toString()));
    } catch (const FormatError &) {
    }
    return 0;
}
