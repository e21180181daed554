/*
 * Checks which texts DezOrigin takes as a server origin and how it reads that origin from the
 * environment. Table rows feed one slot that parses each text and compares the outcome with an
 * expected origin, an empty one standing for a refusal. The other slot changes the process
 * environment step by step, so its statements depend on their order.
 */
#include "platform/dez_origin.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

class DezOriginTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest finds this table by the _data suffix and runs acceptedOrigins once per row, so the two
    // must be renamed together.
    void acceptedOrigins_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("origin");
        QTest::newRow("https") << "https://dez.example.com" << "https://dez.example.com";
        QTest::newRow("https with port") << "https://dez.example.com:8443" << "https://dez.example.com:8443";
        QTest::newRow("trailing slash") << "https://dez.example.com/" << "https://dez.example.com";
        QTest::newRow("http loopback") << "http://127.0.0.1:4100" << "http://127.0.0.1:4100";
        QTest::newRow("http localhost") << "http://localhost:4100" << "http://localhost:4100";
        QTest::newRow("http ipv6 loopback") << "http://[::1]:4100" << "http://[::1]:4100";
        QTest::newRow("http other host") << "http://dez.example.com" << "";
        QTest::newRow("http private address") << "http://192.168.1.5" << "";
        QTest::newRow("with path") << "https://dez.example.com/api" << "";
        QTest::newRow("with query") << "https://dez.example.com?x=1" << "";
        QTest::newRow("with user") << "https://me@dez.example.com" << "";
        QTest::newRow("other scheme") << "ftp://dez.example.com" << "";
        QTest::newRow("no host") << "https://" << "";
        QTest::newRow("not an address") << "dez" << "";
    }
    void acceptedOrigins()
    {
        QFETCH(QString, text);
        QFETCH(QString, origin);
        const auto parsed = DezOrigin::parse(text);
        // None becomes an empty string here, which is what the refused rows expect.
        QCOMPARE(parsed.value_or(QString()), origin);
    }

    void environmentSetting()
    {
        QString sentence;
        // A value inherited from the shell would otherwise take the place of the default.
        qunsetenv("KELVARO_DEZ_ORIGIN");
        QCOMPARE(DezOrigin::fromEnvironment(&sentence).value_or(QString()), DezOrigin::kDefault);
        qputenv("KELVARO_DEZ_ORIGIN", "http://example.com");
        QVERIFY(!DezOrigin::fromEnvironment(&sentence));
        QCOMPARE(sentence, DezOrigin::kBadSetting);
        // This value stays in the environment when the slot ends, so a slot added below must set
        // its own.
        qputenv("KELVARO_DEZ_ORIGIN", "http://127.0.0.1:9");
        QCOMPARE(DezOrigin::fromEnvironment(&sentence).value_or(QString()), QStringLiteral("http://127.0.0.1:9"));
    }
};

DEZ_TEST_GUILESS_MAIN(DezOriginTest)
#include "dez_origin_test.moc"
