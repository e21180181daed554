/*
 * Puts a terminal for one stored setup on the page stack and swaps it for the live terminal on
 * request. openSetupTerminal builds the route and waits on the push; the page itself knows nothing
 * of the stack and just calls the callback it was given. That callback pops the page first, then
 * starts returnToLive as a detached task, because a button click cannot await.
 */
#include "kelvaro_workspace/ui/bots/setup_terminal_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/workspace_terminal_page.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

SetupTerminalPage::SetupTerminalPage(DezStore *store, QJsonObject setup, std::function<void()> onReturn, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_setup(std::move(setup))
{
    setObjectName(QStringLiteral("setup-terminal-page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(new DezText(QStringLiteral("Terminal · historical setup"), TextRole::titleLarge, bar), 1);
    auto *back = new QPushButton(QStringLiteral("Return to live"), bar);
    back->setObjectName(QStringLiteral("setup-terminal-return"));
    connect(back, &QPushButton::clicked, this, [onReturn] {
        if (onReturn)
            onReturn();
    });
    row->addWidget(back);
    column->addWidget(bar);
    // Reads m_setup because the setup argument was already moved from in the initialiser list. The
    // stretch gives the terminal all height below the bar.
    column->addWidget(new TerminalPage(store, m_setup, true, this), 1);
}

namespace {
// Opens the live terminal once the historical page has gone.
QCoro::Task<> returnToLive(QPointer<QWidget> context, QPointer<DezStore> store)
{
    // The task runs after the historical page was popped, so the widget or the store may be gone;
    // it then ends without opening anything.
    if (context && store)
        co_await openWorkspace(context, store, QStringLiteral("Terminal"), QStringLiteral("/app/terminal"));
}
} // namespace

QCoro::Task<> openSetupTerminal(QWidget *context, DezStore *store, QJsonObject setup)
{
    DezPageStack *stack = DezPageStack::of(context);
    // With no page stack around the context there is nowhere to push, so the call ends quietly.
    if (!stack)
        co_return;
    // The callbacks run long after this point, so they hold guarded pointers. If the stack is
    // gone, the cast in onReturn gives null and the click does nothing.
    QPointer<QWidget> anchor = stack;
    // The live terminal opens from where the setup was opened, under the historical page.
    QPointer<QWidget> origin = context;
    QPointer<DezStore> guarded = store;
    // The setup is captured by value, so the builder does not depend on this coroutine's own copy.
    auto build = [guarded, setup, anchor, origin]() -> QWidget * {
        auto onReturn = [anchor, origin, guarded] {
            if (auto *pages = qobject_cast<DezPageStack *>(anchor.data())) {
                pages->pop();
                // Its failure has no sentence here: the router never throws.
                startDetached(returnToLive(origin, guarded));
            }
        };
        return new SetupTerminalPage(guarded, setup, onReturn);
    };
    const DezRoute route = workspacePageRoute(context, build);
    co_await stack->push(route);
}

} // namespace dez

#include "moc_setup_terminal_page.cpp"
