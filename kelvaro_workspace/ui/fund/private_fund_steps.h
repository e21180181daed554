#pragma once

#include "kelvaro_workspace/core/fund/fund_picture.h"
#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class FundButton;
class FundField;
class FundTick;
class PrivateFundPage;

// A step of the fund page that keeps what the member typed while the page rebuilds around it:
// the page places the same view in each new frame and asks it to follow the state.
class FundStepView : public QWidget {
    Q_OBJECT
public:
    explicit FundStepView(PrivateFundPage *page);
    // Follows the page's view, busy flag and failures without losing what was typed.
    virtual void refresh() = 0;
    virtual QString title() const = 0;
    virtual int path() const { return 0; }

protected:
    PrivateFundPage *page() const { return m_page; }
    const FundView &view() const;
    // Replaces the button under the step (its busy spinner and enabled state follow the page).
    void placeButton(FundButton *button);
    QVBoxLayout *column() const { return m_column; }
    // Under the step's button.
    QVBoxLayout *buttonSlot() const { return m_buttonSlot; }

private:
    QPointer<PrivateFundPage> m_page;
    QVBoxLayout *m_column;
    QPointer<FundButton> m_button;
    QVBoxLayout *m_buttonSlot;
};

// The application form: phone, Telegram and amount, sent as "apply".
class FundApplyStep : public FundStepView {
    Q_OBJECT
public:
    explicit FundApplyStep(PrivateFundPage *page);
    void refresh() override;
    QString title() const override { return QStringLiteral("Apply"); }
    int path() const override { return 1; }
    std::optional<qint64> amount() const;
    bool ready() const;

private:
    void send();
    FundField *m_phone;
    FundField *m_telegram;
    FundField *m_amount;
    class FundNote *m_chatNote;
};

// The terms to agree to, or the note that they are not published yet.
class FundTermsStep : public FundStepView {
    Q_OBJECT
public:
    explicit FundTermsStep(PrivateFundPage *page);
    void refresh() override;
    QString title() const override { return QStringLiteral("Terms"); }
    int path() const override { return 3; }
    bool agreed() const { return m_agreed; }

private:
    void rebuildBody();
    bool m_agreed = false;
    QWidget *m_body = nullptr;
};

// The terms text: numbered, headed and loss-limit paragraphs.
QWidget *fundTermsText(const FundTerms &terms);

// The member's own bank QR: a name and a newly chosen picture, sent as "bank".
class FundBankStep : public FundStepView {
    Q_OBJECT
public:
    explicit FundBankStep(PrivateFundPage *page);
    void refresh() override;
    QString title() const override;
    bool ready() const;

private:
    FundField *m_name;
    QWidget *m_pictureRow = nullptr;
    QVBoxLayout *m_pictureSlot;
    std::optional<FundPicture> m_picked;
    friend QCoro::Task<> fundPickBank(QPointer<FundBankStep> step, QPointer<PrivateFundPage> page);
};

// Money added to a running contract: the amount and what it changes, before anything is paid.
class FundAddMoneyStep : public FundStepView {
    Q_OBJECT
public:
    explicit FundAddMoneyStep(PrivateFundPage *page);
    void refresh() override;
    QString title() const override { return QStringLiteral("Add money"); }
    // The typed amount when it may be added.
    std::optional<qint64> amount() const;
    bool ready() const;

private:
    void toggle(bool value);
    FundField *m_amount;
    class FundKv *m_after;
    class FundKv *m_limit;
    class FundWarn *m_dates;
    FundTick *m_tick;
    bool m_understood = false;
};

// A request to take part of the money out, or all of it.
class FundTakeOutStep : public FundStepView {
    Q_OBJECT
public:
    explicit FundTakeOutStep(PrivateFundPage *page);
    void refresh() override;
    QString title() const override { return QStringLiteral("Take money out"); }
    bool everything() const { return m_all; }
    // The typed amount when it may be taken out.
    std::optional<qint64> amount() const;
    // What stays invested after the amount typed: 0 for All or no amount.
    qint64 staysInvested() const;
    bool ready() const;

private:
    void choose(bool all);
    FundField *m_amount;
    QWidget *m_locked;
    QPushButton *m_part;
    QPushButton *m_whole;
    QVBoxLayout *m_rows;
    QWidget *m_rowsBody = nullptr;
    QVBoxLayout *m_after;
    QWidget *m_afterBody = nullptr;
    bool m_all = false;
};

// The amount written back into the add-money field: "7", "7.05", empty under a cent.
QString fundTyped(qint64 cents);

} // namespace dez
