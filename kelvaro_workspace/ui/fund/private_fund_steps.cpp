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
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace dez {

namespace {

QWidget *stepColumn(const QList<QWidget *> &items, int spacing)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    for (QWidget *item : items)
        column->addWidget(item);
    return holder;
}

DezText *stepWords(const QString &text, bool muted = false, const QString &key = {})
{
    auto *words = new DezText(text, TextStyle{14, 400});
    words->setFit(DezText::Fit::wrap);
    words->setMuted(muted);
    if (!key.isEmpty())
        words->setObjectName(key);
    return words;
}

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

QString fundTyped(qint64 cents)
{
    if (cents < 1)
        return QString();
    const qint64 whole = cents / 100;
    const qint64 part = cents % 100;
    if (part == 0)
        return QString::number(whole);
    return QString::number(whole) + u'.' + QStringLiteral("%1").arg(part, 2, 10, QLatin1Char('0'));
}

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

const FundView &FundStepView::view() const
{
    return *m_page->state()->view();
}

void FundStepView::placeButton(FundButton *button)
{
    if (m_button) {
        m_button->hide();
        m_button->deleteLater();
    }
    m_button = button;
    if (button)
        m_buttonSlot->insertWidget(0, button);
}

FundApplyStep::FundApplyStep(PrivateFundPage *page)
    : FundStepView(page)
{
    const QPointer self(this);
    const auto changed = [self](const QString &) {
        if (self)
            self->refresh();
    };
    FundFieldOptions phone;
    phone.hint = QStringLiteral("+855 12 345 678");
    phone.keyboard = Qt::ImhDialableCharactersOnly;
    phone.capitalization = FundCapitalization::none;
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
    column()->addWidget(new FundCard(stepColumn({m_phone, m_telegram, m_amount}, 16)));
    m_chatNote = new FundNote(fund_glyph::chat, QString());
    column()->addWidget(m_chatNote);
    column()->addWidget(new FundNote(fund_glyph::info, QStringLiteral("Applying is not a payment. You pay only after you are "
                                                                      "approved and have agreed to the terms.")));
    refresh();
}

std::optional<qint64> FundApplyStep::amount() const
{
    const auto cents = m_amount->cents();
    const FundRules &rules = view().rules;
    if (!cents || *cents < rules.minimumCents || *cents > rules.maximumCents)
        return std::nullopt;
    return cents;
}

bool FundApplyStep::ready() const
{
    return fundPhoneValid(m_phone->text()) && fundTelegramValid(m_telegram->text()) && amount()
        && !page()->state()->busy();
}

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
    placeButton(stepButton(QStringLiteral("Send application"), QStringLiteral("fund-apply-send"), ready(),
                           page()->state()->busy(), [self] {
                               if (self)
                                   self->send();
                           }));
}

namespace {

QCoro::Task<> sendApplication(QPointer<PrivateFundPage> page, QJsonObject body)
{
    auto acting = page->state()->act(body, FundStep::main);
    const auto answer = co_await std::move(acting);
    if (!answer || !page)
        co_return;
    page->notice()->showNotice(QStringLiteral("fund-applied"),
                               answer->value(u"chat").toBool() ? QStringLiteral("Application sent. It is in your chat with the Founder.")
                                                               : QStringLiteral("Application sent. Kelvaro has it."),
                               4000);
}

} // namespace

void FundApplyStep::send()
{
    const auto cents = amount();
    if (!ready() || !cents)
        return;
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("apply")},
                           {QStringLiteral("phone"), m_phone->text().trimmed()},
                           {QStringLiteral("telegram"), m_telegram->text().trimmed()},
                           {QStringLiteral("amountCents"), double(*cents)}};
    startDetached(sendApplication(page(), body)); // the page shows a failure
}

QWidget *fundTermsText(const FundTerms &terms)
{
    static const QRegularExpression numbered(QStringLiteral("^(\\d{1,2})[.)]\\s+(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression headed(QStringLiteral("^([^.:\\n]{1,40})[.:]\\s+(.+)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QList<QWidget *> items;
    for (const QString &paragraph : terms.paragraphs()) {
        QString number;
        QString rest = paragraph;
        if (const auto m = numbered.match(paragraph); m.hasMatch()) {
            number = m.captured(1);
            rest = m.captured(2);
        }
        QString heading;
        QString body = rest;
        if (const auto m = headed.match(rest); m.hasMatch()) {
            heading = m.captured(1);
            body = m.captured(2);
        }
        if (paragraph.toLower().contains(QStringLiteral("loss limit"))) {
            QStringList title;
            if (!number.isEmpty())
                title.append(number);
            if (!heading.isEmpty())
                title.append(heading);
            auto *alert = new FundAlert(body, title.join(QStringLiteral(" · ")), true);
            alert->setObjectName(QStringLiteral("fund-terms-loss-limit"));
            items.append(alert);
            continue;
        }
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
        figure->setMinimumWidth(18);
        line->addWidget(figure, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        items.append(row);
    }
    return stepColumn(items, 11);
}

FundTermsStep::FundTermsStep(PrivateFundPage *page)
    : FundStepView(page)
{
    refresh();
}

namespace {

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
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    const auto &terms = view().terms;
    const bool published = terms && !terms->paragraphs().isEmpty();
    const bool busy = page()->state()->busy();
    QList<QWidget *> items;
    const QPointer self(this);
    if (published) {
        items.append(new FundCard(fundTermsText(*terms)));
        std::function<void(bool)> toggle;
        if (!busy)
            toggle = [self](bool value) {
                if (!self)
                    return;
                self->m_agreed = value;
                self->refresh();
            };
        auto *tick = new FundTick(m_agreed, QStringLiteral("I have read these terms and I agree."), toggle);
        tick->setObjectName(QStringLiteral("fund-terms-tick"));
        items.append(tick);
        const qint64 version = terms->version;
        const QPointer<PrivateFundPage> held(page());
        items.append(stepButton(QStringLiteral("Agree and continue"), QStringLiteral("fund-terms-agree"), m_agreed && !busy, busy,
                                [held, version] { startDetached(sendAgreement(held, version)); })); // the page shows a failure
        items.append(new FundSmallPrint(QStringLiteral("Version ") + QString::number(version)
                                        + QStringLiteral(" of the terms. Your agreement is saved with the date and time.")));
    } else {
        items.append(new FundCard(stepWords(QStringLiteral("You are approved. Kelvaro has not published the terms yet. Ask in chat."),
                                            true, QStringLiteral("fund-terms-missing"))));
        if (FundButton *chat = page()->chatButton())
            items.append(chat);
    }
    m_body = stepColumn(items, 14);
    column()->addWidget(m_body);
}

void FundTermsStep::refresh()
{
    rebuildBody();
}

namespace {

bool fundBankNameValid(const QString &text)
{
    const qsizetype length = text.trimmed().size();
    return length >= 2 && length <= 60;
}

QCoro::Task<> fundSaveBank(QPointer<PrivateFundPage> page, QJsonObject body)
{
    if (!page)
        co_return;
    auto acting = page->state()->act(body, page->state()->bankReturn());
    co_await std::move(acting);
}

} // namespace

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
    column()->addWidget(new FundCard(stepColumn({m_name, label, slot}, 12)));
    column()->addWidget(new FundNote(fund_glyph::info, QStringLiteral("Every payout goes to this QR. Use the QR of your own "
                                                                      "bank account, saved from your bank app.")));
    refresh();
}

QString FundBankStep::title() const
{
    const auto &contract = view().contract;
    return contract && contract->bank ? QStringLiteral("Your bank QR") : QStringLiteral("Add your bank QR");
}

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
        if (image.isNull()) {
            preview->setFont(lucideFont(24));
            preview->setText(glyphText(0xE1C0)); // image-off
        } else {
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
                               if (!self || !self->ready() || !held)
                                   return;
                               const QJsonObject body{{QStringLiteral("action"), QStringLiteral("bank")},
                                                      {QStringLiteral("name"), self->m_name->text().trimmed()},
                                                      {QStringLiteral("picture"), self->m_picked->base64()}};
                               startDetached(fundSaveBank(held, body)); // the page shows a failure
                           }));
}

} // namespace dez
