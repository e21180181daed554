// The pending trading records in the secure store, one per account, as a hosted workspace's vault
// finds them. The input is the stored entry. One account's vault must read only its own record, and
// a write or clear of it must keep every other account's record; an entry it cannot read is never
// written over.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/secure_session_vault.h"
#include "kelvaro_dez_next/raduvide/preview_trading_vault.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "platform/secure_store.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

using namespace dez;

namespace {
const QString kA = QStringLiteral("acc-a");
const QString kB = QStringLiteral("acc-b");

// The entry as the vault must read it: an object of JSON, any other JSON value no records, and
// a text that is not JSON unreadable.
std::optional<QJsonObject> recordsOf(const QString &text)
{
    const std::optional<QJsonValue> value = api::decodeJson(text.toUtf8());
    if (!value)
        return std::nullopt;
    return value->isObject() ? value->toObject() : QJsonObject();
}

template<typename T>
bool refused(QCoro::Task<T> task)
{
    try {
        testing::runTask(std::move(task));
    } catch (const FormatError &) {
        return true;
    }
    return false;
}

QString entryOf(MemorySecureStore &store)
{
    return store.entries().value(SecureSessionVault::kPendingTradingKey);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    // Application folders of the process's own, so the secure store's markers never touch the member's.
    static testing::TempFolders folders;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QString entry = QString::fromUtf8(fuzz::bytes(data, size));
    auto store = std::make_shared<MemorySecureStore>();
    testing::runTask(store->write(SecureSessionVault::kPendingTradingKey, entry));
    const QString stored = entryOf(*store);
    PreviewTradingVault a(kA, store), b(kB, store), whole(std::nullopt, store);
    fuzz::expect(testing::runTask(whole.read()) == std::optional<QString>(stored), "the whole entry does not read as stored");

    const std::optional<QJsonObject> before = recordsOf(stored);
    const QString own = QStringLiteral("{\"acc-a\":{\"id\":\"order-a\",\"deadline\":1000},\"acc-b\":{\"id\":\"forged\"}}");
    if (!before) {
        fuzz::expect(refused(a.read()), "an unreadable entry reads as records");
        fuzz::expect(refused(a.write(own)), "an unreadable entry takes a write");
        fuzz::expect(refused(b.clear()), "an unreadable entry takes a clear");
        fuzz::expect(entryOf(*store) == stored, "an unreadable entry was written over");
        return 0;
    }
    const std::optional<QString> read = testing::runTask(a.read());
    const QJsonObject mine = read ? recordsOf(*read).value_or(QJsonObject()) : QJsonObject();
    fuzz::expect(mine.keys() == (before->contains(kA) ? QStringList{kA} : QStringList()), "a vault reads another account's record");

    testing::runTask(a.write(own));
    testing::runTask(b.clear());
    const QJsonObject after = recordsOf(entryOf(*store)).value_or(QJsonObject());
    QJsonObject expected = *before;
    expected.insert(kA, QJsonObject{{QStringLiteral("id"), QStringLiteral("order-a")}, {QStringLiteral("deadline"), 1000}});
    expected.remove(kB);
    fuzz::expect(after == expected, "a write or clear of one account changed another's record");
    return 0;
}
