/*
 * Builds the feed's compose card and the scope strip, along with the buttons they use. Actions
 * travel as std::function values, and an empty one means the action is not on offer: the prompt
 * box and filled button then disable themselves, and the own face becomes a plain picture.
 * FeedComposeBar turns its single onCompose into one action per post kind through feedComposeKind,
 * then lays out either kind pills or start tiles. The widgets take their state at construction and
 * report clicks through the callbacks; the click handlers here change no appearance.
 */
#include "kelvaro_workspace/ui/feed/feed_compose_bar.h"

#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/feed/feed_home_strip.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kBarNewPostGlyph = 0xE3C9; // edit
constexpr char32_t kBarStartGlyph = 0xEF76;   // verified
constexpr char32_t kBarSearchGlyph = 0xE8B6;  // search

QWidget *barPostingName(const QString &name, bool owner)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("feed-posting-name"));
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *text = new DezText(QStringLiteral("You post as ") + name, TextStyle{12, 500});
    text->setFit(DezText::Fit::elide);
    // The name may shrink to nothing and elide, which leaves the owner badge its full width in a
    // narrow row.
    text->setMinimumWidth(0);
    setFeedTone(text, FeedTone::muted);
    row->addWidget(text, 1);
    if (owner)
        row->addWidget(new FeedOwnerBadge);
    return host;
}

// One tab of the scope strip: a centred bold label over an underline kept in place when unselected.
class ScopeTab : public QAbstractButton {
public:
    ScopeTab(const QString &label, bool selected) : m_selected(selected)
    {
        setText(label);
        setAccessibleName(label);
        setCheckable(false);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setMinimumWidth(0);
    }
    bool selected() const { return m_selected; }
    QSize sizeHint() const override
    {
        // The 24 covers the 8 pixel insets that paintEvent leaves on both sides plus 8 to spare,
        // so a tab at its hinted width shows its label whole.
        return {int(std::ceil(QFontMetricsF(TextStyle{14, 700}.font()).horizontalAdvance(text()))) + 24, 44};
    }
    QSize minimumSizeHint() const override { return {0, 44}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = TextStyle{14, 700}.font();
        p.setFont(font);
        p.setPen(feedColour(this, m_selected ? FeedTone::ink : FeedTone::muted));
        // The bottom 3 pixels are left out for either state, so the label does not shift between a
        // selected and an unselected tab.
        const QRectF area(8, 0, width() - 16, height() - 3);
        const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, area.width());
        p.drawText(area, Qt::AlignCenter, shown);
        // Measured on the elided text, so the underline is as wide as what is shown: in a tab 200
        // wide, a label of 66 gets its line from x = 67 to 133.
        const double textWidth = QFontMetricsF(font).horizontalAdvance(shown);
        if (m_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(feedColour(this, FeedTone::accent));
            p.drawRoundedRect(QRectF((width() - textWidth) / 2, height() - 3, textWidth, 3), 1.5, 1.5);
        }
    }

private:
    bool m_selected;
};

} // namespace

// Binds a kind to the compose action. An empty onCompose must come back empty: wrapped in the
// lambda it would count as set, the button would stay enabled, and a click would throw
// std::bad_function_call.
std::function<void()> feedComposeKind(const FeedKindAction &onCompose, const QString &kind)
{
    if (!onCompose)
        return nullptr;
    return [onCompose, kind] { onCompose(kind); };
}

// Returns a widget without a parent, which the caller has to place in a layout. With onFace it is
// a button around the face, otherwise the face alone; an empty name is replaced by "Trader".
QWidget *feedOwnFace(const QString &name, bool owner, double size, const QString &photo, const QString &word,
                     std::optional<FeedLook> look, std::function<void()> onFace)
{
    auto *face = new FeedFace(name.isEmpty() ? QStringLiteral("Trader") : name, owner, size, photo, word, std::move(look));
    if (!onFace)
        return face;
    auto *button = new FeedTapArea(Qt::Horizontal, std::move(onFace), std::nullopt);
    button->setObjectName(QStringLiteral("feed-own-face"));
    button->setAccessibleName(QStringLiteral("Open your profile"));
    // Lets clicks fall through the face to the button that holds it.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    button->box()->addWidget(face);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

// A pill that looks like a text field but acts as a button. Glyph 0 means no icon, and an empty
// action leaves it disabled.
FeedPromptBox::FeedPromptBox(char32_t glyph, const QString &text, int height, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    setText(text);
    setAccessibleName(text);
    // Takes effect at once, so both size hints can use height() as the fixed height.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (action) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    } else {
        setEnabled(false);
    }
}

QSize FeedPromptBox::sizeHint() const
{
    const double glyph = m_glyph ? 24 : 0;
    // Must agree with paintEvent, which uses 16 on the left, 24 for a glyph and 14 on the right.
    // With a glyph and a text 80 wide the hint is 136, leaving 82 for the text.
    return {int(std::ceil(32 + glyph + QFontMetricsF(TextStyle{13.5, 500}.font()).horizontalAdvance(text()))), height()};
}

QSize FeedPromptBox::minimumSizeHint() const
{
    return {height(), height()};
}

void FeedPromptBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pulled in by half a pixel so that the 1 pixel outline falls on whole pixels and is not cut
    // off at the edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor muted = feedColour(this, FeedTone::muted);
    p.setPen(QPen(feedColour(this, FeedTone::line), 1));
    p.setBrush(isDown() ? withOpacity(feedColour(this, FeedTone::ink), 0.06) : QColor(Qt::transparent));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    double x = 16;
    if (m_glyph) {
        paintGlyph(p, QRectF(x, 0, 18, height()), m_glyph, 18, muted, IconFont::material);
        x += 24;
    }
    const QFont font = TextStyle{13.5, 500}.font();
    p.setFont(font);
    p.setPen(muted);
    const QRectF area(x, 0, width() - x - 14, height());
    p.drawText(area, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(font).elidedText(text(), Qt::ElideRight, area.width()));
}

FeedFilledButton::FeedFilledButton(char32_t glyph, const QString &label, std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent)
    , m_glyph(glyph)
{
    setText(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (action) {
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, std::move(action));
    } else {
        setEnabled(false);
    }
}

QSize FeedFilledButton::sizeHint() const
{
    // Margin 16, glyph 18 and gap 6 put the label at x = 40, where paintEvent draws it, with 18 to
    // its right. The fixed size policy holds the button to this width, so the label is drawn
    // without eliding.
    return {int(std::ceil(16 + 18 + 6 + QFontMetricsF(TextStyle{13.5, 700}.font()).horizontalAdvance(text()) + 18)), 40};
}

void FeedFilledButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = feedColour(this, FeedTone::accent);
    if (!isEnabled())
        fill = withOpacity(feedColour(this, FeedTone::muted), 0.3);
    else if (isDown())
        fill = fill.darker(112);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const QColor ink = isEnabled() ? QColor(Qt::white) : feedColour(this, FeedTone::muted);
    paintGlyph(p, QRectF(16, 0, 18, height()), m_glyph, 18, ink, IconFont::material);
    p.setFont(TextStyle{13.5, 700}.font());
    p.setPen(ink);
    p.drawText(QRectF(40, 0, width() - 40, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

FeedComposeBar::FeedComposeBar(Inputs in, QWidget *parent)
    : GlassCard(nullptr, parent)
{
    setObjectName(QStringLiteral("feed-compose-bar"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const FeedKindAction onCompose = in.onCompose;
    // Captures a local by reference, which is fine only because it is called within this
    // constructor; the functions it returns hold their own copies of the action and the kind.
    const auto compose = [&onCompose](const QString &kind) { return feedComposeKind(onCompose, kind); };

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(feedOwnFace(in.name, in.owner, 40, in.photo, in.word, in.look, in.onFace), 0, Qt::AlignVCenter);
    // The prompt and the "New post" button both open an idea; the other kinds are reached through
    // the pills below.
    auto *prompt = new FeedPromptBox(0, QStringLiteral("What are you seeing in the market?"), 40, compose(QStringLiteral("idea")));
    prompt->setObjectName(QStringLiteral("feed-compose-prompt"));
    top->addWidget(prompt, 1);
    auto *newPost = new FeedFilledButton(kBarNewPostGlyph, QStringLiteral("New post"), compose(QStringLiteral("idea")));
    newPost->setObjectName(QStringLiteral("feed-new-post"));
    top->addWidget(newPost);
    column->addLayout(top);

    // Built once and added by whichever branch runs, since a widget can stand in one place only.
    // Without a name it stays null and both rows leave it out.
    QWidget *postingName = in.name.isEmpty() ? nullptr : barPostingName(in.name, in.owner);
    if (in.starts.isEmpty()) {
        QList<QWidget *> row;
        for (const QString &kind : {QStringLiteral("idea"), QStringLiteral("journal"), QStringLiteral("question")}) {
            const FeedKind shown = feedKindOf(kind);
            auto *chip = new FeedPill(feedKindIcon(shown.id), shown.label, argb(shown.colour), compose(kind));
            chip->setObjectName(QStringLiteral("feed-kind-") + kind);
            row.append(chip);
        }
        if (postingName)
            row.append(postingName);
        column->addWidget(kitWrapRow(row, 8, 8));
    } else {
        auto *lead = new QWidget;
        auto *leadRow = new QHBoxLayout(lead);
        leadRow->setContentsMargins(0, 0, 0, 0);
        leadRow->setSpacing(6);
        auto *icon = new DezIcon(kBarStartGlyph, 16, IconFont::material);
        // The theme is asked of the bar because the icon and its row have no parent yet.
        icon->setColour(feedSealTone(dezThemeOf(this).dark));
        leadRow->addWidget(icon);
        leadRow->addWidget(new DezText(QStringLiteral("Start something"), TextStyle{13.5, 700}));
        QList<QWidget *> row{lead};
        if (postingName)
            row.append(postingName);
        column->addWidget(kitWrapRow(row, 12, 6, true));
        // Start tiles lead into composing, so without onCompose they get an empty action even when
        // onStart is set.
        column->addWidget(new FeedStartTiles(in.starts, onCompose ? in.onStart : nullptr));
    }
    setChild(body);
}

// A click on either tab calls onScope with that tab's value, also on the tab already selected.
// Search is a labelled pill when wide and a bare glyph button otherwise.
FeedScopeTabs::FeedScopeTabs(bool following, std::function<void(bool)> onScope, std::function<void()> onSearch, bool wide,
                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-scope-tabs"));
    auto *row = new QHBoxLayout(this);
    // The bottom pixel is kept free of the tabs for the line that paintEvent draws, so the
    // selected underline rests right on top of it.
    row->setContentsMargins(0, 0, 0, 1);
    row->setSpacing(8);
    const std::pair<const char *, bool> tabs[] = {{"Everyone", false}, {"Following", true}};
    for (const auto &[label, value] : tabs) {
        auto *tab = new ScopeTab(QString::fromLatin1(label), value == following);
        tab->setObjectName(value ? QStringLiteral("feed-following") : QStringLiteral("feed-everyone"));
        // ScopeTab is local to this file, so code that finds a tab by object name can read its
        // state from this property.
        tab->setProperty("selected", value == following);
        // A plain copy, because a C++17 lambda cannot capture a structured binding.
        const bool chosen = value;
        if (onScope)
            connect(tab, &QAbstractButton::clicked, tab, [onScope, chosen] { onScope(chosen); });
        row->addWidget(tab, 1);
    }
    QWidget *search;
    if (wide) {
        auto *box = new FeedPromptBox(kBarSearchGlyph, QStringLiteral("Find traders"), 34, onSearch);
        // Replaces the box's own expanding policy, so that spare width goes to the two tabs.
        box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        search = box;
    } else {
        auto *button = new FeedGlyphButton(kBarSearchGlyph, 20, QStringLiteral("Find traders"));
        if (onSearch)
            connect(button, &QAbstractButton::clicked, button, onSearch);
        else
            button->setEnabled(false);
        // Both forms get the same object name below, so a lookup for the search control works at
        // either width.
        search = button;
    }
    search->setObjectName(QStringLiteral("feed-search"));
    row->addWidget(search, 0, Qt::AlignVCenter);
}

void FeedScopeTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), feedColour(this, FeedTone::line));
}

} // namespace dez

#include "moc_feed_compose_bar.cpp"
