#pragma once

#include "kelvaro_workspace/ui/shell/desktop_workspace.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace dez {

class ChatDesktopLayer;
class DesktopSidebar;
class OriginalDezShell;

// The Order Flow Studio pane's surface: its child on the theme's surface colour, clipped to a radius.
class TerminalStudioPane : public QWidget {
    Q_OBJECT
public:
    TerminalStudioPane(QWidget *child, double radius, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_child;
    double m_radius;
};

// The desktop layout of the Dez shell: the sidebar at the left, the 40 px top strip with the
// workspace header, the page area with the shell's page stack and, beside the terminal, the
// Order Flow Studio pane; focus mode, the compact drawer with its scrim, and the shortcuts.
// Its lasting choices live in the workspace store's "desktopLayout" preference.
class DesktopShellFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopStrip = 40;
    static constexpr int kDivider = 10;

    DesktopShellFrame(OriginalDezShell *shell, QWidget *pages, QWidget *botPanel, QWidget *parent = nullptr);
    ~DesktopShellFrame() override;

    // Lays the frame out again from the shell's and the store's state.
    void relayout();

    bool focusMode() const { return m_focusMode; }
    bool drawerOpen() const { return m_drawerOpen; }
    const std::optional<double> &dragShare() const { return m_dragShare; }
    void closeDrawer() { m_drawerOpen = false; }

    bool terminalShown() const;
    bool focusAllowed() const;
    bool focusActive() const { return focusAllowed() && m_focusMode; }
    bool compact() const;
    bool collapsed() const;
    bool scrim() const;
    bool studioVisible() const;
    int sidebarWidth() const;
    bool studioOffered() const;
    // The pane's width for a pages row of width `rowWidth`.
    int studioPaneWidth(int rowWidth) const;

    void toggleFocus();
    void toggleSidebar();
    void toggleStudio();
    void openJump();
    void closeOverlaid();
    // A horizontal drag of the studio's divider by `dx`, and its end.
    void dragStudio(double dx);
    void endStudioDrag();

    DesktopWorkspaceScope *scope() const { return m_scope; }
    DesktopSidebar *sidebar() const { return m_sidebar; }
    DesktopWorkspaceHeader *header() const { return m_header; }
    QWidget *topStrip() const { return m_strip; }
    // The top strip while it lies over the custom caption; none otherwise.
    QWidget *captionOverlay() const { return m_pinned ? m_strip.data() : nullptr; }
    QWidget *scrimLayer() const { return m_scrim; }
    QWidget *pages() const { return m_pages; }
    QWidget *studioDivider() const { return m_divider; }
    TerminalStudioPane *studioPane() const { return m_studio; }
    // The chat layer over the page area, topmost.
    ChatDesktopLayer *chatLayer() const { return m_chatLayer; }
    // Runs a dialog over the window and takes the keyboard back when it closed, so the shortcuts
    // keep working when nothing else took the focus meanwhile.
    void runThenRefocus(QCoro::Task<> dialog);
    // The shortcuts bound at this moment.
    DesktopShortcuts shortcuts();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeStrip();
    void place();
    void followTheme();

    OriginalDezShell *m_shell;
    QWidget *m_pages;
    DesktopWorkspaceScope *m_scope;
    DesktopSidebar *m_sidebar;
    QPointer<QWidget> m_strip;
    DesktopWorkspaceHeader *m_header;
    QWidget *m_scrim;
    QWidget *m_divider;
    QPointer<TerminalStudioPane> m_studio;
    ChatDesktopLayer *m_chatLayer;
    QString m_studioAccount;
    bool m_focusMode = false;
    bool m_drawerOpen = false;
    std::optional<double> m_dragShare;
    int m_lastPaneWidth = 0;
    int m_lastRowWidth = 0;
    bool m_pinned = false;
    bool m_focusTaken = false;
    bool m_dark = false;
};

} // namespace dez
