#pragma once

#include "kelvaro_workspace/core/feed/feed_pulse.h"
#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

using FeedKindAction = std::function<void(const QString &)>;
// The compose action bound to one post kind; none without a compose action.
std::function<void()> feedComposeKind(const FeedKindAction &onCompose, const QString &kind);

// The member's own face of the feed's heads: a circular button ("feed-own-face") when it opens the
// profile; "Trader" stands in for a name the feed has not told yet.
QWidget *feedOwnFace(const QString &name, bool owner, double size, const QString &photo, const QString &word,
                     std::optional<FeedLook> look, std::function<void()> onFace);

// A fully rounded outlined box with a muted line of text, pressed as one button; inactive
// without an action.
class FeedPromptBox : public QAbstractButton {
    Q_OBJECT
public:
    FeedPromptBox(char32_t glyph, const QString &text, int height, std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_glyph;
};

// A filled accent button with a white icon and label; disabled without an action.
class FeedFilledButton : public QAbstractButton {
    Q_OBJECT
public:
    FeedFilledButton(char32_t glyph, const QString &label, std::function<void()> action, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_glyph;
};

// The invitation to write under the feed's hero: face, prompt, "New post", and the kind chips or the
// start tiles, with the name the member posts under.
class FeedComposeBar : public GlassCard {
    Q_OBJECT
public:
    struct Inputs {
        QString name;
        QString word;
        std::function<void()> onFace;
        std::optional<FeedLook> look;
        bool owner = false;
        QString photo;
        FeedKindAction onCompose;
        QList<FeedStart> starts;
        std::function<void(const FeedStart &)> onStart;
    };
    explicit FeedComposeBar(Inputs inputs, QWidget *parent = nullptr);
};

// Everyone or followed traders, and the trader search.
class FeedScopeTabs : public QWidget {
    Q_OBJECT
public:
    FeedScopeTabs(bool following, std::function<void(bool)> onScope, std::function<void()> onSearch, bool wide,
                  QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace dez
