#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/social/profile_head_rules.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QHBoxLayout;

namespace dez {

class FeedDecorFrame;

// A text that answers a tap: prompts and small links.
class ProfileTapText : public DezText {
    Q_OBJECT
public:
    ProfileTapText(const QString &text, TextStyle style, std::function<void()> onTap, QWidget *parent = nullptr);
    bool tappable() const { return bool(m_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// A 1-pixel line in the line colour.
QWidget *profileHairline(QWidget *parent = nullptr);

// The coloured disc of a profile: the photo from the Dez server once it has loaded, else the initials.
class ProfileFace : public QWidget {
    Q_OBJECT
public:
    ProfileFace(const QString &initials, const QString &photo, QColor colour, double size, QWidget *parent = nullptr);

    QString initials() const { return m_initials; }
    // Where the photo comes from; none when the path may not be shown.
    std::optional<QUrl> address() const { return m_address; }
    bool showsPhoto() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void settle();

    QString m_initials;
    std::optional<QUrl> m_address;
    QColor m_colour;
    double m_size;
    QImage m_image;
};

// The round profile picture: a ring of the surface colour, the worn frame and an optional mark
// at the lower right. The widget is larger than the picture when a frame stands out of it.
class ProfilePicture : public QWidget {
    Q_OBJECT
public:
    // `initials` replaces the feed's initials of the name where a screen has its own rule.
    ProfilePicture(const QString &name, const QString &photo, QColor colour, double size, std::optional<FeedLook> look,
                   QWidget *mark, std::optional<QString> initials = std::nullopt, QWidget *parent = nullptr);

    double size() const { return m_size; }
    // The top left of the picture's square inside the widget.
    QPoint squareOrigin() const { return {m_pad, m_pad}; }
    ProfileFace *face() const { return m_face; }
    FeedDecorFrame *frame() const { return m_frame; }
    QWidget *mark() const { return m_mark; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    int m_pad;
    ProfileFace *m_face;
    FeedDecorFrame *m_frame;
    QWidget *m_mark;
};

// The founder's seal or the approved-member mark on a disc of the surface colour.
class ProfilePictureMark : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePictureMark(bool owner, QWidget *parent = nullptr);
    bool owner() const { return m_owner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_owner;
};

// The name with the founder badge or the team mark, then the worn name tags.
class ProfileNameLine : public QWidget {
    Q_OBJECT
public:
    ProfileNameLine(const QString &name, const QList<FeedLook> &tags, bool owner, bool team, bool wide, QWidget *parent = nullptr);
    DezText *name() const { return m_name; }

private:
    DezText *m_name;
};

// One counter: a value and its label on one baseline, tappable when it has a callback.
class ProfileCount : public QWidget {
    Q_OBJECT
public:
    ProfileCount(const QString &value, const QString &label, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    bool tappable() const { return bool(m_onTap); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// Key figures in equal cells between two hairlines.
class ProfileNumbers : public QWidget {
    Q_OBJECT
public:
    explicit ProfileNumbers(const QList<std::pair<QString, QString>> &numbers, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_cells;
};

// A round dark button over the cover.
class ProfileOverButton : public QWidget {
    Q_OBJECT
public:
    ProfileOverButton(char32_t icon, const QString &tooltip, std::function<void()> onTap = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    char32_t m_icon;
    std::function<void()> m_onTap;
};

// The "More" button over the cover, with its menu of entries (value, label).
class ProfileOverMenu : public ProfileOverButton {
    Q_OBJECT
public:
    ProfileOverMenu(QList<std::pair<QString, QString>> items, std::function<void(const QString &)> onSelected,
                    QWidget *parent = nullptr);
    const QList<std::pair<QString, QString>> &items() const { return m_items; }
    // Entries shown but not offered.
    void setDisabled(QStringList values) { m_disabled = std::move(values); }
    bool offers(const QString &value) const { return !m_disabled.contains(value); }
    // Opens the menu under the button; what the member picks goes to the callback.
    void open();

private:
    QList<std::pair<QString, QString>> m_items;
    QStringList m_disabled;
    std::function<void(const QString &)> m_onSelected;
};

// The pinned, collapsing top of a profile. The screen passes its scroll offset into the header;
// the top takes the height of the header at that offset and positions the finished views.
class ProfileTop : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        double topPadding = 0;
        bool wide = false;
        QWidget *cover = nullptr;
        ProfilePicture *picture = nullptr;
        double pictureSize = 84;
        bool framed = false;
        QColor background;
        QString title;
        QWidget *action = nullptr;
        ProfileOverButton *leading = nullptr;
        QList<QWidget *> trailing;
    };
    explicit ProfileTop(Inputs inputs, QWidget *parent = nullptr);

    ProfileTopGeometry geometryRules() const { return m_rules; }
    double maxExtent() const { return m_rules.maxExtent(); }
    double minExtent() const { return m_rules.minExtent(); }
    void setOffset(double offset);
    double offset() const { return m_offset; }
    double titleOpacity() const { return m_rules.titleOpacity(m_offset); }
    DezText *title() const { return m_title; }
    QWidget *collapsedCover() const { return m_barCover; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    Inputs m_in;
    ProfileTopGeometry m_rules;
    double m_offset = 0;
    QWidget *m_coverClip;
    QWidget *m_band;
    QWidget *m_barCover;
    QWidget *m_shade;
    QWidget *m_bar;
    DezText *m_title;
};

// The pinned row of tabs under a profile's head.
class ProfileTabs : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<std::pair<char32_t, QString>> tabs;
        int selected = 0;
        std::function<void(int)> onSelect;
        QColor background;
        bool fill = true;
        double inset = 16;
    };
    static constexpr double kExtent = 46;
    // Only a change of selection, colour, fill or tab count builds the row again.
    static bool shouldRebuild(const Inputs &before, const Inputs &after);

    explicit ProfileTabs(Inputs inputs, QWidget *parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }
    QColor shownBackground() const { return m_shown; }
    // The margins of the row that scrolls sideways (none when the tabs fill the width).
    QMargins rowMargins() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();

    Inputs m_in;
    QColor m_shown;
    QWidget *m_row = nullptr;
};

} // namespace dez
