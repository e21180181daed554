/*
 * Builds the shop's small widgets in code, some styled by style sheet and some painted by hand,
 * and shopCard stacks them into one card: art to tap, badges, a line of text and the action.
 * Colours are worked out from the widget they are for, because they depend on its theme; painted
 * widgets do so at each paint, ShopButton when built and when shown. The helper functions return
 * widgets without a parent, so the caller has to place them in a layout or give them one. The
 * unnamed namespace gives each including source its own copy.
 */
#pragma once

// What the shop dialog's files share: its colours, buttons, texts and the cards its items are
// shown on. Only those files include it.

#include "kelvaro_workspace/ui/feed/feed_decor_skin.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace dez {

namespace {

// Opaque ARGB values. The accent and the teal are passed through dezTone with the widget at hand
// before they are drawn, so they should not be used raw next to these parts.
constexpr QRgb kShopAccent = 0xFF5A5CF0;
constexpr QRgb kShopTeal = 0xFF087D74;
constexpr QRgb kShopOrange = 0xFFD97706;
constexpr char32_t kTickGlyph = 0xE5CA;  // check
constexpr char32_t kBasketGlyph = 0xE8CC; // shopping_cart

// on is a teal outline with a tick before the label, plain an outline in the ink colour, and
// primary a filled accent button with white text.
enum class ShopPress { on, plain, primary };

inline QColor shopInk(const QWidget *w) { return feedColour(w, FeedTone::ink); }
inline QColor shopLine(const QWidget *w) { return feedColour(w, FeedTone::line); }
inline QColor shopSoft(const QWidget *w) { return withOpacity(shopInk(w), 0.06); }

// Keeps the alpha, as a fraction from 0 to 1, which a plain #rrggbb name would drop. The opaque
// teal becomes rgba(8,125,116,1).
inline QString cssColour(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A shop button in one of its three looks; without an action it shows disabled.
class ShopButton : public QPushButton {
public:
    ShopButton(const QString &label, const QString &key, std::function<void()> action, ShopPress press, QWidget *parent = nullptr)
        : QPushButton(parent)
        , m_press(press)
    {
        setObjectName(key);
        // Qt reads a single & in a button's text as a shortcut mark and hides it, so each one is
        // doubled to show up as typed.
        const QString shown = QString(label).replace(u'&', QStringLiteral("&&"));
        setText(press == ShopPress::on ? QString(QChar(0x2713)) + u' ' + shown : shown);
        setMinimumHeight(36);
        setCursor(Qt::PointingHandCursor);
        // Inside a QDialog push buttons are auto-default unless told otherwise, and Enter could
        // then press one the user never chose.
        setAutoDefault(false);
        // An empty function counts as false: the button is then disabled and nothing is connected,
        // so the empty function is never called.
        setEnabled(bool(action));
        if (action)
            connect(this, &QPushButton::clicked, this, [action] { action(); });
        restyle();
    }

protected:
    // The theme is known once the button stands in the dialog.
    void showEvent(QShowEvent *event) override
    {
        restyle();
        QPushButton::showEvent(event);
    }

private:
    void restyle()
    {
        // Despite its name this holds the teal and serves the on look; the primary look takes
        // kShopAccent itself.
        const QColor accent = dezTone(this, QColor::fromRgba(kShopTeal));
        QString look;
        switch (m_press) {
        case ShopPress::primary:
            look = QStringLiteral("background:%1;color:white;border:none;").arg(cssColour(dezTone(this, QColor::fromRgba(kShopAccent))));
            break;
        case ShopPress::plain:
            look = QStringLiteral("background:transparent;color:%1;border:1px solid %2;")
                       .arg(cssColour(shopInk(this)), cssColour(shopLine(this)));
            break;
        case ShopPress::on:
            look = QStringLiteral("background:transparent;color:%1;border:1px solid %2;")
                       .arg(cssColour(accent), cssColour(withOpacity(accent, 0.7)));
            break;
        }
        // Each look above ends in a semicolon because it is pasted straight in front of
        // border-radius. The disabled rule is the more specific one, so its pale ink replaces the
        // text colour of any look.
        setStyleSheet(QStringLiteral("QPushButton{%1border-radius:10px;padding:4px 12px;font-weight:700;font-size:12.5px;}"
                                     "QPushButton:disabled{opacity:0.5;color:%2;}")
                          .arg(look, cssColour(withOpacity(shopInk(this), 0.38))));
    }

    ShopPress m_press;
};

// A rounded box of a colour holding its children in a wrapping row.
inline QWidget *shopBanner(QColor colour, const QList<QWidget *> &children, const QString &key)
{
    // Painted by hand, so the fill and its round corners need no style sheet that the children
    // would inherit. A local class works here because it has no Q_OBJECT.
    class Box : public QWidget {
    public:
        explicit Box(QColor colour)
            : m_colour(colour)
        {
        }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(m_colour);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }

    private:
        QColor m_colour;
    };
    auto *box = new Box(colour);
    // The key names the coloured box and not the widget returned, which is only a wrapper around
    // it.
    box->setObjectName(key);
    auto *row = new QVBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->addWidget(kitWrapRow(children, 8, 6));
    // The wrapper adds the 10 pixels below the banner outside the painted area. When there is no
    // banner, the gap goes with it.
    auto *outer = new QWidget;
    auto *column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 10);
    column->addWidget(box);
    return outer;
}

// Wrapping body text in the ink colour. The object name is set only when a key is given.
inline DezText *shopWords(const QString &text, const QString &key = {})
{
    auto *words = new DezText(text, TextStyle{13, 400, 0, 1.45});
    words->setFit(DezText::Fit::wrap);
    if (!key.isEmpty())
        words->setObjectName(key);
    setFeedTone(words, FeedTone::ink);
    return words;
}

// The quieter partner of shopWords: muted, with tighter lines, and with its size chosen by the
// caller.
inline DezText *shopMuted(const QString &text, double size, const QString &key = {})
{
    auto *words = new DezText(text, TextStyle{size, 400, 0, 1.35});
    words->setFit(DezText::Fit::wrap);
    if (!key.isEmpty())
        words->setObjectName(key);
    setFeedTone(words, FeedTone::muted);
    return words;
}

// Unlike ShopButton, a link without an action stays enabled, and a click on it does nothing.
inline QPushButton *shopLink(const QString &text, const QString &key, std::function<void()> action)
{
    auto *link = new QPushButton(QString(text).replace(u'&', QStringLiteral("&&")));
    link->setObjectName(key);
    setKitButtonLook(link, KitButtonLook::text);
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("QPushButton{font-weight:700;font-size:12.5px;padding:2px 6px;}"));
    QObject::connect(link, &QPushButton::clicked, link, [action] {
        if (action)
            action();
    });
    return link;
}

// A note in place of a button, as tall as one.
inline QWidget *shopNote(const QString &text, const QString &key, bool check)
{
    auto *note = new QWidget;
    note->setObjectName(key);
    // The same minimum height as ShopButton, so a card keeps its shape when a note takes the
    // button's place.
    note->setMinimumHeight(36);
    auto *row = new QHBoxLayout(note);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    if (check) {
        auto *tick = new DezIcon(kTickGlyph, 14, IconFont::material);
        setFeedTone(tick, FeedTone::muted);
        row->addWidget(tick);
    }
    auto *words = new DezText(text, TextStyle{12, 600, 0, 1.3});
    words->setFit(DezText::Fit::wrap);
    words->setAlignment(Qt::AlignCenter);
    setFeedTone(words, FeedTone::muted);
    row->addWidget(words, 1);
    row->addStretch();
    return note;
}

// Kept to one line and cut short with an ellipsis, so a long name cannot make its surroundings
// taller.
inline DezText *shopName(const QString &text)
{
    auto *name = new DezText(text, TextStyle{13, 700});
    name->setFit(DezText::Fit::elide);
    name->setAlignment(Qt::AlignHCenter);
    setFeedTone(name, FeedTone::ink);
    return name;
}

// The "MOVES" chip of an animated item.
class MovesBadge : public QWidget {
public:
    MovesBadge()
    {
        // The word is painted and not held by a label, so assistive tools need the name given
        // here.
        setAccessibleName(QStringLiteral("Moves"));
        setFixedSize(QFontMetrics(font()).horizontalAdvance(QStringLiteral("MOVES")) + 20, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = dezTone(this, QColor::fromRgba(kShopAccent));
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(accent, 0.15));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        QFont f = font();
        f.setPixelSize(9);
        f.setWeight(QFont::ExtraBold);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(f);
        p.setPen(mixColours(accent, shopInk(this), 0.22));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("MOVES"));
    }
};

// The price before a set's discount: muted and struck through.
class StruckPrice : public QWidget {
public:
    explicit StruckPrice(QString text)
        : m_text(std::move(text))
    {
        // The font is set on the widget as well as measured, because a painter starts with its
        // widget's font; paintEvent therefore draws at the size that was reserved.
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::Medium);
        f.setStrikeOut(true);
        setFont(f);
        // The price can lie inside a set's button, and clicks on it have to reach that button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(m_text);
        setFixedSize(QFontMetrics(f).horizontalAdvance(m_text) + 2, QFontMetrics(f).height());
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(feedColour(this, FeedTone::muted));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// A post card in miniature that wears a skin: three bars standing for text.
class MiniPost : public QWidget {
public:
    MiniPost(bool small)
        : m_small(small)
    {
        setFixedSize(small ? QSize(86, 58) : QSize(126, 80));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(dezThemeOf(this).surface());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const double margin = m_small ? 9 : 12;
        const double bar = m_small ? 5 : 6;
        const double gap = m_small ? 5 : 7;
        // At full size the inner width is 126 - 24 = 102 and the bars take 3 * 6 + 2 * 7 = 32, so
        // they start at (80 - 32) / 2 = 24 and follow at 37 and 50. The shares then make them
        // about 46, 94 and 71 wide.
        const double inner = width() - 2 * margin;
        const double total = 3 * bar + 2 * gap;
        double y = (height() - total) / 2;
        p.setBrush(withOpacity(shopInk(this), 0.22));
        for (const double share : {0.45, 0.92, 0.70}) {
            p.drawRoundedRect(QRectF(margin, y, inner * share, bar), 3, 3);
            y += bar + gap;
        }
    }

private:
    bool m_small;
};

// The look is applied twice, inside the card and around it. Both calls take 12, the corner radius
// MiniPost paints with, so the three have to change together. The wrapper is returned, not the
// card.
inline QWidget *miniPost(const FeedLook &look, bool small)
{
    auto *card = new MiniPost(small);
    FeedDecorSkin::inside(look, 12, card);
    return new FeedDecorSkin(look, card, 12);
}

// The frame of every card: worn cards take a thicker accent border, tried ones a tinted ground.
class ShopCard : public QWidget {
public:
    ShopCard(bool worn, bool tried)
        : m_worn(worn)
        , m_tried(tried)
    {
        // Lets a card grow to the height of its row, which the stretch in shopCard then uses to
        // push the action down.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double border = m_worn ? 2 : 1;
        p.setPen(QPen(m_worn ? dezTone(this, QColor::fromRgba(kShopAccent)) : shopLine(this), border));
        p.setBrush(m_tried ? shopSoft(this) : Qt::transparent);
        // A pen is centred on the line it follows, so the rectangle shrinks by half the border, 1
        // for a worn card and 0.5 otherwise; without that the outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2), 14, 14);
    }

private:
    bool m_worn;
    bool m_tried;
};

// The card is named shop-item-, its art shop-art- and its action shop-action-, each followed by
// the key, and tests find them by these names. Both artView and action have to be real widgets.
// Badges and the line of text take no room when they are empty.
inline QWidget *shopCard(const QString &key, QWidget *artView, double artHeight, std::function<void()> onTap,
                  const QString &tapName, const QList<QWidget *> &badges, const QString &line, QWidget *action,
                  bool worn, bool tried)
{
    auto *card = new ShopCard(worn, tried);
    card->setObjectName(QStringLiteral("shop-item-") + key);
    auto *column = new QVBoxLayout(card);
    // A worn card gets margins of 9, 9, 9 and 11 instead of 10, 10, 10 and 12. They are measured
    // from the card's edge, and the border is painted within them.
    const int less = worn ? 1 : 0;
    column->setContentsMargins(10 - less, 10 - less, 10 - less, 12 - less);
    column->setSpacing(0);
    auto *tap = new FeedTapArea(Qt::Vertical, std::move(onTap), 10);
    tap->setObjectName(QStringLiteral("shop-art-") + key);
    tap->setAccessibleName(tapName);
    tap->setMinimumHeight(int(artHeight));
    tap->box()->setContentsMargins(0, 6, 0, 6);
    // Equal stretches above and below keep the art in the middle when it is lower than the minimum
    // height.
    tap->box()->addStretch();
    tap->box()->addWidget(artView, 0, Qt::AlignHCenter);
    tap->box()->addStretch();
    column->addWidget(tap);
    if (!badges.isEmpty()) {
        column->addSpacing(6);
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        row->addStretch();
        for (QWidget *badge : badges)
            row->addWidget(badge, 0, Qt::AlignVCenter);
        row->addStretch();
        column->addLayout(row);
    }
    if (!line.isEmpty()) {
        column->addSpacing(6);
        auto *words = new DezText(line, TextStyle{11.5, 400, 0, 1.4});
        words->setFit(DezText::Fit::wrap);
        words->setAlignment(Qt::AlignHCenter);
        setFeedTone(words, FeedTone::muted);
        column->addWidget(words);
    }
    // Takes up the spare height, so the actions of cards with more or less text still stand at the
    // bottom edge.
    column->addStretch(1);
    column->addSpacing(8);
    // Replaces any name the caller gave the action, so a button and a note answer to the same
    // name.
    action->setObjectName(QStringLiteral("shop-action-") + key);
    column->addWidget(action);
    return card;
}

} // namespace

} // namespace dez
