#include "kelvaro_dez_next/auth/session_credential.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {
const QString kSecure = QStringLiteral("__Secure-better-auth.session_token");
const QString kPlain = QStringLiteral("better-auth.session_token");
const QString kNone = QStringLiteral("<none>");
const QString kRefused = QStringLiteral("<refused>");

// The accepted value, kNone or kRefused.
QString outcome(const std::optional<QString> &setCookie)
{
    ResponseHeaders headers{{QStringLiteral("content-type"), QStringLiteral("application/json")}};
    if (setCookie)
        headers.insert(QStringLiteral("set-cookie"), *setCookie);
    try {
        const auto credential = SessionCredential::fromHeaders(headers);
        return credential ? credential->name + u'=' + credential->value : kNone;
    } catch (const FormatError &e) {
        return e.sentence() == u"Invalid session cookie" ? kRefused : e.sentence();
    }
}
} // namespace

class SessionCredentialTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        DezOrigin::set(QStringLiteral("https://dez.kelvaro.com"));
    }

    void validity_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("secure name") << kSecure << QStringLiteral("abc.DEF_123") << true;
        QTest::newRow("plain name") << kPlain << QStringLiteral("abc") << true;
        QTest::newRow("4096 printable characters") << kPlain << QString(4096, u'~') << true;
        QTest::newRow("4097 characters") << kPlain << QString(4097, u'a') << false;
        QTest::newRow("empty value") << kPlain << QString() << false;
        QTest::newRow("space") << kPlain << QStringLiteral("a b") << false;
        QTest::newRow("semicolon") << kPlain << QStringLiteral("a;b") << false;
        QTest::newRow("comma") << kPlain << QStringLiteral("a,b") << false;
        QTest::newRow("not ASCII") << kPlain << QStringLiteral("a\u00e9") << false;
        QTest::newRow("line break") << kPlain << QStringLiteral("a\nb") << false;
        QTest::newRow("other cookie name") << QStringLiteral("session") << QStringLiteral("abc") << false;
        QTest::newRow("name in other case") << QStringLiteral("Better-Auth.Session_Token") << QStringLiteral("abc")
                                            << false;
    }
    void validity()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, valid);
        const SessionCredential credential{name, value};
        QCOMPARE(credential.valid(), valid);
        QCOMPARE(credential.header(), name + u'=' + value);
    }

    void setCookieAcceptance_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("expected");
        const QString ok = QStringLiteral("; Path=/; HttpOnly; Secure");
        QTest::newRow("secure cookie") << kSecure + QStringLiteral("=abc.def; Path=/; HttpOnly; Secure; SameSite=Lax")
                                       << kSecure + QStringLiteral("=abc.def");
        QTest::newRow("plain cookie, attributes in lower case")
            << kPlain + QStringLiteral("=abc; path=/; secure; httponly") << kPlain + QStringLiteral("=abc");
        QTest::newRow("beside another cookie with an Expires date")
            << QStringLiteral("theme=dark; Expires=Wed, 09 Jun 2027 10:18:14 GMT; Path=/, ") + kSecure
                   + QStringLiteral("=abc; Path=/; HttpOnly; Secure; Expires=Wed, 10 Mar 2027 00:00:00 GMT")
            << kSecure + QStringLiteral("=abc");
        QTest::newRow("only other cookies") << QStringLiteral("theme=dark; Path=/, lang=en") << kNone;
        QTest::newRow("both session cookies")
            << kSecure + QStringLiteral("=abc") + ok + QStringLiteral(", ") + kPlain + QStringLiteral("=def") + ok
            << kRefused;
        QTest::newRow("the same session cookie twice")
            << kPlain + QStringLiteral("=abc") + ok + QStringLiteral(",") + kPlain + QStringLiteral("=abc") + ok
            << kRefused;
        QTest::newRow("a good and a cleared one")
            << kPlain + QStringLiteral("=abc") + ok + QStringLiteral(", ") + kSecure
                   + QStringLiteral("=; Path=/; HttpOnly; Secure; Max-Age=0")
            << kRefused;
        QTest::newRow("no Path") << kPlain + QStringLiteral("=abc; HttpOnly; Secure") << kRefused;
        QTest::newRow("Path /api") << kPlain + QStringLiteral("=abc; Path=/api; HttpOnly; Secure") << kRefused;
        QTest::newRow("no HttpOnly") << kPlain + QStringLiteral("=abc; Path=/; Secure") << kRefused;
        QTest::newRow("no Secure") << kPlain + QStringLiteral("=abc; Path=/; HttpOnly") << kRefused;
        QTest::newRow("other domain") << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Domain=kelvaro.evil")
                                      << kRefused;
        QTest::newRow("parent domain") << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Domain=kelvaro.com")
                                       << kRefused;
        QTest::newRow("own host, upper case, leading dot")
            << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Domain=.DEZ.KELVARO.COM")
            << kPlain + QStringLiteral("=abc");
        QTest::newRow("Max-Age 1") << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Max-Age=1")
                                   << kPlain + QStringLiteral("=abc");
        QTest::newRow("Max-Age 0") << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Max-Age=0") << kRefused;
        QTest::newRow("Max-Age not a number") << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Max-Age=soon")
                                              << kRefused;
        QTest::newRow("Expires in the past")
            << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Expires=Sun, 08 Mar 2026 00:00:00 GMT")
            << kRefused;
        QTest::newRow("Expires unreadable") << kPlain + QStringLiteral("=abc") + ok + QStringLiteral("; Expires=later")
                                            << kRefused;
        QTest::newRow("empty value") << kPlain + QStringLiteral("=") + ok << kRefused;
        // Without "=" the name runs to the first "=" of an attribute: no session cookie is set.
        QTest::newRow("no equals sign") << kPlain + ok << kNone;
        QTest::newRow("bare name") << kPlain << kRefused;
        QTest::newRow("value too long") << kPlain + u'=' + QString(4097, u'a') + ok << kRefused;
    }
    void setCookieAcceptance()
    {
        QFETCH(QString, header);
        QFETCH(QString, expected);
        testing::FakeClock clock; // 2026-03-09 00:05 UTC
        QCOMPARE(outcome(header), expected);
    }

    void noSetCookieHeaderGivesNone() { QCOMPARE(outcome(std::nullopt), kNone); }

    void expiresIsJudgedByTheServerClock()
    {
        testing::FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC));
        const QString header = kPlain + QStringLiteral("=abc; Path=/; HttpOnly; Secure; Expires=Mon, 09 Mar 2026 00:06:00 GMT");
        QCOMPARE(outcome(header), kPlain + QStringLiteral("=abc"));
        // The server is two minutes ahead: by its clock the cookie has already expired.
        DezClock::observe(QStringLiteral("Mon, 09 Mar 2026 00:07:00 GMT"), clock.now());
        QCOMPARE(outcome(header), kRefused);
    }
};

DEZ_TEST_GUILESS_MAIN(SessionCredentialTest)
#include "session_credential_test.moc"
