#pragma once

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/shop/payment_return.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/ui/kit/dez_section.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/shell/workspace_onboarding.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QStackedLayout;

namespace dez {

class BriefNotice;
class DezStore;

// Every section of the workspace with its title and workspace path, in the table's order.
std::map<DezSection, QPair<QString, QString>> raduvidePages();
// The path of a section; the overview for a section without a row or none.
QString raduvidePath(std::optional<DezSection> section);
// The section whose row has the route's path (its query left aside); none for a path the table lacks.
std::optional<DezSection> raduvideSection(const QString &route);
// The title of a feed post when it is shared to chat: its title, else its body on one line and
// cut to 80 characters at a word, else "Post by" its author, else "Post".
QString sharedPostTitle(const QJsonObject &post);

// A review dialog's body: a title, a scrolling box of a fixed width, and one closing action.
QWidget *hostReviewDialog(const QString &title, int width, QWidget *body, const QString &action);

// The broker account of a hosted workspace.
struct HostedAccount {
    QString id;
    QString login;
    QString server;
    friend bool operator==(const HostedAccount &, const HostedAccount &) = default;
};

using StoreSource = std::function<QCoro::Task<std::shared_ptr<DezStore>>()>;

// What the payment-return page gets from the host.
struct PaymentReturnPageHooks {
    StoreSource storeFor;
    std::function<bool()> memberCurrent;
    // Back to the workspace's first page, then the path through the account home.
    std::function<void(const QString &path)> open;
    // The page is done; the host takes it away.
    std::function<void()> close;
};
using PaymentReturnPageBuilder = std::function<QWidget *(const PaymentReturn &, PaymentReturnPageHooks)>;

// The review actions the host hands to the pages below it.
struct HostFlowActions {
    std::function<void()> openSetup;
    std::function<QCoro::Task<>()> reviewTressane;
    // Fails with a StateError when the review cannot run.
    std::function<QCoro::Task<>(QString accountId)> reviewReplacementBot;
};

// The inputs the account home gives the host on each of its rebuilds. The member, the account's
// id, login and server never change for one host.
struct RaduvideWorkspaceInputs {
    QString memberId;
    std::optional<HostedAccount> account;
    QList<HostedAccount> accounts;
    DezSection section = DezSection::home;
    int pathRequest = 0;
    std::function<bool()> actionAllowed;
    std::function<bool()> memberCurrent;
    std::function<void(const QString &path)> onOpenRoute;
    std::function<void(const QString &path)> onPathChanged;
    std::function<void(const QString &path)> refreshAndOpen;
    std::function<void()> signOut;
    // A ready store of the account home's lease, else `storeFor` asks the lease for one.
    std::shared_ptr<DezStore> store;
    StoreSource storeFor;
    // A store of the host's own when the lease gave none; the host releases it when it goes.
    StoreSource createStore;
    // A separate store for the replacement review of another account; released after the review.
    std::function<QCoro::Task<std::shared_ptr<DezStore>>(HostedAccount account, std::function<bool()> current)>
        createReviewStore;
    // The Tressane control state of the account, for its review, and the panel that shows it
    // (given the state, the action that keeps a changed status map, and whether Tressane is off).
    std::function<QCoro::Task<QJsonObject>()> tressaneControls;
    std::function<QWidget *(const QJsonObject &controls, std::function<void(const QJsonObject &status)> onChange,
                            bool stopped)>
        tressanePanel;

    // Pages of the other areas, handed in by whoever builds them:
    // the pages of the shell's tabs and extra pages (NativePage, NativeTools and the others);
    ShellTabBuilder tabPages;
    std::function<QWidget *(QWidget *context, const QString &title, const QString &path)> extraPages;
    // the host's own pages of the page table ("/app/account" and the others);
    ShellPageBuilder hostPages;
    // the Tools page of a path inside the shell, given the store, its title, the whole path and
    // the host's sign-out (for "/app/account" only): the host's "My Account" and every path
    // without a screen of its own;
    std::function<QWidget *(DezStore *store, const QString &title, const QString &path, std::function<void()> signOut)>
        toolsPage;
    // the payment-return page;
    PaymentReturnPageBuilder paymentReturnPage;
    // the flow actions' scope, installed above the shell;
    std::function<void(QWidget *scope, HostFlowActions actions)> installFlowActions;
    // the selected bot's panel of an account for the shell header and the replacement review,
    // given whether its actions are still allowed.
    std::function<QWidget *(DezStore *store, const HostedAccount &account, bool compact, bool stoppingOnly,
                            std::function<bool()> allowed)>
        botPanel;
    // Whether the member needs no onboarding (the enrolment gate's mark above the home).
    std::function<bool()> onboardingExempt;
    // The server change page over the set-up path, ending when it closes.
    std::function<QCoro::Task<ServerChangeClosed>(const QWidget *context, DezStore *store, bool refused)> changeServerPage;
};

// The root view of the hosted workspace of one broker account in one signed-in session: obtains
// the account's store, owns the member activity and the chat controller (in a ChatScope above
// every workspace view), opens payment-return pages for incoming links,
// shows the Dez shell, and runs the Tressane and replacement-bot reviews.
class RaduvideWorkspace : public QWidget {
    Q_OBJECT
public:
    enum class Shown { splash, failure, shell };

    static const QString kOpening;         // "Opening Kelvaro Dez…"
    static const QString kOpenFailed;      // "This workspace could not open. Return Home and try again."
    static const QString kRetry;           // "Retry opening workspace"
    static const QString kTressaneFailed;  // "Refresh the saved Tressane account status before trying again."
    static constexpr int kSnackMs = 4000;  // how long a snack bar shows
    static const QString kReopenReview;    // "Reopen this account’s current Bot review."
    static const QString kToastKey;        // "member-activity-toast"

    explicit RaduvideWorkspace(RaduvideWorkspaceInputs inputs, QWidget *parent = nullptr);
    ~RaduvideWorkspace() override;

    // The account home rebuilt; the member and the account stay.
    void setInputs(RaduvideWorkspaceInputs inputs);

    Shown shown() const { return m_shown; }
    const RaduvideWorkspaceInputs &inputs() const { return m_in; }
    const std::shared_ptr<DezStore> &store() const { return m_store; }
    bool ownsStore() const { return m_ownsStore; }
    MemberActivity *activity() const { return m_activity; }
    ChatController *chat() const { return m_chat; }
    // The feed's share-to-chat hook is this host's.
    bool chatHooks() const { return m_chatHooks; }
    OriginalDezShell *shell() const { return m_shell; }
    // The set-up path while it stands instead of the shell.
    WorkspaceOnboarding *setupPathView() const { return m_setupPath; }
    QWidget *paymentPage() const { return m_paymentPage; }
    const std::optional<QString> &paymentKey() const { return m_paymentKey; }
    bool reviewRunning() const { return m_reviewRunning; }
    const QString &snack() const { return m_snack; }
    // The member activity's toast over the workspace, shown while the activity has one.
    BriefNotice *toast() const;
    HostFlowActions flowActions();

    // Runs opening again after a failure.
    void retry();
    QCoro::Task<> reviewTressane();
    QCoro::Task<> reviewReplacementBot(QString accountId);

private:
    static QCoro::Task<> open(QPointer<RaduvideWorkspace> self, int generation);
    static QCoro::Task<> runTressaneReview(QPointer<RaduvideWorkspace> self);
    static QCoro::Task<> runReplacementReview(QPointer<RaduvideWorkspace> self, HostedAccount reviewed);
    bool allowed() const;
    void showSplash();
    void showFailure();
    void showShell();
    void place(QWidget *widget, Shown shown);
    void linkArrived(const QString &link);
    void closePaymentPage(const QString &key);
    void showSnack(const QString &text);
    void showToast();
    QWidget *hostPage(QWidget *context, const QString &path);
    // Installs the feed's chat hook while chat is on for the member, and removes it when it goes off.
    void chatChanged();
    DezShellConfig shellConfig();
    bool setupStands();
    void followSetupPath();
    QWidget *setupPath();
    QList<SetupPathPage> setupPages();

    RaduvideWorkspaceInputs m_in;
    // The section of the last listed page the shell showed, which is what the home's inputs restate.
    std::optional<DezSection> m_shownSection;
    std::shared_ptr<DezStore> m_store;
    bool m_ownsStore = false;
    QPointer<MemberActivity> m_activity;
    QPointer<ChatController> m_chat;
    QPointer<OriginalDezShell> m_shell;
    QPointer<WorkspaceOnboarding> m_setupPath;
    bool m_setupShown = false;
    bool m_setupLeft = false;
    QPointer<BriefNotice> m_toast;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_page;
    QPointer<QWidget> m_paymentPage;
    std::optional<QString> m_paymentKey;
    QMetaObject::Connection m_links;
    Shown m_shown = Shown::splash;
    int m_generation = 0;
    bool m_reviewRunning = false;
    bool m_disposed = false;
    bool m_chatHooks = false;
    QString m_snack;
};

} // namespace dez
