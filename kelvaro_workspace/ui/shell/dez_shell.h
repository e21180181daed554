#pragma once

#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"
#include "kelvaro_workspace/ui/shell/dez_shell_tabs.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QAbstractButton;
class QGraphicsEffect;
class QVariantAnimation;
class QStackedWidget;
class QVBoxLayout;

namespace dez {

class ChatController;
class ChatHeaderButton;
class DezPageStack;
class FloatingDezNavigation;
class DesktopShellFrame;
class EdgeBackRegion;
class DezStore;
class MemberActivity;
class ShellRefresh;

// Builds the view of a workspace path, or gives none to leave it to the next builder.
using ShellPageBuilder = std::function<QWidget *(QWidget *context, const QString &path)>;
// Builds a tab's view; `active` is false once the tab went off screen.
using ShellTabBuilder = std::function<QWidget *(QWidget *context, int tab, bool active)>;

// What the creator of the shell gives it; it replaces the whole configuration on every rebuild.
struct DezShellConfig {
    DezStore *store = nullptr; // required; outlives the shell
    QString path = QStringLiteral("/app/overview");
    int pathRequest = 0;
    std::function<void()> onSignIn;
    // Opens "/app/setup" and "/app/automation" outside the shell.
    std::function<void(const QString &path)> onOpenRoute;
    // The selected bot's panel for the header; the shell takes it over.
    std::function<QWidget *()> botPanel;
    std::function<void(const QString &path)> onPathChanged;
    // The member's sign-out, offered by the feature directory.
    std::function<void()> signOut;
    // The member's activity inbox; the header's notification button counts its unread items.
    MemberActivity *activity = nullptr;
    // Asked first for every tab view and extra page.
    ShellPageBuilder pageBuilder;
    // The pages of the other areas, asked after `pageBuilder` and before the shell's own plain
    // page: tab views and the extra pages that open inside the shell.
    ShellTabBuilder tabPages;
    std::function<QWidget *(QWidget *context, const QString &title, const QString &path)> extraPages;
};

// A tab's view inside the page stack. It is built once, when its tab is first selected; when its
// tab goes off screen it is told once that it is no longer active, so that it can stop its own
// polling and streams, and is then left alone until it shows again. A view that wants to hear
// it has a slot `setActive(bool)`.
class HeldPage : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(bool active)>;

    explicit HeldPage(Builder builder, QWidget *parent = nullptr);

    void update(bool active);
    QWidget *view() const { return m_view; }
    bool active() const { return m_active; }
    int builds() const { return m_builds; }

private:
    Builder m_builder;
    QPointer<QWidget> m_view;
    bool m_active = false;
    int m_builds = 0;
};

// The frame of one account's hosted workspace: one page at a time, either one of eight tabs or
// one extra page named by its workspace path. Visited tabs stay alive while other pages show,
// up to 30 earlier positions come back with Back, every move is told to the creator, and every
// page inside opens another path through the shell's WorkspaceNavigation.
class OriginalDezShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHistoryLimit = 30;

    struct Position {
        int tab = 0;
        std::optional<QString> extraPath;
        QString extraTitle;
        friend bool operator==(const Position &, const Position &) = default;
    };

    explicit OriginalDezShell(DezShellConfig config, QWidget *parent = nullptr);
    ~OriginalDezShell() override;

    // The creator rebuilt with a new configuration.
    void setConfig(DezShellConfig config);

    int tab() const { return m_tab; }
    const std::optional<QString> &extraPath() const { return m_extraPath; }
    const QString &extraTitle() const { return m_extraTitle; }
    const QList<Position> &history() const { return m_history; }
    const QSet<int> &held() const { return m_held; }
    // The path on show: the extra page's, else the selected tab's.
    QString pathOnShow() const;
    HeldPage *heldPage(int tab) const;
    QWidget *extraView() const { return m_extraView; }
    QAbstractButton *notificationButton() const;
    ChatHeaderButton *chatButton() const;
    ShellRefresh *refreshTimer() const { return m_refresh; }
    DesktopShellFrame *frame() const { return m_frame; }
    DezStore *store() const { return m_config.store; }
    MemberActivity *activity() const { return m_config.activity; }

    void select(int tab);
    void openDesktop(const QString &title, const QString &path);
    void navigate(DezPage page);
    void backPage();
    void openFeed();
    void openFund();
    void openAcademy();
    void openBots();
    // Opens the Dez menu over the window.
    void openMenu();
    // The content of the Order Flow Studio pane beside the terminal.
    QWidget *studioContent(QWidget *context);
    // The store is signed in and not the sample.
    bool fundOffered() const;

    // The phone arrangement is in force: on a touch screen narrower than a tablet, and on the
    // desktop while the shown window is that narrow.
    bool phoneLayout() const;
    // What the phone layout shows; none while the desktop frame is in force.
    QWidget *phoneBody() const { return m_phoneBody; }
    DezPageStack *phonePages() const { return m_phonePages; }
    FloatingDezNavigation *dock() const { return m_dock; }
    // The member can go back: history or a tab other than the first.
    bool canGoBack() const;
    // A tap on the dock's place, from the shell or from a page pushed above it.
    void openBarPlace(int place);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void remember();
    void report(const QString &path);
    void refresh();
    void storeChanged();
    void updateWideTouch();
    void rebuildExtra();
    QWidget *tabView(QWidget *context, int tab, bool active);
    QWidget *extraPage(QWidget *context);
    QWidget *extraPageFor(QWidget *context, const QString &title, const QString &path);
    void dropHeld(int tab);
    void followArrangement();
    void rebuildPhone();
    QWidget *phoneDockRegion(const QString &name, int lit, bool onFeed, QWidget *pushed);
    void pushPhonePage(const QString &title, QWidget *page, const QString &dockRegion, int lit, bool onFeed);
    void popPhonePages();
    void fadeIn(QWidget *page);
    void fadeDone();
    ChatController *chat() const;
    bool chatEnabled() const;
    QWidget *featureDirectory(QWidget *context);

    DezShellConfig m_config;
    int m_tab = 0;
    int m_tradeTabShown = -1; // the trade tab the last phone body showed selected, -1 for none
    std::optional<QString> m_extraPath;
    QString m_extraTitle;
    QList<Position> m_history;
    QSet<int> m_held;
    QString m_stackAccount;

    QStackedWidget *m_stack = nullptr;
    std::array<QWidget *, kDezShellTabs> m_slots{};
    std::array<QPointer<HeldPage>, kDezShellTabs> m_pages{};
    QPointer<QWidget> m_extraView;
    QWidget *m_extraSlot = nullptr;
    DesktopShellFrame *m_frame = nullptr;
    DezPageStack *m_phonePages = nullptr;
    QWidget *m_phoneRoot = nullptr;
    // The tab layout lies in a strip that steps back on a swipe from the left edge.
    EdgeBackRegion *m_phoneEdge = nullptr;
    QWidget *m_phoneHolder = nullptr;
    QPointer<QWidget> m_phoneBody;
    QPointer<FloatingDezNavigation> m_dock;
    bool m_phoneOn = false;
    bool m_rebuildingPhone = false;
    bool m_phoneFeedInBar = false;
    ShellRefresh *m_refresh = nullptr;
    // The phone page stack's fade of a newly selected tab.
    QVariantAnimation *m_fade = nullptr;
    QPointer<QWidget> m_fading;
    QList<QPointer<QGraphicsEffect>> m_restedEffects;
};

// The five places of the phone dock; `chat` is the workspace's chat controller, or none.
QList<DezDockItem> dezDockItems(bool feedInBar, const ChatController *chat);
// The place lit for a tab.
int dezDockPlace(int tab, bool feedInBar, bool chatEnabled);
// The phone header's title of a tab; empty for the tabs without a header (1, 3 and 5).
QString dezPhoneHeaderTitle(int tab);

// A plain page for a part of the workspace that is not available in this build.
QWidget *dezShellPlainPage(const QString &title, QWidget *parent = nullptr);

} // namespace dez
