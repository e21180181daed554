/*
 * Shows a card that sends a member to a broker's sign-up page and, where the partnership has one,
 * a partner code to copy. What the card displays follows from the broker name, the enabled flag
 * and the status sentence, which rebuild() turns into texts and visibility after a change. Clicks
 * start detached coroutines that outlive the click handler. Their outcome returns through
 * setStatus() only if the card still exists and its broker generation has not moved on.
 */
#include "kelvaro_workspace/ui/shop/broker_referral_card.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "platform/clipboard_text.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <optional>

namespace dez {

namespace {

constexpr char32_t kCopyGlyph = 0xE14D;     // Material "content_copy"
constexpr char32_t kOpenGlyph = 0xE89E;     // Material "open_in_new"

// A partnership value from its setting; a value not of the expected form leaves the built-in one,
// so a mistyped setting never sends a member to a half-made address.
QString partnerSetting(const char *name, const QString &builtIn, const QString &form)
{
    // An unset variable reads as an empty string, so unset, empty and blank settings all take the
    // built-in value.
    const QString value = qEnvironmentVariable(name).trimmed();
    // Anchoring makes the whole value match. Without it "[0-9]{6}" would accept "1234567" because
    // six digits occur in it; anchored, seven digits fall back to the built-in value.
    if (value.isEmpty() || !QRegularExpression(QRegularExpression::anchoredPattern(form)).match(value).hasMatch())
        return builtIn;
    return value;
}

const QString kHostForm = QStringLiteral("[a-z0-9]([a-z0-9-]*[a-z0-9])?(\\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)+");

} // namespace

// The service's partnerships: the only addresses this card ever opens.
std::optional<BrokerReferral> brokerReferralOf(const QString &broker)
{
    // The match is exact and case-sensitive. Any other spelling falls through to nullopt, which
    // hides the card.
    if (broker == u"Exness") {
        const QString host = partnerSetting("KELVARO_EXNESS_REFERRAL_HOST", QStringLiteral("one.exnesstrack.org"), kHostForm);
        const QString code = partnerSetting("KELVARO_EXNESS_PARTNER_CODE", QStringLiteral("kd7q2m9x4p"), QStringLiteral("[a-z0-9]{10}"));
        QUrl link;
        link.setScheme(QStringLiteral("https"));
        link.setHost(host);
        // The form allows only letters and digits, so the code stays a single path segment. The
        // same value is returned for display, which keeps the shown code and the link in step.
        link.setPath(QStringLiteral("/boarding/sign-up/a/") + code);
        return BrokerReferral{code, link};
    }
    if (broker == u"Lirunex Limited") {
        QUrl link;
        link.setScheme(QStringLiteral("https"));
        link.setHost(partnerSetting("KELVARO_LIRUNEX_CLIENT_HOST", QStringLiteral("my.lirunex.com"), kHostForm));
        link.setPath(QStringLiteral("/auth/signup"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("partnerId"),
                           partnerSetting("KELVARO_LIRUNEX_PARTNER_ID", QStringLiteral("204718"), QStringLiteral("[0-9]{6}")));
        query.addQueryItem(QStringLiteral("affiliateId"),
                           partnerSetting("KELVARO_LIRUNEX_AFFILIATE_ID", QStringLiteral("35162"), QStringLiteral("[0-9]{5}")));
        link.setQuery(query);
        // The empty code means there is nothing to copy: rebuild() hides the code row and copy()
        // returns early.
        return BrokerReferral{QString(), link};
    }
    return std::nullopt;
}

namespace {

// Parameters are taken by value because the coroutine can resume after open() has returned and its
// locals are gone. The QPointer turns null if the card is destroyed meanwhile.
QCoro::Task<> openReferral(QPointer<BrokerReferralCard> card, quint64 generation, QUrl link,
                           std::function<bool(BrokerReferralCard *, quint64)> current,
                           std::function<void(BrokerReferralCard *)> failed)
{
    bool opened = false;
    try {
        opened = co_await urlLauncher().open(link);
    } catch (const Failure &) {
        opened = false; // reported on the card below, as a launcher that said no
    }
    // The null test must come before current(), which dereferences the card. If the click saw
    // generation 3 and setBroker() has since made it 4, the failure is dropped instead of
    // appearing under another broker. Success leaves the status as it was.
    if (!opened && card && current(card, generation))
        failed(card);
}

} // namespace

// Also serves as state: rebuild() compares the status with this text to choose the copy button's
// label.
const QString BrokerReferralCard::kCopied = QStringLiteral("Partner code copied.");
const QString BrokerReferralCard::kOpenFailed = QStringLiteral("Could not open the broker. Try again shortly.");
const QString BrokerReferralCard::kCopyFailed = QStringLiteral("Could not copy. Select the code to copy it.");

BrokerReferralCard::BrokerReferralCard(const QString &broker, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_broker(broker)
    , m_enabled(enabled)
{
    setObjectName(QStringLiteral("broker-referral-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new DezText(QStringLiteral("Need a broker account?"), TextRole::titleMedium));
    m_body = new DezText(QString(), TextRole::bodySmall);
    layout->addWidget(m_body);

    // A widget of its own, not just a nested layout, so that one setVisible() call hides caption,
    // code and button together.
    m_codeRow = new QWidget;
    auto *codeColumn = new QVBoxLayout(m_codeRow);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(2);
    codeColumn->addWidget(new DezText(QStringLiteral("Partner code"), TextRole::labelSmall));
    auto *codeLine = new QHBoxLayout;
    m_code = new QLabel;
    m_code->setTextFormat(Qt::PlainText); // the server's code
    m_code->setObjectName(QStringLiteral("broker-referral-code"));
    // Selectable text gives the member the manual way out that kCopyFailed describes.
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_code->setFont(dezThemeOf(this).text(TextRole::titleMedium).font());
    codeLine->addWidget(m_code);
    m_copy = new QToolButton;
    m_copy->setObjectName(QStringLiteral("broker-referral-copy"));
    m_copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_copy->setIcon(glyphIcon(kCopyGlyph, 16, dezThemeOf(this).primary(), IconFont::material));
    codeLine->addWidget(m_copy);
    codeLine->addStretch(1);
    codeColumn->addLayout(codeLine);
    layout->addWidget(m_codeRow);

    m_register = new QPushButton;
    m_register->setObjectName(QStringLiteral("broker-referral-register"));
    setKitButtonLook(m_register, KitButtonLook::outlined);
    m_register->setIcon(glyphIcon(kOpenGlyph, 16, dezThemeOf(this).primary(), IconFont::material));
    layout->addWidget(m_register);

    m_statusText = new DezText(QString(), TextRole::bodySmall);
    m_statusText->setObjectName(QStringLiteral("broker-referral-status"));
    layout->addWidget(m_statusText);

    m_card = new GlassCard(column, this);
    outer->addWidget(m_card);

    connect(m_copy, &QToolButton::clicked, this, &BrokerReferralCard::copy);
    connect(m_register, &QPushButton::clicked, this, &BrokerReferralCard::open);
    // Has to come after the widgets are created, since rebuild() dereferences them without checks.
    rebuild();
}

void BrokerReferralCard::setBroker(const QString &broker)
{
    // Setting the same broker again keeps the status and lets a pending open or copy still report.
    if (broker == m_broker)
        return;
    m_broker = broker;
    // Makes pending results stale. A counter also covers a switch from A to B and back to A: the
    // generation is then two higher, so a result from the first A is still dropped, which
    // comparing names would miss.
    ++m_brokerGeneration;
    m_status.clear();
    rebuild();
}

void BrokerReferralCard::setCardEnabled(bool enabled)
{
    // The generation stays put, so an action begun before disabling can still report its result.
    m_enabled = enabled;
    rebuild();
}

void BrokerReferralCard::rebuild()
{
    const auto referral = brokerReferralOf(m_broker);
    // Hides the inner card, not this widget. The early return then leaves the old texts in place,
    // unseen until a known broker is set.
    m_card->setVisible(bool(referral));
    if (!referral)
        return;
    m_body->setText(QStringLiteral("Use Kelvaro’s ") + m_broker
                    + QStringLiteral(" partner link, then return with your MT5 account number and server. Already "
                                     "have an account? Submit it below for referral review."));
    m_codeRow->setVisible(!referral->code.isEmpty());
    m_code->setText(referral->code);
    // "Copied" lasts as long as the status does; a later failure to open the link replaces the
    // status and brings back "Copy code".
    m_copy->setText(m_status == kCopied ? QStringLiteral("Copied") : QStringLiteral("Copy code"));
    m_copy->setEnabled(m_enabled);
    m_register->setText(QStringLiteral("Register with ") + m_broker);
    m_register->setEnabled(m_enabled);
    m_statusText->setText(m_status);
    m_statusText->setVisible(!m_status.isEmpty());
}

void BrokerReferralCard::setStatus(const QString &status)
{
    // Compared before the assignment, which would otherwise make the two always equal. Copying
    // twice in a row therefore announces the sentence once.
    const bool changed = status != m_status;
    m_status = status;
    rebuild();
    // A live region: the new sentence is read out.
    m_statusText->setAccessibleName(status);
    // Runs after rebuild(), when the label already holds the new sentence and has been made
    // visible.
    if (changed && !status.isEmpty())
        kitAnnounce(m_statusText);
}

void BrokerReferralCard::open()
{
    // Looked up again at the click, so the link belongs to the broker now set.
    const auto referral = brokerReferralOf(m_broker);
    if (!m_enabled || !referral)
        return;
    const auto current = [](BrokerReferralCard *card, quint64 generation) {
        return card->m_brokerGeneration == generation;
    };
    const auto failed = [](BrokerReferralCard *card) { card->setStatus(kOpenFailed); };
    startDetached(openReferral(QPointer(this), m_brokerGeneration, referral->link, current, failed));
}

namespace {
QCoro::Task<> copyCode(QPointer<BrokerReferralCard> card, quint64 generation, QString code,
                       std::function<bool(BrokerReferralCard *, quint64)> current,
                       std::function<void(BrokerReferralCard *, bool)> done)
{
    // The write's result is not used; a thrown Failure is what marks the copy as failed.
    bool copied = true;
    try {
        co_await clipboardText().write(code);
    } catch (const Failure &) {
        copied = false; // reported on the card below
    }
    // Same guard as in openReferral(), but both outcomes are reported, because a successful copy
    // has no other visible sign on the card.
    if (card && current(card, generation))
        done(card, copied);
}
} // namespace

void BrokerReferralCard::copy()
{
    const auto referral = brokerReferralOf(m_broker);
    if (!m_enabled || !referral || referral->code.isEmpty())
        return;
    const auto current = [](BrokerReferralCard *card, quint64 generation) {
        return card->m_brokerGeneration == generation;
    };
    const auto done = [](BrokerReferralCard *card, bool copied) { card->setStatus(copied ? kCopied : kCopyFailed); };
    startDetached(copyCode(QPointer(this), m_brokerGeneration, referral->code, current, done));
}

} // namespace dez

#include "moc_broker_referral_card.cpp"
