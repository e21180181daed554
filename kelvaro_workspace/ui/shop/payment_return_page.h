#pragma once

#include "kelvaro_workspace/core/shop/payment_return.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QPushButton;

namespace dez {

class DezIcon;
class DezStore;
class DezText;
class PaymentSpinner;

// The page a payment link brings the member back to: it asks the server to verify the invoice,
// re-checks a few times while the bank has not confirmed it, refreshes the membership view after
// a verified membership payment and leads back into the workspace. It never asks for a payment.
class PaymentReturnPage : public QWidget {
    Q_OBJECT
public:
    // Gives the store of the workspace that received the link, once it is there.
    using StoreSource = std::function<QCoro::Task<DezStore *>()>;

    static constexpr int kRetryMs = 6000;
    static constexpr int kMostAnswers = 4; // per series: the first check and three re-checks
    static const QString kReopenToCheck;
    static const QString kReopenToRefresh;
    static const QString kRefreshFailed;

    PaymentReturnPage(StoreSource store, std::function<bool()> isCurrent, PaymentReturn receipt,
                      std::function<void(const QString &)> onOpen, QWidget *parent = nullptr);
    ~PaymentReturnPage() override;

    const PaymentReturn &receipt() const { return m_receipt; }
    bool loading() const { return m_loading; }
    bool paid() const { return m_paid; }
    const QString &error() const { return m_error; }
    int attempts() const { return m_attempts; }
    const QTimer &retryTimer() const { return m_retry; }

    QCoro::Task<> check();

Q_SIGNALS:
    // The page has closed; the workspace forgets the link.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    static QCoro::Task<> runCheck(QPointer<PaymentReturnPage> self);
    static QCoro::Task<> refreshMembership(QPointer<PaymentReturnPage> self);
    void ensureCurrent(const QString &sentence) const;
    void checkAgain();
    void refresh();

    StoreSource m_store;
    std::function<bool()> m_isCurrent;
    PaymentReturn m_receipt;
    std::function<void(const QString &)> m_onOpen;

    bool m_loading = true;
    bool m_paid = false;
    QString m_error;
    int m_attempts = 0;
    QTimer m_retry;
    bool m_started = false;
    bool m_open = true;

    PaymentSpinner *m_spinner;
    DezIcon *m_mark;
    DezText *m_heading;
    DezText *m_text;
    QPushButton *m_main;
    QPushButton *m_again;
    QPushButton *m_back;
};

} // namespace dez
