/*
 * Builds widgets for the payment side of the fund screens: what to transfer and where, a
 * screenshot that is waiting, one that was refused, and a missing bank QR. The functions keep no
 * state of their own; they read records and the page's state while building and return fresh
 * widgets for the caller to place. Taps lead back to the page or its state through callbacks that
 * hold a guarded page pointer and copies of the records, so a callback may run after the caller's
 * arguments are gone. The page itself must be non-null at build time wherever it is a parameter.
 */
#include "kelvaro_workspace/ui/fund/fund_payment.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/fund/fund_rules.h"
#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/fund/fund_thumb.h"
#include "kelvaro_workspace/ui/fund/private_fund_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>

namespace dez {

namespace {

// Body text that wraps, so long names and sentences grow downwards. An empty key leaves the object
// name unset, which suits lines that nothing needs to look up.
DezText *paymentText(const QString &text, const QString &key = {}, bool muted = false, int weight = 400)
{
    auto *words = new DezText(text, TextRole::bodyMedium);
    words->setFit(DezText::Fit::wrap);
    words->setMuted(muted);
    words->setWeight(weight);
    if (!key.isEmpty())
        words->setObjectName(key);
    return words;
}

// The QR thumbnail takes 42% of the card's inner width, held between 84 and 132 px.
class FundQrRow : public QWidget {
public:
    // The details take the stretch, so width the thumbnail gives up goes to the text. The
    // thumbnail pointer is only borrowed for resizing; the layout makes this row its parent.
    FundQrRow(FundThumb *thumb, QWidget *details)
        : m_thumb(thumb)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        row->addWidget(thumb, 0, Qt::AlignTop);
        row->addWidget(details, 1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The product is cut to whole pixels before the clamp: a row 300 wide gives 126, one 150
        // wide gives 63 and is raised to 84, and one 400 wide gives 168 and is held at 132.
        const int side = std::clamp(int(event->size().width() * 0.42), 84, 132);
        // Resizing only on a change avoids asking the layout for another pass when the side has
        // already reached its limit. Comparing the width is enough here because this row sets both
        // sides together.
        if (m_thumb->width() != side)
            m_thumb->setFixedSize(side, side);
    }

private:
    FundThumb *m_thumb;
};

} // namespace

QList<QWidget *> fundPaymentParts(PrivateFundPage *page, qint64 amountCents, bool approved, const std::optional<FundPay> &pay)
{
    QList<QWidget *> parts;
    auto *amount = new DezText(fundMoney(amountCents), TextStyle{nativeDesktop() ? 30.0 : 34.0, 800});
    amount->setObjectName(QStringLiteral("fund-pay-amount"));
    // The amount shrinks rather than wraps, so a long sum stays one figure.
    amount->setFit(DezText::Fit::shrink);
    QWidget *amountBlock = kitColumn({new FundEyebrow(QStringLiteral("Amount to transfer"), 11), amount}, 4);
    // The old block is passed into the new one before the variable is overwritten, so the pill
    // wraps around the amount column instead of replacing it.
    if (approved)
        amountBlock = new FundEnds(amountBlock, new FundPill(QStringLiteral("Approved"), FundTone::ok, fund_glyph::check), 0.4, 10);
    parts.append(new FundCard(amountBlock));

    // Without payment details the list ends at two cards. Everything below dereferences pay and
    // relies on this return.
    if (!pay) {
        parts.append(new FundCard(paymentText(QStringLiteral("Kelvaro has not entered where to pay yet. Ask in chat."),
                                              QStringLiteral("fund-pay-missing"), true)));
        return parts;
    }
    const QPointer<PrivateFundPage> held(page);
    // A copy, because pay is the caller's reference and the taps below happen long after this
    // function has returned.
    const FundPay where = *pay;
    FundThumbOptions thumbOptions;
    thumbOptions.padding = 6;
    thumbOptions.radius = 10;
    thumbOptions.empty = fund_glyph::qr;
    thumbOptions.fit = FundThumbFit::contain;
    // Captures the amount as it was at build time, so a changed amount needs these parts built
    // again.
    thumbOptions.onTap = [held, where, amountCents] {
        if (held)
            held->openPayQr(where, amountCents);
    };
    auto *thumb = new FundThumb(page->state()->picture(pay->picture), 132, 132, thumbOptions);
    thumb->setObjectName(QStringLiteral("fund-pay-qr"));
    QList<QWidget *> details{new FundEyebrow(QStringLiteral("Transfer to"), 11),
                             paymentText(pay->accountName, QStringLiteral("fund-pay-account"), false, 700)};
    // An empty bank name drops the line altogether instead of leaving a blank gap in the column.
    if (!pay->bankName.isEmpty())
        details.append(paymentText(pay->bankName, QStringLiteral("fund-pay-bank")));
    details.append(paymentText(QStringLiteral("Scan in your bank app, or save the QR and open it there."), {}, true));
    FundButtonOptions save;
    save.compact = true;
    save.icon = fund_glyph::qr;
    // The task is started and not awaited, since a tap has nobody to hand the result to. The guard
    // is checked first because the button's callback can outlive the page.
    save.onTap = [held, where] {
        if (held)
            startDetached(held->savePayQr(where)); // it shows its own failure
    };
    auto *saveButton = new FundButton(QStringLiteral("Save QR"), FundButtonKind::ghost, save);
    saveButton->setObjectName(QStringLiteral("fund-save-qr"));
    saveButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    details.append(saveButton);
    parts.append(new FundCard(new FundQrRow(thumb, kitColumn(details, 6, Qt::Alignment()))));
    parts.append(new FundCard(kitColumn({new FundNumbered(1, QStringLiteral("Transfer exactly ") + fundMoney(amountCents),
                                                              QStringLiteral("From your own bank account.")),
                                             new FundNumbered(2, QStringLiteral("Upload the transfer screenshot"),
                                                              QStringLiteral("Your balance appears when Kelvaro confirms it."))},
                                            14)));
    return parts;
}

// The deposit is captured by value for the tap, so the caller's record may change or vanish while
// the card is on screen.
QWidget *fundSentScreenshot(PrivateFundPage *page, const FundDeposit &deposit)
{
    const QPointer<PrivateFundPage> held(page);
    FundThumbOptions options;
    options.padding = 4;
    options.radius = 12;
    options.empty = fund_glyph::image;
    options.fit = FundThumbFit::contain;
    options.onTap = [held, deposit] {
        if (held)
            held->openDeposit(deposit);
    };
    // Stays unset when the deposit names no picture, so the state is not asked for one with an
    // empty key and the thumbnail is built without a read.
    std::optional<FundPictureRead> read;
    if (!deposit.picture.isEmpty())
        read = page->state()->picture(deposit.picture);
    auto *thumb = new FundThumb(read, 150, 200, options);
    thumb->setObjectName(QStringLiteral("fund-sent-screenshot"));
    auto *title = new DezText(QStringLiteral("Screenshot sent"), TextStyle{18, 800});
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *line = paymentText(QStringLiteral("Sent ") + fundMoment(deposit.createdAt)
                                 + QStringLiteral(". Your balance appears as soon as Kelvaro confirms the ")
                                 + fundMoney(deposit.amountCents) + u'.',
                             QStringLiteral("fund-sent-line"), true);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return new FundCard(kitColumn({thumb, new FundPill(QStringLiteral("Waiting for Kelvaro to confirm"), FundTone::wait,
                                                           fund_glyph::waiting),
                                       title, line},
                                      12, Qt::AlignHCenter));
}

QWidget *fundRejected(const FundDeposit &deposit)
{
    // A note on the deposit replaces the whole standard sentence, not just part of it; only an
    // empty note falls back to the amount and day.
    const QString text = !deposit.note.isEmpty()
        ? deposit.note
        : QStringLiteral("Kelvaro could not confirm the ") + fundMoney(deposit.amountCents) + QStringLiteral(" you reported on ")
            + fundMomentDay(deposit.createdAt, true) + QStringLiteral(". Upload the transfer screenshot again.");
    auto *alert = new FundAlert(text, QStringLiteral("Your last screenshot was not confirmed"));
    alert->setObjectName(QStringLiteral("fund-rejected"));
    return alert;
}

QWidget *fundBankPrompt(PrivateFundPage *page, FundStep after)
{
    auto *warn = new FundWarn(fund_glyph::qr, QStringLiteral("<b>Add your bank QR.</b> Every payout goes there. "
                                                             "Kelvaro cannot pay you until it is saved."));
    FundButtonOptions options;
    options.icon = fund_glyph::qr;
    options.compact = nativeDesktop();
    const QPointer<PrivateFundPage> held(page);
    // Busy is looked at once, while building. A prompt built during busy work has no tap action
    // and keeps none, so it has to be built again once the work is over.
    if (!page->state()->busy())
        options.onTap = [held, after] {
            if (held)
                held->state()->openBank(after);
        };
    auto *button = new FundButton(QStringLiteral("Add bank QR"), FundButtonKind::ghost, options);
    button->setObjectName(QStringLiteral("fund-bank-change"));
    button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *prompt = kitColumn({warn, button}, 10, Qt::Alignment());
    prompt->setObjectName(QStringLiteral("fund-bank-missing"));
    return prompt;
}

} // namespace dez
