/*
 * Checks the cut on the document of a real text field: what is kept, whether the result tells that
 * something was cut, and where the cursor ends up. The emoji rows set characters apart from UTF-16
 * units, which is where a cut could split one.
 */
#include "kelvaro_workspace/ui/kit/kit_text_limit.h"

#include "testing/test_main.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QtTest>

using namespace dez;

class KitTextLimitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cutsOnlyWhatStandsPastTheLimit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("kept");
        const QString face = QString::fromUcs4(U"\U0001F600");
        QTest::newRow("within") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("one over") << QStringLiteral("abcd") << 3 << QStringLiteral("abc");
        // Four UTF-16 units against a limit of 3, so the early size check does not settle it and
        // the walk over the characters must find nothing to cut.
        QTest::newRow("an emoji counts once") << (QStringLiteral("ab") + face) << 3 << (QStringLiteral("ab") + face);
        QTest::newRow("an emoji past the limit goes whole") << (QStringLiteral("abc") + face) << 3 << QStringLiteral("abc");
        // Five units but three characters: the cut falls at index 4.
        QTest::newRow("an emoji at the edge stays whole") << (face + face + QStringLiteral("x")) << 2 << (face + face);
    }
    void cutsOnlyWhatStandsPastTheLimit()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, kept);
        QPlainTextEdit field;
        field.setPlainText(text);
        QCOMPARE(cutPastCharacters(field.document(), limit), kept != text);
        QCOMPARE(field.toPlainText(), kept);
        QVERIFY(characterCount(field.toPlainText()) <= limit);
    }

    void theCursorBeforeTheCutStays()
    {
        QPlainTextEdit field;
        field.setPlainText(QStringLiteral("hello world"));
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(2);
        // textCursor() returns a copy, so the moved cursor has to be set back.
        field.setTextCursor(cursor);
        QVERIFY(cutPastCharacters(field.document(), 5));
        QCOMPARE(field.toPlainText(), QStringLiteral("hello"));
        QCOMPARE(field.textCursor().position(), 2);
    }
};

DEZ_TEST_MAIN(KitTextLimitTest)
#include "kit_text_limit_test.moc"
