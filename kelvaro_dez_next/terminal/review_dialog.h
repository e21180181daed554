#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace dez {
class DezText;
}

namespace dez::terminal {

class TerminalPageState;

// The broker review of a preview: the account, the market, the volume and the broker's plan,
// the time left, a consent box and the confirm button that submits the request. It never closes
// by itself when the review expires, cannot be closed while the submit runs, and withdraws the
// consent when the application leaves the front.
class ReviewDialog : public QDialog {
    Q_OBJECT
public:
    ReviewDialog(TerminalPageState *state, DezAccountRef account, QString currency, QWidget *parent = nullptr);
    ~ReviewDialog() override;

    // "Expires in N seconds" while the review runs, then the expiry sentence.
    static QString countdown(qint64 expiresAt, qint64 nowMillis);

    bool resumed() const { return m_resumed; }
    QCheckBox *consentBox() const { return m_consent; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *backButton() const { return m_back; }
    QStringList lines() const;
    QString countdownText() const;
    QString errorText() const;

    void reject() override;

private:
    void refresh();
    void lifecycleChanged(AppLifecycleState state);
    bool expired() const;

    TerminalPageState *m_state;
    DezAccountRef m_account;
    QString m_currency;
    bool m_resumed = true;
    QTimer *m_countdown;
    QList<DezText *> m_lines;
    DezText *m_timeLeft;
    QCheckBox *m_consent;
    DezText *m_error;
    QPushButton *m_back;
    QPushButton *m_confirm;
};

} // namespace dez::terminal
