/*
 * Builds the top of the feed page in three forms: a gradient banner, a plain title line and a bar
 * for writing a post. The banner and the title line both turn a list of FeedHeadAction into
 * buttons through headActionsRow, which picks the white painted kind or the themed kind. The post
 * bar is assembled from callbacks, where an absent one either leaves a button out or disables it.
 * feedMoreAction folds several actions into one FeedHeadAction, so its result can go into the same
 * lists.
 */
#include "kelvaro_workspace/ui/feed/feed_head.h"

#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/feed/feed_chart_art.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/feed/feed_home_strip.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QAbstractButton>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kHeadPhotoGlyph = 0xE3F4; // image
constexpr char32_t kHeadVideoGlyph = 0xE04B; // videocam
constexpr quint32 kHeadVideoTone = 0xFF8B7BFF;

// An icon button of the hero, drawn in white, 38% white while disabled.
class HeroActionButton : public FeedHoverButton {
public:
    explicit HeroActionButton(const FeedHeadAction &action) : m_glyph(action.glyph)
    {
        setObjectName(action.key);
        setToolTip(action.tip);
        setAccessibleName(action.tip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
        // Needs both the flag and a callback: an action marked enabled but without a function
        // gives a dimmed button.
        setEnabled(action.enabled && action.action);
        // An empty function is not connected, because calling an empty std::function throws
        // std::bad_function_call.
        if (action.action)
            connect(this, &QAbstractButton::clicked, this, action.action);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isEnabled() && (isDown() || hovered())) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, isDown() ? 46 : 26));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        paintGlyph(p, QRectF(rect()), m_glyph, 20, isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 97),
                   IconFont::material);
    }

private:
    char32_t m_glyph;
};

// A counter chip of the hero: white icon and bold text on a faint white stadium.
class HeroChip : public QWidget {
public:
    explicit HeroChip(const FeedCounter &counter) : m_counter(counter)
    {
        setObjectName(QStringLiteral("feed-hero-") + counter.key);
        setAccessibleName(counter.text);
        // A virtual call in a constructor reaches this class's own sizeHint. m_counter is already
        // set by then, so the text can be measured.
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override
    {
        // Left padding 10, icon 14, gap 5, the text, right padding 11. The first three add up to
        // 29, where paintEvent starts the text, so both places must change together. A text 40.2
        // pixels wide gives 80.2, rounded up to 81 so that the last letter is not cut.
        return {int(std::ceil(10 + 14 + 5 + QFontMetricsF(TextStyle{12, 700}.font()).horizontalAdvance(m_counter.text) + 11)), 26};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(255, 255, 255, 51), 1));
        p.setBrush(QColor(255, 255, 255, 33));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        paintGlyph(p, QRectF(10, 0, 14, height()), m_counter.icon, 14, Qt::white, IconFont::material);
        p.setFont(TextStyle{12, 700}.font());
        p.setPen(Qt::white);
        p.drawText(QRectF(29, 0, width() - 29, height()), Qt::AlignVCenter | Qt::AlignLeft, m_counter.text);
    }

private:
    FeedCounter m_counter;
};

// A quick button of the post bar: a text button with its icon and label on wide windows, a tinted
// 38 by 38 icon with the label as its tip on narrow ones.
class QuickButton : public FeedHoverButton {
public:
    // The order of the steps counts: the label must be set before setFixedSize, because sizeHint
    // measures text() in the wide form. A null action gives a visible but disabled button.
    QuickButton(const QString &key, char32_t glyph, const QString &label, QColor colour, bool toned, bool wide,
                std::function<void()> action)
        : m_glyph(glyph)
        , m_colour(colour)
        , m_toned(toned)
        , m_wide(wide)
    {
        setObjectName(QStringLiteral("feed-quick-") + key);
        setText(label);
        setAccessibleName(label);
        // The narrow form paints no label, so the tip is where a pointer user can read it.
        if (!wide)
            setToolTip(label);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setFixedSize(sizeHint());
        if (action) {
            setCursor(Qt::PointingHandCursor);
            connect(this, &QAbstractButton::clicked, this, std::move(action));
        } else {
            setEnabled(false);
        }
    }
    QSize sizeHint() const override
    {
        if (!m_wide)
            return {38, 38};
        // Measured once per label: the post bar's layouts ask for it on every pass.
        if (m_hintFor != text() || m_hint.isEmpty()) {
            // An empty label equals the default m_hintFor, so the isEmpty test is what makes the
            // first call measure even then. A text of 40.2 pixels gives 10 + 18 + 6 + 40.2 + 12 =
            // 86.2, so 87 by 34. The leading 34 pixels are also where paintEvent starts the label.
            m_hintFor = text();
            m_hint = {int(std::ceil(10 + 18 + 6 + QFontMetricsF(TextStyle{13, 600}.font()).horizontalAdvance(m_hintFor) + 12)), 34};
        }
        return m_hint;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Toned buttons pass their colour through dezTone, the others use it as given. The
        // disabled state then replaces either one with the faded muted colour.
        QColor ink = m_toned ? dezTone(this, m_colour) : m_colour;
        if (!isEnabled())
            ink = withOpacity(feedColour(this, FeedTone::muted), 0.6);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(Qt::NoPen);
        // The narrow form keeps its tinted box at rest too and ends here, while the wide form
        // below shows a box only when hovered or pressed.
        if (!m_wide) {
            p.setBrush(withOpacity(ink, isDown() ? 0.2 : 0.12));
            p.drawRoundedRect(box, 10, 10);
            paintGlyph(p, QRectF(rect()), m_glyph, 19, ink, IconFont::material);
            return;
        }
        if (isEnabled() && (isDown() || hovered())) {
            p.setBrush(withOpacity(ink, isDown() ? 0.14 : 0.08));
            p.drawRoundedRect(box, 8, 8);
        }
        paintGlyph(p, QRectF(10, 0, 18, height()), m_glyph, 18, ink, IconFont::material);
        p.setFont(TextStyle{13, 600}.font());
        // While enabled, the label takes the ink tone and the icon alone keeps the button's
        // colour; while disabled, both share the faded one.
        p.setPen(isEnabled() ? feedColour(this, FeedTone::ink) : ink);
        p.drawText(QRectF(34, 0, width() - 34, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    char32_t m_glyph;
    QColor m_colour;
    bool m_toned;
    bool m_wide;
    mutable QString m_hintFor;
    mutable QSize m_hint;
};

// Builds one button per action in list order, white ones for the banner and FeedGlyphButtons
// elsewhere. The buttons have no parent yet; they get one when the returned row joins a layout
// that sits on a widget. `made` may be null; when given, it receives the same pointers without
// owning them.
QHBoxLayout *headActionsRow(const QList<FeedHeadAction> &actions, bool onBanner, QList<QAbstractButton *> *made)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    for (const FeedHeadAction &action : actions) {
        QAbstractButton *button;
        if (onBanner) {
            button = new HeroActionButton(action);
        } else {
            auto *plain = new FeedGlyphButton(action.glyph, 20, action.tip);
            plain->setObjectName(action.key);
            plain->setEnabled(action.enabled && action.action);
            // The button is its own connection context, so the connection ends together with the
            // button.
            if (action.action)
                QObject::connect(plain, &QAbstractButton::clicked, plain, action.action);
            button = plain;
        }
        row->addWidget(button);
        if (made)
            made->append(button);
    }
    return row;
}

} // namespace

// The art is a bare child outside the layout, so resizeEvent has to size it. `compact` is read
// here and not stored, so a hero keeps its form for life.
FeedHero::FeedHero(FeedPulse pulse, bool live, QList<FeedHeadAction> actions, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_art(new FeedChartArt(true, compact ? 0.1 : 0.34, compact ? 0.74 : 0, this))
{
    setObjectName(QStringLiteral("feed-hero"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    if (compact)
        column->setContentsMargins(16, 8, 6, 38);
    else
        column->setContentsMargins(20, 12, 10, 18);
    column->setSpacing(6);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *title = new DezText(QStringLiteral("Kelvaro Feed"), TextStyle{compact ? 20.0 : 24.0, 900});
    title->setObjectName(QStringLiteral("feed-hero-title"));
    title->setFit(DezText::Fit::elide);
    title->setColour(Qt::white);
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    if (live) {
        auto *mark = new FeedLiveMark(true);
        mark->setObjectName(QStringLiteral("feed-live-mark"));
        titleRow->addWidget(mark, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    // Also fills m_actions, so actionButtons() lists the buttons in the order of `actions`.
    titleRow->addLayout(headActionsRow(actions, true, &m_actions));
    column->addLayout(titleRow);

    auto *line = new DezText(QStringLiteral("Trade ideas, journals and questions from Dez members."), TextStyle{13.5, 400});
    line->setColour(QColor(255, 255, 255, 199));
    line->setMaxLines(2);
    column->addWidget(line);

    // Without counters neither the label nor the chip row is made, and the column ends after the
    // description.
    const QList<FeedCounter> counters = pulse.counters(compact);
    if (!counters.isEmpty()) {
        auto *label = new DezText(QStringLiteral("ON THIS PAGE"), TextStyle{10.5, 700, 1.6});
        label->setObjectName(QStringLiteral("feed-hero-label"));
        label->setColour(QColor(255, 255, 255, 158));
        // The label is the first item of the group, so it shares the wrapping row with the chips.
        QList<QWidget *> group{label};
        for (const FeedCounter &counter : counters)
            group.append(new HeroChip(counter));
        QWidget *wrap = kitWrapRow(group, 8, 6);
        wrap->setObjectName(QStringLiteral("feed-hero-counters"));
        wrap->setToolTip(QStringLiteral("Counted from the posts loaded on this page"));
        column->addSpacing(6);
        column->addWidget(wrap);
    }
    // Keeps the art under the title, text and buttons in the stacking order, since it covers the
    // whole widget.
    m_art->lower();
}

// The art fills the widget but is masked to the same 12 pixel corners that paintEvent gives the
// gradient, so both radii must change together. The mask is made from the current rect and
// therefore rebuilt at each resize.
void FeedHero::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_art->setGeometry(rect());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    m_art->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void FeedHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
    fill.setColorAt(0, argb(0xFF0A1030));
    fill.setColorAt(0.55, argb(0xFF1B2A7A));
    fill.setColorAt(1, argb(0xFF6A3AD6));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}

FeedHeadLine::FeedHeadLine(bool live, bool wide, QList<FeedHeadAction> actions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-head-line"));
    // The narrow form needs the taller line because its title is set at 25 instead of 14.
    setFixedHeight(wide ? 34 : 44);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (wide) {
        row->addWidget(new DezText(QStringLiteral("Stories"), TextStyle{14, 700}), 0, Qt::AlignVCenter);
        auto *note = new DezText(QStringLiteral("gone after 24 hours"), TextStyle{12.5, 400});
        setFeedTone(note, FeedTone::muted);
        row->addWidget(note, 0, Qt::AlignVCenter);
    } else {
        row->addWidget(new DezText(QStringLiteral("Feed"), TextStyle{25, 900}), 0, Qt::AlignVCenter);
    }
    if (live) {
        auto *mark = new FeedLiveMark(false);
        mark->setObjectName(QStringLiteral("feed-live-mark"));
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);
    // No list of the buttons is kept here, hence the null; each can still be found by its action's
    // key, which is its object name.
    row->addLayout(headActionsRow(actions, false, nullptr));
}

QString FeedPostBar::promptText(const QString &name, bool wide)
{
    if (name.isEmpty() || !wide)
        return QStringLiteral("What are you seeing?");
    // section takes the part before the first space, so "Ann Lee" gives "What are you seeing,
    // Ann?".
    return QStringLiteral("What are you seeing, ") + name.section(u' ', 0, 0) + u'?';
}

FeedPostBar::FeedPostBar(Inputs in, QWidget *parent)
    : GlassCard(nullptr, parent)
{
    setObjectName(QStringLiteral("feed-post-bar-card"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const FeedKindAction onCompose = in.onCompose;
    const bool posting = bool(onCompose);
    // This lambda and the next one refer to locals and to `in`, so they must not be stored or run
    // after the constructor ends.
    const auto compose = [&onCompose](const QString &kind) { return feedComposeKind(onCompose, kind); };
    const auto quick = [&](bool photo) -> QuickButton * {
        const std::function<void()> &action = photo ? in.onPhoto : in.onVideo;
        // Two separate gates: without its own callback the button is not made at all, while a
        // given callback without onCompose yields a disabled button. With onPhoto set and
        // onCompose empty, Photo is shown but cannot be pressed.
        if (!action)
            return nullptr;
        return new QuickButton(photo ? QStringLiteral("photo") : QStringLiteral("video"), photo ? kHeadPhotoGlyph : kHeadVideoGlyph,
                               photo ? QStringLiteral("Photo") : QStringLiteral("Video"),
                               photo ? argb(tone::gainGreen) : argb(kHeadVideoTone), photo, in.wide,
                               posting ? action : nullptr);
    };

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(feedOwnFace(in.name, in.founder, 38, in.photo, in.word, in.look, in.onFace), 0, Qt::AlignVCenter);
    if (in.look)
        top->addSpacing(4); // a worn frame reaches past the face
    auto *prompt = new FeedPromptBox(0, promptText(in.name, in.wide), 38, compose(QStringLiteral("idea")));
    prompt->setObjectName(QStringLiteral("feed-post-bar"));
    prompt->setAccessibleName(QStringLiteral("Write a post"));
    top->addWidget(prompt, 1);
    // Narrow bars put photo and video beside the prompt as icons; wide ones place them below the
    // divider, ahead of the kind buttons.
    if (!in.wide) {
        for (const bool photo : {true, false}) {
            if (QuickButton *button = quick(photo))
                top->addWidget(button, 0, Qt::AlignVCenter);
        }
    }
    column->addLayout(top);

    if (in.wide) {
        column->addWidget(feedDivider());
        QList<QWidget *> buttons;
        for (const bool photo : {true, false}) {
            if (QuickButton *button = quick(photo))
                buttons.append(button);
        }
        // The kind string has three uses: it ends the object name, as in feed-quick-journal, it
        // looks up icon, label and colour, and it is the kind bound to onCompose.
        for (const QString &kind : {QStringLiteral("idea"), QStringLiteral("journal"), QStringLiteral("question")}) {
            const FeedKind shown = feedKindOf(kind);
            buttons.append(new QuickButton(kind, feedKindIcon(shown.id), shown.label, argb(shown.colour), true, true, compose(kind)));
        }
        column->addWidget(kitWrapRow(buttons, 4, 4));
    }
    // The tiles are shown even when posting is not possible, but then they get no callback.
    if (!in.starts.isEmpty())
        column->addWidget(new FeedStartTiles(in.starts, posting ? in.onStart : nullptr));
    setChild(body);
}

FeedHeadAction feedMoreAction(QWidget *owner, QList<FeedHeadAction> items)
{
    // The returned action may outlive `owner`, so the lambda holds a QPointer, which turns null
    // when the widget is destroyed, and a click then does nothing. `items` is copied into the
    // lambda because the parameter is gone by the time of the click.
    const QPointer<QWidget> where(owner);
    auto open = [where, items] {
        if (!where)
            return;
        // popup returns at once, so the menu has to live on the heap. It belongs to the owner and
        // deletes itself when closed, and each click builds a new one.
        auto *menu = new QMenu(where);
        menu->setObjectName(QStringLiteral("feed-more-menu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (const FeedHeadAction &item : items) {
            QAction *entry = menu->addAction(item.tip);
            entry->setObjectName(item.key);
            entry->setEnabled(item.enabled && bool(item.action));
            if (item.action)
                QObject::connect(entry, &QAction::triggered, menu, item.action);
        }
        // The button does not exist yet when this action is created, so it is looked up by name at
        // click time. Without a match the menu opens at the pointer.
        const auto *button = where->findChild<QAbstractButton *>(QStringLiteral("feed-more"));
        menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
    };
    // The key must stay the name that the lambda searches for, because headActionsRow makes it the
    // button's object name.
    return FeedHeadAction{0xE5D4, QStringLiteral("More"), QStringLiteral("feed-more"), std::move(open), true}; // "more_vert"
}

} // namespace dez

#include "moc_feed_head.cpp"
