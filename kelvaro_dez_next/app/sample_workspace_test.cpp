/*
 * Drives the sample workspace from the outside: each test opens a window through OpenSample, acts
 * on it through object names, clicks, the shell or the store, and reads the result from the same
 * places. The refusing network client is also tried on its own. Interface work that finishes later
 * is awaited with the QTRY macros, while tasks of the vault, the cache and the client are run to
 * their end by runTask. AppLifecycle is shared by the whole process, so it is reset before each
 * sample is made and after each test.
 */
#include "kelvaro_dez_next/app/sample_workspace.h"

#include "kelvaro_dez_next/setup/getting_started_page.h"
#include "kelvaro_dez_next/tools/native_tools.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_planning_review.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"
#include "kelvaro_workspace/ui/terminal/trade_sheets.h"
#include "kelvaro_workspace/ui/terminal/terminal_painted_chart.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QVariantAnimation>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// A shown sample of 1280 by 800 with its own temporary folders. Members are destroyed in reverse
// order, so the sample goes while the exit counter and the folders still exist. The exit callback
// captures this, so the object must stay where it was made.
struct OpenSample {
    explicit OpenSample(QJsonObject settings = {})
    {
        AppLifecycle::instance().reset();
        sample = std::make_unique<SampleWorkspace>(std::move(settings), [this] { ++exits; });
        sample->resize(1280, 800);
        sample->show();
    }
    // Searches for a QToolButton at any depth under the sample. The Chart button is a QPushButton,
    // so it has to be looked up on its own.
    QToolButton *bannerButton(const char *key) const
    {
        return sample->findChild<QToolButton *>(QLatin1String(key));
    }

    TempFolders folders;
    int exits = 0;
    std::unique_ptr<SampleWorkspace> sample;
};

// The single bar of a pushed page, 52 high, its back button a 24 px glyph.
PageAppBar *onlyBar(QWidget *page)
{
    const QList<PageAppBar *> bars = page->findChildren<PageAppBar *>();
    // Null stands for a failed check. The bar must be the only one at any depth, and a separate
    // "sample-page-back" button would give the page a second way back.
    if (bars.size() != 1 || page->findChildren<QToolButton *>(QStringLiteral("sample-page-back")).size() != 0)
        return nullptr;
    PageAppBar *bar = bars.first();
    if (bar->height() != 52 || bar->backButton()->iconSize() != QSize(24, 24))
        return nullptr;
    return bar;
}

} // namespace

class SampleWorkspaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, once per row for a data-driven one, and also
    // when a check has failed.
    void cleanup() { AppLifecycle::instance().reset(); }

    void theSampleOpensThePaintedTerminalOverAPreviewStore()
    {
        // The brand is there to show that settings given to the constructor reach the store's
        // presentation config.
        OpenSample x(QJsonObject{{QStringLiteral("brand"), QStringLiteral("sample")}});
        DezStore *store = x.sample->store();
        QVERIFY(store->preview());
        QVERIFY(!store->signedIn());
        QCOMPARE(store->owner(), QStringLiteral("preview"));
        QCOMPARE(store->presentationConfig().value(u"brand").toString(), QStringLiteral("sample"));
        QCOMPARE(x.sample->shell()->pathOnShow(), QStringLiteral("/app/terminal"));
        auto *terminal = x.sample->findChild<TerminalPage *>();
        QVERIFY(terminal);
        // The terminal page must exist at once, but its chart may get its bars later, so this
        // check polls.
        QTRY_VERIFY(terminal->paintedChart()->isVisible() && !terminal->paintedChart()->data().bars.isEmpty());
        QVERIFY(!terminal->state().nativeIdentity()); // the painted chart, not the native one
    }

    // Without the account home the sample's "Getting started" is a page of the shell: the set-up
    // card and the guide, whose links open inside the shell.
    void theSampleOpensItsOwnPagesInsideTheShell()
    {
        OpenSample x;
        x.sample->shell()->openDesktop(QStringLiteral("Getting started"), QStringLiteral("/app/setup"));
        QCOMPARE(x.sample->shell()->pathOnShow(), QStringLiteral("/app/setup"));
        QTRY_VERIFY(x.sample->findChild<GettingStartedPage *>());
        // A page of the tools shows the sample's own data there too.
        x.sample->shell()->openDesktop(QStringLiteral("Plans & Billing"), QStringLiteral("/app/billing"));
        // extraView() holds what the sample's extraPages callback returned; a NativeTools there
        // shows that the billing path was sorted under tools.
        QVERIFY(qobject_cast<NativeTools *>(x.sample->shell()->extraView()));
    }

    void everyRequestIsRefusedOnTheDevice()
    {
        SampleNetworkBlocked network;
        try {
            HttpRequest request;
            request.url = QUrl(QStringLiteral("https://example.invalid/api/account"));
            // The error kept in the task is thrown again here, which is why the call sits in the
            // try block.
            runTask(network.send(request));
            QFAIL("a sample request reached an answer");
        } catch (const DezApiError &error) {
            QCOMPARE(error.sentence(), QStringLiteral("Sample workspace: network access is disabled."));
            // No HTTP answer was involved, so the error carries status 0.
            QCOMPARE(error.status(), 0);
            QVERIFY(!error.setupNotAccepted());
        }
        QCOMPARE(network.attempts(), 1);

        // The sample's own client has no session and no rights: nothing leaves the device.
        OpenSample x;
        QVERIFY_THROWS_EXCEPTION(DezApiError, runTask(x.sample->store()->api()->get(QStringLiteral("/api/account"))));
        QVERIFY(!x.sample->store()->api()->actionsAllowed());
        // Still 0, where the direct send above counted 1: this client refuses the request before
        // it reaches the network object.
        QCOMPARE(x.sample->network().attempts(), 0);
    }

    void theSampleKeepsAndRemovesNothingOnTheDevice()
    {
        OpenSample x;
        // A member's research report already on this device survives the sample's session clear.
        QDir(x.folders.support()).mkpath(QStringLiteral("dez-research-v1"));
        const QString report = QDir(x.folders.support()).filePath(QStringLiteral("dez-research-v1/member.json"));
        QFile file(report);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        const std::shared_ptr<ResearchCache> research = x.sample->store()->researchCache();
        runTask(research->write(QStringLiteral("preview"), QStringLiteral("XAU_USD"), QStringLiteral("M5"),
                                QJsonObject(), QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("report"), QJsonObject()}}));
        // The key is the one just written, so an empty answer shows that the write was dropped and
        // not that the key was wrong.
        QVERIFY(!runTask(research->read(QStringLiteral("preview"), QStringLiteral("XAU_USD"), QStringLiteral("M5"))));
        runTask(research->clear());
        // The cache's clear() has run by now, so the file can only be here if clear() left the
        // folder alone.
        QVERIFY(QFile::exists(report));
        // entryList does not look into subfolders, so the member's file under dez-research-v1 does
        // not count. The empty list shows that no file was added beside it.
        QCOMPARE(QDir(x.folders.support()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());

        // Unlike the research cache, the vault does give back what was written, until it is
        // cleared.
        const std::shared_ptr<SessionVault> vault = x.sample->store()->api()->vault();
        runTask(vault->write(QStringLiteral("held")));
        QCOMPARE(runTask(vault->read()), std::optional<QString>(QStringLiteral("held")));
        runTask(vault->clear());
        QVERIFY(!runTask(vault->read()));
    }

    void theBannerOffersTheCoverageAndTheWayOut()
    {
        OpenSample x;
        QToolButton *coverage = x.bannerButton("sample-coverage");
        QCOMPARE(coverage->accessibleName(), QStringLiteral("Sample coverage"));
        coverage->click();
        // The push runs detached from the click, so the page is waited for. The coverage page may
        // be the top page itself or lie inside it, and both pass.
        QTRY_VERIFY(x.sample->routes()->topPage()
                    && (qobject_cast<SampleCoveragePage *>(x.sample->routes()->topPage())
                        || x.sample->routes()->topPage()->findChild<SampleCoveragePage *>()));
        // One bar: the way back beside the page's own title.
        PageAppBar *coverageBar = onlyBar(x.sample->routes()->topPage());
        QVERIFY(coverageBar);
        QCOMPARE(coverageBar->titleText()->text(), QStringLiteral("About this sample"));
        coverageBar->backButton()->click();
        // Depth 1 is the shell alone, so the pushed page has gone.
        QTRY_COMPARE(x.sample->routes()->depth(), 1);

        // The chart page shows the planning review over the sample's own bars, the same each time.
        for (int round = 0; round < 2; ++round) {
            x.sample->findChild<QPushButton *>(QStringLiteral("sample-native-chart"))->click();
            QTRY_VERIFY(x.sample->routes()->topPage()
                        && x.sample->routes()->topPage()->findChild<NativeChartPlanningReview *>());
            auto *review = x.sample->routes()->topPage()->findChild<NativeChartPlanningReview *>();
            // Waiting for all 90 bars comes first, because first() and last() below need a list
            // that is not empty.
            QTRY_COMPARE(review->chart()->state().params().bars.size(), 90);
            QCOMPARE(review->chart()->state().params().bars.first().time, x.sample->chartData().chartBars.first().time);
            QCOMPARE(review->chart()->state().params().bars.last().close, x.sample->chartData().chartBars.last().close);
            PageAppBar *chartBar = onlyBar(x.sample->routes()->topPage());
            QVERIFY(chartBar);
            QCOMPARE(chartBar->titleText()->text(), QStringLiteral("Native chart · fictional data"));
            chartBar->backButton()->click();
            QTRY_COMPARE(x.sample->routes()->depth(), 1);
        }

        QToolButton *exit = x.bannerButton("exit-sample");
        QCOMPARE(exit->accessibleName(), QStringLiteral("Exit sample"));
        exit->click();
        // The click runs the exit callback directly, so no wait is needed; exactly 1 also rules
        // out a second call.
        QCOMPARE(x.exits, 1);
    }

    // The ticket's "Sign in" opens the workspace sign-in page over the sample, also in a run where
    // no account home was made before.
    void theTicketsSignInOpensTheSignInPage()
    {
        // Clears the process-wide sign-in action that an earlier sample may have left. It has to
        // come before OpenSample, whose constructor installs the action under test.
        setTicketSignIn({});
        OpenSample x;
        // The ticket, as the terminal's trade dock opens it.
        startDetached(tradeSheet(x.sample->shell(), x.sample->store(), QStringLiteral("XAU_USD")));
        QPushButton *signIn = nullptr;
        // The assignment inside the condition is repeated on each poll, so signIn points at the
        // button once the wait succeeds.
        QTRY_VERIFY((signIn = x.sample->findChild<QPushButton *>(QStringLiteral("ticket-sign-in"))) && signIn->isVisible());
        signIn->click();
        // The shell at the bottom plus the one pushed page make a depth of 2.
        QTRY_VERIFY(x.sample->routes()->depth() == 2 && x.sample->routes()->topPage()
                    && (x.sample->routes()->topPage()->objectName() == u"workspace-auth-page"
                        || x.sample->routes()->topPage()->findChild<QWidget *>(QStringLiteral("workspace-auth-page"))));
    }

    // A change between light and dark fades the old look out over the new one in 200 ms; at
    // once when the platform asks for reduced motion.
    void aThemeChangeFades_data()
    {
        QTest::addColumn<bool>("reducedMotion");
        QTest::newRow("fading") << false;
        QTest::newRow("reduced motion: at once") << true;
    }
    void aThemeChangeFades()
    {
        QFETCH(bool, reducedMotion);
        const PlatformAccessibility before = platformAccessibility();
        // The setting holds for the whole process, and a failing QVERIFY returns early; the guard
        // puts the old value back in both cases.
        auto restore = qScopeGuard([before] { setPlatformAccessibility(before); });
        PlatformAccessibility asked = before;
        asked.reducedMotion = reducedMotion;
        setPlatformAccessibility(asked);
        OpenSample x;
        // followTheme takes a picture only of a visible widget, so without this wait the toggle
        // might make no fade at all.
        QVERIFY(QTest::qWaitForWindowExposed(x.sample.get()));
        const bool wasDark = dezThemeOf(x.sample.get()).dark;
        x.sample->store()->toggleTheme();
        QCOMPARE(dezThemeOf(x.sample.get()).dark, !wasDark); // the new look is in place at once
        auto *fade = x.sample->findChild<QLabel *>(QStringLiteral("theme-fade"), Qt::FindDirectChildrenOnly);
        // Under reduced motion no picture is taken and fadeOut is not called, so the checks on the
        // label and its animation do not apply.
        if (reducedMotion) {
            QVERIFY(!fade || !fade->isVisible());
            return;
        }
        QVERIFY(fade && fade->isVisible());
        QCOMPARE(fade->geometry(), x.sample->rect());
        QVERIFY(!fade->pixmap().isNull());
        auto *animation = fade->findChild<QVariantAnimation *>();
        QVERIFY(animation);
        QCOMPARE(animation->duration(), 200);
        QCOMPARE(animation->startValue().toDouble(), 1.0);
        QCOMPARE(animation->endValue().toDouble(), 0.0);
        // The label deletes itself after the animation ends. The guarded pointer then turns null,
        // while the plain one would dangle.
        QPointer<QLabel> going(fade);
        QTRY_VERIFY(!going);
    }

    void aNewSampleStartsFromNothing()
    {
        bool wasDark = false;
        {
            // The inner block destroys the first sample before the second is made; only the flag
            // outlives it.
            OpenSample first;
            first.sample->store()->toggleTheme();
            wasDark = first.sample->store()->dark();
        }
        // Without a dark first sample, the light second one would prove nothing.
        QVERIFY(wasDark);
        OpenSample second;
        // The preferences were a memory object of the first store, so the dark choice went with
        // it.
        QVERIFY(!second.sample->store()->dark());
        QVERIFY(second.sample->store()->preview());
    }
};

// The test class with Q_OBJECT is declared in a .cpp, so its generated moc code has to be included
// after it.
DEZ_TEST_MAIN(SampleWorkspaceTest)
#include "sample_workspace_test.moc"
