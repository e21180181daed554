#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace dez {

class DezText;
class GlassCard;

// One partnership: the code is empty when the broker has none. Its values are settings of the
// service's partnerships (KELVARO_EXNESS_REFERRAL_HOST, KELVARO_EXNESS_PARTNER_CODE,
// KELVARO_LIRUNEX_CLIENT_HOST, KELVARO_LIRUNEX_PARTNER_ID, KELVARO_LIRUNEX_AFFILIATE_ID).
struct BrokerReferral {
    QString code;
    QUrl link;
};
// The referral of a broker by its exact name; none for a broker outside the table.
std::optional<BrokerReferral> brokerReferralOf(const QString &broker);

// Points a member without an account at the chosen broker to the service's partner link, and
// shows the partner code to copy where the broker has one. A broker outside the fixed table gets
// no card and takes no space.
class BrokerReferralCard : public QWidget {
    Q_OBJECT
public:
    static const QString kCopied;      // "Partner code copied."
    static const QString kOpenFailed;  // "Could not open the broker. Try again shortly."
    static const QString kCopyFailed;  // "Could not copy. Select the code to copy it."

    BrokerReferralCard(const QString &broker, bool enabled, QWidget *parent = nullptr);

    QString broker() const { return m_broker; }
    // Another broker clears the status line; the same one keeps it.
    void setBroker(const QString &broker);
    bool cardEnabled() const { return m_enabled; }
    void setCardEnabled(bool enabled);
    QString status() const { return m_status; }

    QToolButton *copyButton() const { return m_copy; }
    QPushButton *registerButton() const { return m_register; }
    QLabel *codeLabel() const { return m_code; }

public Q_SLOTS:
    void open();
    void copy();

private:
    void rebuild();
    void setStatus(const QString &status);

    QString m_broker;
    bool m_enabled;
    QString m_status;
    quint64 m_brokerGeneration = 0; // answers for an earlier choice of broker are dropped
    GlassCard *m_card = nullptr;
    DezText *m_body = nullptr;
    QWidget *m_codeRow = nullptr;
    QLabel *m_code = nullptr;
    QToolButton *m_copy = nullptr;
    QPushButton *m_register = nullptr;
    DezText *m_statusText = nullptr;
};

} // namespace dez
