#pragma once

#include "kelvaro_workspace/core/feed/feed_text.h"

#include <QAbstractButton>

#include <optional>

namespace dez {

// A compact round icon button of the feed's cards, its glyph painted in a feed colour that follows
// the theme (a style sheet of its own would lose the icon font).
class FeedGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    FeedGlyphButton(char32_t glyph, double glyphSize, const QString &tip, QWidget *parent = nullptr);

    char32_t glyph() const { return m_glyph; }
    void setTone(FeedTone tone) { m_tone = tone; update(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    char32_t m_glyph;
    double m_glyphSize;
    FeedTone m_tone = FeedTone::muted;
    bool m_hover = false;
};

} // namespace dez
