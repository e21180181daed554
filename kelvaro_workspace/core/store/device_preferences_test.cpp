/*
 * Runs SecureDevicePreferences on an in-memory secure store and checks how stored text becomes an
 * object, that a write replaces the whole entry, and which exception a failure brings. runTask()
 * drives each coroutine to its end and hands on its result or exception.
 */
#include "kelvaro_workspace/core/store/device_preferences.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "platform/secure_store.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

class DevicePreferencesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A row without a value stands for an entry never written. Lists, numbers and texts are valid
    // JSON, so they read as empty preferences and not as failures.
    void storedTextReads_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("never stored") << std::optional<QString>() << QJsonObject();
        QTest::newRow("a list") << std::optional<QString>(QStringLiteral("[1,2]")) << QJsonObject();
        QTest::newRow("a number") << std::optional<QString>(QStringLiteral("12")) << QJsonObject();
        QTest::newRow("a text") << std::optional<QString>(QStringLiteral("\"dark\"")) << QJsonObject();
        QTest::newRow("an object with unknown keys")
            << std::optional<QString>(QStringLiteral("{\"dark\":true,\"later\":{\"a\":1}}"))
            << QJsonObject{{QStringLiteral("dark"), true}, {QStringLiteral("later"), QJsonObject{{QStringLiteral("a"), 1}}}};
        // Qt writes U+FEFF as it is; a key or text that begins with one must read back with it.
        QTest::newRow("a key and a text that begin with U+FEFF")
            << std::optional<QString>(QStringLiteral("{\"\uFEFFm1\":{\"note\":\"\uFEFFkept\"},\"m1\":{}}"))
            << QJsonObject{{QStringLiteral("\uFEFFm1"), QJsonObject{{QStringLiteral("note"), QStringLiteral("\uFEFFkept")}}},
                           {QStringLiteral("m1"), QJsonObject()}};
        // Outside the object a leading U+FEFF is skipped as a mark; inside a quoted key or text,
        // as in the row above, it is data.
        QTest::newRow("a byte order mark before the object")
            << std::optional<QString>(QStringLiteral("\uFEFF{\"dark\":true}")) << QJsonObject{{QStringLiteral("dark"), true}};
    }
    void storedTextReads()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QJsonObject, expected);
        auto store = std::make_shared<MemorySecureStore>();
        // Written through the store itself, because write() takes an object and could not produce
        // the lists and bare values of the table.
        if (stored)
            runTask(store->write(SecureDevicePreferences::kKey, *stored));
        SecureDevicePreferences preferences(store);
        QCOMPARE(runTask(preferences.read()), expected);
    }

    void writesTheWholeObjectUnderOneKey()
    {
        auto store = std::make_shared<MemorySecureStore>();
        SecureDevicePreferences preferences(store);
        runTask(preferences.write(QJsonObject{{QStringLiteral("dark"), true}, {QStringLiteral("sounds"), false}}));
        // Shares no key with the first object, so the read below would show dark or sounds if
        // write() merged.
        runTask(preferences.write(QJsonObject{{QStringLiteral("glassLevel"), 2}}));
        // The key is spelled out on purpose of the check: with another constant, entries already
        // stored on a device would no longer be found.
        QCOMPARE(store->entries().keys(), QStringList{QStringLiteral("kelvaro.dez.appearance.v1")});
        QCOMPARE(runTask(preferences.read()), (QJsonObject{{QStringLiteral("glassLevel"), 2}}));
    }

    void brokenTextAndStoreFailuresReachTheCaller()
    {
        auto store = std::make_shared<MemorySecureStore>();
        SecureDevicePreferences preferences(store);
        for (const QString &broken : {QStringLiteral("{\"dark\":"), QStringLiteral("1,2"), QStringLiteral("")}) {
            runTask(store->write(SecureDevicePreferences::kKey, broken));
            QVERIFY_THROWS_EXCEPTION(FormatError, runTask(preferences.read()));
        }
        // Broken text is still stored at this point. Getting SecureStoreError and not FormatError
        // shows that the store's own failure comes through before any decoding.
        store->setFailing(true);
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, runTask(preferences.read()));
        QVERIFY_THROWS_EXCEPTION(SecureStoreError, runTask(preferences.write(QJsonObject())));
    }
};

DEZ_TEST_GUILESS_MAIN(DevicePreferencesTest)
#include "device_preferences_test.moc"
