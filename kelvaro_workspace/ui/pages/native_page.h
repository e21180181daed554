#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/ui/pages/balance_card_inputs.h"
#include "kelvaro_workspace/ui/pages/dez_page.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace dez {

class DataStamp;
class DezStore;
class PullRefresh;
class MobileTradeHistory;
class NativeTradeTicket;
class ResourceView;
class StoreResource;
class Performance;

// The faint grey of the rules between the rows of the home and history pages.
inline constexpr quint32 kPageRuleColour = 0x3F808080;

// What the dashboard hands the account set-up card.
struct SetupCardInputs {
    DezStore *store = nullptr;
    bool active = true;
    std::function<void(const QString &path)> onOpen;
    std::function<void()> onComplete; // empty while set-up is not pending
    // The "all setup steps" button: the card shows it under itself while it has steps to show.
    QWidget *footer = nullptr;
};

// The cards the pages borrow from the set-up screens, which live outside this library; the
// application installs them at start. Without them the pages leave those cards out.
struct NativePageParts {
    std::function<QWidget *(const BalanceCardInputs &inputs)> balanceCard;
    std::function<QWidget *(const SetupCardInputs &inputs)> setupCard;
    // The trading account in use: billing accounts merged with the slot rows; empty when none.
    std::function<QJsonObject(DezStore *store)> selectedAccount;
};
void setNativePageParts(NativePageParts parts);
const NativePageParts &nativePageParts();

// Billing read and the account not ready: access inactive, no account, or one not connected.
// Never in the sample, and never before billing was read.
bool dashboardSetupPending(bool sample, const std::optional<QJsonObject> &billing, const QJsonObject &selected);

// Deposits and withdrawals of a home-period view; both none unless its cash flows are complete.
struct CashFlows {
    std::optional<double> deposits;
    std::optional<double> withdrawals;
};
CashFlows cashFlowsOf(const QJsonObject &homeView);

// The sums over a live answer's open positions; none where a position lacks the number.
struct BookSums {
    std::optional<double> floating;
    std::optional<double> lots;
    std::optional<double> drawdown; // percent, 0 to 100
};
BookSums bookSumsOf(const QJsonObject &live);

int riskTileColumns(double width, double textScale);
double shortcutCardWidth(double width, bool desktop);
// "+$12.00" above zero, else the plain amount.
QString signedMoney(std::optional<double> value, const QString &currency);

// The billing accounts the picker lists: the approved ones.
QList<QJsonObject> approvedAccounts(const QJsonObject &billing);

// A host that lays its pages out as on a phone marks itself so; the "more" page then lists its
// rows instead of the desktop's feature directory.
void markPhoneArrangement(QWidget *host, bool on);
bool insidePhoneArrangement(const QWidget *context);

// The connection line of one billing account on the accounts page.
QString accountConnectionLine(const QJsonObject &account, bool confirmed, bool billingFailed);

// Where each page of one host was last scrolled to, by page name: a page rebuilt, or built anew
// inside the same host, opens where the member left it. A host keeps one as its child.
class PageScrollBucket : public QObject {
    Q_OBJECT
public:
    explicit PageScrollBucket(QObject *parent);

    int offset(const QString &key) const { return m_offsets.value(key); }
    void keep(const QString &key, int offset) { m_offsets.insert(key, offset); }
    // The bucket of the nearest host around the widget; none outside a host.
    static PageScrollBucket *of(const QWidget *widget);

private:
    QHash<QString, int> m_offsets;
};

// One page of an account's workspace, read from its store. It never calls the server itself: it
// asks the store for the views it lacks, after the current frame and only while it is the page
// on show, and redraws when the store changes. Inside the shell its heading is left out.
class NativePage : public QWidget {
    Q_OBJECT
public:
    using OnOpen = std::function<void(DezPage page)>;
    static constexpr int kMonthMaxAgeMs = 20000;
    static constexpr int kAllHistoryMaxAgeMs = 120000;

    // The accounts page reads billing again this long after its last read ended.
    static constexpr int kAccountsRefreshMs = 30000;

    NativePage(DezStore *store, DezPage page, bool inShell, bool active, OnOpen onOpen, QWidget *parent = nullptr);
    ~NativePage() override;

    DezPage page() const { return m_page; }
    bool active() const { return m_active; }
    bool riskDetails() const { return m_riskDetails; }
    void setRiskDetails(bool on);
    // The page's account picker chose an entry: the store switches to that account; the entry
    // without an account leaves the store as it is.
    void chooseAccount(const QString &id);
    NativeTradeTicket *ticket() const;

    bool readsAllowed() const { return m_readsAllowed; }
    // The accounts page has seen a forced billing read end without error since it was shown.
    bool connectionConfirmed() const { return m_connectionConfirmed; }
    const QTimer &accountsTimer() const { return m_accountsTimer; }
    PullRefresh *pullRefresh() const { return m_pull; }
    QScrollArea *scrollArea() const { return m_scroll; }
    void lifecycleChanged(AppLifecycleState state);
    // The History page's "Calendar" (true) or "Trades" view.
    bool calendarView() const { return m_calendarView; }
    void setCalendarView(bool calendar);
    // What the "more" page's sign-out row runs instead of the store's own sign-out.
    void setSignOut(std::function<void()> signOut) { m_signOut = std::move(signOut); }
    // Opens a workspace path from the accounts page; on return the polling starts again at once.
    QCoro::Task<> openAccountWorkspace(QString title, QString path);
    QCoro::Task<> signOut();

public Q_SLOTS:
    void setActive(bool active);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What the body was built for; when it changes the body is built anew.
    struct Form {
        bool pending = false;
        bool wideOverview = false;
        bool wideMetrics = false;
        bool threeColumns = false;
        bool wideMonthPicker = false; // the analytics month chooser beside its chips
        int tileColumns = 2;
        QString homeKey;
        QString liveKey;
        QStringList picker; // the approved accounts the picker lists
        QString historyKey; // the month, or on the analytics page its range
        bool calendarView = true;
        bool allHistory = false;
        bool phoneRows = false; // the "more" page lists its phone rows
        bool dark = false;
        // The accounts page's connection lines: confirmed, or billing failed.
        bool connectionConfirmed = false;
        bool billingFailed = false;
        friend bool operator==(const Form &, const Form &) = default;
    };

    Form currentForm() const;
    void storeChanged();
    void rebuild();
    // Shows the store's state in the views the body has, asking the store for what they lack.
    void showStore();
    // After the current frame, unless the resource has data, an error or a load under way.
    void ensure(const QString &key, std::function<QCoro::Task<>(DezStore *store)> load);
    void refreshCompletedDashboard();
    void scheduleAccountsRefresh();
    static QCoro::Task<> refreshAccounts(QPointer<NativePage> self);
    bool polls() const;
    bool covered() const;
    void scrolled(int value);
    void scrollRangeChanged(int max);
    void buildDashboard(QVBoxLayout *column, const Form &form);
    void buildPositions(QVBoxLayout *column, const Form &form);
    QWidget *balanceCard(const QJsonObject &live);
    BalanceCardInputs balanceInputs(const QJsonObject &live) const;
    static QJsonValue balanceShown(const BalanceCardInputs &in);
    QWidget *metricRow(const QJsonObject &home, const Form &form);
    QWidget *curve(const QJsonObject &home);
    QWidget *shortcutGrid(const Form &form);
    QWidget *book(const QJsonObject &live, const Form &form);
    QWidget *accountPicker();
    void placeTicket(QWidget *slot, const QJsonObject &info);
    // History, calendar and analytics pages.
    bool desktopHistoryPage() const;
    void ensureHistory();
    void buildHistory(QVBoxLayout *column, bool calendarOnly);
    // The phone history's title: the broker and login of the billing view's entry for the account.
    QString phoneHistoryTitle() const;
    QWidget *historySections(const QJsonObject &answer, bool calendarOnly);
    QWidget *calendarCard(const Performance &performance);
    QWidget *cashCard(const QJsonObject &answer);
    void buildAnalytics(QVBoxLayout *column);
    QWidget *rangeCard();
    QWidget *analyticsSections(const QJsonObject &answer, bool allHistory);
    void retryHistory();
    void buildAccounts(QVBoxLayout *column);
    QWidget *accountsContent(const QJsonObject &billing);
    void buildBots(QVBoxLayout *column);
    void buildMore(QVBoxLayout *column);
    double availableWidth() const;

    QPointer<DezStore> m_store;
    DezPage m_page;
    bool m_inShell;
    bool m_active;
    OnOpen m_onOpen;
    bool m_riskDetails = false;
    bool m_calendarView = true;
    bool m_readsAllowed = true;
    bool m_connectionConfirmed = false;
    QTimer m_accountsTimer;
    QMetaObject::Connection m_lifecycle;
    PullRefresh *m_pull = nullptr;
    // The scroll offset the member chose, put back when the body is rebuilt.
    int m_wantedScroll = 0;
    bool m_restoringScroll = false;
    bool m_scrollLookedUp = false;
    std::optional<Form> m_form;

    QScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_body;
    std::unique_ptr<StoreResource> m_live;
    std::unique_ptr<StoreResource> m_home;
    std::unique_ptr<StoreResource> m_history;
    std::unique_ptr<StoreResource> m_billing;
    std::function<void()> m_signOut;
    class BriefNotice *m_notice = nullptr;
    // The history key for which the desktop last started (or skipped) a load.
    QString m_ensuredHistoryKey;
    QList<ResourceView *> m_views;
    QPointer<DataStamp> m_stamp;
    QPointer<NativeTradeTicket> m_ticket;
    QPointer<MobileTradeHistory> m_phoneHistory;
    // The day the member chose on the desktop P&L calendar, with the account and month it
    // belongs to: a new answer builds a new calendar, which takes it back.
    struct CalendarChoice {
        QString accountId;
        QDate month;
        QString day;
    };
    std::optional<CalendarChoice> m_calendarChoice;
    // Likewise the page of the broker adjustments card, with the key it was chosen for.
    std::optional<std::pair<QString, int>> m_adjustmentsPage;
};

} // namespace dez
