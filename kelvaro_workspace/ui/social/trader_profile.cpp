/*
 * Draws a trader's profile from plain inputs: a cover band, the header around it and the list of
 * the member's own posts. TraderProfileHeader keeps its latest Inputs in m_in, and setInputs
 * compares old with new to pick the smallest change: new counter values, a new row of counters or
 * chips, or a whole build. Crossing kWideFrom in a resize also builds anew. Replaced widgets are
 * hidden at once and deleted later, and what is made in a visible header waits in m_made for
 * showMadeParts. TraderPostsView picks its content once, in its constructor.
 */
#include "kelvaro_workspace/ui/social/trader_profile.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "platform/dez_origin.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace dez {

namespace {

constexpr char32_t kLinkGlyph = 0xE157;     // link
constexpr char32_t kFounderGlyph = 0xEF76;  // verified
constexpr char32_t kMemberGlyph = 0xE7FD;   // person
constexpr char32_t kAdminGlyph = 0xE8E8;    // verified_user
constexpr char32_t kMarketGlyph = 0xE6E1;   // show_chart
constexpr char32_t kManualGlyph = 0xE744;   // pan_tool
constexpr char32_t kBotGlyph = 0xEA4B;      // smart_toy
constexpr char32_t kStreakGlyph = 0xEA0B;   // bolt
constexpr char32_t kDecorGlyph = 0xE3B7;    // palette
constexpr quint32 kStreakTone = 0xFFD9732B;
constexpr char32_t kOwnPostGlyph = 0xE0CB;     // chat_bubble_outline
constexpr char32_t kOwnAliasGlyph = 0xE897;    // lock
constexpr char32_t kOwnProfileGlyph = 0xE80B;  // public
constexpr char32_t kOwnLikeGlyph = 0xE87E;     // favorite_border
constexpr char32_t kOwnCommentGlyph = 0xE253;  // mode_comment

// Takes the address by value: the coroutine runs detached, and the copy in its frame outlives the
// tap that started it.
QCoro::Task<> openProfileLink(QUrl url)
{
    co_await urlLauncher().open(std::move(url));
}

// The header's content keeps to the card's rounded corners.
class RoundClip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 7, 7);
        // The mask is in widget coordinates, so it is made again at each resize. It cuts painting
        // and mouse input outside the corners, for the cover and the other children alike.
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
};

// One counter of the header: a value over its label, a cell of equal share.
class HeaderCounter : public QWidget {
public:
    HeaderCounter(const QString &value, const QString &label, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_label(label)
        , m_onTap(std::move(onTap))
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(4, 12, 4, 12);
        column->setSpacing(2);
        auto *number = new DezText(value, TextStyle{20, 700}, this);
        number->setObjectName(QStringLiteral("profile-counter-value"));
        number->setFit(DezText::Fit::elide);
        number->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        number->setMinimumWidth(0);
        setFeedTone(number, FeedTone::ink);
        auto *name = new DezText(label, TextStyle{11, 400}, this);
        name->setFit(DezText::Fit::elide);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        name->setMinimumWidth(0);
        setFeedTone(name, FeedTone::muted);
        column->addWidget(number);
        column->addWidget(name);
        m_number = number;
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    const QString &label() const { return m_label; }
    bool tappable() const { return bool(m_onTap); }
    void setValue(const QString &value) { m_number->setText(value); }

protected:
    // A tap counts on release inside the cell, so dragging out before letting go cancels it. The
    // callback comes last and may lead to a new header: replaced cells go through deleteLater, so
    // this one lives until the event is done.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    QString m_label;
    DezText *m_number = nullptr;
    std::function<void()> m_onTap;
};

// A dash says that the number is not known, which a 0 would hide.
QString countText(std::optional<qint64> n)
{
    return n ? QString::number(*n) : QStringLiteral("—");
}

// One counter of the own header: what it counts, its value, the tap it offers and its name.
struct HeaderEntry {
    QString label;
    QString value;
    // Names a callback of Inputs rather than holding a copy, so that buildCounters can have the
    // current one looked up at each tap. Null for a counter that offers none.
    std::function<void()> TraderProfileHeader::Inputs::*tap = nullptr;
    QString key;
};

// Gives the cells in their order from left to right. The first five are there from the start, with
// dashes for what is unknown; followers and following join when their numbers are present, so
// there are five to seven entries. Twelve posts with more to come read "12+". The width class
// changes a label as well, which is why a new class needs new cells.
QList<HeaderEntry> headerEntries(const TraderProfileHeader::Inputs &in, bool wide)
{
    const TraderCard *card = in.card ? &*in.card : nullptr;
    QList<HeaderEntry> entries{
        {QStringLiteral("Trades"), card ? QString::number(card->trades()) : QStringLiteral("—"), nullptr, {}},
        {QStringLiteral("Win rate"), card ? profilePercent(card->winRate()) : QStringLiteral("—"), nullptr, {}},
        {wide ? QStringLiteral("Trading days") : QStringLiteral("Days"), card ? QString::number(card->tradingDays()) : QStringLiteral("—"), nullptr, {}},
        {QStringLiteral("Posts"), in.posts ? QString::number(*in.posts) + (in.morePosts ? QStringLiteral("+") : QString()) : QStringLiteral("—"), nullptr, {}},
        {QStringLiteral("Likes"), countText(in.likes), nullptr, {}},
    };
    if (in.followers)
        entries.append({QStringLiteral("Followers"), QString::number(*in.followers), &TraderProfileHeader::Inputs::onFollowers,
                        QStringLiteral("profile-followers")});
    if (in.following)
        entries.append({QStringLiteral("Following"), QString::number(*in.following), &TraderProfileHeader::Inputs::onFollowing,
                        QStringLiteral("profile-following")});
    return entries;
}

} // namespace

// The candles depend on this seed number and on the band's size; they are drawn when no picture
// address could be made.
TraderCover::TraderCover(QColor colour, const QString &seed, const QString &cover, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_seed(traderCoverNumber(seed))
{
    setObjectName(QStringLiteral("trader-cover"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A cover path that leaves the creators' folder, once decoded, counts as none.
    m_address = cover.isEmpty() ? std::nullopt : chatPictureAddress(DezOrigin::current(), cover);
    if (m_address) {
        // The signal may tell of other pictures too, hence the comparison. It is connected before
        // the picture is asked for, so that an arrival cannot fall between the two, and the cover
        // as context ends the connection with its own life.
        connect(&ChatPictures::instance(), &ChatPictures::arrived, this, [this](const QUrl &url) {
            if (url == *m_address) {
                m_image = ChatPictures::instance().picture(url);
                update();
            }
        });
        m_image = ChatPictures::instance().picture(*m_address);
    }
}

QColor TraderCover::fill() const
{
    return dezThemeOf(this).dark ? mixColours(m_colour, Qt::black, 0.3) : m_colour;
}

void TraderCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_address) {
        // A picture that is still on its way, or could not be had, leaves the plain band.
        p.fillRect(box, fill());
        if (!m_image.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Covers the band without distortion: a 400 by 400 picture in a 600 by 150 band grows
            // to 600 by 600 and is centred, so 225 pixels fall away above and below.
            const QSizeF covered = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_image);
        }
        return;
    }
    if (m_paintedFor != box.size()) {
        m_candles = traderCoverCandles(m_seed, box.size());
        m_paintedFor = box.size();
    }
    // Some hundred candles: drawn once into an opaque picture of the band, which every paint of
    // the page (one per answer) then copies.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (box.size() * ratio).toSize();
    // Three things make the stored pattern stale: its pixel size, the screen's scale and the fill,
    // which follows the theme. A 600 by 150 band at ratio 2 is kept as 1200 by 300 pixels, and
    // moving the window to a screen of ratio 1 draws it afresh.
    if (m_pattern.size() != pixels || m_pattern.devicePixelRatio() != ratio || m_patternFill != fill()) {
        m_pattern = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_pattern.setDevicePixelRatio(ratio);
        // A new QImage holds undefined pixels, so it is cleared before anything is drawn.
        m_pattern.fill(Qt::transparent);
        m_patternFill = fill();
        QPainter band(&m_pattern);
        band.setRenderHint(QPainter::Antialiasing);
        band.fillRect(box, fill());
        for (const CoverCandle &candle : m_candles) {
            // The wick's alpha is cut and the body's is rounded: 56.1 gives 56 here, and a falling
            // body's 35.7 gives 36. Rising bodies are the denser ones.
            band.setPen(QPen(QColor(255, 255, 255, int(255 * 0.22)), 1.2));
            band.drawLine(candle.wick);
            band.setPen(Qt::NoPen);
            band.setBrush(QColor(255, 255, 255, int(std::round(255 * (candle.rising ? 0.30 : 0.14)))));
            band.drawRoundedRect(candle.body, 1.5, 1.5);
        }
        ++m_patternsDrawn;
    }
    p.drawImage(QPointF(0, 0), m_pattern);
}

// With a colour the tag is tinted, without one it is muted and has a plain outline. An empty onTap
// leaves it inert, and the cursor stays an arrow so that it does not look tappable.
ProfileTag::ProfileTag(char32_t icon, const QString &text, std::optional<QColor> colour, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
    , m_onTap(std::move(onTap))
    , m_icon(new DezIcon(icon, 12, IconFont::material, this))
    , m_text(new DezText(text, TextStyle{11.5, 500}, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_text->setFit(DezText::Fit::elide);
    m_text->setMinimumWidth(0);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 4, 10, 4);
    row->setSpacing(5);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    if (m_colour) {
        m_icon->setColour(*m_colour, true);
        m_text->setColour(*m_colour, true);
    } else {
        setFeedTone(m_icon, FeedTone::muted);
        setFeedTone(m_text, FeedTone::muted);
    }
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString ProfileTag::text() const
{
    return m_text->text();
}

void ProfileTag::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel inwards, so that the one-pixel outline, which is centred on the path, stays
    // inside the widget. Qt caps the radius of 20 at half the height, which gives a lower tag
    // fully round ends.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    if (m_colour) {
        const QColor toned = dezTone(this, *m_colour);
        p.fillPath(shape, withOpacity(*m_colour, 0.08));
        p.strokePath(shape, QPen(withOpacity(toned, 0.30), 1));
    } else {
        p.strokePath(shape, QPen(feedColour(this, FeedTone::line), 1));
    }
}

void ProfileTag::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

// An address that openable refuses still gets its chip, but with an empty callback and so without
// the hand cursor. The callback holds its own copy of the address, as link may be gone by the time
// of a tap.
ProfileLinkTag::ProfileLinkTag(const QString &link, QWidget *parent)
    : ProfileTag(kLinkGlyph, label(link), argb(tone::accentBlue),
                 openable(link) ? std::function<void()>([url = *openable(link)] {
                     // Nothing to tell the member when the system has no handler for the link.
                     startDetached(openProfileLink(url));
                 })
                                : std::function<void()>(),
                 parent)
{
    setObjectName(QStringLiteral("profile-link"));
}

// Shows the host alone, which keeps the chip short whatever path and query follow. Text that does
// not parse strictly, or has no host, as with a mailto link, reads "Link".
QString ProfileLinkTag::label(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("Link");
    return url.host();
}

// Lets through https addresses with a host and nothing else; the scheme is compared in lower case.
// An http link therefore keeps its host as the label but cannot be tapped.
std::optional<QUrl> ProfileLinkTag::openable(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme().toLower() != u"https")
        return std::nullopt;
    return url;
}

TraderProfileHeader::TraderProfileHeader(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_outer(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("trader-profile-header"));
    m_outer->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Made inside a shown page, it takes the width class of that page's width: built at the
    // narrow one first, it was built again at its first resize.
    const QWidget *shown = parent;
    // Climbs to the nearest visible ancestor, as a hidden one may not have its real width yet.
    // With none visible the narrow class is built, and resizeEvent corrects it when needed.
    while (shown && !shown->isVisible())
        shown = shown->parentWidget();
    build(shown && shown->width() >= kWideFrom);
}

namespace {

// What a header shows apart from its counters' values.
QJsonObject headSignature(const TraderProfileHeader::Inputs &in)
{
    QJsonArray markets;
    if (in.card)
        for (const TraderMarket &market : in.card->markets())
            markets.append(QJsonArray{market.symbol, market.share});
    return {{QStringLiteral("profile"), in.profile},
            {QStringLiteral("read"), in.profileRead},
            {QStringLiteral("account"), in.account},
            {QStringLiteral("own"), in.own},
            {QStringLiteral("badge"), in.authorBadge},
            {QStringLiteral("wear"), in.wear ? QJsonValue(in.wear->toJson()) : QJsonValue()},
            {QStringLiteral("decorate"), bool(in.onDecorate)},
            {QStringLiteral("edit"), bool(in.onEdit)},
            {QStringLiteral("public"), bool(in.onPublicProfile)},
            {QStringLiteral("card"), in.card.has_value()},
            {QStringLiteral("trades"), in.card ? in.card->trades() : 0},
            {QStringLiteral("winRate"), in.card && in.card->winRate() ? QJsonValue(*in.card->winRate()) : QJsonValue()},
            {QStringLiteral("days"), in.card ? in.card->tradingDays() : 0},
            {QStringLiteral("streak"), in.card ? in.card->currentStreak() : 0},
            {QStringLiteral("style"), in.card && in.card->style() ? QJsonValue(*in.card->style()) : QJsonValue()},
            {QStringLiteral("markets"), markets}};
}

// Covers the counters that headSignature leaves out. A callback that appears or goes counts as a
// change, because it alters the cell's cursor and tap; one callback replaced by another does not,
// as the cells call the latest through m_in.
bool sameCounters(const TraderProfileHeader::Inputs &a, const TraderProfileHeader::Inputs &b)
{
    return a.followers == b.followers && a.following == b.following && a.posts == b.posts && a.likes == b.likes
        && a.morePosts == b.morePosts && bool(a.onFollowers) == bool(b.onFollowers)
        && bool(a.onFollowing) == bool(b.onFollowing);
}

} // namespace

void TraderProfileHeader::setInputs(Inputs inputs)
{
    // Answers come one by one and most change only the counters (the posts, then the follows):
    // the rest of the header stands, and only the counters' row is made again. The posts answer
    // may offer the decorations too, whose chip alone is new: the chips' row is made again.
    QJsonObject before = headSignature(m_in);
    QJsonObject after = headSignature(inputs);
    // False for another member's header, which has no counters' row, and after a switch of theme.
    // Both end in a whole build below, whatever the comparison says.
    const bool standing = m_countersRow && m_builtDark == dezThemeOf(this).dark;
    const bool sameHead = standing && before == after;
    before.remove(QStringLiteral("decorate"));
    after.remove(QStringLiteral("decorate"));
    // The decorations key is taken out after sameHead is settled, so this holds when that key was
    // the sole difference. It also needs a standing chips' row to replace; without one the header
    // is built whole.
    const bool onlyChips = standing && !sameHead && m_chipsRow && before == after;
    const bool counters = sameCounters(m_in, inputs);
    // The new inputs go in before anything is made, since buildChips, retellCounters and build all
    // read m_in.
    m_in = std::move(inputs);
    if (onlyChips) {
        QWidget *old = m_chipsRow;
        if (QWidget *row = buildChips(old->parentWidget())) {
            m_chipsRow = row;
            // replaceWidget hands back the old layout item, which is the caller's to delete. The
            // old row itself is hidden now and deleted later, as a tap on one of its chips may
            // have led here.
            delete old->parentWidget()->layout()->replaceWidget(old, row);
            old->hide();
            old->deleteLater();
            if (isVisible())
                made(row);
        } else {
            build(m_wide);
            return;
        }
    }
    // A chips-only change goes on to the second branch, because the same answer may carry new
    // counts. There retellCounters runs just when a count differs and writes the values itself;
    // the row is made again if it refuses.
    if (!sameHead && !onlyChips) {
        build(m_wide);
    } else if (!counters && !retellCounters()) {
        QWidget *old = m_countersRow;
        m_countersRow = buildCounters(m_clip);
        delete m_clip->layout()->replaceWidget(old, m_countersRow);
        old->hide();
        old->deleteLater();
        if (isVisible())
            made(m_countersRow);
    }
}

void TraderProfileHeader::made(QWidget *part)
{
    // A holder that never asks leaves them to the layout's show: those shown or gone drop out.
    m_made.removeIf([](const QPointer<QWidget> &at) { return !at || at->isVisible(); });
    m_made.append(part);
}

void TraderProfileHeader::showMadeParts()
{
    // The list is emptied before the loop, so a part made while another is being shown waits for
    // the next call instead of changing the list under the loop. The pointer is null for a part
    // deleted in the meantime.
    for (const QPointer<QWidget> &part : std::exchange(m_made, {}))
        if (part)
            kitShowPlaced(part);
}

// The profile's name comes first. Without one another member is "Trader", while the own header
// falls back to the account's name and then to "Your profile". The result also feeds the picture's
// initials and the cover's seed, so those change with it.
QString TraderProfileHeader::displayName() const
{
    const QString name = textValue(m_in.profile.value(u"name"), QString());
    if (!name.isEmpty())
        return name;
    if (!m_in.own)
        return QStringLiteral("Trader");
    const QString account = textValue(m_in.account.value(u"name"), QString());
    return account.isEmpty() ? QStringLiteral("Your profile") : account;
}

// Joins one or two parts, as in "@t1 · Joined Mar 2024". profileRead separates a profile without a
// handle from one still being read, so that a missing handle is not stated too early. The join
// date belongs to the own header.
QString TraderProfileHeader::handleLine() const
{
    const QString handle = textValue(m_in.profile.value(u"handle"), QString());
    QStringList parts;
    if (!handle.isEmpty())
        parts.append(u'@' + handle);
    else if (m_in.profileRead)
        parts.append(m_in.own ? QStringLiteral("No public handle yet") : QStringLiteral("Trader"));
    else
        parts.append(QStringLiteral("Reading the profile…"));
    if (m_in.own) {
        const auto created = number(m_in.account.value(u"created_at"));
        // A missing, zero or negative time leaves the join date out. The fixed English locale
        // keeps the month's name the same whatever the system's language.
        if (created && *created > 0) {
            static const QLocale english(QLocale::English, QLocale::UnitedStates);
            parts.append(QStringLiteral("Joined ") + english.toString(cambodiaFromMillis(*created), QStringLiteral("MMM yyyy")));
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QStringList TraderProfileHeader::chipTexts() const
{
    QStringList texts;
    for (QWidget *chip : m_chips)
        texts.append(static_cast<ProfileTag *>(chip)->text());
    return texts;
}

QList<std::pair<QString, QString>> TraderProfileHeader::counters() const
{
    return m_counters;
}

int TraderProfileHeader::heightForWidth(int width) const
{
    return m_outer->heightForWidth(width);
}

// The hint is measured at a width of the class that is built now, because the two classes hold
// different content and so differ in height.
QSize TraderProfileHeader::sizeHint() const
{
    const int w = m_wide ? kWideFrom : 480;
    return {w, heightForWidth(w)};
}

void TraderProfileHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The content is built again when the width crosses kWideFrom, and a width equal to it counts
    // as wide. Other resizes just place the picture again.
    const bool wide = width() >= kWideFrom;
    if (wide != m_wide)
        build(wide);
    placePicture();
}

void TraderProfileHeader::placePicture()
{
    if (!m_picture || !m_cover)
        return;
    // The picture lies in no layout: its centre goes on the cover's lower edge. In the wide class
    // a picture of 104 on a cover of 150 starts at 150 - 52 = 98. The origin is subtracted so that
    // the square, not the widget's corner, lands there.
    const QPoint origin = m_picture->squareOrigin();
    const int inset = m_wide ? 24 : 16;
    m_picture->move(inset - origin.x(), m_cover->height() - int(std::round(m_picture->size() / 2)) - origin.y());
    // The body is made after the picture and would otherwise lie over its lower half.
    m_picture->raise();
}

// Makes the chips from the inputs given; context serves for the theme alone. Links come first and
// are shown for any member, with entries that are not strings skipped. The chips after them belong
// to the own header.
QList<QWidget *> TraderProfileHeader::chipsFor(const Inputs &in, const QWidget *context)
{
    QList<QWidget *> chips;
    for (const QJsonValue &link : in.profile.value(u"links").toArray()) {
        if (link.isString())
            chips.append(new ProfileLinkTag(link.toString()));
    }
    const bool owner = in.authorBadge == u"owner";
    if (in.own) {
        // Founder wins over administrator, and one of the three is shown in each own header.
        if (owner)
            chips.append(new ProfileTag(kFounderGlyph, QStringLiteral("Founder"), feedSealTone(dezThemeOf(context).dark)));
        else if (in.account.value(u"role") == QJsonValue(QStringLiteral("admin")))
            chips.append(new ProfileTag(kAdminGlyph, QStringLiteral("Administrator")));
        else
            chips.append(new ProfileTag(kMemberGlyph, QStringLiteral("Dez member")));
    }
    // Without trades there is nothing to tell of markets, style or a streak, so the whole group is
    // left out.
    if (in.own && in.card && in.card->trades() > 0) {
        const TraderCard &card = *in.card;
        const QColor colour = argb(profileAvatarColour(in.profile));
        if (!card.markets().isEmpty()) {
            const TraderMarket &first = card.markets().first();
            // A share of 0.62 reads "Mostly" and one of 0.4 reads "Trades"; 0.5 itself is already
            // "Mostly".
            chips.append(new ProfileTag(kMarketGlyph, (first.share >= 0.5 ? QStringLiteral("Mostly ") : QStringLiteral("Trades ")) + first.symbol, colour));
        }
        if (const auto style = card.style())
            chips.append(new ProfileTag(*style == u"Manual trader" ? kManualGlyph : kBotGlyph, *style, colour));
        if (card.currentStreak() >= 2)
            chips.append(new ProfileTag(kStreakGlyph, QString::number(card.currentStreak()) + QStringLiteral(" winning days running"),
                                        argb(kStreakTone)));
    }
    if (in.own && in.onDecorate) {
        auto *decorate = new ProfileTag(kDecorGlyph, QStringLiteral("Decorations"), argb(tone::violet), in.onDecorate);
        decorate->setObjectName(QStringLiteral("profile-decorations"));
        decorate->setToolTip(QStringLiteral("Change how you look in the Feed"));
        chips.append(decorate);
    }
    return chips;
}

QWidget *TraderProfileHeader::buildChips(QWidget *parent)
{
    // A chip that stands through later inputs calls the latest ones.
    Inputs in = m_in;
    // Wrapped just when present, as chipsFor shows the decorations chip by the presence of the
    // callback.
    if (in.onDecorate)
        in.onDecorate = [this] {
            if (m_in.onDecorate)
                m_in.onDecorate();
        };
    m_chips = chipsFor(in, parent);
    // No chips give null rather than an empty row, which would still take the column's spacing.
    // Callers test for it.
    if (m_chips.isEmpty())
        return nullptr;
    QWidget *row = kitWrapRow(m_chips, 8, 8);
    row->setObjectName(QStringLiteral("profile-chips"));
    return row;
}

QWidget *TraderProfileHeader::buildCounters(QWidget *parent)
{
    // A counter that stands through later inputs calls the latest ones.
    const auto latest = [this](std::function<void()> Inputs::*tap) -> std::function<void()> {
        // A missing callback gives an empty function, which makes the cell untappable;
        // retellCounters later compares that with the new inputs.
        if (!tap || !(m_in.*tap))
            return {};
        return [this, tap] {
            if (m_in.*tap)
                (m_in.*tap)();
        };
    };
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("profile-counters"));
    auto *cells = new QHBoxLayout(row);
    cells->setContentsMargins(8, 0, 8, 0);
    cells->setSpacing(0);
    // Both lists are filled in the order of headerEntries, so one index means the same counter in
    // all three. retellCounters depends on that.
    m_counters.clear();
    m_counterCells.clear();
    for (const HeaderEntry &entry : headerEntries(m_in, m_wide)) {
        auto *cell = new HeaderCounter(entry.value, entry.label, latest(entry.tap), row);
        if (!entry.key.isEmpty())
            cell->setObjectName(entry.key);
        cells->addWidget(cell, 1);
        m_counters.append({entry.label, entry.value});
        m_counterCells.append(cell);
    }
    return row;
}

bool TraderProfileHeader::retellCounters()
{
    // The same counters with other values take them where they stand: a row made again shows
    // in a layout pass of its own, and with another part made by the same answer the header is
    // laid out without one of them first.
    const QList<HeaderEntry> entries = headerEntries(m_in, m_wide);
    // Followers arriving for the first time turn five entries into six, and a cell cannot be added
    // in place.
    if (entries.size() != m_counterCells.size())
        return false;
    // This loop checks every cell and changes nothing; the next one writes. So false leaves the
    // row as it was, and the caller may replace it. A label can differ at equal length, as when
    // followers give way to following.
    for (int i = 0; i < entries.size(); ++i) {
        const auto *cell = static_cast<const HeaderCounter *>(m_counterCells.at(i).data());
        const bool tap = entries.at(i).tap && bool(m_in.*(entries.at(i).tap));
        if (!cell || cell->label() != entries.at(i).label || cell->tappable() != tap)
            return false;
    }
    for (int i = 0; i < entries.size(); ++i) {
        static_cast<HeaderCounter *>(m_counterCells.at(i).data())->setValue(entries.at(i).value);
        m_counters[i].second = entries.at(i).value;
    }
    return true;
}

// Makes the whole content anew from m_in for one width class. m_wide is set first because the
// counters' labels and the picture's place read it.
void TraderProfileHeader::build(bool wide)
{
    m_wide = wide;
    m_builtDark = dezThemeOf(this).dark; // the founder's chip takes the tone of the theme
    if (QLayoutItem *old = m_outer->takeAt(0)) {
        // The width class changes inside a resize: the old content may still have events queued.
        if (QWidget *content = old->widget()) {
            content->hide();
            content->setParent(nullptr);
            content->deleteLater();
        }
        delete old;
    }
    m_counters.clear();
    const bool own = m_in.own;
    const double diameter = wide ? 104 : 84;
    const int inset = wide ? 24 : 16;
    const QString name = displayName();
    const QString handle = textValue(m_in.profile.value(u"handle"), QString());
    const QColor colour = argb(profileAvatarColour(m_in.profile));

    // Made in the header from the start, so that what it holds takes the page's style once.
    FeedDecorMotion *motion = own && m_in.wear ? new FeedDecorMotion(this) : nullptr;
    auto *card = new GlassCard(nullptr, motion ? static_cast<QWidget *>(motion) : this);
    card->setPadding(0);
    card->setRadius(8);
    auto *clip = new RoundClip;
    m_clip = clip;
    card->setChild(clip);
    auto *column = new QVBoxLayout(clip);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_cover = new TraderCover(colour, name + u'@' + handle, profileMediaPath(m_in.profile, QStringLiteral("cover")), clip);
    // A fixed height takes effect at once, so placePicture below can use it before any layout
    // pass.
    m_cover->setFixedHeight(wide ? 150 : 112);
    column->addWidget(m_cover);

    const bool owner = m_in.authorBadge == u"owner";
    QWidget *mark = own ? new ProfilePictureMark(owner) : nullptr;
    std::optional<FeedLook> frame = own && m_in.wear ? m_in.wear->frame : std::nullopt;
    m_picture = new ProfilePicture(name, profileMediaPath(m_in.profile, QStringLiteral("photo")), colour, diameter, frame, mark,
                                   profileInitials(name), clip);

    auto *body = new QWidget(clip);
    auto *rows = new QVBoxLayout(body);
    // The top margin leaves room for the picture's lower half and a gap of 12: at a diameter of
    // 104 the names start 52 + 12 = 64 below the cover.
    rows->setContentsMargins(inset, int(diameter / 2) + 12, inset, own ? 14 : 18);
    rows->setSpacing(10);

    auto *head = new QHBoxLayout;
    head->setSpacing(16);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *nameText = new DezText(name, TextStyle{wide ? 26.0 : 21.0, 700});
    nameText->setObjectName(QStringLiteral("profile-name"));
    nameText->setMaxLines(2);
    setFeedTone(nameText, FeedTone::ink);
    if (own && m_in.wear && !m_in.wear->tags.isEmpty()) {
        QList<QWidget *> items{nameText};
        for (const FeedLook &tag : m_in.wear->tags)
            items.append(new FeedDecorTag(tag, true));
        names->addWidget(kitWrapRow(items, 8, 4));
    } else {
        names->addWidget(nameText);
    }
    auto *handleText = new DezText(handleLine(), TextStyle{13, 400});
    handleText->setObjectName(QStringLiteral("profile-handle"));
    setFeedTone(handleText, FeedTone::muted);
    names->addWidget(handleText);
    head->addLayout(names, 1);

    QPushButton *editButton = nullptr;
    QPushButton *publicButton = nullptr;
    if (own) {
        editButton = new QPushButton(QStringLiteral("Edit profile"));
        editButton->setObjectName(QStringLiteral("profile-edit"));
        setKitButtonLook(editButton, KitButtonLook::filled);
        editButton->setEnabled(bool(m_in.onEdit));
        // Reads m_in at the click and so calls the latest callback. It is not empty then: its
        // presence is in the signature, and losing it builds a new, disabled button.
        if (m_in.onEdit)
            connect(editButton, &QPushButton::clicked, this, [this] { m_in.onEdit(); });
        publicButton = new QPushButton(wide ? QStringLiteral("View public profile") : QStringLiteral("Public profile"));
        publicButton->setObjectName(QStringLiteral("profile-public"));
        setKitButtonLook(publicButton, KitButtonLook::outlined);
        publicButton->setEnabled(bool(m_in.onPublicProfile));
        if (m_in.onPublicProfile)
            connect(publicButton, &QPushButton::clicked, this, [this] { m_in.onPublicProfile(); });
        // In the narrow class both buttons go into a row of their own under the chips instead.
        if (wide) {
            head->addWidget(publicButton, 0, Qt::AlignTop);
            head->addWidget(editButton, 0, Qt::AlignTop);
        }
    }
    rows->addLayout(head);

    const QString bio = textValue(m_in.profile.value(u"bio"), QString());
    // The own header has three cases: a bio, a prompt once the profile is read without one, and an
    // empty room while it is being read. Another member without a bio gets nothing here.
    if (!bio.isEmpty()) {
        auto *bioText = new DezText(bio, TextStyle{14, 400});
        bioText->setObjectName(QStringLiteral("profile-bio"));
        bioText->setMaximumWidth(720);
        setFeedTone(bioText, FeedTone::ink);
        rows->addWidget(bioText);
    } else if (own && m_in.profileRead) {
        auto *prompt = new ProfileTapText(QStringLiteral("Add a short bio: how you trade and what you share."), TextStyle{14, 500},
                                   m_in.onEdit ? std::function<void()>([this] { m_in.onEdit(); }) : std::function<void()>());
        prompt->setObjectName(QStringLiteral("profile-bio-prompt"));
        prompt->setColour(argb(tone::accentBlue), true);
        rows->addWidget(prompt);
    } else if (own) {
        // While the profile is read, the line its bio or prompt takes is kept empty: the page
        // below does not move, nor paint again whole, when the profile arrives.
        auto *room = new ProfileTapText(QStringLiteral("Add a short bio: how you trade and what you share."), TextStyle{14, 500}, {});
        room->setObjectName(QStringLiteral("profile-bio-room"));
        QSizePolicy kept = room->sizePolicy();
        // By default a layout gives a hidden widget no space; this flag keeps the line's height.
        kept.setRetainSizeWhenHidden(true);
        room->setSizePolicy(kept);
        room->hide();
        rows->addWidget(room);
    }
    m_chipsRow = buildChips(body);
    if (m_chipsRow)
        rows->addWidget(m_chipsRow);
    if (own && !wide) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(10);
        buttons->addWidget(publicButton, 1);
        buttons->addWidget(editButton, 1);
        rows->addLayout(buttons);
    }
    column->addWidget(body);
    // The old pointers lead into content that is about to be deleted. A null row also tells
    // setInputs that there is nothing to update in place.
    m_countersRow = nullptr;
    m_counterCells.clear();
    if (own) {
        column->addWidget(profileHairline(clip));
        m_countersRow = buildCounters(clip);
        column->addWidget(m_countersRow);
    }

    QWidget *top = card;
    if (motion) {
        // Moving frames and tags of the header share one clock.
        auto *box = new QVBoxLayout(motion);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(card);
        top = motion;
    }
    m_content = top;
    // The layout holds one item, the card or the motion box around it, which is why takeAt(0)
    // above is enough to clear it.
    m_outer->addWidget(top);
    if (isVisible())
        made(top); // built again in a shown header
    placePicture();
    updateGeometry();
}

namespace {

DezText *ownPostsLine(const QString &value, const QString &key, QWidget *parent = nullptr)
{
    auto *line = new DezText(value, TextStyle{13, 400}, parent);
    line->setObjectName(key);
    line->setLineHeight(1.4);
    setFeedTone(line, FeedTone::muted);
    return line;
}

GlassCard *ownPostsCard(QWidget *content, double padding, const QString &key)
{
    auto *card = new GlassCard(content);
    card->setObjectName(key);
    card->setPadding(padding);
    return card;
}

QWidget *ownPostCount(char32_t glyph, const QString &value, const QString &key)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *icon = new DezIcon(glyph, 14, IconFont::material, box);
    setFeedTone(icon, FeedTone::muted);
    row->addWidget(icon);
    auto *number = new DezText(value, TextStyle{12, 400}, box);
    number->setObjectName(key);
    setFeedTone(number, FeedTone::muted);
    row->addWidget(number);
    return box;
}

} // namespace

TraderPostsNote::TraderPostsNote(std::function<void()> onOpenFeed, bool signedAsProfile, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trader-posts-note"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    auto *icon = new DezIcon(signedAsProfile ? kOwnProfileGlyph : kOwnAliasGlyph, 15, IconFont::material, this);
    setFeedTone(icon, FeedTone::muted);
    line->addWidget(icon, 0, Qt::AlignTop);
    line->addWidget(ownPostsLine(signedAsProfile
                                  ? QStringLiteral("In the Feed your posts carry your profile name and picture. Other members see them on your profile.")
                                  : QStringLiteral("In the Feed your posts carry your private alias, not your name. Only you see them listed here."),
                              QStringLiteral("trader-posts-signature"), this),
                    1);
    column->addLayout(line);
    auto *open = new QPushButton(QStringLiteral("Open Kelvaro Feed"), this);
    open->setObjectName(QStringLiteral("trader-posts-open-feed"));
    setKitButtonLook(open, KitButtonLook::outlined);
    connect(open, &QPushButton::clicked, this, [onOpenFeed] {
        if (onOpenFeed)
            onOpenFeed();
    });
    column->addWidget(open, 0, Qt::AlignLeft);
}

// The height depends on the width, and the policy has to say so: otherwise a layout would go by
// sizeHint, which is measured at 320, for other widths too.
TraderClampedText::TraderClampedText(const QString &text, TextStyle style, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_maxLines(maxLines)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList TraderClampedText::lines(int width) const
{
    // The text and its style never change: the lines of a width are worked out once, as a layout
    // pass asks the same widths over and over.
    for (const auto &[known, shownLines] : std::as_const(m_lines)) {
        if (known == width)
            return shownLines;
    }
    QStringList out = layLines(width);
    m_lines.prepend({width, out});
    // Keeps the four widths worked out last. A hit does not move its entry forward, so the oldest
    // entry goes first even if it is asked for often.
    if (m_lines.size() > 4)
        m_lines.removeLast();
    return out;
}

QStringList TraderClampedText::layLines(int width) const
{
    const QFont font = m_style.font();
    QString shown = m_text;
    // QTextLayout breaks lines at the separator and not at a newline. One character replaces one,
    // so positions in shown match those of the layout.
    shown.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList out;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A width of 0 can be asked for before the widget is laid out; one pixel keeps the line
        // width positive.
        line.setLineWidth(std::max(1, width));
        // With four lines allowed, this is met when three are in the list.
        if (int(out.size()) == m_maxLines - 1) {
            // The last line allowed takes the rest of the text, cut with an ellipsis when it is longer.
            const QString rest = shown.mid(line.textStart()).replace(QChar::LineSeparator, u' ');
            const QString cut = QFontMetricsF(font).elidedText(rest, Qt::ElideRight, std::max(1, width));
            const QString own = shown.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
            const bool more = line.textStart() + line.textLength() < shown.size();
            // When text is left over but would fit on one line, elidedText returns it unchanged,
            // because a line break and not the width ended the line. Take five lines a, b, c, d, e
            // cut at four: the rest is "d e", so the last line becomes "d…" and the cut is still
            // visible.
            out.append(more && cut == rest ? own.trimmed() + QStringLiteral("…") : more ? cut : own);
            break;
        }
        out.append(shown.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    return out;
}

// Empty text still gets the height of one line. At size 13 and line height 1.5 a line takes 19.5,
// so three take 58.5, rounded up to 59 to keep the last one whole. paintEvent steps by the same
// formula, and the two must change together.
int TraderClampedText::heightForWidth(int width) const
{
    const double lineHeight = m_style.size * (m_style.lineHeight > 0 ? m_style.lineHeight : 1.3);
    return int(std::ceil(std::max<qsizetype>(1, lines(width).size()) * lineHeight));
}

QSize TraderClampedText::sizeHint() const
{
    return {320, heightForWidth(320)};
}

void TraderClampedText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_style.font());
    p.setPen(feedColour(this, FeedTone::ink));
    const double lineHeight = m_style.size * (m_style.lineHeight > 0 ? m_style.lineHeight : 1.3);
    double y = 0;
    for (const QString &line : lines(width())) {
        p.drawText(QRectF(0, y, width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
}

// A value that is no string, or a topic not listed here, reads "Post".
QString TraderPostCard::topicLabel(const QJsonValue &topic)
{
    const QString value = topic.toString();
    if (value == u"idea")
        return QStringLiteral("Trade idea");
    if (value == u"journal")
        return QStringLiteral("Trade journal");
    if (value == u"question")
        return QStringLiteral("Question");
    return QStringLiteral("Post");
}

// An empty result means that there is no usable time, and the card then leaves the date out.
QString TraderPostCard::dateText(const QJsonValue &createdAt)
{
    const auto millis = number(createdAt);
    if (!millis || *millis <= 0)
        return {};
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(cambodiaFromMillis(*millis), QStringLiteral("d MMM · HH:mm"));
}

// Within this class the name hides the free countText, which shows a dash for a missing number;
// here it is "0". Values beyond 1e15 give "0" too, which keeps the conversion to qint64 in range.
// Fractions are cut: 12.9 reads 12.
QString TraderPostCard::countText(const QJsonValue &count)
{
    const auto value = number(count);
    if (!value || std::abs(*value) > 1e15)
        return QStringLiteral("0");
    return QString::number(qint64(std::trunc(*value)));
}

// Symbol, date and title are left out when empty; the topic, the body and both counts are there in
// each card.
TraderPostCard::TraderPostCard(const QJsonObject &post, QWidget *parent)
    : GlassCard(nullptr, parent)
{
    setObjectName(QStringLiteral("trader-post"));
    setPadding(18);
    setRadius(8);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    QList<QWidget *> tags{new ProfileTag(kOwnPostGlyph, topicLabel(post.value(u"topic")), argb(tone::accentBlue))};
    tags.first()->setObjectName(QStringLiteral("trader-post-topic"));
    const QString symbol = textValue(post.value(u"symbol"), QString());
    if (!symbol.isEmpty()) {
        tags.append(new ProfileTag(kMarketGlyph, symbol));
        tags.last()->setObjectName(QStringLiteral("trader-post-symbol"));
    }
    const QString when = dateText(post.value(u"createdAt"));
    if (!when.isEmpty()) {
        auto *date = new DezText(when, TextStyle{11.5, 400});
        date->setObjectName(QStringLiteral("trader-post-date"));
        setFeedTone(date, FeedTone::muted);
        tags.append(date);
    }
    column->addWidget(kitWrapRow(tags, 8, 6));

    const QString title = textValue(post.value(u"title"), QString());
    if (!title.isEmpty()) {
        auto *heading = new DezText(title, TextStyle{14, 600}, content);
        heading->setObjectName(QStringLiteral("trader-post-title"));
        setFeedTone(heading, FeedTone::ink);
        column->addWidget(heading);
    }
    auto *body = new TraderClampedText(textValue(post.value(u"body"), QString()), TextStyle{13, 400, 0, 1.5}, 4, content);
    body->setObjectName(QStringLiteral("trader-post-body"));
    column->addWidget(body);

    auto *counts = new QHBoxLayout;
    counts->setSpacing(14);
    counts->addWidget(ownPostCount(kOwnLikeGlyph, countText(post.value(u"likeCount")), QStringLiteral("trader-post-likes")));
    counts->addWidget(ownPostCount(kOwnCommentGlyph, countText(post.value(u"commentCount")), QStringLiteral("trader-post-comments")));
    counts->addStretch(1);
    column->addLayout(counts);
    setChild(content);
}

// Tests four states in this order: reading, failed, empty, list. Posts that are present win over
// an error, which is then not shown.
TraderPostsView::TraderPostsView(std::optional<QList<QJsonObject>> posts, bool morePosts, std::function<void()> onOpenFeed,
                                 bool signedAsProfile, const QString &error, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trader-posts"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new TraderPostsNote(std::move(onOpenFeed), signedAsProfile, this));
    if (!posts && error.isEmpty()) {
        column->addWidget(ownPostsCard(ownPostsLine(QStringLiteral("Reading your posts…"), QStringLiteral("trader-posts-state")), 18,
                                    QStringLiteral("trader-posts-reading")));
    } else if (!posts) {
        auto *content = new QWidget;
        auto *row = new QVBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(ownPostsLine(QStringLiteral("Your posts could not be read. ") + error, QStringLiteral("trader-posts-state")));
        auto *retry = new QPushButton(QStringLiteral("Try again"), content);
        retry->setObjectName(QStringLiteral("trader-posts-retry"));
        setKitButtonLook(retry, KitButtonLook::outlined);
        connect(retry, &QPushButton::clicked, this, [onRetry] {
            if (onRetry)
                onRetry();
        });
        row->addWidget(retry, 0, Qt::AlignLeft);
        column->addWidget(ownPostsCard(content, 18, QStringLiteral("trader-posts-failed")));
    } else if (posts->isEmpty()) {
        auto *content = new QWidget;
        auto *inner = new QVBoxLayout(content);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->setSpacing(8);
        auto *icon = new DezIcon(kOwnPostGlyph, 28, IconFont::material, content);
        icon->setColour(argb(tone::accentBlue), true);
        inner->addWidget(icon, 0, Qt::AlignHCenter);
        auto *title = new DezText(QStringLiteral("You have not posted yet"), TextStyle{15, 600}, content);
        title->setObjectName(QStringLiteral("trader-posts-empty-title"));
        title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setFeedTone(title, FeedTone::ink);
        inner->addWidget(title);
        auto *detail = ownPostsLine(QStringLiteral("Share a trade idea, a journal note or a question with other members."),
                                 QStringLiteral("trader-posts-empty-detail"), content);
        detail->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        inner->addWidget(detail);
        column->addWidget(ownPostsCard(content, 24, QStringLiteral("trader-posts-empty")));
    } else {
        auto *list = new QVBoxLayout;
        list->setSpacing(10);
        for (const QJsonObject &post : *posts)
            list->addWidget(new TraderPostCard(post, this));
        column->addLayout(list);
        // Told just under a list with posts, since the empty state has a card of its own.
        if (morePosts)
            column->addWidget(ownPostsLine(QStringLiteral("Older posts are in the Kelvaro Feed."), QStringLiteral("trader-posts-older"), this));
    }
    column->addStretch(1);
}

} // namespace dez

#include "moc_trader_profile.cpp"
