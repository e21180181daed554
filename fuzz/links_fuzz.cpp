// The links that reach the program: the input's lines are the arguments of a start, read both as
// they are and as the running program takes them from a later start (the deep links it keeps). A
// payment return is one of its two forms with a known destination; a workspace path that is
// accepted stays under "/app/" with no scheme, host, line break or dot segment; the router, asked
// from a screen of the workspace window (a host that takes the pages it opens, over a store that
// is not signed in), opens exactly the accepted paths as they are, once, and never the fund.
#include "fuzz/fuzz_input.h"
#include "fuzz/offline_store.h"
#include "kelvaro_workspace/core/shop/payment_return.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"
#include "platform/deep_links.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QUrl>
#include <QWidget>

using namespace dez;

namespace {

QWidget *g_screen = nullptr;
QStringList g_opened;

void checkLink(const QString &link)
{
    if (const auto receipt = PaymentReturn::parse(link)) {
        fuzz::expect(receipt->destination == u"wallet" || receipt->destination == u"billing"
                         || receipt->destination == u"library",
                     "a payment return with an unknown destination");
        fuzz::expect(!receipt->invoice.isEmpty() && !receipt->apiPath().isEmpty(), "a payment return without its invoice");
    }
    if (isWorkspacePath(link)) {
        const QUrl url(link, QUrl::StrictMode);
        fuzz::expect(link.startsWith(u"/app/") && url.scheme().isEmpty() && url.authority().isEmpty()
                         && !link.contains(u'\n') && !link.contains(u'\r'),
                     "a workspace path that leaves the workspace");
        const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/');
        fuzz::expect(!segments.contains(QStringLiteral("..")), "a workspace path that climbs out of it");
        (void)workspaceTarget(link, QStringLiteral("Link"), QStringLiteral("tressane"), true);
        (void)workspaceTarget(link, QStringLiteral("Link"), QString(), false);
    }
    g_opened.clear();
    testing::runTask(openWorkspace(g_screen, fuzz::processStore(), QStringLiteral("Link"), link));
    const bool fund = QUrl(link).path() == u"/app/fund";
    fuzz::expect(g_opened == (isWorkspacePath(link) && !fund ? QStringList{link} : QStringList()),
                 "the router opened other than the accepted path, or the fund without a session");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QApplication app(*argc, *argv);
    (void)fuzz::processStore();
    // The window's own host: a screen inside it opens its pages through the host.
    auto *window = new QWidget;
    WorkspaceNavigation::install(window, [](const QString &title, const QString &path) {
        fuzz::expect(title == u"Link", "a page opened under another title");
        g_opened.append(path);
    });
    g_screen = new QWidget(window);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QStringList arguments = QString::fromUtf8(fuzz::bytes(data, size)).split(u'\n');
    for (const QString &argument : arguments)
        checkLink(argument);
    const QStringList links = DeepLinks::linksIn(arguments);
    DeepLinks::instance().deliver(arguments);
    const QStringList taken = DeepLinks::instance().take();
    // A flood keeps only the newest few.
    fuzz::expect(taken.size() <= links.size() && taken == links.mid(links.size() - taken.size())
                     && (links.isEmpty() || !taken.isEmpty()),
                 "the running program kept other links than a start handed over");
    for (const QString &link : taken)
        checkLink(link);
    return 0;
}
