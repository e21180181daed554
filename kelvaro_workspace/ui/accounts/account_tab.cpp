/*
 * Lays out the member's account tab: three figures at the top, the trading accounts, and a
 * settings card that the creator hands in. Plain functions turn the membership data, the member
 * record and the chat profile into Glance values, which draw themselves as separate cards on a
 * wide tab and as rows of one card on a narrow one. New data or another chat identity swaps the
 * figures and accounts in place, while crossing the width limit builds the whole body again. The
 * chat is looked up when the tab is shown, and its signal is followed from then on. The settings
 * card outlives each body, so it has to be moved out before the old one is deleted.
 */
#include "kelvaro_workspace/ui/accounts/account_tab.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr quint32 kAmber = 0xFFB7791F;
constexpr qint64 kDayMs = 86400000;
constexpr char32_t kArrowGlyph = 0xE5C8;   // Material "arrow_forward"
constexpr char32_t kChevronGlyph = 0xE5CC; // Material "chevron_right"

QString dateText(double millis, const QString &pattern)
{
    // The locale is fixed, so month names stay English whatever the system's language: "d MMM
    // yyyy" gives text like "5 Mar 2024".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(cambodiaFromMillis(millis), pattern);
}

// The value, after the leading view when there is one.
void addValue(QVBoxLayout *column, QWidget *leading, QWidget *value)
{
    if (!leading) {
        column->addWidget(value);
        return;
    }
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(leading, 0, Qt::AlignVCenter);
    // The value takes the width that the leading view leaves over, so a long one can be elided
    // instead of pushing the line wider.
    line->addWidget(value, 1);
    column->addLayout(line);
}

bool isTrue(const QJsonObject &map, const char *key)
{
    // Only a JSON true counts. A missing key, the number 1 and the text "true" all read as false.
    return map.value(QLatin1String(key)) == true;
}

qint64 wholeNumber(const QJsonObject &map, const char *key)
{
    const std::optional<double> n = number(map.value(QLatin1String(key)));
    // Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2; a value that number() can't read counts
    // as 0.
    return n ? qint64(std::trunc(*n)) : 0;
}

// A surface that runs its action when clicked; without one it is a plain surface.
template<typename Base>
class Tappable : public Base {
public:
    // The action comes first and everything after it goes to the constructor of Base, so one
    // template serves both GlassCard and a bare QWidget.
    template<typename... Args>
    explicit Tappable(std::function<void()> onTap, Args &&...args)
        : Base(std::forward<Args>(args)...)
        , m_onTap(std::move(onTap))
    {
        if (m_onTap)
            this->setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The action runs on release and only inside the surface, so a press can be called off by
        // dragging away. It runs before the base handler, so this widget must still exist when the
        // action returns.
        if (m_onTap && event->button() == Qt::LeftButton && this->rect().contains(event->position().toPoint()))
            m_onTap();
        Base::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

DezText *styled(const QString &text, double size, int weight, QWidget *parent)
{
    auto *label = new DezText(text, TextStyle{size, weight}, parent);
    return label;
}

} // namespace

// --- Hairline, CardTitle ---

Hairline::Hairline(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("hairline"));
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor Hairline::colour() const
{
    // Read from the theme at each paint rather than stored, so a repaint after a theme change
    // draws the new colour.
    return argb(dezThemeOf(this).dark ? 0xFF2A2E39 : 0xFFE0E3EB);
}

void Hairline::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), colour());
}

CardTitle::CardTitle(const QString &eyebrow, const QString &title, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(new Eyebrow(eyebrow, this));
    m_title = styled(title, 15, 600, this);
    m_title->setObjectName(QStringLiteral("card-title"));
    column->addWidget(m_title);
    row->addLayout(column, 1);
    // The trailing widget may be null. Otherwise the layout makes it a child of this title, so the
    // caller can create it without a parent.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
}

// --- Glance ---

QColor Glance::valueColour(const QWidget *context) const
{
    // Without a tone the value has the theme's normal text colour.
    return tone ? dezTone(context, *tone) : dezThemeOf(context).textColour();
}

QColor Glance::detailColour(const QWidget *context) const
{
    // An end that is near turns the detail line amber; otherwise it is muted.
    return soon ? dezTone(context, argb(kAmber)) : dezThemeOf(context).mutedColour();
}

QWidget *Glance::card() const
{
    // Made without a parent, as the card that takes it in does not exist yet.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = styled(label, 11, 400, content);
    caption->setMuted(true);
    column->addWidget(caption);
    auto *shown = styled(value, 22, 700, content);
    shown->setObjectName(QStringLiteral("glance-value"));
    shown->setFit(DezText::Fit::elide);
    // The leading view is a function and not a widget because a Glance is a plain value that may
    // be drawn again; each drawing makes its own view under its own parent.
    addValue(column, leading ? leading(content) : nullptr, shown);
    auto *under = styled(detail, 11, 400, content);
    under->setObjectName(QStringLiteral("glance-detail"));
    column->addWidget(under);
    if (!action.isEmpty()) {
        // The stretch pushes the link to the bottom, so the links of neighbouring cards with the
        // same height line up however long their details are.
        column->addStretch(1);
        auto *foot = new QHBoxLayout;
        foot->setSpacing(6);
        auto *link = styled(action, 12, 600, content);
        link->setObjectName(QStringLiteral("glance-action"));
        link->setColour(argb(tone::accentBlue), true);
        foot->addWidget(link);
        auto *arrow = new DezIcon(kArrowGlyph, 14, IconFont::material, content);
        arrow->setColour(argb(tone::accentBlue), true);
        foot->addWidget(arrow);
        foot->addStretch(1);
        column->addLayout(foot);
    }
    // The link above is just text and an arrow; the click belongs to the whole card. With an empty
    // onTap the card is a plain surface.
    auto *card = new Tappable<GlassCard>(onTap, content);
    card->setObjectName(QStringLiteral("glance-card"));
    // The colours need the card as their context, so they are set after it is made. In row() the
    // row exists from the start and they can be set along the way.
    shown->setColour(valueColour(card));
    under->setColour(detailColour(card));
    return card;
}

QWidget *Glance::row() const
{
    auto *row = new Tappable<QWidget>(onTap);
    row->setObjectName(QStringLiteral("glance-row"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *caption = styled(label, 11, 400, row);
    caption->setMuted(true);
    column->addWidget(caption);
    auto *shown = styled(value, 17, 700, row);
    shown->setObjectName(QStringLiteral("glance-value"));
    shown->setFit(DezText::Fit::elide);
    shown->setColour(valueColour(row));
    addValue(column, leading ? leading(row) : nullptr, shown);
    auto *under = styled(detail, 11, 400, row);
    under->setObjectName(QStringLiteral("glance-detail"));
    under->setColour(detailColour(row));
    column->addWidget(under);
    line->addLayout(column, 1);
    // The row form leaves out the action text, so the chevron is the sign that it can be clicked.
    if (onTap) {
        auto *chevron = new DezIcon(kChevronGlyph, 20, IconFont::material, row);
        chevron->setObjectName(QStringLiteral("glance-chevron"));
        chevron->setMuted(true);
        line->addWidget(chevron);
    }
    return row;
}

Glance membershipGlance(const std::optional<QJsonObject> &slots, qint64 deviceNowMs, std::function<void()> openBilling)
{
    // The values go by position: label, value, detail, tone, action, tap action, soon. These are
    // the texts shown while the data has not arrived, and the cases below overwrite what differs.
    Glance glance{QStringLiteral("Membership"), QStringLiteral("—"), QStringLiteral("Checking your access"),
                  std::nullopt, QStringLiteral("Plans & Billing"), std::move(openBilling), false};
    if (!slots)
        return glance;
    // Asked before the referral, so a member with both flags is shown as active.
    if (isTrue(*slots, "active")) {
        glance.value = QStringLiteral("Active");
        glance.tone = argb(tone::gainGreen);
        const std::optional<double> expiresAt = number(slots->value(u"expiresAt"));
        // A missing, zero or negative end means an active membership without a date, so no days
        // are counted and nothing turns amber.
        if (!expiresAt || *expiresAt <= 0) {
            glance.detail = QStringLiteral("Your membership is active");
            return glance;
        }
        // The server's clock is preferred, so a device set to a wrong time does not change the
        // count; the device's own time is the fallback.
        const double now = number(slots->value(u"serverTime")).value_or(double(deviceNowMs));
        // A started day counts as a whole one: 36 hours left is 129600000 / 86400000 = 1.5, which
        // becomes 2 and reads "2 days left", and one hour left reads "1 day left". Zero or less
        // reads "ends today".
        const qint64 days = qint64(std::ceil((*expiresAt - now) / double(kDayMs)));
        const QString left = days == 1 ? QStringLiteral("1 day left")
                             : days > 1 ? QString::number(days) + QStringLiteral(" days left")
                                        : QStringLiteral("ends today");
        glance.detail = QStringLiteral("Until ") + dateText(*expiresAt, QStringLiteral("d MMM yyyy")) + QStringLiteral(" · ") + left;
        // Exactly 7 days left is already soon; 7 days and an hour round up to 8 and are not.
        glance.soon = days <= 7;
        return glance;
    }
    if (isTrue(*slots, "referral")) {
        glance.value = QStringLiteral("Free access");
        glance.tone = argb(tone::accentBlue);
        glance.detail = QStringLiteral("Terminal and Order Flow Studio, under our referral");
        return glance;
    }
    // The tone stays unset, so this value is drawn in the normal text colour.
    glance.value = QStringLiteral("Not active");
    glance.detail = QStringLiteral("A membership opens the whole Dez");
    return glance;
}

Glance slotsGlance(const std::optional<QJsonObject> &slots, std::function<void()> openAccounts)
{
    Glance glance{QStringLiteral("Trading account slots"), QStringLiteral("—"), QStringLiteral("Checking your slots"),
                  std::nullopt, QStringLiteral("Trading accounts"), std::move(openAccounts), false};
    if (!slots)
        return glance;
    const qint64 capacity = wholeNumber(*slots, "capacity");
    const qint64 occupied = wholeNumber(*slots, "occupied");
    // Held at 0 when more slots are occupied than there are: 4 of 3 gives -1, then 0, and reads
    // "All slots in use". With 1 of 3 the value is "1 / 3" and the detail "2 available".
    const qint64 free = std::clamp<qint64>(capacity - occupied, 0, 1000);
    glance.value = QString::number(occupied) + QStringLiteral(" / ") + QString::number(capacity);
    // A capacity of 0 is asked first, as it also leaves nothing free and would otherwise read "All
    // slots in use".
    glance.detail = capacity == 0 ? QStringLiteral("Slots come with a membership")
                    : free > 0    ? QString::number(free) + QStringLiteral(" available")
                                  : QStringLiteral("All slots in use");
    return glance;
}

Glance memberSinceGlance(const QJsonObject &member)
{
    const std::optional<double> joined = number(member.value(u"created_at"));
    // A missing, zero or negative time reads "Not available" instead of a date around 1970. With
    // no action and no tap, this glance is not clickable.
    return Glance{QStringLiteral("Member since"),
                  joined && *joined > 0 ? dateText(*joined, QStringLiteral("MMM yyyy")) : QStringLiteral("Not available"),
                  QStringLiteral("Your Dez account"), std::nullopt, QString(), {}, false};
}

Glance chatGlance(const ChatProfile &profile)
{
    Glance glance{QStringLiteral("In chat"), profile.name, QStringLiteral("Your profile name and picture"),
                  std::nullopt, QString(), {}, false};
    // The profile is captured by copy, as the view is made later, when the caller's profile may be
    // gone.
    glance.leading = [profile](QWidget *parent) -> QWidget * {
        ChatAvatar::Look look;
        look.profile = profile;
        look.size = 26;
        auto *avatar = new ChatAvatar(look, parent);
        avatar->setObjectName(QStringLiteral("glance-avatar"));
        return avatar;
    };
    return glance;
}

// --- AccountState, TradingAccounts ---

AccountState::AccountState(const QJsonObject &account, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("account-state"));
    // Only a JSON true means connected, and then the account's title is ignored; otherwise the
    // title says what the state is.
    const bool connected = account.value(u"connected") == true;
    auto *row = new QHBoxLayout(this);
    // The dot painted below is 7 wide, which leaves a gap of 6 before the text.
    row->setContentsMargins(13, 0, 0, 0); // room for the dot
    m_text = styled(connected ? QStringLiteral("Connected") : textValue(account.value(u"title"), QStringLiteral("Not connected")),
                    11, 500, this);
    m_text->setFit(DezText::Fit::elide);
    m_text->setMaximumWidth(170);
    // The colour is kept for paintEvent(), so the dot matches the text.
    m_colour = connected ? dezTone(this, argb(tone::gainGreen)) : dezThemeOf(this).mutedColour();
    m_text->setColour(m_colour);
    row->addWidget(m_text);
}

QString AccountState::text() const
{
    return m_text->text();
}

void AccountState::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_colour);
    // Centred by height: a widget 21 high puts the dot's top at 7. Dividing by 2.0 keeps the half
    // pixel of an even height, so 20 gives 6.5.
    painter.drawEllipse(QRectF(0, (height() - 7) / 2.0, 7, 7));
}

TradingAccounts::TradingAccounts(const std::optional<QJsonObject> &summary, std::function<void()> onManage, bool wide,
                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trading-accounts"));
    // Accounts not read yet and a member with none both give an empty list here, so the title and
    // the foot below look at the summary itself to tell them apart.
    const QList<QJsonObject> accounts = summary ? objects(summary->value(u"accounts")) : QList<QJsonObject>();
    const QString title = !summary                ? QStringLiteral("Reading your accounts…")
                          : accounts.isEmpty()    ? QStringLiteral("No trading account yet")
                          : accounts.size() == 1 ? QStringLiteral("1 account")
                                                  : QString::number(accounts.size()) + QStringLiteral(" accounts");
    auto *manage = new QPushButton(wide ? QStringLiteral("Manage trading accounts") : QStringLiteral("Manage"));
    manage->setObjectName(QStringLiteral("trading-accounts-manage"));
    setKitButtonLook(manage, KitButtonLook::text);
    // With this widget as the receiver, the connection ends when it is deleted. The action is
    // copied into the lambda and may be empty.
    connect(manage, &QPushButton::clicked, this, [onManage] {
        if (onManage)
            onManage();
    });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new CardTitle(QStringLiteral("Trading accounts"), title, manage, content));
    // At most four accounts get a row; the foot line counts the rest.
    for (int i = 0; i < accounts.size() && i < 4; ++i) {
        // Dividers stand between rows, so a single account has none.
        if (i > 0)
            column->addWidget(new Hairline(content));
        const QJsonObject &account = accounts.at(i);
        const QString broker = textValue(account.value(u"broker"), QString());
        auto *row = new QWidget(content);
        row->setObjectName(QStringLiteral("trading-account-row"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        line->addWidget(new BrokerMark(broker, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Without a broker name the title reads "Broker · " and the login, while the mark beside
        // it still gets the empty name.
        auto *name = styled((broker.isEmpty() ? QStringLiteral("Broker") : broker) + QStringLiteral(" · ")
                                + textValue(account.value(u"login"), QString()),
                            13, 600, row);
        name->setObjectName(QStringLiteral("trading-account-title"));
        name->setFit(DezText::Fit::elide);
        texts->addWidget(name);
        auto *server = styled(textValue(account.value(u"server"), QString()), 11, 400, row);
        server->setMuted(true);
        server->setFit(DezText::Fit::elide);
        texts->addWidget(server);
        line->addLayout(texts, 1);
        line->addWidget(new AccountState(account, row));
        column->addWidget(row);
    }
    // Six accounts give "2 more in Trading Accounts". With one to four accounts, or while they are
    // still being read, the text stays empty and no foot is added.
    QString foot;
    if (accounts.size() > 4)
        foot = QString::number(accounts.size() - 4) + QStringLiteral(" more in Trading Accounts");
    else if (summary && accounts.isEmpty())
        foot = QStringLiteral("Add the broker account you trade with to connect it to the Dez.");
    if (!foot.isEmpty()) {
        auto *more = new DezText(foot, TextRole::bodySmall, content);
        more->setObjectName(QStringLiteral("trading-accounts-foot"));
        more->setMuted(true);
        column->addWidget(more);
    }
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new GlassCard(content, this));
}

// --- AccountTab ---

AccountTab::AccountTab(AccountTabInputs inputs, QWidget *settings, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_settings(settings)
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("account-tab"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // Set before rebuild(), which chooses its layout by it. The tab has not been placed yet, so
    // this width is provisional; resizeEvent() builds again if the real one falls on the other
    // side of the limit.
    m_wide = width() >= kWideFrom;
    rebuild();
}

void AccountTab::setInputs(AccountTabInputs inputs)
{
    // Every change of the store comes here; the tab is built again only for other data.
    const bool same = inputs.slots == m_inputs.slots && inputs.member == m_inputs.member;
    // The comparison above must come before this move. The inputs are taken even when the data is
    // the same, because the click actions read openPath from here when they run.
    m_inputs = std::move(inputs);
    if (same)
        return;
    if (m_body)
        refreshParts();
    else
        rebuild();
}

void AccountTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    // Built again only when the limit is crossed, so dragging the window's edge does not rebuild
    // the tab at each step.
    if (wide != m_wide) {
        m_wide = wide;
        rebuild();
    }
}

void AccountTab::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followChat();
}

// The scope is read once the tab stands where it is shown; from then on the tab follows it.
void AccountTab::followChat()
{
    ChatController *chat = ChatScope::read(this);
    if (chat != m_chat) {
        // The old controller must be let go first, or its messages would go on refreshing a tab
        // that follows another one.
        if (m_chat)
            disconnect(m_chat, nullptr, this, nullptr);
        m_chat = chat;
        if (chat)
            connect(chat, &ChatController::changed, this, &AccountTab::chatChanged);
    }
    // Called even when the controller is the same, to catch an identity that changed before the
    // tab began to listen.
    chatChanged();
}

void AccountTab::chatChanged()
{
    // The chat says changed() for every message; only another identity changes the glance.
    if (m_body && chatIdentity() != m_chatShown)
        refreshParts();
}

std::optional<ChatProfile> AccountTab::chatIdentity() const
{
    // Read from the scope and not from m_chat, as the constructor's rebuild() comes here before
    // followChat() has set that.
    const ChatController *chat = ChatScope::read(this);
    // No chat, a chat that is off, an unknown member and an empty profile id all count as no
    // identity; the third figure then shows the joining date instead.
    if (!chat || !chat->enabled() || !chat->me() || chat->me()->profile.id.isEmpty())
        return std::nullopt;
    return chat->me()->profile;
}

QList<QWidget *> AccountTab::makeFigures()
{
    // The latest inputs' way out, as a build can outlast the inputs it was made from.
    const auto open = [self = QPointer(this)](const QString &path) {
        // Binds the path now and looks up the tab at the click. The pointer turns null when the
        // tab is deleted, so a late click does nothing.
        return [self, path] {
            if (self && self->m_inputs.openPath)
                self->m_inputs.openPath(path);
        };
    };
    // Stored before the glances are made, as it chooses the third one and is what chatChanged()
    // compares with. If it were not kept up to date, each chat message would refresh the figures.
    m_chatShown = chatIdentity();
    const QList<Glance> glances{
        membershipGlance(m_inputs.slots, QDateTime::currentMSecsSinceEpoch(), open(QStringLiteral("/app/billing"))),
        slotsGlance(m_inputs.slots, open(QStringLiteral("/app/accounts"))),
        m_chatShown ? chatGlance(*m_chatShown) : memberSinceGlance(m_inputs.member)};
    QList<QWidget *> figures;
    // A wide tab gets three separate cards, a narrow one a single card with three rows. The number
    // depends on m_wide alone, which refreshParts() relies on when it pairs old with new.
    if (m_wide) {
        for (const Glance &glance : glances)
            figures.append(glance.card());
        return figures;
    }
    auto *rows = new QWidget;
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    for (int i = 0; i < glances.size(); ++i) {
        if (i > 0)
            rowColumn->addWidget(new Hairline(rows));
        rowColumn->addWidget(glances.at(i).row());
    }
    // The card becomes a child of m_body, so rebuild() has to make the new body before it calls
    // this.
    auto *card = new GlassCard(rows, m_body);
    card->setObjectName(QStringLiteral("glance-rows"));
    figures.append(card);
    return figures;
}

QWidget *AccountTab::makeAccounts()
{
    const QPointer self(this);
    // The path is opened through the inputs held at the time of the click, not those held when the
    // card was made.
    return new TradingAccounts(m_inputs.slots, [self] {
        if (self && self->m_inputs.openPath)
            self->m_inputs.openPath(QStringLiteral("/app/accounts"));
    }, m_wide, m_body);
}

void AccountTab::refreshParts()
{
    // New figures and accounts in the places of the old: the settings card stays where it stands,
    // as each move of a card shown before styles all of it again.
    const QList<QWidget *> figures = makeFigures();
    QWidget *accounts = makeAccounts();
    const auto replace = [this](QWidget *old, QWidget *made) {
        // replaceWidget() also searches nested layouts, which the wide form needs for its line of
        // figures. It hands back the old layout item, which is deleted here, and leaves the old
        // widget alive, so that is deleted separately.
        delete m_body->layout()->replaceWidget(old, made);
        delete old;
        // In a hidden tab the new part is left alone and appears with the tab.
        if (isVisible())
            made->show();
    };
    // The width form has not changed since the last build, so both lists are equally long and each
    // new figure takes the place of the one at the same index.
    for (int i = 0; i < figures.size() && i < m_figures.size(); ++i)
        replace(m_figures.at(i), figures.at(i));
    replace(m_accounts, accounts);
    // The old pointers refer to deleted widgets by now, so both members must be replaced before
    // anything else uses them.
    m_figures = figures;
    m_accounts = accounts;
}

void AccountTab::rebuild()
{
    // The settings card belongs to the creator: it moves to the new body and keeps what was typed.
    if (m_settings)
        m_settings->setParent(this);
    // Takes the old figures and accounts with it. The settings card would go too if it had not
    // been given to the tab just above.
    delete m_body;
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(16);
    // These parts need the new m_body as their parent, so they come after it.
    m_figures = makeFigures();
    m_accounts = makeAccounts();
    if (m_wide) {
        auto *figures = new QHBoxLayout;
        figures->setSpacing(16);
        for (QWidget *card : std::as_const(m_figures))
            figures->addWidget(card, 1);
        body->addLayout(figures);
        auto *lower = new QHBoxLayout;
        lower->setSpacing(16);
        // Accounts and settings share the width three to two: of 1016 pixels, 16 are spacing, and
        // the rest splits into 600 and 400 if the contents allow it.
        lower->addWidget(m_accounts, 3, Qt::AlignTop);
        // Without a settings card an empty stretch holds its share, so the accounts keep the same
        // width.
        if (m_settings)
            lower->addWidget(m_settings, 2, Qt::AlignTop);
        else
            lower->addStretch(2);
        body->addLayout(lower);
    } else {
        // The narrow form has exactly one figure, the card that holds the three rows.
        body->addWidget(m_figures.constFirst());
        body->addWidget(m_accounts);
        if (m_settings)
            body->addWidget(m_settings);
    }
    // Spare height gathers at the bottom, which keeps the contents at the top.
    body->addStretch(1);
    m_column->addWidget(m_body);
    // Made while the tab may already be shown; a tab not shown yet shows them with itself (shown
    // now, they would take the style of wherever the tab stands before it is placed).
    if (isVisible()) {
        // Changing a widget's parent hides it, so the settings card has to be shown again as well
        // as the new body.
        m_body->show();
        if (m_settings)
            m_settings->show();
    }
}

} // namespace dez

#include "moc_account_tab.cpp"
