#include "kelvaro_workspace/ui/native_chart/native_selection_toolbar.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "testing/test_main.h"

#include <QTest>
#include <QToolButton>

using namespace dez;
using namespace dez::testing;

namespace {

NativeDrawing textDrawing(const QString &id, bool locked)
{
    NativeDrawing::Fields fields;
    fields.text = QStringLiteral("Note");
    fields.textSize = 13;
    fields.locked = locked;
    return NativeDrawing(id, QStringLiteral("text"), {{1700000400.0, 2304.0}}, fields);
}

QToolButton *button(const NativeChartCandidate &chart, const QString &name)
{
    return chart.selectionToolbar() ? chart.selectionToolbar()->findChild<QToolButton *>(name) : nullptr;
}

} // namespace

class NativeSelectionToolbarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The bar deletes an unlocked drawing; a locked one it keeps, as the drawing's menu does.
    void theBarDeletesOnlyAnUnlockedDrawing()
    {
        NativeChartCandidate chart(chartParams(60));
        chart.resize(900, 560);
        chart.show();
        chart.state().commitDrawings({textDrawing(QStringLiteral("a"), true), textDrawing(QStringLiteral("b"), false)});
        NativeChartCandidateProbe::select(chart.state(), QStringLiteral("a"));
        chart.layoutNow();
        QVERIFY(chart.selectionToolbar());
        const QRect place = chart.selectionToolbar()->geometry();
        QCOMPARE(place.top(), int(chart.paneLayout().main.top()) + 12);
        QCOMPARE(place.left(), 60);
        QVERIFY(!button(chart, QStringLiteral("selection-toolbar-delete"))->isEnabled());
        QCOMPARE(button(chart, QStringLiteral("selection-toolbar-lock"))->toolTip(), QStringLiteral("Unlock selected drawing"));
        QCOMPARE(button(chart, QStringLiteral("selection-toolbar-text-size"))->text(), QStringLiteral("13"));

        QTest::mouseClick(button(chart, QStringLiteral("selection-toolbar-lock")), Qt::LeftButton);
        QTRY_VERIFY(!chart.state().drawings().first().locked());
        QTRY_VERIFY(button(chart, QStringLiteral("selection-toolbar-delete"))
                    && button(chart, QStringLiteral("selection-toolbar-delete"))->isEnabled());
        QTest::mouseClick(button(chart, QStringLiteral("selection-toolbar-delete")), Qt::LeftButton);
        QTRY_COMPARE(chart.state().drawings().size(), qsizetype(1));
        QTRY_VERIFY(!chart.selectionToolbar());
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
        QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(110, 60), handle->mapToGlobal(QPointF(110, 60)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(110, 60));
        QTRY_COMPARE(chart.selectionToolbar()->pos(), start + QPoint(100, 40));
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
