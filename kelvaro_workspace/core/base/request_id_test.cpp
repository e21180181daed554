/*
 * Checks the shape of fresh request ids and when ResendIds repeats one. Uniqueness is tested by
 * drawing many ids into a set, and reuse by sending a command unchanged, changed and under another
 * scope.
 */
#include "kelvaro_workspace/core/base/request_id.h"

#include "testing/test_main.h"

#include <QSet>
#include <QtTest>

using namespace dez;

class RequestIdTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aVersion4UuidInLowerCase()
    {
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString id = controlRequestId();
            QCOMPARE(id.size(), 36);
            for (int at : {8, 13, 18, 23})
                QCOMPARE(id.at(at), QChar(u'-'));
            QCOMPARE(id.at(14), QChar(u'4'));
            // The variant bits 10 leave four possible digits at this position.
            QVERIFY(QStringLiteral("89ab").contains(id.at(19)));
            for (int at = 0; at < 36; ++at) {
                if (at != 8 && at != 13 && at != 18 && at != 23)
                    QVERIFY2(QStringLiteral("0123456789abcdef").contains(id.at(at)), qPrintable(id));
            }
            seen.insert(id);
        }
        // A repeated id would have merged in the set and made it smaller.
        QCOMPARE(seen.size(), 200);
    }

    void anUnchangedResendKeepsItsId()
    {
        ResendIds ids;
        const QString first = ids.idFor(QStringLiteral("acc-1"), "select tressane r2");
        QCOMPARE(ids.idFor(QStringLiteral("acc-1"), "select tressane r2"), first);
        // The same command for another account is a command of its own.
        QVERIFY(ids.idFor(QStringLiteral("acc-2"), "select tressane r2") != first);
        const QString changed = ids.idFor(QStringLiteral("acc-1"), "select tressane r3");
        QVERIFY(changed != first);
        // Only the latest command of a scope is remembered, so going back to r2 after r3 gives a
        // new id.
        QVERIFY(ids.idFor(QStringLiteral("acc-1"), "select tressane r2") != first);
        ids.forget(QStringLiteral("acc-1"));
        QVERIFY(ids.idFor(QStringLiteral("acc-1"), "select tressane r2") != changed);
    }
};

DEZ_TEST_GUILESS_MAIN(RequestIdTest)
#include "request_id_test.moc"
