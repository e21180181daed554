#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/failure_sentence.h"
#include "testing/run_task.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace dez;
using namespace dez::testing;

namespace {

QCoro::Task<> markDone(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

} // namespace

class NativeChartCandidateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aHostDrivesTheMountedChartThroughItsController()
    {
        QWidget window;
        window.resize(900, 700);
        auto *layout = new QVBoxLayout(&window);
        NativeChartCandidateController controller;
        QList<NativeChartDocument> documents;
        QList<NativeChartTimeRange> ranges;
        NativeChartCandidateParams p = chartParams(80);
        p.controller = &controller;
        p.onDocumentChanged = [&documents](const NativeChartDocument &d) { documents.append(d); };
        p.onVisibleRangeChanged = [&ranges](const NativeChartTimeRange &r) { ranges.append(r); };
        auto *chart = new NativeChartCandidate(p);
        layout->addWidget(chart);
        window.show();
        // The first frame reports what is on screen.
        QVERIFY(spinUntil([&] { return !ranges.isEmpty(); }));
        QCOMPARE(chart->state().chartSize(), std::optional(QSizeF(chart->size())));

        auto done = std::make_shared<bool>(false);
        startDetached(markDone(controller.showSettings(), done));
        DezPanelOverlay *overlay = openDezPanel(&window);
        QVERIFY(overlay);
        auto *scale = overlay->findChild<QComboBox *>(QStringLiteral("chart-settings-scale"));
        QVERIFY(scale);
        scale->setCurrentIndex(scale->findData(QStringLiteral("log")));
        QCOMPARE(chart->state().previewAppearance()->priceScaleMode(), QStringLiteral("log"));
        QTest::mouseClick(overlay->findChild<QPushButton *>(QStringLiteral("chart-settings-apply")), Qt::LeftButton);
        QVERIFY(spinUntil([&] { return *done; }));
        QCOMPARE(controller.appearance()->priceScaleMode(), QStringLiteral("log"));
        QCOMPARE(documents.constLast().appearance().priceScaleMode(), QStringLiteral("log"));

        // New parameters with another identity start the chart over.
        NativeChartCandidateParams eur = p;
        eur.instrument = QStringLiteral("EUR_USD");
        chart->setParams(eur);
        QCOMPARE(controller.appearance(), std::optional(NativeChartAppearance()));

        delete chart;
        QVERIFY(!controller.attached());
        QVERIFY(runTask(controller.flush()));
    }

    void badParametersMakeNoView()
    {
        NativeChartCandidateParams p = chartParams();
        p.login = QStringLiteral("not-digits");
        p.liveData = true;
        QCOMPARE(failureSentence<NativeChartArgumentError>([&] { NativeChartCandidate chart(p); }),
                 NativeChartCandidateParams::kLiveScopeRequired);
    }
};

QTEST_MAIN(NativeChartCandidateTest)
#include "native_chart_candidate_test.moc"
