// The frames of the live streams, through the hubs that handle them: "command" frames reach the
// trading command hub of one account (a command "request" is sent before frame "sendAt"; a frame
// whose "requestId" is "@" carries the id the hub gave it), "quotes" frames reach a quote pipe of
// the trading stream, and "prices" frames the chart-price reader. A frame is a text as it is, or
// any other value as compact JSON. The command hub settles each command once (a result, a refusal
// or "uncertain") and keeps nothing pending after it is disposed; the quote pipe hands on only
// frames of its own key with rising sequence numbers, the ones its reader accepts.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/chart_data/live_chart_price_stream.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/trading_command_hub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <cmath>

using namespace dez;

namespace {

// These four and kAccount are the only identity the hubs and readers are given, so a frame has to
// name the same values to be taken as one of theirs.
const QString kAccount = QStringLiteral("acc-1");
const QString kLogin = QStringLiteral("5001234");
const QString kServer = QStringLiteral("Kelvaro-Demo");
const QString kInstrument = QStringLiteral("XAU_USD");
const QString kSymbol = QStringLiteral("XAUUSD");

// Stands in for the socket of the command hub. Sending never fails here, and what was sent is kept
// so that commandFrames can read back the request id the hub chose.
class FuzzCommandConnection : public CommandConnection {
public:
    QStringList sent;
    bool send(const QString &text) override
    {
        sent.append(text);
        return true;
    }
    QCoro::Task<> close() override { co_return; }
};

class FuzzQuoteConnection : public QuoteConnection {
public:
    bool send(const QString &) override { return true; }
    QCoro::Task<> close() override { co_return; }
};

// Only an object frame has its "@" replaced: with the id "r7", {"requestId":"@"} becomes
// {"requestId":"r7"}. While no id is known it becomes an empty text. A string frame goes out
// untouched, even when it is not JSON, which lets an input hold broken frames.
QString frameText(const QJsonValue &frame, const QString &requestId)
{
    if (frame.isString())
        return frame.toString();
    QJsonObject map = frame.toObject();
    if (map.value(QStringLiteral("requestId")) == QJsonValue(QStringLiteral("@")))
        map.insert(QStringLiteral("requestId"), requestId);
    return QString::fromUtf8(frame.isObject() ? QJsonDocument(map).toJson(QJsonDocument::Compact) : stableJson(frame));
}

// Gives queued slots and resumed coroutines their turn. processEvents() returns once nothing is
// ready, so a timer due later is not waited for.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Counts a command as settled whether it ends with a result or an exception. Task and counter are
// taken by value because the caller drops the returned task at once: the coroutine runs on by
// itself and may end after the loop pass that started it.
QCoro::Task<> watchOutcome(QCoro::Task<QJsonObject> task, std::shared_ptr<int> settled)
{
    try {
        (void)co_await std::move(task);
    } catch (...) {
    }
    ++*settled;
}

void commandFrames(const QJsonObject &input)
{
    // The hub owns the connection. This pointer turns null when the hub deletes it, which is why
    // each use below tests it first.
    QPointer<FuzzCommandConnection> connection;
    CommandHubTiming timing;
    // A constant draw in place of chance, so that an input replays the same way.
    timing.random = [](int) { return 0; };
    TradingCommandHub hub(
        [&connection](QString) -> QCoro::Task<std::unique_ptr<CommandConnection>> {
            auto made = std::make_unique<FuzzCommandConnection>();
            connection = made.get();
            co_return made;
        },
        [] { return kAccount; }, [](QString) -> QCoro::Task<QString> { co_return QStringLiteral("grant-1"); }, timing);
    // The connection has to be made before the loop: without one, neither the command nor any
    // frame is delivered.
    hub.warm(kAccount, kLogin, kServer);
    settle();

    const QJsonArray frames = input.value(QStringLiteral("command")).toArray();
    const qsizetype sendAt = input.value(QStringLiteral("sendAt")).toInteger(-1);
    const QJsonObject request = object(input.value(QStringLiteral("request")));
    auto settled = std::make_shared<int>(0);
    // "sendAt" can match one index at most, so this ends as 0 or 1.
    int started = 0;
    QString requestId;
    // One pass more than there are frames, so a command can also follow the last one. With 3
    // frames, "sendAt" 3 sends after them all, while 4 or the default -1 sends nothing. Without
    // frames the single pass still allows "sendAt" 0.
    for (qsizetype i = 0; i <= frames.size(); ++i) {
        if (i == sendAt && connection) {
            const qsizetype before = connection->sent.size();
            if (auto task = hub.send(request)) {
                ++started;
                watchOutcome(std::move(*task), settled);
                // The id is known only if the hub wrote the command during send() itself. The
                // connection is tested again because send() may have ended it.
                if (connection && connection->sent.size() > before) {
                    const QJsonObject command = QJsonDocument::fromJson(connection->sent.last().toUtf8()).object();
                    requestId = command.value(QStringLiteral("requestId")).toString();
                }
            }
        }
        if (i == frames.size())
            break;
        if (connection)
            Q_EMIT connection->textReceived(frameText(frames.at(i), requestId));
        settle();
        fuzz::expect(hub.pendingCount() <= started, "the command hub holds more commands than were sent");
    }
    hub.dispose();
    // Tasks released by dispose() need a turn to reach their end before the counts are compared.
    settle();
    fuzz::expect(hub.pendingCount() == 0, "the command hub kept a command after it was disposed");
    fuzz::expect(*settled <= started, "a command was settled twice");
}

// Asks the reader first what it makes of each frame, then compares that with what the hub handed
// on. The check runs one way: a frame the reader accepts may still be held back by the hub.
void quoteFrames(const QJsonObject &input)
{
    QPointer<FuzzQuoteConnection> connection;
    QuoteStreamTiming timing;
    timing.random = [](int) { return 0; };
    timing.inlineDecodeChars = kLongestTradingFrame + 1; // every frame decoded at once, in order
    TradingQuoteHub hub(
        [&connection](QString, QString) -> QCoro::Task<QuoteConnectionHandle> {
            QuoteConnectionHandle made(new FuzzQuoteConnection);
            connection = static_cast<FuzzQuoteConnection *>(made.get());
            co_return made;
        },
        [](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("grant-1"); }, timing,
        QuoteHubKind::workspace);
    const QuoteStreamKey key{kLogin, kServer, kInstrument, kSymbol};
    // The arguments stand in another order than in the key above, instrument first. All are texts,
    // so a mix-up would compile.
    auto watch = hub.watch(kInstrument, kLogin, kServer, kSymbol);
    // The last sequence handed on, moved only by frames that came through. After 7, another 7 or a
    // 5 must not pass, but 8 may; the first has to be above 0.
    qint64 lastSequence = 0;
    // Quotes and executions share this list because they share one sequence, and a frame that
    // raised both signals would show up as two entries.
    QList<qint64> handed;
    QObject::connect(watch.get(), &QuoteWatch::quote, watch.get(), [&handed](const TradingQuoteFrame &frame) {
        handed.append(frame.sequence);
    });
    QObject::connect(watch.get(), &QuoteWatch::execution, watch.get(), [&handed](const TradingExecutionFrame &frame) {
        handed.append(frame.sequence);
    });
    settle();
    for (const QJsonValue &frame : input.value(QStringLiteral("quotes")).toArray()) {
        const QString text = frameText(frame, QString());
        const auto expected = readTradingFrame(text, key, lastSequence);
        handed.clear();
        if (connection)
            Q_EMIT connection->textReceived(text);
        settle();
        fuzz::expect(handed.size() <= 1, "one frame was handed on more than once");
        if (!handed.isEmpty()) {
            fuzz::expect(expected.has_value(), "the quote pipe handed on a frame its reader refuses");
            fuzz::expect(handed.first() == tradingFrameSequence(*expected) && handed.first() > lastSequence,
                         "the quote pipe handed on a frame out of sequence");
            // An execution frame gives null here, so the key is compared for quotes alone.
            if (const auto *quote = std::get_if<TradingQuoteFrame>(&*expected))
                fuzz::expect(quote->login == kLogin && quote->server == kServer && quote->symbol == kSymbol,
                             "a quote of another key was handed on");
            lastSequence = handed.first();
        }
    }
    hub.dispose();
    settle();
}

void priceFrames(const QJsonObject &input)
{
    for (const QJsonValue &frame : input.value(QStringLiteral("prices")).toArray()) {
        const QString text = frameText(frame, QString());
        // The reader is called directly, not through the pipe, so the length limit is applied
        // here. A text of exactly kLongestFrame characters is still read.
        if (text.size() > ChartPricePipe::kLongestFrame)
            continue;
        // A text that is not a JSON object gives an empty map, which both readers still have to
        // cope with.
        const QJsonObject map = QJsonDocument::fromJson(text.toUtf8()).object();
        (void)chartPriceTime(map.value(QStringLiteral("time")));
        if (const auto tick = ChartPriceTick::read(map, kInstrument))
            fuzz::expect(tick->instrument == kInstrument && std::isfinite(tick->bid) && std::isfinite(tick->ask)
                             && std::isfinite(tick->time),
                         "a price tick of another instrument or without finite prices");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // settle() pumps the application's events, so the application has to exist before the first
    // input.
    fuzz::startApplication(argc, argv);
    fuzz::fixClockAtSeedTime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    // Each part builds its own hub or keeps no state, so neither an earlier part nor an earlier
    // input affects it.
    commandFrames(*parsed);
    quoteFrames(*parsed);
    priceFrames(*parsed);
    return 0;
}
