#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/social/trader_card.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace dez {

class AccountTab;
class TraderCardView;
class PullRefresh;

// The member's own page in the hosted workspace: the public face, this month's trader card, the
// own posts and the account state. It sends nothing itself; every read comes through its inputs.
class AccountOverview : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        // The page of its own with the collapsing top, else the part of a page.
        bool fullPage = false;
        std::function<void()> onBack; // none: no Back on the full page
        std::function<QCoro::Task<>()> onRefresh;
        // The own-posts list of the full page, seeded with a posts answer; it tells its posts back.
        std::function<QWidget *(QJsonObject page, std::function<void(const QList<QJsonObject> &, bool)> report)> ownPosts;
        std::function<QCoro::Task<QJsonObject>(QString authorId)> readTrader; // none: no counts
        std::function<QWidget *(QJsonObject trader, std::function<void()> reread)> cardTop;
        std::function<void(const QString &authorId, bool followers)> openFollows;
        QJsonObject member;
        QJsonObject profile;
        bool profileLoaded = false;
        std::optional<QJsonObject> slots;
        std::optional<QJsonObject> month;
        QString monthError;
        std::function<void()> reloadMonth;
        std::function<QCoro::Task<QJsonObject>()> readPosts; // none: the sample workspace
        std::function<void(QString alias, bool owner, QString photo, std::function<void(std::optional<FeedWear>)> onWear)> openShop;
        std::function<void()> onEdit;
        std::function<void()> onPublicProfile;
        std::function<void()> onRetryProfile;
        std::function<void(const QString &path)> openPath;
        QString notice;
        QString error;
    };

    struct State {
        int tab = 0;
        std::optional<QList<QJsonObject>> posts;
        bool hasMore = false;
        QString postsError;
        QString authorBadge;
        std::optional<FeedWear> wear;
        QString alias;
        QString photo;
        bool decorations = false;
        std::optional<QJsonObject> page;
        QString authorId;
        std::optional<qint64> followers;
        std::optional<qint64> following;
        std::optional<QJsonObject> trader;
    };

    static const QStringList &tabLabels();

    // `settings` is the account settings card; the overview's account tab holds it.
    AccountOverview(Inputs inputs, QWidget *settings, QWidget *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }
    const State &state() const { return m_state; }
    AccountTab *accountTab() const { return m_accountTab; }
    // This month's card, none while the month is unread.
    const std::optional<TraderCard> &card() const { return m_card; }
    QList<TraderBadge> badges() const;
    // The decorations action exists only with the feature, a shop and an alias.
    bool canDecorate() const;
    void selectTab(int tab);

    void readPosts();
    void readCounts();
    // What the full page's own-posts list holds now.
    void heardPosts(const QList<QJsonObject> &posts, bool hasMore);
    // Pull to refresh: the inputs' refresh and the posts read at once; ends when both have.
    QCoro::Task<> refresh();

    // The texts of the full page's identity block.
    QString displayName() const;
    QString handleLine() const;
    ProfileTop *top() const { return m_wholeTop; }
    QScrollArea *scroll() const { return m_scroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void makePostsLater();
    void fitScrollingPage();
    static QCoro::Task<> postsRead(QPointer<AccountOverview> self, std::function<QCoro::Task<QJsonObject>()> read);
    static QCoro::Task<> countsRead(QPointer<AccountOverview> self,
                                    std::function<QCoro::Task<QJsonObject>(QString)> read, QString authorId);
    static QCoro::Task<> refreshFrom(QPointer<AccountOverview> self);
    void takePage(const QJsonObject &page);
    void remakeCard();
    void decorate();
    void rebuild();
    void rebuildPart();
    void buildPartTop();
    void placeTopCards();
    QJsonObject cardSignature() const;
    QJsonObject postsSignature() const;
    void rebuildWhole();
    void remakeTabPages();
    void placeTop();
    QWidget *buildIdentity(QWidget *parent);
    QWidget *errorCard(QWidget *parent);
    QWidget *noticeCard(QWidget *parent);
    TraderProfileHeader::Inputs headInputs();
    QDate month() const;

    Inputs m_in;
    State m_state;
    std::optional<TraderCard> m_card;
    std::optional<QJsonObject> m_cardFrom;
    QVBoxLayout *m_column;
    QWidget *m_part;
    QVBoxLayout *m_partColumn;
    QPointer<QWidget> m_top;
    QVBoxLayout *m_topColumn = nullptr;
    QPointer<TraderProfileHeader> m_header;
    QList<QPushButton *> m_tabButtons;
    QScrollArea *m_tabScroll = nullptr;
    QPointer<QWidget> m_errorCard;
    QPointer<QWidget> m_noticeCard;
    QString m_shownError;
    QString m_shownNotice;
    // What the card page and the posts page were made from; an update with the same keeps them.
    QJsonObject m_cardSignature;
    QJsonObject m_postsSignature;
    QPointer<QScrollArea> m_scroll;
    QVBoxLayout *m_wholeColumn = nullptr;
    QWidget *m_topRoom = nullptr;
    QPointer<QWidget> m_wholeBody;
    QPointer<ProfileTop> m_wholeTop;
    // The full page's tab header: a room in the list, and the strip over it that stays pinned
    // under the collapsed top once the room scrolls beneath it.
    QPointer<QWidget> m_tabsRoom;
    QPointer<QWidget> m_wholeTabs;
    PullRefresh *m_pull = nullptr;
    // The full page's own posts, kept while the posts answer they were seeded with stays.
    std::optional<QJsonObject> m_postsFrom;
    QWidget *m_tabs;          // the tab pages' holder
    QStackedLayout *m_stack; // its pages, one shown
    QPointer<TraderCardView> m_cardPage;
    QPointer<QWidget> m_postsPage;
    // A posts page behind another tab is made in a step after the overview's first frame.
    bool m_painted = false;
    bool m_postsDue = false;
    bool m_postsStep = false;
    bool m_postsNow = false;
    AccountTab *m_accountTab;
};

} // namespace dez
