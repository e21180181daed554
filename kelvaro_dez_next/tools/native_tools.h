#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;
struct MembershipPayment;
class BrokerReferralCard;
class DezText;
class Mt5ServerPicker;
class NativeCreatorProfile;
class StoreResource;
class WindowLifecycle;

// What the Tools page's request runner is asked to do besides sending.
struct ToolsActionOptions {
    // Takes over the follow-up of an answer.
    std::function<QCoro::Task<>(QJsonObject answer)> onAccepted;
    bool patch = false;
    // When set, receives how the answer's numbers were written.
    std::shared_ptr<JsonNumberTokens> numberTokens;
};

// The Tools page of the workspace: one section chosen by the path component of its workspace
// path (My account, MT5 connection, and the membership of Plans & Billing), over the store's view
// of the section's server path, with the page's one request runner and a status poll.
class NativeTools : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool embedded = false;
        // The host's sign-out; none signs out through the store.
        std::function<void()> onSignOut;
        // The registration step of the member enrolment.
        bool registration = false;
        // The host's way back from a page it shows on its own (a pushed page goes back by its stack).
        std::function<void()> onBack;
        // The account home's own account checks (its set-up card and historical replay), when
        // the page stands inside the Dez app's account home.
        std::function<void()> openAccountChecks;
    };

    using ActionOptions = ToolsActionOptions;

    NativeTools(DezStore *store, QString title, QString path, Options options, QWidget *parent = nullptr);
    ~NativeTools() override;

    // The server path read for a workspace path; only its path component counts.
    static QString apiPathFor(const QString &path);
    // The status poll's interval for a workspace path and the member's status.
    static int pollIntervalMs(const QString &path, const QString &memberStatus);

    DezStore *store() const;
    // Follows another store of the same page (a new session record): what was typed stays.
    void setStore(DezStore *store);
    QString path() const { return m_path; }
    QString section() const { return m_section; }
    QString apiPath() const { return m_apiPath; }
    QString viewKey() const { return QStringLiteral("tools:") + m_apiPath; }
    bool busy() const { return m_busy; }
    QString notice() const { return m_notice.value_or(QString()); }
    bool connectSent() const { return m_connectSent; }
    bool submissionUnconfirmed() const { return m_submissionUnconfirmed; }
    const QString &requestId() const { return m_requestId; }
    int generation() const { return m_generation; }
    const QTimer &statusTimer() const { return m_statusTimer; }
    QLineEdit *passwordField() const { return m_password; }
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *loginField() const { return m_login; }
    QLineEdit *noteField() const { return m_note; }
    Mt5ServerPicker *serverPicker() const { return m_serverPicker; }
    const QString &broker() const { return m_broker; }
    ResourceView *sectionView() const { return m_view; }
    bool resumed() const { return m_resumed; }

    // The request runner of every section: one request at a time, its outcome in the notice, the
    // views read again afterwards, the password cleared whatever happened. Answers the server's
    // answer, or none when nothing was sent or it failed.
    QCoro::Task<std::optional<QJsonObject>> action(QString path, QJsonObject body, ActionOptions options = {});

    // One status poll, as the timer runs it.
    void tick();
    // The application went to the background or came back.
    void setResumed(bool resumed);
    // Chooses the broker of the account form; another broker clears the chosen server.
    void chooseBroker(const QString &broker);
    // The set-up hand-off of the section's cards and buttons.
    void setupAction(const QString &path);

    // The Trading Accounts rules, over an account row, the billing answer and the account-slots
    // answer.
    static bool canReleaseSlot(const QJsonObject &account, const QJsonObject &billing, const QJsonObject &slots);
    static bool canRemoveAccount(const QJsonObject &account, const QJsonObject &billing, const QJsonObject &slots);
    // Paid slots not in use, 0 to 100.
    static int availableSlots(const QJsonObject &slots);
    bool accountFormOpen() const { return m_accountFormOpen; }
    // The chosen membership term and slot count, shared by every plan card.
    int months() const { return m_months; }
    int quantity() const { return m_quantity; }
    // The slot count that a purchase of the plan uses.
    int planQuantity(const QJsonObject &plan, const QJsonObject &data) const;
    QPushButton *submitAccountButton() const { return m_submitAccountButton; }
    class BriefNotice *snackBar() const { return m_snack; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> start(QPointer<NativeTools> self);
    static QCoro::Task<> poll(QPointer<NativeTools> self);
    static QCoro::Task<std::optional<QJsonObject>> run(QPointer<NativeTools> self, QString path, QJsonObject body,
                                                       ActionOptions options);
    // The runner started by a button, whose outcome the notice tells.
    static QCoro::Task<> send(QPointer<NativeTools> self, QString path, QJsonObject body, ActionOptions options = {});
    static QCoro::Task<> focusPassword(QPointer<NativeTools> self);
    static QCoro::Task<> checkSubmission(QPointer<NativeTools> self);
    static QCoro::Task<> checkReferral(QPointer<NativeTools> self);
    static QCoro::Task<> correctServer(QPointer<NativeTools> self);
    static QCoro::Task<> disconnect(QPointer<NativeTools> self);
    void refreshStatus();
    void loadView(bool force);
    // A forced read of the page's view, ended when the view is updated.
    QCoro::Task<> reloadView();
    void rebuild(bool always = false);
    QString buildKey() const;
    QString barKey() const;
    void followTyping();
    void openPath(const QString &title, const QString &path);
    void signOut();
    void openFromAccount(const QString &path);
    bool isShownPage() const;
    QJsonObject viewData() const;
    QJsonObject viewMember() const;
    bool ownProfilePage() const;

    // The sections, each called with the view's data.
    QWidget *buildSection(const QJsonObject &data);
    QWidget *profileSection(const QJsonObject &data);
    QWidget *privateProfile(const QJsonObject &data);
    QWidget *accountFields(bool showReferral);
    QWidget *connectionSection(const QJsonObject &data);
    QWidget *connectionReadiness(const QJsonObject &connection, const QJsonObject &slot);
    // Plans & Billing, with its receipts.
    QWidget *billingSection(const QJsonObject &data);
    QWidget *desktopBilling(const QJsonObject &data);
    QWidget *couponCard();
    QWidget *planCard(const QJsonObject &plan, const QJsonObject &data, bool desktop);
    QWidget *extraSlotCard(const QJsonObject &data, bool desktop);
    void refreshAccess();
    void showMembershipPayment(const MembershipPayment &payment);
    QWidget *receiptCards(const QJsonObject &data);
    QWidget *receiptTable(const QJsonObject &data);
    QPushButton *savedPaymentButton(const QJsonObject &invoice, const QJsonObject &data, std::function<void()> beforeOpen);
    void checkPayment(const QString &invoiceId);
    static QCoro::Task<> purchase(QPointer<NativeTools> self, QJsonObject plan, QString kind, int months, int quantity);
    static QCoro::Task<> acceptCheckout(QPointer<NativeTools> self, QJsonObject answer, qint64 quotedAmount,
                                        JsonNumberTokens tokens);
    static QCoro::Task<> checkout(QPointer<NativeTools> self, QString address);
    static QCoro::Task<> paidReload(QPointer<NativeTools> self, QPointer<DezStore> store);
    static QCoro::Task<> reloadBilling(QPointer<DezStore> store, QString key, QString api);
    void showReceipt(const QJsonObject &invoice, const QJsonObject &data);
    QWidget *setupCard();
    // Trading Accounts.
    QWidget *accountsSection(const QJsonObject &billing);
    QWidget *desktopAccounts(const QJsonObject &billing);
    QWidget *desktopAccountCard(const QJsonObject &account, const QJsonObject &billing);
    QWidget *accountChecksLink();
    QWidget *capacityCard();
    // "Release slot" and "Remove account" where the account's rules offer them.
    QList<QWidget *> slotButtons(const QJsonObject &account, const QJsonObject &billing, const QJsonObject &slots);
    QWidget *slotProgress(const QJsonObject &account);
    QWidget *evidenceSection(const QJsonObject &account);
    QList<QWidget *> accountFieldList(bool showReferral);
    QJsonObject slotsData() const;
    void chooseAccount(const QString &id);
    void submitAccount();
    void showSnack(const QString &text, int ms = 6000);
    static QCoro::Task<> activateSlot(QPointer<NativeTools> self, QJsonObject account);
    static QCoro::Task<> releaseSlot(QPointer<NativeTools> self, QJsonObject account);
    static QCoro::Task<> removeAccount(QPointer<NativeTools> self, QJsonObject account);
    void connectSecurely(const QString &retrySetupId, bool credentialsAgain);
    void requestAccess();

    QPointer<DezStore> m_store;
    QMetaObject::Connection m_storeConnection;
    QString m_title;
    QString m_path;    // as given
    QString m_section; // its path component
    QString m_apiPath;
    Options m_options;

    bool m_busy = false;
    bool m_consent = false;
    bool m_connectSent = false;
    bool m_submissionUnconfirmed = false;
    std::optional<QString> m_notice;
    int m_months = 1;
    int m_quantity = 1;
    QString m_broker = QStringLiteral("Exness");
    QString m_requestId;
    std::optional<QString> m_retriedSetupId;
    std::optional<QDateTime> m_connectSnapshot; // when the answer held at the last connect was read
    int m_generation = 0;
    QTimer m_statusTimer;
    bool m_resumed = true;
    bool m_started = false;
    bool m_unplaced = false; // made without a parent and not shown yet
    bool m_holdBuild = false; // the opening's reads are out; their answers build the page once both are in

    // Kept across rebuilds so that typing survives them.
    QWidget *m_keep;
    QLineEdit *m_password;
    QLineEdit *m_login;
    QLineEdit *m_name;
    QLineEdit *m_note;
    QLineEdit *m_serverChoice; // the chosen server of the correction
    Mt5ServerPicker *m_serverPicker;
    QPointer<BrokerReferralCard> m_referral; // made at its first show; its status survives a change of enabled
    QPointer<NativeCreatorProfile> m_ownView;

    QVBoxLayout *m_list = nullptr;
    QPointer<QWidget> m_body;
    QPointer<ResourceView> m_view;
    QString m_builtKey;
    QString m_builtBar; // where the page stood (its shell, its stack) when it was built
    // Buttons whose enabling follows the typing.
    QPointer<QPushButton> m_connectButton;
    QPointer<QPushButton> m_requestButton;
    QPointer<QPushButton> m_saveButton;
    QPointer<QPushButton> m_submitAccountButton;
    bool m_accountFormOpen = false;
    QSet<QString> m_evidenceOpen; // the "Setup evidence" sections left open, by account id
    QSet<QString> m_receiptOpen;  // the "Receipt details" sections left open, by invoice id
    QLineEdit *m_coupon = nullptr; // the affiliate coupon, kept with the other fields
    class BriefNotice *m_snack = nullptr;
    WindowLifecycle *m_lifecycle;
};

} // namespace dez
