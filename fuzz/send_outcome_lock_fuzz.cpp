// The trading answers a send lock reads back after a send. The input is {"id": the request the
// lock holds, "kind": "quick" or anything else for a confirmation, "reads": [trading answers in
// arrival order]}; each answer's "history" goes to SendOutcomeLock::readBack.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"
#include "kelvaro_workspace/core/trading/trading_state_merge.h"

#include <QJsonArray>

using namespace dez;

namespace {
// Whether a history holds a final status of the request, as the lock reads it: the last entry
// with its id counts.
bool settles(const QJsonValue &history, const QString &id)
{
    bool settled = false;
    for (const QJsonObject &entry : objects(history)) {
        if (textValue(entry.value(QStringLiteral("id")), QString()) == id)
            settled = finalTradingStatus(entry.value(QStringLiteral("status")));
    }
    return settled;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QString id = textValue(parsed->value(QStringLiteral("id")), QStringLiteral("request"));
    const auto kind = parsed->value(QStringLiteral("kind")) == QJsonValue(QStringLiteral("quick"))
        ? SendOutcomeLock::Send::oneTap
        : SendOutcomeLock::Send::confirmation;
    SendOutcomeLocks locks;
    SendOutcomeLock *lock = locks.lock(QStringLiteral("5001"), QStringLiteral("Kel-Live"));
    const qint64 before = locks.readStarted();
    lock->sending(id, kind);
    lock->answered(id);
    bool ended = false;
    const QJsonArray reads = parsed->value(QStringLiteral("reads")).toArray();
    for (qsizetype i = 0; i < reads.size() && i < 64; ++i) {
        const QJsonValue history = object(reads.at(i)).value(QStringLiteral("history"));
        // The first answer belongs to a read that started before the send came back.
        const qint64 read = i == 0 ? before : locks.readStarted();
        const bool open = lock->readBack(read, history);
        fuzz::expect(open == lock->open(), "the read back said otherwise than the lock");
        if (!ended)
            fuzz::expect(open != settles(history, id), "a final status did not end the lock, or another did");
        ended = ended || !open;
        if (ended)
            fuzz::expect(!lock->open(), "an ended lock opened again");
        else
            fuzz::expect(lock->checked() == (i > 0), "the member was offered the end before a read after the send");
    }
    return 0;
}
