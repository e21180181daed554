/*
 * Builds the cards that lead a member from referral review, through the current membership, to
 * choosing a plan, each one a column of kit widgets inside a glass card. The cards are filled once
 * from their constructor arguments and report clicks through callbacks, while the price preview
 * inside the plan card goes on changing. A price request runs from setInputs or the retry button
 * into refresh, through a single-shot timer to the coroutine ask, and ends in show, which picks
 * the visible rows from m_loading and m_price. The generation counter holds that path together:
 * refresh and the destructor raise it, and ask stores a result only while its own number is still
 * current.
 */
#include "kelvaro_workspace/ui/shell/membership_cards.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

// fromRgba takes the alpha byte from the value, so the leading FF is what makes these colours
// opaque.
const QColor kAccent = QColor::fromRgba(0xFF2864ED);
const QColor kViolet = QColor::fromRgba(0xFF8157C8);
const QColor kGain = QColor::fromRgba(0xFF087D74);

// These code points lie in Unicode's private use area and give the intended picture only in the
// Material font, so every use has to pass IconFont::material along with them.
constexpr char32_t kShieldGlyph = 0xE8E8;     // Material "verified_user"
constexpr char32_t kDiamondGlyph = 0xEAD5;    // Material "diamond"
constexpr char32_t kCardGlyph = 0xE8F7;       // Material "card_membership"
constexpr char32_t kHourglassGlyph = 0xE88B;  // Material "hourglass_empty"
constexpr char32_t kLinkGlyph = 0xE157;       // Material "link"
constexpr char32_t kRefreshGlyph = 0xE5D5;    // Material "refresh"
constexpr char32_t kMinusGlyph = 0xE15B;      // Material "remove"
constexpr char32_t kPlusGlyph = 0xE145;       // Material "add"

// Counted in cents, so the limit is 1,000,000.00 dollars. It is a double because it is compared
// with a JSON number.
constexpr double kMostCents = 100000000;

// The rounded square with the access gradient and a white glyph.
class AccessMark : public QWidget {
public:
    explicit AccessMark(char32_t glyph, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(58, 58);
        auto *icon = new DezIcon(glyph, 28, IconFont::material, this);
        icon->setColour(Qt::white);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(icon, 0, Qt::AlignCenter);
    }

protected:
    // Paints the background only. The icon is a child widget, and Qt paints children after their
    // parent, so the glyph lands on top of the gradient.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, kAccent);
        gradient.setColorAt(1, kViolet);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 18, 18);
        p.fillPath(path, gradient);
    }
};

// The object name is how a label is found again with findChild, so changing a name breaks the
// lookups in the tests. Without a parent the label belongs to no widget until a layout installed
// on one takes it in.
DezText *text(const QString &value, TextRole role, const char *name, QWidget *parent = nullptr)
{
    auto *t = new DezText(value, role, parent);
    t->setObjectName(QLatin1String(name));
    return t;
}


QString monthsWord(int months)
{
    return months == 1 ? QStringLiteral("month") : QStringLiteral("months");
}

// One of the three access steps: a bar over an icon over its label.
QWidget *accessStep(const QString &label, char32_t glyph, bool present, QWidget *context)
{
    // The step starts without a parent and is adopted once its row becomes part of a card's
    // layout. Until then it cannot supply a theme of its own, which is why the card is passed as
    // context for the colour lookups.
    auto *step = new QWidget;
    step->setObjectName(QStringLiteral("access-step"));
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *bar = new QFrame;
    bar->setFixedHeight(4);
    const QColor barColour = present ? dezTone(context, kAccent) : dezThemeOf(context).outlineColour();
    // HexArgb keeps the alpha channel in the style sheet text; a plain name() would drop it and
    // turn a translucent tone solid.
    bar->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(barColour.name(QColor::HexArgb)));
    column->addWidget(bar);
    auto *icon = new DezIcon(glyph, 20, IconFont::material);
    if (present)
        icon->setColour(kAccent, true);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *name = new DezText(label, TextRole::labelSmall);
    name->setAlignment(Qt::AlignHCenter);
    name->setMuted(!present);
    column->addWidget(name);
    return step;
}

} // namespace

// The value test comes first because the later ones dereference cents. 1999.5 fails as its floor
// is 1999, 0 and -100 fail the lower bound, 100000000 passes and 100000001 does not. Text such as
// "1999" is not converted and is refused.
bool acceptedQuoteAmount(const QJsonValue &amount)
{
    const std::optional<double> cents = number(amount);
    return cents && *cents > 0 && *cents <= kMostCents && std::floor(*cents) == *cents;
}

ReferralReviewCard::ReferralReviewCard(const QJsonObject &member, const QJsonObject &profile,
                                       std::function<void()> onCheck, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("referral-review-card"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new AccessMark(kShieldGlyph), 0, Qt::AlignLeft);
    column->addWidget(new Eyebrow(QStringLiteral("Registration & referral")));
    column->addWidget(text(QStringLiteral("Your referral is in review."), TextRole::headlineSmall, "referral-headline"));
    column->addWidget(text(QStringLiteral("Your trading account details are saved. We’re checking the referral before you choose your membership."),
                           TextRole::bodyMedium, "referral-detail"));
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    pills->addWidget(new Pill(QStringLiteral("Waiting for approval"), kViolet));
    // An empty fallback makes a missing broker come back as an empty string, so the pill is left
    // out instead of showing a placeholder.
    const QString broker = textValue(member.value(u"broker"), QString());
    if (!broker.isEmpty())
        pills->addWidget(new Pill(broker, kAccent));
    pills->addStretch(1);
    column->addLayout(pills);
    // Each field falls back on its own: the name may come from the profile while the email comes
    // from the member. When neither has a name, textValue's default appears, which is a dash.
    const QString name = textValue(member.value(u"name"), textValue(profile.value(u"name")));
    const QString email = textValue(member.value(u"email"), textValue(profile.value(u"email")));
    column->addWidget(text(name, TextRole::titleMedium, "referral-name"));
    column->addWidget(text(email, TextRole::bodySmall, "referral-email"));
    // The server is shown only beneath an account number; a server without one adds nothing. Login
    // 7 with a server gives two lines in a single label, and login 7 alone gives one line.
    const QString login = textValue(member.value(u"trading_account"), QString());
    if (!login.isEmpty()) {
        QString line = QStringLiteral("MT5 account ") + login;
        const QString server = textValue(member.value(u"trading_server"), QString());
        if (!server.isEmpty())
            line += u'\n' + server;
        column->addWidget(text(line, TextRole::bodyMedium, "referral-account"));
    }
    auto *steps = new QHBoxLayout;
    steps->setSpacing(12);
    // Equal stretch factors share the width evenly between the steps. Only the referral step is
    // marked present, since this card stands for the stage before approval.
    steps->addWidget(accessStep(QStringLiteral("Referral"), kHourglassGlyph, true, this), 1);
    steps->addWidget(accessStep(QStringLiteral("Membership"), kCardGlyph, false, this), 1);
    steps->addWidget(accessStep(QStringLiteral("Connect MT5"), kLinkGlyph, false, this), 1);
    column->addLayout(steps);
    m_check = new QPushButton(glyphIcon(kRefreshGlyph, 18, Qt::white, IconFont::material),
                              QStringLiteral("Check referral status"));
    m_check->setObjectName(QStringLiteral("referral-check"));
    setKitButtonLook(m_check, KitButtonLook::filled);
    // An empty onCheck leaves the button both disabled and unconnected, because calling an empty
    // std::function throws. The lambda holds its own copy, so the callback outlives the
    // constructor argument.
    m_check->setEnabled(bool(onCheck));
    if (onCheck)
        connect(m_check, &QPushButton::clicked, this, [onCheck] { onCheck(); });
    column->addWidget(m_check);
    auto *foot = text(QStringLiteral("This screen updates automatically. Payment and MT5 connection become available after approval."),
                      TextRole::bodySmall, "referral-foot");
    foot->setAlignment(Qt::AlignHCenter);
    column->addWidget(foot);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassCard(body));
}

MembershipSummaryCard::MembershipSummaryCard(bool active, const QString &plan, const QString &slots,
                                             const QString &expires, int assigned, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("membership-summary-card"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(new AccessMark(kDiamondGlyph));
    auto *titles = new QVBoxLayout;
    titles->addWidget(new Eyebrow(QStringLiteral("Your membership")));
    titles->addWidget(text(plan, TextRole::headlineSmall, "membership-plan"));
    head->addLayout(titles, 1);
    column->addLayout(head);
    // The flag alone decides the wording and colour here; the plan text is shown as given and is
    // not checked against it.
    column->addWidget(new Pill(active ? QStringLiteral("Membership active") : QStringLiteral("Choose your membership"),
                               active ? kGain : kViolet),
                      0, Qt::AlignLeft);
    column->addWidget(text(active ? QStringLiteral("Your access is active. Continue your account setup below.")
                                  : QStringLiteral("Review your membership and account capacity before opening secure checkout."),
                           TextRole::bodyMedium, "membership-state"));
    // For an inactive membership these labels are never created, so whatever the caller passes as
    // slots, expires and assigned is ignored.
    if (active) {
        column->addWidget(new Hairline);
        // slots arrives already worded while assigned is a bare number: "2 slots" and 1 become "2
        // slots · 1 assigned".
        column->addWidget(text(slots + QStringLiteral(" · ") + QString::number(assigned) + QStringLiteral(" assigned"),
                               TextRole::bodyMedium, "membership-slots"));
        column->addWidget(text(QStringLiteral("Expires ") + expires, TextRole::bodyMedium, "membership-expiry"));
    }
    column->addWidget(text(QStringLiteral("Renewal is manual. No automatic payment is taken."), TextRole::bodySmall,
                           "membership-renewal"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassCard(body));
}

MembershipPricePreview::MembershipPricePreview(QString quoteKey, int months, int slots, MembershipQuote quote,
                                               QWidget *parent)
    : QWidget(parent)
    , m_key(std::move(quoteKey))
    , m_months(months)
    , m_slots(slots)
    , m_quote(std::move(quote))
{
    setObjectName(QStringLiteral("membership-price"));
    m_timer.setSingleShot(true);
    // Each refresh restarts this wait, so a burst of changes less than 250 ms apart ends in a
    // single ask, for the last of them.
    m_timer.setInterval(250);
    // m_generation and m_asked are read when the timer fires, not when it is started. They still
    // belong together because refresh sets both before each start. The QPointer lets the coroutine
    // notice that the widget has gone.
    connect(&m_timer, &QTimer::timeout, this, [this] { startDetached(ask(QPointer(this), m_generation, m_asked)); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_total = text(QString(), TextRole::bodySmall, "price-total", this);
    m_checking = text(QStringLiteral("Checking price…"), TextRole::bodyMedium, "price-checking", this);
    m_checking->setAccessibleName(QStringLiteral("Checking selected price"));
    m_unavailable = text(QStringLiteral("Price temporarily unavailable"), TextRole::bodyMedium, "price-unavailable", this);
    m_retry = new QPushButton(glyphIcon(kRefreshGlyph, 16, kAccent, IconFont::material), QStringLiteral("Retry price"), this);
    m_retry->setObjectName(QStringLiteral("price-retry"));
    setKitButtonLook(m_retry, KitButtonLook::text);
    connect(m_retry, &QPushButton::clicked, this, &MembershipPricePreview::refresh);
    m_amount = text(QString(), TextRole::headlineMedium, "price-amount", this);
    m_amount->setWeight(700);
    m_amount->setColour(kAccent, true);
    m_savings = text(QString(), TextRole::bodySmall, "price-savings", this);
    m_footnote = text(QStringLiteral("USD · reviewed again before payment"), TextRole::bodySmall, "price-footnote", this);
    // The casts give the braced list one element type; a mix of DezText and QPushButton pointers
    // could not be deduced. All rows enter the layout once, and show only switches their
    // visibility afterwards.
    for (QWidget *w : {static_cast<QWidget *>(m_total), static_cast<QWidget *>(m_checking),
                       static_cast<QWidget *>(m_unavailable), static_cast<QWidget *>(m_retry),
                       static_cast<QWidget *>(m_amount), static_cast<QWidget *>(m_savings),
                       static_cast<QWidget *>(m_footnote)})
        column->addWidget(w, 0, Qt::AlignLeft);
    // Has to stay last: refresh calls show, which uses every row pointer set above, and those have
    // no value before that.
    refresh();
}

// The QPointer held by ask turns null only when the base class is being destroyed. Raising the
// number here makes an outstanding answer stale before that point, and stopping the timer keeps a
// waiting ask from starting.
MembershipPricePreview::~MembershipPricePreview()
{
    ++m_generation; // an ask still running is dropped
    m_timer.stop();
}

void MembershipPricePreview::setInputs(const QString &quoteKey, int months, int slots, MembershipQuote quote)
{
    // Stored before the comparison so that a later retry runs the newest operation, even when
    // unchanged inputs keep the present price or failure on screen.
    m_quote = std::move(quote);
    if (quoteKey == m_key && months == m_months && slots == m_slots)
        return; // a new operation alone does not ask again
    // The new inputs must be in place before refresh, as it redraws the total line from m_months
    // and m_slots straight away.
    m_key = quoteKey;
    m_months = months;
    m_slots = slots;
    refresh();
}

// Puts the preview back into its loading state at once, though the ask itself starts only after
// the timer runs out. Dropping the old price here keeps it from standing beside the total of a new
// selection.
void MembershipPricePreview::refresh()
{
    m_timer.stop();
    ++m_generation;
    m_price.reset();
    m_loading = true;
    // Fixes the operation for the coming ask. If setInputs brings the same key, term and slots
    // during the wait, m_quote changes but the pending ask still runs this one.
    m_asked = m_quote;
    m_timer.start();
    show();
}

// Static, with its parameters taken by value, because it can outlive the widget: the coroutine
// frame keeps its own copies of the pointer, the number and the operation across the await. An
// empty quote skips the call and ends as "unavailable".
QCoro::Task<> MembershipPricePreview::ask(QPointer<MembershipPricePreview> self, qint64 generation, MembershipQuote quote)
{
    std::optional<QJsonObject> result;
    if (quote) {
        try {
            // Kept inside the try block so that an exception from making the call is handled like
            // one from awaiting it.
            auto asking = quote();
            const QJsonObject answer = co_await std::move(asking);
            // The whole answer is kept, not just the amount, because show also reads "savings"
            // from it. A refused amount leaves result empty, the same outcome as a failure.
            if (acceptedQuoteAmount(answer.value(u"amount")))
                result = answer;
        } catch (const std::exception &) {
            // Every failure reads as no price; the server's words are not shown here.
        }
    }
    // Must come after the await and before any member is touched, with the null test first. Say
    // the first ask has number 1 and two changes follow: the counter is then 3, so the answer to 1
    // is dropped and the preview goes on loading for the newest selection.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_price = result;
    self->m_loading = false;
    self->show();
}

// Hides QWidget::show, so a plain show() inside this class means this function. It redraws
// everything from the current state, which makes it fine to call after any change.
void MembershipPricePreview::show()
{
    m_total->setText(QStringLiteral("Total for ") + QString::number(m_months) + u' ' + monthsWord(m_months)
                     + QStringLiteral(" · ") + slotCountLabel(QJsonValue(m_slots)));
    m_checking->setVisible(m_loading);
    // Loading, unavailable and priced exclude one another, so exactly one group of rows is visible
    // beside the total.
    const bool unavailable = !m_loading && !m_price;
    m_unavailable->setVisible(unavailable);
    m_retry->setVisible(unavailable);
    const bool priced = !m_loading && m_price;
    m_amount->setVisible(priced);
    m_footnote->setVisible(priced);
    // m_price is read only when priced holds, since it may be empty otherwise. Missing, zero and
    // negative savings all hide the row.
    const std::optional<double> savings = priced ? number(m_price->value(u"savings")) : std::nullopt;
    m_savings->setVisible(savings && *savings > 0);
    if (priced) {
        // Dereferencing number() without a test relies on ask, which stores a price only after
        // acceptedQuoteAmount has passed its amount. Cents become dollars here: 8970 shows as
        // $89.70, and savings of 250 as $2.50.
        m_amount->setText(money(*number(m_price->value(u"amount")) / 100));
        if (savings && *savings > 0)
            m_savings->setText(QStringLiteral("Includes ") + money(*savings / 100) + QStringLiteral(" term savings"));
    }
    // The rows that came with the answer are laid out in the shown column before the next paint.
    kitShowPlaced(this);
}

// The fields are moved into m_fields first, so the body must read m_fields and not the emptied
// parameter.
MembershipPlanCard::MembershipPlanCard(Fields fields, QWidget *parent)
    : QWidget(parent)
    , m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("membership-plan-card"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *eyebrowRow = new QHBoxLayout;
    auto *glyph = new DezIcon(kCardGlyph, 20, IconFont::material);
    glyph->setColour(kAccent, true);
    eyebrowRow->addWidget(glyph);
    eyebrowRow->addWidget(new Eyebrow(m_fields.renewing ? QStringLiteral("Renew membership") : QStringLiteral("Dez membership")), 1);
    column->addLayout(eyebrowRow);
    auto *name = text(m_fields.name, TextRole::headlineSmall, "plan-name");
    name->setWeight(700);
    column->addWidget(name);
    column->addWidget(text(m_fields.description, TextRole::bodyMedium, "plan-description"));
    // Creating the preview already starts its first price request. It has no parent yet and is
    // adopted through the column.
    m_preview = new MembershipPricePreview(m_fields.quoteKey, m_fields.months, m_fields.slots, m_fields.quote);
    column->addWidget(m_preview);
    column->addWidget(text(QStringLiteral("Base rate ") + m_fields.baseRate + QStringLiteral(" / month · ") + m_fields.capacity,
                           TextRole::bodySmall, "plan-base-rate"));
    column->addWidget(new Hairline);

    auto *termLabel = text(QStringLiteral("Membership term"), TextRole::labelSmall, "plan-term-label");
    column->addWidget(termLabel);
    m_term = new QComboBox;
    m_term->setObjectName(QStringLiteral("plan-term"));
    m_term->setAccessibleName(QStringLiteral("Membership term"));
    // The number of months is stored as item data, so the lookup below and the callback work with
    // months and not with list positions.
    for (int n : {1, 3, 12})
        m_term->addItem(QString::number(n) + u' ' + monthsWord(n), n);
    // findData gives -1 for a term that is not in the list, and max turns that into the first
    // entry. For 12 months it finds index 2.
    m_term->setCurrentIndex(std::max(0, m_term->findData(m_fields.months)));
    m_term->setEnabled(bool(m_fields.onMonths));
    // activated is emitted for a choice by the user and not for setCurrentIndex, so the
    // preselection above does not reach onMonths. The handler only reports the term; the preview's
    // price changes through its own setInputs.
    connect(m_term, &QComboBox::activated, this, [this](int index) {
        if (m_fields.onMonths)
            m_fields.onMonths(m_term->itemData(index).toInt());
    });
    column->addWidget(m_term);

    auto *slotsRow = new QHBoxLayout;
    slotsRow->addWidget(text(QStringLiteral("Account slots"), TextRole::bodyMedium, "plan-slots-label"), 1);
    // A missing action disables the button, so a caller marks the lower or upper slot limit by
    // leaving out onFewer or onMore. The lambda copies the action and is tied to the button, so
    // the connection ends with it.
    const auto stepButton = [](char32_t g, const QString &tip, const char *objectName, const std::function<void()> &action) {
        auto *b = new QToolButton;
        b->setObjectName(QLatin1String(objectName));
        b->setIcon(glyphIcon(g, 18, kAccent, IconFont::material));
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setEnabled(bool(action));
        if (action)
            QObject::connect(b, &QToolButton::clicked, b, [action] { action(); });
        return b;
    };
    m_fewer = stepButton(kMinusGlyph, QStringLiteral("Fewer slots"), "plan-fewer", m_fields.onFewer);
    slotsRow->addWidget(m_fewer);
    // The count is written once. The step buttons only call out and do not change this label.
    auto *count = text(QString::number(m_fields.slots), TextRole::titleMedium, "plan-slots");
    count->setAccessibleName(QString::number(m_fields.slots) + QStringLiteral(" total account slots"));
    slotsRow->addWidget(count);
    m_more = stepButton(kPlusGlyph, QStringLiteral("More slots"), "plan-more", m_fields.onMore);
    slotsRow->addWidget(m_more);
    column->addLayout(slotsRow);

    m_choose = new QPushButton(m_fields.buttonLabel);
    m_choose->setObjectName(QStringLiteral("plan-choose"));
    setKitButtonLook(m_choose, m_fields.renewing ? KitButtonLook::outlined : KitButtonLook::filled);
    m_choose->setEnabled(bool(m_fields.onChoose));
    // Reads the callback from m_fields through this. With the card as the connection's context,
    // the handler cannot run after the card is destroyed.
    connect(m_choose, &QPushButton::clicked, this, [this] {
        if (m_fields.onChoose)
            m_fields.onChoose();
    });
    column->addWidget(m_choose);
    auto *foot = text(m_fields.renewing ? QStringLiteral("Your current paid access stays linked. Renew only when you choose.")
                                        : QStringLiteral("Payment does not connect MT5 or start a Bot."),
                      TextRole::bodySmall, "plan-foot");
    foot->setAlignment(Qt::AlignHCenter);
    column->addWidget(foot);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new GlassCard(body));
}

} // namespace dez

#include "moc_membership_cards.cpp"
