#pragma once

#include "kelvaro_workspace/core/feed/feed_pulse.h"
#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/ui/feed/feed_compose_bar.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

class FeedChartArt;

// One icon button of the page that a head shows at its right end.
struct FeedHeadAction {
    char32_t glyph = 0;
    QString tip;
    QString key;
    std::function<void()> action;
    bool enabled = true;
};

// One "More" button (key "feed-more") whose menu offers the actions by their tips, each menu
// entry named by the action's key; the menu opens under the button of that key in `owner`.
FeedHeadAction feedMoreAction(QWidget *owner, QList<FeedHeadAction> items);

// The feed's dark banner without stories: name, actions, what the feed is and the counters of the
// loaded posts over the drifting chart art.
class FeedHero : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 1040;
    FeedHero(FeedPulse pulse, bool live, QList<FeedHeadAction> actions, bool compact, QWidget *parent = nullptr);

    FeedChartArt *art() const { return m_art; }
    QList<QAbstractButton *> actionButtons() const { return m_actions; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FeedChartArt *m_art;
    QList<QAbstractButton *> m_actions;
};

// The plain title line above the stories tray.
class FeedHeadLine : public QWidget {
    Q_OBJECT
public:
    FeedHeadLine(bool live, bool wide, QList<FeedHeadAction> actions, QWidget *parent = nullptr);
};

// The member's own bar for writing a post under the stories: face, prompt, quick buttons and tiles.
class FeedPostBar : public GlassCard {
    Q_OBJECT
public:
    struct Inputs {
        QString name;
        QString photo;
        QString word;
        bool founder = false;
        bool wide = false;
        std::optional<FeedLook> look;
        std::function<void()> onFace;
        FeedKindAction onCompose;
        std::function<void()> onPhoto;
        std::function<void()> onVideo;
        QList<FeedStart> starts;
        std::function<void(const FeedStart &)> onStart;
    };
    explicit FeedPostBar(Inputs inputs, QWidget *parent = nullptr);

    // "What are you seeing, " and the first word of the name, in the wide layout only.
    static QString promptText(const QString &name, bool wide);
};

} // namespace dez
