/*
 * Mounts a real chart in a window and checks two effects that reach beyond its own state: a
 * confirmation dialog that decides whether drawings go, and keyboard focus moving to the chart.
 * Each test acts through the chart's `state()` and then reads the result from the widgets or the
 * state. Results that arrive through the event loop are awaited with `spinUntil`, so a check never
 * reads them too early.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace dez;
using namespace dez::testing;

namespace {

// The coroutine holds its own share of the flag, so the flag stays valid even if a failed check
// returns from the test first. A task that throws leaves it false.
QCoro::Task<> markEnded(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

NativeDrawing lineDrawing(const QString &id)
{
    return NativeDrawing(id, QStringLiteral("trend_line"), {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}});
}

} // namespace

class NativeChartCandidateEditsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Both rows start from two drawings: confirming leaves 0, cancelling leaves 2.
    void removingDrawingsAsksInADialog_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("left");
        QTest::newRow("Remove drawings") << QStringLiteral("confirmButton") << 0;
        QTest::newRow("Cancel") << QStringLiteral("confirmCancel") << 2;
    }
    void removingDrawingsAsksInADialog()
    {
        QFETCH(QString, button);
        QFETCH(int, left);
        QWidget window;
        window.resize(900, 600);
        auto *layout = new QVBoxLayout(&window);
        // Adding the chart to the layout makes it a child of the window, which deletes it at the
        // end of the test.
        auto *chart = new NativeChartCandidate(chartParams(60));
        layout->addWidget(chart);
        window.show();
        chart->state().commitDrawings({lineDrawing(QStringLiteral("a")), lineDrawing(QStringLiteral("b"))});

        auto done = std::make_shared<bool>(false);
        startDetached(markEnded(chart->state().removeUserDrawings(), done));
        // Looked up without spinning the event loop, so the dialog must already exist when the
        // removal first suspends.
        auto *dialog = window.findChild<QDialog *>(QStringLiteral("confirmAction"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Remove drawings?"));
        QCOMPARE(dialog->findChild<DezText *>(QStringLiteral("confirmText"))->text(),
                 QStringLiteral("Remove user drawings from this chart. You can undo this change."));
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(), QStringLiteral("Remove drawings"));
        QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        // The click only answers the dialog; the drawings are counted once the removal has run to
        // its end.
        QVERIFY(spinUntil([&done] { return *done; }));
        QCOMPARE(chart->state().drawings().size(), left);
    }

    // A tool chosen from a toolbar hands the keyboard back to the chart, whose keys undo and delete.
    void choosingAToolGivesTheChartTheKeyboard()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        layout->addWidget(field);
        auto *chart = new NativeChartCandidate(chartParams(60));
        layout->addWidget(chart);
        window.resize(900, 600);
        window.show();
        // `hasFocus` is true only in the active window, so both focus waits depend on this.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The field takes the focus first, so the chart can't pass by already having it.
        field->setFocus();
        QVERIFY(spinUntil([field] { return field->hasFocus(); }));
        chart->state().selectDrawingTool(QStringLiteral("trend_line"));
        QVERIFY(spinUntil([chart] { return chart->hasFocus(); }));
    }
};

// The class has `Q_OBJECT` in a .cpp file, so its moc output must be included here, after the
// class.
DEZ_TEST_MAIN(NativeChartCandidateEditsTest)
#include "native_chart_candidate_edits_test.moc"
