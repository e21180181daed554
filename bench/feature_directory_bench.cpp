// The workspace's "All features" directory and the Kelvaro menu, as the program makes them: the demo
// member signed in through the whole program in a 1280×800 window under its theme, over the demo's
// server double (a child process of this program, so its work is not counted). The figures are the
// UI thread's processor time from a click until what it opens is painted with its data:
// - a page opened from its card in the directory, beside the same page opened from the sidebar while
//   the directory is shown and while another page is shown (the baseline: the page's own opening);
// - the Kelvaro menu, from the click on the brand until the menu is painted.
// Beside them, a bare window of the same size shown and painted, in the same run.
// Budget, held on the median: a card's opening at most 10 ms over the sidebar's opening of the same
// page from the directory (the card costs nothing of its own), the menu 35 ms (a panel the member
// waits for in one piece of work).
#include "bench/bench_child_double.h"
#include "bench/bench_demo_member.h"
#include "bench/bench_ui_work.h"
#include "kelvaro_dez_next/app/dez_native_app.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/front_door_routes.h"
#include "testing/run_task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr int kRounds = 9;
constexpr double kCardOverSidebarMs = 10.0;
constexpr double kMenuBudgetMs = 35.0;
const QSize kWindow(1280, 800);

// The widgets painted since the last clear.
class PaintLog : public QObject {
public:
    PaintLog() { qApp->installEventFilter(this); }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    void clear() { m_seen.clear(); }
    bool anyWithin(QWidget *root) const
    {
        // Looked up from the root: a painted widget may be gone since.
        if (m_seen.contains(root))
            return true;
        const QList<QWidget *> inside = root->findChildren<QWidget *>();
        return std::any_of(inside.cbegin(), inside.cend(), [this](QWidget *w) { return m_seen.contains(w); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_seen.insert(watched);
        return false;
    }

private:
    QSet<QObject *> m_seen;
};

QWidget *visibleNamed(const QObject *within, const QString &name)
{
    for (QWidget *w : within->findChildren<QWidget *>(name)) {
        if (w->isVisible())
            return w;
    }
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->objectName() == name)
            return w;
        if (w->isVisible() && w != within)
            for (QWidget *c : w->findChildren<QWidget *>(name))
                if (c->isVisible())
                    return c;
    }
    return nullptr;
}

bool stillLoading(const QWidget *within)
{
    for (QWidget *w : within->findChildren<QWidget *>()) {
        if (w->isVisible()
            && (w->inherits("dez::ReadViewSkeleton") || w->inherits("dez::BusyCircle") || w->inherits("dez::PaymentSpinner")
                || w->inherits("dez::ChatSpinner") || w->inherits("dez::AcademySpinner")))
            return true;
    }
    return false;
}

QString titleShown(const QWidget *root)
{
    QWidget *title = visibleNamed(root, QStringLiteral("desktop-title"));
    return title ? title->property("text").toString() : QString();
}

// From a click until `ready` holds after a paint (a function of its own for a profiler's toggle).
[[gnu::noinline]] bool clickUntilReady(QWidget *target, const std::function<bool()> &ready)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return waitUntilReady(ready, 60000);
}

// One click's figures: from the click until `ready` holds after a paint and what it set off is done.
bool timedClick(UiWork &figures, PaintLog &paints, QWidget *target, const std::function<bool()> &ready)
{
    bool arrived = false;
    figures.time([&] {
        paints.clear();
        arrived = clickUntilReady(target, ready);
        drainUiWork();
    });
    return arrived;
}

void clickNow(QWidget *target)
{
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

QWidget *cardAction(QWidget *directory, const QString &title)
{
    for (QWidget *card : directory->findChildren<QWidget *>(QStringLiteral("desktop-task-card"))) {
        if (card->accessibleName() == title)
            return card->findChild<QWidget *>(QStringLiteral("desktop-task-card-action"));
    }
    return nullptr;
}

// A figure held to its budget, or a baseline beside them when it has none.
bool print(const char *what, const UiWork &figures, std::optional<double> budget, const UiWork &bare)
{
    const double held = figures.workMedian();
    const bool within = !budget || held <= *budget;
    const QByteArray bound = budget ? QByteArray("budget ") + QByteArray::number(*budget, 'f', 1) + " ms" + (within ? "" : ", OVER")
                                    : QByteArray("the baseline");
    std::printf("%-38s UI-thread work median %7.2f ms, slowest %7.2f ms (%s); wall median %7.2f ms; "
                "a bare window: work median %5.2f ms\n",
                what, held, figures.workSlowest(), bound.constData(), figures.wallMedian(), bare.workMedian());
    return within;
}

} // namespace

int main(int argc, char **argv)
{
    if (servesAsChild(argc, argv)) {
        QCoreApplication app(argc, argv);
        return serveDemoDouble("feature_directory_bench");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLifecycle::instance().reset();
    QProcess child;
    const QString origin = startChildDouble(child);
    if (origin.isEmpty()) {
        std::fprintf(stderr, "feature_directory_bench: the server double did not start\n");
        return 2;
    }
    DezOrigin::set(origin);
    // --only cards|menu measures one of them (for a profile); --rounds N for fewer openings.
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype only = arguments.indexOf(QStringLiteral("--only"));
    const auto measured = [&arguments, only](const char *what) {
        return only < 0 || only + 1 >= arguments.size() || arguments.at(only + 1) == QLatin1String(what);
    };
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

    TempFolders folders;
    DezRunOptions options;
    options.secureStore = std::make_shared<MemorySecureStore>();
    auto run = std::make_unique<DezRun>(std::move(options));
    auto window = std::make_unique<QWidget>();
    auto *box = new QVBoxLayout(window.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(run->buildRoot());
    window->resize(kWindow);
    window->show();
    run->markFirstFrameShown();
    QWidget *root = window.get();
    if (!spinUntil([root] { return visibleNamed(root, QStringLiteral("auth-email")); }, 300000)) {
        std::fprintf(stderr, "feature_directory_bench: the sign-in page did not show\n");
        return 2;
    }
    static_cast<QLineEdit *>(visibleNamed(root, QStringLiteral("auth-email")))
        ->setText(QLatin1String(FrontDoorRoutes::kMemberEmail));
    auto *password = static_cast<QLineEdit *>(visibleNamed(root, QStringLiteral("auth-password")));
    password->setText(QLatin1String(FrontDoorRoutes::kMemberPassword));
    QTest::keyClick(password, Qt::Key_Return);
    if (!spinUntil([root] { return visibleNamed(root, QStringLiteral("desktop-sidebar")) && visibleNamed(root, QStringLiteral("dez-shell"))
                                   && !stillLoading(visibleNamed(root, QStringLiteral("dez-shell"))); },
                   300000)) {
        std::fprintf(stderr, "feature_directory_bench: the workspace did not show\n");
        return 2;
    }
    spinUntil([] { return false; }, 500); // the rest of the opening's answers

    PaintLog paints;
    const auto shownWithTitle = [root, &paints](const QString &title) {
        return [root, &paints, title] {
            QWidget *shell = visibleNamed(root, QStringLiteral("dez-shell"));
            return shell && titleShown(root) == title && !stillLoading(shell) && paints.anyWithin(shell);
        };
    };
    // The directory shown through its sidebar entry, its card scrolled into view as the member does.
    const auto toDirectory = [root, shownWithTitle]() -> QWidget * {
        QWidget *entry = visibleNamed(root, QStringLiteral("sidebar-All features"));
        if (!entry)
            return nullptr;
        clickNow(entry);
        if (!spinUntil([root] { return visibleNamed(root, QStringLiteral("desktop-feature-directory")); }, 30000))
            return nullptr;
        spinUntil([] { return false; }, 100);
        return visibleNamed(root, QStringLiteral("desktop-feature-directory"));
    };

    bool within = true;
    if (measured("cards")) {
        // Each page opened three ways: its card, its sidebar entry while the directory is shown, and its
        // sidebar entry while another page is shown (as the sidebar's walk opens it).
        const QList<QPair<QString, QString>> pages{{QStringLiteral("Plans & Billing"), QStringLiteral("Trading Accounts")},
                                                   {QStringLiteral("Trading Accounts"), QStringLiteral("Plans & Billing")}};
        for (const auto &[title, other] : pages) {
            UiWork fromCard;
            UiWork fromSidebar;
            UiWork fromOther;
            for (int i = 0; i < rounds; ++i) {
                for (int way = 0; way < 3; ++way) {
                    QWidget *directory = toDirectory();
                    QWidget *action = directory ? cardAction(directory, title) : nullptr;
                    QWidget *entry = visibleNamed(root, QStringLiteral("sidebar-") + title);
                    if (!action || !entry) {
                        std::fprintf(stderr, "feature_directory_bench: no way to %s\n", qPrintable(title));
                        return 2;
                    }
                    for (QWidget *p = action->parentWidget(); p; p = p->parentWidget()) {
                        if (auto *area = qobject_cast<QScrollArea *>(p)) {
                            area->ensureWidgetVisible(action);
                            break;
                        }
                    }
                    if (way == 2) {
                        clickNow(visibleNamed(root, QStringLiteral("sidebar-") + other));
                        spinUntil(shownWithTitle(other), 30000);
                        spinUntil([] { return false; }, 100);
                        entry = visibleNamed(root, QStringLiteral("sidebar-") + title);
                    }
                    settleUiWork();
                    UiWork &figures = way == 0 ? fromCard : way == 1 ? fromSidebar : fromOther;
                    if (!timedClick(figures, paints, way == 0 ? action : entry, shownWithTitle(title))) {
                        std::fprintf(stderr, "feature_directory_bench: %s did not show\n", qPrintable(title));
                        return 2;
                    }
                    spinUntil([] { return false; }, 100);
                }
            }
            const QByteArray card = (title + QStringLiteral(" from its card")).toUtf8();
            const QByteArray side = (title + QStringLiteral(" from the sidebar")).toUtf8();
            const QByteArray away = (title + QStringLiteral(" from ") + other).toUtf8();
            print(away.constData(), fromOther, std::nullopt, bare);
            print(side.constData(), fromSidebar, std::nullopt, bare);
            within = print(card.constData(), fromCard, fromSidebar.workMedian() + kCardOverSidebarMs, bare) && within;
        }
    }
    if (measured("menu")) {
        UiWork menu;
        for (int i = 0; i < rounds; ++i) {
            QWidget *brand = visibleNamed(root, QStringLiteral("desktop-brand"));
            if (!brand) {
                std::fprintf(stderr, "feature_directory_bench: no brand button\n");
                return 2;
            }
            settleUiWork();
            const auto shown = [root, &paints] {
                QWidget *panel = visibleNamed(root, QStringLiteral("dez-menu"));
                return panel && paints.anyWithin(panel);
            };
            if (!timedClick(menu, paints, brand, shown)) {
                std::fprintf(stderr, "feature_directory_bench: the Kelvaro menu did not show\n");
                return 2;
            }
            QWidget *close = visibleNamed(root, QStringLiteral("menu-close"));
            if (close)
                clickNow(close);
            if (!spinUntil([root] { return !visibleNamed(root, QStringLiteral("dez-menu")); }, 30000)) {
                std::fprintf(stderr, "feature_directory_bench: the Kelvaro menu did not close\n");
                return 2;
            }
            spinUntil([] { return false; }, 300);
        }
        within = print("Kelvaro menu", menu, kMenuBudgetMs, bare) && within;
    }

    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.reset();
    AppLifecycle::instance().reset();
    child.kill();
    child.waitForFinished();
    return within ? 0 : 1;
}
