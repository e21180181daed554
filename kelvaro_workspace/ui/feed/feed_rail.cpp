/*
 * Builds the column of cards beside the feed once, in the constructor, from figures already worked
 * out for the posts; nothing here updates it later. Each block decides from the input flags and
 * its list whether its card appears, builds the rows and hands them to addCard, which appends to
 * the widget's layout, so the order of the blocks is the order on screen. Taps go back to the
 * caller through functions that railBind ties to a copy of the post or symbol. The card of
 * community rules does not depend on any list or flag and closes the column.
 */
#include "kelvaro_workspace/ui/feed/feed_rail.h"

#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

// Material icon code points of the rail.
constexpr char32_t kRailLiveGlyph = 0xEA0B;      // bolt
constexpr char32_t kRailSentimentGlyph = 0xE8E5; // trending_up
constexpr char32_t kRailTrendingGlyph = 0xE80E;  // whatshot
constexpr char32_t kRailLikedGlyph = 0xE87D;     // favorite
constexpr char32_t kRailVerifiedGlyph = 0xEF76;  // verified
constexpr char32_t kRailRulesGlyph = 0xE8E8;     // verified_user
constexpr char32_t kRailLinkGlyph = 0xE157;      // link
constexpr char32_t kRailFollowGlyph = 0xE8F4;    // visibility
constexpr char32_t kRailResultGlyph = 0xEA23;    // emoji_events
constexpr char32_t kRailPersonGlyph = 0xE7FD;    // person
constexpr char32_t kRailAskGlyph = 0xE8FD;       // help_outline
constexpr char32_t kRailTopicGlyph = 0xE6E1;     // show_chart
constexpr char32_t kRailBlockGlyph = 0xE14B;     // block
constexpr char32_t kRailSupportGlyph = 0xE0C6;   // live_help
constexpr char32_t kRailChevronGlyph = 0xE5CC;   // chevron_right
// Limits the rows, not the count in the card's note: with 7 open trades the card lists 5 and still
// says "7 open".
constexpr int kRailLiveRows = 5;
constexpr int kRailLikedRows = 3;

// Strict on purpose of the type: only a JSON true passes. A missing key, the number 1 or the
// string "true" all give false.
bool railHolds(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// A bar filled to a share of its width in the card's tone, over a track in the line colour.
class RailMeter : public QWidget {
public:
    // The share is clamped here, so painting can rely on 0 to 1: 1.2 fills the bar and a negative
    // share leaves it empty.
    RailMeter(double share, QColor tone) : m_share(std::clamp(share, 0.0, 1.0)), m_tone(tone)
    {
        setFixedHeight(4);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double share() const { return m_share; }

protected:
    // The track is painted first over the full width and the fill on top of it from the left. At a
    // width of 200 and a share of 0.25 the fill is 50 wide. The radius of 2 is half the fixed
    // height, which rounds the ends fully.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(feedColour(this, FeedTone::line));
        p.drawRoundedRect(QRectF(rect()), 2, 2);
        p.setBrush(dezTone(this, m_tone));
        p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 2, 2);
    }

private:
    double m_share;
    QColor m_tone;
};

// Made without a parent, like the other row helpers here; the layout or container it is added to
// takes it over, so a label that is not added anywhere would leak.
DezText *railText(const QString &text, double size, int weight, FeedTone tone = FeedTone::ink)
{
    auto *label = new DezText(text, TextStyle{size, weight});
    label->setMinimumWidth(0);
    setFeedTone(label, tone);
    return label;
}

// For text that must stay on one line, such as symbols, titles and counts: it is cut with an
// ellipsis when the rail is too narrow. Sentences use railText instead.
DezText *railLine(const QString &text, double size, int weight, FeedTone tone = FeedTone::ink)
{
    DezText *label = railText(text, size, weight, tone);
    label->setFit(DezText::Fit::elide);
    return label;
}

// A point of the fixed cards: a muted icon and a sentence.
QWidget *railPoint(char32_t glyph, const QString &sentence)
{
    auto *host = new QWidget;
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    auto *icon = new DezIcon(glyph, 16, IconFont::material);
    setFeedTone(icon, FeedTone::muted);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(railText(sentence, 12.5, 400), 1);
    return host;
}

// A whole row that acts as one link. The label doubles as the accessible name, the key becomes the
// object name, and the label's stretch pushes the chevron to the right edge.
QWidget *railLink(char32_t glyph, const QString &label, const QString &key, std::function<void()> action)
{
    auto *link = new FeedTapArea(Qt::Horizontal, std::move(action), 8);
    link->setObjectName(key);
    link->setAccessibleName(label);
    link->box()->setContentsMargins(4, 6, 4, 6);
    link->box()->setSpacing(9);
    auto *icon = new DezIcon(glyph, 16, IconFont::material);
    setFeedTone(icon, FeedTone::muted);
    link->box()->addWidget(icon);
    link->box()->addWidget(railLine(label, 13, 600), 1);
    auto *chevron = new DezIcon(kRailChevronGlyph, 16, IconFont::material);
    setFeedTone(chevron, FeedTone::muted);
    link->box()->addWidget(chevron);
    return link;
}

// An empty action stays empty instead of being wrapped: a wrapper would look callable and then
// fail when pressed. Action and post are captured by copy, because the row outlives the
// constructor's inputs and the view its figures come from.
std::function<void()> railBind(const FeedPostAction &action, const QJsonObject &post)
{
    if (!action)
        return nullptr;
    return [action, post] { action(post); };
}

// The same binding for actions that take a market symbol; the sentiment and trending rows use it.
std::function<void()> railBind(const std::function<void(const QString &)> &action, const QString &symbol)
{
    if (!action)
        return nullptr;
    return [action, symbol] { action(symbol); };
}

} // namespace

// Works out the figures itself and passes them on. The inputs are copied, not moved, since the
// arguments are evaluated in no fixed order and the second one still reads from them. The
// temporary view lives until the other constructor returns.
FeedRail::FeedRail(Inputs in, QWidget *parent)
    : FeedRail(in, feedTimelineView(in.posts, {}, {}, {}, false,
                                    QJsonObject{{QStringLiteral("trades"), in.trades}, {QStringLiteral("votes"), in.votes}}),
               parent)
{
}

// For a caller that already has the figures. They are read only during construction, so they need
// not outlive the call.
FeedRail::FeedRail(Inputs in, const FeedTimelineView &figures, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-rail"));
    // Installed before the first card, because addCard reaches this column through layout().
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QColor win = argb(tone::gainGreen);
    const QColor loss = argb(tone::lossRed);

    if (in.trades) {
        const QList<FeedLiveTrade> &live = figures.live;
        // Without an open trade the card is left out entirely, not shown empty; the sentiment,
        // trending and liked blocks do the same with their lists.
        if (!live.isEmpty()) {
            QList<QWidget *> rows;
            for (qsizetype i = 0; i < std::min<qsizetype>(live.size(), kRailLiveRows); ++i) {
                const FeedLiveTrade &entry = live.at(i);
                const QString id = feedText(entry.post, QStringLiteral("id"));
                FeedTradeLine::Input line;
                line.buy = entry.trade.buy;
                line.title = entry.trade.symbol;
                line.subtitle = feedText(entry.post, QStringLiteral("author"));
                // A trade without a move to show keeps an empty trailing text. A move of exactly 0
                // takes the gain colour.
                if (const auto move = entry.trade.shownMove()) {
                    line.trailing = feedMove(*move);
                    line.trailingColour = *move >= 0 ? win : loss;
                }
                // The author's name becomes a link of its own only if there is someone to open:
                // the member's own post qualifies without an author id, another's needs one.
                // Otherwise the line keeps no separate tap for the name.
                if (in.onAuthor && (railHolds(entry.post, "mine") || !feedAuthorId(entry.post).isEmpty())) {
                    line.onSubtitle = railBind(in.onAuthor, entry.post);
                    line.subtitleKey = QStringLiteral("feed-rail-author-") + id;
                }
                // The row opens the thread, while the author link set above sits inside it.
                auto *row = new FeedTapArea(Qt::Horizontal, railBind(in.onThread, entry.post), 8);
                row->setObjectName(QStringLiteral("feed-live-") + id);
                row->box()->setContentsMargins(4, 5, 4, 5);
                row->box()->addWidget(new FeedTradeLine(std::move(line)));
                rows.append(row);
            }
            addCard(kRailLiveGlyph, win, QStringLiteral("Live trades"), kitColumn(rows, 2),
                    QString::number(live.size()) + QStringLiteral(" open"));
        }
    }

    if (in.votes) {
        // At most the first four markets, in the order the view gives them; mid also copes with a
        // shorter list.
        const QList<FeedMarketVotes> sentiment = figures.sentiment.mid(0, 4);
        if (!sentiment.isEmpty()) {
            QList<QWidget *> rows;
            for (const FeedMarketVotes &market : sentiment) {
                auto *row = new FeedTapArea(Qt::Vertical, railBind(in.onMarket, market.symbol), 8);
                row->setObjectName(QStringLiteral("feed-sentiment-") + market.symbol);
                row->box()->setContentsMargins(4, 6, 4, 6);
                row->box()->setSpacing(5);
                auto *top = new QHBoxLayout;
                top->addWidget(railLine(market.symbol, 13, 700), 1);
                // A tie counts as bullish, so 3 against 3 gets the gain colour. The colour follows
                // the raw counts and not the percentage in the text.
                const bool bullish = market.bulls >= market.bears;
                auto *share = railLine(QString::number(feedBullishPercent(market.bulls, market.bears)) + QStringLiteral("% bullish"),
                                       12, 700, bullish ? FeedTone::win : FeedTone::loss);
                share->setObjectName(QStringLiteral("feed-sentiment-share"));
                top->addWidget(share);
                row->box()->addLayout(top);
                // The bar is given the counts themselves, the same numbers the line below it
                // spells out, so no rounding comes in between.
                auto *bar = new FeedSplitBar({{FeedTone::win, double(market.bulls)}, {FeedTone::loss, double(market.bears)}}, 4);
                bar->setGap(2);
                row->box()->addWidget(bar);
                row->box()->addWidget(railLine(QString::number(market.bulls) + QStringLiteral(" bullish \u00B7 ")
                                                   + QString::number(market.bears) + QStringLiteral(" bearish"),
                                               11.5, 400, FeedTone::muted));
                rows.append(row);
            }
            addCard(kRailSentimentGlyph, argb(tone::violet), QStringLiteral("Market sentiment"), kitColumn(rows, 2),
                    QStringLiteral("votes on this page"));
        }
    }

    const QList<std::pair<QString, qint64>> &trending = figures.trending;
    if (!trending.isEmpty()) {
        QList<QWidget *> rows;
        // The first market sets the scale, which relies on the list starting with the largest
        // count. Counts of 8, 6 and 2 give bars of 1, 0.75 and 0.25; a larger count further down
        // would only fill its bar.
        const double most = double(trending.first().second);
        for (const auto &market : trending) {
            auto *row = new FeedTapArea(Qt::Vertical, railBind(in.onMarket, market.first), 8);
            row->setObjectName(QStringLiteral("feed-trending-") + market.first);
            row->box()->setContentsMargins(4, 6, 4, 6);
            row->box()->setSpacing(5);
            auto *top = new QHBoxLayout;
            top->addWidget(railLine(market.first, 13, 700), 1);
            // Only a count of exactly 1 takes the singular.
            auto *count = railLine(QString::number(market.second) + (market.second == 1 ? QStringLiteral(" post") : QStringLiteral(" posts")),
                                   12, 500, FeedTone::muted);
            count->setObjectName(QStringLiteral("feed-trending-count"));
            top->addWidget(count);
            row->box()->addLayout(top);
            auto *meter = new RailMeter(double(market.second) / most, argb(tone::orange));
            meter->setObjectName(QStringLiteral("feed-trending-bar"));
            // RailMeter is local to this file, so code that holds the bar as a plain QWidget can
            // read the ratio from this property. Unlike the painted share it is not clamped.
            meter->setProperty("share", double(market.second) / most);
            row->box()->addWidget(meter);
            rows.append(row);
        }
        addCard(kRailTrendingGlyph, argb(tone::orange), QStringLiteral("Trending markets"), kitColumn(rows, 2));
    }

    if (const QList<QJsonObject> &liked = figures.liked; !liked.isEmpty()) {
        QList<QWidget *> rows;
        // The shortened copy lives for the whole loop, and railBind copies each post, so no row
        // refers to it afterwards.
        for (const QJsonObject &post : liked.mid(0, kRailLikedRows)) {
            auto *row = new FeedTapArea(Qt::Horizontal, railBind(in.onThread, post), 8);
            row->setObjectName(QStringLiteral("feed-liked-") + feedText(post, QStringLiteral("id")));
            row->box()->setContentsMargins(4, 6, 4, 6);
            row->box()->setSpacing(8);
            // A post without a title is shown by its body, cut to two lines below so that a long
            // one cannot stretch the card.
            QString words = feedText(post, QStringLiteral("title"));
            if (words.isEmpty())
                words = feedText(post, QStringLiteral("body"));
            auto *text = railText(words, 12.5, 500);
            text->setMaxLines(2);
            text->setObjectName(QStringLiteral("feed-liked-words"));
            row->box()->addWidget(text, 1);
            auto *heart = new DezIcon(kRailLikedGlyph, 13, IconFont::material);
            setFeedTone(heart, FeedTone::loss);
            // Heart and count are aligned to the top so that they stay level with the first line
            // when the words wrap to a second.
            row->box()->addWidget(heart, 0, Qt::AlignTop);
            row->box()->addWidget(railLine(QString::number(feedCount(post, QStringLiteral("likeCount"))), 12, 700), 0, Qt::AlignTop);
            rows.append(row);
        }
        addCard(kRailLikedGlyph, loss, QStringLiteral("Most liked"), kitColumn(rows, 2));
    }

    // Depends on the trades flag alone, so the explanation also appears while no trade is open.
    if (in.trades) {
        QWidget *points = kitColumn({railPoint(kRailLinkGlyph, QStringLiteral("Link a trade idea to a position you have open.")),
                                      railPoint(kRailFollowGlyph, QStringLiteral("Dez reads it from your broker account and follows it live.")),
                                      railPoint(kRailResultGlyph, QStringLiteral("When it closes, the post says whether it won or lost."))},
                                     9);
        points->setObjectName(QStringLiteral("feed-rail-verified"));
        addCard(kRailVerifiedGlyph, argb(tone::violet), QStringLiteral("Verified by Dez"), points);
    }

    // The first sentence follows in.social, as members appear either under their profile or under
    // an alias. The two links take their actions unwrapped, since these need no post or symbol.
    QWidget *rules = kitColumn(
        {railPoint(kRailPersonGlyph, in.social ? QStringLiteral("Members post under their profile name and picture.")
                                               : QStringLiteral("Members post under a private alias.")),
         railPoint(kRailAskGlyph, QStringLiteral("Share what you see. Ask what you do not know.")),
         railPoint(kRailTopicGlyph, QStringLiteral("Keep it about trading.")), feedDivider(),
         railLink(kRailBlockGlyph, QStringLiteral("Blocked traders"), QStringLiteral("feed-rail-blocked"), in.onBlocked),
         railLink(kRailSupportGlyph, QStringLiteral("Community support"), QStringLiteral("feed-rail-support"), in.onSupport)},
        9);
    addCard(kRailRulesGlyph, argb(tone::accentBlue), QStringLiteral("Community rules"), rules);
    // Takes up the spare height below the last card so the cards stay at the top. A card added
    // after this would end up under the gap.
    column->addStretch(1);
}

// Wraps the content in a card with a heading and appends it to the rail. The title is also
// recorded in m_titles, which therefore lists the cards shown, from top to bottom.
void FeedRail::addCard(char32_t icon, QColor tone, const QString &title, QWidget *content, const QString &note)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(9);
    head->addWidget(new FeedGlyphBox(icon, tone, 26, 7, 15, false));
    // The stretch gives the title the spare width, so a note sits at the right edge and a long
    // title is cut before it pushes the note out.
    head->addWidget(railLine(title, 14, 700), 1);
    // The trending, liked and fixed cards pass no note, and no empty label is made for them.
    if (!note.isEmpty()) {
        auto *noteText = railLine(note, 11.5, 500, FeedTone::muted);
        noteText->setObjectName(QStringLiteral("feed-rail-note"));
        head->addWidget(noteText);
    }
    column->addLayout(head);
    column->addWidget(content);
    auto *card = new GlassCard(body);
    card->setPadding(14);
    layout()->addWidget(card);
    m_titles.append(title);
}

} // namespace dez

#include "moc_feed_rail.cpp"
