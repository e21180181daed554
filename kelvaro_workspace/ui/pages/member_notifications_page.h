#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPushButton;
class QScrollArea;

namespace dez {

class DezStore;
class MemberActivity;
class PullRefresh;

// What tapping an item may do beyond the chat and feed: switch to one of the member's own accounts
// and open a workspace page. An item names them, but an item only tells; an account the member
// does not hold, or a path outside the workspace, is never followed.
struct NoticeTarget {
    std::optional<QString> account; // switch to it first
    QString path;                   // "/app/overview" unless the item names a workspace page
};
NoticeTarget noticeTarget(const QJsonObject &item, const QStringList &ownAccounts, const QString &currentAccount);

// The ids of the member's trading accounts in a billing answer.
QStringList ownAccountIds(const QJsonObject &billing);

// The item keeps its filter: "All", "Unread" or "Needs attention".
bool noticeShown(const QJsonObject &item, const QString &filter);
bool noticeUnread(const QJsonObject &item);
// "3/7 · 09:05  ·  View details" for 7 March 09:05 at UTC+7.
QString noticeTimeLine(const QJsonObject &item);

// The member's activity inbox inside the hosted workspace: items with filters and paging,
// mark-read, the notification category switches and the background alerts.
class MemberNotificationsPage : public QWidget {
    Q_OBJECT
public:
    MemberNotificationsPage(MemberActivity *activity, DezStore *store, QWidget *parent = nullptr);

    QString filter() const { return m_filter; }
    void setFilter(const QString &filter);
    void setCategoriesShown(bool shown);
    bool categoriesShown() const { return m_categories; }
    QList<QJsonObject> visibleItems() const;
    // What a press on an item card does.
    void openItem(const QJsonObject &item);
    QPushButton *markReadButton() const { return m_markRead; }
    PullRefresh *pullRefresh() const { return m_pull; }
    QScrollArea *scrollArea() const { return m_scroll; }

private:
    void rebuild();
    QWidget *itemCard(const QJsonObject &item);
    QWidget *categoryCard();
    QWidget *alertsCard();

    QPointer<MemberActivity> m_activity;
    QPointer<DezStore> m_store;
    QString m_filter = QStringLiteral("All");
    bool m_categories = false;
    QScrollArea *m_scroll;
    QPushButton *m_markRead;
    PullRefresh *m_pull;
};

} // namespace dez
