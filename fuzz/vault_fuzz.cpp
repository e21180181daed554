// What the secure store hands back: the stored sign-in session through its vault, and the device
// preferences entry, read, changed and written back. The input is the stored text of both.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/secure_session_vault.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "platform/secure_store.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QCoreApplication>

using namespace dez;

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
    const QString stored = QString::fromUtf8(fuzz::bytes(data, size));
    auto store = std::make_shared<MemorySecureStore>();
    testing::runTask(store->write(SecureSessionVault::kSessionKey, stored));
    testing::runTask(store->write(SecureDevicePreferences::kKey, stored));

    const SecureSessionVault vault(SecureSessionVault::kSessionKey, *store);
    (void)AuthSession::decode(testing::runTask(vault.read()));

    SecureDevicePreferences preferences(store);
    QJsonObject read;
    try {
        read = testing::runTask(preferences.read());
    } catch (const FormatError &) {
        return 0; // not JSON: the entry is left as it is
    }
    // A change of one member's key must keep everything else that was stored.
    const QJsonObject before = object(read.value(QStringLiteral("member-1")));
    QJsonObject after = before;
    after.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    const QJsonObject merged = mergePreferenceChanges(read, QJsonObject{{QStringLiteral("member-1"), before}},
                                                      QJsonObject{{QStringLiteral("member-1"), after}});
    testing::runTask(preferences.write(merged));
    const QJsonObject back = testing::runTask(preferences.read());
    if (!sameJson(back, merged))
        std::fprintf(stderr, "written: %s\nread:    %s\n", stableJson(merged).constData(), stableJson(back).constData());
    fuzz::expect(sameJson(back, merged), "device preferences do not read back as written");
    for (auto it = read.begin(); it != read.end(); ++it) {
        if (it.key() != u"member-1")
            fuzz::expect(sameJson(back.value(it.key()), it.value()), "a change of one member lost another's preferences");
    }
    return 0;
}
