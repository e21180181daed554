/*
 * Exercises the layout rules, the navigation scopes, the page stack and the tool panels on real
 * widgets. Panels and routes answer through coroutines, so a collector awaits the task and fills a
 * shared outcome while the test closes the page or panel and spins the event loop until the
 * outcome is done. The platform and wide-touch settings are global and are reset after each test.
 * The two fade tests also install a message handler and repaint during the animation, so an effect
 * drawn inside another shows up as a painter warning.
 */
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <memory>

using namespace dez;

namespace {

// Shared between the test and the collector, which may still be waiting when a failed check
// returns from the test early. A dismissed panel leaves result empty while done is true, which
// tells it apart from one still open.
struct PanelOutcome {
    bool done = false;
    std::optional<QVariant> result;
};

// Takes the task by value so that the coroutine's own frame holds it during the wait. done is set
// last, so whoever sees it true finds the result already stored.
QCoro::Task<> collect(QCoro::Task<std::optional<QVariant>> panel, std::shared_ptr<PanelOutcome> outcome)
{
    outcome->result = co_await std::move(panel);
    outcome->done = true;
}

struct RouteOutcome {
    bool done = false;
    QVariant result;
};

QCoro::Task<> collectRoute(QCoro::Task<QVariant> route, std::shared_ptr<RouteOutcome> outcome)
{
    outcome->result = co_await std::move(route);
    outcome->done = true;
}

} // namespace

namespace {

// The times a widget is styled again once it was first polished.
struct RestyledAfterPolish : QObject {
    // Counts style changes from the first polish on; those before it belong to building the
    // widget. Returning false lets the widget handle the event as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Polish)
            polished = true;
        else if (polished && event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
    bool polished = false;
    int count = 0;
};

} // namespace

class WorkspaceRoutesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and data row, so a test that picks a phone
    // platform does not change the layout the next one sees.
    void cleanup()
    {
        setRunningPlatformForTesting(std::nullopt);
        setWideTouchLayout(false);
    }
    void wideTouch_data();
    void wideTouch();
    void desktopPlatformsAnswerDesktop();
    void panelSize_data();
    void panelSize();
    void desktopPanelClosesWithoutResult();
    void panelGivesWhatItWasClosedWith();
    void aPanelWearsTheThemeOfWhereItOpened();
    void scopesAreFoundAbove();
    void theRootStackIsTheScreensOwn_data();
    void theRootStackIsTheScreensOwn();
    void onlyTheAccountHomeScopeNotifies();
    void pageRouteKeepsThemeOnPhones();
    void viewerRouteCapturesThemeAndReturnsResult();
    void twoRoutesPoppedInOneTurnEachHearTheirOwnResult();
    void aViewerFadesWithItsOwnEffectsInside();
    void aPartAddedWhileTheViewerFadesRestsItsEffectAtOnce();
};

void WorkspaceRoutesTest::wideTouch_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("wide");
    // The rows pin both limits: 700 by 600 is just accepted, while one less in width or in height
    // is refused however large the other side is.
    QTest::newRow("700 by 600") << QSizeF(700, 600) << true;
    QTest::newRow("699 by 800") << QSizeF(699, 800) << false;
    QTest::newRow("1024 by 599") << QSizeF(1024, 599) << false;
    QTest::newRow("portrait tablet 800 by 1280") << QSizeF(800, 1280) << true;
}

void WorkspaceRoutesTest::wideTouch()
{
    QFETCH(QSizeF, size);
    QFETCH(bool, wide);
    QCOMPARE(wideTouchLayoutFor(size), wide);
}

void WorkspaceRoutesTest::desktopPlatformsAnswerDesktop()
{
    for (DezPlatform p : {DezPlatform::windows, DezPlatform::macOS, DezPlatform::linuxOS}) {
        setRunningPlatformForTesting(p);
        QVERIFY(!wideTouchLayout());
        QVERIFY(desktopPointer());
        QVERIFY(nativeDesktop());
    }
    // The platform setting alone does not make Android a desktop here; switching on the wide touch
    // layout does.
    setRunningPlatformForTesting(DezPlatform::android);
    QVERIFY(!nativeDesktop());
    setWideTouchLayout(true);
    QVERIFY(nativeDesktop());
}

void WorkspaceRoutesTest::panelSize_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("panel");
    // 1200 - 56 = 1144 is cut to 920 and 900 - 80 = 820 stands. At 300 by 300 the differences 244
    // and 220 rise to the minimum of 320 and 300, and at 2000 by 1200 both maxima apply.
    QTest::newRow("1200 by 900") << QSize(1200, 900) << QSize(920, 820);
    QTest::newRow("300 by 300") << QSize(300, 300) << QSize(320, 300);
    QTest::newRow("2000 by 1200") << QSize(2000, 1200) << QSize(920, 840);
    QTest::newRow("800 by 600") << QSize(800, 600) << QSize(744, 520);
}

void WorkspaceRoutesTest::panelSize()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, panel);
    QCOMPARE(desktopPanelSize(screen), panel);
}

void WorkspaceRoutesTest::desktopPanelClosesWithoutResult()
{
    QWidget window;
    window.resize(1200, 900);
    window.show();
    auto outcome = std::make_shared<PanelOutcome>();
    auto runner = collect(showDezPanel([] { return new QLabel(QStringLiteral("tool")); }, &window), outcome);
    // Found without running the event loop, because showDezPanel builds and shows the overlay
    // before its first wait.
    DezPanelOverlay *overlay = openDezPanel(&window);
    QVERIFY(overlay);
    QCOMPARE(overlay->objectName(), QStringLiteral("desktop-tool-dialog"));
    QCOMPARE(overlay->panel()->size(), QSize(920, 820));
    QCOMPARE(overlay->panel()->geometry().center(), window.rect().center());
    auto *close = overlay->findChild<QToolButton *>(QStringLiteral("close-panel"));
    QCOMPARE(close->toolTip(), QStringLiteral("Close panel"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(testing::spinUntil([&] { return outcome->done; }));
    QVERIFY(!outcome->result.has_value());
}

void WorkspaceRoutesTest::panelGivesWhatItWasClosedWith()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    auto outcome = std::make_shared<PanelOutcome>();
    QLabel *content = nullptr;
    auto runner = collect(showDezPanel([&] { return content = new QLabel; }, &window), outcome);
    closeDezPanel(content, QStringLiteral("chosen"));
    QVERIFY(testing::spinUntil([&] { return outcome->done; }));
    QCOMPARE(outcome->result.value_or(QVariant()).toString(), QStringLiteral("chosen"));

    // Escape dismisses, as the barrier does.
    auto second = std::make_shared<PanelOutcome>();
    auto runner2 = collect(showDezPanel([] { return new QLabel; }, &window), second);
    // The first panel may still exist, hidden until its deferred deletion; openDezPanel passes it
    // over and gives the new one.
    QTest::keyClick(openDezPanel(&window), Qt::Key_Escape);
    QVERIFY(testing::spinUntil([&] { return second->done; }));
    QVERIFY(!second->result);

    // A window that goes away with its panel open ends the wait with no result.
    auto third = std::make_shared<PanelOutcome>();
    {
        // Leaving this block destroys runner3 and then the window, whose overlay answers from its
        // destructor. The collector goes on without the task object and reaches the outcome
        // through its own shared pointer.
        QWidget closing;
        closing.resize(800, 600);
        closing.show();
        auto runner3 = collect(showDezPanel([] { return new QLabel; }, &closing), third);
    }
    QVERIFY(testing::spinUntil([&] { return third->done; }));
    QVERIFY(!third->result);
}

void WorkspaceRoutesTest::scopesAreFoundAbove()
{
    QWidget shell;
    auto *page = new QWidget(new QWidget(&shell));
    QVERIFY(!WorkspaceNavigation::maybeOf(page));
    QString opened;
    WorkspaceNavigation::install(&shell, [&](const QString &title, const QString &path) { opened = title + u' ' + path; });
    int backs = 0;
    WorkspacePageBack::install(&shell, [&] { ++backs; });
    WorkspaceNavigation::maybeOf(page)->openPage(QStringLiteral("Terminal"), QStringLiteral("/app/terminal"));
    WorkspacePageBack::maybeOf(page)->back();
    QCOMPARE(opened, QStringLiteral("Terminal /app/terminal"));
    QCOMPARE(backs, 1);
    // The nearest scope wins.
    QString inner;
    // Set on the widget between the page and the shell, so the climb from the page meets this
    // scope before the shell's.
    WorkspaceNavigation::install(page->parentWidget(), [&](const QString &title, const QString &) { inner = title; });
    WorkspaceNavigation::maybeOf(page)->openPage(QStringLiteral("History"), QStringLiteral("/app/history"));
    QCOMPARE(inner, QStringLiteral("History"));
    QCOMPARE(dezSectionText(DezSection::smartCalendar), QStringLiteral("DezSection.smartCalendar"));
}

// Inside the application's route stack a screen with a stack of its own pushes there, where its
// scopes are; a stack of the application alone is the root.
void WorkspaceRoutesTest::theRootStackIsTheScreensOwn_data()
{
    QTest::addColumn<bool>("outerIsApplication");
    QTest::addColumn<bool>("screenHasStack");
    QTest::addColumn<QString>("root");
    // Row by row: the climb stops at the application's stack once the screen's is recorded; with
    // no inner stack it returns the application's; between two unmarked stacks the outer one, met
    // last, wins.
    QTest::newRow("a screen's stack in the application's") << true << true << QStringLiteral("screen");
    QTest::newRow("the application's alone") << true << false << QStringLiteral("outer");
    QTest::newRow("two plain stacks") << false << true << QStringLiteral("outer");
}

void WorkspaceRoutesTest::theRootStackIsTheScreensOwn()
{
    QFETCH(bool, outerIsApplication);
    QFETCH(bool, screenHasStack);
    QFETCH(QString, root);
    DezPageStack outer;
    outer.setObjectName(QStringLiteral("outer"));
    outer.setApplicationRoutes(outerIsApplication);
    auto *screen = new QWidget;
    outer.setRoot(screen);
    QWidget *page = new QWidget(screen);
    if (screenHasStack) {
        auto *own = new DezPageStack(screen);
        own->setObjectName(QStringLiteral("screen"));
        page = new QWidget;
        own->setRoot(page);
    }
    auto *leaf = new QWidget(page);
    QVERIFY(DezPageStack::rootOf(leaf));
    QCOMPARE(DezPageStack::rootOf(leaf)->objectName(), root);
}

void WorkspaceRoutesTest::onlyTheAccountHomeScopeNotifies()
{
    QWidget home;
    auto *scope = DezWorkspaceNavigation::install(&home, [](DezSection) {});
    QSignalSpy changed(scope, &DezWorkspaceNavigation::changed);
    DezSection opened = DezSection::home;
    // A second install on the same host keeps the scope object and swaps its action, which is why
    // the spy on the first pointer hears the change.
    DezWorkspaceNavigation::install(&home, [&](DezSection s) { opened = s; });
    QCOMPARE(changed.count(), 1);
    DezWorkspaceNavigation::of(&home)->openSection(DezSection::billing);
    QCOMPARE(opened, DezSection::billing);
    // The shell's scopes carry no signal at all: their actions are read when used.
    QCOMPARE(WorkspaceNavigation::staticMetaObject.methodCount(), QObject::staticMetaObject.methodCount());
}

// A panel sits on the window beside the shell, so it takes the theme of the screen it opened from:
// a dark workspace's field, buttons and close glyph, not the platform's plain look.
void WorkspaceRoutesTest::aPanelWearsTheThemeOfWhereItOpened()
{
    QWidget window;
    window.resize(1200, 900);
    // The theme goes on the shell and not on the window. The overlay is a child of the window and
    // cannot inherit it, so it has to be handed over by showDezPanel.
    auto *shell = new QWidget(&window);
    const DezTheme &dark = dezTheme(true, true);
    installDezTheme(shell, dark);
    auto *inShell = new QLineEdit(shell);
    window.show();
    auto outcome = std::make_shared<PanelOutcome>();
    QWidget *content = nullptr;
    QLineEdit *field = nullptr;
    RestyledAfterPolish restyled;
    auto runner = collect(showDezPanel(
                              [&] {
                                  content = new QWidget;
                                  (new QVBoxLayout(content))->addWidget(field = new QLineEdit);
                                  // Attached while the field is being built, before the panel is
                                  // shown, so that its first polish is not missed.
                                  field->installEventFilter(&restyled);
                                  return content;
                              },
                              shell),
                          outcome);
    QCOMPARE(&dezThemeOf(field), &dark);
    QTRY_VERIFY(field->isVisible());
    // It takes the theme before it is shown, not after: the panel is styled once.
    QVERIFY(restyled.polished);
    QCOMPARE(restyled.count, 0);
    QCOMPARE(field->font().family(), inShell->font().family());
    QCOMPARE(field->sizeHint().height(), inShell->sizeHint().height());
    auto *close = openDezPanel(&window)->findChild<QToolButton *>(QStringLiteral("close-panel"));
    QCOMPARE(close->font().family(), lucideFont(18).family());
    closeDezPanel(field, QVariant());
    QVERIFY(testing::spinUntil([&] { return outcome->done; }));
}

// The route is built but not pushed, since its theme pointer is all that counts: null on the
// desktop, the theme around the chat on Android, and the given look in its place when there is
// one.
void WorkspaceRoutesTest::pageRouteKeepsThemeOnPhones()
{
    QWidget chat;
    installDezTheme(&chat, dezTheme(true, true));
    QVERIFY(!workspacePageRoute(&chat, [] { return new QWidget; }).theme);  // desktop: unchanged
    setRunningPlatformForTesting(DezPlatform::android);
    QCOMPARE(workspacePageRoute(&chat, [] { return new QWidget; }).theme, &dezTheme(true, true));
    const DezTheme &look = dezTheme(false);
    QCOMPARE(workspacePageRoute(&chat, [] { return new QWidget; }, &look).theme, &look);
}

void WorkspaceRoutesTest::viewerRouteCapturesThemeAndReturnsResult()
{
    DezPageStack stack;
    stack.resize(600, 400);
    auto *root = new QWidget;
    stack.setRoot(root);
    stack.show();
    // The theme and glass are set on a widget within the root page, beside where the pushed frame
    // will go. The page can get them just by way of the route that captured them.
    auto *themed = new QWidget(root);
    installDezTheme(themed, dezTheme(true, true));
    LiquidGlassScope::install(themed, LiquidGlassScope{glassClear, false});
    const DezRoute route = workspaceViewerRoute(themed, [] { return new QLabel(QStringLiteral("story")); }, 180, 140, true);
    QVERIFY(!route.opaque);
    QCOMPARE(route.barrier, QColor(Qt::black));
    QCOMPARE(route.fadeInMs, 180);
    QCOMPARE(route.fadeOutMs, 140);
    QVERIFY(route.grows);
    auto outcome = std::make_shared<RouteOutcome>();
    auto runner = collectRoute(stack.push(route), outcome);
    QCOMPARE(stack.depth(), 2);
    QWidget *page = stack.topPage();
    QCOMPARE(&dezThemeOf(page), &dezTheme(true, true));
    QCOMPARE(LiquidGlassScope::of(page)->level, int(glassClear));
    QVERIFY(root->isVisibleTo(&stack));  // a see-through route keeps the page below it shown
    // Nothing has run the event loop since the push, so this pops the viewer at the very start of
    // its fade-in.
    QVERIFY(stack.pop(42));
    QVERIFY(testing::spinUntil([&] { return outcome->done; }));
    QCOMPARE(outcome->result.toInt(), 42);
    QVERIFY(!stack.pop());  // the root stays
}

// A page that closes itself and the route beneath it in one click: each waiter hears its own
// result once, and neither hears the other's pop after it has finished.
void WorkspaceRoutesTest::twoRoutesPoppedInOneTurnEachHearTheirOwnResult()
{
    DezPageStack stack;
    stack.setRoot(new QWidget);
    stack.show();
    auto lower = std::make_shared<RouteOutcome>();
    auto upper = std::make_shared<RouteOutcome>();
    // A default route has no builder, so push makes a blank page; being opaque and no viewer, it
    // is removed without a fade.
    auto lowerRun = collectRoute(stack.push(DezRoute{}), lower);
    auto upperRun = collectRoute(stack.push(DezRoute{}), upper);
    QCOMPARE(stack.depth(), 3);
    QVERIFY(stack.pop(2));
    QVERIFY(stack.pop(1));
    QVERIFY(testing::spinUntil([&] { return lower->done && upper->done; }));
    QCOMPARE(upper->result.toInt(), 2);
    QCOMPARE(lower->result.toInt(), 1);
    // The popped routes' posted calls and deletions run now: any late call would land here.
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are asked for by type, because outside a running event loop a plain
    // sendPostedEvents can leave them queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(upper->result.toInt(), 2);
    QCOMPARE(lower->result.toInt(), 1);
}

// Global because a Qt message handler is a plain function and cannot capture; both fade tests
// clear it before they install the handler.
QStringList g_painterWarnings;

// Repaints the stack at each step of the fade running in it, until that fade is over.
void paintThroughTheFade(DezPageStack &stack)
{
    // The animation deletes itself when it stops, so it is held by a guarded pointer and a null
    // one counts as over.
    QPointer<QVariantAnimation> fade;
    for (QVariantAnimation *animation : stack.findChildren<QVariantAnimation *>()) {
        if (animation->state() == QAbstractAnimation::Running)
            fade = animation;
    }
    QVERIFY(fade);
    QSignalSpy steps(fade.data(), &QVariantAnimation::valueChanged);
    const auto running = [&fade] { return fade && fade->state() == QAbstractAnimation::Running; };
    while (running()) {
        stack.repaint();
        const qsizetype seen = steps.size();
        QVERIFY(testing::spinUntil([&] { return !running() || steps.size() > seen; }));
    }
}

void keepPainterWarnings(QtMsgType, const QMessageLogContext &, const QString &text)
{
    // Messages that do not mention painting are dropped while this handler is installed.
    if (text.contains(u"Painter") || text.contains(u"paint device"))
        g_painterWarnings << text;
}

// A story's caption casts a shadow while the viewer around it fades in and out: Qt cannot draw
// one effect inside another, so the page's own effects rest while the viewer fades.
void WorkspaceRoutesTest::aViewerFadesWithItsOwnEffectsInside()
{
    DezPageStack stack;
    stack.resize(600, 400);
    stack.setRoot(new QWidget);
    stack.show();
    QPointer<QGraphicsEffect> shadow;
    const DezRoute route = workspaceViewerRoute(&stack, [&shadow] {
        auto *page = new QWidget;
        auto *caption = new QLabel(QStringLiteral("a caption with a shadow"), page);
        caption->setGeometry(20, 20, 300, 40);
        shadow = new QGraphicsDropShadowEffect(caption);
        caption->setGraphicsEffect(shadow);
        return page;
    }, 200, 200, true);
    g_painterWarnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepPainterWarnings);
    auto outcome = std::make_shared<RouteOutcome>();
    auto runner = collectRoute(stack.push(route), outcome);
    QVERIFY(shadow);
    paintThroughTheFade(stack); // till the fade-in is over
    QVERIFY(shadow);
    // Read here and checked at the end, because the viewer's deletion takes the caption and its
    // shadow along.
    const bool shadowAfterFadeIn = shadow->isEnabled();
    QVERIFY(stack.pop());
    paintThroughTheFade(stack); // till the fade-out is over
    QVERIFY(testing::spinUntil([&] { return outcome->done; }));
    // Runs the viewer's deletion while the handler is still in place, so painter warnings from the
    // teardown are caught too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the viewer goes
    qInstallMessageHandler(before);
    QCOMPARE(g_painterWarnings, QStringList());
    QVERIFY(shadowAfterFadeIn); // once shown, the caption has its shadow again
}

// A part the page adds between two steps of the fade (a button made faint) casts no effect
// inside the fade's own, not even for the one frame before the next step.
void WorkspaceRoutesTest::aPartAddedWhileTheViewerFadesRestsItsEffectAtOnce()
{
    DezPageStack stack;
    stack.resize(600, 400);
    stack.setRoot(new QWidget);
    stack.show();
    QPointer<QWidget> page;
    const DezRoute route = workspaceViewerRoute(&stack, [&page] {
        page = new QWidget;
        return page.data();
    }, 200, 200, true);
    g_painterWarnings.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepPainterWarnings);
    auto outcome = std::make_shared<RouteOutcome>();
    auto runner = collectRoute(stack.push(route), outcome);
    QPointer<QVariantAnimation> fade;
    for (QVariantAnimation *animation : stack.findChildren<QVariantAnimation *>())
        if (animation->state() == QAbstractAnimation::Running)
            fade = animation;
    QVERIFY(fade);
    // An effect that notes whether it was drawn.
    struct NotedEffect : QGraphicsEffect {
        bool drawn = false;
        void draw(QPainter *painter) override
        {
            drawn = true;
            // Draws the caption itself; without it the widget would vanish when its effect runs.
            drawSource(painter);
        }
    };
    bool added = false;
    bool drawnInsideTheFade = false;
    QPointer<QLabel> caption;
    NotedEffect *noted = nullptr;
    // Connected after push made its own connection, so Qt calls this one second. The step has
    // already rested the effects it found, and an effect added now can be caught just by the
    // fade's own draw.
    connect(fade.data(), &QVariantAnimation::valueChanged, &stack, [&](const QVariant &value) {
        // Adds the part once and keeps to the middle of the fade: at opacity 0 Qt's opacity effect
        // draws nothing, so the check would prove nothing there.
        if (added || value.toDouble() < 0.05 || value.toDouble() > 0.9 || !page)
            return;
        added = true;
        caption = new QLabel(QStringLiteral("added while it fades"), page);
        caption->setGeometry(20, 20, 300, 40);
        noted = new NotedEffect;
        caption->setGraphicsEffect(noted);
        caption->show();
        // Paints before the next step can rest the new effect, so drawn stays false just when the
        // fade rests it at draw time.
        stack.repaint();
        drawnInsideTheFade = noted->drawn;
    });
    QTRY_VERIFY(added);
    QTRY_VERIFY(!fade); // the fade is over
    qInstallMessageHandler(before);
    QCOMPARE(g_painterWarnings, QStringList());
    QVERIFY(!drawnInsideTheFade);
    // By now shown() has enabled the recorded effects again, the added one among them, so this
    // repaint has to reach it.
    stack.repaint();
    QVERIFY(caption && noted->drawn); // once shown, the part draws with its own effect
    QVERIFY(stack.pop());
    QTRY_VERIFY(outcome->done);
}

DEZ_TEST_MAIN(WorkspaceRoutesTest)
#include "workspace_routes_test.moc"
