#pragma once

#include "kelvaro_workspace/core/shop/membership_payment.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace dez {

class DezText;


// The texts of one caller of the payment dialog. An empty paid, failed or expired text or note
// shows nothing.
struct PaymentWording {
    QString title;
    QString scanHint;
    QString checkLabel;
    QString paidText;
    QString failedText;
    QString expiredText;
    QString reviewText;
    QString note;
    QString qrFailed;
    QString openFailed;

    // What the dialog says without a wording of the caller.
    static const PaymentWording &membership();
    // The decorations shop's wording.
    static const PaymentWording &shop();
};

// The modal dialog in which a member pays one KHQR payment: the amount, the code, the expiry
// countdown and the gateway's page, with the caller's server check run every 5 s and on demand
// until the payment is paid, failed, under review or expired. It never talks to the server itself
// and gives no result when it closes; a paid payment is reported once through onPaid.
class MembershipPaymentDialog : public QDialog {
    Q_OBJECT
public:
    using Clock = std::function<qint64()>;
    using Check = std::function<QCoro::Task<QJsonObject>()>;

    static constexpr int kPollMs = 5000;
    static constexpr int kCountdownMs = 1000;
    static constexpr int kOpenLimitMs = 10000;
    static const QString kNotConfirmed;
    static const QString kUnavailable;

    MembershipPaymentDialog(MembershipPayment payment, Clock now, Check check, std::function<void()> onPaid,
                            std::optional<PaymentWording> wording = std::nullopt, bool showCountdown = false,
                            QWidget *parent = nullptr);
    ~MembershipPaymentDialog() override;

    // Opens a dialog that deletes itself when it closes.
    static MembershipPaymentDialog *showFor(QWidget *parent, MembershipPayment payment, Clock now, Check check,
                                            std::function<void()> onPaid,
                                            std::optional<PaymentWording> wording = std::nullopt,
                                            bool showCountdown = false);

    const MembershipPayment &payment() const { return m_payment; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &message() const { return m_message; }
    bool checking() const { return m_checking; }
    bool opening() const { return m_opening; }
    bool expired() const;
    bool payable() const;
    qint64 secondsLeft() const;
    const QTimer &pollTimer() const { return m_poll; }
    const QTimer &countdownTimer() const { return m_countdown; }
    // How long the launcher may take to open the checkout page (tests shorten it).
    void setOpenLimit(int ms) { m_openLimitMs = ms; }

    QCoro::Task<> _check(bool manual);
    QCoro::Task<> _open();

    void done(int result) override;

private:
    static QCoro::Task<> runCheck(QPointer<MembershipPaymentDialog> self, bool manual);
    static QCoro::Task<> runOpen(QPointer<MembershipPaymentDialog> self);
    void pollTick();
    void countdownTick();
    void lifecycleChanged(AppLifecycleState state);
    void leave();
    void refresh();
    const PaymentWording &texts() const { return m_wording; }

    MembershipPayment m_payment;
    Clock m_now;
    Check m_check;
    std::function<void()> m_onPaid;
    PaymentWording m_wording;
    bool m_showCountdown;

    QString m_status;
    std::optional<QString> m_message;
    bool m_checking = false;
    bool m_opening = false;
    bool m_open = true;
    int m_openLimitMs = kOpenLimitMs;
    QTimer m_poll;
    QTimer m_countdown;
    QMetaObject::Connection m_lifecycle;

    DezText *m_title;
    DezText *m_amount;
    QLabel *m_code = nullptr;
    DezText *m_codeFailed = nullptr;
    DezText *m_scanHint;
    DezText *m_expires;
    QPushButton *m_page;
    DezText *m_review;
    DezText *m_statusText;
    DezText *m_messageText;
    DezText *m_note;
    QPushButton *m_checkButton;
    QPushButton *m_close;
};

} // namespace dez
