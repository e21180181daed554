#pragma once

#include "kelvaro_workspace/core/fund/fund_picture.h"
#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QPointer>
#include <QWidget>

#include <optional>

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

// The amount written back into the add-money field: "7", "7.05", empty under a cent.
QString fundTyped(qint64 cents);

} // namespace dez
