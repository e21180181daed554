#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/chart_data/live_chart_price_stream.h"
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_header.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_replay_pane.h"
#include "kelvaro_workspace/ui/terminal/chart_position_confirm.h"
#include "kelvaro_workspace/ui/terminal/chart_trade_dock.h"
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"
#include "kelvaro_workspace/ui/terminal/terminal_drawing_rail.h"
#include "kelvaro_workspace/ui/terminal/terminal_timeframe_strip.h"
#include "kelvaro_workspace/ui/terminal/terminal_tool_row.h"
#include "kelvaro_workspace/ui/terminal/terminal_header.h"
#include "kelvaro_workspace/ui/research/custom_dez_pane.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"

#include "platform/app_folders.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/company_chart_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QPushButton>
#include <QThreadPool>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDeadlineTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kChart = QStringLiteral("/api/mobile/chart");

QCoro::Task<std::shared_ptr<DezStore>> giveStore(std::shared_ptr<DezStore> store)
{
    co_return store;
}

// A store over the chart and document routes whose chart answers carry the maker's output, as
// the demo's do.
struct Page {
    Page()
    {
        AppLifecycle::instance().reset();
        auto candles = chart.candles;
        chart.candles = [this, candles](const QJsonObject &request) {
            QJsonObject answer = candles(request);
            if (noBars)
                answer.insert(QStringLiteral("candles"), QJsonArray());
            addCompanyChartData(answer);
            return answer;
        };
    }
    void open()
    {
        page = std::make_unique<TerminalPage>(f.store.get(), std::nullopt, true);
        page->resize(900, 640);
        page->show();
    }

    TempFolders folders;
    StoreFixture f;
    WorkspaceChartRoutes chart{f.server};
    DocumentRoutes documents{f.server};
    bool noBars = false;
    std::unique_ptr<TerminalPage> page;
};

QCoro::Task<std::optional<QDate>> chooseDay(QDate day)
{
    co_return day;
}

} // namespace

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Counts the times a widget is styled again once it has been styled (a style sheet set on it or
// on a parent after its first polish).
class Restyles : public QObject {
public:
    explicit Restyles(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::StyleChange ? 1 : 0;
        return false;
    }
};

// Counts what the network client hears while it lives: answers that land, whenever they were asked.
class AnswersHeard : public QObject {
public:
    AnswersHeard() { qApp->installEventFilter(this); }
    ~AnswersHeard() override { qApp->removeEventFilter(this); }
    int heard = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *) override
    {
        heard += qobject_cast<QNetworkReply *>(receiver) ? 1 : 0;
        return false;
    }
};

// Runs what is due now: queued calls, zero timers, layouts, paints and the widgets let go.
void drain()
{
    for (int pass = 0; pass < 3; ++pass) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every candle but the newest is complete, as the server marks them.
void markComplete(Page &x)
{
    auto candles = x.chart.candles;
    x.chart.candles = [candles](const QJsonObject &request) {
        QJsonObject answer = candles(request);
        QJsonArray marked;
        const QJsonArray all = answer.value(u"candles").toArray();
        for (qsizetype i = 0; i < all.size(); ++i) {
            QJsonObject candle = all.at(i).toObject();
            candle.insert(QStringLiteral("complete"), i + 1 < all.size());
            marked.append(candle);
        }
        answer.insert(QStringLiteral("candles"), marked);
        return answer;
    };
}

QToolButton *toolbarButton(TerminalPage &page, const QString &key)
{
    return page.chart() ? page.chart()->findChild<QToolButton *>(key) : nullptr;
}

// The billing view that names the broker login of "acc-1", which gives the page its broker chart.
void billAccount(Page &x, const QString &login)
{
    x.f.store->updateResource(QStringLiteral("billing"),
                              QJsonObject{{QStringLiteral("accounts"),
                                           QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")},
                                                                  {QStringLiteral("login"), login},
                                                                  {QStringLiteral("server"), QStringLiteral("Kelvaro-Live")}}}}});
}

int positionConfirms(const Page &x)
{
    int sent = 0;
    for (const LoggedRequest &r : x.f.server.requests(QStringLiteral("/api/trading")))
        sent += r.method == u"POST" && r.json().value(u"action").toString() == u"position-confirm" ? 1 : 0;
    return sent;
}

QCoro::Task<> noteAbout(int *shown)
{
    ++*shown;
    co_return;
}

// Notes that a dialog's wait ended, whatever it gave.
template<typename T>
QCoro::Task<> noteEnd(QCoro::Task<T> wait, std::shared_ptr<bool> ended)
{
    co_await std::move(wait);
    *ended = true;
}

// What an opening does to the trade dock and the header's row: the moves of either once made
// (each moved widget is styled again from top to bottom), and each row shown.
class OpeningMoves : public QObject {
public:
    OpeningMoves() { qApp->installEventFilter(this); }
    ~OpeningMoves() override { qApp->removeEventFilter(this); }
    int docks = 0;
    int rows = 0;
    int rowsShown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool row = watched->objectName() == u"terminal-header-row";
        if (event->type() == QEvent::ParentChange) {
            docks += qobject_cast<NativeChartTradeDock *>(watched) ? 1 : 0;
            rows += row ? 1 : 0;
        }
        rowsShown += event->type() == QEvent::Show && row ? 1 : 0;
        return false;
    }
};

// A window of the workspace's size whose column takes the pages opened in it, as the shell's tab does.
struct WideWindow {
    WideWindow()
    {
        column->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 800);
        window.show();
    }
    TerminalPage *open(DezStore *store)
    {
        auto *page = new TerminalPage(store, std::nullopt, true);
        column->addWidget(page);
        return page;
    }
    QWidget window;
    QVBoxLayout *column = new QVBoxLayout(&window);
};

// The momentum rule of the workspace, which the chart's answer says the server holds back.
void holdMomentumAlert(Page &x)
{
    const QJsonObject momentum{{"id", 7}, {"kind", "indicator"}, {"instrument", "XAU_USD"}, {"enabled", true}};
    x.documents.set(QStringLiteral("workspace"), 1, QJsonObject{{"rules", QJsonArray{momentum}}});
    x.chart.alerts = QJsonArray{QJsonObject{{"id", 7}, {"hold", "The study is not on this chart."}}};
}

// The header refreshes a chart had made by its first paint.
class FirstChartPaint : public QObject {
public:
    FirstChartPaint() { qApp->installEventFilter(this); }
    ~FirstChartPaint() override { qApp->removeEventFilter(this); }
    std::optional<int> refreshes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *chart = qobject_cast<NativeChartCandidate *>(watched);
        if (chart && event->type() == QEvent::Paint && !refreshes)
            refreshes = chart->header()->refreshes();
        return false;
    }
};

// What a chart's drawings were at each of its paints, beside the pictures it had drawn by then:
// the last paint before its first picture is the one that drew it.
class DrawingsAtFirstPicture : public QObject {
public:
    DrawingsAtFirstPicture() { qApp->installEventFilter(this); }
    ~DrawingsAtFirstPicture() override { qApp->removeEventFilter(this); }
    std::optional<qsizetype> drawings;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *chart = qobject_cast<NativeChartCandidate *>(watched);
        if (chart && event->type() == QEvent::Paint && chart->basePaints() == 0)
            drawings = chart->state().drawings().size();
        return false;
    }
};

// The resizes a chart gets after its first paint.
class ResizesAfterPaint : public QObject {
public:
    ResizesAfterPaint() { qApp->installEventFilter(this); }
    ~ResizesAfterPaint() override { qApp->removeEventFilter(this); }
    bool painted = false;
    int resizes = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!qobject_cast<NativeChartCandidate *>(watched))
            return false;
        painted = painted || event->type() == QEvent::Paint;
        resizes += painted && event->type() == QEvent::Resize ? 1 : 0;
        return false;
    }
};

class TerminalPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppLifecycle::instance().reset(); }

    void theChartsToolbarLeadsWithTheTerminalsControls()
    {
        Page x;
        markComplete(x);
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        // Enabled once the snapshot load has ended.
        QTRY_VERIFY(toolbarButton(*x.page, QStringLiteral("native-chart-start-replay"))
                        && toolbarButton(*x.page, QStringLiteral("native-chart-start-replay"))->isEnabled());
        QCOMPARE(toolbarButton(*x.page, QStringLiteral("native-chart-start-replay"))->toolTip(), QStringLiteral("Bar Replay"));
        QCOMPARE(toolbarButton(*x.page, QStringLiteral("native-chart-company-indicators"))->text(),
                 QStringLiteral("Kelvaro Indicators"));
        QCOMPARE(toolbarButton(*x.page, QStringLiteral("native-chart-focus"))->toolTip(), QStringLiteral("Focus chart"));
        const QString hide = QStringLiteral("Hide indicator labels");
        const QString show = QStringLiteral("Show indicator labels");
        const bool shown = x.page->state().indicatorLabels();
        QToolButton *labels = toolbarButton(*x.page, QStringLiteral("native-chart-indicator-labels"));
        QCOMPARE(labels->toolTip(), shown ? hide : show);
        labels->click();
        QTRY_COMPARE(toolbarButton(*x.page, QStringLiteral("native-chart-indicator-labels"))->toolTip(),
                     shown ? show : hide);
        int about = 0;
        x.page->showAboutNativeChart = [&about](QWidget *) { return noteAbout(&about); };
        toolbarButton(*x.page, QStringLiteral("native-chart-about-button"))->click();
        QTRY_COMPARE(about, 1);
    }

    void barReplayTakesThePlaceOfTheTerminalUntilItsExit()
    {
        Page x;
        markComplete(x);
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(toolbarButton(*x.page, QStringLiteral("native-chart-start-replay"))
                        && toolbarButton(*x.page, QStringLiteral("native-chart-start-replay"))->isEnabled());
        // A start asked while a background read is under way is refused and changes nothing, as it
        // would for a member, who presses again: so does the test, until the replay shows.
        // The pause between presses only paces them; the limit only ends a wait that never succeeds.
        const auto shown = [&] { return x.page->replayPane() && x.page->replayPane()->isVisible(); };
        for (QDeadlineTimer limit(120000); !shown() && !limit.hasExpired();) {
            QToolButton *start = toolbarButton(*x.page, QStringLiteral("native-chart-start-replay"));
            if (!x.page->state().replaying() && start && start->isEnabled())
                start->click();
            spinUntil(shown, 250);
        }
        QVERIFY(x.page->replayPane() && x.page->replayPane()->isVisible());
        QVERIFY(x.page->state().replaying());
        QVERIFY(!x.page->header()->isVisible());
        x.page->state().exitReplay();
        QTRY_VERIFY(!x.page->replayPane());
        QTRY_VERIFY(x.page->chart() && x.page->chart()->isVisible());
    }

    // A replay of another chart ends after the frame that noticed it, but only while it is still
    // the replay running: one started before that end runs on.
    void aReplayThatNoLongerFitsEndsOnlyItself()
    {
        Page x;
        markComplete(x);
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart() && x.page->chart()->isVisible());
        TerminalPageState &state = x.page->state();
        const std::optional<NativeChartIdentity> identity = state.nativeIdentity();
        QVERIFY(identity);
        const QList<Bar> bars = chartBars(state.chart());
        QVERIFY(bars.size() >= 2);
        const NativeChartIdentity other(identity->owner(), identity->accountId(), QStringLiteral("EUR_USD"),
                                        identity->timeframe(), identity->sessionGeneration(), identity->login(),
                                        identity->server());
        const TerminalReplay stale{std::nullopt, other, std::make_shared<NativeChartReplay>(bars), {}};
        const TerminalReplay fitting{std::nullopt, *identity, std::make_shared<NativeChartReplay>(bars), {}};
        state.setReplay(stale);
        Q_EMIT state.changed();
        // The page draws the frame of the stale replay, which asks for its end after the frame...
        QCoreApplication::sendPostedEvents(x.page.get(), QEvent::MetaCall);
        state.setReplay(fitting);
        // ...and the replay started before that end is left running.
        QCoreApplication::sendPostedEvents();
        QVERIFY(state.replaying());
        QCOMPARE(state.replay()->replay, fitting.replay);
    }

    // Opened in a wide window, as the shell's tab and the workspace open it: the page is built at
    // the window's size, its header row once, its order ticket in the column it stays in; the
    // answer's price and the held alert rules change that row in place. The painted chart's
    // tools are made only for the painted chart.
    void anOpeningBuildsTheHeaderOnceAndTheTicketInItsColumn()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        const QJsonObject momentum{{"id", 7}, {"kind", "indicator"}, {"instrument", "XAU_USD"}, {"enabled", true}};
        x.documents.set(QStringLiteral("workspace"), 1, QJsonObject{{"rules", QJsonArray{momentum}}});
        x.chart.alerts = QJsonArray{QJsonObject{{"id", 7}, {"hold", "The study is not on this chart."}}};
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        window.resize(1280, 800);
        window.show();
        OpeningMoves moves;
        auto *page = new TerminalPage(x.f.store.get(), std::nullopt, true);
        column->addWidget(page);
        QTRY_VERIFY(page->chart() && !page->state().loading());
        QTRY_VERIFY(!page->heldAlertsNotice().isEmpty());
        QCOMPARE(page->header()->form(), TerminalHeaderForm::desktop);
        QWidget *dot = page->header()->element(QStringLiteral("chart-alerts-held"));
        QVERIFY(dot && dot->isVisible());
        QVERIFY(page->tradeDock() && page->tradeDock()->isVisible());
        QCOMPARE(page->tradeDock()->parentWidget(), page->desktop()->dockColumn());
        // In the column's slot under its caption, as wide as the column.
        QTRY_COMPARE(page->tradeDock()->width(), page->desktop()->dockColumn()->width());
        QVERIFY(page->tradeDock()->y() > 0);
        QCOMPARE(moves.docks, 0);
        QCOMPARE(moves.rows, 0);
        QCOMPARE(moves.rowsShown, 1);
        // The native chart has tools of its own: the painted chart's are not made for it.
        QVERIFY(!page->findChild<TerminalDrawingRail *>());
        QVERIFY(!page->findChild<TerminalToolRow *>());
        QVERIFY(!page->findChild<TerminalTimeframeStrip *>());
    }

    // The chart is made at the width of its place in the page: by its first paint its header's
    // rows were set once, not first at a new widget's placeholder size and again at its own.
    void theChartsHeaderIsSetOnceBeforeItsFirstPaint()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        WideWindow wide;
        FirstChartPaint first;
        TerminalPage *page = wide.open(x.f.store.get());
        QTRY_VERIFY(first.refreshes.has_value());
        QCOMPARE(*first.refreshes, 1);
        QCOMPARE(page->chart()->header()->width(), page->chart()->width());
    }

    // The market's drawings kept on this device are in the chart's first picture: the chart waits
    // for their read rather than drawing itself whole without them, then again as they arrive.
    void theChartsFirstPictureHoldsTheKeptDrawings()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        NativeMarketDrawingsRepository device;
        const QJsonObject kept =
            NativeDrawing(QStringLiteral("kept-line"), QStringLiteral("horizontal_line"), {{1700000000.0, 2000.0}})
                .toJson()
                .toObject();
        runTask(device.writeKept(x.f.store->owner(), QStringLiteral("XAU_USD"), NativeMarketDrawingsKept{{kept}, {}, 0, {}},
                                 [] { return true; }));
        DrawingsAtFirstPicture first;
        WideWindow wide;
        TerminalPage *page = wide.open(x.f.store.get());
        QTRY_VERIFY(page->chart() && page->chart()->basePaints() > 0);
        QVERIFY(first.drawings.has_value());
        QCOMPARE(*first.drawings, qsizetype(1));
    }

    // Opened again over the saved view, the answer hides the saved view's line and brings the
    // line of the rules the server holds back: the chart under them moves once for both.
    void theAnswersLinesMoveTheChartOnce()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        holdMomentumAlert(x);
        WideWindow wide;
        TerminalPage *first = wide.open(x.f.store.get());
        QTRY_VERIFY(first->chart() && !first->state().loading() && !first->heldAlertsNotice().isEmpty());
        delete first;
        drain();

        ResizesAfterPaint moves;
        TerminalPage *page = wide.open(x.f.store.get());
        QTRY_VERIFY(moves.painted);
        QTRY_VERIFY(!page->state().loading() && !page->state().showingCachedView() && !page->heldAlertsNotice().isEmpty());
        drain();
        // Once, or not at all where the answer came before the first paint; never once per line.
        QVERIFY2(moves.resizes <= 1, qPrintable(QString::number(moves.resizes)));
    }

    // The study pane takes the store's theme while it is made: the first answer with protected
    // studies styles its list no more, neither for the studies nor again for the theme.
    void theStudyPaneIsStyledOnceByItsFirstStudies()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.page = std::make_unique<TerminalPage>(x.f.store.get(), std::nullopt, true);
        Restyles styled(x.page->studyPane()->choice());
        x.page->resize(900, 640);
        x.page->show();
        QTRY_VERIFY(x.page->chart() && !x.page->state().loading());
        QTRY_VERIFY(x.page->studyPane()->isVisible());
        QCOMPARE(x.page->studyPane()->shownPane().value("id").toString(), QStringLiteral("custom-momentum"));
        QCOMPARE(styled.count, 0);
    }

    void theChartMountsForTheMembersAccount()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        // The oscillator colours the candles only while the member shows it.
        x.documents.set("preferences", 1, QJsonObject{{"oscillatorOnChart", true}, {"oscillatorEnabled", true}});
        x.open();
        QTRY_VERIFY(x.page->chart());
        NativeChartCandidate *chart = x.page->chart();
        QVERIFY(chart->isVisible());
        const NativeChartCandidateParams &params = chart->state().params();
        QVERIFY(!params.bars.isEmpty());
        QCOMPARE(params.accountId, QStringLiteral("acc-1"));
        QCOMPARE(params.instrument, QStringLiteral("XAU_USD"));
        QVERIFY(params.layoutRepository);
        QVERIFY(params.marketDrawings);
        QCOMPARE(params.controller.data(), x.page->chartController());
        QVERIFY(x.page->chartController()->attached());
        // The maker's output of the answer reaches the chart, and its protected study the pane.
        QVERIFY(params.companyData);
        QCOMPARE(params.companyData.get(), x.page->companyData().get());
        QVERIFY(!params.companyData->barColors().isEmpty());
        QVERIFY(x.page->studyPane()->isVisible());
        QCOMPARE(x.page->studyPane()->shownPane().value("id").toString(), QStringLiteral("custom-momentum"));
        QCOMPARE(x.page->sentence(), QString());

        // A refresh with the same snapshot keeps the data read once (after the older page that
        // the oldest candle in view brings in by itself).
        QTRY_VERIFY(chart->state().params().bars.size() > 60 && !x.page->state().olderLoading());
        drain();
        const qint64 revision = x.page->companyDataRevision();
        const auto data = x.page->companyData();
        Q_EMIT x.page->state().changed();
        drain();
        QCOMPARE(x.page->companyData().get(), data.get());
        QCOMPARE(x.page->companyDataRevision(), revision);
        QCOMPARE(x.page->chart(), chart);
    }

    // The chart's bars name the answer they were read from: every answer is another history for
    // the chart's studies, equal candles or not.
    void eachAnswerGivesTheChartsBarsAnotherHistory()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart() && !x.page->state().loading() && !x.page->state().olderLoading());
        drain();
        const qint64 first = x.page->state().chartRevision();
        QCOMPARE(x.page->chart()->state().params().barsHistory, first);
        startDetached(x.page->state().load());
        QTRY_VERIFY(x.page->state().chartRevision() != first && !x.page->state().loading());
        drain();
        QCOMPARE(x.page->chart()->state().params().barsHistory, x.page->state().chartRevision());
    }

    void closedTradesAndPositionPicksReachTheChart()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart() && x.page->companyData());
        auto closedOverlays = [&x] {
            int count = 0;
            for (const QJsonObject &overlay : x.page->companyData()->overlays())
                count += overlay.value(u"key").toString().startsWith(u"broker-history:") ? 1 : 0;
            return count;
        };
        QCOMPARE(closedOverlays(), 0);
        // The dock reports a closed trade within the chart's candles.
        const QList<Bar> &bars = x.page->chart()->state().params().bars;
        const auto at = [](double seconds) {
            return QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC).toString(Qt::ISODate);
        };
        const QJsonObject trade{{"ticket", 880201}, {"side", "buy"}, {"openAt", at(bars.at(bars.size() - 10).time)},
                                {"closedAt", at(bars.at(bars.size() - 5).time)}, {"open", bars.at(bars.size() - 10).close},
                                {"close", bars.at(bars.size() - 5).close}};
        x.page->state().setPositionHistory({trade});
        QTRY_COMPARE(closedOverlays(), 2); // its line and its label
        QTRY_COMPARE(x.page->chart()->state().params().companyData.get(), x.page->companyData().get());
        // The member hides trade history on the chart.
        x.page->state().flipManual(QStringLiteral("showHistory"));
        QTRY_COMPARE(closedOverlays(), 0);
        // Picking a position in the chart's menu is wired back to the page.
        QVERIFY(x.page->chart()->state().params().onPositionSelected);
    }

    void theSampleWorkspaceShowsThePaintedChart()
    {
        Page x;
        x.f.store->startPreview();
        x.open();
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        QVERIFY(!x.page->paintedChart()->data().bars.isEmpty());
        QCOMPARE(x.page->paintedChart()->data().precision, 3);
        QVERIFY(!x.page->chart());
        QVERIFY(!x.page->studyPane()->isVisible());
        QCOMPARE(x.f.server.count(QStringLiteral("POST"), kChart), 0);
    }

    // The broker identity leaves while the close is on its way: the card goes, the page takes
    // position actions again, and the card that comes back for that draft only checks its status.
    void aCardThatLeavesMidSendEndsBusyAndItsDraftIsNeverConfirmedAgain()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        billAccount(x, QStringLiteral("5001234"));
        x.open();
        TerminalPageState &state = x.page->state();
        QVERIFY(spinUntil([&] { return state.nativeBrokerIdentity().has_value(); }));
        const QJsonObject held{{"ticket", 880101},          {"identifier", "p1"},        {"symbol", "XAUUSD"},
                               {"side", "buy"},             {"openPrice", 2000.5},       {"volume", 0.1},
                               {"stopLoss", 1990},          {"takeProfit", 2020},        {"login", "5001234"},
                               {"server", "Kelvaro-Live"},  {"chartInstrument", "XAU_USD"}, {"tickSize", 0.01},
                               {"chartBookObservedAt", double(QDateTime::currentMSecsSinceEpoch())}};
        state.setOpenPositions({held});
        state.reviewNativePosition(*NativeBrokerPosition::read(held, *state.nativeBrokerIdentity()), QStringLiteral("close"));
        QTRY_VERIFY(x.page->positionConfirm());
        auto submit = [&] { return x.page->positionConfirm()->findChild<QPushButton *>(QStringLiteral("chart-position-submit")); };
        QTRY_VERIFY(submit()->isEnabled());
        QCOMPARE(submit()->text(), QStringLiteral("Confirm close"));
        x.f.server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/trading"), DoubleReply::json(QJsonObject{}).held());
        QTest::mouseClick(submit(), Qt::LeftButton);
        QTRY_VERIFY(state.positionBusy() && positionConfirms(x) == 1);

        billAccount(x, QStringLiteral("5009999"));
        QTRY_VERIFY(!x.page->positionConfirm());
        QVERIFY(!state.positionBusy());

        billAccount(x, QStringLiteral("5001234"));
        QTRY_VERIFY(x.page->positionConfirm());
        QCOMPARE(submit()->text(), QStringLiteral("Check status"));
        QTest::mouseClick(submit(), Qt::LeftButton);
        x.f.server.releaseAll();
        QTRY_VERIFY(!state.positionBusy());
        QCOMPARE(positionConfirms(x), 1);
    }

    // Without a chart identity the timeframes are a strip under the header: the fixed list, a
    // custom code after it, "Custom timeframe" last; a press switches the painted chart.
    void thePaintedChartTakesItsTimeframesFromTheStrip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QSize>("buttonSize");
        QTest::newRow("wide") << 900 << QSize(34, 30);
        QTest::newRow("narrow") << 799 << QSize(44, 40);
    }
    void thePaintedChartTakesItsTimeframesFromTheStrip()
    {
        QFETCH(int, width);
        QFETCH(QSize, buttonSize);
        Page x;
        x.f.store->startPreview();
        x.open();
        x.page->resize(width, 640);
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        auto *strip = x.page->findChild<QWidget *>(QStringLiteral("terminal-timeframe-strip"));
        QVERIFY(strip);
        QTRY_VERIFY(strip->isVisible());
        QStringList labels;
        for (QPushButton *button : strip->findChildren<QPushButton *>()) {
            if (button->isVisibleTo(strip))
                labels.append(button->text());
        }
        QCOMPARE(labels, QStringList({"1m", "3m", "5m", "10m", "15m", "30m", "1h", "4h", "1D"}));
        auto *hour = strip->findChild<QPushButton *>(QStringLiteral("terminal-strip-frame-H1"));
        QTRY_COMPARE(hour->size(), buttonSize);
        const QList<Bar> before = x.page->paintedChart()->data().bars;
        hour->click();
        QTRY_COMPARE(x.page->state().timeframe(), QStringLiteral("H1"));
        QTRY_VERIFY(x.page->paintedChart()->data().bars != before);
        QTRY_VERIFY(strip->findChild<QPushButton *>(QStringLiteral("terminal-strip-frame-H1"))->isChecked());

        // A custom timeframe gets its own button, after "1D".
        x.page->askCustomTimeframe = [](QWidget *) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("90"); };
        auto *custom = strip->findChild<QToolButton *>(QStringLiteral("terminal-strip-custom"));
        QVERIFY(custom);
        QCOMPARE(custom->toolTip(), QStringLiteral("Custom timeframe"));
        custom->click();
        QTRY_COMPARE(x.page->state().timeframe(), QStringLiteral("M90"));
        QPushButton *own = nullptr;
        QTRY_VERIFY((own = strip->findChild<QPushButton *>(QStringLiteral("terminal-strip-frame-M90"))) && own->isVisibleTo(strip));
        QCOMPARE(own->text(), QStringLiteral("M90"));
        QVERIFY(own->x() > strip->findChild<QPushButton *>(QStringLiteral("terminal-strip-frame-D"))->x());
    }

    // The terminal column stands on a plain surface of the store's theme.
    void theColumnTakesThePlainSurfaceOfTheTheme()
    {
        Page x;
        x.f.store->startPreview();
        x.open();
        QTRY_VERIFY(x.page->paintedChart()->isVisible());
        auto *column = x.page->findChild<QWidget *>(QStringLiteral("terminal-column"));
        const auto surface = [column] {
            const QImage picture = column->grab().toImage();
            return picture.pixelColor(picture.width() - 2, column->findChild<QWidget *>(QStringLiteral("terminal-chrome-divider"))->geometry().bottom() + 2);
        };
        QTRY_COMPARE(surface(), QColor(0xFA, 0xFC, 0xFD));
        x.f.store->toggleTheme();
        QTRY_COMPARE(surface(), QColor(0x0D, 0x13, 0x1B));
    }

    // Browsing the painted chart's history names the day of the candle jumped to under the
    // classic header's price, and the price is that candle's close. (A member record without an
    // id gives no chart identity: the live painted chart.)
    void browsingHistoryNamesTheDayOfItsCandle()
    {
        Page x;
        x.f.store->signIn(QJsonObject{{QStringLiteral("email"), QStringLiteral("m1@example.com")}}, QString());
        x.open();
        x.page->resize(700, 640);
        TerminalPageState &state = x.page->state();
        QTRY_VERIFY(state.archive() && state.archive()->newest());
        QVERIFY(!state.useNativeChart());
        const QDate day = QDateTime::fromSecsSinceEpoch(qint64(*state.archive()->newest())).date();
        x.page->askHistoryDate = [day](QWidget *, QDate, QDate) { return chooseDay(day); };
        runTask(x.page->selectTerminalOption(QStringLiteral("history-date")));
        QVERIFY(state.browsingHistory() && state.historyAnchor());
        const Bar anchor = *state.historyAnchor();
        TerminalHeader *header = x.page->header();
        const QString date = cambodiaDate(QDateTime::fromSecsSinceEpoch(qint64(anchor.time), QTimeZone::utc()));
        QTRY_COMPARE(header->form(), TerminalHeaderForm::classic);
        QTRY_COMPARE(static_cast<DezText *>(header->element(QStringLiteral("terminal-source")))->text(),
                     QStringLiteral("OANDA history \u00B7 ") + date);
        QCOMPARE(header->inputs().price, std::optional<double>(anchor.close));
    }

    void aSignedOutPageMountsNoChart()
    {
        Page x;
        x.open();
        drain(); // a mount queued at opening would have run now
        QVERIFY(!x.page->chart());
        QVERIFY(!x.page->paintedChart()->isVisible());
    }

    // Custom indicator failures show in orange above the chart and do not stop it.
    void customIndicatorFailuresShowAboveTheChart_data()
    {
        QTest::addColumn<QJsonValue>("ownError");
        QTest::addColumn<QJsonArray>("studies");
        QTest::addColumn<QString>("line");
        const QJsonArray failing{QJsonObject{{"id", "a"}, {"error", "Study A failed."}},
                                 QJsonObject{{"id", "b"}, {"error", "Study B failed."}},
                                 QJsonObject{{"id", "c"}, {"error", "Study A failed."}}, QJsonObject{{"id", "d"}}};
        QTest::newRow("the answer's own sentence") << QJsonValue("Custom studies are paused.") << failing
                                                   << QStringLiteral("Custom studies are paused.");
        QTest::newRow("the studies' distinct errors") << QJsonValue() << failing
                                                      << QStringLiteral("Study A failed. Study B failed.");
        QTest::newRow("none failed") << QJsonValue() << QJsonArray{QJsonObject{{"id", "a"}}} << QString();
    }
    void customIndicatorFailuresShowAboveTheChart()
    {
        QFETCH(QJsonValue, ownError);
        QFETCH(QJsonArray, studies);
        QFETCH(QString, line);
        Page x;
        auto candles = x.chart.candles;
        x.chart.candles = [candles, ownError, studies](const QJsonObject &request) {
            QJsonObject answer = candles(request);
            if (!ownError.isUndefined() && !ownError.isNull())
                answer.insert(QStringLiteral("customStudiesError"), ownError);
            answer.insert(QStringLiteral("customStudies"), studies);
            return answer;
        };
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart());
        QTRY_COMPARE(x.page->customStudiesError(), line);
    }

    // A tick moves the chart's last candle at once, without a redraw of the page.
    void aTickMovesOnlyTheChart()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart());
        QTRY_VERIFY(x.page->state().livePriceWanted());
        const qint64 revision = x.page->companyDataRevision();
        const Bar last = x.page->chart()->state().params().bars.last();
        const double time = QDateTime::currentMSecsSinceEpoch() / 1000.0 + 1;
        x.page->state().onChartPrice(ChartPriceTick{QStringLiteral("XAU_USD"), last.close + 3, last.close + 3.4, time});
        const Bar moved = x.page->chart()->state().params().bars.last();
        QVERIFY(moved.close != last.close);
        QCOMPARE(x.page->companyDataRevision(), revision);
    }

    void templatesSaveOnlyAfterTheyWereLoaded()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.documents.set(QStringLiteral("chart-settings"), 4, QJsonObject{{"version", 1}, {"templates", QJsonArray()}});
        x.open();
        QTRY_VERIFY(x.page->chart());
        const NativeChartCandidateParams params = x.page->chart()->state().params();
        const NativeChartSettingsDocument empty = NativeChartSettingsDocument::read(QJsonObject{{"version", 1}, {"templates", QJsonArray()}});
        try {
            runTask(params.saveAppearanceTemplates(empty));
            QFAIL("saved without a load");
        } catch (const Failure &failure) {
            QCOMPARE(failure.sentence(), TerminalPage::kLoadTemplates);
        }
        runTask(params.loadAppearanceTemplates());
        runTask(params.saveAppearanceTemplates(empty));
        QCOMPARE(x.documents.revision(QStringLiteral("chart-settings")), 5);
    }

    // The saved template document keeps its keys, and each template's, in their order.
    void aSavedTemplateDocumentKeepsItsKeyOrder()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.documents.set(QStringLiteral("chart-settings"), 4, QJsonObject{{"version", 1}, {"templates", QJsonArray()}});
        x.open();
        QTRY_VERIFY(x.page->chart());
        const NativeChartCandidateParams params = x.page->chart()->state().params();
        const NativeChartSettingsDocument loaded = runTask(params.loadAppearanceTemplates());
        const QJsonObject look{{"chartProperties", QJsonObject{{"paneProperties", QJsonObject{{"background", "#101010"}}}}}};
        runTask(params.saveAppearanceTemplates(
            loaded.withTemplate(NativeChartSettingsTemplate(QStringLiteral("Night"), 1700000000000, look))));
        QList<LoggedRequest> puts = x.f.server.requests(QStringLiteral("/api/workspace"));
        puts.removeIf([](const LoggedRequest &r) { return r.method != u"PUT"; });
        QVERIFY(!puts.isEmpty());
        const JsonKeyOrder sent = JsonKeyOrder::read(puts.last().body);
        QCOMPARE(sent.keys(QStringLiteral("/value")), (QStringList{"version", "templates"}));
        QCOMPARE(sent.keys(QStringLiteral("/value/templates/0")), (QStringList{"name", "updatedAt", "content"}));
    }

    // Scrolling the chart to its oldest candle brings the next older page onto it.
    void theOldestCandleInViewLoadsAnOlderPage()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart());
        const QList<Bar> bars = x.page->chart()->state().params().bars;
        const qint64 first = qint64(bars.first().time);
        x.page->chart()->state().params().onVisibleRangeChanged(NativeChartTimeRange(first, qint64(bars.last().time)));
        QTRY_VERIFY(x.page->chart()->state().params().bars.size() > bars.size());
        QVERIFY(x.page->chart()->state().params().bars.first().time < bars.first().time);
    }

    // Signing out unmounts the chart at once, so that it writes what it holds while it still can.
    void signingOutUnmountsTheChart()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart());
        QVERIFY(x.page->chartController()->attached());
        // The native chart has its timeframes in the header, not in a strip.
        auto *strip = x.page->findChild<QWidget *>(QStringLiteral("terminal-timeframe-strip"));
        QVERIFY(!strip || !strip->isVisible());
        // An edit made just before signing out is what the chart has to write as it goes.
        const NativeChartIdentity identity = x.page->chart()->state().params().identity();
        x.page->chart()->state().changePriceScale(QStringLiteral("log"));
        runTask(x.f.store->clearSession());
        QTRY_VERIFY(!x.page->chart());
        QVERIFY(!x.page->chartController()->attached());
        QVERIFY(runTask(x.page->chartController()->flush()));
        runTask(x.page->state().layoutRepository()->settled());
        const std::optional<NativeChartDocument> saved = runTask(x.page->state().layoutRepository()->read(identity));
        QVERIFY(saved);
        QCOMPARE(saved->appearance().priceScaleMode(), QStringLiteral("log"));
    }

    // Writes that failed ask the member; leaving is allowed only for the chart that was asked about.
    void aFailedSaveAsksBeforeLeaving_data()
    {
        QTest::addColumn<bool>("continueWithoutSaving");
        QTest::addColumn<bool>("instrumentChanged");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("continue") << true << false << true;
        QTest::newRow("keep chart open") << false << false << false;
        QTest::newRow("continue after the instrument changed") << true << true << false;
    }
    void aFailedSaveAsksBeforeLeaving()
    {
        QFETCH(bool, continueWithoutSaving);
        QFETCH(bool, instrumentChanged);
        QFETCH(bool, leaves);
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY_WITH_TIMEOUT(x.page->chart(), 20000);
        runTask(x.page->state().layoutRepository()->settled());
        // The layouts' folder became a file: every write of the chart fails.
        const QString folder = AppFolders::support() + u'/' + NativeLayoutRepository::kFolder;
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        x.page->chart()->state().changePriceScale(QStringLiteral("log"));
        int asked = 0;
        TerminalPage *page = x.page.get();
        x.page->askLeaveUnsaved = [&asked, page, continueWithoutSaving, instrumentChanged](QWidget *) -> QCoro::Task<bool> {
            ++asked;
            if (instrumentChanged)
                page->state().setInstrument(QStringLiteral("EUR_USD"));
            co_return continueWithoutSaving;
        };
        QCOMPARE(runTask(x.page->finishNativeEditing()), leaves);
        QCOMPARE(asked, 1);
        QVERIFY(!x.page->finishingEdit());
    }

    // A dialog the page waits on may still be open when the page goes (a sign-out from a late
    // 401): the page takes it along and the wait ends.
    void aDialogOpenWhenThePageGoesEndsItsWait_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("changes are not saved") << 0;
        QTest::newRow("go to chart date") << 1;
        QTest::newRow("about the chart") << 2;
    }
    void aDialogOpenWhenThePageGoesEndsItsWait()
    {
        QFETCH(int, which);
        Page x;
        x.open();
        auto ended = std::make_shared<bool>(false);
        const QDate today(2026, 3, 2);
        if (which == 0)
            startDetached(noteEnd(x.page->askLeaveUnsaved(x.page.get()), ended));
        else if (which == 1)
            startDetached(noteEnd(x.page->askHistoryDate(x.page.get(), today.addDays(-5), today), ended));
        else
            startDetached(noteEnd(x.page->showAboutNativeChart(x.page.get()), ended));
        QTRY_VERIFY(x.page->findChild<QDialog *>() && x.page->findChild<QDialog *>()->isVisible());
        QPointer<QDialog> dialog = x.page->findChild<QDialog *>();
        x.page.reset();
        QTRY_VERIFY(*ended);
        QVERIFY(!dialog);
    }

    void leavingTheChartWaitsForItsWrites()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(x.page->chart());
        int asked = 0;
        x.page->askLeaveUnsaved = [&asked](QWidget *) -> QCoro::Task<bool> {
            ++asked;
            co_return true;
        };
        QVERIFY(runTask(x.page->finishNativeEditing()));
        QCOMPARE(asked, 0);
        QVERIFY(!x.page->finishingEdit());
    }

    // An answer without bars shows the state's sentence with Retry; Retry loads again.
    void anEmptyAnswerShowsItsSentenceUntilRetryBringsBars()
    {
        Page x;
        x.noBars = true;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_COMPARE(x.page->sentence(), TerminalPageState::kNoBars);
        QVERIFY(!x.page->chart());
        auto *retry = x.page->findChild<QPushButton *>(QStringLiteral("terminal-retry"));
        QVERIFY(retry && retry->isVisible());
        const int posts = x.f.server.count(QStringLiteral("POST"), kChart);
        x.noBars = false;
        retry->click();
        QTRY_VERIFY(x.page->chart());
        QVERIFY(x.f.server.count(QStringLiteral("POST"), kChart) > posts);
        QCOMPARE(x.page->sentence(), QString());
    }

    // Outside a hosted workspace a fired alert shows at the bottom of the page itself for 12
    // seconds, and an enabled rule the server holds back is named in the header while it is held.
    void alertsShowOnThePageOutsideAWorkspace()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        const QJsonObject gold{{"id", "gold"}, {"kind", "price"}, {"instrument", "XAU_USD"}, {"enabled", true}, {"price", 2000}};
        const QJsonObject momentum{{"id", 7}, {"kind", "indicator"}, {"instrument", "XAU_USD"}, {"enabled", true}};
        x.documents.set(QStringLiteral("workspace"), 1, QJsonObject{{"rules", QJsonArray{gold, momentum}}});
        x.chart.alerts = QJsonArray{QJsonObject{{"id", 7}, {"hold", "The study is not on this chart."}}};
        x.open();
        QTRY_COMPARE(x.page->notice()->key(), QStringLiteral("chart-alert-banner"));
        QCOMPARE(x.page->notice()->text(), QStringLiteral("Chart alert · XAU/USD reached 2000.00"));
        QVERIFY(x.page->notice()->isVisible());
        QTRY_COMPARE(x.page->heldAlertsNotice(),
                     QStringLiteral("1 alert is not being watched: The study is not on this chart."));
        auto *held = x.page->findChild<QWidget *>(QStringLiteral("chart-alerts-held"));
        QVERIFY(held && held->isVisible());

        // Once the server watches it again, the header says nothing more.
        x.chart.alerts = QJsonArray();
        startDetached(x.page->state().load());
        QTRY_COMPARE(x.page->heldAlertsNotice(), QString());
        QVERIFY(!held->isVisible());
        x.page->notice()->closeButton()->click();
        QVERIFY(!x.page->notice()->isVisible());
    }

    void aPageInsideTheWorkspaceAnnouncesThroughItsActivity()
    {
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        AccountRoutes accounts(x.f.server, QStringLiteral("m1"));
        accounts.addAccount("acc-1", "5100231", "KelvaroMarkets-Live");
        WorkspaceHostRoutes views(x.f.server, accounts);
        std::shared_ptr<DezStore> store(x.f.store.get(), [](DezStore *) {});
        RaduvideWorkspaceInputs inputs;
        inputs.memberId = QStringLiteral("m1");
        inputs.account = HostedAccount{"acc-1", "5100231", "KelvaroMarkets-Live"};
        inputs.accounts = {*inputs.account};
        inputs.actionAllowed = [] { return true; };
        inputs.storeFor = [store] { return giveStore(store); };
        RaduvideWorkspace host(inputs);
        QTRY_VERIFY(host.activity());
        host.show();
        auto *page = new TerminalPage(x.f.store.get(), std::nullopt, true, host.shell());
        page->show();
        QTRY_COMPARE(page->state().alerts().activity(), host.activity());
    }

    // A notice that changes nothing the chart shows (the store's with the same data, a quote at
    // the price on screen) leaves the chart and its study pane as they are: no control of the
    // chart is made again and neither is painted again.
    void aNoticeThatChangesNothingLeavesTheChartAlone_data()
    {
        QTest::addColumn<bool>("quote");
        QTest::newRow("store notice") << false;
        QTest::newRow("quote at the shown price") << true;
    }
    void aNoticeThatChangesNothingLeavesTheChartAlone()
    {
        QFETCH(bool, quote);
        Page x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open();
        QTRY_VERIFY(toolbarButton(*x.page, QStringLiteral("native-chart-focus")));
        QTRY_VERIFY(!x.page->state().loading() && x.page->state().livePriceWanted());
        // The oldest candle is in view at first, so an older page comes in by itself; it rightly
        // repaints the chart, and has to be in before the notice.
        QTRY_VERIFY(x.page->chart()->state().params().bars.size() > 60 && !x.page->state().olderLoading());
        drain();
        // The price on screen is a live one.
        const Bar last = x.page->chart()->state().params().bars.last();
        const double time = QDateTime::currentMSecsSinceEpoch() / 1000.0 + 1;
        const ChartPriceTick shown{QStringLiteral("XAU_USD"), last.close + 3, last.close + 3.4, time};
        x.page->state().onChartPrice(shown);
        const Bar moved = x.page->chart()->state().params().bars.last();
        QVERIFY(moved.close != last.close);
        drain();
        const QPointer<QToolButton> focus = toolbarButton(*x.page, QStringLiteral("native-chart-focus"));
        QVERIFY(focus);
        QVERIFY(!x.page->studyPane()->panes().isEmpty());
        // The chart moves by itself too: its one-second clock (the countdown) and the answers of
        // its own reads repaint it. A look that one of them fell into, as one may on a loaded
        // machine, is taken again.
        for (int look = 0; look < 10; ++look) {
            QTRY_VERIFY(!x.page->state().loading());
            // Work of the price move still running off the UI thread comes back first.
            QThreadPool::globalInstance()->waitForDone();
            drain();
            PaintCount painted(x.page->chart());
            PaintCount paneDrawn(x.page->studyPane()->plot());
            QSignalSpy ticked(&x.page->chart()->state(), &NativeChartCandidateState::clockChanged);
            const AnswersHeard answers;
            if (quote)
                x.page->state().onChartPrice(ChartPriceTick{shown.instrument, shown.bid, shown.ask, time + 0.5 + look * 0.001});
            else
                Q_EMIT x.f.store->changed();
            drain();
            if (!ticked.isEmpty() || answers.heard > 0)
                continue;
            QVERIFY(focus);
            QCOMPARE(toolbarButton(*x.page, QStringLiteral("native-chart-focus")), focus.data());
            QCOMPARE(painted.paints, 0);
            QCOMPARE(paneDrawn.paints, 0);
            QCOMPARE(x.page->chart()->state().params().bars.last(), moved);
            return;
        }
        QFAIL("the chart's clock ticked in every look");
    }
};

DEZ_TEST_MAIN(TerminalPageTest)
#include "workspace_terminal_page_test.moc"
