/*
 * Drives the small bar that a selected drawing brings up on a native chart, with mouse events sent
 * to the real widgets. Each test builds its own chart, shows it, commits text drawings, selects
 * "a" and calls layoutNow before it looks for the bar, so that order matters. Buttons are found by
 * object name, and their effect is read back from the chart's state.
 */
#include "kelvaro_workspace/ui/native_chart/native_selection_toolbar.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/painters/native_scene.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_panels.h"
#include "testing/test_main.h"

#include <QTest>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace dez;
using namespace dez::testing;

namespace {

// One anchor point is enough for a text drawing. Only the id and the lock differ between calls;
// the size of 13 is the number the text-size button is later expected to show.
NativeDrawing textDrawing(const QString &id, bool locked)
{
    NativeDrawing::Fields fields;
    fields.text = QStringLiteral("Note");
    fields.textSize = 13;
    fields.locked = locked;
    return NativeDrawing(id, QStringLiteral("text"), {{1700000400.0, 2304.0}}, fields);
}

// Null stands for two cases, no bar at all and a bar without that button, so a test can ask for a
// button that should be absent. The bar is looked up anew on each call because it comes and goes
// with the selection.
QToolButton *button(const NativeChartCandidate &chart, const QString &name)
{
    return chart.selectionToolbar() ? chart.selectionToolbar()->findChild<QToolButton *>(name) : nullptr;
}

} // namespace

class NativeSelectionToolbarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The bar deletes the selected drawing, a locked one too.
    void theBarDeletesALockedDrawingToo()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 560);
        chart.show();
        // The locked drawing gets selected and an unlocked one stands beside it, so the count and
        // the remaining id show that the selection went and nothing else.
        chart.state().commitDrawings({textDrawing(QStringLiteral("a"), true), textDrawing(QStringLiteral("b"), false)});
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.layoutNow();
        QVERIFY(chart.selectionToolbar());
        const QRect place = chart.selectionToolbar()->geometry();
        // Under the chart's legend line, which stays in sight.
        QVERIFY(place.top() >= chart.paneLayout().main.top() + NativeScene::legendBottom());
        QCOMPARE(place.left(), 60);
        QCOMPARE(button(chart, QStringLiteral("selection-toolbar-lock"))->toolTip(), QStringLiteral("Unlock selected drawing"));
        QCOMPARE(button(chart, QStringLiteral("selection-toolbar-text-size"))->text(), QStringLiteral("13"));
        QToolButton *remove = button(chart, QStringLiteral("selection-toolbar-delete"));
        QVERIFY(remove && remove->isEnabled());
        QTest::mouseClick(remove, Qt::LeftButton);
        // Polled, because the removal need not be finished when the click returns. The bar's own
        // disappearance is polled below for the same reason, with no layoutNow to force it.
        QTRY_COMPARE(chart.state().drawings().size(), qsizetype(1));
        QCOMPARE(chart.state().drawings().first().id(), QStringLiteral("b"));
        QTRY_VERIFY(!chart.selectionToolbar());
    }

    // "Edit drawing" opens the drawing's settings, and what they apply lands on the chart.
    void editDrawingOpensTheSettings()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 560);
        chart.show();
        chart.state().commitDrawings({textDrawing(QStringLiteral("a"), false)});
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.layoutNow();
        QToolButton *edit = button(chart, QStringLiteral("selection-toolbar-edit"));
        QVERIFY(edit && edit->isEnabled());
        QTest::mouseClick(edit, Qt::LeftButton);
        NativeDrawingSettings *settings = nullptr;
        // The assignment runs on each poll, so settings points to the dialog once the check
        // passes.
        QTRY_VERIFY((settings = chart.findChild<NativeDrawingSettings *>(QStringLiteral("native-drawing-settings"))));
        // setText emits textChanged but not textEdited, so the colour arrives only if the dialog
        // follows the former or reads the field on apply.
        settings->findChild<QLineEdit *>(QStringLiteral("drawing-color"))->setText(QStringLiteral("#ff0000"));
        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("dialog-apply")), Qt::LeftButton);
        QTRY_COMPARE(chart.state().drawings().constFirst().color(), QStringLiteral("#ff0000"));
    }

    // "Edit text" shows only for a text the chart can edit in place, and starts that edit.
    void editTextStartsTheEditOnTheChart_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("offered");
        QTest::newRow("unlocked text") << false << true;
        QTest::newRow("locked text") << true << false;
    }
    void editTextStartsTheEditOnTheChart()
    {
        QFETCH(bool, locked);
        QFETCH(bool, offered);
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 560);
        chart.show();
        chart.state().commitDrawings({textDrawing(QStringLiteral("a"), locked)});
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.layoutNow();
        QToolButton *text = button(chart, QStringLiteral("selection-toolbar-edit-text"));
        // Once this holds, offered also tells that the pointer is not null, so the lines after the
        // return may use it.
        QCOMPARE(text != nullptr, offered);
        if (!offered)
            return;
        QCOMPARE(text->toolTip(), QStringLiteral("Edit text"));
        QTest::mouseClick(text, Qt::LeftButton);
        QTRY_COMPARE(chart.state().textEditId(), std::optional(QStringLiteral("a")));
    }

    // Dragged by its handle, the bar keeps the place for the next selection.
    void theHandleMovesTheBar()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 560);
        chart.show();
        chart.state().commitDrawings({textDrawing(QStringLiteral("a"), false)});
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.layoutNow();
        QWidget *handle = chart.selectionToolbar()->findChild<QWidget *>(QStringLiteral("selection-toolbar-handle"));
        QCOMPARE(handle->toolTip(), QStringLiteral("Move drawing toolbar"));
        const QPoint start = chart.selectionToolbar()->pos();
        // Pressed at (10, 20) and moved to (110, 60), both in the handle's coordinates: the
        // difference of (100, 40) is how far the bar has to travel from start.
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        // A move has no button as its cause; the left one goes in the state of held buttons, which
        // tells a drag from a hover. The global point is worked out before the event is sent,
        // while the handle still stands at its old place.
        QMouseEvent move(QEvent::MouseMove, QPointF(110, 60), handle->mapToGlobal(QPointF(110, 60)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(110, 60));
        QTRY_COMPARE(chart.selectionToolbar()->pos(), start + QPoint(100, 40));
        // The bar goes away with the selection, so its moved position has to be remembered beyond
        // it.
        chart.state().deselectDrawing();
        chart.layoutNow();
        QVERIFY(!chart.selectionToolbar());
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.layoutNow();
        QCOMPARE(chart.selectionToolbar()->pos(), start + QPoint(100, 40));
    }
};

DEZ_TEST_MAIN(NativeSelectionToolbarTest)
#include "native_selection_toolbar_test.moc"
