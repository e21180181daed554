/*
 * Builds the form for writing or quoting a feed post and carries it from typing to the server. The
 * widgets are a view of one form object: readFields copies typed text into it, picks write into it
 * from coroutines, and the refresh methods redraw chips, tiles, cards and the publish button from
 * it. Publishing checks the form, uploads the attachments one after another, posts the JSON and
 * pops the page with the created post, which the open functions hand back to their awaiting
 * caller. While an upload or a media pick runs, m_publishing and m_preparing turn away new picks,
 * attachment removals and publishing.
 */
#include "kelvaro_workspace/ui/feed/feed_composer.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_share.h"
#include "kelvaro_workspace/core/feed/feed_trade.h"
#include "kelvaro_workspace/core/feed/media/feed_media_pick.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_mentions.h"
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_pickers.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCheckBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QPixmap>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

// Lengths count QChar units. The title and market limits are enforced by their line edits;
// QPlainTextEdit has no length limit of its own, so the body's textChanged handler cuts the text
// instead.
constexpr int kComposerTitleMost = 100;
constexpr int kComposerBodyMost = 2000;
constexpr int kComposerMarketMost = 20;
constexpr char32_t kComposerVideoGlyph = 0xE04B;  // videocam
constexpr char32_t kComposerRemoveGlyph = 0xE5CD; // close
constexpr char32_t kComposerPnlGlyph = 0xE6E1;    // show_chart

// Shown for whatever std::exception a media pick throws; the exception's own text is not passed on
// to the member.
const QString kComposerOpenFailed = QStringLiteral("That could not be opened. Try again.");

DezText *composerMuted(const QString &text, const QString &name, QWidget *parent = nullptr)
{
    auto *line = new DezText(text, TextStyle{12.5, 400}, parent);
    line->setObjectName(name);
    line->setMuted(true);
    return line;
}

DezText *composerLabel(const QString &text, QWidget *parent = nullptr)
{
    auto *label = new DezText(text, TextStyle{12, 600}, parent);
    label->setMuted(true);
    return label;
}

// The object name is more than a label for lookups: refreshState works out which chip is checked
// by comparing it with a prefix plus the form's value. With auto-default off, a focused chip does
// not take over the Enter key from the publish button inside a dialog.
QPushButton *composerChip(const QString &label, const QString &name, QWidget *parent = nullptr)
{
    auto *chip = new QPushButton(label, parent);
    chip->setObjectName(name);
    chip->setCheckable(true);
    chip->setAutoDefault(false);
    chip->setCursor(Qt::PointingHandCursor);
    return chip;
}

QPushButton *composerOutlined(const QString &label, const QString &name, QWidget *parent = nullptr)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Draws the glyph on 32 by 32 device pixels at ratio 2, which is 16 by 16 in logical units. That
// is why the text rectangle below is 16 wide although the pixmap is 32.
QIcon composerGlyphIcon(char32_t glyph, QColor colour)
{
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    // A new QPixmap holds undefined pixels, so it has to be cleared before the glyph is drawn on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setFont(materialIconsFont(15));
    p.setPen(colour);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString::fromUcs4(&glyph, 1));
    return QIcon(pixmap);
}

// Empties a layout together with its widgets so that a refresh method can fill it again. Nested
// layouts are walked too, because their widgets belong to the parent widget and would stay on
// screen if just the inner layout were deleted.
void composerClear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater leaves the widget alive until control returns to the event loop, so it
            // is hidden first; otherwise the old row could still be seen over the new one. The
            // delay also lets a button that triggered the rebuild finish its own signal.
            widget->hide();
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            composerClear(inner);
        }
        // takeAt gives up ownership of the item. For a nested layout the item is the layout
        // itself, so this delete also frees it, after the recursion has emptied it.
        delete item;
    }
}

// Picks the sentence for a failed publish: the API error's message when the exception is one,
// otherwise the plain what() text read as UTF-8.
QString composerFailure(const std::exception &error)
{
    if (const auto *api = dynamic_cast<const DezApiError *>(&error))
        return api->message();
    return QString::fromUtf8(error.what());
}

// A rounded outlined box for the picked trade, the picked P&L and the levels.
class ComposerBox : public QWidget {
public:
    ComposerBox(const QString &name, double radius, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_radius(radius)
    {
        setObjectName(name);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(feedColour(this, FeedTone::line), 1));
        p.setBrush(Qt::NoBrush);
        // The half pixel inset puts the centre of the one pixel pen on pixel centres, so the
        // outline is sharp and is not cut off at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    double m_radius;
};

// One tile of the picked strip: the preview cropped to fill, or a video placeholder.
class PickedTile : public QWidget {
public:
    // The preview is decoded once here and not on every paint. A missing preview or bytes that do
    // not decode both leave m_image null, which paintEvent treats as the placeholder case.
    PickedTile(const FeedPicked &picked, int width, QWidget *parent)
        : QWidget(parent)
        , m_video(picked.outgoing.kind == u"video")
    {
        setFixedSize(width, FeedPickedStrip::kTileHeight);
        if (const auto preview = picked.preview())
            m_image = QImage::fromData(*preview);
        if (m_video) {
            // The play mark is a child widget, so it is painted over the tile whether a preview or
            // the placeholder is beneath it.
            auto *mark = new FeedPlayMark(30, this);
            mark->setGeometry((width - 30) / 2, (FeedPickedStrip::kTileHeight - 30) / 2, 30, 30);
        }
    }
    bool hasImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // The clip rounds the corners of whatever follows, the placeholder fill as well as the
        // image.
        p.setClipPath(clip);
        if (m_image.isNull()) {
            p.fillRect(rect(), withOpacity(feedColour(this, FeedTone::line), 0.7));
            if (!m_video)
                return;
            QFont glyph = materialIconsFont(26);
            p.setFont(glyph);
            p.setPen(feedColour(this, FeedTone::muted));
            // Taking 40 off the bottom moves the centre of the text area up by 20 pixels, so the
            // glyph sits above the play mark in the middle of the tile.
            p.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QString::fromUcs4(&kComposerVideoGlyph, 1));
            return;
        }
        // Scales to cover the tile and lets the clip cut the overflow. A 200 by 100 image in a 100
        // by 100 tile stays 200 by 100 and is drawn at x = (100 - 200) / 2 = -50, so 50 pixels are
        // lost on the left and 50 on the right.
        const QSize fill = m_image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target((width() - fill.width()) / 2, (height() - fill.height()) / 2, fill.width(), fill.height());
        p.drawImage(target, m_image);
    }

private:
    bool m_video;
    QImage m_image;
};

// The small round dark button with a white cross over a tile.
class TileRemove : public QAbstractButton {
public:
    explicit TileRemove(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Remove"));
        setAccessibleName(QStringLiteral("Remove"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xB3000000));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        const QRectF cross = QRectF(rect()).adjusted(7.5, 7.5, -7.5, -7.5);
        p.drawLine(cross.topLeft(), cross.bottomRight());
        p.drawLine(cross.topRight(), cross.bottomLeft());
    }
};

} // namespace

// Turns the media's proportions into a tile width at the fixed height. Missing sizes, or sizes
// below 1, count as square, which also keeps the division away from zero.
int FeedPickedStrip::tileWidth(const ChatOutgoing &outgoing)
{
    double aspect = 1;
    if (outgoing.width && outgoing.height && *outgoing.width >= 1 && *outgoing.height >= 1)
        aspect = double(*outgoing.width) / double(*outgoing.height);
    // Very wide and very tall media are held within bounds. 1920 by 1080 gives 1.78 and is cut to
    // 132/84, about 1.57; 1080 by 1920 gives 0.56 and is raised to 64/84, about 0.76. The part
    // that does not fit is cropped by the tile's paint.
    aspect = std::clamp(aspect, 64.0 / 84.0, 132.0 / 84.0);
    return int(std::lround(aspect * kTileHeight));
}

// An empty onRemove gives tiles without remove buttons, and an empty progress gives no bar. The
// strip never changes after it is built; FeedComposer replaces it with a new one when the
// attachments or the progress change.
FeedPickedStrip::FeedPickedStrip(const QList<FeedPicked> &attachments, std::function<void(int index)> onRemove,
                                 std::optional<double> progress, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-picked-strip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *tiles = new QWidget(this);
    auto *row = new QHBoxLayout(tiles);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (int i = 0; i < attachments.size(); ++i) {
        const FeedPicked &picked = attachments.at(i);
        auto *tile = new PickedTile(picked, tileWidth(picked.outgoing), tiles);
        tile->setObjectName(QStringLiteral("feed-picked-tile-") + QString::number(i));
        if (onRemove) {
            auto *remove = new TileRemove(tile);
            remove->setObjectName(QStringLiteral("feed-picked-remove-") + QString::number(i));
            // The button is placed by hand and not by a layout, 4 pixels in from the top right
            // corner. This needs the tile's width, which its constructor has already fixed.
            remove->move(tile->width() - remove->width() - 4, 4);
            // The index is the tile's position when the strip was built, so it holds only as long
            // as the strip and the attachment list match. Removing an attachment must therefore be
            // followed by a rebuild.
            connect(remove, &QAbstractButton::clicked, this, [onRemove, i] { onRemove(i); });
        }
        row->addWidget(tile);
    }
    row->addStretch();
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The 14 pixels beyond the tile height leave space for the horizontal scroll bar, since
    // vertical scrolling is switched off.
    scroll->setFixedHeight(kTileHeight + 14);
    scroll->setWidget(tiles);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    tiles->setAutoFillBackground(false);
    column->addWidget(scroll);
    if (progress) {
        auto *bar = new QProgressBar(this);
        bar->setObjectName(QStringLiteral("feed-upload-progress"));
        bar->setTextVisible(false);
        bar->setFixedHeight(3);
        if (*progress <= 0) {
            bar->setRange(0, 0); // a moving bar until the first part is sent
        } else {
            // QProgressBar works in whole numbers, so the fraction is shown in thousandths: 0.42
            // becomes 420. Values above 1 are held at 1000.
            bar->setRange(0, 1000);
            bar->setValue(int(std::lround(std::clamp(*progress, 0.0, 1.0) * 1000)));
        }
        column->addWidget(bar);
    }
}

const QString FeedComposer::kPath = QStringLiteral("/api/kelvaro-feed");

// Builds the widgets top to bottom and lets refresh fill in their state at the end. The text
// fields' handlers call readFields, which touches all the fields, the ratio line and the notice,
// so no text may be set in here before those exist.
FeedComposer::FeedComposer(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
    , m_store(m_in.store)
{
    setObjectName(QStringLiteral("feed-composer-body"));
    // The form gets its own copy of the feature switches, and its can... methods are what the rest
    // of the code asks before it offers media, trades or P&L.
    m_form.mediaOn = m_in.mediaOn;
    m_form.levelsOn = m_in.levelsOn;
    m_form.tradesOn = m_in.tradesOn;
    m_form.pnlOn = m_in.pnlOn;
    m_form.quoted = m_in.quoted;
    // A kind the form does not know falls back to "idea", so one of the known kinds is always
    // chosen at the start.
    m_form.kind = FeedComposeForm::kinds().contains(m_in.kind) ? m_in.kind : QStringLiteral("idea");

    // The button has no parent here. page() hands it to the full page as its action, so it stands
    // outside m_fields and is not disabled along with them.
    m_publish = new QPushButton(QStringLiteral("Publish post"));
    m_publish->setObjectName(QStringLiteral("feed-publish"));
    m_publish->setDefault(true);
    m_publish->setCursor(Qt::PointingHandCursor);
    connect(m_publish, &QPushButton::clicked, this, &FeedComposer::publish);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 24);
    outer->setSpacing(12);
    m_fields = new QWidget(this);
    auto *column = new QVBoxLayout(m_fields);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    outer->addWidget(m_fields);

    // 1. Who posts.
    if (!m_in.author.isEmpty()) {
        auto *who = new QHBoxLayout;
        who->setSpacing(8);
        who->addWidget(new FeedFace(m_in.author, m_in.founder, 36, m_in.photo, QString(), std::nullopt, m_fields));
        who->addWidget(composerMuted(QStringLiteral("Posting as "), QStringLiteral("feed-composer-as"), m_fields));
        auto *name = new DezText(m_in.author, TextStyle{13.5, 700}, m_fields);
        name->setObjectName(QStringLiteral("feed-composer-author"));
        name->setFit(DezText::Fit::elide);
        // With no minimum width the elided name can shrink in a narrow window instead of pushing
        // the row wider.
        name->setMinimumWidth(0);
        who->addWidget(name, 1);
        if (m_in.founder)
            who->addWidget(new FeedOwnerBadge(m_fields));
        column->addLayout(who);
    }

    // 2. The kind chips.
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(6);
    for (const QString &kind : FeedComposeForm::kinds()) {
        const FeedKind known = feedKindOf(kind);
        const char32_t glyph = feedKindIcon(known.id);
        auto *chip = composerChip(known.label, QStringLiteral("feed-kind-") + kind, m_fields);
        chip->setIcon(composerGlyphIcon(glyph, dezTone(this, QColor::fromRgba(known.colour))));
        // The handler goes by the kind and not by the chip's own checked state; setTopic then
        // redraws the whole row from the form.
        connect(chip, &QPushButton::clicked, this, [this, kind] { setTopic(kind); });
        kinds->addWidget(chip);
        m_kindChips << chip;
    }
    kinds->addStretch();
    column->addLayout(kinds);

    // 3. The title.
    column->addWidget(composerLabel(QStringLiteral("Title (optional)"), m_fields));
    m_title = new QLineEdit(m_fields);
    m_title->setObjectName(QStringLiteral("feed-composer-title"));
    m_title->setMaxLength(kComposerTitleMost);
    m_title->setAccessibleName(QStringLiteral("Title (optional)"));
    connect(m_title, &QLineEdit::textChanged, this, [this] {
        readFields();
    });
    column->addWidget(m_title);

    // 4. The text, with the mention suggestions under it.
    m_bodyLabel = composerLabel(QStringLiteral("Post"), m_fields);
    m_bodyLabel->setObjectName(QStringLiteral("feed-composer-body-label"));
    column->addWidget(m_bodyLabel);
    m_body = new QPlainTextEdit(m_fields);
    m_body->setObjectName(QStringLiteral("feed-composer-body-field"));
    m_body->setPlaceholderText(m_in.quoted ? QStringLiteral("What do you make of this post?")
                                           : QStringLiteral("What are you seeing in the market?"));
    // Tab moves on to the next field instead of putting a tab character into the post.
    m_body->setTabChangesFocus(true);
    const int line = m_body->fontMetrics().lineSpacing();
    // The box is kept between 5 and 14 lines tall with 16 pixels for its margins. At a line
    // spacing of 18 pixels that is 106 to 268 pixels; longer text scrolls inside it.
    m_body->setMinimumHeight(line * 5 + 16);
    m_body->setMaximumHeight(line * 14 + 16);
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        // Text over the limit is cut from the end, so a paste of 2500 characters into an empty
        // field keeps the first 2000. The cut changes the document and raises textChanged again,
        // but that inner call finds the length within the limit and goes straight to readFields.
        if (m_body->toPlainText().size() > kComposerBodyMost) {
            QTextCursor cut(m_body->document());
            cut.setPosition(kComposerBodyMost);
            cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            cut.removeSelectedText();
        }
        readFields();
    });
    column->addWidget(m_body);
    // The mentioner shares the body field with the composer. publish asks it for the ids of the
    // mentioned members, and the destructor disposes of it.
    m_mentioner = new FeedMentioner(m_store, m_body, m_in.mentionsOn, this);
    column->addWidget(new FeedMentionList(m_mentioner, m_fields));

    // 6. The media row.
    if (m_form.canMedia()) {
        m_mediaRow = new QWidget(m_fields);
        m_mediaRow->setObjectName(QStringLiteral("feed-composer-media"));
        m_mediaBox = new QVBoxLayout(m_mediaRow);
        m_mediaBox->setContentsMargins(0, 0, 0, 0);
        m_mediaBox->setSpacing(8);
        column->addWidget(m_mediaRow);
    }

    // 7. The quoted post.
    if (m_in.quoted) {
        auto *quote = new FeedQuoteCard(feedCardOf(*m_in.quoted), {}, m_fields);
        auto *holder = new QWidget(m_fields);
        holder->setObjectName(QStringLiteral("feed-composer-quote"));
        auto *holderBox = new QVBoxLayout(holder);
        holderBox->setContentsMargins(0, 0, 0, 0);
        holderBox->addWidget(quote);
        column->addWidget(holder);
    }

    // 8. The market, with the member's markets as quick picks.
    column->addWidget(composerLabel(QStringLiteral("Market (optional)"), m_fields));
    m_market = new QLineEdit(m_fields);
    m_market->setObjectName(QStringLiteral("feed-composer-market"));
    m_market->setPlaceholderText(QStringLiteral("XAUUSD"));
    m_market->setMaxLength(kComposerMarketMost);
    m_market->setAccessibleName(QStringLiteral("Market (optional)"));
    // textEdited fires for the member's typing and not for setText, so putting the upper case text
    // back does not call this handler again. setText moves the cursor to the end, hence the saved
    // caret: without it, typing in the middle of a symbol would jump after each letter.
    connect(m_market, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int caret = m_market->cursorPosition();
            m_market->setText(upper);
            m_market->setCursorPosition(caret);
        }
    });
    connect(m_market, &QLineEdit::textChanged, this, [this] { readFields(); });
    column->addWidget(m_market);
    if (!m_in.markets.isEmpty()) {
        auto *picks = new QHBoxLayout;
        picks->setSpacing(6);
        picks->addWidget(composerMuted(QStringLiteral("You trade"), QStringLiteral("feed-composer-you-trade"), m_fields));
        for (const QString &symbol : std::as_const(m_in.markets)) {
            const QPointer<FeedComposer> self(this);
            auto *pill = new FeedPill(kComposerPnlGlyph, symbol, std::nullopt, [self, symbol] {
                // Setting the text raises textChanged, and that is how the picked symbol reaches
                // the form. The symbol is used as given, because the upper case step runs only for
                // typed text.
                if (self && !self->m_publishing)
                    self->m_market->setText(symbol);
            }, m_fields);
            pill->setObjectName(QStringLiteral("feed-market-") + symbol);
            picks->addWidget(pill);
        }
        picks->addStretch();
        column->addLayout(picks);
    }

    // 10. The verified section.
    m_verified = new QWidget(m_fields);
    m_verified->setObjectName(QStringLiteral("feed-composer-verified"));
    m_verifiedBox = new QVBoxLayout(m_verified);
    m_verifiedBox->setContentsMargins(0, 0, 0, 0);
    m_verifiedBox->setSpacing(8);
    column->addWidget(m_verified);

    // 11. The levels of a trade idea.
    m_levels = new ComposerBox(QStringLiteral("feed-composer-levels"), 10, m_fields);
    auto *levels = new QVBoxLayout(m_levels);
    levels->setContentsMargins(12, 10, 12, 12);
    levels->setSpacing(8);
    auto *levelsTitle = new DezText(QStringLiteral("The trade (optional)"), TextStyle{13, 600}, m_levels);
    levels->addWidget(levelsTitle);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const auto &[value, label] : {std::pair{QStringLiteral("long"), QStringLiteral("Long")},
                                       std::pair{QStringLiteral("short"), QStringLiteral("Short")}}) {
        auto *chip = composerChip(label, QStringLiteral("feed-direction-") + value, m_levels);
        const QString chosen = value;
        connect(chip, &QPushButton::clicked, this, [this, chosen] {
            // A second press on the chosen direction clears it: "long" while the form holds "long"
            // gives an empty string, which means no direction. Choosing the other chip replaces
            // it, so at most one is set.
            m_form.direction = m_form.direction == chosen ? QString() : chosen;
            refresh();
        });
        chips->addWidget(chip);
        m_directionChips << chip;
    }
    chips->addSpacing(8);
    for (const QString &frame : FeedComposeForm::timeframes()) {
        auto *chip = composerChip(frame, QStringLiteral("feed-timeframe-") + frame, m_levels);
        connect(chip, &QPushButton::clicked, this, [this, frame] {
            // Works like the direction chips: pressing the chosen timeframe again takes it off.
            m_form.timeframe = m_form.timeframe == frame ? QString() : frame;
            refresh();
        });
        chips->addWidget(chip);
        m_timeframeChips << chip;
    }
    chips->addStretch();
    levels->addLayout(chips);
    auto *prices = new QHBoxLayout;
    prices->setSpacing(8);
    // Makes one labelled price field and adds it to the shared row with equal stretch. The input
    // hint only suggests a number keyboard and does not reject letters, so the field's text can be
    // anything until publish has levelsProblem judge it.
    auto priceField = [this, prices](const QString &label, const QString &name) {
        auto *box = new QVBoxLayout;
        box->setSpacing(3);
        box->addWidget(composerLabel(label, m_levels));
        auto *field = new QLineEdit(m_levels);
        field->setObjectName(name);
        field->setAccessibleName(label);
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(field, &QLineEdit::textChanged, this, [this] { readFields(); });
        box->addWidget(field);
        prices->addLayout(box, 1);
        return field;
    };
    m_entry = priceField(QStringLiteral("Entry"), QStringLiteral("feed-level-entry"));
    m_stop = priceField(QStringLiteral("Stop"), QStringLiteral("feed-level-stop"));
    m_target = priceField(QStringLiteral("Target"), QStringLiteral("feed-level-target"));
    levels->addLayout(prices);
    m_ratio = new DezText(QString(), TextStyle{13, 400}, m_levels);
    m_ratio->setObjectName(QStringLiteral("feed-levels-ratio"));
    levels->addWidget(m_ratio);
    column->addWidget(m_levels);

    // 12. The notice.
    m_noticeView = new FeedNotice(QString(), this);
    outer->addWidget(m_noticeView);
    outer->addStretch(1);
    refresh();
}

// Coroutines may still be waiting when the composer goes. Their QPointers turn null, and m_closed
// covers code that asks open() while the destructor is running.
FeedComposer::~FeedComposer()
{
    m_closed = true;
    if (m_mentioner)
        m_mentioner->dispose();
}

FeedFullPage *FeedComposer::page(Inputs inputs)
{
    // Read before inputs is moved into the composer, since the moved-from value can no longer be
    // relied on for the title.
    const bool quoting = inputs.quoted.has_value();
    auto *composer = new FeedComposer(std::move(inputs));
    FeedFullPage::Parts parts;
    parts.title = quoting ? QStringLiteral("Quote post") : QStringLiteral("New post");
    parts.action = composer->m_publish;
    parts.body = composer;
    auto *page = new FeedFullPage(std::move(parts));
    page->setObjectName(QStringLiteral("feed-composer"));
    return page;
}

// Returns a reference to m_picked, which is refilled from m_attachments on each call. Copy the
// list if it must outlive the next call, because that call rewrites it in place.
const QList<FeedPicked> &FeedComposer::attachments() const
{
    m_picked.clear();
    for (const Attachment &attachment : m_attachments)
        m_picked << attachment.picked;
    return m_picked;
}

bool FeedComposer::open() const
{
    return !m_closed;
}

void FeedComposer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it is shown again, so the flag keeps the start requests
    // to the first time.
    if (m_started)
        return;
    m_started = true;
    // The start requests wait for the first frame, like a tap would.
    QTimer::singleShot(0, this, [this] {
        if (!m_in.attach.isEmpty() && m_form.canMedia())
            pickMedia(m_in.attach == u"video");
        // Each request is checked against what the form allows, so one that is not available for
        // this kind is dropped without a message. The timer has the composer as its context and
        // does not fire once that is destroyed.
        if (m_in.start == u"pnl" && m_form.canShare())
            pickPnl();
        else if (m_in.start == u"trade" && (m_form.canLink() || m_form.canAttach()))
            pickTrade();
    });
}

// Stores the sentence without drawing it. A refresh or refreshState has to follow for the notice
// to appear, or to vanish when the sentence is empty.
void FeedComposer::say(const QString &sentence)
{
    m_notice = sentence;
}

// Copies all the text fields into the form, whichever one changed. It does nothing while
// writeLevelFields is moving values in the other direction.
void FeedComposer::readFields()
{
    if (m_writing)
        return;
    m_form.title = m_title->text();
    m_form.body = m_body->toPlainText();
    m_form.market = m_market->text();
    m_form.entry = m_entry->text();
    m_form.stop = m_stop->text();
    m_form.target = m_target->text();
    // Typing changes only what follows the texts; the picked sections stay as they are.
    refreshState();
}

// Pushes the form's market and prices into their fields, the reverse of readFields. The m_writing
// guard is needed because each setText raises textChanged at once: writing the market first would
// otherwise read the still old entry, stop and target back over the form's new values. As
// readFields is skipped meanwhile, the caller must refresh afterwards.
void FeedComposer::writeLevelFields()
{
    m_writing = true;
    if (m_market->text() != m_form.market)
        m_market->setText(m_form.market);
    for (const auto &[field, text] : {std::pair{m_entry, &m_form.entry}, std::pair{m_stop, &m_form.stop},
                                      std::pair{m_target, &m_form.target}}) {
        // Equal texts are left alone, so the cursor and the undo history of an unchanged field are
        // kept.
        if (field->text() != *text)
            field->setText(*text);
    }
    m_writing = false;
}

void FeedComposer::setTopic(const QString &kind)
{
    if (m_publishing || kind == m_form.kind)
        return;
    m_form.setKind(kind);
    refresh();
}

// Rebuilds the media row and the verified section from nothing and then updates the rest. Call
// this when a pick, the kind or a busy flag has changed; refreshState alone is enough for typed
// text.
void FeedComposer::refresh()
{
    refreshMedia();
    refreshVerified();
    refreshState();
}

// Updates existing widgets in place and creates none, so it can run on each keystroke without
// taking the focus or the cursor away.
void FeedComposer::refreshState()
{
    const bool busy = m_publishing || m_preparing;
    for (QPushButton *chip : std::as_const(m_kindChips))
        chip->setChecked(chip->objectName() == u"feed-kind-" + m_form.kind);
    m_bodyLabel->setText(m_attachments.isEmpty() ? QStringLiteral("Post") : QStringLiteral("Post (optional)"));
    m_fields->setEnabled(!m_publishing);

    m_levels->setVisible(m_form.withLevels());
    for (QPushButton *chip : std::as_const(m_directionChips))
        chip->setChecked(chip->objectName() == u"feed-direction-" + m_form.direction);
    for (QPushButton *chip : std::as_const(m_timeframeChips))
        chip->setChecked(chip->objectName() == u"feed-timeframe-" + m_form.timeframe);
    // The form gives a ratio only when it can work one out; without it the same line turns into
    // the hint. Weight and muting are set in both branches because the line is reused and would
    // otherwise keep its earlier look.
    if (const auto ratio = m_form.ratio()) {
        m_ratio->setText(feedComposeRatioText(*ratio));
        m_ratio->setWeight(700);
        m_ratio->setMuted(false);
    } else {
        m_ratio->setText(QStringLiteral("Give a direction and the three prices to show risk against reward."));
        m_ratio->setWeight(400);
        m_ratio->setMuted(true);
    }

    m_noticeView->setText(m_notice);
    m_noticeView->setVisible(!m_notice.isEmpty());
    m_publish->setText(m_publishing ? QStringLiteral("Publishing…") : QStringLiteral("Publish post"));
    // The number of attachments is passed in because they live in the composer and not in the
    // form, and the form needs it to tell whether there is anything to post.
    m_publish->setEnabled(!busy && m_form.sayable(int(m_attachments.size())));
}

// Rebuilds the strip and the two buttons. It is called on its own from the progress callbacks, so
// that a moving percentage does not rebuild the verified section as well.
void FeedComposer::refreshMedia()
{
    if (!m_mediaBox)
        return;
    composerClear(m_mediaBox);
    if (!m_attachments.isEmpty()) {
        std::function<void(int)> onRemove;
        if (!m_publishing && !m_preparing) {
            const QPointer<FeedComposer> self(this);
            // The removal waits for the next turn of the event loop, because it rebuilds the strip
            // that holds the button still being clicked. The composer may be gone by then, so the
            // pointer is tested again inside.
            onRemove = [self](int index) {
                if (self)
                    QTimer::singleShot(0, self, [self, index] {
                        if (self)
                            self->removeAttachment(index);
                    });
            };
        }
        // m_progress is used both for preparing a video and for uploading. It reaches the strip's
        // bar only during a publish; while preparing, it appears as the percentage beside the
        // spinner.
        m_mediaBox->addWidget(new FeedPickedStrip(attachments(), onRemove, m_publishing ? m_progress : std::nullopt, m_mediaRow));
    }
    const bool hasVideo = std::any_of(m_attachments.begin(), m_attachments.end(),
                                      [](const Attachment &a) { return a.picked.outgoing.kind == u"video"; });
    // Without a store the limit shown is 4, but pickMedia does nothing in that case.
    const qint64 limit = m_store ? FeedMediaBook::of(m_store)->photos() : 4;
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The count appears only for photos: two photos with a limit of 4 give "Photo 2/4". With
    // nothing attached, or with a video, the label is plain.
    const QString photoLabel = !m_attachments.isEmpty() && !hasVideo
                                   ? QStringLiteral("Photo ") + QString::number(m_attachments.size()) + u'/' + QString::number(limit)
                                   : QStringLiteral("Photo");
    auto *photo = composerOutlined(photoLabel, QStringLiteral("feed-attach-photo"), m_mediaRow);
    // A post holds either photos or one video. The photo button is off once a video is attached or
    // the limit is reached, and the video button needs an empty list; pickMedia checks the same
    // rules again.
    photo->setEnabled(!m_publishing && !m_preparing && !hasVideo && m_attachments.size() < limit);
    connect(photo, &QPushButton::clicked, this, [this] { pickMedia(false); });
    buttons->addWidget(photo);
    auto *video = composerOutlined(QStringLiteral("Video"), QStringLiteral("feed-attach-video"), m_mediaRow);
    video->setEnabled(!m_publishing && !m_preparing && m_attachments.isEmpty());
    connect(video, &QPushButton::clicked, this, [this] { pickMedia(true); });
    buttons->addWidget(video);
    if (m_preparing) {
        buttons->addSpacing(6);
        auto *ring = new ChatSpinner(16, m_mediaRow);
        ring->setObjectName(QStringLiteral("feed-composer-preparing-ring"));
        buttons->addWidget(ring);
        QString text = QStringLiteral("Preparing…");
        if (m_progress && *m_progress > 0)
            text += u' ' + QString::number(int(std::lround(*m_progress * 100))) + u'%';
        buttons->addWidget(composerMuted(text, QStringLiteral("feed-composer-preparing"), m_mediaRow));
    }
    buttons->addStretch();
    m_mediaBox->addLayout(buttons);
}

// Shows the picked trade or P&L as a card, then the buttons for what can still be picked, then a
// note when nothing is. The trade is tested first, so at most one card is drawn.
void FeedComposer::refreshVerified()
{
    composerClear(m_verifiedBox);
    const bool link = m_form.canLink();
    const bool attach = m_form.canAttach();
    const bool share = m_form.canShare();
    m_verified->setVisible(link || attach || share);
    if (!(link || attach || share))
        return;
    const QPointer<FeedComposer> self(this);
    if (m_form.trade) {
        // This reference points into the form's optional and is for building the card only. The
        // handlers below capture self instead, as the remove button resets that optional.
        const QJsonObject &row = *m_form.trade;
        const bool idea = m_form.kind == u"idea";
        auto *card = new ComposerBox(QStringLiteral("feed-picked-trade"), 10, m_verified);
        auto *box = new QVBoxLayout(card);
        box->setContentsMargins(12, 10, 8, 10);
        box->setSpacing(6);
        auto *top = new QHBoxLayout;
        FeedTradeLine::Input line;
        line.buy = feedText(row, QStringLiteral("side")) == u"buy";
        line.title = feedText(row, QStringLiteral("symbol"));
        line.subtitle = feedPickedTradeDetail(row, idea);
        top->addWidget(new FeedTradeLine(std::move(line), card), 1);
        auto *remove = new FeedGlyphButton(kComposerRemoveGlyph, 18, QStringLiteral("Take the trade off the post"), card);
        remove->setObjectName(QStringLiteral("feed-picked-remove"));
        connect(remove, &QAbstractButton::clicked, this, [self] {
            if (!self)
                return;
            self->m_form.trade.reset();
            // Cleared together with the trade, so that a trade picked later does not start with
            // its profit amount already switched on.
            self->m_form.showTradeAmount = false;
            // The form is changed at once but the redraw waits a turn, since it deletes the card
            // that this button belongs to.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->refresh();
            });
        });
        top->addWidget(remove, 0, Qt::AlignTop);
        box->addLayout(top);
        box->addWidget(composerMuted(idea ? QStringLiteral("The post will show this position live, verified by Kelvaro Dez, "
                                                           "and say how it ended.")
                                          : QStringLiteral("The post will show this trade as verified by Kelvaro Dez."),
                                     QStringLiteral("feed-picked-trade-note"), card));
        if (!idea) {
            const auto net = number(row.value(u"net"));
            // The amount is put into the label only when the row carries a number for "net";
            // otherwise the label stands without it. The choice goes straight into the form, and
            // no redraw is needed for it.
            auto *amount = new QCheckBox(net ? QStringLiteral("Show the profit amount (")
                                                   + feedAmount(*net, feedText(row, QStringLiteral("currency"))) + u')'
                                             : QStringLiteral("Show the profit amount"),
                                         card);
            amount->setObjectName(QStringLiteral("feed-show-amount"));
            amount->setChecked(m_form.showTradeAmount);
            connect(amount, &QCheckBox::toggled, this, [self](bool on) {
                if (self)
                    self->m_form.showTradeAmount = on;
            });
            box->addWidget(amount);
        }
        m_verifiedBox->addWidget(card);
    } else if (m_form.pnl) {
        const FeedPnlPick &pick = *m_form.pnl;
        auto *card = new ComposerBox(QStringLiteral("feed-picked-pnl"), 10, m_verified);
        auto *box = new QVBoxLayout(card);
        box->setContentsMargins(12, 10, 8, 10);
        box->setSpacing(6);
        auto *top = new QHBoxLayout;
        top->setSpacing(10);
        auto *icon = new DezIcon(kComposerPnlGlyph, 22, IconFont::material, card);
        setFeedTone(icon, pick.preview.result == u"profit" ? FeedTone::win
                          : pick.preview.result == u"loss" ? FeedTone::loss
                                                            : FeedTone::accent);
        top->addWidget(icon, 0, Qt::AlignTop);
        auto *words = new QVBoxLayout;
        words->setSpacing(2);
        // Values other than "day" and "month" are shown as all-time.
        auto *title = new DezText(pick.period == u"day"     ? QStringLiteral("Today's P&L")
                                  : pick.period == u"month" ? QStringLiteral("This month's P&L")
                                                            : QStringLiteral("All-time P&L"),
                                  TextStyle{13.5, 700}, card);
        title->setFit(DezText::Fit::elide);
        title->setMinimumWidth(0);
        words->addWidget(title);
        // The summary is built with the amount switched as the member chose, so the card and the
        // note below it agree on whether the amount will be shown.
        auto *summary = composerMuted(pick.preview.withAmount(pick.showAmount).summary(), QStringLiteral("feed-picked-pnl-summary"), card);
        summary->setMaxLines(2);
        words->addWidget(summary);
        top->addLayout(words, 1);
        auto *remove = new FeedGlyphButton(kComposerRemoveGlyph, 18, QStringLiteral("Take the P&L off the post"), card);
        remove->setObjectName(QStringLiteral("feed-pnl-remove"));
        connect(remove, &QAbstractButton::clicked, this, [self] {
            if (!self)
                return;
            self->m_form.pnl.reset();
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->refresh();
            });
        });
        top->addWidget(remove, 0, Qt::AlignTop);
        box->addLayout(top);
        box->addWidget(composerMuted(pick.showAmount ? QStringLiteral("The post will show this as verified by Kelvaro Dez, with "
                                                                      "the amount, as it stands when you publish.")
                                                     : QStringLiteral("The post will show this as verified by Kelvaro Dez, "
                                                                      "without the amount, as it stands when you publish."),
                                     QStringLiteral("feed-picked-pnl-note"), card));
        m_verifiedBox->addWidget(card);
    }
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (!m_form.trade && (link || attach)) {
        // An open position is offered when the form can link one, otherwise a closed trade. Both
        // buttons lead to pickTrade, and runPickTrade tells the two apart by the kind.
        auto *button = link ? composerOutlined(QStringLiteral("Link my open position"), QStringLiteral("feed-link-position"), m_verified)
                            : composerOutlined(m_form.pnl ? QStringLiteral("Attach a closed trade instead")
                                                          : QStringLiteral("Attach a closed trade"),
                                               QStringLiteral("feed-attach-trade"), m_verified);
        button->setEnabled(!m_publishing);
        connect(button, &QPushButton::clicked, this, &FeedComposer::pickTrade);
        buttons->addWidget(button);
    }
    if (!m_form.pnl && share) {
        auto *button = composerOutlined(m_form.trade ? QStringLiteral("Share my P&L instead") : QStringLiteral("Share my P&L"),
                                        QStringLiteral("feed-share-pnl"), m_verified);
        button->setEnabled(!m_publishing);
        connect(button, &QPushButton::clicked, this, &FeedComposer::pickPnl);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    m_verifiedBox->addLayout(buttons);
    if (!m_form.trade && !m_form.pnl) {
        QString note;
        if (link)
            note = QStringLiteral("Dez reads the position from your broker account, follows it live on the post and says how it ended.");
        else if (share && attach)
            note = QStringLiteral("Dez reads the trade or your P&L from your broker account, so it shows as verified. Your account "
                                  "number is never shown.");
        else if (share)
            note = QStringLiteral("Dez reads your P&L from your broker account, so it shows as verified. Your account number is "
                                  "never shown.");
        else
            note = QStringLiteral("Dez reads the trade from your broker account, so it shows as verified. Your account number is "
                                  "never shown.");
        m_verifiedBox->addWidget(composerMuted(note, QStringLiteral("feed-verified-note"), m_verified));
    }
}

// Checks everything again because the call arrives a turn after the click: a publish may have
// begun or the list may have become shorter in between.
void FeedComposer::removeAttachment(int index)
{
    if (m_publishing || m_preparing || index < 0 || index >= m_attachments.size())
        return;
    m_attachments.removeAt(index);
    refresh();
}

void FeedComposer::pickMedia(bool video)
{
    if (m_publishing || m_preparing || !m_form.canMedia() || !m_store)
        return;
    // What is left of the photo limit: with a limit of 4 and 3 attached, one more photo can be
    // picked. For a video only the empty list matters.
    const qint64 room = FeedMediaBook::of(m_store)->photos() - m_attachments.size();
    const bool hasVideo = std::any_of(m_attachments.begin(), m_attachments.end(),
                                      [](const Attachment &a) { return a.picked.outgoing.kind == u"video"; });
    if (video ? !m_attachments.isEmpty() : (hasVideo || room <= 0))
        return;
    // Set before the coroutine starts, so a second press finds it and returns. The end of
    // runPickMedia clears it again, after success and failure alike.
    m_preparing = true;
    m_progress.reset();
    say(QString());
    refresh();
    startDetached(runPickMedia(QPointer(this), video));
}

// Runs the picker and appends its results. The composer can be destroyed during the co_await, so
// self is tested after it and before each use; the store is kept in its own QPointer for the same
// reason.
QCoro::Task<> FeedComposer::runPickMedia(QPointer<FeedComposer> self, bool video)
{
    QPointer<DezStore> store = self->m_store;
    // Clamped before it is narrowed to int, and never negative, so a limit that has fallen below
    // the number already attached gives 0.
    const int room = int(std::clamp<qint64>(FeedMediaBook::of(store)->photos() - self->m_attachments.size(), 0, 1000));
    try {
        FeedPickResult result;
        if (video) {
            auto progress = [self](double fraction) {
                if (!self)
                    return;
                self->m_progress = fraction;
                self->refreshMedia();
            };
            auto picking = pickFeedVideo(store, progress);
            result = co_await std::move(picking);
        } else {
            auto picking = pickFeedPhotos(store, room);
            result = co_await std::move(picking);
        }
        if (!self || !self->open())
            co_return;
        // The picker's answer is cut to the space there is: one video, or the room worked out
        // before the dialog opened.
        const int take = video ? 1 : room;
        // Each attachment gets the next serial number, which is not used again in this composer.
        // publish relies on it to recognise an attachment whose position has changed.
        for (int i = 0; i < result.picked.size() && i < take; ++i)
            self->m_attachments.append(Attachment{self->m_nextSerial++, result.picked.at(i)});
        self->say(result.notice);
    } catch (const std::exception &) {
        if (self)
            self->say(kComposerOpenFailed);
    }
    if (!self || !self->open())
        co_return;
    // Reached after both a finished pick and a failed one, so the spinner does not stay and the
    // buttons come back.
    self->m_preparing = false;
    self->m_progress.reset();
    self->refresh();
}

void FeedComposer::pickTrade()
{
    if (m_publishing || m_preparing || !m_store)
        return;
    startDetached(runPickTrade(QPointer(this)));
}

// The member is free to close the page while the picker is open, hence the checks after the wait.
// An empty row leaves the form as it was.
QCoro::Task<> FeedComposer::runPickTrade(QPointer<FeedComposer> self)
{
    auto picking = pickFeedTrade(self, self->m_store, self->m_in.owner, self->m_form.kind == u"idea");
    const std::optional<QJsonObject> row = co_await std::move(picking);
    if (!self || !self->open() || !row || !self->m_store)
        co_return;
    // The account id is stored with the trade, so that publish can tell when the member has since
    // switched to another trading account.
    self->m_form.pickTrade(*row, self->m_store->accountId());
    self->say(QString());
    // The form may now hold other market and level values than the fields show. They are written
    // out before any typing, which would otherwise copy the old field texts back over them.
    self->writeLevelFields();
    self->refresh();
}

void FeedComposer::pickPnl()
{
    if (m_publishing || m_preparing || !m_store)
        return;
    startDetached(runPickPnl(QPointer(this)));
}

QCoro::Task<> FeedComposer::runPickPnl(QPointer<FeedComposer> self)
{
    auto picking = pickFeedPnl(self, self->m_store, self->m_in.owner);
    const std::optional<FeedPnlPick> pick = co_await std::move(picking);
    if (!self || !self->open() || !pick || !self->m_store)
        co_return;
    self->m_form.pickPnl(*pick, self->m_store->accountId());
    self->say(QString());
    self->refresh();
}

// Names the attachments by serial number, for example "attachment:3", and not by position.
// Swapping one photo for another therefore changes the content key even though the count is the
// same.
QStringList FeedComposer::attachmentTokens() const
{
    QStringList tokens;
    for (const Attachment &attachment : m_attachments)
        tokens << QStringLiteral("attachment:") + QString::number(attachment.serial);
    return tokens;
}

// Checks from the cheapest condition to the form's own rules, and then takes a snapshot for the
// coroutine. The first two returns are silent; the later ones leave a sentence for the member and
// redraw.
void FeedComposer::publish()
{
    if (m_publishing || m_preparing || !m_form.sayable(int(m_attachments.size())))
        return;
    // The composer belongs to the member it was opened for. If another one has signed in since,
    // nothing is sent under the new name.
    if (!m_store || m_store->owner() != m_in.owner)
        return;
    // A trade read from one account must not be posted from another. It is dropped along with its
    // amount switch, and the member is asked to choose again.
    if (m_form.trade && m_store->accountId() != m_form.account) {
        m_form.trade.reset();
        m_form.showTradeAmount = false;
        say(QStringLiteral("You opened another trading account. Choose the trade again."));
        refresh();
        return;
    }
    if (m_form.pnl && m_store->accountId() != m_form.account) {
        m_form.pnl.reset();
        say(QStringLiteral("You opened another trading account. Choose the P&L again."));
        refresh();
        return;
    }
    if (const QString problem = m_form.levelsProblem(); !problem.isEmpty()) {
        say(problem);
        refresh();
        return;
    }
    // Collected at publish time because mentions depend on the final text.
    const QStringList mentions = m_mentioner->ids();
    const QString key = m_form.contentKey(mentions, attachmentTokens());
    // The post id changes only when the content does. If a publish fails and is pressed again
    // unchanged, the same id is sent; after an edit the key differs and a new id is made. Making a
    // new id on every press would give the retry of one post a second identity.
    if (!m_contentKey || *m_contentKey != key) {
        m_postId = controlRequestId();
        m_contentKey = key;
    }
    // The media ids are added once the uploads are done.
    QJsonObject body = m_form.request(m_postId, mentions, {});
    // The request and this list are fixed before the first upload, so the coroutine does not
    // depend on the form while it waits.
    const QList<Attachment> copy = m_attachments;
    setPublishing(true);
    say(QString());
    // Zero makes the strip show its moving bar from the start. Without attachments there is no
    // progress to show.
    m_progress = copy.isEmpty() ? std::nullopt : std::optional<double>(0.0);
    refresh();
    startDetached(runPublish(QPointer(this), std::move(body), copy));
}

// Sets the flag and passes it to the nearest full page above, if there is one. It does not redraw
// the composer, so callers refresh afterwards.
void FeedComposer::setPublishing(bool publishing)
{
    m_publishing = publishing;
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        if (auto *page = qobject_cast<FeedFullPage *>(up)) {
            page->setBusy(publishing);
            break;
        }
    }
}

// Uploads, posts, then either closes the page or gives the form back for another try. The owner's
// name is copied at the start to be compared once the server has answered.
QCoro::Task<> FeedComposer::runPublish(QPointer<FeedComposer> self, QJsonObject body, QList<Attachment> copy)
{
    QPointer<DezStore> store = self->m_store;
    const QString owner = self->m_in.owner;
    try {
        QStringList media;
        const int count = int(copy.size());
        for (int i = 0; i < count; ++i) {
            Attachment &attachment = copy[i];
            // An attachment that already has a media id was uploaded by an earlier attempt and is
            // skipped; its id is still added to the list in its place.
            if (!attachment.picked.media) {
                FeedUploadOptions options;
                options.onProgress = [self, i, count](double fraction) {
                    if (!self || !self->open())
                        return;
                    // Gives each attachment an equal share of the bar: the second of three, half
                    // sent, gives (1 + 0.5) / 3 = 0.5.
                    self->m_progress = (i + fraction) / count;
                    self->refreshMedia();
                };
                // Lets the upload ask whether its result is still wanted; it answers yes to
                // cancelling once the composer is closed or gone.
                options.cancelled = [self] { return !self || !self->open(); };
                auto uploading = uploadFeedMedia(store->api(), attachment.picked.outgoing, QStringLiteral("post"), options);
                const QString id = co_await std::move(uploading);
                attachment.picked.media = id;
                if (self) {
                    // Kept on the form's own attachment, so that a retry does not upload it again.
                    for (Attachment &kept : self->m_attachments) {
                        // Matched by serial because copy is a separate list: the id must reach the
                        // same attachment in the form, not just the same index.
                        if (kept.serial == attachment.serial)
                            kept.picked.media = id;
                    }
                }
            }
            media << *attachment.picked.media;
        }
        // If the page was closed during the uploads, the coroutine ends here and no post is sent.
        if (!self || !self->open())
            co_return;
        if (!media.isEmpty())
            body.insert(QStringLiteral("media"), QJsonArray::fromStringList(media));
        auto posting = store->api()->post(kPath, body);
        const QJsonObject answer = co_await std::move(posting);
        // The answer is used only if the composer is still open and the store still belongs to the
        // member who pressed publish. closeWith may lead to the composer's end, so nothing touches
        // it after this.
        if (self && self->open() && store && store->owner() == owner) {
            FeedSelf::of(store)->learn(answer);
            self->closeWith(object(answer.value(u"post")));
            co_return;
        }
    } catch (const std::exception &error) {
        if (self && self->open())
            self->say(composerFailure(error));
    }
    if (!self || !self->open())
        co_return;
    // Failed attempts end here with the sentence already stored. The busy state is lifted before
    // the refresh, because the refresh reads it to enable the fields and the publish button.
    self->setPublishing(false);
    self->m_progress.reset();
    self->refresh();
}

// Marks the composer closed first, so that waiting coroutines stop using it, then ends the page's
// busy state and pops with the post as the result. Without a page stack around it nothing is
// popped.
void FeedComposer::closeWith(const QJsonObject &post)
{
    m_closed = true;
    setPublishing(false);
    DezPageStack *stack = DezPageStack::of(this);
    if (stack)
        stack->pop(QVariant::fromValue(post));
}

// Opens the page and waits for its result. A page left without publishing pops with no post, which
// comes back as nullopt.
QCoro::Task<std::optional<QJsonObject>> openFeedComposer(QWidget *context, FeedComposer::Inputs inputs)
{
    auto opening = openFeedFull(context, [inputs]() -> QWidget * { return FeedComposer::page(inputs); });
    const QVariant result = co_await std::move(opening);
    if (!result.canConvert<QJsonObject>() || !result.isValid())
        co_return std::nullopt;
    co_return result.value<QJsonObject>();
}

// Opens an empty composer for the signed-in member, with nullopt when there is no store, no
// sign-in or only a preview. The strings are taken by value because a coroutine can outlive its
// caller's arguments.
QCoro::Task<std::optional<QJsonObject>> openFeedCompose(QWidget *context, DezStore *store, QString kind, QString attach,
                                                        QString start)
{
    if (!store || !store->signedIn() || store->preview())
        co_return std::nullopt;
    FeedSelf *self = FeedSelf::of(store);
    // Without a feed identity yet there is no name to post under.
    if (self->author().isEmpty())
        co_return std::nullopt;
    const QJsonObject &features = self->features();
    // A feature is on only when its value is a JSON true. A missing key, a number or the text
    // "true" all count as off. The captured reference is used only before the first co_await.
    auto on = [&features](const char *key) {
        const QJsonValue value = features.value(QLatin1String(key));
        return value.isBool() && value.toBool();
    };
    FeedComposer::Inputs inputs;
    inputs.store = store;
    inputs.owner = store->owner();
    inputs.author = self->author();
    inputs.kind = kind;
    inputs.start = start;
    inputs.levelsOn = on("levels");
    inputs.tradesOn = on("trades");
    inputs.pnlOn = on("pnl");
    // The founder mark and the photo both depend on the badges feature; with it off the face is
    // built without them.
    inputs.founder = on("badges") && self->founder();
    inputs.photo = on("badges") ? self->photo() : QString();
    inputs.markets = feedMemberMarkets(store);
    inputs.mentionsOn = self->mentionsOn();
    inputs.mediaOn = on("media");
    inputs.attach = attach;
    auto opening = openFeedComposer(context, std::move(inputs));
    co_return co_await std::move(opening);
}

// Opens the composer around an existing post, which turns the title into "Quote post" and adds the
// quoted card. The trades, P&L and media switches and the markets are not set here and keep the
// defaults of Inputs.
QCoro::Task<std::optional<QJsonObject>> showFeedQuote(QWidget *context, DezStore *store, QJsonObject post)
{
    if (!store || !store->signedIn() || store->preview())
        co_return std::nullopt;
    FeedSelf *self = FeedSelf::of(store);
    const QJsonObject &features = self->features();
    auto on = [&features](const char *key) {
        const QJsonValue value = features.value(QLatin1String(key));
        return value.isBool() && value.toBool();
    };
    FeedComposer::Inputs inputs;
    inputs.store = store;
    inputs.owner = store->owner();
    inputs.author = self->author();
    inputs.founder = on("badges") && self->founder();
    inputs.photo = on("badges") ? self->photo() : QString();
    const QString topic = feedText(post, QStringLiteral("topic"));
    // The quote starts with the topic of the quoted post when the form knows it, and with "idea"
    // otherwise.
    inputs.kind = FeedComposeForm::kinds().contains(topic) ? topic : QStringLiteral("idea");
    inputs.levelsOn = on("levels");
    inputs.mentionsOn = self->mentionsOn();
    inputs.quoted = post;
    auto opening = openFeedComposer(context, std::move(inputs));
    co_return co_await std::move(opening);
}

} // namespace dez

#include "moc_feed_composer.cpp"
