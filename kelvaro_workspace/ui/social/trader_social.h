#pragma once

#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/ui/social/trader_profile_page.h"

#include <QCoroTask>
#include <QList>
#include <QTimer>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QProgressBar;
class QScrollArea;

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

// The search for members by name or handle and, where the server offers it, for the markets
// members post about. It asks once the member stops typing, and only the latest search's
// answer counts; a text below two letters drops any answer still on its way.
class TraderSearch : public QWidget {
    Q_OBJECT
public:
    struct Symbol {
        qint64 posts = 0;
        QString symbol;
        friend bool operator==(const Symbol &, const Symbol &) = default;
    };
    static constexpr int kWaitMs = 350;
    static constexpr int kMaxLength = 32;

    TraderSearch(DezStore *store, TraderLinks links, bool window, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    // The field's text without the white space around it.
    QString text() const;
    const QList<TraderBrief> &traders() const { return m_traders; }
    const QList<Symbol> &symbols() const { return m_symbols; }
    const QString &query() const { return m_query; }
    const QString &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool markets() const { return m_markets; }
    bool waiting() const { return m_debounce.isActive(); }
    bool current() const;

    void typed();
    void submit();
    void clear();
    QCoro::Task<> search(QString query);

private:
    static QCoro::Task<> searchFrom(QPointer<TraderSearch> self, QString query);
    void rebuild();
    QWidget *buildResults();
    QString hint() const;

    QPointer<DezStore> m_store;
    TraderLinks m_links;
    bool m_window;
    QString m_owner;
    bool m_markets = false;
    QLineEdit *m_field;
    QList<TraderBrief> m_traders;
    QList<Symbol> m_symbols;
    QTimer m_debounce;
    quint64 m_serial = 0;
    QString m_query;
    QString m_error;
    bool m_loading = false;
    QProgressBar *m_progress;
    QScrollArea *m_results;
};

// Opens the trader search as a window on the desktop, else as a page; nothing signed out or in
// the sample workspace. Completes when it closes.
QCoro::Task<> openTraderSearch(QWidget *context, DezStore *store, TraderLinks links = TraderLinks());

} // namespace dez
