#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

namespace dez {

class BriefNotice;
class DezStore;
class TraderFollows;

// The one way to follow or unfollow a trader from a screen: the server's answer, or none after a
// failure, which the nearest snack bar of the context shows (the server's sentence, else a
// sentence that says what stayed as it was).
QCoro::Task<std::optional<QJsonObject>> setTraderFollowing(QWidget *context, DezStore *store, QString traderId,
                                                           bool follow);

// The name of the snack-bar area (a BriefNotice child) that setTraderFollowing looks for up the tree.
inline constexpr const char *kSnackBarName = "snack-bar";
// The snack-bar area nearest up the tree from the context; none when there is none.
BriefNotice *nearestSnackBar(QWidget *context);

// The follow pill of a trader: "Follow" filled in the accent blue, "Following" outlined; the
// state is the store's follow state with the caller's data as fallback, and the pill is disabled
// while a change of that trader is in flight. Unfollowing asks first.
class FollowButton : public QPushButton {
    Q_OBJECT
public:
    FollowButton(DezStore *store, QString traderId, QString name, bool following, bool compact,
                 QWidget *parent = nullptr);

    // Given the server's answer map after a change.
    std::function<void(const QJsonObject &)> onChanged;
    bool shownFollowing() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void tapped();
    void confirmUnfollow();
    static QCoro::Task<> change(QPointer<FollowButton> self, bool follow);

    QPointer<DezStore> m_store;
    QPointer<TraderFollows> m_follows;
    QString m_traderId;
    QString m_name;
    bool m_following;
    bool m_compact;
};

// "Friends" or "Follows you" for a member who follows the signed-in member; hidden otherwise.
class TraderRelation : public QLabel {
    Q_OBJECT
public:
    TraderRelation(bool following, bool followsYou, QWidget *parent = nullptr);
    void setRelation(bool following, bool followsYou);
};

} // namespace dez
