/*
 * Checks which signed update feeds verifyUpdateFeed accepts and which platform entries releaseFor
 * hands on as a release. The table-driven tests start from valid data, apply the change their row
 * names and compare the sentence of the resulting failure, where an empty sentence stands for
 * success. Feeds are built and signed on the spot with times taken from FakeClock, so a row
 * depends on its offsets and not on the day it runs. Release entries skip the envelope and go
 * straight to releaseFor, with addresses measured against the origin that initTestCase sets.
 */
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/updates/update_feed.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/update_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// Qt Test pairs a slot with the slot of the same name plus _data: the _data slot fills a table and
// the other runs once for each row of it. A value streamed into a row must have exactly the type
// of its column, which is why plain numbers are cast to qint64.
class UpdateFeedTest : public QObject {
    Q_OBJECT

private:
    // Turns the outcome of a call into text that a table can hold: the sentence of a FormatError,
    // or an empty string when nothing was thrown. Other exceptions are not caught here, so they
    // cannot pass for a wrong sentence.
    static QString failureOf(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const FormatError &e) {
            return e.sentence();
        }
        return {};
    }

private Q_SLOTS:
    // Runs once before the other slots. releaseFor takes no origin as a parameter, so the release
    // rows rely on this one being in place.
    void initTestCase() { DezOrigin::set(QStringLiteral("https://dez.kelvaro.com")); }

    // Unpadded base64 needs 43 characters for 32 bytes: 43 times 6 is 258 bits, of which 256 carry
    // the key. Checking both lengths catches a constant that was cut short or padded.
    void builtInKeyIsThirtyTwoBytes()
    {
        const auto key = decodeBase64Url(QString::fromLatin1(kUpdateSigningKey));
        QVERIFY(key);
        QCOMPARE(key->size(), 32);
        QCOMPARE(qstrlen(kUpdateSigningKey), size_t(43));
    }

    void feedRules_data()
    {
        QTest::addColumn<qint64>("issuedOffsetMs"); // from now
        QTest::addColumn<qint64>("spanMs");         // expiresAt - issuedAt
        QTest::addColumn<QJsonValue>("revision");
        QTest::addColumn<QString>("failure");
        const QString dates = QStringLiteral("Update feed expired or has invalid dates");
        const qint64 day = 86400000;
        QTest::newRow("fresh") << qint64(-60000) << day << QJsonValue(3) << QString();
        // An issue time slightly ahead of the clock is accepted: 240000 ms passes and 360000 ms
        // does not, so the limit lies between these two rows.
        QTest::newRow("issued 4 minutes ahead") << qint64(240000) << day << QJsonValue(3) << QString();
        QTest::newRow("issued 6 minutes ahead") << qint64(360000) << day << QJsonValue(3) << dates;
        // The longest span is inclusive at 90 days. In milliseconds that is 7776000000, more than
        // 32 bits hold, so day has to stay a qint64.
        QTest::newRow("exactly 90 days") << qint64(-60000) << 90 * day << QJsonValue(3) << QString();
        QTest::newRow("91 days") << qint64(-60000) << 91 * day << QJsonValue(3) << dates;
        // Issued two days ago for one day, so it ran out a day ago. In the next row issue time
        // plus span is exactly now, which already counts as expired.
        QTest::newRow("expired") << -2 * day << day << QJsonValue(3) << dates;
        QTest::newRow("expires now") << -day << day << QJsonValue(3) << dates;
        QTest::newRow("revision 0") << qint64(-60000) << day << QJsonValue(0) << dates;
        // Undefined stands for a payload that lacks the key altogether. It fails with the same
        // sentence as bad dates.
        QTest::newRow("revision missing") << qint64(-60000) << day << QJsonValue(QJsonValue::Undefined) << dates;
        // A fraction is not refused but cut: 2.7 passes and feedRevision has to give 2.
        QTest::newRow("fractional revision") << qint64(-60000) << day << QJsonValue(2.7) << QString();
    }

    void feedRules()
    {
        QFETCH(qint64, issuedOffsetMs);
        QFETCH(qint64, spanMs);
        QFETCH(QJsonValue, revision);
        QFETCH(QString, failure);
        FakeClock clock;
        UpdateSigner signer;
        QJsonObject payload = updatePayload(clock.nowMillis(), 1, {});
        payload.insert(QStringLiteral("issuedAt"), clock.nowMillis() + issuedOffsetMs);
        payload.insert(QStringLiteral("expiresAt"), clock.nowMillis() + issuedOffsetMs + spanMs);
        // Taken out first, so that the row with the undefined revision really signs a payload
        // without the key.
        payload.remove(QStringLiteral("revision"));
        if (!revision.isUndefined())
            payload.insert(QStringLiteral("revision"), revision);
        QJsonObject verified;
        // QCOMPARE leaves the function when the sentences differ, so verified is read below only
        // after a call that ended as the row expects.
        QCOMPARE(failureOf([&] { verified = verifyUpdateFeed(signer.envelope(payload)); }), failure);
        if (failure.isEmpty()) {
            // What comes back has to equal what was signed, with no key added, dropped or changed.
            QCOMPARE(verified, payload);
            QCOMPARE(feedRevision(verified), qint64(revision.toDouble()));
        }
    }

    void envelopeRules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("failure");
        const QString signature = QStringLiteral("Update signature did not match Dez");
        const QString invalid = QStringLiteral("Invalid update feed");
        QTest::newRow("as signed") << QString() << QString();
        QTest::newRow("padded texts") << QStringLiteral("pad") << QString();
        QTest::newRow("other key") << QStringLiteral("other key") << signature;
        QTest::newRow("payload changed after signing") << QStringLiteral("tamper") << signature;
        QTest::newRow("signature cut short") << QStringLiteral("short signature") << signature;
        QTest::newRow("no signature") << QStringLiteral("no signature") << signature;
        QTest::newRow("schema 2") << QStringLiteral("schema 2") << invalid;
        // The schema has to be a JSON number; a digit given as text is refused, not converted.
        QTest::newRow("schema as text") << QStringLiteral("schema text") << invalid;
        QTest::newRow("payload not base64") << QStringLiteral("not base64") << invalid;
        QTest::newRow("payload over 65536 bytes") << QStringLiteral("long") << invalid;
        // The signature over these bytes is good, so the envelope passes. The refusal comes from
        // the dates, which an array cannot hold.
        QTest::newRow("payload not an object") << QStringLiteral("array") << QStringLiteral("Update feed expired or has invalid dates");
    }

    void envelopeRules()
    {
        QFETCH(QString, change);
        QFETCH(QString, failure);
        FakeClock clock;
        UpdateSigner other(false);
        UpdateSigner signer;
        const QJsonObject payload = updatePayload(clock.nowMillis(), 1, {});
        QJsonObject envelope = signer.envelope(payload);
        if (change == u"pad") {
            // This encoding keeps the trailing equals signs where the length calls for them. The
            // text may differ from the signer's but decodes to the same bytes, so the signature
            // made earlier still has to match.
            envelope[QStringLiteral("payload")] = QString::fromLatin1(QJsonDocument(payload).toJson(QJsonDocument::Compact).toBase64(QByteArray::Base64UrlEncoding));
            envelope[QStringLiteral("signature")] = QString(envelope[QStringLiteral("signature")].toString() + QStringLiteral("=="));
        } else if (change == u"other key") {
            envelope = other.envelope(payload);
        } else if (change == u"tamper") {
            // The payload is encoded anew with another revision while the signature stays that of
            // the old bytes.
            QJsonObject changed = payload;
            changed[QStringLiteral("revision")] = 99;
            envelope[QStringLiteral("payload")] = base64Url(QJsonDocument(changed).toJson(QJsonDocument::Compact));
        } else if (change == u"short signature") {
            // 80 base64 characters still decode without error, to 60 bytes, so the row tests the
            // length of the signature and not its alphabet.
            envelope[QStringLiteral("signature")] = envelope[QStringLiteral("signature")].toString().left(80);
        } else if (change == u"no signature") {
            envelope.remove(QStringLiteral("signature"));
        } else if (change == u"schema 2") {
            envelope[QStringLiteral("schema")] = 2;
        } else if (change == u"schema text") {
            envelope[QStringLiteral("schema")] = QStringLiteral("1");
        } else if (change == u"not base64") {
            // The dollar and exclamation signs lie outside the base64url alphabet.
            envelope[QStringLiteral("payload")] = QStringLiteral("a$b!");
        } else if (change == u"long") {
            // The padding alone has 65536 characters, so the JSON around it takes the payload over
            // the limit. It is signed as a whole, which leaves the size as the only thing wrong.
            QJsonObject big = payload;
            big[QStringLiteral("padding")] = QString(65536, u'x');
            envelope = signer.envelope(big);
        } else if (change == u"array") {
            envelope = signer.envelopeOver(QByteArrayLiteral("[1,2]"));
        }
        QCOMPARE(failureOf([&] { verifyUpdateFeed(envelope); }), failure);
    }

    void releaseSelection_data()
    {
        QTest::addColumn<QJsonObject>("changes"); // keys replaced in a valid entry; null removes
        QTest::addColumn<qint64>("installedBuild");
        // Whether a release comes back. It is compared only in rows without a failure; in the
        // others it has no effect.
        QTest::addColumn<bool>("counts");
        QTest::addColumn<QString>("failure");
        const QString address = QStringLiteral("Invalid update address");
        const QString metadata = QStringLiteral("Invalid installer metadata");
        const QString origin = QStringLiteral("https://dez.kelvaro.com");
        auto url = [&](const QString &rest) { return QJsonObject{{QStringLiteral("url"), rest}}; };
        // The notes at both limits at once, 12 of them with 500 characters each. The array below
        // is a copy with one more, so only the number of notes is exceeded there.
        QJsonArray twelve;
        for (int i = 0; i < 12; ++i)
            twelve.append(QString(500, u'n'));
        QJsonArray thirteen = twelve;
        thirteen.append(QStringLiteral("one more"));

        QTest::newRow("newer") << QJsonObject() << qint64(40) << true << QString();
        // The entry has build 41, which is already installed. Its bad version must go unreported,
        // which pins the order: builds are compared before the rest of the entry is checked.
        QTest::newRow("same build is no release, unchecked")
            << QJsonObject{{QStringLiteral("version"), QStringLiteral("bad")}} << qint64(41) << false << QString();
        QTest::newRow("available as text") << QJsonObject{{QStringLiteral("available"), QStringLiteral("true")}} << qint64(40) << false << QString();
        // Even against an installed build of 0 an entry without a build is no release, and no
        // failure either.
        QTest::newRow("build missing") << QJsonObject{{QStringLiteral("build"), QJsonValue::Null}} << qint64(0) << false << QString();
        QTest::newRow("version with two parts") << QJsonObject{{QStringLiteral("version"), QStringLiteral("2.4")}} << qint64(40) << true << QStringLiteral("Invalid release version");
        // In a regular expression a closing dollar sign also matches before a final line break.
        // This row and the digest row like it fail when a pattern is anchored that way.
        QTest::newRow("version with a trailing line break") << QJsonObject{{QStringLiteral("version"), QStringLiteral("2.4.1\n")}} << qint64(40) << true << QStringLiteral("Invalid release version");
        QTest::newRow("version as number") << QJsonObject{{QStringLiteral("version"), 2}} << qint64(40) << true << QStringLiteral("Invalid release version");
        QTest::newRow("12 notes of 500") << QJsonObject{{QStringLiteral("notes"), twelve}} << qint64(40) << true << QString();
        QTest::newRow("13 notes") << QJsonObject{{QStringLiteral("notes"), thirteen}} << qint64(40) << true << QStringLiteral("Invalid release notes");
        QTest::newRow("note of 501") << QJsonObject{{QStringLiteral("notes"), QJsonArray{QString(501, u'n')}}} << qint64(40) << true << QStringLiteral("Invalid release notes");
        QTest::newRow("note not text") << QJsonObject{{QStringLiteral("notes"), QJsonArray{7}}} << qint64(40) << true << QStringLiteral("Invalid release notes");
        // The null removes the key, so this shows that notes are optional.
        QTest::newRow("notes null") << QJsonObject{{QStringLiteral("notes"), QJsonValue::Null}} << qint64(40) << true << QString();
        // A wrong scheme, a fragment or user information is reported as a bad address. An address
        // that passes those checks but has a query or points to the wrong place is reported as bad
        // metadata.
        QTest::newRow("http") << url(QStringLiteral("http://dez.kelvaro.com/downloads/a.exe")) << qint64(40) << true << address;
        QTest::newRow("fragment") << url(origin + QStringLiteral("/downloads/a.exe#x")) << qint64(40) << true << address;
        QTest::newRow("user information") << url(QStringLiteral("https://me@dez.kelvaro.com/downloads/a.exe")) << qint64(40) << true << address;
        QTest::newRow("query") << url(origin + QStringLiteral("/downloads/a.exe?x=1")) << qint64(40) << true << metadata;
        QTest::newRow("other host") << url(QStringLiteral("https://evil.example/downloads/a.exe")) << qint64(40) << true << metadata;
        QTest::newRow("other port") << url(QStringLiteral("https://dez.kelvaro.com:8443/downloads/a.exe")) << qint64(40) << true << metadata;
        // 443 is the default port of https, so this has to count as the same origin although the
        // text differs.
        QTest::newRow("explicit default port") << url(QStringLiteral("https://dez.kelvaro.com:443/downloads/a.exe")) << qint64(40) << true << QString();
        QTest::newRow("outside downloads") << url(origin + QStringLiteral("/files/a.exe")) << qint64(40) << true << metadata;
        QTest::newRow("not an exe") << url(origin + QStringLiteral("/downloads/a.msi")) << qint64(40) << true << metadata;
        QTest::newRow("dot segment") << url(origin + QStringLiteral("/downloads/../a.exe")) << qint64(40) << true << metadata;
        // The file name has to be judged after percent-decoding: %2F becomes a slash here, which
        // would turn one name into a path that climbs two folders. The rows with %5C, %2E and %00
        // rest on the same rule.
        QTest::newRow("encoded slash") << url(origin + QStringLiteral("/downloads/..%2F..%2Fa.exe")) << qint64(40) << true << metadata;
        QTest::newRow("encoded backslash") << url(origin + QStringLiteral("/downloads/x%5Ca.exe")) << qint64(40) << true << metadata;
        QTest::newRow("leading dot") << url(origin + QStringLiteral("/downloads/.a.exe")) << qint64(40) << true << metadata;
        QTest::newRow("encoded leading dot") << url(origin + QStringLiteral("/downloads/%2Ea.exe")) << qint64(40) << true << metadata;
        QTest::newRow("control character") << url(origin + QStringLiteral("/downloads/a%00.exe")) << qint64(40) << true << metadata;
        // The encoded character is U+202E, which shows the text after it reversed: the name would
        // be displayed as setupexe.pdf although it ends in .exe.
        QTest::newRow("right-to-left override") << url(origin + QStringLiteral("/downloads/setup%E2%80%AEfdp.exe")) << qint64(40) << true << metadata;
        QTest::newRow("zero-width space") << url(origin + QStringLiteral("/downloads/Kelvaro%E2%80%8BDez.exe")) << qint64(40) << true << metadata;
        // 251 letters and the 4 characters of .exe make 255, the longest name accepted. One letter
        // more is refused.
        QTest::newRow("name of 255 bytes") << url(origin + QStringLiteral("/downloads/") + QString(251, u'k') + QStringLiteral(".exe")) << qint64(40) << true << QString();
        QTest::newRow("name of 256 bytes") << url(origin + QStringLiteral("/downloads/") + QString(252, u'k') + QStringLiteral(".exe")) << qint64(40) << true << metadata;
        QTest::newRow("encoded space is fine") << url(origin + QStringLiteral("/downloads/Kelvaro%20Dez.exe")) << qint64(40) << true << QString();
        QTest::newRow("upper-case digest") << QJsonObject{{QStringLiteral("sha256"), QString(64, u'A')}} << qint64(40) << true << metadata;
        QTest::newRow("digest with a trailing line break") << QJsonObject{{QStringLiteral("sha256"), QString(QString(64, u'a') + u'\n')}} << qint64(40) << true << metadata;
        // 160 times 1024 times 1024 is 167772160, and this limit is inclusive.
        QTest::newRow("160 MiB") << QJsonObject{{QStringLiteral("bytes"), 167772160}} << qint64(40) << true << QString();
        QTest::newRow("160 MiB and one byte") << QJsonObject{{QStringLiteral("bytes"), 167772161}} << qint64(40) << true << metadata;
        QTest::newRow("no size") << QJsonObject{{QStringLiteral("bytes"), 0}} << qint64(40) << true << metadata;
    }

    void releaseSelection()
    {
        QFETCH(QJsonObject, changes);
        QFETCH(qint64, installedBuild);
        QFETCH(bool, counts);
        QFETCH(QString, failure);
        QJsonObject entry = windowsRelease(QStringLiteral("https://dez.kelvaro.com"), 41, QByteArrayLiteral("installer"));
        // Lays the row's changes over a valid entry of build 41. A null removes its key instead of
        // being stored, so a row can test a missing key but not a null value.
        for (auto it = changes.begin(); it != changes.end(); ++it) {
            if (it.value().isNull())
                entry.remove(it.key());
            else
                entry.insert(it.key(), it.value());
        }
        // The entry for mac is text and not an object. It must not disturb the choice for windows.
        const QJsonObject payload{{QStringLiteral("platforms"), QJsonObject{{QStringLiteral("windows"), entry},
                                                                            {QStringLiteral("mac"), QStringLiteral("ignored")}}}};
        std::optional<QJsonObject> release;
        QCOMPARE(failureOf([&] { release = releaseFor(payload, QStringLiteral("windows"), installedBuild); }), failure);
        if (failure.isEmpty()) {
            // No failure still leaves two outcomes, a release or none. A release has to be the
            // entry as it was given.
            QCOMPARE(release.has_value(), counts);
            if (counts)
                QCOMPARE(*release, entry);
        }
    }

    // A payload without platforms and an entry that is a number both mean no release. These calls
    // do not go through failureOf, so an exception would fail the test.
    void noEntryForThePlatform()
    {
        QVERIFY(!releaseFor(QJsonObject(), QStringLiteral("windows"), 1));
        const QJsonObject payload{{QStringLiteral("platforms"), QJsonObject{{QStringLiteral("windows"), 5}}}};
        QVERIFY(!releaseFor(payload, QStringLiteral("windows"), 1));
    }
};

// The class with Q_OBJECT lives in a .cpp file, so the moc output has to be included below it for
// the slots to be found.
DEZ_TEST_GUILESS_MAIN(UpdateFeedTest)
#include "update_feed_test.moc"
