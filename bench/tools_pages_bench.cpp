// The first opening of Trading Accounts, as the sidebar opens it: the tools page made in its place in
// a 1280×800 window under the desktop theme's style sheet, over a store that has read nothing of the
// page yet (a new store of the demo member for each opening; the server double runs in a child
// process of this program, so its work is not counted). The figure is the UI thread's processor
// time from the construction until both of the page's reads (its billing view and the account
// slots) have answered and the page that shows them is painted. Beside it, the baseline: the same
// window with nothing in it, measured in the same run.
// Budget, held on the median: 50 ms (the longest stall of the window a member may notice).
#include "bench/bench_child_double.h"
#include "bench/bench_demo_member.h"
#include "bench/bench_ui_work.h"
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QApplication>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

using namespace dez;
using namespace dez::testing;

namespace {

constexpr int kOpenings = 7;
constexpr double kOpenBudgetMs = 50.0;
const QString kAccount = QStringLiteral("acc-ready");
const QSize kWindow(1280, 800);

// A window of the workspace's size under the desktop theme, with a slot the page is made in.
struct Window {
    std::unique_ptr<QWidget> window;
    QWidget *slot = nullptr;

    Window()
        : window(std::make_unique<QWidget>())
    {
        installDezTheme(window.get(), dezTheme(false, true));
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        slot = new QWidget(window.get());
        (new QVBoxLayout(slot))->setContentsMargins(0, 0, 0, 0);
        box->addWidget(slot);
        window->resize(kWindow);
        window->show();
    }
};

// Both reads answered (the status poll is armed after them) and the section shows its data.
bool accountsShown(NativeTools *page)
{
    const ResourceView *view = page->sectionView();
    return page->statusTimer().isActive() && view && view->content()
        && view->look().kind != ResourceViewLook::Kind::skeleton;
}

} // namespace

int main(int argc, char **argv)
{
    if (servesAsChild(argc, argv)) {
        QCoreApplication app(argc, argv);
        return serveDemoDouble("tools_pages_bench");
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppLifecycle::instance().reset();

    UiWork bare;
    UiWork opened;
    for (int i = 0; i < kOpenings; ++i) {
        DemoMemberStore run("tools_pages_bench", kAccount);
        if (!run.store())
            return 2;
        {
            Window empty;
            settleUiWork();
            bare.time([&] {
                empty.slot->layout()->addWidget(new QWidget(empty.slot));
                drainUiWork();
            });
        }
        Window shown;
        settleUiWork();
        bool arrived = false;
        opened.time([&] {
            auto *page = new NativeTools(run.store(), QStringLiteral("Trading Accounts"), QStringLiteral("/app/accounts"),
                                         NativeTools::Options{}, shown.slot);
            shown.slot->layout()->addWidget(page);
            arrived = waitUntilReady([page] { return accountsShown(page); }, 60000);
            drainUiWork();
        });
        if (!arrived) {
            std::fprintf(stderr, "tools_pages_bench: Trading Accounts did not show its data\n");
            return 2;
        }
    }
    const double held = opened.workMedian();
    std::printf("%-16s %-26s UI-thread work median %7.2f ms, slowest %7.2f ms (budget %.0f ms%s); a bare window: "
                "work median %5.2f ms\n",
                "Trading Accounts", "first opening", held, opened.workSlowest(), kOpenBudgetMs,
                held <= kOpenBudgetMs ? "" : ", OVER", bare.workMedian());
    AppLifecycle::instance().reset();
    return held <= kOpenBudgetMs ? 0 : 1;
}
