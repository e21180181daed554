/*
 * Checks which cookies DezSession accepts and what its header and stored texts look like. A
 * FakeClock fixes the device time that valid() reads, so the expiry rows can sit exactly on the
 * boundary.
 */
#include "kelvaro_workspace/core/base/dez_session.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace dez;

class DezSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void validity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expiresInMs");
        QTest::addColumn<bool>("valid");
        const QString secure = DezSession::kSecureCookieName;
        QTest::newRow("plain name") << DezSession::kCookieName << "abc.def" << 60000LL << true;
        QTest::newRow("secure name") << secure << "abc" << 60000LL << true;
        // The length limit is inclusive: 4096 characters pass and 4097 fail.
        QTest::newRow("4096 characters") << secure << QString(4096, u'x') << 60000LL << true;
        QTest::newRow("4097 characters") << secure << QString(4097, u'x') << 60000LL << false;
        QTest::newRow("empty value") << secure << "" << 60000LL << false;
        QTest::newRow("space") << secure << "ab c" << 60000LL << false;
        QTest::newRow("semicolon") << secure << "ab;c" << 60000LL << false;
        QTest::newRow("comma") << secure << "ab,c" << 60000LL << false;
        // The last character is U+00E9, above the upper bound 0x7E.
        QTest::newRow("non-ascii") << secure << QStringLiteral("ab\u00e9") << 60000LL << false;
        QTest::newRow("other name") << "session" << "abc" << 60000LL << false;
        // The expiry must lie strictly after the present, so a distance of 0 ms fails just as -1
        // does.
        QTest::newRow("expires now") << secure << "abc" << 0LL << false;
        QTest::newRow("expired") << secure << "abc" << -1LL << false;
    }
    void validity()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(qint64, expiresInMs);
        QFETCH(bool, valid);
        testing::FakeClock clock;
        const DezSession s{name, value, clock.now().addMSecs(expiresInMs)};
        QCOMPARE(s.valid(), valid);
    }

    void validityReadsTheClockEachTime()
    {
        testing::FakeClock clock;
        const DezSession s{DezSession::kCookieName, QStringLiteral("abc"), clock.now().addSecs(10)};
        QVERIFY(s.valid());
        // One millisecond past the 10 s lifetime; the same object must turn invalid without being
        // changed, which a cached answer would miss.
        clock.advance(10001);
        QVERIFY(!s.valid());
    }

    void headerAndStoredForm()
    {
        // 14:05 at seven hours ahead of UTC is 07:05 UTC, so the stored text shows that the expiry
        // is converted and not just printed with a Z.
        const QDateTime expires(QDate(2026, 3, 9), QTime(14, 5), QTimeZone(7 * 3600));
        const DezSession s{DezSession::kSecureCookieName, QStringLiteral("tok"), expires};
        QCOMPARE(s.header(), QStringLiteral("__Secure-better-auth.session_token=tok"));
        // Parsed back before comparing, so the test does not depend on the order of the keys.
        const QJsonObject stored = QJsonDocument::fromJson(s.encode().toUtf8()).object();
        QCOMPARE(stored.value(u"name").toString(), DezSession::kSecureCookieName);
        QCOMPARE(stored.value(u"value").toString(), QStringLiteral("tok"));
        QCOMPARE(stored.value(u"expires").toString(), QStringLiteral("2026-03-09T07:05:00.000Z"));
    }
};

DEZ_TEST_GUILESS_MAIN(DezSessionTest)
#include "dez_session_test.moc"
