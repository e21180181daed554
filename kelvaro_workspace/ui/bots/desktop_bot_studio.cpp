/*
 * Switches one widget between a full catalogue page and a workspace page with a side list, as the
 * store directs. The constructor, store notices and a resize across the width limit all lead to
 * refresh(), which keeps the current page while it is still the right kind and replaces it
 * otherwise. On the workspace page buildSide() makes the side's widgets, then fillSide() writes
 * their texts and states, pairing rows with the answer's bots by index. Clicks take the opposite
 * path: they tell the store, and its notice comes back through refresh().
 */
#include "kelvaro_workspace/ui/bots/desktop_bot_studio.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/bot_suite_status.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/bot_catalog.h"
#include "kelvaro_workspace/ui/bots/bot_glyphs.h"
#include "kelvaro_workspace/ui/bots/hosted_bot_page.h"
#include "kelvaro_workspace/ui/bots/strategy_bot_library.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr char32_t kCheckGlyph = 0xE5CA; // material "check"
constexpr char32_t kArrowGlyph = 0xE5CC; // material "chevron_right"

// With a suite installed, fillSide() counts the offered bots found in this list. An offered bot
// that is not in it still gets a row but adds nothing to the count.
const QStringList &studioModuleIds()
{
    static const QStringList ids{QLatin1String(kManualEngine), QLatin1String(kQuickScalp), QLatin1String(kSemiAuto),
                                 QLatin1String(kTressane)};
    return ids;
}

// A missing or non-string value becomes an empty string instead of being skipped, so the id list
// built in refresh() keeps one entry per bot and the rows stay aligned with the answer.
QString studioTextOf(const QJsonObject &map, QStringView key)
{
    const QJsonValue v = map.value(key);
    return v.isString() ? v.toString() : QString();
}
} // namespace

// With a null store nothing is connected and refresh() returns at once, so the widget stays empty.
// Otherwise the first page is built here, without waiting for a notice.
DesktopBotStudio::DesktopBotStudio(DezStore *store, bool active, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_active(active)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("desktop-bot-studio"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    QPointer self(this);
    if (m_store) {
        connect(m_store, &DezStore::changed, this, [self] {
            if (self)
                self->refresh();
        });
    }
    refresh();
}

// While the catalogue is shown there is no workspace to tell; the value is kept and handed to the
// next HostedBotPage when refresh() makes one.
void DesktopBotStudio::setActive(bool active)
{
    m_active = active;
    if (m_workspace)
        m_workspace->setActive(active);
}

void DesktopBotStudio::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool sideBySide = width() >= kSideBySideWidth;
    // Only crossing the limit matters: 1200 to 1000 does nothing, 1200 to 900 folds the side. The
    // catalogue page has no side, so there the new value is just recorded.
    if (sideBySide != m_sideBySide && m_workspace) {
        m_sideBySide = sideBySide;
        refresh();
    }
    m_sideBySide = sideBySide;
}

int DesktopBotStudio::placedWidth() const
{
    // Before its first size, the width of the nearest slot around it that has one (a held page is
    // made in the shell's stack before the stack lays it out): the side is then made once, for the
    // width it will have, not first for a default size and again when laid out.
    const QWidget *sized = this;
    // Stops at the first widget given a size, at a window, or where there is no parent. An unsized
    // studio inside a 1200 wide slot thus yields 1200, which is at least 980, so its side is built
    // beside the workspace.
    while (!sized->testAttribute(Qt::WA_Resized) && !sized->isWindow() && sized->parentWidget())
        sized = sized->parentWidget();
    // An ancestor's own margins are left out, as the studio cannot spread over them.
    return sized == this ? width() : sized->contentsRect().width();
}

void DesktopBotStudio::refresh()
{
    if (!m_store)
        return;
    m_sideBySide = placedWidth() >= kSideBySideWidth;
    if (m_store->showsBotCatalog()) {
        // A set m_catalog means the catalogue page is already up, so it is updated in place and no
        // widget is replaced.
        if (m_catalog) {
            m_catalog->refresh();
            return;
        }
        if (m_page) {
            // The click that led here may come from a button inside this page, so deletion is
            // deferred until control is back in the event loop. Hiding it first frees its room in
            // the layout for the new page meanwhile.
            m_page->hide();
            m_page->deleteLater();
        }
        // These point into the page about to be deleted and must not outlive it. m_sideIds may
        // keep its old value, because a null m_side alone forces a new side, and m_sideSlot is
        // assigned again before its next use.
        m_workspace = nullptr;
        m_side = nullptr;
        m_count = nullptr;
        m_rows.clear();
        m_library = nullptr;
        m_fold = nullptr;
        QPointer<DezStore> store = m_store;
        // Made in their places from the start: a page moved in once made is styled all over again.
        auto *scroll = transparentScrollArea(nullptr, this);
        auto *padded = new QWidget(scroll->viewport());
        auto *column = new QVBoxLayout(padded);
        column->setContentsMargins(28, 24, 28, 24);
        m_catalog = new BotCatalog(m_store, [store](const QString &id) {
            if (store)
                store->selectBot(id);
        }, padded);
        column->addWidget(m_catalog);
        scroll->setWidget(padded);
        // Must follow setWidget(), which turns background filling on for the widget it takes.
        padded->setAutoFillBackground(false);
        m_page = scroll;
        m_layout->addWidget(m_page);
        return;
    }
    // Once made, the workspace page stays while the user moves from module to module; a new one is
    // needed only after the catalogue has replaced it.
    if (!m_workspace) {
        if (m_page) {
            m_page->hide();
            m_page->deleteLater();
        }
        m_catalog = nullptr;
        m_page = new QWidget(this);
        auto *row = new QBoxLayout(QBoxLayout::LeftToRight, m_page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        m_sideSlot = new QWidget(m_page);
        auto *slot = new QVBoxLayout(m_sideSlot);
        slot->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_sideSlot);
        m_workspace = new HostedBotPage(m_store, m_active, m_page);
        row->addWidget(m_workspace, 1);
        m_layout->addWidget(m_page);
    }
    // The cast holds because m_workspace is set only together with a page laid out by a
    // QBoxLayout, and is cleared when the catalogue takes over.
    auto *row = static_cast<QBoxLayout *>(m_page->layout());
    // Turning the existing layout keeps the workspace widget through a resize; only the side is
    // rebuilt for the new arrangement.
    row->setDirection(m_sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    QStringList ids;
    for (const QJsonObject &bot : objects(BotCatalogAccount::read(m_store).bots.value(u"bots")))
        ids << studioTextOf(bot, u"id");
    // The lists are compared in order, so the same modules in another order also rebuild the side.
    // m_sideBeside holds the arrangement the present side was built for, while m_sideBySide holds
    // the one wanted now.
    if (!m_side || ids != m_sideIds || m_sideBySide != m_sideBeside) {
        if (m_side) {
            m_side->hide();
            m_side->deleteLater();
        }
        m_side = buildSide(ids, m_sideSlot);
        m_sideIds = ids;
        m_sideBeside = m_sideBySide;
        m_sideSlot->layout()->addWidget(m_side);
    }
    fillSide();
}

// Returns the widget that becomes m_side: the scroll area itself when beside, or a holder with the
// fold button above the scroll area when narrow. It also repoints m_count, m_rows, m_library and
// m_fold to the new widgets, so fillSide() never writes to the side being discarded.
QWidget *DesktopBotStudio::buildSide(const QStringList &ids, QWidget *slot)
{
    // Beside the workspace the catalogue scrolls; narrow, it folds into one line above it.
    QWidget *folded = nullptr;
    m_fold = nullptr;
    if (!m_sideBySide) {
        folded = new QWidget(slot);
        m_fold = new QToolButton(folded);
        m_fold->setObjectName(QStringLiteral("desktop-bot-fold"));
        m_fold->setCheckable(true);
        // Set before toggled is connected, so restoring the state runs no handler; the scroll
        // area's visibility is set separately below.
        m_fold->setChecked(m_foldOpen);
        m_fold->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QScrollArea *scroll = transparentScrollArea(nullptr, folded ? folded : slot);
    auto *side = new QWidget(scroll->viewport());
    side->setObjectName(QStringLiteral("desktop-bot-side"));
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // Set while empty: setWidget measures the side's size hint, which filled and not styled yet
    // would lay it all out once more before it is shown.
    scroll->setWidget(side);
    QPointer<DezStore> store = m_store;
    auto *all = new QPushButton(QStringLiteral("All Bots"), side);
    all->setObjectName(QStringLiteral("desktop-bot-all"));
    connect(all, &QPushButton::clicked, side, [store] {
        if (store)
            store->showBotCatalog();
    });
    column->addWidget(all, 0, Qt::AlignLeft);
    column->addWidget(new Eyebrow(QStringLiteral("Kelvaro systems"), side));
    column->addWidget(new DezText(QStringLiteral("Choose a Bot"), TextRole::titleMedium, side));
    m_count = new DezText(QString(), TextRole::bodySmall, side);
    m_count->setObjectName(QStringLiteral("desktop-bot-count"));
    m_count->setMuted(true);
    column->addWidget(m_count);
    m_rows.clear();
    for (const QString &id : ids) {
        auto *button = new QToolButton(side);
        button->setObjectName(QStringLiteral("desktop-bot-select-") + id);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setLayoutDirection(Qt::RightToLeft); // the mark stands at the row's end
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, side, [store, id] {
            if (store)
                store->selectBot(id);
        });
        column->addWidget(button);
        // Kept in the order of ids, since fillSide() finds a bot's row by its index.
        m_rows << button;
    }
    column->addWidget(new KitDivider(KitInk::text, 3, side));
    m_library = new StrategyBotLibrary(m_store, true, side);
    column->addWidget(m_library);
    column->addStretch(1);

    side->setAutoFillBackground(false); // see-through, as the scroll's own content
    if (!folded) {
        scroll->setFixedWidth(kSideWidth);
        return scroll;
    }
    auto *stack = new QVBoxLayout(folded);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_fold);
    scroll->setFixedHeight(kFoldedHeight);
    scroll->setVisible(m_foldOpen);
    stack->addWidget(scroll);
    QPointer self(this);
    // The fold state is stored in the studio, so a side rebuilt later opens as the user left it.
    // The raw scroll pointer is good for as long as the connection, as both belong to folded.
    connect(m_fold, &QToolButton::toggled, folded, [self, scroll](bool open) {
        if (self)
            self->m_foldOpen = open;
        scroll->setVisible(open);
    });
    return folded;
}

void DesktopBotStudio::fillSide()
{
    const BotCatalogAccount a = BotCatalogAccount::read(m_store);
    const QString shown = m_store->shownBot();
    const QList<QJsonObject> offered = objects(a.bots.value(u"bots"));
    // With a suite, the offered modules known to studioModuleIds() are counted: three known ones
    // and one unknown give 3. Without a suite it is the number of profiles.
    const qsizetype count = a.installed()
        ? std::count_if(offered.begin(), offered.end(),
                        [](const QJsonObject &bot) { return studioModuleIds().contains(studioTextOf(bot, u"id")); })
        : a.profiles.size();
    const QString login = studioTextOf(a.account, u"login");
    m_count->setText(u'#' + (login.isEmpty() ? QStringLiteral("Select account") : login) + QStringLiteral(" · ")
                     + QString::number(count) + QStringLiteral(" installed"));
    // The rows were made for these modules, one for each in the answer's order.
    for (qsizetype i = 0; i < offered.size() && i < m_rows.size(); ++i) {
        const QJsonObject &bot = offered.at(i);
        const QString id = studioTextOf(bot, u"id");
        const QJsonObject profile = a.profile(id);
        const QJsonObject eligibility = a.eligibility(id);
        // A refused eligibility does not disable a released bot. An unreleased one needs an
        // explicit allowance, the kTressane id or an installed suite; a missing field does not
        // equal true.
        const bool choosable = bot.value(u"released") == QJsonValue(true) || id == QLatin1String(kTressane)
            || eligibility.value(u"allowed") == QJsonValue(true) || a.installed();
        QString status;
        // The first match wins, so the suite's state hides any profile. The refusal reason is
        // reached only by a bot that cannot be chosen.
        if (a.installed())
            status = suiteModuleStatus(*a.suite, id, a.tressane);
        else if (a.engineAvailable(id))
            status = QStringLiteral("Manual engine available");
        else if (!profile.isEmpty())
            status = botDisplayStatus(profile);
        else if (id == QLatin1String(kTressane))
            status = QStringLiteral("Review account setup");
        else if (choosable)
            status = QStringLiteral("Not installed");
        else
            status = textValue(eligibility.value(u"reason"), QStringLiteral("Unavailable for this account"));
        QToolButton *button = m_rows.at(i);
        const QString name = textValue(bot.value(u"name"));
        button->setText(name + u'\n' + status);
        // Setting a tooltip sends an event even if the text is the same, so an unchanged one is
        // left alone.
        if (button->toolTip() != name)
            button->setToolTip(name);
        setButtonGlyph(button, id == shown ? kCheckGlyph : kArrowGlyph);
        // The mark follows the module shown in the workspace, which may differ from the one the
        // suite has selected.
        button->setChecked(id == shown);
        button->setAutoRaise(id != shown);
        button->setEnabled(choosable);
    }
    m_library->setProperty("key", QString(QStringLiteral("desktop-strategy-catalog:") + studioTextOf(a.account, u"id")));
    // There is a fold button only in the narrow arrangement; buildSide() leaves m_fold null
    // otherwise.
    if (m_fold)
        m_fold->setText(QStringLiteral("Bot catalog · ") + botTitle(shown));
}

} // namespace dez

#include "moc_desktop_bot_studio.cpp"
