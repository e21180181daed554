#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

namespace dez {

class DezStore;

// One notification category the member may switch.
struct ActivityCategory {
    QString key;
    QString title;
    QString description;
    bool onByDefault;
};

// The eleven categories, in the order the switches show them.
const QList<ActivityCategory> &activityCategories();

// One page of the inbox as an answer gives it: the category switches it lists (none when it lists
// none) and their keys, its items without those the switches in force turn off, the cursor of the
// next older page, the unread count and whether the inbox is on.
struct ActivityPage {
    std::optional<QHash<QString, bool>> preferences;
    QSet<QString> offered;
    QList<QJsonObject> items;
    std::optional<QString> nextBefore;
    int unread = 0;
    bool enabled = true;

    // Whether an item is still being worked on: updated (server time) after `sinceMs`.
    bool working(qint64 sinceMs) const;

    // `current` are the switches in force when the answer lists none.
    static ActivityPage read(const QJsonObject &answer, const QHash<QString, bool> &current);
    // The switches an answer's "preferences" map gives: every category, listed or by default.
    static QHash<QString, bool> switches(const QJsonObject &listed);
    static bool switchedOff(const QHash<QString, bool> &switches, const QJsonObject &item);
};

// The signed-in member's activity inbox inside one hosted workspace: the page of items with the
// unread count, the notification categories kept on the server, the sound and toast of fresh
// results, and the polling that keeps it current (every 15 s, 3 s while a result is being worked
// on, backing off to 120 s after failures, and 500 ms after a change the member made). Answers for
// another member, or made stale by a category change, are never applied.
class MemberActivity : public QObject {
    Q_OBJECT
public:
    explicit MemberActivity(DezStore *store, QObject *parent = nullptr);
    ~MemberActivity() override;

    // The workspace store it belongs to.
    DezStore *store() const;
    const QList<QJsonObject> &items() const { return m_items; }
    int unread() const { return m_unread; }
    bool enabled() const { return m_enabled; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &nextBefore() const { return m_nextBefore; }
    const QHash<QString, bool> &preferences() const { return m_preferences; }
    bool preferencesSaving() const { return m_preferencesSaving; }
    const QString &preferencesMessage() const { return m_preferencesMessage; }
    bool pushEnabled() const { return m_pushEnabled; }
    bool pushBusy() const { return m_pushBusy; }
    const QString &pushMessage() const { return m_pushMessage; }
    const QString &pushToken() const { return m_pushToken; }
    // The toast shown now ({"title", "body"} and "local": true for announce), or none.
    const std::optional<QJsonObject> &toast() const { return m_toast; }
    int pollIntervalSeconds() const { return m_pollSeconds; }
    bool disposed() const { return m_disposed; }

    // Navigation hooks of the workspace host; each may be unset.
    std::function<void()> onOpenInbox;
    std::function<void(const QString &)> onOpenPeer;
    std::function<void(const QString &)> onOpenRoom;
    std::function<bool(const QJsonObject &)> onOpenNotice;

    QCoro::Task<> refresh(bool older = false);
    void refreshSoon();
    QCoro::Task<> markRead(QList<QJsonObject> items);
    bool openConversation(const QJsonObject &data);
    QCoro::Task<> setNotificationPreference(QString category, bool on);
    // The categories the member may switch: "social" and "feed_posts" only once the server listed them.
    QList<ActivityCategory> offeredChoices() const;
    QCoro::Task<> enablePush(bool requestPermission = true);
    QCoro::Task<> disablePush();
    void announce(const QString &title, const QString &body);
    void dismissToast();
    void didChangeAppLifecycleState(AppLifecycleState state);
    void dispose();

    // The two timers, for the views and tests that watch when the next read comes.
    const QTimer &refreshTimer() const { return m_refreshTimer; }
    const QTimer &toastTimer() const { return m_toastTimer; }

Q_SIGNALS:
    void changed();

private:
    void sessionChanged();
    void notify();
    void opened(const QJsonObject &data);
    void startToast(QJsonObject toast, int ms);
    QCoro::Task<> restorePush();
    bool switchedOff(const QJsonObject &item) const;
    // Catalogue order, the answer's flag where it gives one.
    QHash<QString, bool> preferencesFrom(const QJsonObject &answer) const;
    bool phone() const;

    QPointer<DezStore> m_store;
    QString m_owner;
    qint64 m_generation = 0;
    bool m_readsAllowed = true;
    bool m_disposed = false;
    bool m_loadedOnce = false;
    QSet<QString> m_offered;
    QHash<QString, qint64> m_seenRevisions;
    int m_pollSeconds = 15;
    QTimer m_refreshTimer;
    QTimer m_toastTimer;

    QList<QJsonObject> m_items;
    int m_unread = 0;
    bool m_enabled = true;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<QString> m_nextBefore;
    QHash<QString, bool> m_preferences;
    bool m_preferencesSaving = false;
    QString m_preferencesMessage;
    bool m_pushEnabled = false;
    bool m_pushBusy = false;
    QString m_pushMessage;
    QString m_pushToken;
    std::optional<QJsonObject> m_toast;
};

} // namespace dez
