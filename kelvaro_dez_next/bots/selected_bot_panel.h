#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace dez {

class BotPowerPill;
class BotPowerSwitch;
class DezStore;
class DezText;
class DezTressaneControlApi;
struct AuthSession;

// Which hosted Bot an account's suite has selected, its status and the one control that fits:
// Start or Pause of Tressane, or the power control of any other Bot. Compact in the workspace
// header, a card on "Bot settings & selection" and in the replacement review (pausing only). It
// keeps the account's "bots" view, and the "tressane:" view while Tressane is selected, fresh on
// a timer of its own while the application is resumed.
class SelectedBotPanel : public QWidget {
    Q_OBJECT
public:
    using StoreTask = std::function<QCoro::Task<std::shared_ptr<DezStore>>()>;

    struct Inputs {
        std::shared_ptr<const AuthSession> session;
        DezAccountRef account;
        AccountCatalog accounts;
        std::function<bool()> actionAllowed;
        std::function<void(const QString &path)> onOpenRoute;
        // Without it the Tressane control is disabled; it must outlive the panel.
        const DezTressaneControlApi *tressaneControl = nullptr;
        // A ready store, else `storeFor`, else one of the panel's own from `createStore`.
        QPointer<DezStore> store;
        StoreTask storeFor;
        StoreTask createStore;
        bool editing = false;
        bool compact = false;
        bool stoppingOnly = false;
    };

    static constexpr int kReadMs = 15000;
    static constexpr int kQuickReadMs = 1000;
    static constexpr int kQuickReads = 20;

    static const QString kStoreFailed;   // "Refresh to verify the selected Bot."
    static const QString kReadFailed;    // "The last Bot status needs a refresh."
    static const QString kKeptError;     // "Showing the last confirmed Bot status. …"
    static const QString kPauseWaiting;  // "Pause requested · waiting for engine confirmation."
    static const QString kPaused;        // "New entries paused. Existing positions remain managed."
    static const QString kReviewFailed;  // "Could not prepare these controls. …"
    static const QString kEditingNote;   // "Finish or cancel your edits before using Bot controls."

    explicit SelectedBotPanel(Inputs inputs, QWidget *parent = nullptr);
    ~SelectedBotPanel() override;

    // The page's editing state changed; nothing else of the inputs does for one panel.
    void setEditing(bool editing);

    QCoro::Task<> refresh(bool force = false);
    QCoro::Task<> tressaneReview();

    DezStore *store() const { return m_store; }
    bool ownsStore() const { return m_ownsStore; }
    std::optional<QJsonObject> suite() const;
    std::optional<QString> selected() const;
    QJsonObject tressaneStatus() const;
    std::optional<QJsonObject> license() const;
    QString statusLine() const;
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<qint64> &pendingRevision() const { return m_pendingRevision; }
    int quickReads() const { return m_quickReads; }
    bool reviewLoading() const { return m_reviewLoading; }
    bool reading() const { return m_reading; }
    bool editing() const { return m_in.editing; }
    const QTimer &timer() const { return *m_timer; }
    // The control on show: the Tressane button or switch, the power pill, or "Set up all Bots".
    QWidget *control() const { return m_control; }
    bool controlUnderTitle() const { return m_controlBelow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The one control of the Bot on show; a control of another kind is made anew.
    enum class Control { none, tressaneSwitch, tressaneButton, powerPill, setUp };

    static QCoro::Task<> open(QPointer<SelectedBotPanel> self);
    static QCoro::Task<> read(QPointer<SelectedBotPanel> self, bool force);
    static QCoro::Task<> review(QPointer<SelectedBotPanel> self);
    bool allowed() const;
    void lifecycleChanged(AppLifecycleState state);
    // A forced next read checks the server even while its views are fresh.
    void arm(std::optional<int> delayMs = std::nullopt, bool force = false);
    void releaseOwnStore();
    // The card or the header's holder, made once.
    void build();
    // Sets what the widgets show from the store and the panel's state.
    void present();
    void presentControl();
    void placeControl();
    QWidget *makeControl(Control kind, const std::optional<QJsonObject> &licence);
    QString tressaneKey() const;

    Inputs m_in;
    QPointer<DezStore> m_store;
    std::shared_ptr<DezStore> m_held;
    bool m_ownsStore = false;
    bool m_disposed = false;
    bool m_reading = false;
    bool m_reviewLoading = false;
    bool m_resumed = true;
    bool m_controlBelow = false;
    std::optional<QString> m_message;
    std::optional<qint64> m_pendingRevision;
    int m_quickReads = 0;
    bool m_forceNext = false;
    QTimer *m_timer;
    QMetaObject::Connection m_watch;

    QVBoxLayout *m_outer;
    QWidget *m_card = nullptr; // the card, or the header's holder of the control
    QHBoxLayout *m_row = nullptr;
    QVBoxLayout *m_column = nullptr;
    DezText *m_title = nullptr;
    DezText *m_status = nullptr;
    DezText *m_messageLine = nullptr;
    DezText *m_editingLine = nullptr;
    QPushButton *m_settings = nullptr;
    QPointer<QWidget> m_control;
    Control m_controlKind = Control::none;
    QString m_pillLicense;
};

} // namespace dez
