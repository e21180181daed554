/*
 * Checks that an AuthSession survives being written as JSON text and read back, and that decode()
 * gives no session for a text that is too long, malformed, incomplete or expired. A typical case
 * encodes sample(), changes one thing in the text and decodes it under a fake clock, so the
 * outcome does not hang on the day the tests run. Both valid() and decode() depend on DezClock,
 * which is shared between tests and therefore reset before each one. Two tables at the end cover
 * the date and e-mail helpers by themselves.
 */
#include "kelvaro_dez_next/auth/auth_session.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {
// The fake clock's usual start. Seven days on gives the sample's expiry, 2026-03-16T00:05:00.000Z,
// which the tables below search for as literal text.
const QDateTime kStart(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC);

AuthSession sample(const QString &id = QStringLiteral("member-1"))
{
    return AuthSession{SessionCredential{QStringLiteral("__Secure-better-auth.session_token"), QStringLiteral("tok.en")},
                       AuthIdentity{id, QStringLiteral("Member@Example.com"), QStringLiteral("Dara")},
                       kStart.addDays(7)};
}

// A stored text of exactly this length: JSON white space before the closing brace pads it.
QString padded(const QString &encoded, qsizetype length)
{
    // Taking off the brace, adding length - encoded.size() spaces and putting the brace back gives
    // exactly length characters. The length asked for must not be below encoded.size(), since
    // nothing here shortens the text.
    QString text = encoded;
    text.chop(1);
    text += QString(length - encoded.size(), u' ') + u'}';
    return text;
}
} // namespace

class AuthSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { DezClock::reset(); }

    void encodesKeysInTheirOrderWithoutTheName()
    {
        QCOMPARE(sample().encode(),
                 QStringLiteral(R"({"version":1,"name":"__Secure-better-auth.session_token","value":"tok.en",)"
                                R"("owner":"member-1","email":"Member@Example.com","expires":"2026-03-16T00:05:00.000Z"})"));
    }

    void decodeGivesTheSameSessionWithoutItsName()
    {
        // decode() refuses an expired session, so the clock has to stand before the sample's
        // expiry; under the real date the test would fail once that day has passed.
        testing::FakeClock clock(kStart);
        const AuthSession original = sample();
        const auto decoded = AuthSession::decode(original.encode());
        QVERIFY(decoded);
        QCOMPARE(decoded->credential, original.credential);
        QCOMPARE(decoded->identity.id, original.identity.id);
        QCOMPARE(decoded->identity.email, original.identity.email);
        QCOMPARE(decoded->identity.name, QString());
        QCOMPARE(decoded->expires, original.expires);
        QCOMPARE(decoded->encode(), original.encode());
    }

    void storedLengthBound()
    {
        testing::FakeClock clock(kStart);
        const QString encoded = sample().encode();
        // Both texts hold the same JSON and differ by one space, so the refusal at 7001 can come
        // from the length alone.
        QVERIFY(AuthSession::decode(padded(encoded, 7000)));
        QVERIFY(!AuthSession::decode(padded(encoded, 7001)));
    }

    void memberIdBounds_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("read");
        QTest::newRow("empty") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("128") << 128 << true;
        QTest::newRow("129") << 129 << false;
    }
    void memberIdBounds()
    {
        QFETCH(int, length);
        QFETCH(bool, read);
        testing::FakeClock clock(kStart);
        QCOMPARE(bool(AuthSession::decode(sample(QString(length, u'm')).encode())), read);
    }

    void doubtfulStoredTextsReadAsNoSession_data()
    {
        QTest::addColumn<QString>("text");
        const QString good = sample().encode();
        // Works on a fresh copy of the good text. If the searched part were not found, the copy
        // would stay good, decode() would accept it and the row would fail, so a change in the
        // encoded form shows up here.
        auto with = [&](const QString &from, const QString &to) { return QString(good).replace(from, to); };
        QTest::newRow("not JSON") << QStringLiteral("signed in");
        QTest::newRow("a list") << QStringLiteral("[1]");
        QTest::newRow("version 2") << with(QStringLiteral(R"("version":1)"), QStringLiteral(R"("version":2)"));
        QTest::newRow("version as text") << with(QStringLiteral(R"("version":1)"), QStringLiteral(R"("version":"1")"));
        // The comma goes with the key, so the text stays valid JSON and the missing version is the
        // one thing wrong.
        QTest::newRow("no version") << with(QStringLiteral(R"("version":1,)"), QString());
        QTest::newRow("value a number") << with(QStringLiteral(R"("value":"tok.en")"), QStringLiteral(R"("value":7)"));
        QTest::newRow("unknown cookie") << with(QStringLiteral("__Secure-better-auth.session_token"), QStringLiteral("sid"));
        QTest::newRow("expiry unreadable")
            << with(QStringLiteral("2026-03-16T00:05:00.000Z"), QStringLiteral("next week"));
        QTest::newRow("invalid e-mail") << with(QStringLiteral("Member@Example.com"), QStringLiteral("member"));
        // The expiry equals the clock's time to the millisecond: a session that ends now counts as
        // over.
        QTest::newRow("expired") << with(QStringLiteral("2026-03-16T00:05:00.000Z"), QStringLiteral("2026-03-09T00:05:00.000Z"));
    }
    void doubtfulStoredTextsReadAsNoSession()
    {
        QFETCH(QString, text);
        testing::FakeClock clock(kStart);
        QVERIFY(!AuthSession::decode(text));
    }

    void noTextIsNoSession() { QVERIFY(!AuthSession::decode(std::nullopt)); }

    void validityFollowsTheServerClock()
    {
        // The device clock is a day behind; the server's Date header says the session is over.
        testing::FakeClock clock(kStart.addDays(6));
        // The fake clock reads 15 March 00:05 and the session ends on 16 March. After observe()
        // hears of 17 March both valid() and decode() refuse it, although the fake clock has not
        // been moved.
        const AuthSession session = sample();
        QVERIFY(session.valid());
        DezClock::observe(QStringLiteral("Tue, 17 Mar 2026 00:05:00 GMT"), clock.now());
        QVERIFY(!session.valid());
        QVERIFY(!AuthSession::decode(session.encode()));
    }

    void readsTheServersExpiryForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime t(QDate(2026, 3, 16), QTime(0, 5, 1, 250), Qt::UTC);
        QTest::newRow("milliseconds Z") << QStringLiteral("2026-03-16T00:05:01.250Z") << t;
        // Digits past the milliseconds are cut, not rounded: .250999 gives 250 ms.
        QTest::newRow("microseconds Z") << QStringLiteral("2026-03-16T00:05:01.250999Z") << t;
        // 07:05 at +07:00 is 00:05 UTC, the same instant.
        QTest::newRow("offset") << QStringLiteral("2026-03-16T07:05:01.250+07:00") << t;
        QTest::newRow("no fraction") << QStringLiteral("2026-03-16T00:05:01Z") << t.addMSecs(-250);
        QTest::newRow("space separator") << QStringLiteral("2026-03-16 00:05:01.25Z") << t;
        // An invalid QDateTime stands for a text that must not be parsed.
        QTest::newRow("no such day") << QStringLiteral("2026-02-30T00:05:01Z") << QDateTime();
        QTest::newRow("trailing text") << QStringLiteral("2026-03-16T00:05:01Z tomorrow") << QDateTime();
        QTest::newRow("date only") << QStringLiteral("2026-03-16") << QDateTime();
    }
    void readsTheServersExpiryForms()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = parseIsoDateTime(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    void emailTest_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("member@example.com") << true;
        // The domain with its @ has 12 characters, so 242 + 12 = 254 is the longest address
        // accepted.
        QTest::newRow("254 characters") << QString(242, u'a') + QStringLiteral("@example.com") << true;
        QTest::newRow("255 characters") << QString(243, u'a') + QStringLiteral("@example.com") << false;
        QTest::newRow("no dot after @") << QStringLiteral("member@example") << false;
        QTest::newRow("two @") << QStringLiteral("a@b@example.com") << false;
        QTest::newRow("inner space") << QStringLiteral("mem ber@example.com") << false;
        // A regular expression that ends in $ can match before a final line break; this row makes
        // sure that such an address is still refused.
        QTest::newRow("trailing line break") << QStringLiteral("member@example.com\n") << false;
        QTest::newRow("no-break space") << QStringLiteral("member@example.com\u00a0x") << false;
        QTest::newRow("nothing before @") << QStringLiteral("@example.com") << false;
    }
    void emailTest()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(validEmail(email), valid);
    }
};

DEZ_TEST_GUILESS_MAIN(AuthSessionTest)
#include "auth_session_test.moc"
