/*
 * Builds the parts of the shop dialog as fresh widget trees from the dialog's current state: the
 * top with notice, preview, unpaid payment and tabs, the list of cards, and the basket bar. The
 * list runs from listBlock() through grid() to one card for each item or set. The widgets keep no
 * shop state of their own; their callbacks call methods of the dialog or change its members and
 * then redraw. A non-empty m_busy takes the action away from the buttons that must not start a
 * second request. Callbacks outlive the function that made them, so they reach the dialog through
 * a QPointer and carry copies of what they need.
 */
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"


#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_skin.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/shop/feed_shop_parts.h"
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"

#include <QCoroSignal>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

// Gives the stable part of a chip's object name, not the text on it. The switch has no default, so
// a compiler can warn when a new tab is left out; set falls through to the return at the end.
QString tabName(FeedShopDialog::Tab tab)
{
    switch (tab) {
    case FeedShopDialog::Tab::frame:
        return QStringLiteral("frame");
    case FeedShopDialog::Tab::tag:
        return QStringLiteral("tag");
    case FeedShopDialog::Tab::skin:
        return QStringLiteral("skin");
    case FeedShopDialog::Tab::set:
        break;
    }
    return QStringLiteral("set");
}

QString tabLabel(FeedShopDialog::Tab tab)
{
    switch (tab) {
    case FeedShopDialog::Tab::frame:
        return QStringLiteral("Frames");
    case FeedShopDialog::Tab::tag:
        return QStringLiteral("Tags");
    case FeedShopDialog::Tab::skin:
        return QStringLiteral("Post skins");
    case FeedShopDialog::Tab::set:
        break;
    }
    return QStringLiteral("Sets");
}

// Empty for the sets tab, since a set has no single kind. A caller has to deal with that tab
// before it takes the value.
std::optional<FeedDecorKind> tabKind(FeedShopDialog::Tab tab)
{
    switch (tab) {
    case FeedShopDialog::Tab::frame:
        return FeedDecorKind::frame;
    case FeedShopDialog::Tab::tag:
        return FeedDecorKind::tag;
    case FeedShopDialog::Tab::skin:
        return FeedDecorKind::skin;
    case FeedShopDialog::Tab::set:
        break;
    }
    return std::nullopt;
}

} // namespace

// Stacks the blocks in a fixed order: notice, preview, way back from a trial, unpaid payment,
// payment warning, tabs. Until the shop is loaded it ends early, with the notice or, without one,
// the opening line.
QWidget *FeedShopDialog::topBlock()
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Turns null when the dialog is destroyed, so each callback tests it before touching a member.
    const QPointer<FeedShopDialog> self(this);
    if (!m_notice.isEmpty()) {
        QList<QWidget *> parts{shopWords(m_notice, QStringLiteral("shop-notice-text"))};
        if (m_retry)
            parts.append(shopLink(QStringLiteral("Try again"), QStringLiteral("shop-retry"), [self] {
                if (!self)
                    return;
                // Cleared and drawn before the new read starts. With no shop loaded yet, an empty
                // notice brings back "Opening the shop…", so the member sees that the retry has
                // begun.
                self->m_notice.clear();
                self->m_retry = false;
                self->redraw();
                self->read();
            }));
        // The first value of toWear() is the number of bought pieces that can be put on. It is
        // asked for only with a shop loaded; otherwise 0 keeps the button away.
        const int count = m_shop ? toWear().first : 0;
        if (count > 0) {
            // While a request runs the button is built with an empty function, so a click cannot
            // start a second one.
            auto *wearNow = new ShopButton(count == 1 ? QStringLiteral("Wear it now") : QStringLiteral("Wear them now"),
                                           QStringLiteral("shop-wear-bought"),
                                           m_busy.isEmpty() ? std::function<void()>([self] {
                                               if (self)
                                                   self->wearBought();
                                           })
                                                            : std::function<void()>(),
                                           ShopPress::primary);
            parts.append(wearNow);
        }
        QWidget *banner = shopBanner(withOpacity(dezTone(this, QColor::fromRgba(kShopAccent)), 0.12), parts,
                                     QStringLiteral("shop-notice"));
        // findChild() looks below the banner and not at the banner itself, so shopBanner() has to
        // put this name on an inner widget; otherwise the pointer is null and the next line fails.
        QWidget *region = banner->findChild<QWidget *>(QStringLiteral("shop-notice"));
        region->setAccessibleDescription(QStringLiteral("live"));
        region->setAccessibleName(m_notice);
        column->addWidget(banner);
        // A live region: each new sentence is read out once, not at every redraw.
        if (m_notice != m_announced) {
            m_announced = m_notice;
            kitAnnounce(region);
        }
    } else {
        // Forgetting the last sentence lets the same one be read out again if it returns after the
        // notice was gone.
        m_announced.clear();
    }
    if (!m_shop) {
        // With a notice present the opening line is left out, so a failed read does not look as if
        // it were still going on.
        if (m_notice.isEmpty())
            column->addWidget(shopMuted(QStringLiteral("Opening the shop…"), 13, QStringLiteral("shop-opening")));
        return block;
    }
    // 640 is the width below which the layout is narrow. listBlock() and basketBar() use the same
    // limit, so change it in all three.
    column->addWidget(preview(width() < 640));
    // Present only while something is tried on; the button returns the preview to what is really
    // worn.
    if (!m_tried.isEmpty()) {
        column->addSpacing(6);
        auto *row = new QHBoxLayout;
        auto *untryButton = new ShopButton(QStringLiteral("Back to what you wear now"), QStringLiteral("shop-untry"),
                                           [self] {
                                               if (self)
                                                   self->untry();
                                           },
                                           ShopPress::plain);
        row->addWidget(untryButton);
        row->addStretch();
        column->addLayout(row);
        column->addSpacing(10);
    } else {
        column->addSpacing(10);
    }
    if (m_shop->open) {
        // A reference into m_shop, good while this block is built. The callback below captures it
        // by value and so keeps its own copy of the payment, which stays usable if m_shop is
        // replaced.
        const FeedShopPayment &open = *m_shop->open;
        const QString what = open.items.size() == 1 ? QStringLiteral("one decoration")
                                                    : QString::number(open.items.size()) + QStringLiteral(" decorations");
        QList<QWidget *> parts{shopWords(QStringLiteral("You have an unpaid payment of ") + feedShopMoney(open.amountCents)
                                             + QStringLiteral(" for ") + what + u'.',
                                         QStringLiteral("shop-open-payment-text"))};
        // The link needs a payment that is still pending and for which sheet() yields something to
        // show. In other cases the banner tells of the amount without offering a QR.
        if (open.state == u"pending" && sheet(open, open.amountCents)) {
            parts.append(shopLink(QStringLiteral("Show the QR"), QStringLiteral("shop-show-qr"), [self, open] {
                if (self)
                    self->openPayment(open);
            }));
        }
        column->addWidget(shopBanner(withOpacity(QColor::fromRgba(kShopOrange), 0.16), parts, QStringLiteral("shop-open-payment")));
    }
    // The same flag takes the action from Continue and Pay in the basket bar; this line tells the
    // member why.
    if (!m_shop->canPay) {
        column->addWidget(shopMuted(QStringLiteral("Payments are not available right now. Nothing is charged; try again later."),
                                    12.5, QStringLiteral("shop-cannot-pay")));
        column->addSpacing(10);
    }
    column->addWidget(tabRow());
    column->addSpacing(12);
    return block;
}

// Draws the member's name, picture and post as they would look with the tried pieces. The panel is
// returned bare or, when a skin is shown, wrapped in it.
QWidget *FeedShopDialog::preview(bool narrow)
{
    const std::optional<FeedLook> skin = shownLook(FeedDecorKind::skin);
    // A class inside a function cannot carry Q_OBJECT. This one needs none, as it only overrides
    // painting.
    class Panel : public QWidget {
    public:
        explicit Panel(bool skinned)
            : m_skinned(skinned)
        {
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // Under a skin the panel fills itself with the plain surface and draws no outline;
            // without one it draws its own line and a soft fill.
            if (m_skinned) {
                p.setPen(Qt::NoPen);
                p.setBrush(dezThemeOf(this).surface());
            } else {
                p.setPen(QPen(shopLine(this), 2));
                p.setBrush(shopSoft(this));
            }
            // A pen of width 2 is centred on the path, so half of it falls outside. Drawing one
            // pixel further in keeps the whole line within the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
        }

    private:
        bool m_skinned;
    };
    auto *panel = new Panel(bool(skin));
    // The 16 is also the corner radius in paintEvent() and the last argument of FeedDecorSkin
    // below; keep the three equal.
    FeedDecorSkin::inside(skin, 16, panel);
    auto *row = new QHBoxLayout(panel);
    if (narrow)
        row->setContentsMargins(26, 22, 14, 22);
    else
        row->setContentsMargins(38, 30, 22, 30);
    row->setSpacing(0);
    row->addWidget(face(shownLook(FeedDecorKind::frame), narrow ? 52 : 64), 0, Qt::AlignVCenter);
    row->addSpacing(narrow ? 24 : 34);
    auto *words = new QVBoxLayout;
    words->setSpacing(4);
    QList<QWidget *> line;
    auto *name = new DezText(m_alias, TextStyle{15, 700});
    name->setObjectName(QStringLiteral("shop-preview-name"));
    // A long alias is shortened, while the caption below may wrap to more lines.
    name->setFit(DezText::Fit::elide);
    setFeedTone(name, FeedTone::ink);
    line.append(name);
    if (m_ownerFlag)
        line.append(new FeedOwnerBadge);
    for (const FeedLook &tag : shownTags()) {
        auto *view = new FeedDecorTag(tag, false);
        view->setObjectName(QStringLiteral("shop-preview-tag"));
        line.append(view);
    }
    // Name, badge and tags share a row that wraps, so several tags go on to a new line instead of
    // widening the panel.
    words->addWidget(kitWrapRow(line, 8, 4));
    auto *caption = new DezText(QStringLiteral("This is how your name, your picture and your posts look in the Feed."),
                                TextStyle{12, 400, 0, 1.35});
    caption->setFit(DezText::Fit::wrap);
    setFeedTone(caption, FeedTone::muted);
    words->addWidget(caption);
    row->addLayout(words, 1);
    QWidget *view = skin ? static_cast<QWidget *>(new FeedDecorSkin(skin, panel, 16)) : panel;
    // Set on the outermost widget, so the name finds the whole preview with a skin and without.
    view->setObjectName(QStringLiteral("shop-preview"));
    return view;
}

// Puts the chips in an area that scrolls sideways, so all tabs can still be reached when the
// dialog is narrower than the row.
QWidget *FeedShopDialog::tabRow()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("shop-tabs"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    const QPointer<FeedShopDialog> self(this);
    const Tab chosen = currentTab();
    const QColor accent = dezTone(this, QColor::fromRgba(kShopAccent));
    for (const Tab tab : tabs()) {
        auto *chip = new QPushButton(tabLabel(tab));
        chip->setObjectName(QStringLiteral("shop-tab-") + tabName(tab));
        chip->setCheckable(true);
        // No button group ties the chips together. Which one is checked is decided here from
        // currentTab(), each time the row is built.
        chip->setChecked(tab == chosen);
        // Push buttons inside a QDialog are auto-default unless told otherwise, and Enter could
        // then press a chip.
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        // The colours are written into the style as text, so a change of theme shows only after
        // the row is built again.
        chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:8px;padding:6px 14px;color:%2;"
                                           "background:transparent;font-weight:600;}"
                                           "QPushButton:checked{background:%3;border-color:%4;}")
                                .arg(cssColour(shopLine(this)), cssColour(shopInk(this)),
                                     cssColour(withOpacity(accent, 0.16)), cssColour(accent)));
        // With the chip as context the connection ends together with it.
        connect(chip, &QPushButton::clicked, chip, [self, tab] {
            if (self)
                self->chooseTab(tab);
        });
        line->addWidget(chip);
    }
    line->addStretch();
    QScrollArea *scroll = transparentScrollArea(row);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Measured from the finished row, so this has to stay after the loop that adds the chips. The
    // height is fixed because the area scrolls sideways only.
    scroll->setFixedHeight(row->sizeHint().height() + 4);
    return scroll;
}

// Builds the intro, the tag count and the grid for the chosen tab. Before the shop is loaded it
// returns an empty widget and not null, so a caller can place the result in both cases.
QWidget *FeedShopDialog::listBlock()
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_shop)
        return block;
    column->addWidget(shopMuted(QStringLiteral("Frames for your picture, fun tags for your name and skins for your posts. "
                                               "They change how you look in the Feed and nothing else. Tap one to see it on you."),
                                13, QStringLiteral("shop-intro")));
    column->addSpacing(12);
    // The count is of use only where several tags can be worn. With a limit of 3 and one tag on,
    // it reads "Wear up to 3 tags at once · 1 on".
    if (currentTab() == Tab::tag && m_shop->maxTags > 1) {
        column->addWidget(shopMuted(QStringLiteral("Wear up to ") + QString::number(m_shop->maxTags)
                                        + QStringLiteral(" tags at once · ") + QString::number(m_shop->wornTags().size())
                                        + QStringLiteral(" on"),
                                    12, QStringLiteral("shop-tag-count")));
        column->addSpacing(10);
    }
    const bool narrow = width() < 640;
    // Taken from the viewport, which leaves out a scroll bar that takes up space, and kept as the
    // width these columns were computed for.
    m_columnsWidth = m_listScroll->viewport()->width();
    // Takes off the margins on both sides: a viewport of 700 in a wide dialog leaves 700 - 48 =
    // 652, one of 400 in a narrow dialog leaves 400 - 32 = 368. The lower bound of 1 keeps the
    // width positive while the viewport has no real size yet.
    const double available = std::max(1, m_columnsWidth - 2 * (narrow ? 16 : 24));
    column->addWidget(grid(available));
    column->addStretch();
    return block;
}

QWidget *FeedShopDialog::grid(double width)
{
    const Tab tab = currentTab();
    QList<QWidget *> cards;
    if (tab == Tab::set) {
        for (const FeedShopSet &set : std::as_const(m_shop->sets))
            cards.append(setCard(set));
    } else {
        // tabKind() is empty for the sets tab alone, which the branch above has taken, so the
        // value is there.
        for (const FeedShopItem &item : itemsOf(*m_shop, *tabKind(tab)))
            cards.append(itemCard(item));
    }
    // Returned before any grid is made, so an empty tab has no widget named "shop-grid".
    if (cards.isEmpty()) {
        auto *empty = shopMuted(QStringLiteral("Nothing here yet."), 13, QStringLiteral("shop-empty-tab"));
        empty->setAlignment(Qt::AlignHCenter);
        return empty;
    }
    const int columns = columnsFor(width, tab == Tab::set);
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("shop-grid"));
    // Lets the number of columns be read from the widget without going through its layout.
    view->setProperty("columns", columns);
    auto *layout = new QGridLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(10);
    // Equal stretch shares the width evenly, and a last row with fewer cards keeps to the same
    // columns.
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    // Fills row by row: with 3 columns the card at index 4 goes to row 4 / 3 = 1 and column 4 % 3
    // = 1. columnsFor() must give at least 1, or this divides by zero.
    for (int i = 0; i < cards.size(); ++i)
        layout->addWidget(cards.at(i), i / columns, i % columns);
    return view;
}

// Chooses one action for the item, and the first condition that holds wins. The order matters: a
// free item is offered before the basket is looked at, and a piece that comes with a chosen set is
// caught before its own basket entry.
QWidget *FeedShopDialog::itemCard(const FeedShopItem &item)
{
    const QPointer<FeedShopDialog> self(this);
    const QString id = item.look.id;
    const bool idle = m_busy.isEmpty();
    const FeedShop &shop = *m_shop;
    // Hands back an empty function while a request runs. The basket buttons below do not go
    // through it, so the basket can still be changed in that time.
    auto idleAction = [idle](std::function<void()> action) { return idle ? action : std::function<void()>(); };
    // True when a set in the basket contains this item. Entries that are single items give no set
    // and are passed over.
    const bool inSet = std::any_of(m_basket.cbegin(), m_basket.cend(), [&shop, &id](const QString &entry) {
        const FeedShopSet *set = shop.set(entry);
        return set && set->items.contains(id);
    });
    QWidget *action = nullptr;
    if (item.owned && item.worn) {
        action = new ShopButton(QStringLiteral("Wearing\nTake off"), QString(), idleAction([self, id] {
                                    if (self)
                                        self->wear(id, false);
                                }),
                                ShopPress::on);
    } else if (item.owned && item.kind == FeedDecorKind::tag && shop.maxTags >= 2
               && shop.wornTags().size() >= shop.maxTags) {
        // Reached by an owned tag that is not worn once the limit is full, such as 3 of 3. With a
        // limit below 2 this branch is skipped and the tag gets the usual Wear button.
        action = new ShopButton(QStringLiteral("Take one off first"), QString(), {}, ShopPress::plain);
    } else if (!item.owned && item.priceCents == 0) {
        // m_busy holds the id of the item being worked on, so this card alone shows progress while
        // the others just lose their action.
        action = new ShopButton(m_busy == id ? QStringLiteral("Getting…") : QStringLiteral("Get it · Free"), QString(),
                                idleAction([self, id] {
                                    if (self)
                                        self->take(id);
                                }),
                                ShopPress::primary);
    } else if (!item.owned && inSet) {
        // A note and not a button: the piece came in with its set and is not removed from here.
        action = shopNote(QStringLiteral("In your set"), QString(), false);
    } else if (!item.owned && m_basket.contains(id)) {
        // toggle() both adds and removes, so this button and the Add button below make the same
        // call; only the label and look tell the state.
        action = new ShopButton(QStringLiteral("In basket"), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                ShopPress::on);
    } else if (!item.owned) {
        action = new ShopButton(QStringLiteral("Add · ") + feedShopMoney(item.priceCents), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                ShopPress::plain);
    } else {
        // What is left is an owned item that is not worn and not held back by the tag limit.
        action = new ShopButton(m_busy == id ? QStringLiteral("Putting on…") : QStringLiteral("Wear"), QString(),
                                idleAction([self, id] {
                                    if (self)
                                        self->wear(id, true);
                                }),
                                ShopPress::primary);
    }
    QList<QWidget *> badges;
    if (item.kind != FeedDecorKind::tag)
        badges.append(shopName(item.displayName()));
    if (item.animated)
        badges.append(new MovesBadge);
    // Copied because item refers to data of the shop, which may have been replaced by the time the
    // card is clicked.
    const FeedLook look = item.look;
    const FeedDecorKind kind = item.kind;
    // Trials are kept by kind, so the id has to be compared too: a tried frame must not mark the
    // other frames.
    const bool tried = m_tried.contains(kind) && m_tried.value(kind).id == id;
    return shopCard(id, art(look, kind, false), kind == FeedDecorKind::tag ? 58 : 108,
                    [self, look, kind] {
                        if (self)
                            self->tryOn(look, kind);
                    },
                    QStringLiteral("See ") + item.displayName() + QStringLiteral(" on you"), badges, item.line, action,
                    item.worn, tried);
}

// Shows the pieces of a set side by side and sells them as one basket entry under the set's own
// id.
QWidget *FeedShopDialog::setCard(const FeedShopSet &set)
{
    const QPointer<FeedShopDialog> self(this);
    QList<QWidget *> pieces;
    // An id the shop does not list is skipped, so the card shows fewer pieces and does not fail.
    for (const QString &id : set.items)
        if (const FeedShopItem *item = m_shop->item(id))
            pieces.append(art(item->look, item->kind, true));
    QWidget *artRow = kitWrapRow(pieces, 18, 14);
    const QString id = set.id;
    QWidget *action = nullptr;
    // Owning any part rules out buying the set: "all" and "some" both end in a note without a
    // button, and only other values lead on to the basket.
    if (set.owned == u"all") {
        action = shopNote(QStringLiteral("Yours"), QString(), true);
    } else if (set.owned == u"some") {
        action = shopNote(QStringLiteral("You have a piece. Buy the others one by one."), QString(), false);
    } else if (m_basket.contains(id)) {
        action = new ShopButton(QStringLiteral("In basket"), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                ShopPress::on);
    } else {
        auto *button = new ShopButton(QStringLiteral("Add · ") + feedShopMoney(set.priceCents), QString(), [self, id] {
            if (self)
                self->toggle(id);
        },
                                      ShopPress::plain);
        action = button;
        // The full price appears only when it is higher. At 500 against 400 cents the button
        // offers the 400 and shows the 500 struck through; at equal prices there is nothing to
        // compare.
        if (set.fullCents > set.priceCents) {
            // The price before the discount follows the label, struck through.
            auto *row = new QHBoxLayout(button);
            // The layout sits on the button itself and its stretch pushes the price to the right
            // end, 14 pixels from the edge.
            row->setContentsMargins(0, 0, 14, 0);
            row->addStretch();
            auto *full = new StruckPrice(feedShopMoney(set.fullCents));
            full->setObjectName(QStringLiteral("shop-full-price"));
            row->addWidget(full);
        }
    }
    // The click needs the whole set, and the reference into the shop may no longer hold by then.
    const FeedShopSet copy = set;
    // The two closing flags, worn and tried for an item, are always false here: a set is marked
    // neither way.
    return shopCard(id, artRow, 108,
                    [self, copy] {
                        if (self)
                            self->trySet(copy);
                    },
                    QStringLiteral("See the ") + set.name + QStringLiteral(" on you"), {shopName(set.name)}, set.line, action,
                    false, false);
}

// Gives null when there is no shop or nothing in the basket, so the caller has to test the result.
// Otherwise it shows one of two steps, chosen by m_confirming: first the total, then the names and
// terms with the Pay button.
QWidget *FeedShopDialog::basketBar()
{
    if (!m_shop || m_basket.isEmpty())
        return nullptr;
    const bool narrow = width() < 640;
    const int margin = narrow ? 16 : 24;
    class Bar : public QWidget {
    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.fillRect(QRect(0, 0, width(), 1), shopLine(this));
        }
    };
    auto *bar = new Bar;
    bar->setObjectName(QStringLiteral("shop-basket"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(margin, 12, margin, 12);
    column->setSpacing(8);
    const FeedShop &shop = *m_shop;
    QStringList names;
    // An entry can be a set or a single item, so both are looked up. One that the shop knows as
    // neither is listed by its id and does not vanish from what is about to be paid.
    for (const QString &id : std::as_const(m_basket)) {
        if (const FeedShopSet *set = shop.set(id))
            names.append(set->name);
        else if (const FeedShopItem *item = shop.item(id))
            names.append(item->displayName());
        else
            names.append(id);
    }
    const auto [count, cents] = feedBasketTotal(shop, m_basket);
    const QPointer<FeedShopDialog> self(this);
    // Says whether a new payment may start, not whether something costs nothing: there must be no
    // unpaid payment, and payments must be available.
    const bool free = !shop.open && shop.canPay;
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (!m_confirming) {
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *icon = new DezIcon(kBasketGlyph, 18, IconFont::material);
        setFeedTone(icon, FeedTone::ink);
        line->addWidget(icon);
        auto *total = new DezText(QString(), TextStyle{13, 400});
        total->setObjectName(QStringLiteral("shop-basket-total"));
        total->setText(feedDecorationCount(count) + QStringLiteral(" · ") + feedShopMoney(cents));
        setFeedTone(total, FeedTone::ink);
        total->setWeight(700);
        line->addWidget(total, 1);
        column->addLayout(line);
        buttons->addWidget(new ShopButton(QStringLiteral("Empty"), QStringLiteral("shop-empty"), [self] {
            if (!self)
                return;
            // Leaves the confirming step as well, so the next basket begins with its total again.
            self->m_basket.clear();
            self->m_confirming = false;
            self->redraw();
        },
                                          ShopPress::plain));
        buttons->addStretch();
        // Without leave to pay the button stays in place but gets no action, so the confirming
        // step cannot be entered.
        buttons->addWidget(new ShopButton(QStringLiteral("Continue"), QStringLiteral("shop-continue"),
                                          free ? std::function<void()>([self] {
                                              if (!self)
                                                  return;
                                              self->m_confirming = true;
                                              self->redraw();
                                          })
                                               : std::function<void()>(),
                                          ShopPress::primary));
    } else {
        // The amount, each name and the terms stand in one text right above the Pay button, so
        // they are on screen before anything is paid.
        column->addWidget(shopWords(feedShopMoney(cents) + QStringLiteral(" for ") + names.join(QStringLiteral(", "))
                                        + QStringLiteral(". ") + shop.terms,
                                    QStringLiteral("shop-confirm")));
        // Back loses its action during a request too, so this step stays in view while the payment
        // is starting.
        const bool idle = m_busy.isEmpty();
        buttons->addWidget(new ShopButton(QStringLiteral("Back"), QStringLiteral("shop-back"),
                                          idle ? std::function<void()>([self] {
                                              if (!self)
                                                  return;
                                              self->m_confirming = false;
                                              self->redraw();
                                          })
                                               : std::function<void()>(),
                                          ShopPress::plain));
        buttons->addStretch();
        // "pay" is a value of m_busy of its own beside the item ids. With another request running
        // the label keeps the price, though the button has no action.
        const QString label = m_busy == u"pay" ? QStringLiteral("Starting the payment…")
                                               : QStringLiteral("Pay ") + feedShopMoney(cents) + QStringLiteral(" with KHQR");
        // Both conditions are asked again here: a running request would allow a second payment,
        // and the shop may have changed since Continue was pressed.
        buttons->addWidget(new ShopButton(label, QStringLiteral("shop-pay"),
                                          idle && free ? std::function<void()>([self] {
                                              if (self)
                                                  self->pay();
                                          })
                                                       : std::function<void()>(),
                                          ShopPress::primary));
    }
    column->addLayout(buttons);
    // Shown in both steps, since an unpaid payment takes the action from Continue as well as from
    // Pay.
    if (shop.open)
        column->addWidget(shopMuted(QStringLiteral("Finish or let your unpaid payment expire before starting another."), 12.5,
                                    QStringLiteral("shop-open-wait")));
    return bar;
}

} // namespace dez
