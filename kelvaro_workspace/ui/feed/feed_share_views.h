#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QMenu;

namespace dez {

class FeedGlyphButton;

// Sends a post in chat; installed by the hosted workspace while its chat is connected.
using FeedShareToChat = std::function<void(QWidget *context, const QJsonObject &post)>;
// The hook in force, or an empty function while no workspace with chat is open.
FeedShareToChat feedShareToChat();
// Installs a hook on behalf of an owner; a later install of another owner replaces it.
void installFeedShareToChat(const void *owner, FeedShareToChat hook);
// Removes the hook only while it is still the one this owner installed.
void removeFeedShareToChat(const void *owner);

// One entry of a post's share menu.
struct FeedShareItem {
    QString key;
    char32_t icon = 0;
    QString label;
    friend bool operator==(const FeedShareItem &, const FeedShareItem &) = default;
};

// The share choices a post offers, in menu order; none when the post cannot be shared.
QList<FeedShareItem> feedShareItems(const QJsonObject &post);

// The share button of a post card: its menu is built from the post when it opens.
class FeedShareButton : public QWidget {
    Q_OBJECT
public:
    FeedShareButton(QJsonObject post, std::function<void(const QString &key)> onChoice, double iconSize = 18,
                    QWidget *parent = nullptr);

    FeedGlyphButton *button() const { return m_button; }
    // Builds the menu and shows it under the button; it deletes itself once closed.
    QMenu *openMenu();

private:
    QJsonObject m_post;
    std::function<void(const QString &key)> m_onChoice;
    FeedGlyphButton *m_button;
};

// "<name> reposted" above a reposted post; tappable when it has an action.
class FeedRepostedLine : public QWidget {
    Q_OBJECT
public:
    FeedRepostedLine(const QString &name, std::function<void()> onTap, QWidget *parent = nullptr);
    QString text() const;
    bool tappable() const { return bool(m_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    class DezText *m_text;
};

// The compact summary of a quoted post inside the post that quotes it, or the note that the
// quoted post is gone.
class FeedQuoteCard : public QWidget {
    Q_OBJECT
public:
    FeedQuoteCard(QJsonObject quote, std::function<void()> onTap, QWidget *parent = nullptr);

    const QJsonObject &quote() const { return m_quote; }
    bool gone() const { return m_gone; }
    bool tappable() const { return bool(m_onTap); }
    // The texts the card shows, top to bottom.
    QStringList texts() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QJsonObject m_quote;
    std::function<void()> m_onTap;
    bool m_gone = false;
    bool m_pressed = false;
};

} // namespace dez
