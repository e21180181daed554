// The demo member's sign-in as the program makes it: the whole run (sign-in page, session gate,
// registration check, account home, hosted workspace and its dashboard) in a 1280×800 window under
// the program's theme, over the demo's server double (in a child process of this program, so its
// work is not counted), in fresh folders each time. The figures are the UI thread's processor
// time from an input until the screen it opens is painted with its data:
// - the sign-in: from the Return in the password field until the workspace's sidebar is painted and
//   its dashboard shows no loading sign;
// - Getting started: from the click on the sidebar's entry until the set-up page, headed with its
//   own words, is painted and shows no loading sign;
// - back to the workspace: from the click on the set-up page's Back until the workspace is painted
//   again with no loading sign.
// Beside them, the baseline: a bare window of the same size shown and painted, in the same run.
// Budget, held on the median: the sign-in 300 ms (the member waits for the whole opening once the
// server has answered), Getting started 100 ms (a screen's first paint with its data), the way back
// 50 ms (the workspace the member left, shown again in one piece of work the member may notice).
#include "bench/bench_child_double.h"
#include "bench/bench_demo_member.h"
#include "bench/bench_ui_work.h"
#include "kelvaro_dez_next/app/dez_native_app.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/front_door_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <utility>
#include <memory>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr int kRounds = 7;
constexpr double kSignInBudgetMs = 300.0;
constexpr double kSetupBudgetMs = 100.0;
constexpr double kBackBudgetMs = 50.0;
const QSize kWindow(1280, 800);

// Each widget's latest paint, counted by the run since the input.
class Paints : public QObject {
public:
    Paints() { qApp->installEventFilter(this); }
    ~Paints() override { qApp->removeEventFilter(this); }

    void clear()
    {
        m_painted.clear();
        m_fresh = true;
    }
    // True once after each paint: the screen's readiness is looked at only then, so that the
    // benchmark's own look does not count as the screen's work.
    bool fresh() { return std::exchange(m_fresh, false); }
    // The widget or one of its children was painted since the clear.
    bool painted(QWidget *widget) const
    {
        if (m_painted.contains(widget))
            return true;
        const QList<QWidget *> children = widget->findChildren<QWidget *>();
        return std::any_of(children.cbegin(), children.cend(), [this](QWidget *w) { return m_painted.contains(w); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            m_painted.insert(watched);
            m_fresh = true;
        }
        return false;
    }

private:
    QSet<QObject *> m_painted;
    bool m_fresh = true;
};

QWidget *shownNamed(const QWidget *within, const QString &name)
{
    for (QWidget *w : within->findChildren<QWidget *>(name)) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

// What shows that a screen still waits for its data (the tour's signs).
bool loading(const QWidget *within)
{
    const QList<QWidget *> children = within->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(), [](QWidget *w) {
        return w->isVisible()
            && (w->inherits("dez::ReadViewSkeleton") || w->inherits("dez::ChatSpinner") || w->inherits("dez::BusyCircle")
                || w->inherits("dez::AcademySpinner") || w->inherits("dez::PaymentSpinner"));
    });
}

bool showsText(const QWidget *within, const QString &text)
{
    const QList<QWidget *> children = within->findChildren<QWidget *>();
    return std::any_of(children.cbegin(), children.cend(), [&text](QWidget *w) {
        return w->isVisible() && w->property("text").toString() == text;
    });
}

// The program's run in a window of the workspace's size, in folders of its own.
struct Program {
    TempFolders folders;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<DezRun> run;

    Program()
    {
        DezRunOptions options;
        options.secureStore = std::make_shared<MemorySecureStore>();
        run = std::make_unique<DezRun>(std::move(options));
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(run->buildRoot());
        window->resize(kWindow);
        window->show();
        run->markFirstFrameShown();
    }
    ~Program()
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        run.reset();
    }
};

void click(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Times one opening: the input, then until the screen it opens is ready (looked at after each
// paint) and what that set off is done.
bool opened(UiWork &figures, Paints &paints, const std::function<void()> &input, const std::function<bool()> &ready)
{
    bool reached = false;
    const auto shown = [&] {
        if (!reached && paints.fresh())
            reached = ready();
        return reached;
    };
    bool arrived = false;
    figures.time([&] {
        paints.clear();
        input();
        arrived = waitUntilReady(shown, 60000);
        drainUiWork();
    });
    return arrived;
}

bool report(const char *screen, const UiWork &figures, double budget, const UiWork &bare)
{
    const double held = figures.workMedian();
    std::printf("%-22s UI-thread work median %7.2f ms, slowest %7.2f ms (budget %.0f ms%s); wall median %7.2f ms; "
                "a bare window: work median %5.2f ms\n",
                screen, held, figures.workSlowest(), budget, held <= budget ? "" : ", OVER", figures.wallMedian(),
                bare.workMedian());
    return held <= budget;
}

} // namespace

int main(int argc, char **argv)
{
    if (servesAsChild(argc, argv)) {
        QCoreApplication app(argc, argv);
        return serveDemoDouble("signed_in_bench");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLifecycle::instance().reset();
    QProcess child;
    const QString origin = startChildDouble(child);
    if (origin.isEmpty()) {
        std::fprintf(stderr, "signed_in_bench: the server double did not start\n");
        return 2;
    }
    DezOrigin::set(origin);
    // --only signin|setup measures one opening (for a profile of it); the sign-in comes first either way.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype only = arguments.indexOf(QStringLiteral("--only"));
    const auto measured = [&arguments, only](const char *what) {
        return only < 0 || only + 1 >= arguments.size() || arguments.at(only + 1) == QLatin1String(what);
    };

    // --rounds N for fewer openings under a profiler.
    const qsizetype roundsAt = arguments.indexOf(QStringLiteral("--rounds"));
    const int rounds = roundsAt >= 0 && roundsAt + 1 < arguments.size() ? arguments.at(roundsAt + 1).toInt() : kRounds;

    UiWork bare;
    for (int i = 0; i < rounds; ++i) {
        settleUiWork();
        std::unique_ptr<QWidget> window;
        bare.time([&] {
            window = std::make_unique<QWidget>();
            window->resize(kWindow);
            window->show();
            drainUiWork();
        });
    }

    Paints paints;
    UiWork signedIn;
    UiWork setup;
    UiWork returned;
    for (int i = 0; i < rounds; ++i) {
        auto program = std::make_unique<Program>();
        QWidget *root = program->window.get();
        if (!spinUntil([root] { return shownNamed(root, QStringLiteral("auth-email")); }, 60000)) {
            std::fprintf(stderr, "signed_in_bench: the sign-in page did not show\n");
            return 2;
        }
        auto *email = static_cast<QLineEdit *>(shownNamed(root, QStringLiteral("auth-email")));
        auto *password = qobject_cast<QLineEdit *>(shownNamed(root, QStringLiteral("auth-password")));
        if (!password) {
            std::fprintf(stderr, "signed_in_bench: the sign-in page has no password field\n");
            return 2;
        }
        email->setText(QLatin1String(FrontDoorRoutes::kMemberEmail));
        password->setText(QLatin1String(FrontDoorRoutes::kMemberPassword));
        password->setFocus();
        settleUiWork();

        const auto dashboardShown = [root, &paints] {
            QWidget *sidebar = shownNamed(root, QStringLiteral("desktop-sidebar"));
            QWidget *shell = shownNamed(root, QStringLiteral("dez-shell"));
            return sidebar && shell && paints.painted(sidebar) && !loading(shell) && paints.painted(shell);
        };
        if (!opened(signedIn, paints, [password] { QTest::keyClick(password, Qt::Key_Return); }, dashboardShown)) {
            std::fprintf(stderr, "signed_in_bench: the dashboard did not show its data\n");
            return 2;
        }
        if (measured("setup")) {
            // The rest of the opening's answers first, as a member's next click comes after them.
            settleUiWork();
            spinUntil([] { return false; }, 300);
            QWidget *entry = shownNamed(root, QStringLiteral("sidebar-Getting started"));
            if (!entry) {
                std::fprintf(stderr, "signed_in_bench: the sidebar has no Getting started\n");
                return 2;
            }
            const auto setupShown = [root, &paints] {
                QWidget *workspace = shownNamed(root, QStringLiteral("account-workspace"));
                return workspace && !shownNamed(root, QStringLiteral("dez-shell")) && !loading(workspace)
                    && showsText(workspace, QStringLiteral("Set up all Bots")) && paints.painted(workspace);
            };
            if (!opened(setup, paints, [entry] { click(entry); }, setupShown)) {
                std::fprintf(stderr, "signed_in_bench: Getting started did not show its data\n");
                return 2;
            }
            settleUiWork();
            QWidget *back = nullptr;
            for (QWidget *w : root->findChildren<QAbstractButton *>()) {
                if (w->isVisible() && w->accessibleName().startsWith(QStringLiteral("Back")))
                    back = w;
            }
            if (!back) {
                std::fprintf(stderr, "signed_in_bench: Getting started has no way back\n");
                return 2;
            }
            const auto workspaceShown = [root, &paints] {
                QWidget *shell = shownNamed(root, QStringLiteral("dez-shell"));
                return shell && !loading(shell) && paints.painted(shell);
            };
            if (!opened(returned, paints, [back] { click(back); }, workspaceShown)) {
                std::fprintf(stderr, "signed_in_bench: the workspace did not show again\n");
                return 2;
            }
        }
        program.reset();
        settleUiWork();
    }

    bool within = true;
    if (measured("signin"))
        within = report("Signed in", signedIn, kSignInBudgetMs, bare) && within;
    if (measured("setup"))
        within = report("Getting started", setup, kSetupBudgetMs, bare) && within;
    if (measured("setup"))
        within = report("Back to the workspace", returned, kBackBudgetMs, bare) && within;
    AppLifecycle::instance().reset();
    child.kill();
    child.waitForFinished();
    return within ? 0 : 1;
}
