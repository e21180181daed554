/*
 * Drives the history with generated charts and checks which state is current after each run of
 * steps. The charts differ in drawing count, first drawing id or identity, so a count or an id is
 * enough to tell which state came back. The limits are tested through the public steps alone, by
 * counting undos or by looking at the oldest state still reachable.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_history.h"

#include "kelvaro_workspace/core/base/failure.h"

#include "testing/failure_sentence.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// `count` drawings, each with a note of `noteChars` three-byte characters.
NativeChartDocument chart(int count, int noteChars = 0, const QString &symbol = QStringLiteral("XAU_USD"),
                          const QString &timeframe = QStringLiteral("M5"), int first = 0)
{
    QList<NativeDrawing> list;
    NativeDrawing::Fields fields;
    fields.text = QString(noteChars, QChar(0x20AC));
    // The offset goes into both the id and the time, so charts with the same count but another
    // first number encode differently and are recorded as separate states.
    for (int i = first; i < first + count; ++i)
        list.append(NativeDrawing(QStringLiteral("d%1").arg(i), QStringLiteral("text"), {{1700000000.0 + i, 2300.25}}, fields));
    return NativeChartDocument(QStringLiteral("m1"), QStringLiteral("a1"), symbol, timeframe, list, {},
                               NativeChartAppearance(), NativeDrawingPalette());
}

} // namespace

class DrawingHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void anotherChartIsRefused_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("timeframe");
        // Each row departs from the helper's default chart in one field, so a refusal can only
        // come from that field.
        QTest::newRow("another symbol") << "EUR_USD" << "M5";
        QTest::newRow("another timeframe") << "XAU_USD" << "H1";
    }
    void anotherChartIsRefused()
    {
        QFETCH(QString, symbol);
        QFETCH(QString, timeframe);
        NativeDrawingHistory history(chart(1));
        QCOMPARE(failureSentence<StateError>([&] { history.replace(chart(1, 0, symbol, timeframe)); }),
                 QStringLiteral("Changing chart identity requires a separate history"));
        // A refused document must leave no undo step behind and the old chart current.
        QVERIFY(!history.canUndo());
        QCOMPARE(history.current().symbol(), QStringLiteral("XAU_USD"));
    }

    void stepsBackAndForth()
    {
        NativeDrawingHistory history(chart(1));
        history.undo();
        history.redo(); // nothing to do either way
        QCOMPARE(history.current().drawings().size(), 1);
        history.replace(chart(2));
        history.replace(chart(3));
        history.undo();
        QCOMPARE(history.current().drawings().size(), 2);
        QVERIFY(history.canRedo());
        // An equal state changes nothing, and the redo stays.
        history.replace(chart(2));
        QVERIFY(history.canRedo());
        QVERIFY(history.canUndo());
        history.redo();
        QCOMPARE(history.current().encode(), chart(3).encode());
        history.undo();
        // With two drawings current and one below it in the undo list, this records the
        // two-drawing state and discards the three-drawing one from redo. Two undos then lead
        // through two drawings back to one.
        history.replace(chart(4));
        QVERIFY(!history.canRedo());
        history.undo();
        history.undo();
        QCOMPARE(history.current().drawings().size(), 1);
        QVERIFY(!history.canUndo());
    }

    void keepsAHundredStates()
    {
        NativeDrawingHistory history(chart(1, 0, "XAU_USD", "M5", 0));
        // The 101 replacements put states d0 to d100 on the undo list, one too many, so d0 is
        // dropped. With d101 current, 100 undos remain and the last one lands on d1.
        for (int i = 1; i <= 101; ++i)
            history.replace(chart(1, 0, "XAU_USD", "M5", i));
        int undos = 0;
        for (; history.canUndo(); ++undos)
            history.undo();
        QCOMPARE(undos, NativeDrawingHistory::kMostUndoStates);
        QCOMPARE(history.current().drawings().first().id(), QStringLiteral("d1")); // the first state is gone
    }

    void dropsTheOldestStatesOverTheByteBound()
    {
        // About 3 MB each: two fit in 8 MiB, a third pushes the oldest out.
        NativeDrawingHistory history(chart(500, 2000, "XAU_USD", "M5", 0));
        history.replace(chart(500, 2000, "XAU_USD", "M5", 1));
        // The notes alone take 500 x 2000 x 3 = 3,000,000 bytes per state. Three states exceed
        // 8,388,608 bytes, so d0 goes and d1 is the only undo step left.
        history.replace(chart(500, 2000, "XAU_USD", "M5", 2));
        QVERIFY(history.canUndo());
        history.undo();
        QCOMPARE(history.current().drawings().first().id(), QStringLiteral("d1"));
        QVERIFY(!history.canUndo());
        history.redo();
        QCOMPARE(history.current().drawings().first().id(), QStringLiteral("d2"));
    }
};

DEZ_TEST_GUILESS_MAIN(DrawingHistoryTest)
#include "drawing_history_test.moc"
