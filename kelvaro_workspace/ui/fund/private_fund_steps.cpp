/*
 * Builds the form steps of the private fund page: applying, agreeing to the terms, saving a bank
 * QR, adding money and taking money out. A step reads its figures from the view held by the page's
 * state, and typing or tapping calls refresh(), which checks the input again and puts a newly
 * built button in place. Sending runs as a detached coroutine that passes a JSON body to the
 * state's act(), and the page reports a failure. Adding money is the exception: it sends nothing,
 * but stores the amount in the state and moves on to the payment step. Callbacks and coroutines
 * hold QPointers, because a step or the page can be destroyed while a request or the picture
 * picker is still open. A loaded view is required throughout, and adding or taking out money also
 * needs a contract.
 */
#include "kelvaro_workspace/ui/fund/private_fund_steps.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/fund/fund_rules.h"
#include "kelvaro_workspace/core/fund/private_fund.h"
#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/fund/fund_payment.h"
#include "kelvaro_workspace/ui/fund/private_fund_page.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace dez {

namespace {

// The label is returned without a parent. The layout it is added to gives it one, and with it an
// owner.
DezText *stepWords(const QString &text, bool muted = false, const QString &key = {})
{
    auto *words = new DezText(text, TextStyle{14, 400});
    words->setFit(DezText::Fit::wrap);
    words->setMuted(muted);
    if (!key.isEmpty())
        words->setObjectName(key);
    return words;
}

// A button that may not be used is built without a tap handler, so a tap on it has nothing to run.
// Busy is a separate matter: it is passed on to the button even when enabled is false.
FundButton *stepButton(const QString &label, const QString &key, bool enabled, bool busy, std::function<void()> onTap,
                       char32_t icon = 0)
{
    FundButtonOptions options;
    options.busy = busy;
    options.icon = icon;
    if (enabled)
        options.onTap = std::move(onTap);
    auto *button = new FundButton(label, FundButtonKind::primary, options);
    button->setObjectName(key);
    return button;
}

} // namespace

// Turns cents into text as a member would type it, without a currency sign or grouping, so that it
// can go back into an amount field. 2500000 gives "25000", 499950 gives "4999.50", and anything
// below one cent gives an empty field.
QString fundTyped(qint64 cents)
{
    if (cents < 1)
        return QString();
    const qint64 whole = cents / 100;
    const qint64 part = cents % 100;
    if (part == 0)
        return QString::number(whole);
    // The cents are padded to two digits. Without that, 499905 would come out as 4999.5 and be
    // read back as fifty cents instead of five.
    return QString::number(whole) + u'.' + QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

// The body and the button live in separate layouts. The button can then be replaced at any
// keystroke while the fields above it stay the same widgets and keep their text, cursor and focus.
FundStepView::FundStepView(PrivateFundPage *page)
    : m_page(page)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(14);
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    outer->addWidget(body);
    m_buttonSlot = new QVBoxLayout;
    m_buttonSlot->setSpacing(8);
    outer->addLayout(m_buttonSlot);
}

// Dereferences without a check, so a step may exist only while the state holds a view. The steps
// fetch it anew in their methods and store no reference, since another read may replace it.
const FundView &FundStepView::view() const
{
    return *m_page->state()->view();
}

// Swaps the main button; the layout's parent becomes the owner of the new one. Passing null just
// removes the old button. Deletion is deferred because the swap can happen while one of the old
// button's own handlers is still running.
void FundStepView::placeButton(FundButton *button)
{
    if (m_button) {
        // Out of the tree at once, so that nothing finds the old button; gone after this event.
        m_button->hide();
        m_button->setParent(nullptr);
        m_button->deleteLater();
    }
    m_button = button;
    // Index 0 keeps the button above whatever else a step has put into the slot, such as the small
    // print of the step for adding money.
    if (button)
        m_buttonSlot->insertWidget(0, button);
}

FundApplyStep::FundApplyStep(PrivateFundPage *page)
    : FundStepView(page)
{
    // The field callbacks hold a guarded pointer, so a change reported after the step is gone does
    // nothing instead of touching freed memory.
    const QPointer self(this);
    const auto changed = [self](const QString &) {
        if (self)
            self->refresh();
    };
    FundFieldOptions phone;
    phone.hint = QStringLiteral("+855 12 345 678");
    phone.keyboard = Qt::ImhDialableCharactersOnly;
    phone.capitalization = FundCapitalization::none;
    // The filter limits which characters can be typed and stops at 24 of them. It has to accept
    // unfinished numbers, even an empty one, so whether the number is valid is decided by
    // fundPhoneValid() in refresh().
    phone.inputFilter = new QRegularExpressionValidator(
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9+ ()-]{0,24}"))));
    phone.onChanged = changed;
    m_phone = new FundField(QStringLiteral("fund-apply-phone"), QStringLiteral("Phone number"), phone);
    FundFieldOptions telegram;
    telegram.hint = QStringLiteral("@name");
    telegram.capitalization = FundCapitalization::none;
    telegram.onChanged = changed;
    m_telegram = new FundField(QStringLiteral("fund-apply-telegram"), QStringLiteral("Telegram"), telegram);
    m_telegram->input()->setMaxLength(33);
    FundFieldOptions amount;
    amount.isMoney = true;
    amount.capitalization = FundCapitalization::none;
    amount.onChanged = changed;
    m_amount = new FundField(QStringLiteral("fund-apply-amount"), QStringLiteral("Amount you want to invest"), amount);
    column()->addWidget(new FundCard(kitColumn({m_phone, m_telegram, m_amount}, 16)));
    // Created without text, because the wording depends on whether a chat is available. The
    // refresh() at the end of the constructor fills it in.
    m_chatNote = new FundNote(fund_glyph::chat, QString());
    column()->addWidget(m_chatNote);
    column()->addWidget(new FundNote(fund_glyph::info, QStringLiteral("Applying is not a payment. You pay only after you are "
                                                                      "approved and have agreed to the terms.")));
    refresh();
}

// Gives the typed amount only if it can be read and lies within the fund's rules, both limits
// included. With a minimum of 500000 cents, 4,999.99 gives nothing and 5,000 gives 500000.
std::optional<qint64> FundApplyStep::amount() const
{
    const auto cents = m_amount->cents();
    const FundRules &rules = view().rules;
    if (!cents || *cents < rules.minimumCents || *cents > rules.maximumCents)
        return std::nullopt;
    return cents;
}

// amount() counts here by whether it holds a value, not by the value itself. A running request
// also makes the step unready, which prevents a second application while the first is on its way.
bool FundApplyStep::ready() const
{
    return fundPhoneValid(m_phone->text()) && fundTelegramValid(m_telegram->text()) && amount()
        && !page()->state()->busy();
}

// Brings the help texts, the chat note and the button in line with what is typed. An empty field
// is not marked as wrong, so a fresh form shows no errors, yet it still keeps the button from
// working through ready().
void FundApplyStep::refresh()
{
    const bool phoneWrong = !m_phone->text().trimmed().isEmpty() && !fundPhoneValid(m_phone->text());
    m_phone->setHelp(phoneWrong ? QStringLiteral("Enter the phone number Kelvaro can reach you on.") : QString(), true);
    const bool telegramWrong = !m_telegram->text().trimmed().isEmpty() && !fundTelegramValid(m_telegram->text());
    m_telegram->setHelp(telegramWrong ? QStringLiteral("Enter your Telegram name, like @name, or the phone number you use "
                                                       "in Telegram.")
                                      : QString(),
                        true);
    const bool amountWrong = !m_amount->text().trimmed().isEmpty() && !amount();
    // The minimum is shown whether or not the input is wrong. The last argument just decides if it
    // looks like an error.
    m_amount->setHelp(QStringLiteral("From ") + fundRoundMoney(view().rules.minimumCents)
                          + QStringLiteral(". You can add more later."),
                      amountWrong);
    // The note's text follows whether the chat is on.
    auto *words = m_chatNote->findChild<DezText *>();
    if (words)
        words->setText(page()->canChat() ? QStringLiteral("Sending opens a chat with the Founder. Only Kelvaro sees your "
                                                          "phone number and Telegram.")
                                         : QStringLiteral("Only Kelvaro sees your phone number and Telegram."));
    const QPointer self(this);
    // The button is rebuilt on each refresh because its handler and busy look are fixed when it is
    // created.
    placeButton(stepButton(QStringLiteral("Send application"), QStringLiteral("fund-apply-send"), ready(),
                           page()->state()->busy(), [self] {
                               if (self)
                                   self->send();
                           }));
}

namespace {

// Page and body are taken by value: the coroutine goes on after its caller has returned, when
// references to the caller's variables would dangle.
QCoro::Task<> sendApplication(QPointer<PrivateFundPage> page, QJsonObject body)
{
    auto acting = page->state()->act(body, FundStep::main);
    const auto answer = co_await std::move(acting);
    // No answer means that the action failed, which the page reports by itself. The page is tested
    // again because it may have been closed during the wait.
    if (!answer || !page)
        co_return;
    page->notice()->showNotice(QStringLiteral("fund-applied"),
                               answer->value(u"chat").toBool() ? QStringLiteral("Application sent. It is in your chat with the Founder.")
                                                               : QStringLiteral("Application sent. Kelvaro has it."),
                               4000);
}

} // namespace

// Checks once more at the moment of sending, because the state may have become busy since the
// button was built. The amount is tested separately, as it is dereferenced below.
void FundApplyStep::send()
{
    const auto cents = amount();
    if (!ready() || !cents)
        return;
    // Cents travel as a JSON number. A double holds whole numbers exactly up to 2^53, so the cents
    // reach the server unrounded within that range.
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("apply")},
                           {QStringLiteral("phone"), m_phone->text().trimmed()},
                           {QStringLiteral("telegram"), m_telegram->text().trimmed()},
                           {QStringLiteral("amountCents"), double(*cents)}};
    startDetached(sendApplication(page(), body)); // the page shows a failure
}

// Splits a paragraph in two passes: first a leading number, then a heading from what is left. "2.
// Fees: 20% of each night's profit." gives the number 2, the heading "Fees" and the rest as body.
// A paragraph that fits neither pattern is shown as it is. The returned widget has no parent, so
// the caller must place it in a layout or delete it.
QWidget *fundTermsText(const FundTerms &terms)
{
    // Takes one or two digits, then a full stop or bracket, then white space. "123. Fees: none"
    // does not match, because the 3 stands where the full stop or bracket has to be. The dot also
    // matches line breaks, so the later lines of a paragraph stay in the body.
    static const QRegularExpression numbered(QStringLiteral("^(\\d{1,2})[.)]\\s+(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    // A heading has up to 40 characters and ends at the first full stop or colon, with white space
    // and more text after it. "123. Fees: none" therefore gets the heading "123". "Pay 1.5% a
    // month" gets none, since a digit follows its first full stop, and neither does a longer first
    // sentence.
    static const QRegularExpression headed(QStringLiteral("^([^.:\\n]{1,40})[.:]\\s+(.+)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QList<QWidget *> items;
    for (const QString &paragraph : terms.paragraphs()) {
        QString number;
        QString rest = paragraph;
        if (const auto m = numbered.match(paragraph); m.hasMatch()) {
            number = m.captured(1);
            // The heading is looked for in the text after the number. Otherwise the number itself
            // would be taken for the heading.
            rest = m.captured(2);
        }
        QString heading;
        QString body = rest;
        if (const auto m = headed.match(rest); m.hasMatch()) {
            heading = m.captured(1);
            body = m.captured(2);
        }
        // The whole paragraph is searched, not just its heading, so a mention of the loss limit in
        // the body is highlighted too.
        if (paragraph.toLower().contains(QStringLiteral("loss limit"))) {
            QStringList title;
            if (!number.isEmpty())
                title.append(number);
            if (!heading.isEmpty())
                title.append(heading);
            // The title holds whichever of number and heading were found, so the dot appears only
            // between two parts: "4 · LOSS LIMIT", or just "LOSS LIMIT" without a number.
            auto *alert = new FundAlert(body, title.join(QStringLiteral(" · ")), true);
            alert->setObjectName(QStringLiteral("fund-terms-loss-limit"));
            items.append(alert);
            continue;
        }
        // Escaping comes before the line breaks are turned into tags. In the other order the tags
        // would be escaped as well and appear as text. Characters such as < and & in the terms
        // show as written.
        auto *text = new QLabel((heading.isEmpty() ? QString() : QStringLiteral("<b>") + heading.toHtmlEscaped() + QStringLiteral(".</b> "))
                                + body.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setObjectName(QStringLiteral("fund-terms-paragraph"));
        if (number.isEmpty()) {
            items.append(text);
            continue;
        }
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        auto *figure = new DezText(number, TextStyle{14, 800, 0, 0, true});
        // The minimum width lets one-digit and two-digit numbers take the same room, so the
        // paragraphs start at one edge as long as the figures fit.
        figure->setMinimumWidth(18);
        line->addWidget(figure, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        items.append(row);
    }
    return kitColumn(items, 11);
}

FundTermsStep::FundTermsStep(PrivateFundPage *page)
    : FundStepView(page)
{
    refresh();
}

namespace {

// The version arrives by value from the button that was tapped, so the agreement names the text
// that was on the screen even if a newer view has been read since.
QCoro::Task<> sendAgreement(QPointer<PrivateFundPage> page, qint64 version)
{
    if (!page)
        co_return;
    auto acting = page->state()->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("agree")},
                                                 {QStringLiteral("version"), double(version)},
                                                 {QStringLiteral("agree"), true}});
    co_await std::move(acting);
}

} // namespace

void FundTermsStep::rebuildBody()
{
    // The tick that goes: the new one eases from its box.
    std::optional<bool> shownTick;
    if (m_body) {
        // The old state is read before the widget leaves the tree, because findChild() on the body
        // is the only way this method reaches the old tick.
        if (auto *old = m_body->findChild<FundTick *>())
            shownTick = old->isChecked();
        // Out of the tree at once, so that nothing finds the old step; gone after this event.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    const auto &terms = view().terms;
    // Terms whose text has no paragraphs count as unpublished. Without this check a member could
    // agree to an empty page.
    const bool published = terms && !terms->paragraphs().isEmpty();
    const bool busy = page()->state()->busy();
    QList<QWidget *> items;
    const QPointer self(this);
    if (published) {
        items.append(new FundCard(fundTermsText(*terms)));
        std::function<void(bool)> toggle;
        // While a request runs the tick gets no handler, so the agreement cannot be changed during
        // sending.
        if (!busy)
            toggle = [self](bool value) {
                if (!self)
                    return;
                self->m_agreed = value;
                // This rebuilds the body and so replaces the very tick whose handler is running.
                // That is why the old body is released with deleteLater() and not deleted
                // outright.
                self->refresh();
            };
        // Built with the state of the tick it replaces and then set to the current one, so the
        // change is animated: after a first tap it starts unticked and moves to ticked. On the
        // first build both values are m_agreed and nothing moves.
        auto *tick = new FundTick(shownTick.value_or(m_agreed), QStringLiteral("I have read these terms and I agree."), toggle);
        tick->setChecked(m_agreed);
        tick->setObjectName(QStringLiteral("fund-terms-tick"));
        items.append(tick);
        // Copied, so that the button's handler does not depend on the view, which may have been
        // replaced by the time of the tap.
        const qint64 version = terms->version;
        const QPointer<PrivateFundPage> held(page());
        items.append(stepButton(QStringLiteral("Agree and continue"), QStringLiteral("fund-terms-agree"), m_agreed && !busy, busy,
                                [held, version] { startDetached(sendAgreement(held, version)); })); // the page shows a failure
        items.append(new FundSmallPrint(QStringLiteral("Version ") + QString::number(version)
                                        + QStringLiteral(" of the terms. Your agreement is saved with the date and time.")));
    } else {
        items.append(new FundCard(stepWords(QStringLiteral("You are approved. Kelvaro has not published the terms yet. Ask in chat."),
                                            true, QStringLiteral("fund-terms-missing"))));
        // The page can return null here, in which case the text stands alone.
        if (FundButton *chat = page()->chatButton())
            items.append(chat);
    }
    m_body = kitColumn(items, 14);
    column()->addWidget(m_body);
}

// Unlike the other steps, this one does not use placeButton(). Its agree button is part of the
// body and is replaced together with it.
void FundTermsStep::refresh()
{
    rebuildBody();
}

namespace {

// Counts the characters without surrounding spaces: "S" is too short, "SOK DARA" with 8 passes.
// The upper limit of 60 equals the maximum length set on the field.
bool fundBankNameValid(const QString &text)
{
    const qsizetype length = text.trimmed().size();
    return length >= 2 && length <= 60;
}

QCoro::Task<> fundSaveBank(QPointer<PrivateFundPage> page, QJsonObject body)
{
    if (!page)
        co_return;
    // The step to return to is read now, before the wait, so it is the one that applied when the
    // save was started.
    auto acting = page->state()->act(body, page->state()->bankReturn());
    co_await std::move(acting);
}

} // namespace

// Takes the step and the page separately, because the step can be replaced while the picker is
// open. A picture that arrives for a step that no longer exists is dropped.
QCoro::Task<> fundPickBank(QPointer<FundBankStep> step, QPointer<PrivateFundPage> page)
{
    if (!page)
        co_return;
    auto picking = page->state()->pickPrepared();
    std::optional<FundPicture> picture = co_await std::move(picking);
    if (!picture || !step)
        co_return; // the page says why, and the earlier choice stays
    step->m_picked = std::move(picture);
    step->refresh();
}

FundBankStep::FundBankStep(PrivateFundPage *page)
    : FundStepView(page)
{
    const QPointer self(this);
    FundFieldOptions name;
    const auto &contract = view().contract;
    // The saved name is filled in as a starting point. The saved picture is not loaded into
    // m_picked, so a changed name still has to be sent together with a newly picked picture.
    name.text = contract && contract->bank ? contract->bank->name : QString();
    name.hint = QStringLiteral("As your bank shows it");
    name.capitalization = FundCapitalization::characters;
    name.onChanged = [self](const QString &) {
        if (self)
            self->refresh();
    };
    m_name = new FundField(QStringLiteral("fund-bank-name"), QStringLiteral("Name on your bank QR"), name);
    m_name->input()->setMaxLength(60);
    auto *label = new DezText(QStringLiteral("Your QR picture"), TextStyle{13, 700});
    auto *slot = new QWidget;
    m_pictureSlot = new QVBoxLayout(slot);
    m_pictureSlot->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(new FundCard(kitColumn({m_name, label, slot}, 12)));
    column()->addWidget(new FundNote(fund_glyph::info, QStringLiteral("Every payout goes to this QR. Use the QR of your own "
                                                                      "bank account, saved from your bank app.")));
    refresh();
}

QString FundBankStep::title() const
{
    const auto &contract = view().contract;
    return contract && contract->bank ? QStringLiteral("Your bank QR") : QStringLiteral("Add your bank QR");
}

// A picture picked in this step is required even when the contract already has a bank QR, since
// the request carries name and picture together.
bool FundBankStep::ready() const
{
    return fundBankNameValid(m_name->text()) && m_picked && !page()->state()->busy();
}

void FundBankStep::refresh()
{
    const QString trimmed = m_name->text().trimmed();
    m_name->setHelp(!trimmed.isEmpty() && !fundBankNameValid(trimmed) ? QStringLiteral("Enter the name shown on your bank QR.")
                                                                       : QString(),
                    true);
    if (m_pictureRow) {
        // The row contains the pick button, so it is hidden at once but deleted later, when no
        // handler of that button can still be running.
        m_pictureRow->hide();
        m_pictureRow->deleteLater();
    }
    m_pictureRow = new QWidget;
    auto *row = new QHBoxLayout(m_pictureRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (m_picked) {
        auto *preview = new QLabel;
        preview->setObjectName(QStringLiteral("fund-bank-picked"));
        preview->setFixedSize(84, 84);
        preview->setAlignment(Qt::AlignCenter);
        preview->setStyleSheet(QStringLiteral("QLabel{background:white;border-radius:8px;}"));
        const QImage image = QImage::fromData(m_picked->bytes);
        // The bytes may not decode to an image. An icon then takes the place of the preview, so
        // the member still sees that something was picked.
        if (image.isNull()) {
            preview->setFont(lucideFont(24));
            preview->setText(glyphText(0xE1C0)); // image-off
        } else {
            // The picture is fitted into 80 by 80 with its proportions kept. In the 84 pixel label
            // this leaves a white edge of at least 2 pixels on each side.
            preview->setPixmap(QPixmap::fromImage(image.scaled(80, 80, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        }
        row->addWidget(preview);
    }
    const QPointer self(this);
    const QPointer<PrivateFundPage> held(page());
    FundButtonOptions options;
    options.icon = fund_glyph::qr;
    options.compact = true;
    if (!page()->state()->busy())
        options.onTap = [self, held] { startDetached(fundPickBank(self, held)); }; // the page says why nothing came
    auto *pick = new FundButton(m_picked ? QStringLiteral("Choose another picture") : QStringLiteral("Choose QR picture"),
                                FundButtonKind::ghost, options);
    pick->setObjectName(QStringLiteral("fund-bank-pick"));
    pick->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    row->addWidget(pick, 0, Qt::AlignVCenter);
    row->addStretch(1);
    m_pictureSlot->addWidget(m_pictureRow);
    placeButton(stepButton(QStringLiteral("Save bank QR"), QStringLiteral("fund-bank-save"), ready(), page()->state()->busy(),
                           [self, held] {
                               // ready() is asked again at the tap. It also guarantees that
                               // m_picked holds a picture, which is dereferenced for the body
                               // below.
                               if (!self || !self->ready() || !held)
                                   return;
                               const QJsonObject body{{QStringLiteral("action"), QStringLiteral("bank")},
                                                      {QStringLiteral("name"), self->m_name->text().trimmed()},
                                                      {QStringLiteral("picture"), self->m_picked->base64()}};
                               startDetached(fundSaveBank(held, body)); // the page shows a failure
                           }));
}

FundAddMoneyStep::FundAddMoneyStep(PrivateFundPage *page)
    : FundStepView(page)
{
    const QPointer self(this);
    FundFieldOptions amount;
    amount.isMoney = true;
    amount.capitalization = FundCapitalization::none;
    // Coming back from the payment step, the amount is typed back.
    amount.text = fundTyped(page->state()->addCents());
    amount.onChanged = [self](const QString &) {
        if (self)
            self->refresh();
    };
    m_amount = new FundField(QStringLiteral("fund-add-amount"), QStringLiteral("Amount to add"), amount);
    // Dereferenced without a check: this step must be opened only for a member who has a contract.
    const FundContract &contract = *view().contract;
    // The two result rows start empty and are kept as members, because refresh() changes their
    // text in place instead of rebuilding the card.
    m_after = new FundKv(QStringLiteral("Invested after"), QString(), FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-add-after")});
    m_limit = new FundKv(QStringLiteral("Loss limit after: ends under"), QString(),
                         FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-add-limit")});
    column()->addWidget(new FundCard(kitColumn(
        {m_amount, new FundRows({new FundKv(QStringLiteral("Invested today"), fundMoney(contract.investedCents)), m_after, m_limit})},
        12)));
    m_dates = new FundWarn(fund_glyph::warning, QString());
    m_dates->setObjectName(QStringLiteral("fund-add-dates"));
    column()->addWidget(m_dates);
    m_tick = new FundTick(false, QStringLiteral("I understand the new date."), [self](bool value) {
        if (self)
            self->toggle(value);
    });
    m_tick->setObjectName(QStringLiteral("fund-add-tick"));
    column()->addWidget(m_tick);
    // Added to the slot before any button exists. placeButton() inserts at the top, so this line
    // ends up below the button.
    buttonSlot()->addWidget(new FundSmallPrint(QStringLiteral("Then the same steps: transfer, upload the screenshot, Kelvaro confirms.")));
    refresh();
}

// Accepts from 100 cents, one dollar, up to the room left under the fund's maximum. With a maximum
// of 1000000 cents and 900000 invested, 100000 is accepted and 100001 is not.
std::optional<qint64> FundAddMoneyStep::amount() const
{
    const auto cents = m_amount->cents();
    if (!cents || *cents < 100)
        return std::nullopt;
    // The room left is held to the 64-bit range, exact for any amount typed.
    if (*cents > fundDifference(view().rules.maximumCents, view().contract->investedCents))
        return std::nullopt;
    return cents;
}

// The new lock date has to be acknowledged with the tick in addition to a valid amount, because
// adding money starts the lock period again.
bool FundAddMoneyStep::ready() const
{
    return amount() && m_understood && !page()->state()->busy();
}

void FundAddMoneyStep::toggle(bool value)
{
    // Also while the page is busy: the tick sends nothing.
    m_understood = value;
    refresh();
}

void FundAddMoneyStep::refresh()
{
    const FundContract &contract = *view().contract;
    const auto cents = amount();
    const bool wrong = !m_amount->text().trimmed().isEmpty() && !cents;
    m_amount->setHelp(wrong ? QStringLiteral("Enter the amount you are adding.") : QString(), true);
    // With no valid amount this equals the current investment, but the two rows then show a dash,
    // so the figure is not mistaken for a result.
    const qint64 after = fundSum(contract.investedCents, cents.value_or(0));
    m_after->valueText()->setText(cents ? fundMoney(after) : QStringLiteral("—"));
    m_limit->valueText()->setText(cents ? fundMoney(fundEndsUnder(after, contract.lossLimitBps)) : QStringLiteral("—"));
    // The sentence is built as rich text for its bold parts, which is why the dates put into it
    // are escaped.
    QString dates = QStringLiteral("<b>The ") + QString::number(contract.lockMonths) + QStringLiteral(" months start again.</b> ");
    if (!contract.lockUntil)
        dates += QStringLiteral("After adding, your money can be taken out from ");
    else
        dates += QStringLiteral("Today your money can be taken out from ") + fundLongDay(*contract.lockUntil).toHtmlEscaped()
            + QStringLiteral(". After adding, from ");
    // The new date is counted from the view's today, not from the clock of the device. If that day
    // is 12 Dec 2025 and the lock lasts 3 months, the date falls in March 2026.
    dates += QStringLiteral("<b>") + fundLongDay(fundAddMonths(view().today, contract.lockMonths)).toHtmlEscaped()
        + QStringLiteral("</b>.");
    m_dates->body()->setText(dates);
    m_tick->setChecked(m_understood);
    const QPointer self(this);
    const QPointer<PrivateFundPage> held(page());
    // No spinner: nothing is sent from here.
    placeButton(stepButton(QStringLiteral("Continue to payment"), QStringLiteral("fund-add-continue"), ready(), false, [self, held] {
        // Asking ready() again ensures that amount() holds a value, which the next line
        // dereferences without a test.
        if (!self || !held || !self->ready())
            return;
        // Stored before the step changes, so that the payment step can find it. The constructor
        // above reads the same value when the member comes back.
        held->state()->setAddCents(*self->amount());
        held->state()->go(FundStep::addPayment);
    }));
}

namespace {

// The ignored width hint, together with equal stretch in the switch, makes both halves equally
// wide whatever their labels. Auto default is off so that Enter in a dialog does not press one of
// them.
QPushButton *takeChoice(const QString &label, const QString &key)
{
    auto *button = new QPushButton(label);
    button->setObjectName(key);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

// The tinted frame of the Part / All switch.
class TakeSwitch : public QWidget {
public:
    // Adding the buttons to the layout makes the switch their parent, so it deletes them. The
    // caller may keep pointers just as long as the switch lives.
    TakeSwitch(QPushButton *part, QPushButton *all)
    {
        setObjectName(QStringLiteral("fund-take-switch"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(3, 3, 3, 3);
        row->setSpacing(3);
        row->addWidget(part, 1);
        row->addWidget(all, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const DezTheme &theme = dezThemeOf(this);
        paintFundBox(this, withOpacity(theme.textColour(), 0.05), theme.outlineColour(), nativeDesktop() ? 8 : 14);
    }
};

void styleChoice(QPushButton *button, bool chosen)
{
    const DezTheme &theme = dezThemeOf(button);
    // A click on a checkable button flips it by itself, so tapping the half already chosen would
    // uncheck it. Setting the state explicitly restores it, and m_all alone decides what is shown.
    button->setChecked(chosen);
    button->setStyleSheet(QStringLiteral("QPushButton{%1min-height:32px;border-radius:6px;font-weight:700;background:%2;color:%3;border:%4;}")
                              .arg(QString(), chosen ? theme.surface().name() : QStringLiteral("transparent"),
                                   (chosen ? theme.textColour() : theme.mutedColour()).name(),
                                   chosen ? QStringLiteral("1px solid ") + theme.outlineColour().name() : QStringLiteral("none")));
}

// Sends a body that was completed when the button was built, so the fields are not read again
// here.
QCoro::Task<> sendTakeOut(QPointer<PrivateFundPage> page, QJsonObject body)
{
    if (!page)
        co_return;
    auto acting = page->state()->act(body, FundStep::main);
    co_await std::move(acting);
}

} // namespace

FundTakeOutStep::FundTakeOutStep(PrivateFundPage *page)
    : FundStepView(page)
{
    const QPointer self(this);
    const FundContract &contract = *view().contract;
    // The text is written once, with an empty day if the contract has no lock date. refresh()
    // decides whether the alert is visible, and hides it as soon as money can be taken out.
    m_locked = new FundAlert(QStringLiteral("Money stays at least ") + QString::number(contract.lockMonths)
                             + QStringLiteral(" months. You can ask from ") + fundLongDay(contract.lockUntil.value_or(QString()))
                             + u'.');
    m_locked->setObjectName(QStringLiteral("fund-take-locked"));
    column()->addWidget(m_locked);
    m_part = takeChoice(QStringLiteral("Part"), QStringLiteral("fund-take-part"));
    m_whole = takeChoice(QStringLiteral("All"), QStringLiteral("fund-take-all"));
    connect(m_part, &QPushButton::clicked, this, [self] {
        if (self)
            self->choose(false);
    });
    connect(m_whole, &QPushButton::clicked, this, [self] {
        if (self)
            self->choose(true);
    });
    column()->addWidget(new TakeSwitch(m_part, m_whole));
    FundFieldOptions amount;
    amount.isMoney = true;
    amount.capitalization = FundCapitalization::none;
    amount.onChanged = [self](const QString &) {
        if (self)
            self->refresh();
    };
    m_amount = new FundField(QStringLiteral("fund-take-amount"), QStringLiteral("Amount to take out"), amount);
    // The rows and the notes below are rebuilt on each refresh inside holders like this one. The
    // amount field stays outside the holder, so it keeps its focus and cursor while the member
    // types.
    auto *rowsHolder = new QWidget;
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    column()->addWidget(new FundCard(kitColumn({m_amount, rowsHolder}, 12)));
    auto *afterHolder = new QWidget;
    m_after = new QVBoxLayout(afterHolder);
    m_after->setContentsMargins(0, 0, 0, 0);
    m_after->setSpacing(14);
    column()->addWidget(afterHolder);
    refresh();
}

void FundTakeOutStep::choose(bool all)
{
    // The typed text stays for when Part is chosen again.
    m_all = all;
    refresh();
}

// An amount equal to the whole balance is refused here, since that is what All is for. A smaller
// amount must also leave at least the contract's minimum invested. Nothing is returned while the
// field cannot be read.
std::optional<qint64> FundTakeOutStep::amount() const
{
    const FundContract &contract = *view().contract;
    const auto cents = m_amount->cents();
    if (!cents || *cents < 1 || *cents >= contract.balanceCents)
        return std::nullopt;
    if (fundStaysInvested(*cents, contract.balanceCents, contract.investedCents) < contract.minimumCents)
        return std::nullopt;
    return cents;
}

// Returns 0 both for taking everything and for a field that cannot be read. It does not apply the
// limits of amount(), so refresh() shows its result only after amount() has accepted the input.
qint64 FundTakeOutStep::staysInvested() const
{
    const FundContract &contract = *view().contract;
    const auto cents = m_amount->cents();
    if (m_all || !cents)
        return 0;
    return fundStaysInvested(*cents, contract.balanceCents, contract.investedCents);
}

// Taking everything needs no typed amount. In both cases a bank QR must be on record, so that the
// payout has somewhere to go, and the contract must allow taking money out.
bool FundTakeOutStep::ready() const
{
    const FundContract &contract = *view().contract;
    return (m_all || amount()) && contract.bank && contract.canTakeOut && !page()->state()->busy();
}

void FundTakeOutStep::refresh()
{
    const FundContract &contract = *view().contract;
    const QString today = view().today;
    m_locked->setVisible(!contract.canTakeOut);
    styleChoice(m_part, !m_all);
    styleChoice(m_whole, m_all);
    // The field is hidden, not cleared, when All is chosen, and its text is then left out of both
    // the rows and the request.
    m_amount->setVisible(!m_all);
    const auto cents = amount();
    m_amount->setHelp(QStringLiteral("At least ") + fundRoundMoney(contract.minimumCents)
                          + QStringLiteral(" must stay invested, or choose All."),
                      !m_amount->text().trimmed().isEmpty() && !cents);
    QList<QWidget *> rows{new FundKv(QStringLiteral("Invested today"), fundMoney(contract.investedCents))};
    if (m_all)
        rows.append(new FundKv(QStringLiteral("Balance today"), fundMoney(contract.balanceCents)));
    // Three cases: All leaves zero, a valid amount shows what stays, and anything else shows a
    // dash instead of a misleading figure.
    rows.append(new FundKv(QStringLiteral("Stays invested"),
                           m_all ? fundMoney(0) : cents ? fundMoney(staysInvested()) : QStringLiteral("—"),
                           FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-take-stays")}));
    rows.append(new FundKv(QStringLiteral("Asked on"), fundDay(today, true, true)));
    // Counts the notice days from the view's today: with 12 Dec 2025 and 30 days this row names 11
    // Jan 2026.
    rows.append(new FundKv(QStringLiteral("Paid after the report of"), fundDay(fundAddDays(today, contract.noticeDays), true, true),
                           FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-take-due")}));
    if (contract.bank)
        rows.append(new FundKv(QStringLiteral("To your bank QR"), contract.bank->name,
                               FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-take-bank")}));
    // Deleting a child widget also takes it out of its layout, so the new rows do not pile up
    // under the old ones. On a null pointer the delete does nothing.
    delete m_rowsBody;
    m_rowsBody = new FundRows(rows);
    m_rows->addWidget(m_rowsBody);
    QList<QWidget *> after;
    // Without a bank QR the request cannot be sent, so the prompt offers to add one. It is given
    // this step as the place to return to afterwards.
    if (!contract.bank)
        after.append(fundBankPrompt(page(), FundStep::takeOut));
    const QString notice = QStringLiteral("Requests are made ") + QString::number(contract.noticeDays) + QStringLiteral(" days ahead. ");
    after.append(new FundNote(fund_glyph::info,
                              notice + (m_all ? QStringLiteral("You are paid your whole balance as it stands after that night's "
                                                               "report, and the contract ends.")
                                              : QStringLiteral("Until it is paid, this money still takes part in each night's result."))));
    delete m_afterBody;
    m_afterBody = kitColumn(after, 14);
    m_after->addWidget(m_afterBody);
    const QPointer<PrivateFundPage> held(page());
    // The amount of the last rebuild is the one sent.
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("take-out")}, {QStringLiteral("everything"), m_all}};
    // For All no amount is included, because the payout is the balance after a later report and is
    // not known yet. If the typed amount is invalid it is left out as well, and the button built
    // below has no handler then.
    if (!m_all && cents)
        body.insert(QStringLiteral("amountCents"), double(*cents));
    // The handler holds a copy of the body, so what goes out matches the rows shown next to the
    // button.
    placeButton(stepButton(QStringLiteral("Send request"), QStringLiteral("fund-take-send"), ready(), page()->state()->busy(),
                           [held, body] { startDetached(sendTakeOut(held, body)); })); // the page shows a failure
}

} // namespace dez
