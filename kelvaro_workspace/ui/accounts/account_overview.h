#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/social/trader_card.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;
class QVBoxLayout;

namespace dez {

class AccountTab;

// The member's own page in the hosted workspace: the public face, this month's trader card, the
// own posts and the account state. It sends nothing itself; every read comes through its inputs.
class AccountOverview : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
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

private:
    static QCoro::Task<> postsRead(QPointer<AccountOverview> self, std::function<QCoro::Task<QJsonObject>()> read);
    static QCoro::Task<> countsRead(QPointer<AccountOverview> self,
                                    std::function<QCoro::Task<QJsonObject>(QString)> read, QString authorId);
    void takePage(const QJsonObject &page);
    void remakeCard();
    void decorate();
    void rebuild();
    QDate month() const;

    Inputs m_in;
    State m_state;
    std::optional<TraderCard> m_card;
    std::optional<QJsonObject> m_cardFrom;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_top;
    QStackedWidget *m_tabs;
    QPointer<QWidget> m_cardPage;
    QPointer<QWidget> m_postsPage;
    AccountTab *m_accountTab;
};

} // namespace dez
