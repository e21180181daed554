#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_controller.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_session.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/countdown.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_view_test_support.h"
#include "testing/failure_sentence.h"
#include "testing/held_workers.h"
#include "testing/recording_painter.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"
#include "testing/update_stream.h"

#include <QComboBox>
#include <QImage>
#include <QMouseEvent>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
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

// Where the named pane stands for a screen reader, or nothing while no such pane is shown.
QRectF namedPane(QWidget *chart, const QString &name)
{
    const QWidget *pane = shown<QWidget>(chart, name);
    return pane ? QRectF(pane->geometry()) : QRectF();
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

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
        QCOMPARE(chart->state().chartSize(), std::optional(QSizeF(chart->width(), chart->height() - chart->header()->rowsHeight())));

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

    // The first picture waits for the market's drawings kept on this device for 400 ms at most: a
    // copy whose read does not end holds it no longer, while the live price moves the chart every
    // 50 ms all along.
    void theFirstPictureWaitsForTheKeptDrawingsNoLongerThanItsCap()
    {
        TempFolders folders;
        NativeChartCandidateParams p = chartParams(80);
        auto kept = std::make_shared<NativeMarketDrawingsRepository>([&folders] { return folders.support(); });
        // The copy is read by a worker that a disk slow to answer holds all along.
        QThreadPool readers;
        readers.setMaxThreadCount(1);
        HeldWorkers held(&readers);
        kept->setReaders(&readers);
        p.marketDrawings = kept;
        NativeChartCandidate chart(p);
        chart.resize(700, 420);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QVERIFY(chart.state().marketSession());
        QList<Bar> bars = p.bars;
        UpdateStream prices(50, [&] {
            bars.last().close += 0.25;
            bars.last().high = std::max(bars.last().high, bars.last().close);
            chart.setLiveBars(bars);
        });
        constexpr int kCapMs = 400;
        const std::optional<qint64> fed = prices.run(2 * kCapMs / 50, [&] { return chart.basePaints() > 0; });
        QVERIFY2(fed, "the first picture waited for the kept drawings past its cap");
        QVERIFY(!chart.state().marketSession()->isOpened());
        // Within its cap, counted in the stream's own steps: each price came at least 50 ms after
        // the one before, and the cap, due among them, is taken in due order.
        QVERIFY2(*fed <= kCapMs / 50 + 3, qPrintable(QString::number(*fed)));
        QVERIFY(prices.kept());
    }

    // The maker's backgrounds lie beneath the candles (which take the maker's bar colours) and
    // the maker's overlays above them.
    void theMakersLayersArePaintedAroundTheCandles()
    {
        NativeChartCandidateParams p = chartParams(40);
        p.login.clear();
        p.server.clear();
        const double last = p.bars.last().time;
        auto point = [](double time, double price) { return QJsonObject{{"time", time}, {"price", price}}; };
        const QJsonObject answer{
            {"overlays",
             QJsonArray{QJsonObject{{"key", "zones:night"}, {"type", "rectangle"},
                                    {"points", QJsonArray{point(last - 3000, 2300), point(last - 1500, 2300)}},
                                    {"properties", QJsonObject{{"background", true}}}},
                        QJsonObject{{"key", "toolkit:note"}, {"type", "text"}, {"text", "Zone A"},
                                    {"points", QJsonArray{point(last - 600, 2302)}}, {"properties", QJsonObject()}}}},
            {"companyBarColors", QJsonArray{QJsonObject{{"time", last - 300}, {"color", "#123456"}}}}};
        p.companyData = std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(answer, p.bars));
        NativeChartCandidate chart(p);
        chart.resize(800, 500);
        RecordingPaintDevice device(QSize(800, 500));
        chart.render(&device);

        const QList<RecordedPaint> &calls = device.calls();
        qsizetype band = -1, candle = -1, label = -1;
        for (qsizetype i = 0; i < calls.size(); ++i) {
            const RecordedPaint &call = calls[i];
            if (band < 0 && call.kind == RecordedPaint::Rect && call.brush.color().rgb() == QColor(0x78, 0x7b, 0x86).rgb())
                band = i;
            if (candle < 0 && (call.brush.color().rgb() == QColor("#123456").rgb() || call.pen.color().rgb() == QColor("#123456").rgb()))
                candle = i;
            if (label < 0 && call.kind == RecordedPaint::Text && call.text == u"Zone A")
                label = i;
        }
        QVERIFY(band >= 0);
        QVERIFY(candle > band);
        QVERIFY(label > candle);
    }

    // The maker's countdowns count against the clock, so each tick draws a new frame.
    void aShownChartRepaintsOnEachClockTick()
    {
        NativeChartCandidateParams p = chartParams(40);
        p.realtimeAnalysis = true;
        NativeChartCandidate chart(p);
        chart.resize(600, 400);
        PaintCounter counter;
        chart.installEventFilter(&counter);
        chart.show();
        QVERIFY(spinUntil([&] { return counter.paints > 0; }));

        int paintsAtTick = -1;
        connect(&chart.state(), &NativeChartCandidateState::clockChanged, &counter, [&] {
            if (paintsAtTick < 0)
                paintsAtTick = counter.paints;
        });
        QVERIFY(spinUntil([&] { return paintsAtTick >= 0 && counter.paints > paintsAtTick; }));
    }

    // A tick moves the newest candle's countdown over the kept picture of the chart: candles,
    // grids and labels are not painted again for it.
    void aClockTickMovesTheCountdownOverTheKeptPicture()
    {
        NativeChartCandidateParams p = chartParams(40);
        p.timeframe = QStringLiteral("H1");
        p.dataRevision = QStringLiteral("1:XAU_USD:H1");
        // The newest hourly candle opened a minute ago, so its countdown runs through the test.
        const double opened = double(QDateTime::currentSecsSinceEpoch() - 60);
        p.bars = chartBars(40, opened - 39 * 3600, 3600);
        p.realtimeAnalysis = true;
        NativeChartAppearance::Settings look;
        look.countdown = true;
        p.initialAppearance = NativeChartAppearance(look);
        NativeChartCandidate chart(p);
        chart.resize(640, 400);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        QVERIFY(chart.state().appearance().countdown());
        QSignalSpy ticks(&chart.state(), &NativeChartCandidateState::clockChanged);
        QVERIFY(ticks.wait(30000));
        const QImage before = chart.grab().toImage();
        const int bases = chart.basePaints();
        const QString countdown = *nativeCandleCountdown(p.timeframe, chart.state().clock(), p.bars.last().time);

        // A late tick can share its second with the one before; the next one moves on.
        QString moved = countdown;
        for (int i = 0; i < 5 && moved == countdown; ++i) {
            QVERIFY(ticks.wait(30000));
            moved = *nativeCandleCountdown(p.timeframe, chart.state().clock(), p.bars.last().time);
        }
        QVERIFY(moved != countdown);
        const QImage after = chart.grab().toImage();
        QCOMPARE(chart.basePaints(), bases);
        RecordingPaintDevice device(chart.size());
        chart.render(&device);
        QVERIFY(device.texts().contains(moved));
        QVERIFY(!device.texts().contains(countdown));
        // The badge on the price axis changed; the plot beside it did not.
        const int top = chart.header()->rowsHeight();
        const int axis = 640 - 80;
        QVERIFY(after.copy(axis, top, 80, 300) != before.copy(axis, top, 80, 300));
        QCOMPARE(after.copy(60, top + 40, axis - 120, 200), before.copy(60, top + 40, axis - 120, 200));
    }

    // A bar no price scale can hold fails the paint: the last good frame stays, with the reason.
    void aBarBeyondThePriceScaleKeepsTheLastFrameAndSaysWhy()
    {
        NativeChartCandidateParams p = chartParams(60);
        NativeChartCandidate chart(p);
        chart.resize(640, 400);
        const QImage good = chart.grab().toImage();
        QVERIFY(!chart.paintFailure());

        NativeChartCandidateParams broken = p;
        broken.bars.last().high = 2e15;
        broken.dataRevision = QStringLiteral("2:XAU_USD:M5");
        chart.setParams(broken);
        const QImage kept = chart.grab().toImage();
        QCOMPARE(chart.paintFailure(), std::optional(QStringLiteral("Invalid chart price transform.")));
        // Below the sentence the picture is the last good one.
        const int top = chart.header()->rowsHeight();
        QCOMPARE(kept.copy(0, top + 80, 640, 320 - top), good.copy(0, top + 80, 640, 320 - top));
        QVERIFY(kept.copy(0, top, 640, 60) != good.copy(0, top, 640, 60));

        chart.setParams(p);
        chart.grab();
        QVERIFY(!chart.paintFailure());
    }

    // The pointer moves the crosshair over the kept picture of the chart without painting it anew.
    void aPointerMoveRepaintsOnlyTheCrosshairLayer()
    {
        NativeChartCandidateParams p = chartParams(60);
        NativeChartCandidate chart(p);
        chart.resize(640, 400);
        const QImage before = chart.grab().toImage();
        const int bases = chart.basePaints();
        // The pane lies below the chart's rows.
        const int top = chart.header()->rowsHeight();
        QMouseEvent move(QEvent::MouseMove, QPointF(200, 150 + top), QPointF(200, 150 + top), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&chart, &move);
        QCOMPARE(chart.state().crosshair(), std::optional(QPointF(200, 150)));
        const QImage after = chart.grab().toImage();
        QCOMPARE(chart.basePaints(), bases);
        QVERIFY(after != before);
        // The crosshair's vertical line crosses the plot at the pointer; elsewhere nothing moved.
        int changed = 0;
        for (int y = top; y < 400 - 36; ++y)
            changed += after.pixelColor(200, y) != before.pixelColor(200, y);
        QVERIFY(changed > 60);
        QCOMPARE(after.copy(0, top + 170, 150, 60), before.copy(0, top + 170, 150, 60));

        // The camera moving paints the chart anew.
        chart.state().view().update(60, 30, 5);
        chart.grab();
        QVERIFY(chart.basePaints() > bases);
    }

    // The page tells its candles again at each redraw: the same candles in a new list keep the
    // kept picture; a candle that changed paints it anew.
    void theSameCandlesToldAgainKeepThePicture_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::addColumn<int>("paints");
        QTest::newRow("the same candles") << false << 0;
        QTest::newRow("the newest candle moved") << true << 1;
    }
    void theSameCandlesToldAgainKeepThePicture()
    {
        QFETCH(bool, moved);
        QFETCH(int, paints);
        const NativeChartCandidateParams p = chartParams(60);
        NativeChartCandidate chart(p);
        chart.resize(640, 400);
        chart.grab();
        const int bases = chart.basePaints();

        NativeChartCandidateParams again = p;
        again.bars = QList<Bar>(p.bars.cbegin(), p.bars.cend());
        Bar &newest = again.bars.last();
        if (moved)
            newest.close = newest.close == newest.low ? newest.high : newest.low;
        chart.setParams(again);
        chart.grab();
        QCOMPARE(chart.basePaints(), bases + paints);
        QCOMPARE(chart.state().params().bars, again.bars);
    }

    // The maker's company panes sit below the main chart, four shares each against its twelve.
    void companyPanesTakeTheirShareBelowTheChart()
    {
        NativeChartCandidateParams p = chartParams(40);
        QJsonArray rows;
        for (const Bar &bar : p.bars)
            rows.append(QJsonObject{{"time", bar.time}, {"values", QJsonArray{QJsonValue(bar.close - 2300)}}});
        const QJsonObject answer{
            {"companyPanes", QJsonArray{QJsonObject{{"id", "osc"}, {"name", "Oscillator"},
                                                    {"plots", QJsonArray{QJsonObject{{"id", "wave"}, {"color", "#36dcc0"}}}},
                                                    {"rows", rows}}}}};
        p.companyData = std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(answer, p.bars));
        QCOMPARE(p.companyData->panes().size(), qsizetype(1));
        NativeChartCandidate chart(p);
        // The header and time rows take 88 of the height; the rest is shared 12 to 4.
        chart.resize(600, 568);
        QCOMPARE(chart.header()->rowsHeight(), 88);
        const NativeChartCandidate::PaneLayout layout = chart.paneLayout();
        QCOMPARE(layout.main, QRectF(0, 88, 600, 360));
        QCOMPARE(layout.companies.size(), qsizetype(1));
        QCOMPARE(layout.companies.first().second, QRectF(0, 448, 600, 120));
        // A screen reader finds the pane by name over its place; the pointer goes through to the chart.
        chart.show(); // a hidden chart lays its controls out once it is shown
        const QString name = QStringLiteral("company-pane:osc");
        QTRY_COMPARE(namedPane(&chart, name), layout.companies.first().second);
        QCOMPARE(shown<QWidget>(&chart, name)->accessibleName(), QStringLiteral("Oscillator"));
        QVERIFY(shown<QWidget>(&chart, name)->testAttribute(Qt::WA_TransparentForMouseEvents));
        RecordingPaintDevice device(QSize(600, 568));
        chart.render(&device);
        QVERIFY(device.texts().contains(QStringLiteral("Oscillator")));
        QCOMPARE(chart.state().chartSize(), std::optional(QSizeF(600, 360)));
    }

    // A study drawn in a pane of its own takes three shares; maximized, it takes the whole view.
    void aStudyPaneSitsBelowTheChartOrAloneWhenMaximized()
    {
        NativeChartCandidateParams p = chartParams(80);
        p.initialStudyConfigurations = {
            chart::NativeStudyConfiguration(QStringLiteral("study-rsi"), QStringLiteral("Relative Strength Index"))};
        NativeChartCandidate chart(p);
        // The header, time and chip rows take 122 of the height; the rest is shared 12 to 3.
        chart.resize(600, 572);
        QTRY_COMPARE(chart.paneLayout().studies.size(), qsizetype(1));
        QTRY_COMPARE(chart.header()->rowsHeight(), 122);
        NativeChartCandidate::PaneLayout layout = chart.paneLayout();
        QCOMPARE(layout.main, QRectF(0, 122, 600, 360));
        QCOMPARE(layout.studies.first().second, QRectF(0, 482, 600, 90));
        chart.show(); // a hidden chart lays its controls out once it is shown
        const QString name = QStringLiteral("study-pane:study-rsi");
        QTRY_COMPARE(namedPane(&chart, name), layout.studies.first().second);
        QCOMPARE(shown<QWidget>(&chart, name)->accessibleName(), QStringLiteral("Relative Strength Index"));
        QVERIFY(shown<QWidget>(&chart, name)->testAttribute(Qt::WA_TransparentForMouseEvents));
        QTRY_VERIFY(chart.paneLayout().studies.first().first.result.has_value());
        RecordingPaintDevice device(QSize(600, 572));
        chart.render(&device);
        QVERIFY(device.texts().contains(QStringLiteral("Relative Strength Index")));

        chart.state().toggleMaximizedStudy(QStringLiteral("study-rsi"));
        layout = chart.paneLayout();
        QVERIFY(layout.main.isEmpty());
        QCOMPARE(layout.studies.first().second, QRectF(0, 122, 600, 450));
        QTRY_COMPARE(namedPane(&chart, name), layout.studies.first().second);
        chart.grab(); // paints the pane alone

        chart.state().removeStudy(QStringLiteral("study-rsi"));
        QTRY_COMPARE(namedPane(&chart, name), QRectF());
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

DEZ_TEST_MAIN(NativeChartCandidateTest)
#include "native_chart_candidate_test.moc"
