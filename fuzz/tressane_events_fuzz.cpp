// The pushed execution frames of one account's Tressane engine ("frames"), heard by the events of
// the Tressane page after its status answer ("status"). A frame of another subscription or another
// account does nothing, one of another type never reaches the events; an execution frame hands on its engine status only when
// it carries a non-empty one, and asks for a status read at most once, never twice in a row for
// the same activity mark.
#include "fuzz/fuzz_input.h"
#include "fuzz/offline_store.h"
#include "kelvaro_workspace/core/trading/trading_frame.h"
#include "kelvaro_workspace/core/tressane/tressane_events.h"

using namespace dez;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    (void)fuzz::processStore();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    int reads = 0;
    QList<QJsonObject> pushes;
    TressaneEvents events(fuzz::processStore(), [&reads] { ++reads; }, [&pushes](QJsonObject push) { pushes.append(push); });
    events.update(object(input->value(u"status")));
    const QString key = events.key();
    const QString account = fuzz::processStore()->accountId();
    std::optional<QJsonValue> lastMark;
    for (const QJsonObject &frame : fuzz::framesOf(*input)) {
        const int readsBefore = reads;
        const qsizetype pushesBefore = pushes.size();
        const bool execution = frame.value(u"type") == QJsonValue(QStringLiteral("execution"));
        const QJsonObject body = object(frame.value(u"execution"));
        // The stream hands the events only its execution records; other frames never reach them.
        if (execution) {
            const TradingExecutionFrame record{0, QString(), QString(), body, frame.value(u"serverTime"), QJsonValue()};
            events.hear(record, key + u'x', account);
            events.hear(record, key, account + u'x');
            fuzz::expect(reads == readsBefore && pushes.size() == pushesBefore, "a frame of another subscription heard");
            events.hear(record, key, account);
            fuzz::expect(reads - readsBefore <= 1 && pushes.size() - pushesBefore <= 1, "a frame heard more than once");
        }
        const QJsonObject push = object(body.value(u"tressane"));
        const bool heard = execution;
        fuzz::expect(pushes.size() - pushesBefore == (heard && !push.isEmpty() ? 1 : 0)
                         && (pushes.size() == pushesBefore || pushes.last() == push),
                     "an engine status other than the frame's");
        if (!heard) {
            fuzz::expect(reads == readsBefore, "a read asked for by a frame not heard");
            continue;
        }
        const QJsonValue mark = body.value(u"activity");
        const bool same = lastMark && *lastMark == mark && !mark.isUndefined() && !mark.isNull();
        fuzz::expect(reads - readsBefore == (same ? 0 : 1), "a read asked for a known activity, or none for a new one");
        lastMark = mark;
    }
    return 0;
}
