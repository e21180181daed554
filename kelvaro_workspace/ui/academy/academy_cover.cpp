/*
 * Draws the covers of Academy items and the small spinner, and pushes Academy pages on the page
 * stack. A cover asks AcademyPictures for its picture as it is built and keeps the stream it gets;
 * the stream's signals set the picture or the failure flag and ask for a repaint. Painting then
 * works from those two members alone, so a cover is complete at any moment: bare frame, picture,
 * or a book's title after a failure.
 */
#include "kelvaro_workspace/ui/academy/academy_cover.h"

#include "kelvaro_workspace/ui/academy/academy_pictures.h"
#include "kelvaro_workspace/ui/academy/academy_video.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace dez {

namespace {

// An item without a usable size counts as square, which also keeps heightForWidth from dividing by
// zero.
double aspectOf(const AcademyBook &book)
{
    return book.height > 0 && book.width > 0 ? double(book.width) / double(book.height) : 1.0;
}

// A book's page: 2 px round at the spine on the left, 5 px at the right edge.
QPainterPath pageShape(const QRectF &r)
{
    // The outline runs clockwise from the top left. Each corner is a curve with the corner point
    // itself as its control point.
    const double s = 2, e = 5;
    QPainterPath path;
    path.moveTo(r.left() + s, r.top());
    path.lineTo(r.right() - e, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + e);
    path.lineTo(r.right(), r.bottom() - e);
    path.quadTo(r.right(), r.bottom(), r.right() - e, r.bottom());
    path.lineTo(r.left() + s, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - s);
    path.lineTo(r.left(), r.top() + s);
    path.quadTo(r.left(), r.top(), r.left() + s, r.top());
    path.closeSubpath();
    return path;
}

// The picture scaled to cover the rectangle and cut to it.
void drawCropped(QPainter &p, const QRectF &r, const QImage &image)
{
    // Also keeps the divisions below from meeting a zero width or height.
    if (image.isNull() || r.isEmpty())
        return;
    // The larger ratio makes the picture cover both directions. A 400 by 400 picture in a 200 by
    // 100 rectangle gives 0.5, so 400 by 200 of it is shown, starting 100 down, and equal strips
    // are lost above and below.
    const double scale = std::max(r.width() / image.width(), r.height() / image.height());
    const QSizeF shown(r.width() / scale, r.height() / scale);
    const QRectF source(QPointF((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2), shown);
    p.drawImage(r, image, source);
}

// The round play mark in the middle of a video's frame.
class PlayMark : public QWidget {
public:
    explicit PlayMark(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("academy-play-mark"));
        // Clicks go to what lies beneath, so the mark does not block the middle of a card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        QPainterPath play;
        const QPointF c = QRectF(rect()).center();
        // The triangle reaches 6 px left and 10 px right of the centre, which puts its centre of
        // gravity close to the middle of the circle.
        play.moveTo(c + QPointF(-6, -9));
        play.lineTo(c + QPointF(10, 0));
        play.lineTo(c + QPointF(-6, 9));
        play.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(play);
    }
};

} // namespace

// Without a page stack around the context it completes at once and the route is dropped.
QCoro::Task<> pushAcademyRoute(QWidget *context, DezRoute route)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack)
        co_return;
    auto pushed = stack->push(std::move(route));
    co_await std::move(pushed);
}

AcademySpinner::AcademySpinner(QColor colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    setFixedSize(22, 22);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 8 degrees every 16 ms make a full turn in 45 steps, about 0.7 seconds. The timer runs only
    // between the show and hide events, so a hidden spinner costs nothing.
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 8) % 360;
        update();
    });
}

void AcademySpinner::showEvent(QShowEvent *)
{
    m_timer.start();
}

void AcademySpinner::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void AcademySpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(m_colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree and counter-clockwise, so the negative start makes
    // a growing angle turn clockwise. The arc covers 270 degrees and leaves a quarter open.
    p.drawArc(QRectF(1, 1, 20, 20), -m_angle * 16, 270 * 16);
}

AcademyCover::AcademyCover(AcademyBook book, AcademyLibrary *library, bool marks, QWidget *parent)
    : QWidget(parent)
    , m_book(std::move(book))
    , m_library(library)
    , m_marks(marks)
{
    setObjectName(QStringLiteral("academy-cover"));
    setAccessibleName((m_book.video ? QStringLiteral("Video: ") : QStringLiteral("Cover of ")) + m_book.title);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    if (m_book.video && m_marks)
        m_playMark = new PlayMark(this);
    // Comes last because a finished stream calls its handler from within fetch.
    fetch();
}

AcademyCover::~AcademyCover()
{
    drop();
}

int AcademyCover::backSheets() const
{
    if (m_book.video)
        return 0;
    // One page gives no sheet, 2 to 12 pages give one and 13 or more give two.
    return (m_book.pages > 1 ? 1 : 0) + (m_book.pages > 12 ? 1 : 0);
}

// The gap is taken off before the aspect ratio is applied and added again afterwards. For an item
// twice as wide as high, a width of 206 gives 200 / 2 + 6 = 106.
int AcademyCover::heightForWidth(int width) const
{
    return int(std::lround(std::max(0, width - kGap) / aspectOf(m_book))) + kGap;
}

QSize AcademyCover::sizeHint() const
{
    return QSize(200, heightForWidth(200));
}

// Disconnects before letting go of the stream. The stream is shared, so it may live on after this
// cover.
void AcademyCover::drop()
{
    for (const QMetaObject::Connection &c : std::as_const(m_listener))
        disconnect(c);
    m_listener.clear();
    m_stream.reset();
}

void AcademyCover::fetch()
{
    // Without a library the cover stays a bare frame; it does not count as failed.
    if (!m_library)
        return;
    m_stream = AcademyPictures::instance().resolve(m_library->coverUri(m_book));
    auto arrived = [this](PagePicture picture) {
        // A new picture replaces the old one without a gap.
        m_picture = std::move(picture);
        m_failed = false;
        update();
    };
    // The picture is left alone, so one that arrived earlier goes on being drawn.
    auto failed = [this] {
        m_failed = true;
        update();
    };
    AcademyPictureStream *stream = m_stream.get();
    m_listener.append(connect(stream, &AcademyPictureStream::arrived, this, arrived));
    m_listener.append(connect(stream, &AcademyPictureStream::failedToLoad, this, failed));
    // A stream that finished before the connections were made is read directly, since its signal
    // has already gone by.
    if (stream->done()) {
        if (stream->picture())
            arrived(stream->picture());
        else
            failed();
    }
}

void AcademyCover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF face(0, 0, std::max(0, width() - kGap), std::max(0, height() - kGap));
    if (face.isEmpty())
        return;
    if (m_book.video) {
        QPainterPath frame;
        frame.addRoundedRect(face, 6, 6);
        p.fillPath(frame, argb(0xFF111318));
        if (m_picture) {
            p.save();
            p.setClipPath(frame);
            drawCropped(p, face, *m_picture);
            p.restore();
        }
        // Placed here because it is centred on the frame and not on the widget, which is wider and
        // higher by the gap.
        if (m_playMark)
            m_playMark->move(int(face.center().x() - m_playMark->width() / 2.0),
                             int(face.center().y() - m_playMark->height() / 2.0));
        if (m_marks) {
            QFont font(textFontFamily());
            setLogicalPixelSize(font, 11);
            font.setWeight(QFont::DemiBold);
            p.setFont(font);
            const QString length = academyClock(m_book.pages);
            const QFontMetricsF metrics(font);
            // The text gets 7 px on each side and the badge stays 6 px off the corner. A text 30
            // px wide gives a badge from 50 to 6 px left of the right edge.
            const QRectF badge(face.right() - metrics.horizontalAdvance(length) - 14 - 6,
                               face.bottom() - metrics.height() - 6 - 6, metrics.horizontalAdvance(length) + 14,
                               metrics.height() + 6);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 170));
            p.drawRoundedRect(badge, 4, 4);
            p.setPen(Qt::white);
            p.drawText(badge, Qt::AlignCenter, length);
        }
        return;
    }
    const QColor border = withOpacity(argb(0xFF131722), 0.14);
    const int sheets = backSheets();
    // The farthest sheet goes first so that nearer ones cover it. The second is shifted by 6 px,
    // exactly the gap kept free for it.
    for (int i = sheets; i >= 1; --i) {
        const QPainterPath sheet = pageShape(face.translated(3 * i, 3 * i));
        p.fillPath(sheet, Qt::white);
        p.strokePath(sheet, QPen(border, 1));
    }
    const QPainterPath page = pageShape(face);
    p.fillPath(page, Qt::white);
    p.save();
    p.setClipPath(page);
    if (m_picture) {
        drawCropped(p, face, *m_picture);
    } else if (m_failed) {
        QFont font(textFontFamily());
        setLogicalPixelSize(font, 13);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(argb(0xFF131722));
        // The left inset is a tenth of the width, which keeps the title clear of the spine's
        // shadow.
        const QRectF box = face.adjusted(face.width() * 0.1, 10, -10, -10);
        const QFontMetricsF metrics(font);
        // At most three lines of the title.
        const QRectF three(box.topLeft(), QSizeF(box.width(), std::min(box.height(), metrics.lineSpacing() * 3)));
        p.drawText(three, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_book.title);
    }
    // The shadow fades out over 4.5 percent of the width, 9 px on a page of 200, and lies over
    // picture and title alike.
    QLinearGradient spine(face.topLeft(), QPointF(face.left() + face.width() * 0.045, face.top()));
    spine.setColorAt(0, QColor(0, 0, 0, 46));
    spine.setColorAt(1, QColor(0, 0, 0, 0));
    p.fillRect(QRectF(face.left(), face.top(), face.width() * 0.045, face.height()), spine);
    p.restore();
    // Drawn after the clip is lifted, as the clip would cut off the outer half of the line.
    p.strokePath(page, QPen(border, 1));
}

} // namespace dez

#include "moc_academy_cover.cpp"
