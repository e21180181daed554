#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace dez {

class DezStore;
class FeedPostBook;
class ProfileTop;
class TraderFollows;

// The two navigation callbacks a profile carries into windows that lie outside the workspace's
// view tree: messaging the member, and the hosted shell's own page switch.
struct TraderLinks {
    std::function<void(QWidget *context, const QString &memberId)> message;
    std::function<void(const QString &title, const QString &path)> openPage;

    // The links themselves when they switch pages already; else the same message with the page
    // switch of the nearest workspace navigation above the context (none when there is none).
    static TraderLinks from(const TraderLinks &links, const QWidget *context);
};

// Opens a member's profile from a post or a list, carrying the links; the profile shows itself.
std::function<void(QWidget *context, const QString &memberId)> traderProfileOpener(DezStore *store, TraderLinks links);
// Opens a member's profile with the workspace's messaging, as openTraderProfile does.
std::function<void(QWidget *context, const QString &memberId)> traderProfileOpener(DezStore *store);

// Each completes when the window or page it opened is closed, or at once when it opens nothing.
// Messaging is offered while the workspace's chat opener is installed.
QCoro::Task<> openTraderProfile(QWidget *context, DezStore *store, QString traderId);
QCoro::Task<> openTraderProfileWith(QWidget *context, DezStore *store, QString traderId, TraderLinks links);
// The member's own profile lives on the account page.
QCoro::Task<> openOwnProfile(QWidget *context, DezStore *store, TraderLinks links);
// The member's own profile as other members see it.
QCoro::Task<> openTraderProfilePreview(QWidget *context, DezStore *store);

// The dialog frame of a profile on the desktop. Its box is the screen less 56 by the screen less
// 48, kept within 360…760 by 360…920, and never larger than the screen itself.
class ProfileWindow : public QWidget {
    Q_OBJECT
public:
    explicit ProfileWindow(QWidget *page, QWidget *parent = nullptr);
    static QSize boxFor(const QSize &screen);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// One member's public profile: a single read of the profile, the head with follow, message and
// block, the counts, the verified-trade numbers and the parts (card, posts, ideas, trades).
class TraderProfilePage : public QWidget {
    Q_OBJECT
public:
    enum class Part { posts, ideas, trades, card };

    TraderProfilePage(DezStore *store, QString traderId, TraderLinks links, bool window, bool preview,
                      QWidget *parent = nullptr);
    ~TraderProfilePage() override;

    const std::optional<QJsonObject> &trader() const { return m_trader; }
    const QString &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool missing() const { return m_missing; }
    std::optional<qint64> followers() const { return m_followers; }
    bool shares() const { return m_shares; }
    FeedPostBook *allBook() const { return m_all; }
    FeedPostBook *ideasBook() const { return m_ideas; }
    const TraderLinks &links() const { return m_links; }

    QList<Part> parts() const;
    Part part() const;
    // Current while shown for the member it was opened for.
    bool current() const;

    QCoro::Task<> read();
    QCoro::Task<> refresh();
    void select(int index);
    QCoro::Task<> block(QString name);
    void close();

    // The texts of the numbers row as (value, label), and the line below them.
    static QList<std::pair<QString, QString>> numbersOf(const QJsonObject &stats);
    static QString numbersLine(const QJsonObject &stats);
    // The first three non-empty symbols of the stats.
    static QStringList symbolsOf(const QJsonObject &stats);

Q_SIGNALS:
    // Asked to close: the window or the page it sits on.
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<> readFrom(QPointer<TraderProfilePage> self);
    static QCoro::Task<> blockFrom(QPointer<TraderProfilePage> self, QString name);
    void learned();
    void rebuild();
    void placeTop();
    QWidget *buildWaiting();
    QWidget *buildShown(const QJsonObject &trader);
    QWidget *buildAction(const QJsonObject &trader);
    QWidget *buildNameBlock(const QJsonObject &trader);
    QWidget *buildNumbers(const QJsonObject &trader);
    QWidget *buildCard(const QJsonObject &trader);
    QWidget *buildPosts(Part part);
    FeedPostBook *book() const;
    double inset() const { return m_window ? 24 : 16; }
    void say(const QString &text);
    void openSymbol(const QString &symbol);

    QPointer<DezStore> m_store;
    QString m_traderId;
    TraderLinks m_links;
    bool m_window;
    bool m_preview;
    QString m_owner;
    QPointer<TraderFollows> m_follows;
    FeedPostBook *m_all;
    FeedPostBook *m_ideas;
    std::optional<QJsonObject> m_trader;
    QString m_error;
    bool m_loading = true;
    bool m_missing = false;
    bool m_stale = false;
    std::optional<Part> m_chosen;
    std::optional<qint64> m_followers;
    bool m_shares = false;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    ProfileTop *m_top = nullptr;
};

} // namespace dez
