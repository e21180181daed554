/*
 * Builds a member's own creator page as one replaceable widget tree, drawn from the stored inputs,
 * the settings flag and the width. Changes to the inputs, the sections, the chosen tab or the
 * narrow/wide side end in rebuild(), which throws the previous tree away and builds a new one, so
 * nothing shown is patched in place. The private sections are the exception: they are live widgets
 * handed in from outside, and a hidden keeper widget holds them between builds so that they
 * outlive each tree. Buttons read their callbacks from the stored inputs at the time of the click.
 * On the native desktop the account settings replace the whole card, elsewhere they fill the
 * card's body under the tabs.
 */
#include "kelvaro_workspace/ui/social/creator_own_page.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/social/profile_head_rules.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/desktop_page_intro.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "platform/dez_origin.h"
#include "platform/url_launcher.h"
#include "kelvaro_workspace/core/base/detached.h"

#include <QHBoxLayout>
#include <QImage>
#include <QJsonArray>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace dez {

namespace {

// The colours are ARGB values with full alpha in the top byte, so they go through
// QColor::fromRgba(), which keeps that byte.
constexpr quint32 kOwnBlue = 0xFF2864ED;
constexpr quint32 kOwnTeal = 0xFF087D74;
constexpr quint32 kOwnRed = 0xFFC3465B;
constexpr char32_t kOwnSparkle = 0xE65F;  // auto_awesome
constexpr char32_t kOwnPerson = 0xE7FD;   // person
constexpr char32_t kOwnLock = 0xE897;     // lock
constexpr char32_t kOwnShield = 0xE8E8;   // verified_user
constexpr char32_t kOwnCandles = 0xE6E1;  // show_chart
constexpr char32_t kOwnRefresh = 0xE5D5;  // refresh
constexpr char32_t kOwnAdmin = 0xEF3D;    // admin_panel_settings
constexpr char32_t kOwnMember = 0xE7FD;   // person
constexpr char32_t kOwnTrader = 0xEA67;   // badge
constexpr char32_t kOwnGlobe = 0xE80B;    // public
constexpr char32_t kOwnOpenNew = 0xE89E;  // open_in_new

// Moves each channel from its start towards its target by share, where 0 gives from and 1 gives
// to. A channel of 200 mixed towards black by 0.43 becomes 200 - 86 = 114. Alpha is not carried
// over, so the result is opaque. A share outside 0 to 1 could push a channel out of the range
// QColor accepts.
QColor mixed(QColor from, QColor to, double share)
{
    const auto mix = [share](int a, int b) { return int(std::lround(a + (b - a) * share)); };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()), mix(from.blue(), to.blue()));
}

QColor ownAvatarColour(const QJsonObject &profile)
{
    return QColor::fromRgba(profileAvatarColour(profile));
}

QColor ownInk(bool dark)
{
    return QColor::fromRgba(dark ? 0xFFE2EAFB : 0xFF152C4D);
}

QColor ownMuted(bool dark)
{
    return QColor::fromRgba(dark ? 0xFF9EAFC9 : 0xFF6A6D78);
}

// The label has no parent here: the layout it is added to gives it one, so a caller has to place
// it. An empty key leaves the object name unset.
DezText *ownText(const QString &text, TextStyle style, QColor colour, const QString &key = QString())
{
    auto *label = new DezText(text, style);
    label->setFit(DezText::Fit::wrap);
    label->setColour(colour);
    if (!key.isEmpty())
        label->setObjectName(key);
    return label;
}

DezText *kicker(const QString &text, bool dark)
{
    auto *label = new DezText(text, TextStyle{9, 600, 1.8});
    label->setColour(ownMuted(dark));
    return label;
}

// A section surface: radius 16, a hairline border, the dark fill or white at 72 %.
class OwnSection : public QWidget {
public:
    // The column belongs to the section itself, and callers fill it through column(). The padding
    // is the same on all four sides, and the spacing of 8 separates whatever is added.
    OwnSection(bool dark, int padding, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_dark(dark)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(padding, padding, padding, padding);
        m_column->setSpacing(8);
    }
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side puts the centre of the 1 px pen on pixel centres, so the
        // border stays sharp and is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor::fromRgba(m_dark ? 0xFF34445C : 0xFFDCE5F2), 1));
        p.setBrush(m_dark ? QColor::fromRgba(0xFF162338) : QColor(255, 255, 255, 184));
        p.drawRoundedRect(box, 16, 16);
    }

private:
    bool m_dark;
    QVBoxLayout *m_column;
};

// The rounded card that holds the whole page, on its diagonal gradient.
class OwnCard : public QWidget {
public:
    explicit OwnCard(bool dark, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_dark(dark)
    {
        setObjectName(QStringLiteral("creator-own-card"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, QColor::fromRgba(m_dark ? 0xFF142239 : 0xFFF2F6FC));
        fill.setColorAt(1, QColor::fromRgba(m_dark ? 0xFF101C2D : 0xFFF7FAFF));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
    }

private:
    bool m_dark;
};

// The cover band: the avatar colour's gradient, the cover picture when there is one, the lines.
class OwnBand : public QWidget {
public:
    // The cover address is settled once here and never changes afterwards; another cover means
    // another band, which the next rebuild creates. Without a cover there is no address, no
    // connection and only the gradient.
    OwnBand(QColor colour, const QString &cover, QWidget *parent)
        : QWidget(parent)
        , m_colour(colour)
    {
        setObjectName(QStringLiteral("creator-own-band"));
        m_address = cover.isEmpty() ? std::nullopt : chatPictureAddress(DezOrigin::current(), cover);
        if (m_address) {
            // Connected before the first request below, so an arrival signalled during or after
            // that request reaches the handler. The signal is shared by all pictures, hence the
            // comparison with this band's address. Dereferencing m_address is sound because the
            // connection exists only when it holds a value.
            connect(&ChatPictures::instance(), &ChatPictures::arrived, this, [this](const QUrl &url) {
                if (url == *m_address) {
                    m_image = ChatPictures::instance().picture(url);
                    update();
                }
            });
            m_image = ChatPictures::instance().picture(*m_address);
        }
        m_lines = new ProfileCoverLines(this);
        // The lines cover the whole band, so without this they would take the mouse events meant
        // for the band beneath them.
        m_lines->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    std::optional<QUrl> address() const { return m_address; }

protected:
    // The band has no layout, so the lines follow its size only through this call.
    void resizeEvent(QResizeEvent *) override { m_lines->setGeometry(rect()); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        // Rounded at the top only: the card goes on below.
        QPainterPath top;
        // The rounded shape reaches 20 px below the band, which moves its lower corners out of
        // sight. Intersecting it with the band's own rectangle leaves round corners at the top and
        // a straight edge at the bottom, where the head of the card joins on.
        top.addRoundedRect(box.adjusted(0, 0, 0, 20), 20, 20);
        p.setClipRect(box);
        p.setClipPath(top, Qt::IntersectClip);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, mixed(m_colour, Qt::black, 0.43));
        fill.setColorAt(0.5, m_colour);
        fill.setColorAt(1, mixed(m_colour, Qt::white, 0.38));
        p.fillRect(box, fill);
        // A picture on its way, or one that could not be had, leaves the gradient.
        if (!m_image.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Scales the picture until it covers the band, then centres it and lets the clip cut
            // the excess. A 1000 x 500 picture in a 600 x 118 band is drawn at 600 x 300, losing
            // 91 px above and 91 px below.
            const QSizeF covered = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_image);
        }
    }

private:
    QColor m_colour;
    std::optional<QUrl> m_address;
    QImage m_image;
    ProfileCoverLines *m_lines;
};

// The round picture with its ring and shadow.
class OwnAvatar : public QWidget {
public:
    OwnAvatar(const QString &name, const QString &photo, QColor colour, int size, bool dark, QWidget *parent)
        : QWidget(parent)
        , m_dark(dark)
        , m_size(size)
    {
        setObjectName(QStringLiteral("creator-own-avatar"));
        // The widget is 4 px larger than the face on every side, which leaves room for the ring.
        // Whoever places it has to subtract those 4 px to put the face itself at a given point, as
        // buildCard() does.
        setFixedSize(size + 8, size + 8);
        m_face = new ProfileFace(profileInitials(name), photo, colour, size, this);
        m_face->setObjectName(QStringLiteral("creator-own-face"));
        m_face->setGeometry(4, 4, size, size);
    }
    ProfileFace *face() const { return m_face; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 40));
        p.drawEllipse(QRectF(1, 3, m_size + 6, m_size + 6));
        p.setBrush(QColor::fromRgba(m_dark ? 0xFF162338 : 0xFFF7FAFF));
        p.drawEllipse(QRectF(0, 0, m_size + 8, m_size + 8));
    }

private:
    bool m_dark;
    int m_size;
    ProfileFace *m_face;
};

QPushButton *ownButton(const QString &text, const QString &key, bool filled)
{
    auto *button = new QPushButton(text);
    button->setObjectName(key);
    setKitButtonLook(button, filled ? KitButtonLook::filled : KitButtonLook::outlined);
    // Inside a dialog a push button would otherwise become an auto-default button and could be
    // triggered by the Enter key.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Shows only the host of the link, or a fixed label when strict parsing rejects it. m_url is set
// for valid https links alone, and it is what makes the row clickable: a valid link with another
// scheme still shows its host but gets no hand cursor and ignores clicks.
CreatorOwnLinkRow::CreatorOwnLinkRow(const QString &link, QColor ink, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("creator-own-link"));
    const QUrl url(link, QUrl::StrictMode);
    m_host = url.isValid() ? url.host() : QStringLiteral("Public link");
    if (url.isValid() && url.scheme() == u"https")
        m_url = url;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(8);
    auto *globe = new DezIcon(kOwnGlobe, 16, IconFont::material, this);
    globe->setColour(QColor::fromRgba(kOwnBlue), true);
    row->addWidget(globe);
    row->addWidget(ownText(m_host, TextStyle{13.5, 500}, ink), 1);
    auto *open = new DezIcon(kOwnOpenNew, 15, IconFont::material, this);
    open->setColour(QColor::fromRgba(kOwnBlue), true);
    row->addWidget(open);
    if (m_url)
        setCursor(Qt::PointingHandCursor);
}

void CreatorOwnLinkRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Opens the link on release, and only if the pointer is still over the row, so dragging away
    // cancels the click. The lambda captures nothing and takes the URL by value, because the
    // coroutine may still be running after the lambda object, or this row, is gone; its parameter
    // lives in the coroutine's own frame.
    if (m_url && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        startDetached([](QUrl url) -> QCoro::Task<> { co_await urlLauncher().open(std::move(url)); }(*m_url));
    QWidget::mouseReleaseEvent(event);
}

// Draws two tilted ellipses around one centre near the upper right corner. Both axes derive from
// the width, so the band's height moves the centre but does not change the shape. At a width of
// 1000 they measure 850 x 1200 and 1207 x 1704, and the widget's edges cut off the rest.
void ProfileCoverLines::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    p.translate(0.79 * w, 0.16 * h);
    // QPainter::rotate() takes degrees, so the tilt of -0.3 radians is converted to about -17.2,
    // which turns the ellipses anticlockwise.
    p.rotate(-0.3 * 180.0 / std::numbers::pi);
    p.setPen(QPen(QColor(255, 255, 255, 36), 0.65));
    p.setBrush(Qt::NoBrush);
    for (const double s : {1.0, 1.42}) {
        const double across = 0.85 * w * s;
        const double high = 1.2 * w * s;
        p.drawEllipse(QRectF(-across / 2, -high / 2, across, high));
    }
}

// Takes the sections over as children of the hidden keeper, skipping null entries. The keeper and
// the column must exist before rebuild(), which parks the sections in the one and adds the new
// tree to the other.
CreatorOwnPage::CreatorOwnPage(QList<QWidget *> sections, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("creator-own-page"));
    m_keep = new QWidget(this);
    m_keep->hide();
    for (QWidget *section : sections) {
        if (!section)
            continue;
        section->setParent(m_keep);
        m_sections.append(section);
    }
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Replaces the private sections. A widget found in both the old and the new list is kept alive and
// reused, and one that is missing from the new list is deleted, so callers must not go on using a
// section they have dropped. New widgets get their parent in the rebuild() at the end.
void CreatorOwnPage::setSections(QList<QWidget *> sections)
{
    for (const QPointer<QWidget> &old : std::as_const(m_sections)) {
        if (old && !sections.contains(old.data())) {
            // Deletion waits for the event loop, so the section is hidden at once to keep it from
            // showing until then.
            old->hide();
            old->deleteLater(); // a button of it may be the tap that asked for this
        }
    }
    m_sections.clear();
    for (QWidget *section : sections) {
        if (section)
            m_sections.append(section);
    }
    rebuild();
}

// Rebuilds even when nothing differs from the previous inputs. The chosen tab is kept apart from
// the inputs, so the member stays on the settings if they were open.
void CreatorOwnPage::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    rebuild();
}

// Asking for the state already shown does nothing, which spares a needless rebuild.
void CreatorOwnPage::showSettings(bool shown)
{
    if (shown == m_settingsShown)
        return;
    m_settingsShown = shown;
    rebuild();
}

// The profile's name comes first, then the member's name, then a fixed text, so the result is
// never empty. The avatar's initials are taken from the same result.
QString CreatorOwnPage::displayName() const
{
    const QString name = textValue(m_in.profile.value(u"name"), QString());
    if (!name.isEmpty())
        return name;
    return m_in.memberName.isEmpty() ? QStringLiteral("Your profile") : m_in.memberName;
}

// A handle wins whether or not the read has finished. Without one, m_in.read decides between an
// invitation to create an identity and the loading text, so a profile still on its way is not
// presented as one that has no handle.
QString CreatorOwnPage::handleLine() const
{
    const QString handle = textValue(m_in.profile.value(u"handle"), QString());
    if (!handle.isEmpty())
        return u'@' + handle;
    return m_in.read ? QStringLiteral("Trader \u00B7 Create your creator identity") : QStringLiteral("Loading creator profile\u2026");
}

void CreatorOwnPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses kWideFrom. Resizes on the same side of it are left to
    // the layouts, which keeps a window drag from recreating the tree at each step.
    if ((event->size().width() >= kWideFrom) != m_wide)
        rebuild();
}

void CreatorOwnPage::rebuild()
{
    // Updated before anything is built, because buildCard() and buildProfileBody() read it, and
    // resizeEvent() compares against it to detect the next crossing.
    m_wide = width() >= kWideFrom;
    // The private sections go back to the keeper before the old build goes.
    for (const QPointer<QWidget> &section : std::as_const(m_sections)) {
        // A parent deletes its children, so a section left inside the old tree would be destroyed
        // along with it. The QPointer check skips sections that were deleted elsewhere in the
        // meantime.
        if (section)
            section->setParent(m_keep);
    }
    if (m_shown) {
        // The old tree stays in the column until its deferred deletion runs. Layouts give hidden
        // widgets no room, so it takes no space beside the new one.
        m_shown->hide();
        m_shown->deleteLater(); // a button of it may be the tap that asked for this
    }
    // Only the native desktop swaps the whole card for a settings screen. On other platforms the
    // card stays, and buildCard() puts the settings into its body.
    m_shown = nativeDesktop() && m_settingsShown ? buildSettingsScreen() : buildCard();
    m_column->addWidget(m_shown);
}

QWidget *CreatorOwnPage::buildSettingsScreen()
{
    const QPointer<CreatorOwnPage> self(this);
    auto *screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("creator-own-settings"));
    auto *column = new QVBoxLayout(screen);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *back = ownButton(QStringLiteral("Back to profile"), QStringLiteral("creator-own-back"), false);
    connect(back, &QPushButton::clicked, this, [self] {
        if (self)
            self->showSettings(false);
    });
    column->addWidget(new DesktopPageIntro(QStringLiteral("Private account settings"),
                                           QStringLiteral("Manage your sign-in identity, appearance and account access."), back));
    auto *note = new DezText(QStringLiteral("Only you can see these settings. Your trading accounts, balances and payments stay private."),
                             TextRole::bodyMedium);
    note->setFit(DezText::Fit::wrap);
    column->addWidget(new GlassCard(note));
    QList<QWidget *> shown;
    for (const QPointer<QWidget> &section : std::as_const(m_sections)) {
        // The screen has an intro of its own, so sections that are page headings are left out and
        // remain hidden in the keeper. buildSettingsBody() makes no such exception.
        if (section && !qobject_cast<PageHeading *>(section.data())) {
            shown.append(section);
            section->show();
        }
    }
    column->addWidget(new DesktopSections(shown));
    column->addStretch(1);
    return screen;
}

QWidget *CreatorOwnPage::buildCard()
{
    const QPointer<CreatorOwnPage> self(this);
    // The theme is read once per build and handed to the painted widgets as a plain bool, so the
    // colours chosen here last until the next rebuild.
    const bool dark = dezThemeOf(this).dark;
    const bool desktop = nativeDesktop();
    const bool wide = m_wide;
    const QColor colour = ownAvatarColour(m_in.profile);
    const QString handle = textValue(m_in.profile.value(u"handle"), QString());
    const QString name = displayName();

    auto *card = new OwnCard(dark, this);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. The cover band with the product's mark.
    const int bandHeight = desktop ? 118 : wide ? 185 : 150;
    auto *band = new OwnBand(colour, profileMediaPath(m_in.profile, QStringLiteral("cover")), card);
    band->setFixedHeight(bandHeight);
    auto *mark = new QWidget(band);
    auto *markRow = new QHBoxLayout(mark);
    markRow->setContentsMargins(0, 0, 0, 0);
    markRow->setSpacing(6);
    auto *sparkle = new DezIcon(kOwnSparkle, 12, IconFont::material, mark);
    sparkle->setColour(Qt::white);
    markRow->addWidget(sparkle);
    auto *product = new DezText(QStringLiteral("KELVARO DEZ"), TextStyle{9, 600, 2}, mark);
    product->setColour(Qt::white);
    markRow->addWidget(product);
    // The band has no layout, so the mark is placed by hand. It was created after the band's lines
    // and is therefore stacked above them.
    mark->move(wide ? 30 : 20, wide ? 26 : 21);
    column->addWidget(band);

    // 2, 3, 4. The picture over the band's edge, the name block and the buttons.
    const int size = wide ? 112 : 80;
    const int avatarLeft = wide ? 30 : 18;
    // The picture starts above the band's lower edge and hangs below it. In the wide layout off
    // the desktop it begins at 147 in a band of 185, so 38 px lie over the band and the remaining
    // 74 of its 112 px below.
    const int avatarTop = desktop ? 80 : wide ? 147 : 118;
    auto *head = new QWidget(card);
    auto *headRow = new QBoxLayout(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, head);
    headRow->setContentsMargins(0, 0, 0, 0);
    headRow->setSpacing(12);
    auto *identity = new QWidget(head);
    identity->setObjectName(QStringLiteral("creator-own-identity"));
    auto *rows = new QVBoxLayout(identity);
    // The left margin clears the picture, which is outside this layout. When wide, 30 + 112 puts
    // its right edge at 142 and the text starts at 164; when narrow, 18 + 80 gives 98 and the text
    // starts at 112.
    rows->setContentsMargins(wide ? 164 : 112, wide ? 16 : 12, wide ? 30 : 18, 0);
    // Tall enough for the picture that stands out of the band beside it.
    identity->setMinimumHeight(std::max(0, avatarTop + size + 8 - bandHeight));
    rows->setSpacing(6);
    auto *nameText = new DezText(name, TextStyle{wide ? 29.0 : 22.0, 500});
    nameText->setObjectName(QStringLiteral("creator-own-name"));
    nameText->setFit(DezText::Fit::wrap);
    nameText->setMaxLines(2);
    nameText->setColour(ownInk(dark));
    rows->addWidget(nameText);
    rows->addWidget(ownText(handleLine(), TextStyle{13, 400}, ownMuted(dark), QStringLiteral("creator-own-handle")));
    QList<QWidget *> badges;
    if (m_in.memberRole == u"admin")
        badges.append(new ProfileTag(kOwnAdmin, QStringLiteral("Administrator")));
    else
        badges.append(new ProfileTag(kOwnMember, QStringLiteral("Dez member")));
    if (!handle.isEmpty())
        badges.append(new ProfileTag(kOwnTrader, QStringLiteral("Trader profile")));
    QWidget *badgeRow = kitWrapRow(badges, 8, 8);
    badgeRow->setObjectName(QStringLiteral("creator-own-badges"));
    rows->addWidget(badgeRow);
    headRow->addWidget(identity, 1);

    auto *buttons = new QWidget(head);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(wide ? 0 : 18, wide ? 16 : 18, wide ? 30 : 18, wide ? 0 : 26);
    buttonRow->setSpacing(10);
    auto *publicButton = ownButton(wide ? QStringLiteral("View public profile") : QStringLiteral("Public profile"),
                                   QStringLiteral("creator-own-public"), false);
    // The public page needs a handle, so the button stays disabled until the profile has one, even
    // if the callback is set.
    publicButton->setEnabled(!handle.isEmpty() && bool(m_in.onPublicProfile));
    connect(publicButton, &QPushButton::clicked, this, [self] {
        if (self && self->m_in.onPublicProfile)
            self->m_in.onPublicProfile();
    });
    auto *editButton = ownButton(QStringLiteral("Edit profile"), QStringLiteral("creator-own-edit"), true);
    // Editing waits for a finished read, so the editor is not opened on a profile that has not
    // been loaded yet.
    editButton->setEnabled(m_in.read && bool(m_in.onEdit));
    connect(editButton, &QPushButton::clicked, this, [self] {
        if (self && self->m_in.onEdit)
            self->m_in.onEdit();
    });
    buttonRow->addWidget(publicButton, 1);
    buttonRow->addWidget(editButton, 1);
    // The extra 30 is the row's right margin when wide. The remaining 350, less the spacing of 10,
    // leave 170 px for each of the two buttons.
    if (wide)
        buttons->setFixedWidth(350 + 30);
    headRow->addWidget(buttons, 0, wide ? Qt::AlignTop : Qt::Alignment());
    column->addWidget(head);

    auto *avatar = new OwnAvatar(name, profileMediaPath(m_in.profile, QStringLiteral("photo")), colour, size, dark, card);
    // The avatar is a child of the card but in no layout, which is what lets it lie across the
    // band and the head. The 4 px taken off each coordinate make up for its ring, so the face
    // lands exactly on avatarLeft and avatarTop.
    avatar->move(avatarLeft - 4, avatarTop - 4);
    avatar->raise();

    // 5. The hint towards a handle.
    if (desktop && handle.isEmpty()) {
        auto *hint = ownText(QStringLiteral("Create a public handle in Edit profile to enable your creator page."), TextStyle{12.5, 400},
                             ownMuted(dark), QStringLiteral("creator-own-hint"));
        auto *hintRow = new QHBoxLayout;
        hintRow->setContentsMargins(wide ? 164 : 18, 8, 18, 0);
        hintRow->addWidget(hint);
        column->addLayout(hintRow);
    }

    // 6. The two tabs over a divider.
    auto *tabs = new QWidget(card);
    tabs->setObjectName(QStringLiteral("creator-own-tabs"));
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(wide ? 30 : 18, 14, wide ? 30 : 18, 0);
    tabRow->setSpacing(0);
    const QColor blue = dezTone(this, QColor::fromRgba(kOwnBlue));
    const QList<std::pair<char32_t, QString>> tabList{{kOwnPerson, QStringLiteral("Profile")}, {kOwnLock, QStringLiteral("Account settings")}};
    for (int i = 0; i < tabList.size(); ++i) {
        // Index 1 is the settings tab. On the native desktop rebuild() calls this method only
        // while the settings are closed, so there the first tab is the chosen one, and the second
        // leads to the separate screen with its own way back.
        const bool chosen = (i == 1) == m_settingsShown;
        const char32_t glyph = tabList.at(i).first;
        auto *tab = new QPushButton(QString::fromUcs4(&glyph, 1) + QStringLiteral("  ") + tabList.at(i).second, tabs);
        tab->setObjectName(QStringLiteral("creator-own-tab-") + QString::number(i));
        tab->setCheckable(true);
        tab->setChecked(chosen);
        tab->setFlat(true);
        tab->setAutoDefault(false);
        tab->setCursor(Qt::PointingHandCursor);
        if (wide)
            tab->setFixedWidth(155);
        // Both states keep a 3 px bottom border, transparent on the tab that is not chosen, so the
        // labels do not shift when the choice changes. The chosen text uses the blue adapted by
        // dezTone(), while its underline keeps the plain one.
        tab->setStyleSheet(QStringLiteral("QPushButton { border: none; border-bottom: 3px solid %1; padding: 8px 4px; color: %2;"
                                          " font-weight: 600; background: transparent; }")
                               .arg(chosen ? QColor::fromRgba(kOwnBlue).name() : QStringLiteral("transparent"),
                                    chosen ? blue.name() : ownMuted(dark).name()));
        connect(tab, &QPushButton::clicked, this, [self, i] {
            if (self)
                self->showSettings(i == 1);
        });
        tabRow->addWidget(tab, wide ? 0 : 1);
    }
    if (wide)
        tabRow->addStretch(1);
    column->addWidget(tabs);
    column->addWidget(profileHairline(card));

    // 7, 8. The read's failure with its retry, and the saved notice.
    if (!m_in.error.isEmpty()) {
        auto *failure = new QWidget(card);
        auto *failureRow = new QHBoxLayout(failure);
        failureRow->setContentsMargins(wide ? 30 : 18, 12, wide ? 30 : 18, 0);
        failureRow->addWidget(ownText(m_in.error, TextStyle{13, 400}, QColor::fromRgba(kOwnRed), QStringLiteral("creator-own-error")), 1);
        const char32_t glyph = kOwnRefresh;
        auto *retry = ownButton(QString::fromUcs4(&glyph, 1) + QStringLiteral("  Retry profile"), QStringLiteral("creator-own-retry"), false);
        connect(retry, &QPushButton::clicked, this, [self] {
            if (self && self->m_in.onRetry)
                self->m_in.onRetry();
        });
        failureRow->addWidget(retry);
        column->addWidget(failure);
    }
    if (!m_in.saved.isEmpty()) {
        auto *savedRow = new QHBoxLayout;
        savedRow->setContentsMargins(wide ? 30 : 18, 12, wide ? 30 : 18, 0);
        savedRow->addWidget(ownText(m_in.saved, TextStyle{13, 500}, dezTone(this, QColor::fromRgba(kOwnTeal)), QStringLiteral("creator-own-saved")));
        column->addLayout(savedRow);
    }

    // 9. The body.
    auto *body = new QWidget(card);
    auto *bodyColumn = new QVBoxLayout(body);
    const int inset = wide ? 30 : 18;
    bodyColumn->setContentsMargins(inset, inset, inset, inset);
    bodyColumn->addWidget(m_settingsShown ? buildSettingsBody() : buildProfileBody());
    column->addWidget(body);
    column->addStretch(1);
    return card;
}

// Hosts the live sections in their given order beneath a short explanation. It moves them out of
// the keeper, so the next rebuild() has to take them back before this box is deleted.
QWidget *CreatorOwnPage::buildSettingsBody()
{
    const bool dark = dezThemeOf(this).dark;
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("creator-own-private"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(kicker(QStringLiteral("PRIVATE ACCOUNT SETTINGS"), dark));
    column->addWidget(ownText(QStringLiteral("Only you can see your sign-in details, trading accounts and workspace controls."),
                              TextStyle{13, 400}, ownMuted(dark)));
    for (const QPointer<QWidget> &section : std::as_const(m_sections)) {
        if (!section)
            continue;
        section->setParent(box);
        column->addWidget(section);
        // QWidget::setParent() hides the widget it moves, so each section has to be shown again
        // after the change of parent.
        section->show();
    }
    return box;
}

// Builds three surfaces, about, privacy and toolkit, without parents and arranges them at the end
// according to m_wide. Their contents are the same in both arrangements; only the order, widths
// and gaps differ.
QWidget *CreatorOwnPage::buildProfileBody()
{
    const QPointer<CreatorOwnPage> self(this);
    const bool dark = dezThemeOf(this).dark;
    const QColor ink = ownInk(dark);
    const QColor muted = ownMuted(dark);

    auto *about = new OwnSection(dark, 20);
    about->setObjectName(QStringLiteral("creator-own-about"));
    about->column()->addWidget(kicker(QStringLiteral("ABOUT"), dark));
    about->column()->addWidget(ownText(QStringLiteral("A little about you"), TextStyle{17, 600}, ink));
    const QString bio = textValue(m_in.profile.value(u"bio"), QString());
    // An empty bio is replaced by a prompt in the muted colour, so it reads as a suggestion and
    // not as the member's own words. The same condition adds the button below that opens the
    // editor.
    about->column()->addWidget(ownText(bio.isEmpty() ? QStringLiteral("Share your approach to the markets, what you build, and what others "
                                                                       "can learn from your work.")
                                                     : bio,
                                       TextStyle{13.5, 400, 0, 1.4}, bio.isEmpty() ? muted : ink, QStringLiteral("creator-own-bio")));
    // Entries that are not strings are skipped, and a missing links value yields an empty array
    // and so no rows. The rows keep the order of the profile.
    for (const QJsonValue &link : m_in.profile.value(u"links").toArray()) {
        if (link.isString())
            about->column()->addWidget(new CreatorOwnLinkRow(link.toString(), ink, about));
    }
    if (bio.isEmpty()) {
        auto *add = new QPushButton(QStringLiteral("Add a short bio  \u203A"));
        add->setObjectName(QStringLiteral("creator-own-add-bio"));
        add->setFlat(true);
        add->setAutoDefault(false);
        add->setEnabled(m_in.read && bool(m_in.onEdit));
        connect(add, &QPushButton::clicked, this, [self] {
            if (self && self->m_in.onEdit)
                self->m_in.onEdit();
        });
        about->column()->addWidget(add, 0, Qt::AlignLeft);
    }

    auto *privacy = new OwnSection(dark, 18);
    privacy->setObjectName(QStringLiteral("creator-own-privacy"));
    auto *privacyHead = new QHBoxLayout;
    privacyHead->setSpacing(8);
    auto *shield = new DezIcon(kOwnShield, 18, IconFont::material);
    shield->setColour(QColor::fromRgba(kOwnBlue), true);
    privacyHead->addWidget(shield);
    privacyHead->addWidget(ownText(QStringLiteral("You control what is public"), TextStyle{14, 600}, ink), 1);
    privacy->column()->addLayout(privacyHead);
    privacy->column()->addWidget(ownText(QStringLiteral("Your name, avatar, bio and links appear on your public profile. Broker accounts, "
                                                        "balances and payments stay private."),
                                         TextStyle{12.5, 400, 0, 1.4}, muted));

    auto *toolkit = new OwnSection(dark, 20);
    toolkit->setObjectName(QStringLiteral("creator-own-toolkit"));
    toolkit->column()->addWidget(kicker(QStringLiteral("YOUR TOOLKIT"), dark));
    toolkit->column()->addWidget(ownText(QStringLiteral("Kelvaro originals"), TextStyle{17, 600}, ink));
    toolkit->column()->addWidget(ownText(QStringLiteral("Original chart tools and Tressane for Life, available in your Dez workspace."),
                                         TextStyle{13, 400, 0, 1.4}, muted));
    for (const QString &tool : {QStringLiteral("Kelvaro Concept"), QStringLiteral("Velmora Order Flow X")}) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new DezIcon(kOwnCandles, 16, IconFont::material);
        icon->setColour(QColor::fromRgba(kOwnBlue), true);
        row->addWidget(icon);
        row->addWidget(ownText(tool, TextStyle{13.5, 500}, ink), 1);
        toolkit->column()->addLayout(row);
    }
    auto *open = ownButton(QStringLiteral("Open Kelvaro toolkit"), QStringLiteral("creator-own-toolkit-open"), false);
    connect(open, &QPushButton::clicked, this, [self] {
        if (self && self->m_in.onToolkit)
            self->m_in.onToolkit();
    });
    toolkit->column()->addWidget(open, 0, Qt::AlignLeft);

    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("creator-own-profile-body"));
    // When wide, about and privacy share a fixed column of 250 px and the toolkit takes the rest,
    // starting 30 + 250 + 32 = 312 px from the card's left edge. Its top alignment keeps it at its
    // own height instead of stretching it to match the side column.
    if (m_wide) {
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(32);
        auto *side = new QVBoxLayout;
        side->setSpacing(24);
        about->setFixedWidth(250);
        privacy->setFixedWidth(250);
        side->addWidget(about);
        side->addWidget(privacy);
        side->addStretch(1);
        row->addLayout(side);
        row->addWidget(toolkit, 1, Qt::AlignTop);
    } else {
        // In a single column the toolkit moves between the other two, so privacy comes last. The
        // layout's spacing is 0 because the two gaps differ and are added by hand.
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(about);
        column->addSpacing(26);
        column->addWidget(toolkit);
        column->addSpacing(24);
        column->addWidget(privacy);
    }
    return box;
}

} // namespace dez

#include "moc_creator_own_page.cpp"
