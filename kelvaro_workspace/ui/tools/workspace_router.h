#pragma once

#include "kelvaro_workspace/ui/pages/dez_page.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace dez {

class DezStore;

// The screens a workspace path can lead to outside the hosted shell.
enum class WorkspaceScreen {
    privateFund, affiliates, scaleUp, orderFlowStudio, smartCalendar, appUpdates, academy, feed, assistant,
    tressaneWorkspace, botWorkspace, terminal, research, nativePage, gettingStarted, tools,
};

// What the router builds for a path: the screen and what it is given.
struct WorkspaceTarget {
    WorkspaceScreen screen = WorkspaceScreen::tools;
    QString path;                 // the path component, no query or fragment
    QString bot;                  // the Bot id of "/app/bots"
    std::optional<DezPage> page;  // the native page
    bool appBar = false;          // the router puts the screen under an app bar with `barTitle`
    QString barTitle;
    friend bool operator==(const WorkspaceTarget &, const WorkspaceTarget &) = default;
};

// The screen under a title bar with a back button that pops the page stack holding it, for
// screens that bring no title bar of their own.
QWidget *underAppBar(const QString &title, QWidget *screen);

// Only a workspace path is ever opened: a text that starts with "/app/" and stays there once its
// dot segments are resolved, with no scheme, host or line break. Paths reach the router from
// server answers and pushed data.
bool isWorkspacePath(const QString &path);

// The route table of the pushed-page mode. `selectedBot` is the store's; `desktop` whether the
// desktop arrangement is in force.
WorkspaceTarget workspaceTarget(const QString &path, const QString &title, const QString &selectedBot, bool desktop);

// What a screen builder is given. `context` is the caller's view, which may be gone by the time
// the screen opens a path of its own; `open` opens a path with the same context and store.
struct WorkspaceScreenRequest {
    WorkspaceTarget target;
    QString title;
    QPointer<DezStore> store;
    QPointer<QWidget> context;
    std::function<void(const QString &title, const QString &path)> open;
};
// The `onOpen` of a native page opened by the router: the five pages with a path of their own
// open through the router again, titled with the page's name; any other page changes nothing.
void openDezPage(const WorkspaceScreenRequest &request, DezPage page);

using WorkspaceScreenBuilder = std::function<QWidget *(const WorkspaceScreenRequest &)>;

// The screens live in the areas that own them; each area hands its builder in at start-up.
void setWorkspaceScreenBuilder(WorkspaceScreen screen, WorkspaceScreenBuilder builder);

// Opens a workspace path for the whole application. Inside the hosted shell the shell's
// navigation takes the title and the whole path; elsewhere the target screen is pushed on the
// nearest page stack and the task ends when it is closed. "/app/fund" in the sample workspace or
// without a signed-in session, and anything that is not a workspace path, open nothing. Never throws.
QCoro::Task<> openWorkspace(const QWidget *context, DezStore *store, QString title, QString path);

} // namespace dez
