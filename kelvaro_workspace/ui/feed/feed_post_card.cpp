/*
 * Shows one feed post as a card, and builds its whole widget tree anew whenever the post, the
 * inputs or the expanded state changes. The setters and toggleExpanded() store the new state and
 * call rebuild(), which reads the post's JSON into locals, deletes the old tree, then makes the
 * head, the body, the actions row and the frame around them. State that has to outlive a rebuild
 * therefore lives in the card and not in its children. A missing callback leaves its part out or
 * makes it inactive, and the picture mode drops the parts meant for interaction.
 */
#include "kelvaro_workspace/ui/feed/feed_post_card.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_idea.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/feed_pnl.h"
#include "kelvaro_workspace/core/feed/feed_share.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/core/feed/feed_words.h"
#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_chart_art.h"
#include "kelvaro_workspace/ui/feed/feed_decor_skin.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/feed/feed_idea_levels.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_pnl_card.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"
#include "kelvaro_workspace/ui/feed/feed_words_view.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kCardReportGlyph = 0xE153;    // flag
constexpr char32_t kCardRemoveGlyph = 0xE92E;    // delete_outline
constexpr char32_t kCardHeartGlyph = 0xE87D;     // favorite
constexpr char32_t kCardHeartLineGlyph = 0xE87E; // favorite_border
constexpr char32_t kCardRepeatGlyph = 0xE040;    // repeat
constexpr char32_t kCardMarketGlyph = 0xE6E1;    // show_chart
constexpr char32_t kCardPinGlyph = 0xF10D;       // push_pin
constexpr char32_t kCardAnnounceGlyph = 0xEF49;  // campaign
constexpr quint32 kCardCoverFrom = 0xFF0B1B4D;
constexpr quint32 kCardCoverTo = 0xFF4A2A8C;
constexpr int kCardCoverHeight = 104;
constexpr int kCardFace = 40;
constexpr int kCardAnnouncementFace = 56;

// True just for a JSON true. A missing key, a number 1 or the text "true" all count as false.
bool cardHolds(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// The tap target around the author's face or name.
QWidget *cardOpens(const FeedPostCard::Action &onAuthor, const QString &key, std::optional<double> radius, QWidget *child)
{
    // Without an action the child comes back unwrapped, so callers get either widget and should
    // rely on neither type.
    if (!onAuthor)
        return child;
    auto *button = new FeedTapArea(Qt::Horizontal, onAuthor, radius);
    button->setObjectName(key);
    button->setAccessibleName(QStringLiteral("Open profile"));
    // Lets clicks on the child fall through to the tap area around it.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->box()->addWidget(child);
    // The wrapper takes over the child's policy, so the row squeezes or stretches it just as it
    // would the bare child.
    button->setSizePolicy(child->sizePolicy());
    return button;
}

// A rounded action chip: its icon and number, plain or in a tint; inactive without an action.
class CardActionChip : public QAbstractButton {
public:
    CardActionChip(char32_t glyph, qint64 number, const QString &tip, std::optional<QColor> tint,
               FeedPostCard::Action action)
        : m_glyph(glyph)
        , m_number(QString::number(number))
        , m_tint(tint)
        , m_active(bool(action))
    {
        setToolTip(tip);
        setAccessibleName(tip + u' ' + m_number);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Tests m_active and not the action, which is moved into the connection below. The flag is
        // set in the initialiser list, while the action still holds its target.
        if (m_active) {
            setCursor(Qt::PointingHandCursor);
            QObject::connect(this, &QAbstractButton::clicked, this, std::move(action));
        }
    }
    QString number() const { return m_number; }
    char32_t glyph() const { return m_glyph; }
    bool active() const { return m_active; }
    std::optional<QColor> tint() const { return m_tint; }
    QSize sizeHint() const override
    {
        // Left padding 12, icon 17, gap 6, the number, right padding 12. paintEvent() repeats
        // these as fixed positions, with the number at 12 + 17 + 6 = 35, so both have to change
        // together. Rounding up keeps the last digit from being cut.
        return {int(std::ceil(12 + 17 + 6 + QFontMetricsF(TextStyle{12.5, 700}.font()).horizontalAdvance(m_number) + 12)), 30};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = m_tint ? dezTone(this, *m_tint) : feedColour(this, FeedTone::muted);
        // Half a pixel inwards centres the 1-pixel border on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A tinted chip keeps its border and wash at all times. Hover and press show just on an
        // untinted chip that has an action, with the press twice as strong as the hover.
        if (m_tint) {
            p.setPen(QPen(withOpacity(ink, 0.45), 1));
            p.setBrush(withOpacity(ink, 0.1));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        } else if (m_active && (underMouse() || isDown())) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(ink, isDown() ? 0.16 : 0.08));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        paintGlyph(p, QRectF(12, 0, 17, height()), m_glyph, 17, ink, IconFont::material);
        p.setFont(TextStyle{12.5, 700}.font());
        p.setPen(ink);
        p.drawText(QRectF(35, 0, width() - 35, height()), Qt::AlignVCenter | Qt::AlignLeft, m_number);
    }
    // The hover wash depends on underMouse(), so entering and leaving each ask for a repaint.
    // update() merely schedules it, so the paint runs after the base class has handled the event.
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    char32_t m_glyph;
    QString m_number;
    std::optional<QColor> m_tint;
    bool m_active;
};

// "Show more" and "Show less".
class CardMoreLink : public QAbstractButton {
public:
    explicit CardMoreLink(const QString &text)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measures with the font that paintEvent() draws with; the widget's own font is never set
        // and could give another width.
        const QFontMetricsF metrics(TextStyle{13, 700}.font());
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(TextStyle{13, 700}.font());
        p.setPen(feedColour(this, FeedTone::accent));
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

// The member's own post: "You" in the accent.
class CardYouChip : public QWidget {
public:
    CardYouChip()
    {
        setObjectName(QStringLiteral("feed-you"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(TextStyle{10.5, 800}.font());
        // Adds 7 pixels on each side and 2 above and below the word, measured in the same font
        // that paintEvent() uses.
        return {int(std::ceil(metrics.horizontalAdvance(QStringLiteral("You")) + 14)), int(std::ceil(metrics.height() + 4))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = feedColour(this, FeedTone::accent);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, 0.12));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(TextStyle{10.5, 800}.font());
        p.setPen(accent);
        p.drawText(QRectF(rect()), Qt::AlignCenter, QStringLiteral("You"));
    }
};

// A mark of the announcement cover: a translucent white box with a white icon and label.
QWidget *cardCoverMark(char32_t glyph, const QString &label, const QString &key, bool strong)
{
    class Mark : public QWidget {
    public:
        explicit Mark(bool strong) : m_strong(strong) {}

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            QColor fill(Qt::white);
            // The strong mark is the more opaque one, so it stands out from the other on the same
            // cover.
            fill.setAlphaF(m_strong ? 0.24f : 0.14f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }

    private:
        bool m_strong;
    };
    auto *mark = new Mark(strong);
    // A mark without a key stays unnamed, so it cannot be found by object name.
    if (!key.isEmpty())
        mark->setObjectName(key);
    auto *row = new QHBoxLayout(mark);
    row->setContentsMargins(10, 4, 12, 4);
    row->setSpacing(6);
    auto *icon = new DezIcon(glyph, 14, IconFont::material, mark);
    icon->setColour(Qt::white);
    auto *text = new DezText(label, TextStyle{12, 700}, mark);
    text->setColour(Qt::white);
    // Together with the zero minimum width this lets a narrow cover shorten the label instead of
    // forcing the card wider.
    text->setFit(DezText::Fit::elide);
    text->setMinimumWidth(0);
    row->addWidget(icon);
    row->addWidget(text, 1);
    // The mark may shrink below its size hint but never grows past it, so the pill stays as wide
    // as its content.
    mark->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return mark;
}

// The announcement's cover: a dark blue-to-violet band with the still chart art and its marks.
class FeedCover : public QWidget {
public:
    explicit FeedCover(const QString &pinnedKey)
    {
        setObjectName(QStringLiteral("feed-cover"));
        setFixedHeight(kCardCoverHeight);
        // The art stays out of the layout, since it has to fill the whole cover behind the marks;
        // resizeEvent() sizes it.
        auto *art = new FeedChartArt(false, 0.3, 0.42, this);
        m_art = art;
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 14, 12);
        row->setSpacing(8);
        row->addWidget(cardCoverMark(kCardAnnounceGlyph, QStringLiteral("Announcement"), QString(), true), 0, Qt::AlignTop);
        row->addStretch(1);
        row->addWidget(cardCoverMark(kCardPinGlyph, QStringLiteral("Pinned"), pinnedKey, false), 0, Qt::AlignTop);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_art->setGeometry(rect());
        // Keeps the art beneath the marks. It still covers the gradient, which the cover itself
        // paints before its children.
        m_art->lower();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Runs from corner to corner, so its angle follows the cover's width.
        QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
        fill.setColorAt(0, argb(kCardCoverFrom));
        fill.setColorAt(1, argb(kCardCoverTo));
        p.fillRect(rect(), fill);
    }

private:
    QWidget *m_art;
};

// The three looks of a card, chosen once per rebuild. An announcement is also a founder's post, so
// it has to be tested for first.
enum class CardFrame { announcement, founder, ordinary };

// The card's content; paints the founder's band or the kind's stripe behind it.
class CardContent : public QWidget {
public:
    // The stripe colour is used by an ordinary card alone; the other frames ignore it.
    CardContent(CardFrame frame, QColor stripe) : m_frame(frame), m_stripe(stripe)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A founder's card gets a band 4 pixels high along the top, an ordinary one a stripe 3
        // pixels wide down the left that fades out towards the bottom. An announcement gets
        // neither, as its cover already fills the top.
        if (m_frame == CardFrame::founder) {
            fillFeedFounderGradient(p, QRectF(0, 0, width(), 4), false);
        } else if (m_frame == CardFrame::ordinary) {
            const QColor tone = dezTone(this, m_stripe);
            QLinearGradient fade(QPointF(0, 0), QPointF(0, height()));
            fade.setColorAt(0, tone);
            fade.setColorAt(1, withOpacity(tone, 0));
            p.fillRect(QRectF(0, 0, 3, height()), fade);
        }
    }

private:
    CardFrame m_frame;
    QColor m_stripe;
};

// The flat layout's plain surface with square corners.
class CardFlatSurface : public QWidget {
public:
    // Adding the child to the layout makes this surface its parent, so the child is deleted along
    // with it.
    explicit CardFlatSurface(QWidget *child)
    {
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), dezThemeOf(this).surface());
    }
};

} // namespace

// Either limit is enough, and a text exactly at a limit is still short. Newlines are counted, not
// lines, so a text may have kLongLines + 1 lines before it counts as long.
bool feedLongText(const QString &body)
{
    return body.size() > FeedPostCard::kLongText || body.count(u'\n') > FeedPostCard::kLongLines;
}

FeedPostCard::FeedPostCard(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    // This outer layout is made once and holds the current tree; rebuild() swaps what is in it.
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Replaces the post alone. The callbacks, the flags and the expanded state carry over, so a new
// like count does not fold an opened text.
void FeedPostCard::setPost(QJsonObject post)
{
    m_in.post = std::move(post);
    rebuild();
}

// The expanded state survives this as well, even when the new inputs hold a different post.
void FeedPostCard::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    rebuild();
}

bool FeedPostCard::isLong() const
{
    return feedLongText(feedText(m_in.post, QStringLiteral("body")));
}

// Has to stay the same test as announcing in rebuild(), or callers would be told something other
// than what is drawn.
bool FeedPostCard::announcement() const
{
    return cardHolds(m_in.post, "pinned") && m_in.badges && feedOwner(m_in.post);
}

// The order matters: a picture is cut at 14 lines however long the text is and whether or not it
// was expanded. After that, a long text that is neither expanded nor shown in full gets 6. The
// final 0 means no limit.
int FeedPostCard::lineLimit() const
{
    if (m_in.picture)
        return 14;
    if (isLong() && !m_expanded && !m_in.full)
        return 6;
    return 0;
}

void FeedPostCard::toggleExpanded()
{
    m_expanded = !m_expanded;
    rebuild();
}

// Reads everything it needs first, then deletes the old tree and builds the new one from the
// inside out. It destroys the card's child widgets, so it must not run directly inside a signal
// from one of them.
void FeedPostCard::rebuild()
{
    const QJsonObject &post = m_in.post;
    const QString id = feedText(post, QStringLiteral("id"));
    setObjectName(QStringLiteral("feed-post-") + id);
    const QString author = feedText(post, QStringLiteral("author"));
    const QString symbol = feedText(post, QStringLiteral("symbol"));
    const QString title = feedText(post, QStringLiteral("title"));
    const QString body = feedText(post, QStringLiteral("body"));
    const bool liked = cardHolds(post, "liked");
    const bool mine = cardHolds(post, "mine");
    const bool reposted = cardHolds(post, "reposted");
    const bool pinned = cardHolds(post, "pinned");
    const FeedKind kind = feedKindOf(feedText(post, QStringLiteral("topic")));
    // A trade wins over the other two: with one present, neither the idea nor the profit-and-loss
    // card is shown. With trades switched off the post counts as having none, so an idea may
    // appear instead. An idea and a profit-and-loss card can stand together.
    const auto trade = m_in.trades ? FeedTrade::of(post.value(u"trade")) : std::nullopt;
    const auto idea = trade ? std::nullopt : FeedIdea::of(post);
    const auto pnlCard = m_in.pnl && !trade ? FeedPnl::of(post.value(u"pnl")) : std::nullopt;
    const bool founder = m_in.badges && feedOwner(post);
    const auto wear = m_in.decorations ? FeedWear::of(post.value(u"wear")) : std::nullopt;
    const bool announcing = pinned && founder;
    const bool longText = isLong();
    // Needs a store and is left empty for a picture, which drops the whole media grid below.
    const QList<FeedMedia> media = m_in.store && !m_in.picture ? FeedMedia::listOf(post.value(u"media")) : QList<FeedMedia>{};
    const bool shares = feedShares(post);
    // Stays empty when the field is missing or not an object, and the repost line is then left
    // out.
    const QString reposter = post.value(u"repostedBy").isObject() ? feedText(post.value(u"repostedBy").toObject(), QStringLiteral("name"))
                                                                   : QString();
    const std::optional<QJsonObject> quote = post.value(u"quote").isObject() ? std::optional(object(post.value(u"quote")))
                                                                              : std::nullopt;
    const QList<FeedMention> mentions = feedMentions(post);
    const int limit = lineLimit();
    const std::optional<FeedLook> frameLook = wear ? wear->frame : std::nullopt;
    const std::optional<FeedLook> skinLook = wear ? wear->skin : std::nullopt;
    const CardFrame frame = announcing ? CardFrame::announcement : founder ? CardFrame::founder : CardFrame::ordinary;

    // Deletes at once and not later, so the old and new trees never sit in the layout together.
    // All pointers to earlier child widgets are invalid from here on.
    delete m_shown;
    auto *content = new CardContent(frame, argb(kind.colour));
    auto *column = new QVBoxLayout(content);
    // An announcement has no outer margins at the top and sides, so its cover reaches the edges.
    // The head and body below then bring their own 16 at the sides.
    column->setContentsMargins(announcing ? 0 : 16, announcing ? 0 : 14, announcing ? 0 : 16, 12);
    column->setSpacing(10);

    // The head: the face, the author line over the pills, the options button.
    auto *face = new FeedFace(author, founder, announcing ? kCardAnnouncementFace : kCardFace,
                              m_in.badges ? feedPhoto(post) : QString(), feedAvatarWord(post), frameLook);
    QWidget *faceTarget = cardOpens(m_in.onAuthor, QStringLiteral("feed-author-face-") + id, std::nullopt, face);

    // Collected in reading order: name, owner badge, tags, "You", time and follow pill. What does
    // not apply is never created, so it leaves no gap.
    QList<QWidget *> line;
    auto *name = new DezText(author, TextStyle{14, 700});
    name->setObjectName(QStringLiteral("feed-author-name"));
    name->setFit(DezText::Fit::elide);
    name->setMinimumWidth(0);
    line.append(cardOpens(m_in.onAuthor, QStringLiteral("feed-author-") + id, 4, name));
    if (founder)
        line.append(new FeedOwnerBadge);
    if (wear) {
        for (const FeedLook &tag : wear->tags)
            line.append(new FeedDecorTag(tag, false));
    }
    if (mine && !m_in.picture)
        line.append(new CardYouChip);
    const QString ago = feedAgo(feedCount(post, QStringLiteral("createdAt")));
    auto *when = new DezText(ago.isEmpty() ? QStringLiteral("· ") : QStringLiteral("· ") + ago, TextStyle{12.5, 500});
    when->setObjectName(QStringLiteral("feed-ago"));
    setFeedTone(when, FeedTone::muted);
    when->setFit(DezText::Fit::elide);
    line.append(when);
    if (m_in.onFollow && !m_in.picture) {
        auto *follow = new FeedFollowPill(m_in.onFollow);
        follow->setObjectName(QStringLiteral("feed-follow-") + id);
        line.append(follow);
    }

    QList<QWidget *> pills;
    // The cover already says what kind of post this is.
    if (!announcing) {
        auto *pill = new FeedPill(feedKindIcon(kind.id), kind.label, argb(kind.colour));
        pill->setObjectName(QStringLiteral("feed-kind"));
        pills.append(pill);
    }
    if (!symbol.isEmpty()) {
        // Stays empty when there is no market callback, and the pill then gets no action.
        std::function<void()> pick;
        if (m_in.onMarket) {
            const TextAction onMarket = m_in.onMarket;
            // Captures copies, because the pill keeps this function long after the locals of this
            // call are gone.
            pick = [onMarket, symbol] { onMarket(symbol); };
        }
        auto *pill = new FeedPill(kCardMarketGlyph, symbol, std::nullopt, pick);
        pill->setObjectName(QStringLiteral("feed-market"));
        pills.append(pill);
    }
    // On an announcement the cover carries this mark, under the same object name, so a lookup by
    // that name finds one widget either way.
    if (pinned && !announcing) {
        auto *pill = new FeedPill(kCardPinGlyph, QStringLiteral("Pinned"));
        pill->setObjectName(QStringLiteral("feed-pinned-") + id);
        pills.append(pill);
    }

    auto *headText = new QWidget;
    auto *headColumn = new QVBoxLayout(headText);
    headColumn->setContentsMargins(0, 0, 0, 0);
    headColumn->setSpacing(6);
    headColumn->addWidget(kitWrapRow(line, 6, 4));
    // An empty row would still cost the column its spacing of 6.
    if (!pills.isEmpty())
        headColumn->addWidget(kitWrapRow(pills, 6, 6));

    // Stays null for a picture, which is why both head layouts below test it. Otherwise the button
    // is shown even without a callback, and a click then does nothing.
    FeedGlyphButton *options = nullptr;
    if (!m_in.picture) {
        options = new FeedGlyphButton(mine ? kCardRemoveGlyph : kCardReportGlyph, 18,
                                      mine ? QStringLiteral("Remove your post") : QStringLiteral("Report post"));
        options->setObjectName(QStringLiteral("feed-options-") + id);
        if (m_in.onOptions)
            connect(options, &QAbstractButton::clicked, options, m_in.onOptions);
    }

    if (announcing) {
        // The face stands on the cover's lower edge; the author line starts below the cover.
        auto *top = new QWidget;
        // 104 for the cover, 28 for the lower half of the face and 4 of air, 136 in all. The fixed
        // height is needed because the face is outside the layout and would not be counted.
        top->setFixedHeight(kCardCoverHeight + kCardAnnouncementFace / 2 + 4);
        auto *cover = new FeedCover(QStringLiteral("feed-pinned-") + id);
        cover->setParent(top);
        auto *topBox = new QVBoxLayout(top);
        topBox->setContentsMargins(0, 0, 0, 0);
        topBox->addWidget(cover);
        topBox->addStretch();
        // Placed by hand, since a layout would not let it overlap the cover. With a height of 56
        // it starts at 104 - 28 = 76, so the cover's lower edge runs through its middle.
        faceTarget->setParent(top);
        faceTarget->move(16, kCardCoverHeight - kCardAnnouncementFace / 2);
        // No layout sizes this widget, so it has to be given its own size hint here.
        faceTarget->resize(faceTarget->sizeHint());
        // Puts the face in front of the cover, which would otherwise be free to hide its upper
        // half.
        faceTarget->raise();
        column->addWidget(top);
        auto *head = new QHBoxLayout;
        head->setContentsMargins(16, 0, 16, 0);
        head->setSpacing(10);
        head->addWidget(headText, 1);
        if (options)
            head->addWidget(options, 0, Qt::AlignTop);
        column->addLayout(head);
    } else {
        if (!reposter.isEmpty() && !m_in.picture) {
            // Inside this block the name hides the flag reposted, which the actions row further
            // down still reads.
            auto *reposted = new FeedRepostedLine(reposter, m_in.onReposter);
            reposted->setObjectName(QStringLiteral("feed-reposted-") + id);
            column->addWidget(reposted);
        }
        auto *head = new QHBoxLayout;
        head->setSpacing(10);
        head->addWidget(faceTarget, 0, Qt::AlignTop);
        head->addWidget(headText, 1);
        if (options)
            head->addWidget(options, 0, Qt::AlignTop);
        column->addLayout(head);
    }

    // The body.
    auto *bodyColumn = new QVBoxLayout;
    bodyColumn->setContentsMargins(announcing ? 16 : 0, 0, announcing ? 16 : 0, 0);
    bodyColumn->setSpacing(10);
    if (!title.isEmpty()) {
        auto *text = new DezText(title, TextStyle{announcing ? 19.0 : 15.5, 700});
        text->setObjectName(QStringLiteral("feed-title"));
        bodyColumn->addWidget(text);
    }
    if (!body.isEmpty()) {
        const TextStyle style{14, 400, 0, 1.4};
        // Text with links or mentions needs the richer view; the rest gets a plain label. Both
        // carry the same object name, style and line limit, so a new setting for the body has to
        // be made in both branches.
        if (feedHasLinks(body, mentions)) {
            auto *words = new FeedWords(body, mentions, style);
            words->setObjectName(QStringLiteral("feed-body"));
            words->setLineLimit(limit);
            // The links keep their look in a picture but get no openers.
            if (!m_in.picture) {
                if (m_in.onOpenMember)
                    words->setMentionOpener(m_in.onOpenMember);
                if (m_in.onOpenPost)
                    words->setPostOpener(m_in.onOpenPost);
            }
            bodyColumn->addWidget(words);
        } else {
            auto *text = new DezText(body, style);
            text->setObjectName(QStringLiteral("feed-body"));
            text->setMaxLines(limit);
            bodyColumn->addWidget(text);
        }
    }
    // Full mode has no line limit to lift and a picture cannot be clicked, so neither gets the
    // link.
    if (longText && !m_in.picture && !m_in.full) {
        auto *more = new CardMoreLink(m_expanded ? QStringLiteral("Show less") : QStringLiteral("Show more"));
        more->setObjectName(QStringLiteral("feed-more-") + id);
        // The card is rebuilt in the click: let the link go first.
        connect(more, &QAbstractButton::clicked, this, [this] { QMetaObject::invokeMethod(this, &FeedPostCard::toggleExpanded, Qt::QueuedConnection); });
        bodyColumn->addWidget(more, 0, Qt::AlignLeft);
    }
    if (!media.isEmpty()) {
        // The tap may come long after this call, so the store and the card are held by guarded
        // pointers that turn null when either is destroyed. The list is captured by copy, as the
        // local one is gone by then.
        const QPointer<DezStore> store = m_in.store;
        const QPointer<FeedPostCard> self(this);
        auto *grid = new FeedMediaGrid(store, media, [self, store, media](int index) {
            if (self && store)
                startDetached(openFeedMedia(self, store, media, index));
        });
        grid->setObjectName(QStringLiteral("feed-post-media-") + id);
        bodyColumn->addWidget(grid);
    }
    if (idea)
        bodyColumn->addWidget(new FeedIdeaLevels(*idea));
    if (trade)
        bodyColumn->addWidget(new FeedVerifiedTrade(*trade));
    if (pnlCard)
        bodyColumn->addWidget(new FeedPnlCard(*pnlCard));
    // The quote is always drawn, but it opens its post just when there is a callback and the
    // quoted id is not empty. Otherwise tap stays empty.
    if (quote) {
        const QString quoted = feedText(*quote, QStringLiteral("postId"));
        std::function<void()> tap;
        if (!m_in.picture && m_in.onOpenPost && !quoted.isEmpty()) {
            const TextAction onOpenPost = m_in.onOpenPost;
            tap = [onOpenPost, quoted] { onOpenPost(quoted); };
        }
        bodyColumn->addWidget(new FeedQuoteCard(*quote, tap));
    }
    // Tests the raw topic word and not the kind derived from it. A post that carries idea levels
    // under another topic therefore shows them without the vote row.
    if (!m_in.picture && m_in.votes && feedText(post, QStringLiteral("topic")) == u"idea") {
        std::function<void(const QString &)> vote = m_in.onVote;
        auto *sentiment = new FeedSentiment(feedCount(post, QStringLiteral("bullCount")), feedCount(post, QStringLiteral("bearCount")),
                                            feedText(post, QStringLiteral("myVote")), vote);
        sentiment->setObjectName(QStringLiteral("feed-votes-") + id);
        bodyColumn->addWidget(sentiment);
    }
    column->addLayout(bodyColumn);

    // The actions row.
    if (!m_in.picture) {
        auto *actions = new QHBoxLayout;
        actions->setContentsMargins(announcing ? 10 : 0, 0, announcing ? 10 : 0, 0);
        actions->setSpacing(4);
        // Held as an optional, because a plain colour and std::nullopt have no common type in the
        // conditional below.
        const std::optional<QColor> lossTint = argb(tone::lossRed);
        auto *like = new CardActionChip(liked ? kCardHeartGlyph : kCardHeartLineGlyph, feedCount(post, QStringLiteral("likeCount")),
                                    liked ? QStringLiteral("Unlike") : QStringLiteral("Like"),
                                    liked ? lossTint : std::nullopt, m_in.onLike);
        like->setObjectName(QStringLiteral("feed-like-") + id);
        actions->addWidget(like);
        auto *comments = new CardActionChip(feedglyph::discussion, feedCount(post, QStringLiteral("commentCount")),
                                        QStringLiteral("Discussion"), std::nullopt, m_in.onReply);
        comments->setObjectName(QStringLiteral("feed-comments-") + id);
        actions->addWidget(comments);
        const qint64 reposts = feedCount(post, QStringLiteral("repostCount"));
        // Someone else's post shows the chip even at 0, so that it can be reposted. The member's
        // own post shows it from 1 upwards and as a bare count: at 3 it reads "3", with the tip
        // "Reposts" and an empty action, which makes the chip inactive.
        if (shares && (!mine || reposts > 0)) {
            const QString tip = mine ? QStringLiteral("Reposts") : reposted ? QStringLiteral("Undo repost") : QStringLiteral("Repost");
            auto *repost = new CardActionChip(kCardRepeatGlyph, reposts, tip,
                                          reposted ? std::optional<QColor>(argb(tone::gainGreen)) : std::nullopt,
                                          mine ? Action() : m_in.onRepost);
            repost->setObjectName(QStringLiteral("feed-repost-") + id);
            actions->addWidget(repost);
        }
        // Keeps the chips together at the left and pushes the share button to the right edge.
        actions->addStretch(1);
        if (shares && m_in.onShare) {
            auto *share = new FeedShareButton(post, m_in.onShare);
            share->setObjectName(QStringLiteral("feed-share-") + id);
            actions->addWidget(share);
        }
        column->addLayout(actions);
    }

    // The frame: the skin's inner layer under the content, the surface, the worn skin around it.
    auto *holder = new QWidget;
    auto *holderBox = new QVBoxLayout(holder);
    holderBox->setContentsMargins(0, 0, 0, 0);
    holderBox->addWidget(content);
    // The inner layer, the glass card and the outer skin all use the same radius, 0 when flat. If
    // one differed, their corners would no longer line up.
    FeedDecorSkin::inside(skinLook, m_in.flat ? 0 : GlassCard::kDefaultRadius, holder);
    QWidget *background;
    if (m_in.flat) {
        background = new CardFlatSurface(holder);
    } else {
        auto *card = new GlassCard(holder);
        card->setPadding(0);
        card->setRadius(GlassCard::kDefaultRadius);
        background = card;
    }
    // The name tells a founder's post from the rest, whether the surface is flat or glass.
    background->setObjectName(founder ? QStringLiteral("feed-owner-post") : QStringLiteral("feed-post-surface"));
    // This is the outermost widget of the new tree, and the one the next rebuild() deletes to
    // clear the card.
    m_shown = new FeedDecorSkin(skinLook, background, m_in.flat ? 0 : GlassCard::kDefaultRadius);
    layout()->addWidget(m_shown);
}

} // namespace dez

#include "moc_feed_post_card.cpp"
