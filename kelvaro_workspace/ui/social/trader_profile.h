#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/social/profile_head_rules.h"
#include "kelvaro_workspace/core/social/trader_card.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezIcon;
class DezText;
class ProfilePicture;

// The cover band: the member's cover picture, or candles painted from the member's name.
class TraderCover : public QWidget {
    Q_OBJECT
public:
    TraderCover(QColor colour, const QString &seed, const QString &cover, QWidget *parent = nullptr);

    int seed() const { return m_seed; }
    // Where the picture comes from; none for the painted pattern.
    std::optional<QUrl> address() const { return m_address; }
    QColor fill() const;
    // How many times the painted pattern was drawn: once per size, tone and pixel ratio.
    int patternsDrawn() const { return m_patternsDrawn; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    int m_seed;
    std::optional<QUrl> m_address;
    QImage m_image;
    QSizeF m_paintedFor;
    QList<CoverCandle> m_candles;
    QImage m_pattern; // the band and its candles as last drawn, in this tone
    QColor m_patternFill;
    int m_patternsDrawn = 0;
};

// A small rounded chip of a profile, tinted or plain, tappable when it has an action.
class ProfileTag : public QWidget {
    Q_OBJECT
public:
    ProfileTag(char32_t icon, const QString &text, std::optional<QColor> colour = std::nullopt,
               std::function<void()> onTap = {}, QWidget *parent = nullptr);
    QString text() const;
    std::optional<QColor> colour() const { return m_colour; }
    bool tappable() const { return bool(m_onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QColor> m_colour;
    std::function<void()> m_onTap;
    DezIcon *m_icon;
    DezText *m_text;
};

// A link of a profile as a chip with its host; only an https link opens.
class ProfileLinkTag : public ProfileTag {
    Q_OBJECT
public:
    explicit ProfileLinkTag(const QString &link, QWidget *parent = nullptr);
    static QString label(const QString &link);
    static std::optional<QUrl> openable(const QString &link);
};

// The top of a member's profile: cover, picture, name, handle, bio, chips, buttons and counters.
class TraderProfileHeader : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<qint64> followers;
        std::optional<qint64> following;
        std::function<void()> onFollowers;
        std::function<void()> onFollowing;
        QString authorBadge;
        std::optional<FeedWear> wear;
        std::function<void()> onDecorate;
        QJsonObject profile;
        bool profileRead = false;
        QJsonObject account;
        bool own = false;
        std::optional<TraderCard> card;
        std::optional<qint64> posts;
        std::optional<qint64> likes;
        bool morePosts = false;
        std::function<void()> onEdit;
        std::function<void()> onPublicProfile;
    };
    static constexpr int kWideFrom = 720;

    explicit TraderProfileHeader(Inputs inputs, QWidget *parent = nullptr);
    // New inputs in place, at the width class it has.
    void setInputs(Inputs inputs);
    // Shows what the inputs made again in the shown header. Left to the layout's own show, which
    // comes after the layout pass the change asks for, that pass lays the header out without
    // them (at no height, or without its counters) and the page is painted so; the caller shows
    // them when its other changes are made too, so that one pass lays all out.
    void showMadeParts();
    // The chips of a profile in order: its links, then for the own profile the role, the trader
    // tags of the month and the decorations.
    static QList<QWidget *> chipsFor(const Inputs &in, const QWidget *context);

    const Inputs &inputs() const { return m_in; }
    bool wide() const { return m_wide; }
    QString displayName() const;
    QString handleLine() const;
    ProfilePicture *picture() const { return m_picture; }
    TraderCover *cover() const { return m_cover; }
    // The chips in order, by their texts.
    QStringList chipTexts() const;
    // The counters as (label, value).
    QList<std::pair<QString, QString>> counters() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build(bool wide);
    void placePicture();
    QWidget *buildChips(QWidget *parent);
    bool retellCounters();
    QWidget *buildCounters(QWidget *parent);
    void made(QWidget *part);

    Inputs m_in;
    bool m_wide = false;
    bool m_built = false;
    bool m_builtDark = false;
    QVBoxLayout *m_outer;
    QWidget *m_content = nullptr;
    QWidget *m_clip = nullptr;
    QPointer<QWidget> m_countersRow; // the own header's counters, made again on their own
    QPointer<QWidget> m_chipsRow;    // its chips, made again on their own for the decorations
    QList<QPointer<QWidget>> m_counterCells; // the counters' cells, in order, told new values in place
    TraderCover *m_cover = nullptr;
    ProfilePicture *m_picture = nullptr;
    QList<QWidget *> m_chips;
    QList<std::pair<QString, QString>> m_counters;
    QList<QPointer<QWidget>> m_made; // made again in the shown header, not yet shown
};

// The note on how the member's posts are signed in the Feed, with a button that opens it.
class TraderPostsNote : public QWidget {
    Q_OBJECT
public:
    TraderPostsNote(std::function<void()> onOpenFeed, bool signedAsProfile, QWidget *parent = nullptr);
};

// A post's text cut to a number of lines, the last one ending in an ellipsis when more remains.
class TraderClampedText : public QWidget {
    Q_OBJECT
public:
    TraderClampedText(const QString &text, TextStyle style, int maxLines, QWidget *parent = nullptr);
    // The lines drawn at a width.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList layLines(int width) const;

    QString m_text;
    TextStyle m_style;
    int m_maxLines;
    mutable QList<std::pair<int, QStringList>> m_lines; // by width, the latest first
};

// One of the member's posts as a compact card that is read, not tapped.
class TraderPostCard : public GlassCard {
    Q_OBJECT
public:
    explicit TraderPostCard(const QJsonObject &post, QWidget *parent = nullptr);
    static QString topicLabel(const QJsonValue &topic);
    // "d MMM · HH:mm" in UTC+7; empty without a time above 0.
    static QString dateText(const QJsonValue &createdAt);
    // 0 for a missing or malformed count, the whole part of a fraction.
    static QString countText(const QJsonValue &count);
};

// The Posts tab of the member's own account: the note, then the posts read by the caller (none
// while reading or after a failure), an empty card, or one card per post.
class TraderPostsView : public QWidget {
    Q_OBJECT
public:
    TraderPostsView(std::optional<QList<QJsonObject>> posts, bool morePosts, std::function<void()> onOpenFeed,
                    bool signedAsProfile, const QString &error, std::function<void()> onRetry,
                    QWidget *parent = nullptr);
};

} // namespace dez
