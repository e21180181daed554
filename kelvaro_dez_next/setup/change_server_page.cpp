/*
 * Lets the member move a trading account to another of the broker's servers, from reading the
 * offer to confirming the change. showChangeServerPage pushes the page and hands it callbacks, so
 * the page itself does not touch the store or the network client. The page keeps its state in
 * optionals and flags, and rebuild() picks one view from them: done, choose, closed, loading or
 * failed. read() fills the offer, choose() marks a server and use() sends it; both coroutines drop
 * their answer if the page was destroyed or left meanwhile. Two shared flags carry the outcome
 * back to the awaiting caller.
 */
#include "kelvaro_dez_next/setup/change_server_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

const QString kMt5 = QStringLiteral("/api/mt5");
const QColor kTeal = QColor::fromRgba(0xFF087D74);
const QColor kRed = QColor::fromRgba(0xFFC3465B);
const QColor kBlue = QColor::fromRgba(0xFF2864ED);
constexpr char32_t kSuccessGlyph = 0xE86C; // check_circle
constexpr char32_t kAlertGlyph = 0xE002;   // warning
constexpr char32_t kSearchGlyph = 0xE8B6;  // search
constexpr char32_t kMarkerGlyph = 0xE836;  // radio_button_unchecked
constexpr char32_t kInfoGlyph = 0xE88E;    // info
constexpr char32_t kBackGlyph = 0xE5C4;    // arrow_back
constexpr char32_t kAccountsGlyph = 0xE84F; // account_balance

// Look is a template parameter because callers pass either a TextRole or a TextStyle. The widget
// starts without a parent and gets one from the layout it is added to.
template<typename Look>
DezText *line(const QString &text, Look look, const char *key = nullptr, std::optional<QColor> colour = {})
{
    auto *t = new DezText(text, look);
    if (key)
        t->setObjectName(QString::fromLatin1(key));
    if (colour)
        t->setColour(*colour, true);
    return t;
}

QPushButton *filled(const QString &label, const char *key)
{
    auto *b = new QPushButton(label);
    setKitButtonLook(b, KitButtonLook::filled);
    b->setObjectName(QString::fromLatin1(key));
    return b;
}

QLabel *icon(char32_t glyph, int size, QColor colour)
{
    auto *l = new QLabel;
    l->setPixmap(glyphIcon(glyph, size, colour, IconFont::material).pixmap(size, size));
    l->setFixedSize(size, size);
    return l;
}

} // namespace

// Strict about the list's type and lenient about its entries. A missing servers key passes as an
// empty list, while null or text there throws, which read() turns into the page's error. From
// "Alpha-1", an empty string and the number 7, only Alpha-1 survives.
ServerChangeOffer ServerChangeOffer::fromDez(const QJsonObject &answer)
{
    const QJsonObject change = object(answer.value(u"serverChange"));
    ServerChangeOffer offer;
    const QJsonValue servers = change.value(u"servers");
    if (!servers.isUndefined() && !servers.isArray())
        throw FormatError(QStringLiteral("The list of servers could not be read."));
    for (const QJsonValue &server : servers.toArray()) {
        if (server.isString() && !server.toString().isEmpty())
            offer.servers.append(server.toString());
    }
    // An empty list overrides allowed, so that the page shows its closed view with the reason
    // instead of a choice with nothing to choose. A value that is not a boolean counts as false.
    offer.allowed = change.value(u"allowed").toBool(false) && !offer.servers.isEmpty();
    offer.reason = textValue(change.value(u"reason"), QString());
    offer.broker = textValue(change.value(u"broker"), QString());
    offer.login = textValue(change.value(u"login"), QString());
    offer.server = textValue(change.value(u"server"), QString());
    return offer;
}

QCoro::Task<QJsonObject> readServerChangeOffer(DezApi *api)
{
    // Named before the await: g++ 12 mishandles braced temporaries in an await expression.
    DezQuery query;
    query.insert(QStringLiteral("serverChange"), QStringLiteral("1"));
    auto reading = api->get(kMt5, std::move(query));
    co_return co_await std::move(reading);
}

// Expects the offer the member chose from: its login names the account, and its server goes out as
// previousServer beside the new one. The offer and the name are taken by value, so the coroutine's
// frame owns them.
QCoro::Task<QJsonObject> changeServer(DezApi *api, ServerChangeOffer offer, QString server)
{
    // The gate reads the change's keys in this order.
    OrderedJson body;
    body.insert(QStringLiteral("action"), QStringLiteral("change_server"));
    body.insert(QStringLiteral("login"), offer.login);
    body.insert(QStringLiteral("previousServer"), offer.server);
    body.insert(QStringLiteral("server"), server);
    body.insert(QStringLiteral("confirm"), true);
    DezRequestOptions options;
    options.body = std::move(body);
    auto sending = api->request(QStringLiteral("POST"), kMt5, std::move(options));
    co_return co_await std::move(sending);
}

namespace {
// A change through the store's client that reloads the account slots once it went through.
QCoro::Task<QJsonObject> changeAndReload(QPointer<DezStore> store, ServerChangeOffer offer, QString server,
                                         std::shared_ptr<bool> changed)
{
    // The page can outlast the store, so the pointer is tested before use. The exception travels
    // through the task to use(), which shows it as the page's error.
    if (!store)
        throw StateError(QStringLiteral("This account is no longer open."));
    auto sending = changeServer(store->api(), std::move(offer), std::move(server));
    QJsonObject answer = co_await std::move(sending);
    *changed = true;
    // The flag is already set by now, so the change is on record even when the store is gone. The
    // reload is started without waiting for it, which lets the page report success at once.
    if (store) {
        DezLoadOptions options;
        options.force = true;
        // The slots view shows its own failure; the change itself went through.
        startDetached(store->load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary"), options));
    }
    co_return answer;
}

QCoro::Task<QJsonObject> readWithStore(QPointer<DezStore> store)
{
    if (!store)
        throw StateError(QStringLiteral("This account is no longer open."));
    auto reading = readServerChangeOffer(store->api());
    co_return co_await std::move(reading);
}
} // namespace

// Shows the page on the stack around context and finishes when the pushed page's task does.
// Without a stack or a store it returns a default result at once and shows nothing. Either may
// vanish during the wait, so both are held in QPointers and the raw parameters are not used after
// it.
QCoro::Task<ServerChangeClosed> showChangeServerPage(const QWidget *context, DezStore *store, bool refused)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack || !store)
        co_return ServerChangeClosed{};
    const QPointer<DezStore> held(store);
    const QPointer<DezPageStack> heldStack(stack);
    // Shared by the page's callbacks and this coroutine. Shared ownership keeps the flags valid
    // for a request that finishes after the page has closed and this function has returned.
    auto leftForAccounts = std::make_shared<bool>(false);
    auto changed = std::make_shared<bool>(false);
    PageBuilder builder = [held, heldStack, leftForAccounts, changed, refused]() -> QWidget * {
        const auto close = [heldStack] {
            if (heldStack)
                heldStack->pop();
        };
        return new ChangeServerPage([held] { return readWithStore(held); },
                                    [held, changed](ServerChangeOffer offer, QString server) {
                                        return changeAndReload(held, std::move(offer), std::move(server), changed);
                                    },
                                    [leftForAccounts, close] {
                                        *leftForAccounts = true;
                                        // The flag must be set before the pop, because the pop may
                                        // let the waiting coroutine go on and read it.
                                        close();
                                    },
                                    refused, close);
    };
    DezRoute route = workspacePageRoute(context, std::move(builder));
    auto pushed = stack->push(std::move(route));
    co_await std::move(pushed);
    // The caller opens Trading accounts over its own page, so that it reads again once that closes.
    co_return ServerChangeClosed{*leftForAccounts && heldStack && held, *changed};
}

// One radius for both the account card and the server list: 8 on Windows and macOS, 22 on the
// other platforms.
double changeServerRadius()
{
    const DezPlatform platform = runningPlatform();
    return platform == DezPlatform::windows || platform == DezPlatform::macOS ? 8 : 22;
}

// Builds the fixed frame, a bar with the back button and a centred column, and leaves the column's
// content to rebuild(). The search field is created here once and reused by later rebuilds, so its
// text survives them. The reading starts last, since it calls rebuild() itself and needs m_body in
// place.
ChangeServerPage::ChangeServerPage(ReadOffer readOffer, Change change, std::function<void()> openAccounts, bool refused,
                                   std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_readOffer(std::move(readOffer))
    , m_change(std::move(change))
    , m_openAccounts(std::move(openAccounts))
    , m_refused(refused)
    , m_onBack(std::move(onBack))
    , m_search(new QLineEdit(this))
{
    setObjectName(QStringLiteral("change-server-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 16, 6);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("change-server-back"));
    back->setAutoRaise(true);
    back->setIcon(glyphIcon(kBackGlyph, 20, kBlue, IconFont::material));
    back->setToolTip(QStringLiteral("Back"));
    connect(back, &QToolButton::clicked, this, &ChangeServerPage::leave);
    bar->addWidget(back);
    bar->addWidget(line(QStringLiteral("Change trading server"), TextRole::titleLarge, "change-server-title"), 1);
    outer->addLayout(bar);
    auto *centre = new QHBoxLayout;
    auto *bodyHost = new QWidget;
    bodyHost->setMaximumWidth(560);
    m_body = new QVBoxLayout(bodyHost);
    m_body->setContentsMargins(20, 12, 20, 20);
    centre->addStretch(1);
    centre->addWidget(bodyHost, 100);
    centre->addStretch(1);
    outer->addLayout(centre, 1);

    m_search->setObjectName(QStringLiteral("change-server-search"));
    m_search->setPlaceholderText(QStringLiteral("Find your server"));
    m_search->addAction(glyphIcon(kSearchGlyph, 18, dezThemeOf(this).textColour(), IconFont::material), QLineEdit::LeadingPosition);
    m_search->hide();
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuildList(); });
    rebuild();
    startDetached(read()); // its outcome shows on the page
}

// Both the back arrow and the button of the success view come through here. The counter goes up
// before the callback, so that a reading or change still waiting finds another generation and
// leaves the closing page alone. The request itself is not cancelled.
void ChangeServerPage::leave()
{
    ++m_closedGeneration; // answers after this change nothing
    if (m_onBack)
        m_onBack();
}

// Runs at construction and again from Try again. The outcome is collected in locals, as the page
// may be gone when the answer comes; no member may be touched until self and the generation have
// been checked.
QCoro::Task<> ChangeServerPage::read()
{
    m_loading = true;
    m_error.reset();
    rebuild();
    const quint64 generation = m_closedGeneration;
    QPointer<ChangeServerPage> self(this);
    std::optional<ServerChangeOffer> offer;
    std::optional<QString> failure;
    try {
        // Parsing sits inside the try, so an answer that fromDez rejects ends in the same error
        // view as a request that fails.
        const QJsonObject answer = co_await m_readOffer();
        offer = ServerChangeOffer::fromDez(answer);
    } catch (...) {
        failure = failureSentence(std::current_exception());
    }
    if (!self || generation != m_closedGeneration)
        co_return;
    if (offer) {
        m_offer = offer;
        m_chosen.reset();
    }
    if (failure)
        m_error = failure;
    m_loading = false;
    rebuild();
}

// The m_changing guard, together with the controls that rebuild() disables, keeps a second click
// from sending a second request. A failure leaves m_offer and m_chosen as they were, so the picker
// returns with the error and the same server can be tried again.
QCoro::Task<> ChangeServerPage::use()
{
    if (!m_chosen || !m_offer || m_changing)
        co_return;
    m_changing = true;
    m_error.reset();
    rebuild();
    const quint64 generation = m_closedGeneration;
    // Copied because m_chosen belongs to the page, which may be gone when the success text is
    // composed after the wait.
    const QString server = *m_chosen;
    QPointer<ChangeServerPage> self(this);
    std::optional<QString> done;
    std::optional<QString> failure;
    try {
        const QJsonObject answer = co_await m_change(*m_offer, server);
        done = textValue(answer.value(u"message"),
                         QStringLiteral("Your trading server is now ") + server + u'.');
    } catch (...) {
        failure = failureSentence(std::current_exception());
    }
    if (!self || generation != m_closedGeneration)
        co_return;
    m_done = done;
    m_error = failure;
    m_changing = false;
    rebuild();
}

// Accepts only a name that the list currently shows, so the account's present server and names
// hidden by the search are refused, as is any choice during a change.
void ChangeServerPage::choose(const QString &server)
{
    if (m_changing || !listed().contains(server))
        return;
    m_chosen = server;
    // In place, so the list keeps where the member scrolled it.
    if (m_use && m_listLayout) {
        rebuildList();
        refreshUse();
    } else {
        rebuild();
    }
}

// Applies two filters, the account's present server and the search text. With Alpha-1, Alpha-2 and
// Beta-1 on offer, Alpha-1 in use and " ALPHA " typed, the search becomes "alpha" and only Alpha-2
// is left. The match may sit anywhere in the name, and an empty search drops just the present
// server.
QStringList ChangeServerPage::listed() const
{
    if (!m_offer)
        return {};
    const QString wanted = m_search->text().trimmed().toLower();
    QStringList out;
    for (const QString &server : m_offer->servers) {
        if (server == m_offer->server)
            continue;
        if (!wanted.isEmpty() && !server.toLower().contains(wanted))
            continue;
        out.append(server);
    }
    return out;
}

// Swaps the page's content for the view that fits the state. The search field must leave the old
// content first: a Qt parent deletes its children, and the field has to last as long as the page.
void ChangeServerPage::rebuild()
{
    m_search->setParent(this);
    m_search->hide();
    // Later, not now: the button that asked for the rebuild may sit inside.
    if (m_content) {
        m_content->hide();
        m_body->removeWidget(m_content);
        m_content->deleteLater();
    }
    QWidget *content = nullptr;
    // The order of the tests matters. After a change m_offer is still set and allowed, so m_done
    // has to come first. An offer also wins over m_loading and m_error, which is why a failed
    // change shows in the picker and only a failed reading reaches the last branch.
    if (m_done)
        content = message(kSuccessGlyph, kTeal, QStringLiteral("Server changed"), *m_done,
                          QStringLiteral("Back to your setup"), [this] { leave(); });
    else if (m_offer && m_offer->allowed)
        content = pick();
    else if (m_offer)
        content = closed();
    else if (m_loading) {
        content = new QWidget;
        auto *l = new QVBoxLayout(content);
        auto *busy = new QProgressBar;
        busy->setObjectName(QStringLiteral("change-server-loading"));
        busy->setRange(0, 0);
        busy->setMaximumWidth(160);
        l->addWidget(busy, 0, Qt::AlignHCenter | Qt::AlignTop);
    } else
        content = message(kAlertGlyph, kRed, QStringLiteral("Your servers could not be read"), m_error.value_or(QString()),
                          QStringLiteral("Try again"), [this] { startDetached(read()); });
    m_content = content;
    m_body->addWidget(content);
    content->show();
}

// Shared by the success view and the failed reading. The action may replace this very box while
// its button is still handling the click, which the deferred deletion in rebuild() allows for.
QWidget *ChangeServerPage::message(char32_t glyph, QColor tone, const QString &title, const QString &text,
                                   const QString &label, std::function<void()> action)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("change-server-message"));
    auto *l = new QVBoxLayout(box);
    l->setSpacing(12);
    l->addWidget(icon(glyph, 40, dezTone(this, tone)), 0, Qt::AlignHCenter);
    auto *heading = line(title, TextRole::titleLarge, "change-server-message-title");
    heading->setAlignment(Qt::AlignHCenter);
    l->addWidget(heading);
    auto *body = line(text, TextRole::bodyMedium, "change-server-message-text");
    body->setAlignment(Qt::AlignHCenter);
    l->addWidget(body);
    auto *button = filled(label, "change-server-message-action");
    connect(button, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    l->addWidget(button, 0, Qt::AlignHCenter);
    l->addStretch(1);
    return box;
}

// Reads m_offer without a test, so it may be called only once an offer is held. The refused line
// depends on what the page was constructed with, not on the answer.
QWidget *ChangeServerPage::accountCard() const
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("change-server-account"));
    const double radius = changeServerRadius();
    // The selector names the frame's object, because a plain QFrame rule would also match the
    // labels inside: QLabel derives from QFrame.
    card->setStyleSheet(QStringLiteral("QFrame#change-server-account { border: 1px solid palette(mid); border-radius: %1px; }")
                            .arg(radius));
    auto *row = new QHBoxLayout(card);
    row->addWidget(new FeatureIcon(QStringLiteral("Trading accounts"), kAccountsGlyph, 40, nullptr, IconFont::material), 0,
                   Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(line(m_offer->broker + QStringLiteral(" · #") + m_offer->login, TextStyle{15, 600}, "change-server-account-line"));
    texts->addWidget(line(QStringLiteral("Server now: ") + m_offer->server, TextRole::bodySmall, "change-server-now"));
    if (m_refused)
        texts->addWidget(line(QStringLiteral("The broker refused the sign-in on this server."), TextRole::bodySmall,
                              "change-server-refused", kRed));
    row->addLayout(texts, 1);
    return card;
}

QWidget *ChangeServerPage::closed()
{
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setSpacing(12);
    if (!m_offer->login.isEmpty())
        l->addWidget(accountCard());
    l->addWidget(line(QStringLiteral("The server cannot be changed here now"), TextRole::titleMedium, "change-server-closed"));
    l->addWidget(line(m_offer->reason.isEmpty() ? QStringLiteral("Open Trading accounts to change the account or its server.")
                                                 : m_offer->reason,
                      TextRole::bodyMedium, "change-server-reason"));
    auto *open = filled(QStringLiteral("Open Trading accounts"), "change-server-accounts");
    // The callback that showChangeServerPage supplies notes the wish and closes this page; opening
    // Trading accounts is left to the caller.
    connect(open, &QPushButton::clicked, this, [this] {
        m_leftForAccounts = true;
        if (m_openAccounts)
            m_openAccounts();
    });
    l->addWidget(open, 0, Qt::AlignLeft);
    l->addStretch(1);
    return box;
}

// Needs an allowed offer. Each call builds new widgets and points m_listLayout and m_use at them,
// which has to happen before rebuildList() and refreshUse() fill them. Only the search field is
// carried over from the previous view.
QWidget *ChangeServerPage::pick()
{
    // The list scrolls; the error, the button and the info line stay below it, on the page.
    auto *box = new QWidget;
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    auto *top = new QWidget;
    auto *l = new QVBoxLayout(top);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    l->addWidget(accountCard());
    l->addWidget(line(QStringLiteral("Which server is your account on?"), TextRole::titleMedium));
    l->addWidget(line(QStringLiteral("Your broker shows it on the account’s card. In the MT5 app it is beside the account number in Settings."),
                      TextRole::bodySmall));
    m_search->setParent(box);
    l->addWidget(m_search);
    // Changing a widget's parent hides it, and rebuild() hid the field as well, so it has to be
    // shown explicitly.
    m_search->show();
    auto *list = new QFrame;
    list->setObjectName(QStringLiteral("change-server-list"));
    list->setStyleSheet(QStringLiteral("QFrame#change-server-list { border: 1px solid palette(mid); border-radius: %1px; }")
                            .arg(changeServerRadius()));
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    l->addWidget(list);
    rebuildList();
    auto *link = new QPushButton(QStringLiteral("Not this account? Open Trading accounts"));
    link->setObjectName(QStringLiteral("change-server-accounts"));
    setKitButtonLook(link, KitButtonLook::text);
    link->setEnabled(!m_changing);
    connect(link, &QPushButton::clicked, this, [this] {
        m_leftForAccounts = true;
        if (m_openAccounts)
            m_openAccounts();
    });
    l->addWidget(link, 0, Qt::AlignLeft);
    l->addStretch(1);
    QScrollArea *scroll = transparentScrollArea(top);
    scroll->setObjectName(QStringLiteral("change-server-scroll"));
    outer->addWidget(scroll, 1);
    // The fixed bottom area.
    if (m_error)
        outer->addWidget(line(*m_error, TextRole::bodySmall, "change-server-error", kRed));
    m_use = filled(QString(), "change-server-use");
    refreshUse();
    connect(m_use, &QPushButton::clicked, this, [this] { startDetached(this->use()); });
    outer->addWidget(m_use);
    auto *info = new QHBoxLayout;
    info->addWidget(icon(kInfoGlyph, 16, dezThemeOf(this).textColour()));
    info->addWidget(line(QStringLiteral("Your approval, membership and slot are kept. Then you enter your MT5 password once."),
                         TextRole::bodySmall), 1);
    outer->addLayout(info);
    return box;
}

// Keeps the label and the enabled state in step with the choice: "Choose a server" while nothing
// is chosen, "Use Alpha-2" once that one is picked, "Changing…" while the request runs. The last
// is tested first because m_chosen stays set during a change.
void ChangeServerPage::refreshUse()
{
    if (!m_use)
        return;
    m_use->setText(m_changing ? QStringLiteral("Changing…")
                              : m_chosen ? QStringLiteral("Use ") + *m_chosen : QStringLiteral("Choose a server"));
    m_use->setEnabled(m_chosen && !m_changing);
}

// Replaces just the rows, so typing in the search keeps the field, its cursor and the scroll area.
// The search does not alter m_chosen, so a chosen server that the text hides stays the one the
// button names.
void ChangeServerPage::rebuildList()
{
    if (!m_listLayout)
        return;
    if (m_list) {
        m_list->hide();
        m_listLayout->removeWidget(m_list);
        // A click on a row arrives here through choose(), so that row is still inside its own
        // signal; deleting it at once would destroy the sender while its handler runs.
        m_list->deleteLater();
    }
    m_list = new QWidget;
    auto *rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QStringList servers = listed();
    if (servers.isEmpty())
        rows->addWidget(line(QStringLiteral("No server of ") + m_offer->broker + QStringLiteral(" matches. Check the spelling in MT5."),
                             TextRole::bodyMedium, "change-server-none"));
    for (qsizetype i = 0; i < servers.size(); ++i) {
        if (i > 0) {
            rows->addWidget(new KitDivider(KitInk::text));
        }
        const QString server = servers.at(i);
        const bool chosen = m_chosen == server;
        auto *row = new QPushButton(
            glyphIcon(chosen ? kSuccessGlyph : kMarkerGlyph, 18,
                      chosen ? dezTone(this, kBlue) : dezThemeOf(this).outlineColour(), IconFont::material),
            server);
        row->setObjectName(QStringLiteral("change-server-") + server);
        row->setFlat(true);
        QFont f = row->font();
        f.setWeight(chosen ? QFont::Bold : QFont::Medium);
        row->setFont(f);
        row->setEnabled(!m_changing);
        connect(row, &QPushButton::clicked, this, [this, server] { choose(server); });
        rows->addWidget(row);
    }
    m_listLayout->addWidget(m_list);
    m_list->show();
}

} // namespace dez

#include "moc_change_server_page.cpp"
