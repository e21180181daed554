/*
 * Checks the readers of the strict namespace against literal JSON texts. Each data row holds a
 * text, which json() turns into a value; refusal() then runs the reader on it and returns the
 * message of a FormatError, or nothing. A row states whether the value passes, and a refused row
 * must also carry the expected message: empty for the type and limit readers, the identity message
 * for exactAccount.
 */
#include "kelvaro_dez_next/accounts/account_readers.h"

#include "testing/test_main.h"

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/failure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;

namespace {
// Wraps the text in a one-element list, so that bare scalars such as null or 12345 parse too, as
// the top level of a document is meant to be a list or an object. Text that does not parse yields
// Undefined, not an error.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + ']').array().first();
}

// The message of the format error, or none when the call passed.
template<typename F>
std::optional<QString> refusal(F call)
{
    // Only FormatError is caught; another exception leaves the call and fails the test.
    try {
        call();
    } catch (const FormatError &e) {
        return e.sentence();
    }
    return std::nullopt;
}
} // namespace

class AccountReadersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readersTakeOnlyTheirType_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("value");
        // Used only by the list and text rows; the object rows carry 0 as filler.
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("passes");
        QTest::newRow("object of an object") << "object" << R"({"a":1})" << 0 << true;
        QTest::newRow("object of a list") << "object" << "[]" << 0 << false;
        QTest::newRow("object of null") << "object" << "null" << 0 << false;
        QTest::newRow("objects empty, max 0") << "objects" << "[]" << 0 << true;
        QTest::newRow("objects one, max 0") << "objects" << "[{}]" << 0 << false;
        // Two elements at max 2 pass and three do not: the limit itself is allowed.
        QTest::newRow("objects at max") << "objects" << "[{},{}]" << 2 << true;
        QTest::newRow("objects over max") << "objects" << "[{},{},{}]" << 2 << false;
        QTest::newRow("objects with a number") << "objects" << "[{},1]" << 400 << false;
        QTest::newRow("objects of a map") << "objects" << "{}" << 400 << false;
        QTest::newRow("text empty") << "text" << R"("")" << 200 << true;
        QTest::newRow("text at max") << "text" << R"("abc")" << 3 << true;
        QTest::newRow("text over max") << "text" << R"("abcd")" << 3 << false;
        // The raw string keeps the escape as six characters, so the C string has no NUL of its own
        // and the JSON parser makes it.
        QTest::newRow("text with NUL") << "text" << R"("a\u0000b")" << 200 << false;
        QTest::newRow("text of a number") << "text" << "12345" << 200 << false;
        QTest::newRow("text of a boolean") << "text" << "true" << 200 << false;
        QTest::newRow("text of null") << "text" << "null" << 200 << false;
    }
    void readersTakeOnlyTheirType()
    {
        QFETCH(QString, reader);
        QFETCH(QString, value);
        QFETCH(int, max);
        QFETCH(bool, passes);
        const QJsonValue v = json(value.toUtf8().constData());
        const auto failed = refusal([&] {
            if (reader == u"object")
                strict::object(v);
            else if (reader == u"objects")
                strict::objects(v, max);
            else
                strict::textValue(v, max);
        });
        QCOMPARE(!failed.has_value(), passes);
        if (failed)
            QCOMPARE(*failed, QString());
    }

    void missingTextFails()
    {
        // Looking up an absent key gives Undefined, which must fail like a value of the wrong
        // type.
        QVERIFY(refusal([] { strict::textValue(QJsonObject().value(u"login")); }));
        QCOMPARE(strict::objects(json("[{\"a\":1}]")).first().value(u"a").toInt(), 1);
    }

    void exactAccount_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("passes");
        QTest::newRow("login and server, no accountId") << R"({"login":"5001","server":"Kel-Live"})" << true;
        QTest::newRow("with its own accountId") << R"({"login":"5001","server":"Kel-Live","accountId":"acc-1"})" << true;
        QTest::newRow("another accountId") << R"({"login":"5001","server":"Kel-Live","accountId":"acc-2"})" << false;
        // A null accountId is a key that is there, so it is compared and fails, unlike the first
        // row where the key is absent.
        QTest::newRow("accountId null") << R"({"login":"5001","server":"Kel-Live","accountId":null})" << false;
        QTest::newRow("login as a number") << R"({"login":5001,"server":"Kel-Live"})" << false;
        QTest::newRow("another server") << R"({"login":"5001","server":"Kel-Demo"})" << false;
        QTest::newRow("server missing") << R"({"login":"5001"})" << false;
        QTest::newRow("login in another case of server") << R"({"login":"5001","server":"kel-live"})" << false;
    }
    void exactAccount()
    {
        QFETCH(QString, answer);
        QFETCH(bool, passes);
        DezAccount account;
        account.id = QStringLiteral("acc-1");
        account.login = QStringLiteral("5001");
        account.server = QStringLiteral("Kel-Live");
        const auto failed = refusal([&] { strict::exactAccount(json(answer.toUtf8().constData()).toObject(), account); });
        QCOMPARE(!failed.has_value(), passes);
        if (failed)
            QCOMPARE(*failed, QStringLiteral("Account identity mismatch"));
    }
};

DEZ_TEST_GUILESS_MAIN(AccountReadersTest)
#include "account_readers_test.moc"
