/*
 * Feeds hand-made JSON answers to AccountCatalog::parse and checks what is accepted, what is
 * refused and how fields are read; no server takes part. The table tests start from the valid
 * answer of answerWith(), stamped with the fake time, and apply one Edit to it, so the edit alone
 * decides a row. Strict rows expect a catalog or a FormatError with a given message, while loose
 * rows expect a catalog whose flags fall back to false.
 */
#include "kelvaro_dez_next/accounts/dez_account.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "testing/routes/account_routes.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
using Edit = std::function<void(QJsonObject &)>;

const QString kOwner = QStringLiteral("member-1");

QJsonObject account(const QString &id, const QString &login, const QString &server = QStringLiteral("Kel-Live"))
{
    return AccountRoutes::summaryAccount(id, login, server);
}

QJsonObject answerWith(QList<QJsonObject> accounts, qint64 now)
{
    QJsonArray list;
    for (const QJsonObject &a : accounts)
        list.append(a);
    return QJsonObject{{QStringLiteral("ownerId"), kOwner},
                       {QStringLiteral("accounts"), list},
                       {QStringLiteral("active"), true},
                       {QStringLiteral("referral"), false},
                       {QStringLiteral("serverTime"), now}};
}

// Qt's JSON containers are values: toArray() and toObject() hand out copies, so the changed
// account goes back into the list and the list back into the answer. The answer needs at least one
// account, because first() must not be called on an empty array. An undefined value removes the
// key.
void editFirst(QJsonObject &answer, const char *key, const QJsonValue &value)
{
    QJsonArray list = answer.value(u"accounts").toArray();
    QJsonObject first = list.first().toObject();
    if (value.isUndefined())
        first.remove(QLatin1String(key));
    else
        first.insert(QLatin1String(key), value);
    list.replace(0, first);
    answer.insert(QStringLiteral("accounts"), list);
}

// QJsonValue::Undefined stands for a missing key. The lambda keeps the key as a bare pointer, so
// callers pass a string literal, which outlives it.
Edit set(const char *key, const QJsonValue &value)
{
    return [key, value](QJsonObject &answer) {
        if (value.isUndefined())
            answer.remove(QLatin1String(key));
        else
            answer.insert(QLatin1String(key), value);
    };
}

Edit setFirst(const char *key, const QJsonValue &value)
{
    return [key, value](QJsonObject &answer) { editFirst(answer, key, value); };
}

// Replaces the list with n accounts that differ in id and login: 100 gives acc-0 to acc-99 with
// logins 5000 to 5099. Repeated values would trip the duplicate rules and hide the size limit.
Edit manyAccounts(int n)
{
    return [n](QJsonObject &answer) {
        QJsonArray list;
        for (int i = 0; i < n; ++i)
            list.append(account(QStringLiteral("acc-%1").arg(i), QString::number(5000 + i)));
        answer.insert(QStringLiteral("accounts"), list);
    };
}

// Moves the answer's own serverTime, so ms is the distance to the fake clock: negative is behind,
// positive ahead.
Edit shiftTime(qint64 ms)
{
    return [ms](QJsonObject &answer) {
        answer.insert(QStringLiteral("serverTime"), answer.value(u"serverTime").toInteger() + ms);
    };
}
} // namespace

// Makes the std::function known to Qt's meta type system, as a QTest::addColumn type has to be.
// The macro must stand at global scope.
Q_DECLARE_METATYPE(Edit)

class DezAccountTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // The identity is filled in, while credential and end time stay at their defaults; the parse
    // succeeds with them.
    AuthSession session{SessionCredential{}, AuthIdentity{kOwner, QStringLiteral("dara@example.com"), QString()}, {}};

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
    }
    void cleanup() { clock.reset(); }

    void readsTheList()
    {
        QJsonObject answer = answerWith({account(QStringLiteral("acc-1"), QStringLiteral("5001")),
                                         account(QStringLiteral("acc-2"), QStringLiteral("5002"))},
                                        clock->nowMillis());
        // Changes the first account alone, so the checks on the second show that these values are
        // kept per account.
        editFirst(answer, "status", QStringLiteral("pending"));
        editFirst(answer, "slotActive", false);
        answer.insert(QStringLiteral("referral"), true);
        const AccountCatalog catalog = AccountCatalog::parse(answer, session);
        QCOMPARE(catalog.ownerId, kOwner);
        QCOMPARE(catalog.accounts.size(), 2);
        QCOMPARE(catalog.accounts[0]->id, QStringLiteral("acc-1"));
        QVERIFY(!catalog.accounts[0]->approved);
        QVERIFY(!catalog.accounts[0]->slotActive);
        QCOMPARE(catalog.accounts[1]->login, QStringLiteral("5002"));
        QCOMPARE(catalog.accounts[1]->broker, QStringLiteral("Kelvaro Markets"));
        QVERIFY(catalog.accounts[1]->approved);
        QVERIFY(catalog.active);
        QVERIFY(catalog.referral);
        QVERIFY(catalog.holds(catalog.accounts[1]));
        QVERIFY(!catalog.holds(std::make_shared<const DezAccount>(*catalog.accounts[1]))); // equal is not the same
    }

    void strictRules_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("message");
        // The one message in these rows; the other refusals expect an empty one.
        const QString late = QStringLiteral("Account status is not current");
        // The limit of 100 is inclusive, and an empty list is valid.
        QTest::newRow("100 accounts") << manyAccounts(100) << true << QString();
        QTest::newRow("101 accounts") << manyAccounts(101) << false << QString();
        QTest::newRow("no accounts") << manyAccounts(0) << true << QString();
        QTest::newRow("another owner") << set("ownerId", QStringLiteral("member-2")) << false << QString();
        QTest::newRow("owner missing") << set("ownerId", QJsonValue::Undefined) << false << QString();
        // Login and server count as a pair: login 1 may appear on both Kel-Live and Kel-Demo, but
        // not twice on Kel-Live.
        QTest::newRow("same login on another server") << Edit([](QJsonObject &a) {
            a.insert(QStringLiteral("accounts"), QJsonArray{account(QStringLiteral("a"), QStringLiteral("1")),
                                                            account(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("Kel-Demo"))});
        }) << true << QString();
        QTest::newRow("same login and server twice") << Edit([](QJsonObject &a) {
            a.insert(QStringLiteral("accounts"), QJsonArray{account(QStringLiteral("a"), QStringLiteral("1")),
                                                            account(QStringLiteral("b"), QStringLiteral("1"))});
        }) << false << QString();
        QTest::newRow("same id twice") << Edit([](QJsonObject &a) {
            a.insert(QStringLiteral("accounts"), QJsonArray{account(QStringLiteral("a"), QStringLiteral("1")),
                                                            account(QStringLiteral("a"), QStringLiteral("2"))});
        }) << false << QString();
        // Length 200 still passes and 201 does not. The filler is a plain letter because
        // characters such as _ and . are refused by themselves.
        QTest::newRow("id of 200") << setFirst("id", QString(200, u'a')) << true << QString();
        QTest::newRow("id of 201") << setFirst("id", QString(201, u'a')) << false << QString();
        QTest::newRow("empty id") << setFirst("id", QString()) << false << QString();
        QTest::newRow("id with _") << setFirst("id", QStringLiteral("acc_1")) << false << QString();
        QTest::newRow("id with .") << setFirst("id", QStringLiteral("acc.1")) << false << QString();
        // The login has to be a string, but unlike the id it may be empty.
        QTest::newRow("login as a number") << setFirst("login", 12345) << false << QString();
        QTest::newRow("empty login") << setFirst("login", QString()) << true << QString();
        QTest::newRow("broker missing") << setFirst("broker", QJsonValue::Undefined) << false << QString();
        QTest::newRow("slotActive as 1") << setFirst("slotActive", 1) << false << QString();
        // One bad entry refuses the whole list, even after a valid account.
        QTest::newRow("an account that is not a map") << Edit([](QJsonObject &a) {
            a.insert(QStringLiteral("accounts"), QJsonArray{account(QStringLiteral("a"), QStringLiteral("1")), 7});
        }) << false << QString();
        // The window includes both ends: 120000 ms passes in either direction, 120001 ms behind
        // does not.
        QTest::newRow("120000 ms behind") << shiftTime(-120000) << true << QString();
        QTest::newRow("120000 ms ahead") << shiftTime(120000) << true << QString();
        QTest::newRow("120001 ms behind") << shiftTime(-120001) << false << late;
        // A wrong type or a negative number is a format error with no message. Since -1 would also
        // lie far behind the clock, its empty message shows that the value is checked before its
        // age.
        QTest::newRow("serverTime as text") << set("serverTime", QStringLiteral("1773014700000")) << false << QString();
        QTest::newRow("serverTime negative") << set("serverTime", -1) << false << QString();
        QTest::newRow("active as 1") << set("active", 1) << false << QString();
        QTest::newRow("active as text") << set("active", QStringLiteral("true")) << false << QString();
        QTest::newRow("active missing") << set("active", QJsonValue::Undefined) << false << QString();
    }
    void strictRules()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, passes);
        QFETCH(QString, message);
        QJsonObject answer = answerWith({account(QStringLiteral("acc-1"), QStringLiteral("5001"))}, clock->nowMillis());
        edit(answer);
        try {
            // Getting past the parse means acceptance, so a row that expects a refusal fails on
            // the next line. Other exception types are not caught here and fail the test.
            AccountCatalog::parse(answer, session);
            QVERIFY(passes);
        } catch (const FormatError &e) {
            // Prints the parser's message when a row meant to pass is refused.
            QVERIFY2(!passes, qPrintable(e.sentence()));
            QCOMPARE(e.sentence(), message);
        }
    }

    void referralAndStatusReadLoosely_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<bool>("referral");
        QTest::addColumn<bool>("approved");
        // In contrast to active, a value that is not a JSON boolean reads as false without an
        // error: 1, the text "true" and a missing key alike.
        QTest::newRow("referral 1") << set("referral", 1) << false << true;
        QTest::newRow("referral text") << set("referral", QStringLiteral("true")) << false << true;
        QTest::newRow("referral missing") << set("referral", QJsonValue::Undefined) << false << true;
        // The comparison is exact, case included, so "Approved" with a capital does not count; a
        // missing status reads as not approved.
        QTest::newRow("status Approved") << setFirst("status", QStringLiteral("Approved")) << false << false;
        QTest::newRow("status missing") << setFirst("status", QJsonValue::Undefined) << false << false;
    }
    void referralAndStatusReadLoosely()
    {
        QFETCH(Edit, edit);
        QFETCH(bool, referral);
        QFETCH(bool, approved);
        QJsonObject answer = answerWith({account(QStringLiteral("acc-1"), QStringLiteral("5001"))}, clock->nowMillis());
        edit(answer);
        const AccountCatalog catalog = AccountCatalog::parse(answer, session);
        QCOMPARE(catalog.referral, referral);
        QCOMPARE(catalog.accounts.first()->approved, approved);
    }
};

// The Q_OBJECT class is defined in a .cpp, so its generated moc code has to be included here,
// after the class.
DEZ_TEST_GUILESS_MAIN(DezAccountTest)
#include "dez_account_test.moc"
