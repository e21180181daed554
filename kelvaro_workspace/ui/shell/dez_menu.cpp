/*
 * Builds the panel body of the Dez menu and keeps its live parts current. showDezMenu opens a
 * panel around a new DezMenu, whose constructor reads the store, the activity and the chat once
 * and adds rows according to what it finds. A tap on a row that opens something goes through
 * closeThen, which closes the panel before it runs the callback from DezMenuInputs. Changes in the
 * store arrive at refreshLive, which swaps the fund and sound rows for new ones; the other rows
 * keep what they showed when the menu was built.
 */
#include "kelvaro_workspace/ui/shell/dez_menu.h"

#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_count_badge.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/kit_store.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/liquid_glass.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "kelvaro_workspace/ui/kit/store_kit_adapter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

// soundRows gives the row this name and bringVoiceRowIntoView searches for it, so both must use
// this one constant.
const QString DezMenu::kVoiceRowKey = QStringLiteral("menu-voice");

namespace {

// Private-use code points: they give a picture only in an icon font that defines them, which is
// why menuArrow and menuGlyph pass IconFont::lucide along with the code.
constexpr char32_t kMenuArrowGlyph = 0xE06F;
constexpr char32_t kMenuLockGlyph = 0xE10B;
constexpr char32_t kMenuBellGlyph = 0xE059;

// A tappable row: leading picture, title and subtitle, trailing widget.
class MenuRow : public QAbstractButton {
public:
    // Takes over leading and trailing, so callers may build them without a parent. Either may be
    // null, and an empty subtitle leaves out the second line altogether.
    MenuRow(QWidget *leading, const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(desktopPointer() ? 48 : 56);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(12);
        if (leading) {
            leading->setParent(this);
            row->addWidget(leading);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto *heading = new DezText(title, TextRole::bodyLarge, this);
        heading->setObjectName(QStringLiteral("menu-row-title"));
        texts->addWidget(heading);
        if (!subtitle.isEmpty()) {
            auto *sub = new DezText(subtitle, TextRole::bodySmall, this);
            sub->setObjectName(QStringLiteral("menu-row-subtitle"));
            sub->setMuted(true);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        if (trailing) {
            trailing->setParent(this);
            row->addWidget(trailing);
        }
        // The icons and texts lie on top of the row and would take the press meant for it, so they
        // let mouse events through. Direct children that are buttons are exempt: a trailing
        // checkbox handles its own press instead of handing it to the row.
        for (QWidget *part : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!qobject_cast<QAbstractButton *>(part) && !part->inherits("dez::GlassAppearanceButton")
                && !part->inherits("QCheckBox"))
                part->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    // Invalid by default, which means no fill at rest. A valid colour is painted all the time and
    // takes the place of the hover tint.
    QColor background;

protected:
    // QAbstractButton leaves painting to its subclasses. Only the rounded fill is drawn here; the
    // pictures and texts are child widgets that paint themselves above it.
    void paintEvent(QPaintEvent *) override
    {
        if (!background.isValid() && !underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background.isValid() ? background : withOpacity(dezThemeOf(this).textColour(), 0.04));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// The name is optional and is set only where the arrow has to be found later, as in fundRow.
DezIcon *menuArrow(QWidget *parent, const QString &name = {})
{
    auto *icon = new DezIcon(kMenuArrowGlyph, 18, IconFont::lucide, parent);
    icon->setMuted(true);
    if (!name.isEmpty())
        icon->setObjectName(name);
    return icon;
}

// The fixed 36 by 36 box matches the 36 passed to FeatureIcon in the other rows, so titles start
// at the same x whichever kind of picture leads.
DezIcon *menuGlyph(char32_t code, QWidget *parent)
{
    auto *icon = new DezIcon(code, 20, IconFont::lucide, parent);
    icon->setFixedSize(36, 36);
    return icon;
}

} // namespace

// ---- notifications row

NotificationMenuItem::NotificationMenuItem(std::function<void()> onTap, MemberActivity *activity, QWidget *parent)
    : QAbstractButton(parent)
    , m_empty(activity == nullptr)
{
    // The count is read once, here, and nothing listens to the activity afterwards. The badge text
    // may be shortened while the subtitle keeps the full number: 100 unread gives "99+" and "100
    // unread updates". With 0 the badge text is empty and the subtitle is the general line.
    setObjectName(QStringLiteral("menu-notifications"));
    const int n = activity ? activity->unread() : 0;
    m_unread = std::max(n, 0);
    m_badge = n <= 0 ? QString() : kitCountText(n);
    m_subtitle = n < 1 ? QStringLiteral("Account updates and progress") : QString::number(n) + QStringLiteral(" unread updates");
    setCursor(Qt::PointingHandCursor);
    // Without an activity the row must take no room: the height is fixed at 0 here, sizeHint
    // answers 0 by 0 and paintEvent returns at once.
    if (m_empty) {
        setFixedHeight(0);
        hide();
    }
    connect(this, &QAbstractButton::clicked, this, [onTap] {
        if (onTap)
            onTap();
    });
}

QSize NotificationMenuItem::sizeHint() const
{
    // The hint is needed because this row has no layout or child widgets to derive a size from; it
    // paints everything itself.
    return m_empty ? QSize(0, 0) : QSize(320, desktopPointer() ? 52 : 60);
}

void NotificationMenuItem::paintEvent(QPaintEvent *)
{
    if (m_empty)
        return;
    const DezTheme &theme = dezThemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(theme.textColour(), 0.04));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // The box repeats MenuRow's geometry, an 8 pixel left margin and a 36 pixel picture, so that
    // the painted bell lines up with the icons in the rows below.
    const QRectF bell(8, 0, 36, height());
    paintGlyph(painter, bell, kMenuBellGlyph, 20, theme.textColour());
    if (m_unread > 0) {
        // The badge of the header's bell, over the bell's upper right; a wide count grows toward
        // the bell rather than into the title.
        const QSize size = kitCountBadgeSize(m_unread);
        // The bell spans x 8 to 44 with its centre at 26, so the badge starts at min(28, 54 -
        // width). A badge 20 wide starts at 28; one 30 wide starts at 24 and ends at 54, still
        // left of the title at 56.
        const QPoint at(std::min(int(bell.center().x()) + 2, int(bell.right()) + 10 - size.width()),
                        int(bell.center().y()) - 17);
        paintKitCountBadge(painter, QRect(at, size), m_unread);
    }
    // This comes to 44 + 12 = 56, the same title position MenuRow reaches with margin 8, picture
    // 36 and spacing 12.
    const double x = bell.right() + 12;
    QFont title = theme.text(TextRole::bodyLarge).font();
    QFont sub = theme.text(TextRole::bodySmall).font();
    painter.setFont(title);
    painter.setPen(theme.textColour());
    // Title and subtitle meet around the middle of the row, one aligned to the bottom of its box
    // and the other to the top. The 34 kept free on the right holds the arrow, whose box starts 30
    // from the edge: in a row 320 wide the text ends at 286 and the arrow starts at 290.
    painter.drawText(QRectF(x, 6, width() - x - 34, height() / 2.0 - 4), Qt::AlignLeft | Qt::AlignBottom,
                     QStringLiteral("Notifications"));
    painter.setFont(sub);
    painter.setPen(theme.mutedColour());
    painter.drawText(QRectF(x, height() / 2.0 + 1, width() - x - 34, height() / 2.0 - 6), Qt::AlignLeft | Qt::AlignTop,
                     m_subtitle);
    paintGlyph(painter, QRectF(width() - 30, 0, 22, height()), kMenuArrowGlyph, 18, theme.mutedColour());
}

// ---- the menu

DezMenu::DezMenu(DezMenuInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("dez-menu"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 12, 16, 16);
    m_column->setSpacing(4);
    m_scroll = transparentScrollArea(body, this);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);
    DezStore *store = m_in.store;

    auto *heading = new QHBoxLayout;
    auto *title = new DezText(QStringLiteral("Your Dez"), TextRole::titleLarge, body);
    heading->addWidget(title, 1);
    auto *close = new QToolButton(body);
    close->setObjectName(QStringLiteral("menu-close"));
    close->setAutoRaise(true);
    close->setIcon(glyphIcon(0xE1B2, 18, dezThemeOf(parent).textColour()));
    close->setToolTip(QStringLiteral("Close Dez menu"));
    connect(close, &QToolButton::clicked, this, [this] { closeDezPanel(this, QVariant()); });
    heading->addWidget(close);
    m_column->addLayout(heading);

    // The activity may be destroyed before the row is tapped, so the callbacks hold a QPointer and
    // the inner one tests it again after the panel has closed.
    const QPointer<MemberActivity> activity(m_in.activity);
    if (activity) {
        m_column->addWidget(new NotificationMenuItem(
            [this, activity] {
                closeThen([activity] {
                    if (activity && activity->onOpenInbox)
                        activity->onOpenInbox();
                });
            },
            activity, body));
    }
    // Adds a row with an arrow at the current end of the column, so the order of the calls below
    // is the order on screen. Each row keeps its own copy of the action.
    auto opening = [this, body](const QString &name, const QString &title, char32_t glyph, const QString &subtitle,
                                std::function<void()> action) {
        auto *row = new MenuRow(new FeatureIcon(title, glyph, 36), title, subtitle, menuArrow(nullptr), body);
        row->setObjectName(name);
        connect(row, &QAbstractButton::clicked, this, [this, action] { closeThen(action); });
        m_column->addWidget(row);
    };
    // A preview does not count as membership, even when signedIn is true. The value is settled
    // here once, so the feed, fund and academy rows are not added or removed while the menu is
    // open.
    const bool member = store && store->signedIn() && !store->preview();
    if (m_in.chat && m_in.chat->enabled()) {
        const qint64 unread = m_in.chat->unread();
        // With nothing unread the row gets no trailing widget at all, rather than a count of zero.
        QWidget *count = unread >= 1 ? new ChatCount(unread) : nullptr;
        auto *row = new MenuRow(new FeatureIcon(QStringLiteral("Chats"), 0xE565, 36), QStringLiteral("Chats"), QString(),
                                count, body);
        row->setObjectName(QStringLiteral("chat-menu-entry"));
        connect(row, &QAbstractButton::clicked, this, [this] { closeThen(m_in.openChats); });
        m_column->addWidget(row);
    }
    // The returned action holds its own copy of the navigate callback, because it runs after the
    // panel has closed and should not reach back into the menu's members.
    auto navigate = [this](DezPage page) {
        return [nav = m_in.navigate, page] {
            if (nav)
                nav(page);
        };
    };
    if (member)
        opening(QStringLiteral("feed-menu-entry"), QStringLiteral("Kelvaro Feed"), 0xE116, QStringLiteral("Member discussions"),
                m_in.openFeed);
    opening(QStringLiteral("menu-history"), QStringLiteral("History"), 0xE1F5, QString(), navigate(DezPage::history));
    opening(QStringLiteral("menu-stats"), QStringLiteral("Stats"), 0xE60C, QString(), navigate(DezPage::analytics));
    opening(QStringLiteral("menu-trade-manager"), QStringLiteral("Trade Manager"), 0xE29A, QString(), navigate(DezPage::bots));
    if (member) {
        // Kept in a member so that refreshLive can replace it; for non-members it stays null and
        // refreshLive passes over it.
        m_fund = fundRow();
        m_column->addWidget(m_fund);
        opening(QStringLiteral("academy-menu-entry"), QStringLiteral("Academy"), 0xE234,
                QStringLiteral("Books and videos from Kelvaro"), m_in.openAcademy);
    }
    opening(QStringLiteral("menu-research"), QStringLiteral("Research"), 0xE0D5, QString(), navigate(DezPage::strategy));
    opening(QStringLiteral("menu-journal"), QStringLiteral("Journal"), 0xE596, QString(), navigate(DezPage::journal));
    opening(QStringLiteral("menu-accounts"), QStringLiteral("Trading accounts"), 0xE204, QString(), navigate(DezPage::accounts));
    opening(QStringLiteral("menu-features"), QStringLiteral("All Dez features"), 0xE0FF, QString(), navigate(DezPage::more));
    m_column->addWidget(new KitDivider(KitInk::outline, 1, body));

    auto *updates = new MenuRow(menuGlyph(0xE0B2, nullptr), QStringLiteral("App updates"), QString(), nullptr, body);
    updates->setObjectName(QStringLiteral("menu-updates"));
    connect(updates, &QAbstractButton::clicked, this, [this] { closeThen(m_in.openUpdates); });
    m_column->addWidget(updates);

    const bool dark = store && store->dark();
    // The row names the appearance a tap leads to, not the current one: with a dark store it reads
    // "Light appearance".
    auto *appearance = new MenuRow(menuGlyph(dark ? 0xE178 : 0xE11E, nullptr),
                                   dark ? QStringLiteral("Light appearance") : QStringLiteral("Dark appearance"), QString(),
                                   nullptr, body);
    appearance->setObjectName(QStringLiteral("menu-appearance"));
    connect(appearance, &QAbstractButton::clicked, this, [this] {
        // The theme changes first; then the panel goes.
        if (m_in.store)
            m_in.store->toggleTheme();
        closeDezPanel(this, QVariant());
    });
    m_column->addWidget(appearance);

    m_sounds = soundRows();
    m_column->addWidget(m_sounds);

    // The row itself has no click handler. The trailing control, present only with a store, is
    // exempted by class name in MenuRow and so receives its own mouse events.
    auto *glass = new MenuRow(menuGlyph(0xE412, nullptr), QStringLiteral("Glass appearance"), QString(),
                              store ? new GlassAppearanceButton(new StoreKitAdapter(store, this)) : nullptr, body);
    glass->setObjectName(QStringLiteral("menu-glass"));
    m_column->addWidget(glass);
    // Takes up spare height below the last row, so the rows stay packed at the top of a tall
    // panel.
    m_column->addStretch();

    if (store) {
        // This must be put together exactly as in refreshLive. It records what the rows were just
        // built from, so a later signal that touches none of the three values causes no rebuild.
        m_liveState = QString::number(store->sounds()) + store->soundVoice() + store->fundState();
        connect(store, &DezStore::changed, this, &DezMenu::refreshLive);
    }
}

// Searches all descendants by object name, so it also finds parts inside a row, such as
// "fund-menu-lock" or the "menu-sounds" checkbox. Returns null when nothing has the name.
QWidget *DezMenu::row(const QString &name) const
{
    return findChild<QWidget *>(name);
}

// The action is taken by value: the copy belongs to this call and stays usable whatever closing
// the panel does to the menu and its m_in. An empty action just closes the panel.
void DezMenu::closeThen(std::function<void()> action)
{
    closeDezPanel(this, QVariant());
    if (action)
        action();
}

// Returns a row without a parent; the caller's layout adopts it. It is called from the constructor
// and again from refreshLive, so all state is read afresh from the store.
QWidget *DezMenu::fundRow()
{
    DezStore *store = m_in.store;
    const bool locked = store && store->fundLocked();
    QWidget *trailing = nullptr;
    if (locked) {
        auto *lock = new DezIcon(kMenuLockGlyph, 17, IconFont::lucide);
        lock->setObjectName(QStringLiteral("fund-menu-lock"));
        lock->setMuted(true);
        trailing = lock;
    } else {
        trailing = menuArrow(nullptr, QStringLiteral("fund-menu-open"));
    }
    auto *row = new MenuRow(new LockedFeatureIcon(QStringLiteral("Private fund"), 0xE58F, 36, locked),
                            QStringLiteral("Private fund"), locked ? QStringLiteral("By application") : QString(), trailing,
                            nullptr);
    row->setObjectName(QStringLiteral("fund-menu-entry"));
    // Only a locked row gets the permanent tint; an open one leaves background invalid and shows
    // just the hover fill.
    if (locked)
        row->background = withOpacity(dezThemeOf(this).primary(), 0.05);
    connect(row, &QAbstractButton::clicked, this, [this] { closeThen(m_in.openFund); });
    return row;
}

// Builds the Sounds row and, only while sounds are on, the Voice row under it. Both sit in one box
// so that refreshLive can replace them as a unit when the second one comes or goes.
QWidget *DezMenu::soundRows()
{
    DezStore *store = m_in.store;
    const bool on = store && store->sounds();
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("menu-sound-rows"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *toggle = new QCheckBox;
    toggle->setObjectName(QStringLiteral("menu-sounds"));
    // Set before the toggled signal is connected, so showing the stored value does not write it
    // back to the store.
    toggle->setChecked(on);
    QPointer<DezStore> kept(store);
    QPointer<DezMenu> self(this);
    connect(toggle, &QCheckBox::toggled, this, [kept, self](bool value) {
        if (!kept)
            return;
        // This can run refreshLive before it returns, which replaces the very box that holds this
        // checkbox. The Voice row therefore exists by the time the scroll is requested, and self
        // is tested only afterwards.
        kept->setSounds(value);
        if (value && self)
            self->bringVoiceRowIntoView();
    });
    auto *sounds = new MenuRow(menuGlyph(on ? 0xE1AB : 0xE1AC, nullptr), QStringLiteral("Sounds"),
                               QStringLiteral("A voice for orders filled, trades closed, messages and notifications"), toggle,
                               box);
    // A tap anywhere on the row acts like the checkbox. A tap on the checkbox itself does not
    // reach the row, so the value flips once and not twice.
    connect(sounds, &QAbstractButton::clicked, toggle, &QCheckBox::toggle);
    column->addWidget(sounds);
    // A true value here also means that store is not null, which the segments below rely on when
    // they call soundVoice.
    if (on) {
        auto *choice = new QWidget;
        choice->setObjectName(QStringLiteral("sound-voice"));
        auto *segments = new QHBoxLayout(choice);
        segments->setContentsMargins(0, 0, 0, 0);
        segments->setSpacing(0);
        // A button group is exclusive by default, so checking one language unchecks the other.
        auto *group = new QButtonGroup(choice);
        static const QList<QPair<QString, QString>> voices{{QStringLiteral("en"), QStringLiteral("English")},
                                                           {QStringLiteral("km"), QStringLiteral("ខ្មែរ")}};
        for (const auto &voice : voices) {
            auto *segment = new QPushButton(voice.second, choice);
            // The code does three jobs: it completes the object name, as in "sound-voice-en",
            // decides which segment starts checked, and is the value given to the store.
            segment->setObjectName(QStringLiteral("sound-voice-") + voice.first);
            segment->setCheckable(true);
            segment->setChecked(store->soundVoice() == voice.first);
            group->addButton(segment);
            const QString code = voice.first;
            connect(segment, &QPushButton::clicked, this, [kept, code] {
                if (kept)
                    kept->setSoundVoice(code); // the store ignores the voice already chosen
            });
            segments->addWidget(segment);
        }
        auto *voiceRow = new MenuRow(menuGlyph(0xE0FE, nullptr), QStringLiteral("Voice"), QString(), choice, box);
        voiceRow->setObjectName(kVoiceRowKey);
        column->addWidget(voiceRow);
    }
    return box;
}

void DezMenu::refreshLive()
{
    DezStore *store = m_in.store;
    if (!store)
        return;
    // With sounds on and the English voice the text starts with "1en"; turning sounds off makes it
    // "0en" and choosing Khmer makes it "1km". Any difference rebuilds both blocks, whichever
    // value moved.
    const QString state = QString::number(store->sounds()) + store->soundVoice() + store->fundState();
    if (state == m_liveState)
        return;
    // Stored before the rebuild, so a changed signal raised during it compares equal and returns.
    m_liveState = state;
    // Only the fund row and the sound rows follow the store while the panel is open.
    if (m_fund) {
        QWidget *fresh = fundRow();
        m_column->replaceWidget(m_fund, fresh);
        // Deletion has to wait. When the checkbox started this change, its signal is still being
        // delivered, and deleting the old sound rows at once would destroy the sender in mid-call.
        // Until the event loop deletes them, the old widgets can still be found by name.
        m_fund->deleteLater();
        m_fund = fresh;
    }
    if (m_sounds) {
        QWidget *fresh = soundRows();
        m_column->replaceWidget(m_sounds, fresh);
        m_sounds->deleteLater();
        m_sounds = fresh;
    }
}

void DezMenu::bringVoiceRowIntoView()
{
    QPointer<DezMenu> self(this);
    // Runs from the event loop, after the handler that rebuilt the rows has returned. The menu or
    // the Voice row may be gone by then, so both are looked up again.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        QWidget *voice = self->findChild<QWidget *>(kVoiceRowKey);
        if (!voice)
            return;
        QWidget *body = self->m_scroll->widget();
        // Brings the body to its new height first; otherwise the row's position and the bar's
        // maximum could still describe the content without the Voice row.
        body->adjustSize();
        const int bottom = voice->mapTo(body, QPoint(0, voice->height())).y();
        QScrollBar *bar = self->m_scroll->verticalScrollBar();
        // The lower limit is the current value, so this scrolls only downward. With the row's
        // bottom at 700, a viewport of 400, the bar at 120 and a maximum of 350, the target is
        // 300. A bottom at 450 gives 50, which is raised to 120, and nothing moves.
        const int target = std::clamp(bottom - self->m_scroll->viewport()->height(), bar->value(), bar->maximum());
        if (target == bar->value())
            return;
        if (platformAccessibility().reducedMotion) {
            bar->setValue(target);
            return;
        }
        // No start value is set, so the slide begins at the bar's current position. The menu is
        // its parent, so it cannot outlive the menu.
        auto *slide = new QPropertyAnimation(bar, "value", self);
        slide->setDuration(200);
        slide->setEndValue(target);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QCoro::Task<> showDezMenu(QWidget *context, DezMenuInputs inputs)
{
    // The panel wears the theme of where it opened; a sheet of the menu's own would style every
    // row a second time and measure it with fonts it is about to lose.
    auto showing = showDezPanel(
        [inputs]() -> QWidget * {
            auto *menu = new DezMenu(inputs);
            menu->setMinimumWidth(380);
            return menu;
        },
        context, DezPanelOptions{true, !(desktopPointer() || wideTouchLayout()), false});
    // The coroutine stays suspended here while the panel is open, so awaiting showDezMenu means
    // waiting for the panel to close.
    co_await std::move(showing);
}

} // namespace dez

#include "moc_dez_menu.cpp"
