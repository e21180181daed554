/*
 * Provides the share button with its menu, the line that names who reposted, and the card of a
 * quoted post. The menu's entries are worked out from the post each time it opens, and the chosen
 * key goes to the button's callback. Sending in chat is offered only while a hook is installed in
 * a single process-wide slot, which is tied to the owner that installed it. The quote card builds
 * its children once, in its constructor, and afterwards only its pressed state changes how it
 * paints.
 */
#include "kelvaro_workspace/ui/feed/feed_share_views.h"

#include "kelvaro_workspace/core/feed/feed_share.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

constexpr char32_t kShareChatGlyph = 0xE0BF;    // forum
constexpr char32_t kShareRepeatGlyph = 0xE040;  // repeat
constexpr char32_t kShareQuoteGlyph = 0xE244;   // format_quote
constexpr char32_t kShareLinkGlyph = 0xE157;    // link
constexpr char32_t kSharePictureGlyph = 0xE3F4; // image
constexpr char32_t kShareShareGlyph = 0xE80D;   // share
constexpr char32_t kShareGoneGlyph = 0xE88F;    // info_outline

// The owner is used only for comparing addresses and is never dereferenced.
struct ShareHook {
    const void *owner = nullptr;
    FeedShareToChat hook;
};

ShareHook &shareHook()
{
    static ShareHook hook;
    return hook;
}

// Only a JSON true holds; a missing key or a value of another type counts as false.
bool shareHolds(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// The quote's head line: the author's name in bold, two spaces and the muted tail, as one line
// cut with an ellipsis.
class QuoteHeadLine : public QWidget {
public:
    QuoteHeadLine(QString name, QString tail, QWidget *parent)
        : QWidget(parent)
        , m_name(std::move(name))
        , m_tail(QStringLiteral("  ") + tail)
    {
        setObjectName(QStringLiteral("feed-quote-line"));
        // The text is painted by hand, so the accessible name is what gives it to screen readers.
        // It is read from the members, which the initialiser list has already set.
        setAccessibleName(text());
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return m_name + m_tail; }
    QSize sizeHint() const override
    {
        const double wide = QFontMetricsF(nameFont()).horizontalAdvance(m_name) + QFontMetricsF(tailFont()).horizontalAdvance(m_tail);
        // Rounded up with one pixel to spare, so that fractions do not cause an ellipsis at the
        // preferred width: 80.3 + 60.4 = 140.7 gives 142.
        return {int(std::ceil(wide)) + 1, tall()};
    }
    // A minimum width of 0 lets the layout squeeze the line below its text, and the painting then
    // cuts it.
    QSize minimumSizeHint() const override { return {0, tall()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QFontMetricsF nameMetrics(nameFont());
        const QFontMetricsF tailMetrics(tailFont());
        // Centres the name's ascent and descent in the height: with a height of 16, an ascent of
        // 12 and a descent of 4, the baseline is at 12. The tail is drawn on the same baseline.
        const double baseline = (height() + nameMetrics.ascent() - nameMetrics.descent()) / 2;
        // The name gets the full width first, and the tail only what is left. A name that had to
        // be cut leaves no room for it.
        const QString name = nameMetrics.elidedText(m_name, Qt::ElideRight, width());
        p.setFont(nameFont());
        p.setPen(feedColour(this, FeedTone::ink));
        p.drawText(QPointF(0, baseline), name);
        if (name != m_name)
            return; // the name alone fills the line
        const double at = nameMetrics.horizontalAdvance(name);
        p.setFont(tailFont());
        p.setPen(feedColour(this, FeedTone::muted));
        // The space left can fall slightly below zero through rounding, so it is held at 0.
        p.drawText(QPointF(at, baseline), tailMetrics.elidedText(m_tail, Qt::ElideRight, std::max(0.0, width() - at)));
    }

private:
    static QFont nameFont() { return TextStyle{12.5, 700}.font(); }
    static QFont tailFont() { return TextStyle{12.5, 400}.font(); }
    // The taller of the two fonts decides the height, so neither is clipped.
    static int tall() { return int(std::ceil(std::max(QFontMetricsF(nameFont()).height(), QFontMetricsF(tailFont()).height()))); }

    QString m_name;
    QString m_tail;
};

} // namespace

// Gives a copy, empty when nothing is installed, so callers test it before calling.
FeedShareToChat feedShareToChat()
{
    return shareHook().hook;
}

// Replaces whatever was installed, whoever owned it; the last one wins.
void installFeedShareToChat(const void *owner, FeedShareToChat hook)
{
    shareHook() = ShareHook{owner, std::move(hook)};
}

// Clears the slot only for its current owner. If A installs, then B installs, a later removal by A
// leaves B's hook in place.
void removeFeedShareToChat(const void *owner)
{
    if (shareHook().owner == owner)
        shareHook() = ShareHook{};
}

// The keys are the ones feedShareChosen acts on, so a new entry needs a branch there too. The
// member's own post gives chat, quote, link and picture; someone else's gives chat, repost, quote
// and link. Chat is left out without a hook, and a post that feedShares turns down gives an empty
// list.
QList<FeedShareItem> feedShareItems(const QJsonObject &post)
{
    QList<FeedShareItem> items;
    if (!feedShares(post))
        return items;
    const bool mine = shareHolds(post, "mine");
    if (feedShareToChat())
        items.append({QStringLiteral("chat"), kShareChatGlyph, QStringLiteral("Send in chat")});
    if (!mine) {
        items.append({QStringLiteral("repost"), kShareRepeatGlyph,
                      shareHolds(post, "reposted") ? QStringLiteral("Undo repost") : QStringLiteral("Repost")});
    }
    items.append({QStringLiteral("quote"), kShareQuoteGlyph, QStringLiteral("Quote")});
    items.append({QStringLiteral("link"), kShareLinkGlyph, QStringLiteral("Copy link")});
    if (mine)
        items.append({QStringLiteral("picture"), kSharePictureGlyph, QStringLiteral("Share as a picture")});
    return items;
}

FeedShareButton::FeedShareButton(QJsonObject post, std::function<void(const QString &key)> onChoice, double iconSize,
                                 QWidget *parent)
    : QWidget(parent)
    , m_post(std::move(post))
    , m_onChoice(std::move(onChoice))
    , m_button(new FeedGlyphButton(kShareShareGlyph, iconSize, QStringLiteral("Share"), this))
{
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_button, &QAbstractButton::clicked, this, [this] { openMenu(); });
}

// Builds a new menu on each call, so the entries follow the chat hook as it is now. popup()
// returns at once, and the choice comes later through the action's signal. The menu deletes itself
// on closing, so the returned pointer is good only while it is open.
QMenu *FeedShareButton::openMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("feed-share-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QColor ink = feedColour(this, FeedTone::ink);
    for (const FeedShareItem &item : feedShareItems(m_post)) {
        QAction *action = menu->addAction(item.label);
        action->setObjectName(QStringLiteral("feed-share-item-") + item.key);
        QPixmap glyph(36, 36);
        glyph.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is made into an icon, because a
            // pixmap should not be copied while it is being painted on.
            QPainter p(&glyph);
            paintGlyph(p, QRectF(0, 0, 36, 36), item.icon, 30, ink, IconFont::material);
        }
        action->setIcon(QIcon(glyph));
        // The key is copied for the lambda, which runs after this loop and its item are gone.
        const QString key = item.key;
        const QPointer<FeedShareButton> self(this);
        connect(action, &QAction::triggered, this, [self, key] {
            if (self && self->m_onChoice)
                self->m_onChoice(key);
        });
    }
    // Opens with its top left corner at the button's bottom left.
    menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    return menu;
}

FeedRepostedLine::FeedRepostedLine(const QString &name, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_text(new DezText(name + QStringLiteral(" reposted"), TextStyle{12, 600}, this))
{
    auto *icon = new DezIcon(kShareRepeatGlyph, 14, IconFont::material, this);
    setFeedTone(icon, FeedTone::muted);
    setFeedTone(m_text, FeedTone::muted);
    m_text->setFit(DezText::Fit::elide);
    // With no minimum width and the stretch below, a long name is cut with an ellipsis and does
    // not widen the row.
    m_text->setMinimumWidth(0);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    // The member is tested, not the parameter, which has already been moved from.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

QString FeedRepostedLine::text() const
{
    return m_text->text();
}

void FeedRepostedLine::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the line cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

FeedQuoteCard::FeedQuoteCard(QJsonObject quote, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_quote(std::move(quote))
{
    setAttribute(Qt::WA_TranslucentBackground);
    const QString postId = feedText(m_quote, QStringLiteral("postId"));
    // A quote without a post id has nothing to open, so it is treated like one marked as gone.
    m_gone = shareHolds(m_quote, "gone") || postId.isEmpty();
    auto *column = new QVBoxLayout(this);
    // A gone quote shows just this row. Returning here also drops the tap action, which is stored
    // only further down, so the card does not react to presses.
    if (m_gone) {
        setObjectName(QStringLiteral("feed-quote-gone"));
        column->setContentsMargins(12, 10, 12, 10);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new DezIcon(kShareGoneGlyph, 14, IconFont::material, this);
        setFeedTone(icon, FeedTone::muted);
        auto *text = new DezText(QStringLiteral("This post is no longer available"), TextStyle{12.5, 500}, this);
        setFeedTone(text, FeedTone::muted);
        row->addWidget(icon);
        row->addWidget(text, 1);
        column->addLayout(row);
        return;
    }
    setObjectName(QStringLiteral("feed-quote-") + postId);
    m_onTap = std::move(onTap);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(6);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    const QString author = feedText(m_quote, QStringLiteral("author"));
    // The badge and photo helpers read the fields of a post, so the quote's own values are wrapped
    // in small objects under the same keys.
    head->addWidget(new FeedFace(author, feedOwner(QJsonObject{{QStringLiteral("authorBadge"), m_quote.value(u"authorBadge")}}),
                                 22, feedPhoto(QJsonObject{{QStringLiteral("authorPhoto"), m_quote.value(u"authorPhoto")}}),
                                 feedText(m_quote, QStringLiteral("authorAvatar")), std::nullopt, this));
    // The topic's label comes first, then the symbol and the age if they are not empty. With the
    // symbol XAU/USD and no age, the tail is the label followed by " · XAU/USD".
    QStringList tail{feedKindOf(feedText(m_quote, QStringLiteral("topic"))).label};
    const QString symbol = feedText(m_quote, QStringLiteral("symbol"));
    if (!symbol.isEmpty())
        tail.append(symbol);
    const QString age = feedAgo(feedCount(m_quote, QStringLiteral("createdAt")));
    if (!age.isEmpty())
        tail.append(age);
    // The stretch gives the head line all the width the face leaves, and it cuts itself to fit.
    head->addWidget(new QuoteHeadLine(author, tail.join(QStringLiteral(" · ")), this), 1);
    column->addLayout(head);

    const QString title = feedText(m_quote, QStringLiteral("title"));
    if (!title.isEmpty()) {
        auto *text = new DezText(title, TextStyle{13.5, 700}, this);
        text->setObjectName(QStringLiteral("feed-quote-title"));
        text->setMaxLines(2);
        column->addWidget(text);
    }
    const QString body = feedText(m_quote, QStringLiteral("text"));
    if (!body.isEmpty()) {
        auto *text = new DezText(body, TextStyle{13, 400}, this);
        text->setObjectName(QStringLiteral("feed-quote-text"));
        setFeedTone(text, FeedTone::muted);
        text->setMaxLines(3);
        column->addWidget(text);
    }
    const QString direction = feedText(m_quote, QStringLiteral("direction"));
    // The levels depend on the direction: unless it is exactly "long" or "short", entry, stop,
    // target and timeframe are left out even when the quote has them.
    if (direction == u"long" || direction == u"short") {
        const bool isLong = direction == u"long";
        QList<QWidget *> levels;
        auto *chip = new DezText(isLong ? QStringLiteral("LONG") : QStringLiteral("SHORT"), TextStyle{11, 800, 0.4}, this);
        chip->setObjectName(QStringLiteral("feed-quote-side"));
        chip->setColour(argb(isLong ? tone::gainGreen : tone::lossRed), true);
        levels.append(chip);
        // Levels keep this order, and an empty one is skipped. An entry of 2300 reads "Entry
        // 2300".
        for (const auto &[key, label] : {std::pair{"entry", "Entry"}, std::pair{"stop", "Stop"}, std::pair{"target", "Target"}}) {
            const QString value = feedText(m_quote, QLatin1String(key));
            if (value.isEmpty())
                continue;
            auto *text = new DezText(QLatin1String(label) + u' ' + value, TextStyle{12, 600}, this);
            text->setObjectName(QStringLiteral("feed-quote-") + QLatin1String(key));
            levels.append(text);
        }
        const QString timeframe = feedText(m_quote, QStringLiteral("timeframe"));
        if (!timeframe.isEmpty()) {
            auto *text = new DezText(timeframe, TextStyle{12, 600}, this);
            setFeedTone(text, FeedTone::muted);
            levels.append(text);
        }
        QWidget *row = kitWrapRow(levels, 10, 4);
        // texts() finds the row by this name, so the two must change together.
        row->setObjectName(QStringLiteral("feed-quote-levels"));
        column->addWidget(row);
    }
    if (shareHolds(m_quote, "verified")) {
        auto *seal = new QHBoxLayout;
        seal->setSpacing(5);
        auto *icon = new DezIcon(feedglyph::verified, 13, IconFont::material, this);
        auto *text = new DezText(QStringLiteral("Verified by Kelvaro Dez"), TextStyle{11.5, 700}, this);
        text->setObjectName(QStringLiteral("feed-quote-verified"));
        const QColor sealTone = feedSealTone(dezThemeOf(this).dark);
        icon->setColour(sealTone);
        text->setColour(sealTone);
        seal->addWidget(icon);
        seal->addWidget(text);
        seal->addStretch();
        column->addLayout(seal);
    }
}

// Collects the shown texts from the direct children in the order they were created, which is why
// the constructor's order matters to callers. The levels lie one step deeper, in their own row,
// and are gathered from there.
QStringList FeedQuoteCard::texts() const
{
    QStringList shown;
    for (const QObject *child : children()) {
        if (const auto *text = qobject_cast<const DezText *>(child))
            shown.append(text->text());
        else if (const auto *line = dynamic_cast<const QuoteHeadLine *>(child))
            shown.append(line->text());
        else if (child->objectName() == u"feed-quote-levels")
            for (const DezText *level : child->findChildren<DezText *>())
                shown.append(level->text());
    }
    return shown;
}

void FeedQuoteCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 wide border on whole pixels: at a width of 200 its centre
    // runs from 0.5 to 199.5, so it is neither blurred nor clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    p.strokePath(shape, QPen(feedColour(this, FeedTone::line), 1));
    // The tint is filled after the border is drawn and lies over its inner half.
    if (m_pressed)
        p.fillPath(shape, withOpacity(feedColour(this, FeedTone::ink), 0.06));
}

void FeedQuoteCard::mousePressEvent(QMouseEvent *event)
{
    // A card without an action never becomes pressed, so it shows no tint and its release does
    // nothing.
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
    }
    QWidget::mousePressEvent(event);
}

void FeedQuoteCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap is decided before the pressed state is cleared, and a release outside the card
    // cancels it.
    const bool tapped = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    // The action runs last, when the card's state is already settled, because it may change the
    // page or remove the card; nothing of the card is touched after it.
    if (tapped && m_onTap)
        m_onTap();
}

} // namespace dez

#include "moc_feed_share_views.cpp"
