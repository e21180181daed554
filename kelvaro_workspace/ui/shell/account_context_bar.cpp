/*
 * Names the trading account in use and its bot on two tappable chips, and lets the user switch
 * account in a panel. The texts are worked out afresh from the store's resources by free
 * functions, so the widgets hold nothing but the last result. Both the bar and the panel redraw on
 * the store's change signal: a choice in the panel goes into the store, and the bar learns of it
 * from there. Actions that close the panel first copy what they still need, because the panel may
 * be gone afterwards.
 */
#include "kelvaro_workspace/ui/shell/account_context_bar.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/bot_suite_status.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

// Drops the panel's result, leaving a plain task that can be run detached. The task is taken by
// value so that the coroutine frame owns it until the wait ends.
QCoro::Task<> awaitPicker(QCoro::Task<std::optional<QVariant>> showing)
{
    co_await std::move(showing); // a dismissed panel changes nothing
}

// The value is read as alpha, red, green, blue: 0xFF2864ED is opaque 40, 100, 237, the same blue
// that contextIconTile writes into its style sheet at a tenth of the strength. Change both
// together.
const QColor kContextAccent = QColor::fromRgba(0xFF2864ED);
const QColor kContextGreen = QColor::fromRgba(0xFF087D74);
const QString kSelectAccount = QStringLiteral("Select account");

// Finds the first suite for the store's current account. An empty object means that the bots are
// not loaded or no suite matches, and callers test for it with isEmpty().
QJsonObject accountSuite(DezStore *store)
{
    const auto bots = store->resource(QStringLiteral("bots"))->data();
    if (!bots)
        return {};
    for (const QJsonObject &suite : objects(bots->value(u"suites"))) {
        if (textValue(suite.value(u"accountId"), QString()) == store->accountId())
            return suite;
    }
    return {};
}

QJsonObject selectedLicense(DezStore *store)
{
    const auto bots = store->resource(QStringLiteral("bots"))->data();
    if (!bots)
        return {};
    // The id of the selected account record comes first, and the store's own account id stands in
    // when that record has none.
    const QString account = textValue(selectedTradingAccount(store).value(u"id"), store->accountId());
    for (const QJsonObject &license : objects(bots->value(u"licenses"))) {
        // Both account and bot must match, since a licence for the same account may belong to
        // another bot.
        if (textValue(license.value(u"accountId"), QString()) == account
            && textValue(license.value(u"botId"), QString()) == store->selectedBot())
            return license;
    }
    return {};
}

// The resource key carries the account id, so a switch of account reads another entry. No data yet
// becomes an empty object.
QJsonObject tressaneState(DezStore *store)
{
    return store->resource(QStringLiteral("tressane:") + store->accountId())->data().value_or(QJsonObject());
}

// Picks the status word by the first test that applies, so the order of the tests is the priority.
// Without a suite the word comes from the licence or, for kTressane, from its own state. With a
// suite, a pending change outranks everything, then a different selected bot, a lost connection
// and a need for attention. A suite that is pending and also offline therefore reads CONFIRMING.
QString botStatusWord(DezStore *store, const QString &bot, const QJsonObject &suite)
{
    if (suite.isEmpty()) {
        if (bot == QLatin1String(kTressane))
            return tressaneEntryLabel(tressaneState(store));
        const QJsonObject license = selectedLicense(store);
        if (license.isEmpty())
            return QStringLiteral("SELECT");
        const QString status = botDisplayStatus(license);
        // Just the exact word "Paused" is renamed to STANDBY; other licence states are shown in
        // capitals as they are.
        return status == u"Paused" ? QStringLiteral("STANDBY") : status.toUpper();
    }
    // Comparing with a JSON true means that the text "true" or the number 1 does not count as
    // pending.
    if (suite.value(u"pending") == QJsonValue(true))
        return QStringLiteral("CONFIRMING");
    if (textValue(suite.value(u"selected"), QString()) != bot)
        return QStringLiteral("INACTIVE");
    const SuiteDisplay display = suiteDisplay(suite);
    if (!display.connected)
        return QStringLiteral("CONNECTING");
    if (display.attention)
        return QStringLiteral("NEEDS ATTENTION");
    if (bot == QLatin1String(kTressane))
        return tressaneEntryLabel(tressaneState(store));
    if (bot == QLatin1String(kManualEngine))
        return suiteModuleStatus(suite, bot).toUpper();
    // A missing or unfamiliar mode reads ACTIVE; only "paused" gives the other word.
    return suite.value(u"mode").toString() == u"paused" ? QStringLiteral("PAUSED") : QStringLiteral("ACTIVE");
}

// The box and the glyph are sized separately: the chips use 32 with an 18 glyph, the picker rows
// 40 with 22.
QWidget *contextIconTile(char32_t glyph, int box, double size, QWidget *parent)
{
    auto *tile = new QWidget(parent);
    tile->setFixedSize(box, box);
    auto *layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new DezIcon(glyph, size, IconFont::lucide, tile);
    icon->setColour(kContextAccent, true);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("background: rgba(40,100,237,0.10); border-radius: 8px;"));
    return tile;
}

} // namespace

// Tries the sources in turn and stops at the first login that is not empty: the selected account,
// the live view's info, then the member record. With 5001, 7001 and 9001 in them the chip shows
// #5001; without the first it shows #7001.
ContextChipTexts contextAccountChip(DezStore *store)
{
    QString login = textValue(selectedTradingAccount(store).value(u"login"), QString());
    if (login.isEmpty()) {
        const auto live = store->resource(store->liveKey())->data();
        if (live)
            login = textValue(object(live->value(u"info")).value(u"login"), QString());
    }
    if (login.isEmpty() && store->member())
        login = textValue(store->member()->value(u"trading_account"), QString());
    ContextChipTexts texts;
    texts.caption = store->preview() ? QStringLiteral("Sample account") : QStringLiteral("MT5 account");
    // The hash sign goes before a real login only, so the prompt to select an account stays plain.
    texts.value = login.isEmpty() ? kSelectAccount : u'#' + login;
    return texts;
}

// The suite's own selection replaces the user's when showActiveBot is set and a suite exists.
// Caption, value and status then all speak of that bot. Without the flag the user's bot is
// described, and it reads INACTIVE if the suite selects another one.
ContextChipTexts contextBotChip(DezStore *store, bool showActiveBot)
{
    const QJsonObject suite = accountSuite(store);
    QString bot = store->selectedBot();
    if (showActiveBot && !suite.isEmpty())
        bot = textValue(suite.value(u"selected"), store->selectedBot());
    ContextChipTexts texts;
    texts.caption = bot == QLatin1String(kSemiAuto) ? QStringLiteral("Dazo zuza") : QStringLiteral("Trade manager");
    QString value = botTitle(bot);
    // This bot goes by the name of its loaded strategy; its ordinary title stays until that name
    // is known.
    if (bot == QLatin1String(kTressane))
        value = textValue(object(tressaneState(store).value(u"strategy")).value(u"name"), value);
    const qsizetype cut = value.indexOf(QStringLiteral("TAVIO "));
    // Six is the length of the prefix with its trailing space, so "TAVIO Scalp" becomes "Scalp".
    // The match is case-sensitive, and the first occurrence goes wherever it stands.
    if (cut >= 0)
        value.remove(cut, 6);
    texts.value = value;
    texts.status = botStatusWord(store, bot, suite);
    return texts;
}

// Lays out the chip with empty texts; setTexts must run before it says anything. The strong focus
// policy lets the chip take focus by Tab or click, which the key handler depends on.
ContextChip::ContextChip(char32_t icon, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 9, 10, 9);
    row->setSpacing(9);
    row->addWidget(contextIconTile(icon, 32, 18, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    m_caption = new DezText(QString(), TextRole::labelSmall, this);
    m_caption->setSize(10);
    m_caption->setLetterSpacing(0.65);
    m_caption->setMuted(true);
    m_caption->setFit(DezText::Fit::elide);
    m_status = new DezText(QString(), TextRole::labelSmall, this);
    m_status->setObjectName(QStringLiteral("context-chip-status"));
    m_status->setSize(10);
    m_status->setWeight(600);
    m_status->setFit(DezText::Fit::shrink);
    // The caption takes the spare width and is elided, so a long caption gives way to the status
    // word.
    top->addWidget(m_caption, 1);
    top->addWidget(m_status, 0);
    texts->addLayout(top);
    m_value = new DezText(QString(), TextRole::bodySmall, this);
    m_value->setObjectName(QStringLiteral("context-chip-value"));
    m_value->setSize(11.5);
    m_value->setWeight(500);
    m_value->setFit(DezText::Fit::elide);
    texts->addWidget(m_value);
    row->addLayout(texts, 1);
    auto *chevron = new DezIcon(0xE06F, 12, IconFont::lucide, this);
    chevron->setMuted(true);
    row->addWidget(chevron);
}

// Keeps the texts as given, so texts() returns "MT5 account" while the label shows it in capitals.
// An empty status hides its label, which is the account chip's case.
void ContextChip::setTexts(const ContextChipTexts &texts)
{
    m_texts = texts;
    m_caption->setText(texts.caption.toUpper());
    m_status->setText(texts.status);
    m_status->setVisible(!texts.status.isEmpty());
    // The match is exact: RUNNING turns green, while ACTIVE and the other words keep the accent
    // colour.
    m_status->setColour(texts.status == u"RUNNING" ? kContextGreen : kContextAccent, true);
    m_value->setText(texts.value);
    setAccessibleName(texts.caption + u' ' + texts.value);
}

void ContextChip::paintEvent(QPaintEvent *)
{
    const bool dark = dezThemeOf(this).dark;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel centres the one-pixel border on whole pixels. The extra pixel above and below
    // leaves room for the shadow: in a chip 60 high the box ends at 58.5 and the shadow, moved
    // down by one, at 59.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    painter.fillPath(path.translated(0, 1), QColor(0, 0, 0, dark ? 40 : 12)); // faint shadow
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, dark ? QColor::fromRgba(0xFF1B2436) : QColor(255, 255, 255, 235));
    fill.setColorAt(1, dark ? QColor::fromRgba(0xFF141B2A) : QColor(255, 255, 255, 200));
    painter.fillPath(path, fill);
    painter.setPen(QPen(dark ? QColor(120, 150, 220, 60) : QColor(20, 40, 90, 28), 1));
    painter.drawPath(path);
}

// Acts on release inside the chip, so sliding off before letting go cancels the tap. The callback
// may be empty, and calling an empty std::function would throw.
void ContextChip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ContextChip::keyPressEvent(QKeyEvent *event)
{
    // Return, keypad Enter and Space act like a tap. Other keys, and these too when there is no
    // callback, go on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space || event->key() == Qt::Key_Enter) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

// A null store is allowed: the chips are built, nothing is connected, and they stay blank.
AccountContextBar::AccountContextBar(DezStore *store, bool showActiveBot, std::function<void()> onBots, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_showActiveBot(showActiveBot)
{
    setObjectName(QStringLiteral("account-context-bar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    QPointer self(this);
    // The guarded pointer and the store are both checked at tap time, since either may have gone
    // since the chip was built.
    m_account = new ContextChip(0xE204, [self] {
        if (self && self->m_store)
            showAccountPicker(self, self->m_store);
    }, this);
    m_account->setObjectName(QStringLiteral("context-account-chip"));
    m_bot = new ContextChip(0xE0FF, std::move(onBots), this);
    m_bot->setObjectName(QStringLiteral("context-bot-chip"));
    row->addWidget(m_account, 1);
    row->addWidget(m_bot, 1);
    // The bar is the receiver, so the connection ends with it. The signal covers later changes
    // only, hence the direct refresh below.
    if (store)
        connect(store, &DezStore::changed, this, &AccountContextBar::refresh);
    refresh();
}

void AccountContextBar::refresh()
{
    if (!m_store)
        return;
    m_account->setTexts(contextAccountChip(m_store));
    m_bot->setTexts(contextBotChip(m_store, m_showActiveBot));
}

// Builds the fixed head and an empty scrolling list, then has refresh() fill the list. The list
// layout must exist before that call. The head is outside the scroll area and so stays in place
// while the accounts scroll.
AccountPickerPanel::AccountPickerPanel(DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("account-picker-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->addWidget(new DezText(QStringLiteral("Your MT5 accounts"), TextRole::headlineMedium, this), 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("account-picker-close"));
    close->setIcon(glyphIcon(0xE1B2, 18, dezThemeOf(this).textColour()));
    close->setToolTip(QStringLiteral("Close accounts"));
    close->setAutoRaise(true);
    // An empty result is passed on each way of closing the panel from within; the choice itself
    // travels through the store.
    connect(close, &QToolButton::clicked, this, [this] { closeDezPanel(this, QVariant()); });
    head->addWidget(close);
    column->addLayout(head);
    auto *line = new DezText(QStringLiteral("Choose the account to manage in Dez."), TextRole::bodyMedium, this);
    line->setMuted(true);
    column->addWidget(line);
    column->addSpacing(18);
    auto *listHost = new QWidget;
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    column->addWidget(transparentScrollArea(listHost, this), 1);
    if (store)
        connect(store, &DezStore::changed, this, &AccountPickerPanel::refresh);
    refresh();
}

// Serves the add button and the manage button of every row alike: no account id is passed on, and
// the same accounts page opens. Store and window are fetched first because the close may destroy
// this panel, and members must not be read after it.
void AccountPickerPanel::manage()
{
    QPointer<DezStore> store = m_store;
    QWidget *context = parentWidget() ? window() : this;
    closeDezPanel(this, QVariant());
    if (store)
        startDetached(openWorkspace(context, store, QStringLiteral("Trading accounts"), QStringLiteral("/app/accounts")));
}

// Throws the old body away and builds the whole list again from the billing resource, so no row
// has to be matched to its former self. Missing billing data counts as an empty list, and the add
// button is still offered.
void AccountPickerPanel::refresh()
{
    if (!m_store)
        return;
    // A change set off by a button in the old body would arrive while that button is still
    // emitting, so the body is deleted later rather than here. Hiding it keeps it out of the
    // layout until then.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("account-picker-body"));
    auto *c = new QVBoxLayout(body);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(0);
    const auto billing = m_store->resource(QStringLiteral("billing"))->data();
    const QList<QJsonObject> accounts = billing ? objects(billing->value(u"accounts")) : QList<QJsonObject>{};
    // all_of is true for an empty list, so the test for emptiness stops "no accounts" from reading
    // as all approved.
    const bool allApproved = !accounts.isEmpty() && std::all_of(accounts.begin(), accounts.end(), [](const QJsonObject &a) {
        return a.value(u"status").toString() == u"approved";
    });

    auto *summary = new QWidget;
    auto *s = new QHBoxLayout(summary);
    s->setContentsMargins(0, 0, 0, 0);
    auto *summaryIcon = new DezIcon(0xE153, 18, IconFont::lucide);
    summaryIcon->setColour(kContextAccent, true);
    s->addWidget(summaryIcon);
    auto *count = new DezText(QString::number(accounts.size()) + (accounts.size() == 1 ? QStringLiteral(" account") : QStringLiteral(" accounts")),
                              TextRole::titleSmall);
    count->setObjectName(QStringLiteral("account-picker-count"));
    s->addWidget(count, 1);
    auto *pill = new Pill(allApproved ? QStringLiteral("ALL APPROVED") : QStringLiteral("REFERRAL REVIEW"), kContextGreen);
    pill->setObjectName(QStringLiteral("account-picker-pill"));
    s->addWidget(pill);
    auto *summaryCard = new GlassCard(summary);
    summaryCard->setRadius(16);
    c->addWidget(summaryCard);
    c->addSpacing(18);

    const QString inUse = m_store->accountId();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const QJsonObject &account = accounts[i];
        const QString id = textValue(account.value(u"id"), QString());
        const QString login = textValue(account.value(u"login"), QString());
        const QString status = textValue(account.value(u"status"), QString());
        const bool approved = status == u"approved";
        auto *row = new QWidget;
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(12);
        r->addWidget(contextIconTile(0xE468, 40, 22, row));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(new DezText(u'#' + login, TextRole::titleMedium, row));
        auto *where = new DezText(textValue(account.value(u"broker"), QString()) + QStringLiteral(" · ") + textValue(account.value(u"server"), QString()),
                                  TextRole::bodySmall, row);
        where->setSize(10);
        where->setMaxLines(2);
        where->setMuted(true);
        names->addWidget(where);
        r->addLayout(names, 1);
        // The account in use says "Selected" whatever its status. Among the others an approved one
        // offers "Use", and the rest show their raw status, such as "pending".
        auto *use = new QPushButton(id == inUse ? QStringLiteral("Selected") : approved ? QStringLiteral("Use") : status, row);
        use->setObjectName(QStringLiteral("account-use:") + id);
        use->setFlat(true);
        // Approval alone decides this, so the approved account in use can still be pressed, which
        // closes the panel and sets the same account again.
        use->setEnabled(approved);
        QPointer<DezStore> store = m_store;
        connect(use, &QPushButton::clicked, this, [this, store, id] {
            // Kept on the stack: closing may take this panel, and the slot with it, away.
            const QPointer<DezStore> chosenStore = store;
            const QString chosen = id;
            closeDezPanel(this, QVariant());
            if (chosenStore)
                chosenStore->setAccount(chosen);
        });
        r->addWidget(use);
        auto *manage = new QToolButton(row);
        manage->setObjectName(QStringLiteral("account-manage:") + id);
        manage->setIcon(glyphIcon(0xE1F9, 17, dezTone(this, kContextGreen)));
        manage->setToolTip(QStringLiteral("Manage account ") + login);
        manage->setAutoRaise(true);
        connect(manage, &QToolButton::clicked, this, &AccountPickerPanel::manage);
        r->addWidget(manage);
        auto *card = new GlassCard(row);
        card->setRadius(18);
        // The gap goes before a card, except the first, so that the spacing below the list is set
        // once after the loop.
        if (i > 0)
            c->addSpacing(12);
        c->addWidget(card);
    }
    c->addSpacing(12);
    auto *add = new QPushButton(QStringLiteral("Add trading account"));
    add->setObjectName(QStringLiteral("account-picker-add"));
    setKitButtonLook(add, KitButtonLook::filled);
    connect(add, &QPushButton::clicked, this, &AccountPickerPanel::manage);
    c->addWidget(add);
    // Takes up the spare height, so a short list stays at the top.
    c->addStretch(1);
    // The next refresh finds the body to replace through this pointer.
    m_body = body;
    m_list->addWidget(body);
}

// Opens the picker and returns without waiting for it. The panel is built inside the callback,
// where the store may already be null; the panel accepts that and shows just its head.
void showAccountPicker(QWidget *context, DezStore *store)
{
    QPointer<DezStore> guarded(store);
    // The callback reads the theme through this pointer, so the theme must live until the panel
    // has been built.
    const DezTheme *theme = &dezThemeOf(context);
    // Seventy per cent of the usable screen height, limited to 640 below: 800 gives 560, while
    // 1000 would give 700 and is cut to 640. With no screen 560 is used.
    const int height = context->screen() ? int(context->screen()->availableGeometry().height() * 0.7) : 560;
    startDetached(awaitPicker(showDezPanel(
        [guarded, theme, height]() -> QWidget * {
            auto *panel = new AccountPickerPanel(guarded);
            installDezTheme(panel, *theme);
            panel->setMinimumHeight(std::min(height, 640));
            panel->setMinimumWidth(320);
            return panel;
        },
        context, DezPanelOptions{true, false, true})));
}

} // namespace dez

#include "moc_account_context_bar.cpp"
