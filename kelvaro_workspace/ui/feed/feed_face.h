#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

class DezIcon;
class DezText;
class FeedDecorFrame;

// Coloured initials in a circle; without a colour, the palette entry of the name.
class FeedAvatar : public QWidget {
    Q_OBJECT
public:
    FeedAvatar(const QString &name, double size, std::optional<QColor> colour = std::nullopt, QWidget *parent = nullptr);
    QColor fill() const { return m_fill; }
    QString initials() const { return m_initials; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    QColor m_fill;
    QString m_initials;
};

// A member's round picture: the photo from the Dez server when there is one and it loads, else
// the founder's avatar or coloured initials, inside the worn frame.
class FeedFace : public QWidget {
    Q_OBJECT
public:
    FeedFace(const QString &name, bool owner, double size, const QString &photo, const QString &word,
             std::optional<FeedLook> look, QWidget *parent = nullptr);

    // The founder's avatar or the initials, shown while there is no photo to show.
    QWidget *base() const { return m_base; }
    // The photo circle, or none when the face has no photo path.
    QWidget *photo() const { return m_photo; }
    FeedDecorFrame *frame() const { return m_frame; }
    bool showsPhoto() const;

private:
    QWidget *m_base;
    QWidget *m_photo = nullptr;
    FeedDecorFrame *m_frame;
};

// A small labelled chip, tinted or plain, tappable when it has an action.
class FeedPill : public QWidget {
    Q_OBJECT
public:
    FeedPill(char32_t icon, const QString &label, std::optional<QColor> tint = std::nullopt,
             std::function<void()> onTap = {}, QWidget *parent = nullptr);
    DezText *label() const { return m_label; }
    bool tappable() const { return bool(m_onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retone();

    std::optional<QColor> m_tint;
    std::function<void()> m_onTap;
    DezIcon *m_icon;
    DezText *m_label;
    bool m_pressed = false;
};

// The "Follow" button of a card.
class FeedFollowPill : public QWidget {
    Q_OBJECT
public:
    explicit FeedFollowPill(std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> m_onTap;
    // The pill's measure: the author line's wrapping row asks for it at every pass.
    mutable std::optional<QSize> m_hint;
};

} // namespace dez
