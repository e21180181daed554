/*
 * Builds one card for each built-in entry whose id also appears in the bots answer, and hands the
 * id of the chosen card to a callback. BotCatalogAccount::read() takes a snapshot of the selected
 * account's records from the store, and cards() takes a new one on each build to work out status,
 * access and button wording. The resource view is given cards() as its builder. arrange() then
 * places the cards by the catalogue's width, after a build and again on resize. refresh() rewrites
 * the account line and starts the first load when the resource is still untouched.
 */
#include "kelvaro_workspace/ui/bots/bot_catalog.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_suite_status.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"

#include <QGridLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr int kGap = 20;
constexpr quint32 kRunningGreen = 0xFF087D74;
constexpr quint32 kTressaneViolet = 0xFF8157C8;
constexpr quint32 kBlue = 0xFF2864ED;
constexpr char32_t kCheckGlyph = 0xE5CA; // material "check"

// Fixed wording for one system. The id is matched against the bots answer, and the card's title
// comes from that answer, so no name is kept here. The note is shown only while the account has no
// suite.
struct CatalogEntry {
    QString id;
    char32_t icon;
    QString kind;
    QString description;
    QStringList steps;
    QStringList features;
    QString note;
};

// Built on first use and shared afterwards. The order here is the order of the cards, whatever
// order the answer uses, and an offered id without an entry here gets no card.
const QList<CatalogEntry> &catalogCatalogEntries()
{
    static const QList<CatalogEntry> entries{
        {QStringLiteral("dar-udada-ziredo"), 0xE8B8, QStringLiteral("MANUAL TRADING & RISK"),
         QStringLiteral("Your entries. Your rules. One server-side engine."),
         {QStringLiteral("Install once"), QStringLiteral("Quick Trade"), QStringLiteral("Risk Manager")},
         {QStringLiteral("Quick Buy / Sell · lots or percentage risk"),
          QStringLiteral("Trailing, break-even and staged partial close"),
          QStringLiteral("Dez-only basket and account protection")},
         QStringLiteral("Install once on your Dez server. Automatic management starts off.")},
        {QStringLiteral("tavio-quick-scalp"), 0xE1B1, QStringLiteral("TRADE MANAGEMENT"),
         QStringLiteral("You choose the entry. TAVIO manages the basket."),
         {QStringLiteral("Your entry"), QStringLiteral("Basket protection"), QStringLiteral("Optional grid")},
         {QStringLiteral("Basket take profit & stop loss"), QStringLiteral("Optional grid limit entries"),
          QStringLiteral("Manual-trade and magic-number filters")},
         QStringLiteral("Optional grid entries can add exposure after your first trade.")},
        {QStringLiteral("tavio-semi-auto"), 0xE922, QStringLiteral("ADAPTIVE TRADE MANAGEMENT"),
         QStringLiteral("Adaptive spacing, signal gates and basket protection."),
         {QStringLiteral("Signal gates"), QStringLiteral("Adaptive grid"), QStringLiteral("Basket protection")},
         {QStringLiteral("Six adaptive grid spacing modes"), QStringLiteral("Basket targets and drawdown controls"),
          QStringLiteral("Cambodia sessions and entry filters")},
         QStringLiteral("Review account access and native readiness before starting.")},
        {QStringLiteral("tressane"), 0xE6E1, QStringLiteral("KELVARO STRATEGY"),
         QStringLiteral("Order-block conviction meets confirmed AX momentum."),
         {QStringLiteral("Order block"), QStringLiteral("AX confirmation"), QStringLiteral("Risk plan")},
         {QStringLiteral("Buyer / seller threshold filters"), QStringLiteral("Accumulated signed AX delta"),
          QStringLiteral("Partial targets & break-even rules")},
         QStringLiteral("Automatic trading needs an account-specific readiness check and your risk review.")},
    };
    return entries;
}

// Gives an empty string when the key is absent or holds anything but a string, so callers can
// treat both cases as "not there".
QString catalogTextOf(const QJsonObject &map, const char *key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

DezText *catalogLine(const QString &value, TextRole role, QWidget *parent, bool muted = false)
{
    auto *shown = new DezText(value, role, parent);
    shown->setMuted(muted);
    return shown;
}
} // namespace

// Fills the snapshot in steps and stops early: a null store leaves every field empty, and an
// account without an id leaves only bots and account set. Stopping there also keeps records that
// lack an accountId from matching, as a missing field and a missing id both read as an empty
// string.
BotCatalogAccount BotCatalogAccount::read(DezStore *store)
{
    BotCatalogAccount a;
    if (!store)
        return a;
    a.bots = store->resource(QStringLiteral("bots"))->data().value_or(QJsonObject());
    a.account = selectedTradingAccount(store);
    const QString id = catalogTextOf(a.account, "id");
    if (id.isEmpty())
        return a;
    for (const QJsonObject &profile : objects(a.bots.value(u"licenses"))) {
        if (catalogTextOf(profile, "accountId") == id)
            a.profiles << profile;
    }
    // The first suite of the account is taken, and later ones for the same account are ignored.
    for (const QJsonObject &suite : objects(a.bots.value(u"suites"))) {
        if (catalogTextOf(suite, "accountId") == id) {
            a.suite = suite;
            break;
        }
    }
    // The account id is part of the key, so progress stored for another account is not picked up.
    // Data held beside an error is left out as well.
    const std::shared_ptr<Resource> tressane = store->resource(QStringLiteral("tressane:") + id);
    if (tressane->data() && !tressane->error())
        a.tressane = *tressane->data();
    return a;
}

// Searches only the profiles that read() already narrowed to the account, so the bot id alone is
// enough. The first match wins.
QJsonObject BotCatalogAccount::profile(const QString &botId) const
{
    for (const QJsonObject &profile : profiles) {
        if (catalogTextOf(profile, "botId") == botId)
            return profile;
    }
    return {};
}

// Searches the whole answer, so both the account and the bot have to match. An empty result has
// neither "allowed" nor "expiresAt", which cards() takes as not refused and without an end date.
QJsonObject BotCatalogAccount::eligibility(const QString &botId) const
{
    const QString id = catalogTextOf(account, "id");
    for (const QJsonObject &entry : objects(bots.value(u"eligibility"))) {
        if (catalogTextOf(entry, "accountId") == id && catalogTextOf(entry, "botId") == botId)
            return entry;
    }
    return {};
}

// Only the manual engine can be available in this way. One ready license of the account is enough,
// whichever bot that license is for.
bool BotCatalogAccount::engineAvailable(const QString &botId) const
{
    if (botId != QLatin1String(kManualEngine))
        return false;
    return std::any_of(profiles.begin(), profiles.end(), [](const QJsonObject &profile) {
        // Comparing with a JSON true is strict: a missing field, the number 1 or the text "true"
        // all count as not ready.
        return object(profile.value(u"manualEngine")).value(u"ready") == QJsonValue(true);
    });
}

bool BotCatalogAccount::installed() const
{
    // Either flag is enough, and an account without a suite counts as not installed.
    return suite && (suite->value(u"installed") == QJsonValue(true) || suite->value(u"ready") == QJsonValue(true));
}

BotCatalog::BotCatalog(DezStore *store, std::function<void(const QString &)> open, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_open(std::move(open))
    , m_resource(std::make_unique<StoreResource>(store, QStringLiteral("bots")))
{
    setObjectName(QStringLiteral("bot-catalog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new Eyebrow(QStringLiteral("Your trading systems"), this));
    column->addWidget(catalogLine(QStringLiteral("Choose your trading system"), TextRole::headlineSmall, this));
    m_accountLine = catalogLine(QString(), TextRole::bodyMedium, this, true);
    m_accountLine->setObjectName(QStringLiteral("bot-catalog-account"));
    column->addWidget(m_accountLine);
    // The reload callback holds the store weakly, so a retry made after the store has gone does
    // nothing.
    QPointer<DezStore> guarded = store;
    m_view = new ResourceView(
        m_resource.get(),
        [guarded] {
            if (guarded) {
                DezLoadOptions options;
                options.force = true;
                // A failed load lives in the resource, which the view shows.
                startDetached(guarded->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), options));
            }
        },
        [this](const QJsonObject &bots) { return cards(bots); }, this);
    column->addWidget(m_view);
    column->addStretch(1);
    // Comes last because refresh() writes to m_accountLine and calls m_view, so both have to exist
    // by now.
    refresh();
}

BotCatalog::~BotCatalog()
{
    // The view counts itself a viewer of the resource until it goes, so it goes first.
    delete m_view;
}

// The limits are inclusive: 759 gives one column, 760 and 1439 give two, and 1440 gives three.
int BotCatalog::columnsFor(int width)
{
    return width >= 1440 ? 3 : width >= 760 ? 2 : 1;
}

void BotCatalog::refresh()
{
    if (!m_store)
        return;
    const std::shared_ptr<Resource> bots = m_store->resource(QStringLiteral("bots"));
    // Data, an error or a load under way each rule out a new load, so a failed load is not
    // repeated by every refresh but waits for a retry.
    if (!bots->data() && !bots->error() && !bots->loading()) {
        QPointer<DezStore> store = m_store;
        // Waits for the next turn of the event loop, so the load does not begin inside the
        // constructor, which calls refresh(). With this object as context the call is dropped if
        // the catalogue goes first; the store can go on its own and is checked separately.
        QTimer::singleShot(0, this, [store] {
            // A failed load lives in the resource, which the view shows.
            if (store)
                startDetached(store->load(QStringLiteral("bots"), QStringLiteral("/api/bots")));
        });
    }
    const QJsonObject account = selectedTradingAccount(m_store);
    // An account without an id counts as none chosen. Login "5012" on server "Demo" gives "#5012 ·
    // Demo" with the reassurance on the line below.
    m_accountLine->setText(catalogTextOf(account, "id").isEmpty()
                               ? QStringLiteral("Choose a trading account to review its setup and access.")
                               : u'#' + textValue(account.value(u"login")) + QStringLiteral(" · ")
                                   + textValue(account.value(u"server"))
                                   + QStringLiteral("\nSettings, access and progress stay with this account."));
    m_view->refresh();
}

QWidget *BotCatalog::cards(const QJsonObject &bots)
{
    BotCatalogAccount a = BotCatalogAccount::read(m_store);
    // The answer passed in replaces the one read from the store, so eligibility and offers come
    // from the same object. Profiles and suite were already picked out by read().
    a.bots = bots;
    QSet<QString> offered;
    QHash<QString, QJsonObject> offers;
    // When the answer repeats an id, the last record supplies the name, because insert() replaces
    // the earlier one.
    for (const QJsonObject &bot : objects(bots.value(u"bots"))) {
        offered.insert(catalogTextOf(bot, "id"));
        offers.insert(catalogTextOf(bot, "id"), bot);
    }
    auto *box = new QWidget;
    m_grid = new QGridLayout(box);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(kGap);
    m_grid->setVerticalSpacing(kGap);
    // The list holds plain pointers to the cards of the previous build, which must not be placed
    // in the new grid.
    m_cards.clear();
    for (const CatalogEntry &entry : catalogCatalogEntries()) {
        if (!offered.contains(entry.id))
            continue;
        const QJsonObject profile = a.profile(entry.id);
        const QJsonObject eligibility = a.eligibility(entry.id);
        const bool tressane = entry.id == QLatin1String(kTressane);
        QString status;
        // The first case that fits decides the status. A suite outranks everything, then come
        // Tressane's fixed wording, a ready manual engine and the lack of a license; only then
        // does the license's own status count.
        if (a.suite) {
            status = suiteModuleStatus(*a.suite, entry.id, a.tressane);
        } else if (tressane) {
            status = QStringLiteral("Account-specific setup");
        } else if (a.engineAvailable(entry.id)) {
            status = QStringLiteral("Engine available");
        } else if (profile.isEmpty()) {
            // Only an explicit false refuses access. Without an eligibility record the value is
            // undefined, and the card says "Ready to review".
            status = eligibility.value(u"allowed") == QJsonValue(false)
                ? textValue(eligibility.value(u"reason"), QStringLiteral("Review account access"))
                : QStringLiteral("Ready to review");
        } else {
            status = botDisplayStatus(profile);
        }
        // Green depends on the exact word "Running"; any other status takes the system's own
        // colour. The icon below keeps that colour even while the bot runs.
        const QColor accent = QColor::fromRgba(status == u"Running" ? kRunningGreen : tressane ? kTressaneViolet : kBlue);

        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *top = new QHBoxLayout;
        auto *icon = new DezIcon(entry.icon, 26, IconFont::material, body);
        icon->setColour(QColor::fromRgba(tressane ? kTressaneViolet : kBlue), true);
        top->addWidget(icon);
        top->addStretch(1);
        auto *tag = new Pill(status, accent, 0, body);
        tag->setObjectName(QStringLiteral("bot-catalog-status"));
        top->addWidget(tag);
        column->addLayout(top);
        column->addWidget(new Eyebrow(entry.kind, body));
        column->addWidget(catalogLine(textValue(offers.value(entry.id).value(u"name")), TextRole::titleLarge, body));
        column->addWidget(catalogLine(entry.description, TextRole::bodyMedium, body, true));
        // Counting starts at 0, so the three steps read 01, 02 and 03. The zero is part of the
        // text, so this numbering suits up to nine steps.
        for (qsizetype i = 0; i < entry.steps.size(); ++i)
            column->addWidget(catalogLine(QStringLiteral("0%1  ").arg(i + 1) + entry.steps.at(i), TextRole::labelLarge, body));
        column->addWidget(new Eyebrow(QStringLiteral("What it does"), body));
        for (const QString &feature : entry.features) {
            auto *row = new QHBoxLayout;
            auto *check = new DezIcon(kCheckGlyph, 16, IconFont::material, body);
            check->setColour(QColor::fromRgba(kRunningGreen), true);
            row->addWidget(check, 0, Qt::AlignTop);
            row->addWidget(catalogLine(feature, TextRole::bodySmall, body), 1);
            column->addLayout(row);
        }
        // Without a number here the line falls back to general wording instead of a date.
        const std::optional<double> expires = number(eligibility.value(u"expiresAt"));
        column->addWidget(catalogLine(expires ? QStringLiteral("Access until ") + cambodiaStamp(cambodiaFromMillis(*expires))
                                       : QStringLiteral("Account-specific setup and access"),
                               TextRole::bodySmall, body, true));
        column->addWidget(catalogLine(a.suite ? QStringLiteral("Module installed. Your settings stay with this account. "
                                                        "Switching requires no reinstall and starts paused.")
                                       : entry.note,
                               TextRole::bodySmall, body, true));
        // The order matters: a license for the manual engine gives "Open Bot workspace", and "Set
        // up trading engine" appears only while there is none.
        const QString label = tressane ? QStringLiteral("Review account setup")
            : !profile.isEmpty()       ? QStringLiteral("Open Bot workspace")
            : entry.id == QLatin1String(kManualEngine) ? QStringLiteral("Set up trading engine")
                                                       : QStringLiteral("Review account setup");
        auto *button = new QPushButton(label, body);
        button->setObjectName(QStringLiteral("desktop-bot-select-") + entry.id);
        // The click comes long after this pass of the loop, so the handler keeps its own copy of
        // the id.
        const QString id = entry.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
            if (m_open)
                m_open(id);
        });
        column->addStretch(1);
        column->addWidget(button, 0, Qt::AlignLeft);
        auto *card = new GlassCard(body);
        card->setObjectName(QStringLiteral("bot-catalog-card-") + entry.id);
        // The card is only listed here. Adding it to the grid in arrange() makes the box its
        // parent.
        m_cards << card;
    }
    // columnsFor() never returns zero, so arrange() cannot leave early and places the new cards
    // even when the width is unchanged.
    m_columns = 0;
    arrange();
    return box;
}

// Fills the grid row by row. Nothing moves while the column count stays the same, so most resize
// steps cost only a comparison.
void BotCatalog::arrange()
{
    if (!m_grid)
        return;
    const int columns = columnsFor(width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Takes the cards out of their old cells without deleting them.
    for (QWidget *card : m_cards)
        m_grid->removeWidget(card);
    // All three columns are set each time, so one that falls out of use gives up its share of the
    // width: going from three columns to two sets the stretches to 1, 1 and 0.
    for (int c = 0; c < 3; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    // With three columns the card at index 4 goes to row 1, column 1.
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards.at(i), int(i / columns), int(i % columns));
}

void BotCatalog::resizeEvent(QResizeEvent *event)
{
    // The widget already has its new size when this event arrives, so arrange() can rely on
    // width().
    QWidget::resizeEvent(event);
    arrange();
}

} // namespace dez

#include "moc_bot_catalog.cpp"
