#pragma once

#include "kelvaro_workspace/ui/kit/liquid_glass.h"

#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace dez {

struct DezTheme;

using PageBuilder = std::function<QWidget *()>;

enum class RouteKind { page, fullScreenDialog, viewer };

// A route as the builders make it; the caller pushes it on a page stack.
struct DezRoute {
    RouteKind kind = RouteKind::page;
    PageBuilder builder;
    // The themes the page is wrapped in: none leaves the page in whatever it lands on.
    const DezTheme *theme = nullptr;
    std::optional<LiquidGlassScope> glass;
    bool opaque = true;
    QColor barrier;
    int fadeInMs = 0;
    int fadeOutMs = 0;
    bool grows = false;
};

DezRoute workspacePageRoute(const QWidget *context, PageBuilder builder, const DezTheme *look = nullptr);
DezRoute workspaceFullRoute(const QWidget *context, PageBuilder builder);
DezRoute workspaceViewerRoute(const QWidget *context, PageBuilder builder, int fadeInMs = 160, int fadeOutMs = 120,
                              bool grows = false);

// Tells the one caller waiting on a route that it was popped. A notice per route speaks once: a
// signal of the whole stack reached every waiter, and a second pop in the same turn of the event
// loop then called into a waiter that the first had already finished and freed.
class DezRouteNotice : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void popped(const QVariant &result);
};

// A stack of pages, the top one shown over the rest; a route's result is what it was popped with.
class DezPageStack : public QWidget {
    Q_OBJECT
public:
    explicit DezPageStack(QWidget *parent = nullptr);
    ~DezPageStack() override;

    // Sets the first page, which cannot be popped.
    void setRoot(QWidget *page);
    // The same for a page made in its place in the stack: a whole page moved in is styled again.
    void setRoot(const std::function<QWidget *(QWidget *frame)> &build);
    QCoro::Task<QVariant> push(DezRoute route);
    // Pops the top route; false when only the root is left.
    bool pop(const QVariant &result = QVariant());
    int depth() const { return int(m_entries.size()); }
    QWidget *topPage() const;

    // The application's own route stack, around the screens that keep route stacks of their own.
    void setApplicationRoutes(bool on) { m_applicationRoutes = on; }
    bool applicationRoutes() const { return m_applicationRoutes; }

    // The stack that holds the widget, and the outermost stack of its window: of the screen that
    // holds it when that screen sits inside the application's route stack.
    static DezPageStack *of(const QWidget *context);
    static DezPageStack *rootOf(const QWidget *context);
    // Another page of the nearest stack lies over the one that holds the widget; false outside
    // a stack.
    static bool covered(const QWidget *widget);

Q_SIGNALS:
    void routePopped(quint64 serial, const QVariant &result);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Entry {
        quint64 serial;
        QWidget *frame;
        QWidget *page;
        DezRoute route;
        QPointer<DezRouteNotice> notice;
    };
    void layoutEntries();
    void showTopOnly();

    QList<Entry> m_entries;
    quint64 m_nextSerial = 1;
    bool m_applicationRoutes = false;
};

struct DezPanelOptions {
    bool isScrollControlled = false;
    std::optional<bool> showDragHandle;
    bool useSafeArea = false;
};

// The desktop panel's size on a screen of the given size.
QSize desktopPanelSize(QSize screen);

using PanelBuilder = std::function<QWidget *()>;

// A tool panel over the window of the context: a centred dialog in the desktop arrangement, a
// bottom sheet on phones. Its result is what it was closed with, none when dismissed.
QCoro::Task<std::optional<QVariant>> showDezPanel(PanelBuilder builder, QWidget *context, DezPanelOptions options = {});
// Closes the panel holding the widget with a result.
void closeDezPanel(QWidget *inside, const QVariant &result);
// The open panel over a window, if any (its objectName is "desktop-tool-dialog" on the desktop).
class DezPanelOverlay *openDezPanel(QWidget *window);

// Carries a panel's result to whoever waits for it; it outlives the panel, which may go away
// with its window before it is closed.
class DezPanelResult : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done(const QVariant &result);
};

class DezPanelOverlay : public QWidget {
    Q_OBJECT
public:
    // With a theme, the panel wears it from its first show (set after, it styles the panel again).
    DezPanelOverlay(QWidget *window, QWidget *content, bool desktop, DezPanelOptions options,
                    DezPanelResult *result = nullptr, const DezTheme *theme = nullptr);
    ~DezPanelOverlay() override;

    QWidget *panel() const { return m_panel; }
    bool desktop() const { return m_desktop; }
    void finish(const QVariant &result);

Q_SIGNALS:
    void finished(const QVariant &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    QWidget *m_panel;
    bool m_desktop;
    DezPanelOptions m_options;
    QPointer<DezPanelResult> m_result;
    bool m_finished = false;
};

} // namespace dez
