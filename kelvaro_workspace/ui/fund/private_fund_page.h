#pragma once

#include "kelvaro_workspace/core/fund/private_fund.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

class BriefNotice;
class ChatController;
class DezStore;
class FundButton;
class FundStepView;

// Builds the shell's floating navigation bar for a phone screen that docks it.
using FundBottomBar = std::function<QWidget *()>;

struct FundFrameOptions {
    std::function<void()> back;  // a step that leaves to somewhere inside the page
    QList<QWidget *> bottom;     // the phone's fixed bottom area; after the content on the desktop
    bool chat = false;           // offer the chat with the Founder in the header
    bool dock = false;           // phones: the shell's bar under the content when there is no bottom
    int path = 0;                // 1 to 4: the step line of the joining steps
    QWidget *wide = nullptr;     // desktop: a full-width view in place of the column
};

// Chooses a fund picture on the device: the open-file dialog unless a test put another in place.
void setFundPicturePicker(FundPicker picker);
// The bytes of a chosen picture file, or none when the member cancelled. Throws when the file
// cannot be read.
QCoro::Task<std::optional<QByteArray>> pickFundPicture(QWidget *context);
// The bytes of a picked picture file. Throws when the file cannot be read or is too large.
QCoro::Task<std::optional<QByteArray>> readPickedFundPicture(QString path);

// The private fund: the one screen that shows what the member's fund state calls for, moves
// between its steps and sends every fund action through its state.
class PrivateFundPage : public QWidget {
    Q_OBJECT
public:
    PrivateFundPage(DezStore *store, ChatController *chat = nullptr, FundBottomBar bottomBar = {}, QWidget *parent = nullptr);
    ~PrivateFundPage() override;

    PrivateFundState *state() const { return m_state; }
    // The controller given, else the one of the nearest chat scope.
    ChatController *chat() const;
    bool canChat() const;
    void openChat();
    // "Open chat with the Founder" while chat is possible, else none.
    FundButton *chatButton(bool primary = false);

    QWidget *frame(const QList<QWidget *> &children, const QString &title, FundFrameOptions options = {});
    QList<QWidget *> flatActions(bool chat = true);
    QWidget *calm(const QString &text);

    void leave();
    void readTerms();
    QCoro::Task<> withdrawApplication(FundApplication application);
    QCoro::Task<> cancelTakeOut(FundWithdrawal withdrawal);

    void openPayQr(const FundPay &pay, qint64 amountCents);
    QCoro::Task<> savePayQr(FundPay pay);
    void openPayout(const FundPayout &payout);
    void openDeposit(const FundDeposit &deposit);

    // What a part of the screen keeps across the page's rebuilds (the chosen month, the payouts
    // shown in full); forgotten when the step or the fund state changes.
    QVariant memo(const QString &key) const { return m_memo.value(key); }
    void setMemo(const QString &key, const QVariant &value) { m_memo.insert(key, value); }

    // The screen on show.
    QWidget *screen() const { return m_screen; }
    BriefNotice *notice() const { return m_notice; }
    // A screen is rebuilt after the event that changed the state, never inside it.
    bool rebuildPending() const { return m_rebuildPending; }

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    static QCoro::Task<> pullLoad(QPointer<PrivateFundPage> self);
    // What the screen on show was built from; the page is built again only when it changes, so a
    // chat frame or a repeated notice leaves the widgets, the focus and the scroll place alone.
    struct Shown {
        bool offered = false;
        std::optional<FundView> view;
        std::optional<QString> loadError;
        std::optional<QString> actionError;
        bool loading = false;
        bool busy = false;
        bool picking = false;
        FundStep step = FundStep::main;
        FundStep bankReturn = FundStep::main;
        qint64 addCents = 0;
        int fetchCount = 0;
        bool canChat = false;
        friend bool operator==(const Shown &, const Shown &) = default;
    };
    Shown shownNow() const;
    void keepScrollPlace(QWidget *before, QWidget *next);
    void scheduleRebuild();
    void rebuild();
    void followChat();
    QWidget *buildScreen();
    QList<QWidget *> notices();
    QWidget *lockedScreen(const FundView &view);
    QWidget *appliedScreen(const FundView &view);
    QWidget *depositScreen(const FundView &view);
    QWidget *addPaymentScreen(const FundView &view);
    // The step view of that key, kept with what was typed while the key stays; a new one otherwise.
    FundStepView *stepView(const QString &key, const std::function<FundStepView *()> &make);
    QWidget *stepScreen(const QString &key, const std::function<FundStepView *()> &make, std::function<void()> back);
    QWidget *desktopFrame(const QList<QWidget *> &children, const QString &title, const FundFrameOptions &options);
    QWidget *phoneFrame(const QList<QWidget *> &children, const QString &title, const FundFrameOptions &options);
    QWidget *progressStrip();
    QWidget *actionAlert();

    PrivateFundState *m_state;
    QPointer<ChatController> m_chat;
    QPointer<ChatController> m_scopeChat;
    QPointer<ChatController> m_heardChat;
    FundBottomBar m_bottomBar;
    QPointer<FundStepView> m_stepView;
    QString m_stepKey;
    QWidget *m_screen = nullptr;
    BriefNotice *m_notice;
    bool m_rebuildPending = false;
    bool m_rebuildForced = false;
    std::optional<Shown> m_shown;
    QHash<QString, QVariant> m_memo;
    QString m_memoScreen;
};

} // namespace dez
