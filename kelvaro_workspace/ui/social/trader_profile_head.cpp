/*
 * Paints and lays out the pieces at the head of a profile: the collapsing top with its cover,
 * picture and bar, the name line, the counts and the row of tabs. ProfileTop keeps a scroll offset
 * and asks m_rules for positions at that offset; place() then moves the layers, so scrolling and
 * resizing end in the same code. The round picture is built in layers, with ProfileFace inside a
 * FeedDecorFrame inside ProfilePicture and an optional mark on top. The tab row is thrown away and
 * made again when an input that counts has changed, while its background fades separately. Taps
 * are reported through std::function callbacks, which may be empty in the tappable pieces.
 */
#include "kelvaro_workspace/ui/social/trader_profile_head.h"

#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/feed/feed_decor_frame.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "platform/dez_origin.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

constexpr char32_t kApprovedGlyph = 0xE5CA; // check

// Rounds up, so a fractional size such as 44.2 gets 45 whole pixels and its last part is not cut
// off.
int side(double size)
{
    return int(std::ceil(size));
}

// A box of one colour, the band under the cover and the shade over the collapsed bar.
class HeadFill : public QWidget {
public:
    HeadFill(QColor colour, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // ProfileTop::place() calls this at every offset, so an unchanged colour must not cost a
    // repaint.
    void setColour(QColor colour)
    {
        if (colour != m_colour) {
            m_colour = colour;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_colour);
    }

private:
    QColor m_colour;
};

// The cover drawn once more behind the collapsed bar, so the picture slides under the bar. A
// widget has one place in the tree, so the copy is the cover's top rendered into a picture.
class CoverCopy : public QWidget {
public:
    // The cover is held by a QPointer because it belongs to another parent; a null or deleted
    // cover leaves this widget unpainted.
    CoverCopy(QWidget *cover, QWidget *parent)
        : QWidget(parent)
        , m_cover(cover)
    {
        setObjectName(QStringLiteral("profile-top-bar-cover"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_cover || width() <= 0 || height() <= 0)
            return;
        const qreal ratio = devicePixelRatioF();
        // The picture is made in device pixels and then told its ratio: at ratio 2, a 400 by 96
        // bar gets 800 by 192 pixels that still draw as 400 by 96, as sharp as the cover itself.
        QPixmap picture(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        // A new QPixmap holds undefined pixels, so it is cleared before the cover is rendered into
        // it.
        picture.fill(Qt::transparent);
        // The region limits the render to this widget's own area, counted from the cover's top
        // left corner. DrawChildren alone leaves out the window background, so clear parts of the
        // cover stay clear.
        m_cover->render(&picture, QPoint(), QRegion(rect()), QWidget::DrawChildren);
        QPainter(this).drawPixmap(0, 0, picture);
    }

private:
    QPointer<QWidget> m_cover;
};

// One tab of the row, painting its own icon, label and underline. Its selected state is fixed at
// construction; a new selection shows because ProfileTabs builds new tabs.
class ProfileTab : public QWidget {
public:
    ProfileTab(int index, char32_t icon, QString label, bool selected, std::function<void(int)> onSelect, QWidget *parent)
        : QWidget(parent)
        , m_index(index)
        , m_icon(icon)
        , m_label(std::move(label))
        , m_selected(selected)
        , m_onSelect(std::move(onSelect))
    {
        setObjectName(QStringLiteral("profile-tab-") + QString::number(index));
        setAttribute(Qt::WA_TranslucentBackground);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(int(ProfileTabs::kExtent));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override
    {
        // Padding 14, icon 15, gap 7, label, padding 14: a label 40.3 wide asks for 90.3, rounded
        // up to 91. paintEvent() takes the same numbers off the width, so the two must change
        // together.
        const QFontMetricsF metrics(font13());
        return {side(14 + 15 + 7 + metrics.horizontalAdvance(m_label) + 14), int(ProfileTabs::kExtent)};
    }
    // Leaves the label out, so a layout short of room may squeeze a tab down to 43 pixels and the
    // label is elided.
    QSize minimumSizeHint() const override { return {14 + 15 + 14, int(ProfileTabs::kExtent)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor colour = feedColour(this, m_selected ? FeedTone::accent : FeedTone::muted);
        const QFont font = font13();
        const QFontMetricsF metrics(font);
        // The label's room is the width less both paddings, icon and gap. In a tab 120 wide that
        // is 70; a label of 40 makes the content 62, which starts at (120 - 62) / 2 = 29, with the
        // text 22 further on. A label that fills its room starts at 14, the least allowed.
        const double room = std::max(0.0, width() - 28.0 - 15 - 7);
        const QString text = metrics.elidedText(m_label, Qt::ElideRight, room);
        const double content = 15 + 7 + metrics.horizontalAdvance(text);
        const double left = std::max(14.0, (width() - content) / 2);
        paintGlyph(p, QRectF(left, 0, 15, height()), m_icon, 15, colour, IconFont::material);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QRectF(left + 22, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        if (m_selected)
            p.fillRect(QRectF(0, height() - 2, width(), 2), colour);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release, and only with the pointer still inside, so dragging off the
        // tab before letting go cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onSelect)
            m_onSelect(m_index);
    }

private:
    static QFont font13() { return TextStyle{13, 600}.font(); }

    int m_index;
    char32_t m_icon;
    QString m_label;
    bool m_selected;
    std::function<void(int)> m_onSelect;
};

} // namespace

// Without an action this stays plain text: no hand cursor, and releases do nothing.
ProfileTapText::ProfileTapText(const QString &text, TextStyle style, std::function<void()> onTap, QWidget *parent)
    : DezText(text, style, parent)
    , m_onTap(std::move(onTap))
{
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

void ProfileTapText::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

// The line's colour is looked up at each paint and not stored, so a repaint after a theme change
// picks up the new tone.
QWidget *profileHairline(QWidget *parent)
{
    class Line : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), feedColour(this, FeedTone::line)); }
    };
    auto *line = new Line(parent);
    line->setFixedHeight(1);
    return line;
}

// Shows the photo when its picture is there and the initials until then. An empty photo path, or
// one that chatPictureAddress() gives no address for, leaves m_address empty, and the face then
// keeps to its initials without asking for anything.
ProfileFace::ProfileFace(const QString &initials, const QString &photo, QColor colour, double size, QWidget *parent)
    : QWidget(parent)
    , m_initials(initials)
    , m_colour(colour)
    , m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(side(size), side(size));
    // A path that leaves the creators' folder, once decoded, is never asked for.
    m_address = photo.isEmpty() ? std::nullopt : chatPictureAddress(DezOrigin::current(), photo);
    if (m_address) {
        setObjectName(QStringLiteral("profile-photo"));
        // The signal tells of pictures for other widgets too, so the url is compared first.
        // Connecting before the first settle() means an arrival during that call is not missed.
        connect(&ChatPictures::instance(), &ChatPictures::arrived, this, [this](const QUrl &url) {
            if (url == *m_address)
                settle();
        });
        settle();
    }
}

// Needs m_address to hold a value; both callers sit behind that check. A null image is fine and
// makes paintEvent() draw the initials.
void ProfileFace::settle()
{
    m_image = ChatPictures::instance().picture(*m_address);
    update();
}

void ProfileFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, m_size, m_size);
    p.setPen(Qt::NoPen);
    // The coloured disc goes down first in both cases, as the ground for the initials and behind
    // any clear parts of the photo.
    p.setBrush(m_colour);
    p.drawEllipse(circle);
    if (!m_image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        // The photo is scaled to cover the circle and centred, never stretched: 200 by 100 in a
        // circle of 88 becomes 176 by 88, and the clip cuts 44 from the left and right.
        const QSizeF covered = QSizeF(m_image.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(circle.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_image);
        return;
    }
    // The initials are sized by the whole picture, ring included.
    p.setFont(TextStyle{0.34 * (m_size + 8), 600, -0.5}.font());
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, m_initials);
}

// Places the face, its frame and the mark around one square of the given size. The look is
// optional and so is the mark, which becomes a child of this widget.
ProfilePicture::ProfilePicture(const QString &name, const QString &photo, QColor colour, double size,
                               std::optional<FeedLook> look, QWidget *mark, std::optional<QString> initials, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_mark(mark)
{
    setObjectName(QStringLiteral("profile-picture"));
    setAttribute(Qt::WA_TranslucentBackground);
    // The face is 8 smaller than the picture, which leaves a ring 4 wide of the disc that
    // paintEvent() draws.
    const double inner = std::max(0.0, size - 8);
    // Given initials win over those made from the name; if the chosen ones are empty, the letter K
    // stands in.
    QString shown = initials ? *initials : feedInitials(name);
    if (shown.isEmpty())
        shown = QStringLiteral("K");
    m_face = new ProfileFace(shown, photo, colour, inner);
    // Read before the look is moved into the frame, so nothing depends on the state of a
    // moved-from value.
    const bool framed = look.has_value();
    m_frame = new FeedDecorFrame(std::move(look), inner, m_face, this);
    // Room for the frame that stands out of the picture, so it lies over the picture's disc.
    m_pad = framed ? std::max(0, (int(std::ceil(1.5 * inner)) - side(size) + 1) / 2) : 0;
    // For a framed picture of 96 the face is 88 and the frame needs 1.5 * 88 = 132, so the pad is
    // (132 - 96 + 1) / 2 = 18 and the widget is 132 wide. The added 1 rounds an odd difference up.
    // Without a look the pad is 0 and the widget is just the picture.
    const int whole = side(size) + 2 * m_pad;
    setFixedSize(whole, whole);
    m_frame->move((whole - m_frame->width()) / 2, (whole - m_frame->height()) / 2);
    if (m_mark) {
        // The mark must have its final size before it is moved, since its place is counted back
        // from its own width and height. With size 96, pad 18 and a mark of 30 it lands at x 84
        // and y 82, two pixels above the bottom of the disc. Raising it keeps it over the frame.
        m_mark->setParent(this);
        m_mark->adjustSize();
        m_mark->move(m_pad + side(size) - m_mark->width(), m_pad + side(size) - 2 - m_mark->height());
        m_mark->raise();
    }
}

// Only the disc in the surface colour is drawn here, inset by the pad; the face and frame are
// children and paint over it.
void ProfilePicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dezThemeOf(this).surface());
    p.drawEllipse(QRectF(m_pad, m_pad, m_size, m_size));
}

// Both kinds have a rim 3 wide in the surface colour that sets them off from the picture. The
// owner's seal is a child widget of 24 inside 30, while the approved mark is painted by this
// widget itself.
ProfilePictureMark::ProfilePictureMark(bool owner, QWidget *parent)
    : QWidget(parent)
    , m_owner(owner)
{
    setAttribute(Qt::WA_TranslucentBackground);
    const int diameter = owner ? 30 : 26;
    setFixedSize(diameter, diameter);
    if (owner) {
        setObjectName(QStringLiteral("profile-owner-mark"));
        setToolTip(QStringLiteral("Verified · Founder of Kelvaro Dez"));
        auto *seal = new FeedOwnerSeal(diameter - 6, this);
        seal->setGeometry(3, 3, diameter - 6, diameter - 6);
    } else {
        setObjectName(QStringLiteral("profile-approved-mark"));
        setToolTip(QStringLiteral("Approved Dez member"));
    }
}

void ProfilePictureMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(dezThemeOf(this).surface());
    p.drawEllipse(QRectF(rect()));
    // The seal child fills the inside for an owner, so only the rim is needed from here.
    if (m_owner)
        return;
    const QRectF inner = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.setBrush(argb(tone::gainGreen));
    p.drawEllipse(inner);
    paintGlyph(p, inner, kApprovedGlyph, 13, Qt::white, IconFont::material);
}

// The items go into the wrapping row in reading order: name, at most one badge, then the tags. An
// owner who is also on the team gets the owner badge only.
ProfileNameLine::ProfileNameLine(const QString &name, const QList<FeedLook> &tags, bool owner, bool team, bool wide, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profile-name-line"));
    m_name = new DezText(name, TextStyle{wide ? 25.0 : 21.0, 700, -0.5, 1.15});
    m_name->setObjectName(QStringLiteral("profile-name"));
    m_name->setMaxLines(2);
    setFeedTone(m_name, FeedTone::ink);
    QList<QWidget *> items{m_name};
    if (owner)
        items.append(new FeedOwnerBadge);
    else if (team)
        items.append(new ChatTeamMark);
    for (const FeedLook &look : tags)
        items.append(new FeedDecorTag(look, wide));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(kitWrapRow(items, 8, 4));
}

// Value and label have different font sizes and are aligned at the bottom so they read as one
// line. Both elide when short of room, and an empty action makes the count plain text.
ProfileCount::ProfileCount(const QString &value, const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 4, 2, 4);
    row->setSpacing(4);
    auto *number = new DezText(value, TextStyle{15, 700});
    number->setObjectName(QStringLiteral("profile-count-value"));
    number->setFit(DezText::Fit::elide);
    setFeedTone(number, FeedTone::ink);
    auto *name = new DezText(label, TextStyle{13, 400});
    name->setObjectName(QStringLiteral("profile-count-label"));
    name->setFit(DezText::Fit::elide);
    setFeedTone(name, FeedTone::muted);
    row->addWidget(number, 0, Qt::AlignBottom);
    row->addWidget(name, 0, Qt::AlignBottom);
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProfileCount::paintEvent(QPaintEvent *)
{
    if (!m_onTap || !underMouse())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(shape, withOpacity(feedColour(this, FeedTone::ink), 0.06));
}

void ProfileCount::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

// Takes pairs of (value, label), the reverse order of TraderProfileHeader::counters(), so the
// pairs cannot be passed from one to the other unchanged.
ProfileNumbers::ProfileNumbers(const QList<std::pair<QString, QString>> &numbers, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("profile-numbers"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(this);
    // One pixel is kept free above and below the cells, and one between them, for the lines that
    // paintEvent() draws; changing these gaps means changing the lines too.
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(1); // the dividers
    for (const auto &number : numbers) {
        auto *cell = new QWidget(this);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(6, 12, 6, 12);
        column->setSpacing(3);
        auto *value = new DezText(number.first, TextStyle{19, 700, -0.3, 1.2});
        value->setObjectName(QStringLiteral("profile-number-value"));
        value->setFit(DezText::Fit::elide);
        auto *label = new DezText(number.second, TextStyle{11, 400});
        label->setObjectName(QStringLiteral("profile-number-label"));
        label->setFit(DezText::Fit::elide);
        // Lets a cell become narrower than its label, so that equal cells still fit a narrow
        // profile.
        label->setMinimumWidth(0);
        setFeedTone(label, FeedTone::muted);
        column->addWidget(value);
        column->addWidget(label);
        row->addWidget(cell, 1);
        m_cells.append(cell);
    }
}

void ProfileNumbers::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor line = feedColour(this, FeedTone::line);
    p.fillRect(QRect(0, 0, width(), 1), line);
    p.fillRect(QRect(0, height() - 1, width(), 1), line);
    // Starts at the second cell, as a divider belongs in the gap to a cell's left. At width 302
    // three cells of 100 lie at 0, 101 and 202, and the dividers at 100 and 201. With no cells
    // only the top and bottom lines are drawn.
    for (qsizetype i = 1; i < m_cells.size(); ++i)
        p.fillRect(QRect(m_cells[i]->x() - 1, 1, 1, height() - 2), line);
}

// Made to lie on a cover of any colour, so it brings its own dark disc and white glyph instead of
// using theme tones.
ProfileOverButton::ProfileOverButton(char32_t icon, const QString &tooltip, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_onTap(std::move(onTap))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setToolTip(tooltip);
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
}

void ProfileOverButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 107)); // 42 % black
    p.drawEllipse(QRectF(rect()));
    paintGlyph(p, QRectF(rect()), m_icon, 18, Qt::white, IconFont::material);
}

void ProfileOverButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

// The callback captures this while the members below are not yet constructed; that works because
// it runs only on a tap, later. Items are pairs of (id, text), and the id is what onSelected
// receives.
ProfileOverMenu::ProfileOverMenu(QList<std::pair<QString, QString>> items, std::function<void(const QString &)> onSelected,
                                 QWidget *parent)
    : ProfileOverButton(0xE5D4 /* more_vert */, QStringLiteral("More"), [this] { open(); }, parent)
    , m_items(std::move(items))
    , m_onSelected(std::move(onSelected))
{
    setObjectName(QStringLiteral("profile-more"));
}

// A new menu is made at each opening, so offers() is asked again and an item's enabled state is
// current. The menu deletes itself on closing.
void ProfileOverMenu::open()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("profile-more-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const auto &item : m_items) {
        QAction *action = menu->addAction(item.second);
        action->setData(item.first);
        action->setEnabled(offers(item.first));
    }
    // popup() returns at once, so the choice comes back through this signal, with the id read from
    // the action's data.
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
        if (m_onSelected)
            m_onSelected(action->data().toString());
    });
    menu->popup(mapToGlobal(QPoint(0, height())));
}

// Takes the given widgets as its children and stacks them with its own layers. m_rules is built
// from m_in and not from the moved-from argument, so m_in has to be declared before it in the
// class. Cover, action, picture and leading may be null.
ProfileTop::ProfileTop(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_rules{m_in.topPadding, m_in.wide, m_in.pictureSize, m_in.framed}
{
    setObjectName(QStringLiteral("profile-top"));
    // The cover sits in a parent of its own so that it can be cut: place() shortens the parent
    // while the cover keeps its full height, and the cover is hidden from below instead of being
    // squeezed.
    m_coverClip = new QWidget(this);
    m_coverClip->setObjectName(QStringLiteral("profile-top-cover"));
    if (m_in.cover)
        m_in.cover->setParent(m_coverClip);
    m_band = new HeadFill(m_in.background, this);
    m_band->setObjectName(QStringLiteral("profile-top-band"));
    if (m_in.action)
        m_in.action->setParent(this);
    if (m_in.picture)
        m_in.picture->setParent(this);
    m_barCover = new CoverCopy(m_in.cover, this);
    m_shade = new HeadFill(Qt::transparent, this);
    // The shade lies over the top of the header even while it is fully clear, so clicks have to
    // pass through it to what is beneath.
    m_shade->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("profile-top-bar"));
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(m_in.wide ? 14 : 8, 0, m_in.wide ? 16 : 8, 0);
    row->setSpacing(0);
    if (m_in.leading) {
        row->addWidget(m_in.leading);
        row->addSpacing(10);
    }
    m_title = new DezText(m_in.title, TextStyle{15.5, 700});
    m_title->setObjectName(QStringLiteral("profile-top-title"));
    m_title->setFit(DezText::Fit::elide);
    m_title->setMinimumWidth(0);
    row->addWidget(m_title, 1);
    for (QWidget *view : m_in.trailing) {
        row->addSpacing(8);
        row->addWidget(view);
    }
    // Comes last because place() touches all the layers and the title, which must exist by then.
    setOffset(0);
}

QSize ProfileTop::sizeHint() const
{
    return {480, side(m_rules.maxExtent() - m_rules.collapsed(m_offset))};
}

// A negative offset counts as 0. place() is called outright because the height can stay the same
// between two offsets, and then no resize event comes, though the title's opacity may have
// changed.
void ProfileTop::setOffset(double offset)
{
    m_offset = std::max(0.0, offset);
    setFixedHeight(sizeHint().height());
    place();
}

void ProfileTop::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ProfileTop::place()
{
    const double g = m_rules.collapsed(m_offset);
    const double c = m_rules.coverBottom();
    const double e = m_rules.minExtent();
    const int w = width();
    m_coverClip->setGeometry(0, 0, w, side(m_rules.coverVisible(m_offset)));
    if (m_in.cover)
        m_in.cover->setGeometry(0, 0, w, side(c));
    // The top is rounded down, so a band due at 100.6 starts at 100 and overlaps the cover rather
    // than leaving a gap under it.
    m_band->setGeometry(0, int(std::floor(c - g)), w, side(m_rules.band()));
    if (m_in.action) {
        // No layout manages the action, so its minimum size is honoured here by hand; it is then
        // set in from the right edge by the side inset.
        const QSize hint = m_in.action->sizeHint().expandedTo(m_in.action->minimumSize());
        m_in.action->setGeometry(int(w - m_rules.sideInset() - hint.width()), int(std::round(m_rules.actionTop(m_offset))),
                                 hint.width(), hint.height());
    }
    if (m_in.picture) {
        // A framed picture is larger than its disc. Taking off the origin of its square puts the
        // disc, and not the frame's padding, at the inset.
        const QPoint origin = m_in.picture->squareOrigin();
        m_in.picture->move(int(m_rules.sideInset()) - origin.x(), int(std::round(m_rules.pictureTop(m_offset))) - origin.y());
        m_in.picture->setVisible(m_rules.pictureShown(m_offset));
    }
    m_barCover->setGeometry(0, 0, w, side(e));
    // The copy is needed only once the header has begun to collapse; at offset 0 the real cover is
    // seen.
    m_barCover->setVisible(g > 0);
    const double t = m_rules.titleOpacity(m_offset);
    m_shade->setGeometry(0, 0, w, side(e));
    // One opacity drives shade and title together, so white text gains its dark ground as it
    // appears. At 0.5 the shade's alpha is 51 and the title's 128.
    static_cast<HeadFill *>(m_shade)->setColour(QColor(0, 0, 0, int(std::round(255 * 0.4 * t))));
    m_title->setColour(QColor(255, 255, 255, int(std::round(255 * t))));
    m_bar->setGeometry(0, int(m_in.topPadding), w, 48);
    // Back to front, as the layers are listed.
    m_coverClip->lower();
    m_band->raise();
    if (m_in.action)
        m_in.action->raise();
    if (m_in.picture)
        m_in.picture->raise();
    m_barCover->raise();
    m_shade->raise();
    m_bar->raise();
    m_barCover->update();
}

// Compares the selection, background, fill and number of tabs. Other inputs, such as a label or
// the inset, are stored by setInputs() without making a new row.
bool ProfileTabs::shouldRebuild(const Inputs &before, const Inputs &after)
{
    return before.selected != after.selected || before.background != after.background || before.fill != after.fill
        || before.tabs.size() != after.tabs.size();
}

ProfileTabs::ProfileTabs(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_shown(m_in.background)
{
    setObjectName(QStringLiteral("profile-tabs"));
    setFixedHeight(int(kExtent));
    auto *box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    build();
}

void ProfileTabs::setInputs(Inputs inputs)
{
    // Both comparisons need the old inputs, so they are made before m_in is replaced. A new
    // background also counts as a rebuild, so the early return below does not skip a fade.
    const bool rebuild = shouldRebuild(m_in, inputs);
    const QColor from = m_shown;
    const bool recolour = inputs.background != m_in.background;
    m_in = std::move(inputs);
    if (!rebuild)
        return;
    build();
    if (recolour) {
        // The fade moves m_shown, the colour paintEvent() fills with, from the one now painted to
        // the new background. The animation frees itself when it stops.
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(200);
        fade->setStartValue(from);
        fade->setEndValue(m_in.background);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_shown = value.value<QColor>();
            update();
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// A tab has 14 of padding of its own, which is taken off the inset so that the first icon lines up
// with it: inset 24 gives a margin of 10, and 10 + 14 is 24 again. An inset below 14 gives 0. Tabs
// that fill the width need no margin.
QMargins ProfileTabs::rowMargins() const
{
    if (m_in.fill)
        return {};
    const int pad = int(std::round(std::max(0.0, m_in.inset - 14)));
    return {pad, 0, pad, 0};
}

void ProfileTabs::build()
{
    // Deleting the old row also deletes its tabs and takes it out of the layout. On the first call
    // m_row must be null.
    delete m_row;
    auto *strip = new QWidget;
    strip->setAttribute(Qt::WA_TranslucentBackground);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(rowMargins());
    row->setSpacing(0);
    for (qsizetype i = 0; i < m_in.tabs.size(); ++i) {
        auto *tab = new ProfileTab(int(i), m_in.tabs[i].first, m_in.tabs[i].second, i == m_in.selected, m_in.onSelect, strip);
        // With fill, equal stretch shares the width among the tabs; without it they keep their own
        // widths, and the stretch added after them takes the rest.
        row->addWidget(tab, m_in.fill ? 1 : 0);
    }
    if (m_in.fill) {
        m_row = strip;
    } else {
        row->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("profile-tabs-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The strip follows the viewport's width but not below its minimum, so tabs are first
        // squeezed towards 43 pixels each, and only then does the strip become wider than the view
        // and scroll.
        scroll->setWidgetResizable(true);
        // The viewport does not fill itself, since the ground behind the row is painted, and
        // faded, by ProfileTabs.
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->setWidget(strip);
        m_row = scroll;
    }
    m_row->setFixedHeight(int(kExtent));
    static_cast<QHBoxLayout *>(layout())->addWidget(m_row, 0, Qt::AlignTop);
}

void ProfileTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_shown);
    // Children paint after their parent, so the selected tab's underline, 2 high at the same
    // bottom edge, covers this line along its width.
    p.fillRect(QRect(0, height() - 1, width(), 1), feedColour(this, FeedTone::line));
}

} // namespace dez

#include "moc_trader_profile_head.cpp"
