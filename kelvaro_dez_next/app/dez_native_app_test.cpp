#include "kelvaro_dez_next/app/dez_native_app.h"

#include "kelvaro_dez_next/accounts/account_controller.h"
#include "kelvaro_dez_next/home/account_workspace.h"
#include "kelvaro_dez_next/signin/session_gate.h"
#include "kelvaro_dez_next/updates/updates_gate.h"
#include "kelvaro_dez_next/window/window_frame.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/ui/kit/dez_backdrop.h"
#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/desktop_frame.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/shell/workspace_host.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/demo_routes.h"
#include "testing/routes/front_door_routes.h"
#include "testing/routes/setup_routes.h"
#include "testing/routes/update_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <optional>

using namespace dez;
using namespace dez::testing;

namespace {
constexpr int kWait = 60000; // only ends a wait that would never succeed

// The program's root as the run builds it, against the server double.
struct App {
    explicit App(AppUpdaterOptions updaterOptions = {})
    {
        DezClock::reset();
        started = server.start();
        DezOrigin::set(server.origin());
        DezRunOptions options;
        options.secureStore = std::make_shared<MemorySecureStore>();
        options.updaterOptions = std::move(updaterOptions);
        run = std::make_unique<DezRun>(std::move(options));
        root.reset(run->buildRoot());
        root->resize(1280, 800);
        root->show();
        run->markFirstFrameShown();
    }
    ~App()
    {
        // The run's own reads end before the root does.
        auto *services = qobject_cast<NativeDistributionServices *>(root.get());
        if (services && services->updater())
            QTRY_VERIFY_WITH_TIMEOUT(!services->updater()->busy(), kWait);
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run.reset();
        DezOrigin::set(DezOrigin::kDefault);
    }
    DezNativeApp *app() const { return root->findChild<DezNativeApp *>(); }
    SessionGate *gate() const { return root->findChild<SessionGate *>(); }
    QPushButton *button(const QString &text) const
    {
        for (QPushButton *b : root->findChildren<QPushButton *>()) {
            if (b->text() == text && b->isVisible())
                return b;
        }
        return nullptr;
    }

    TempFolders folders;
    ServerDouble server;
    bool started = false;
    FrontDoorRoutes routes{server};
    SetupRoutes setup{server, routes.accounts};
    WorkspaceHostRoutes views{server, routes.accounts};
    std::unique_ptr<DezRun> run;
    std::unique_ptr<QWidget> root;
};

// The program's root as the demo run builds it (scripts/run --demo), its member signed in.
struct DemoApp {
    DemoApp()
    {
        DezClock::reset();
        started = server.start();
        DezOrigin::set(server.origin());
        addDemoRoutes(server);
        DezRunOptions options;
        options.secureStore = std::make_shared<MemorySecureStore>();
        run = std::make_unique<DezRun>(std::move(options));
        root.reset(run->buildRoot());
        root->resize(1440, 900);
        root->show();
        run->markFirstFrameShown();
    }
    ~DemoApp()
    {
        auto *services = qobject_cast<NativeDistributionServices *>(root.get());
        if (services && services->updater())
            QTRY_VERIFY_WITH_TIMEOUT(!services->updater()->busy(), kWait);
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run.reset();
        DezOrigin::set(DezOrigin::kDefault);
    }
    // Signs the demo member in; the hosted workspace's shell once it shows.
    OriginalDezShell *signIn()
    {
        if (!spinUntil([this] { return run->controller().settings().has_value(); }, kWait))
            return nullptr;
        runTask(run->controller().submit(QString(), QLatin1String(FrontDoorRoutes::kMemberEmail), std::nullopt,
                                         QLatin1String(FrontDoorRoutes::kMemberPassword)),
                kWait);
        RaduvideWorkspace *hosted = nullptr;
        spinUntil([&] { return (hosted = root->findChild<RaduvideWorkspace *>()) && hosted->shell() && hosted->shell()->isVisible(); },
                  kWait);
        return hosted ? hosted->shell() : nullptr;
    }

    TempFolders folders;
    ServerDouble server;
    bool started = false;
    std::unique_ptr<DezRun> run;
    std::unique_ptr<QWidget> root;
};

// Something on the page says it is still waiting for an answer.
bool waiting(const QWidget *page)
{
    const QList<QWidget *> shown = page->findChildren<QWidget *>();
    return std::any_of(shown.cbegin(), shown.cend(), [page](const QWidget *widget) {
        const QByteArray type(widget->metaObject()->className());
        const auto *bar = qobject_cast<const QProgressBar *>(widget);
        return widget->isVisibleTo(page) && (type.contains("Spinner") || type.contains("Skeleton") || (bar && bar->maximum() == 0));
    });
}

QCoro::Task<> pushed(QPointer<DezPageStack> stack, DezRoute route)
{
    if (!stack)
        co_return;
    // Named before the await: g++ 12 destroys temporaries of an await expression twice.
    auto pushing = stack->push(std::move(route));
    co_await std::move(pushing);
}

bool shows(QWidget *page, const QString &expected)
{
    for (DezText *text : page->findChildren<DezText *>()) {
        if (text->text() == expected)
            return true;
    }
    for (QLabel *text : page->findChildren<QLabel *>()) {
        if (text->text().contains(expected))
            return true;
    }
    return false;
}

// The topmost shown widget of `parent` at `at` (in the parent's coordinates), or the parent.
QWidget *topmostAt(QWidget *parent, QPoint at)
{
    const QObjectList &children = parent->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *child = qobject_cast<QWidget *>(*it);
        if (child && !child->isWindow() && child->isVisible() && child->geometry().contains(at))
            return topmostAt(child, at - child->pos());
    }
    return parent;
}

// A widget that fills its background with the palette Qt hands it, not with a colour or a look
// of its own: what it fills is meant to be the ground it stands on.
bool fillsHandedGround(const QWidget *widget)
{
    return widget->autoFillBackground() && widget->styleSheet().isEmpty() && !widget->testAttribute(Qt::WA_StyledBackground)
        && widget->palette().color(QPalette::Window) == QApplication::palette().color(QPalette::Window);
}

// The first spot of the page's own ground that shows something other than the ground the
// workspace's frame paints there; every 12 px is looked at. The page's ground is where nothing of
// it paints, or only a fill that was meant to show the ground; cards, texts and every other
// widget that paints itself are its content.
std::optional<QString> groundFault(QWidget *page, DesktopShellFrame *frame)
{
    QImage ground(frame->size(), QImage::Format_ARGB32_Premultiplied);
    frame->render(&ground, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    // The page as the member sees it: laid over that ground.
    QImage shown = ground.copy(QRect(page->mapTo(frame, QPoint()), page->size()));
    page->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    QHash<const QWidget *, QImage> ownPaint;
    const auto paints = [&ownPaint](QWidget *widget, QPoint at) {
        auto found = ownPaint.find(widget);
        if (found == ownPaint.end()) {
            QImage alone(widget->size(), QImage::Format_ARGB32_Premultiplied);
            alone.fill(Qt::transparent);
            widget->render(&alone, QPoint(), QRegion(), {}); // without its children
            found = ownPaint.insert(widget, alone);
        }
        return qAlpha(found->pixel(at)) > 0;
    };
    for (int y = 4; y < page->height() - 4; y += 12) {
        for (int x = 4; x < page->width() - 4; x += 12) {
            const QPoint spot(x, y);
            QWidget *widget = topmostAt(page, spot);
            for (; widget; widget = widget == page ? nullptr : widget->parentWidget()) {
                const QPoint at = widget->mapFrom(page, spot);
                if (!paints(widget, at))
                    continue; // see-through here: what lies under it shows
                if (!fillsHandedGround(widget))
                    break; // the page's content
                const QColor behind = ground.pixelColor(page->mapTo(frame, spot));
                const QColor seen = shown.pixelColor(spot);
                if (std::abs(seen.red() - behind.red()) > 2 || std::abs(seen.green() - behind.green()) > 2
                    || std::abs(seen.blue() - behind.blue()) > 2)
                    return QStringLiteral("at %1, %2 the page shows %3 where the workspace's ground is %4 (%5 \"%6\")")
                        .arg(x).arg(y).arg(seen.name(), behind.name(), QString::fromLatin1(widget->metaObject()->className()),
                                           widget->objectName());
                break;
            }
        }
    }
    return std::nullopt;
}
} // namespace

class DezNativeAppTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void privacyPolicyOpensAsAPage_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::newRow("packaged policy") << true;
        QTest::newRow("policy missing") << false;
    }
    // "Privacy policy" on the sign-in page opens the policy over it, inside the program's own
    // route stack, and its back control returns to the page.
    void privacyPolicyOpensAsAPage()
    {
        QFETCH(bool, packaged);
        TempFolders assetsHome;
        QDir assets(assetsHome.temporary());
        assets.mkpath(QStringLiteral("assets"));
        setDezAssetsDir(assets.filePath(QStringLiteral("assets")));
        auto restoreAssets = qScopeGuard([] { setDezAssetsDir(QString()); });
        if (packaged) {
            QFile policy(assets.filePath(QStringLiteral("assets/privacy-policy.json")));
            QVERIFY(policy.open(QIODevice::WriteOnly));
            policy.write(R"({"title":"Kelvaro privacy","operator":"Kelvaro","contact":"privacy@example.com",)"
                         R"("version":"3","effective":"2026-01-01","sections":[{"title":"","paragraphs":["We keep little."]}]})");
        }
        App x;
        QVERIFY(x.started);
        QTRY_COMPARE_WITH_TIMEOUT(x.gate()->shown(), SessionGate::Shown::page, kWait);
        // The sign-in settings are in: no later change of the controller closes the page.
        QTRY_VERIFY_WITH_TIMEOUT(x.run->controller().settings(), kWait);
        QPushButton *privacy = x.button(QStringLiteral("Privacy policy"));
        QVERIFY(privacy);
        QTest::mouseClick(privacy, Qt::LeftButton);

        PrivacyPolicyPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = x.root->findChild<PrivacyPolicyPage *>()) && page->isVisible(), kWait);
        QCOMPARE(x.app()->routes()->depth(), 2);
        QVERIFY(x.app()->findChild<WindowFrame *>()->isAncestorOf(page));
        QVERIFY(!x.gate()->isVisible()); // the page covers the sign-in page
        const QString expected = packaged ? QStringLiteral("We keep little.")
                                          : QStringLiteral("Privacy policy could not load. Contact ") + PrivacyPolicyPage::kContact + u'.';
        QTRY_VERIFY_WITH_TIMEOUT(shows(page, expected), kWait);
        QCOMPARE(page->loaded(), packaged);

        QToolButton *back = nullptr;
        for (QToolButton *b : page->findChildren<QToolButton *>()) {
            if (b->toolTip() == u"Back")
                back = b;
        }
        QVERIFY(back);
        back->click();
        QTRY_COMPARE_WITH_TIMEOUT(x.app()->routes()->depth(), 1, kWait);
        QVERIFY(x.gate()->isVisible());
    }

    // The policy opened from the sign-in page stands under the workspace's page header, its back
    // chevron and title on one line, and on the theme's ground: the program's backdrop shows
    // around its text as it does around the sign-in page.
    void privacyPolicyWearsTheWorkspacesHeaderAndGround()
    {
        App x;
        QVERIFY(x.started);
        QTRY_COMPARE_WITH_TIMEOUT(x.gate()->shown(), SessionGate::Shown::page, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(x.run->controller().settings(), kWait);
        QPushButton *privacy = x.button(QStringLiteral("Privacy policy"));
        QVERIFY(privacy);
        QTest::mouseClick(privacy, Qt::LeftButton);
        PrivacyPolicyPage *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = x.root->findChild<PrivacyPolicyPage *>()) && page->isVisible(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(page->loaded(), kWait);
        QCoreApplication::sendPostedEvents();

        auto *bar = page->findChild<PageAppBar *>();
        QVERIFY(bar && bar->isVisible());
        QCOMPARE(bar->titleText()->text(), QStringLiteral("Privacy policy"));
        QVERIFY(bar->backButton());
        const QRect back(bar->backButton()->mapTo(page, QPoint()), bar->backButton()->size());
        const QRect title(bar->titleText()->mapTo(page, QPoint()), bar->titleText()->size());
        QVERIFY2(std::abs(back.center().y() - title.center().y()) <= 1,
                 qPrintable(QStringLiteral("back centred at %1, title at %2").arg(back.center().y()).arg(title.center().y())));

        // Below the policy's last line the page shows what the backdrop paints there.
        auto *backdrop = x.root->findChild<DezBackdrop *>();
        QVERIFY(backdrop);
        const QImage shown = x.root->grab().toImage();
        QImage ground(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
        backdrop->render(&ground, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const QList<QPoint> spots{page->rect().bottomRight() - QPoint(12, 12), page->rect().bottomLeft() + QPoint(12, -12),
                                  QPoint(page->width() - 12, bar->geometry().bottom() + 4)};
        for (const QPoint &spot : spots) {
            const QColor seen = shown.pixelColor(page->mapTo(x.root.get(), spot));
            const QColor behind = ground.pixelColor(page->mapTo(backdrop, spot));
            QVERIFY2(std::abs(seen.red() - behind.red()) <= 2 && std::abs(seen.green() - behind.green()) <= 2
                         && std::abs(seen.blue() - behind.blue()) <= 2,
                     qPrintable(QStringLiteral("at %1, %2 the page shows %3 over the backdrop's %4")
                                    .arg(spot.x()).arg(spot.y()).arg(seen.name(), behind.name())));
        }
    }

    void everyWorkspacePageStandsOnTheWorkspacesGround_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("tab");
        // What the page shows once its answers are in, where its first form is not yet it.
        QTest::addColumn<QString>("answered");
        const auto tab = [](const char *title, int index, const char *answered = "") {
            QTest::newRow(title) << QString::fromUtf8(title) << QString() << index << QString::fromUtf8(answered);
        };
        const auto path = [](const char *title, const char *route) {
            QTest::newRow(title) << QString::fromUtf8(title) << QString::fromUtf8(route) << -1 << QString();
        };
        tab("Dashboard", 0);
        tab("Positions", 1);
        tab("History", 2);
        tab("Analytics", 3);
        path("Journal", "/app/journal");
        tab("Terminal", 5);
        path("Order Flow Studio", "/app/order-flow");
        path("Kelvaro Feed", "/app/feed");
        tab("Kelvaro Strategy Dez", 6);
        path("Smart Calendar", "/app/smart-calendar");
        path("P&L Calendar", "/app/calendar");
        path("Academy", "/app/academy");
        path("Trading Accounts", "/app/accounts");
        tab("Trading Bots", 4, "bot-workspace-body");
        path("Scale Up", "/app/scale-up");
        path("MT5 Connection", "/app/automation");
        path("Plans & Billing", "/app/billing");
        path("Private fund", "/app/fund");
        path("My Account", "/app/account");
        tab("All features", 7);
        path("Affiliates", "/app/affiliates");
        path("Notifications", "/app/notifications");
        path("App updates", "/app/updates");
    }
    // Every page of the signed-in workspace stands on the ground its frame paints, the theme's:
    // around and between its cards the member sees the theme's colour, never a bare grey.
    void everyWorkspacePageStandsOnTheWorkspacesGround()
    {
        QFETCH(QString, title);
        QFETCH(QString, path);
        QFETCH(int, tab);
        QFETCH(QString, answered);
        DemoApp x;
        QVERIFY(x.started);
        OriginalDezShell *shell = x.signIn();
        QVERIFY(shell);
        if (tab >= 0)
            shell->select(tab);
        else
            shell->openDesktop(title, path);
        const auto shownPage = [shell, tab]() -> QWidget * {
            if (tab < 0)
                return shell->extraPath() ? shell->extraView() : nullptr;
            HeldPage *held = shell->extraPath() ? nullptr : shell->heldPage(tab);
            return held ? held->view() : nullptr;
        };
        const auto answeredIn = [&answered](const QWidget *page) {
            const QWidget *mark = answered.isEmpty() ? page : page->findChild<QWidget *>(answered);
            return mark && mark->isVisible();
        };
        QWidget *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = shownPage()) && page->isVisible() && answeredIn(page) && !waiting(page), kWait);
        QCoreApplication::sendPostedEvents(); // laid out as it will be painted

        const std::optional<QString> fault = groundFault(page, shell->frame());
        QVERIFY2(!fault, qPrintable(fault.value_or(QString())));
    }

    // A page pushed over the signed-in home goes when the session ends.
    void signingOutClosesThePagesAboveTheHome()
    {
        App x;
        QVERIFY(x.started);
        QTRY_VERIFY_WITH_TIMEOUT(x.run->controller().settings(), kWait);
        runTask(x.run->controller().submit(QString(), QLatin1String(FrontDoorRoutes::kMemberEmail), std::nullopt,
                                           QLatin1String(FrontDoorRoutes::kMemberPassword)),
                kWait);
        QTRY_COMPARE_WITH_TIMEOUT(x.gate()->shown(), SessionGate::Shown::home, kWait);
        AccountWorkspace *home = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((home = x.gate()->findChild<AccountWorkspace *>()), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(home->accounts()->catalog() && !home->accounts()->loading(), kWait);

        DezPageStack *routes = DezPageStack::of(x.gate());
        QCOMPARE(routes, x.app()->routes());
        startDetached(pushed(routes, workspacePageRoute(home, [] { return new PrivacyPolicyPage; })));
        QCOMPARE(routes->depth(), 2);
        x.run->controller().signOut();
        QTRY_COMPARE_WITH_TIMEOUT(x.gate()->shown(), SessionGate::Shown::page, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(routes->depth(), 1, kWait);
        QVERIFY(x.gate()->isVisible());
    }

    // The update dialog lies inside the window frame, over the backdrop, and holds the routes
    // beneath it: no window of its own.
    void theUpdateDialogLiesInsideTheFrame()
    {
        FakeClock clock;
        UpdateSigner signer;
        AppUpdaterOptions options;
        options.installedRelease = [] { return InstalledRelease{QStringLiteral("2.3.9"), QStringLiteral("40")}; };
        options.launcher = [](const QUrl &) { return false; };
        App x(options);
        QVERIFY(x.started);
        const QJsonObject envelope = signer.envelope(
            updatePayload(clock.nowMillis(), 5, windowsRelease(x.server.origin(), 41, QByteArray(1000, 'k'))));
        x.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::json(envelope));

        RequiredAppUpdateGate *updateGate = x.root->findChild<RequiredAppUpdateGate *>();
        QVERIFY(updateGate);
        QTRY_VERIFY_WITH_TIMEOUT(updateGate->dialog() && updateGate->dialog()->isVisible(), kWait);
        QDialog *dialog = updateGate->dialog();
        QVERIFY(!dialog->isWindow());
        QCOMPARE(dialog->window(), x.root->window());
        auto *backdrop = x.app()->findChild<DezBackdrop *>();
        QVERIFY(x.app()->findChild<WindowFrame *>()->isAncestorOf(backdrop));
        QVERIFY(backdrop->isAncestorOf(dialog));
        QVERIFY(!x.app()->routes()->isAncestorOf(dialog)); // over every route, not one of them
        const QRect shown(dialog->mapTo(x.root.get(), QPoint(0, 0)), dialog->size());
        QVERIFY(x.root->rect().contains(shown));
        QVERIFY(dialog->hasFocus() || dialog->isAncestorOf(QApplication::focusWidget()));
        // A press beside it reaches nothing below.
        QWidget *under = x.root->childAt(QPoint(4, x.root->height() - 4));
        QVERIFY(under && under->objectName() == u"app-dialog-layer");
    }
};

DEZ_TEST_MAIN(DezNativeAppTest)
#include "dez_native_app_test.moc"
