#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QColor>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QPainter;

namespace dez {

// The figures of the chatroom's topic icons, in their fixed order.
enum class ChatGlyph { megaphone, bubbles, gold, forex, crypto, idea, calendar, bot, chart, book, shield, trophy, lifebuoy, coffee, room, group };

// The figure of a topic's icon name, compared exactly; any other name gives room.
ChatGlyph chatGlyphFor(const QString &name);

// Paints one topic icon: the glossy tile in the topic's colour and the white figure on it.
class ChatTopicIconPainter {
public:
    ChatTopicIconPainter(ChatGlyph glyph, QColor colour, bool dark);

    ChatGlyph glyph() const { return m_glyph; }
    QColor colour() const { return m_colour; }
    bool dark() const { return m_dark; }

    void paint(QPainter &painter, QSizeF size) const;
    // Another figure, colour or theme.
    bool shouldRepaint(const ChatTopicIconPainter &old) const;
    // One figure on the 24-unit grid (the painter already mapped); ink is the tile's darker shade.
    static void draw(QPainter &painter, ChatGlyph glyph, QColor ink);

private:
    ChatGlyph m_glyph;
    QColor m_colour;
    bool m_dark;
};

// A square topic icon of a size; the colour is #2864ED when none is given.
class ChatTopicIcon : public QWidget {
    Q_OBJECT
public:
    ChatTopicIcon(ChatGlyph glyph, std::optional<QColor> colour, double size, QWidget *parent = nullptr);
    // The icon of a chatroom topic: its icon name's figure and its colour.
    static ChatTopicIcon *topic(const ChatTopic &topic, double size, QWidget *parent = nullptr);

    const ChatTopicIconPainter &painter() const { return m_painter; }
    // Painted again only when the new painter says so.
    void setLook(ChatGlyph glyph, std::optional<QColor> colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void take(ChatTopicIconPainter next);

    ChatTopicIconPainter m_painter;
    double m_size;
};

} // namespace dez
