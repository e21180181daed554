#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QToolButton;

namespace dez {

class DezText;

// Asks the server for the price of the chosen term and slots.
using MembershipQuote = std::function<QCoro::Task<QJsonObject>()>;

// An accepted price: "amount" a whole number of cents above 0 and at most 100000000.
bool acceptedQuoteAmount(const QJsonValue &amount);

// The card shown while the member's referral is in review. Without `onCheck` (the page is busy)
// its check button is disabled.
class ReferralReviewCard : public QWidget {
    Q_OBJECT
public:
    ReferralReviewCard(const QJsonObject &member, const QJsonObject &profile, std::function<void()> onCheck,
                       QWidget *parent = nullptr);
    QPushButton *checkButton() const { return m_check; }

private:
    QPushButton *m_check;
};

// The member's current membership, compact.
class MembershipSummaryCard : public QWidget {
    Q_OBJECT
public:
    MembershipSummaryCard(bool active, const QString &plan, const QString &slots, const QString &expires,
                          int assigned, QWidget *parent = nullptr);
};

// The live price of a plan card: asks `quote` 250 ms after the key, term or slot count last
// changed, and shows only the answer of the newest ask.
class MembershipPricePreview : public QWidget {
    Q_OBJECT
public:
    MembershipPricePreview(QString quoteKey, int months, int slots, MembershipQuote quote, QWidget *parent = nullptr);
    ~MembershipPricePreview() override;

    // A rebuild of the card: asks again only when the key, term or slots differ.
    void setInputs(const QString &quoteKey, int months, int slots, MembershipQuote quote);
    // Asks again from the start (also "Retry price").
    void refresh();

    bool loading() const { return m_loading; }
    const std::optional<QJsonObject> &price() const { return m_price; }
    QPushButton *retryButton() const { return m_retry; }
    const QTimer &timer() const { return m_timer; }

private:
    static QCoro::Task<> ask(QPointer<MembershipPricePreview> self, qint64 generation, MembershipQuote quote);
    void show();

    QString m_key;
    int m_months;
    int m_slots;
    MembershipQuote m_quote;
    MembershipQuote m_asked; // the operation held at the last refresh
    QTimer m_timer;
    qint64 m_generation = 0;
    std::optional<QJsonObject> m_price;
    bool m_loading = true;
    DezText *m_total;
    DezText *m_checking;
    DezText *m_unavailable;
    QPushButton *m_retry;
    DezText *m_amount;
    DezText *m_savings;
    DezText *m_footnote;
};

// One membership plan with its term, slot count, live price and the button on to payment.
class MembershipPlanCard : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString name;
        QString description;
        QString baseRate;
        QString capacity;
        QString buttonLabel;
        QString quoteKey;
        MembershipQuote quote;
        bool renewing = false;
        int months = 1;
        int slots = 1;
        std::function<void(int months)> onMonths;
        std::function<void()> onFewer;
        std::function<void()> onMore;
        std::function<void()> onChoose;
    };

    explicit MembershipPlanCard(Fields fields, QWidget *parent = nullptr);

    MembershipPricePreview *preview() const { return m_preview; }
    QComboBox *termField() const { return m_term; }
    QToolButton *fewerButton() const { return m_fewer; }
    QToolButton *moreButton() const { return m_more; }
    QPushButton *chooseButton() const { return m_choose; }

private:
    Fields m_fields;
    MembershipPricePreview *m_preview;
    QComboBox *m_term;
    QToolButton *m_fewer;
    QToolButton *m_more;
    QPushButton *m_choose;
};

} // namespace dez
