#pragma once

#include "kelvaro_workspace/core/calendar/smart_calendar.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezPanelOverlay;
class DezStore;
class DezText;
class MemberActivity;
class Resource;

// The economic calendar of USD releases for gold traders: it keeps the store's "smart-calendar"
// view fresh while the workspace may read, counts down to the next release every second, and shows
// the releases by UTC+7 day with their figures and AI notes, the saved notes of recent releases
// and the two news-alert switches. The page rebuilds when what the store's view shows changes;
// the clock only sets the texts of the next-release card.
class SmartCalendarPage : public QWidget {
    Q_OBJECT
public:
    static const QString kKey;  // "smart-calendar"
    static const QString kPath; // "/api/smart-calendar"

    SmartCalendarPage(DezStore *store, bool embedded = false, std::optional<QString> eventId = std::nullopt,
                      QWidget *parent = nullptr);
    ~SmartCalendarPage() override;

    // The opener rebuilt the page with another store.
    void setStore(DezStore *store);
    DezStore *store() const;
    // The server-corrected time: the countdown must not follow a device clock that is off.
    QDateTime now() const;

    QCoro::Task<> _load(bool force = false);
    void _loadAfterFrame();
    void _schedule();
    void _openAlertSettings(const SmartCalendarData &data);
    void _dismissAlertSettings();
    void didChangeAppLifecycleState(AppLifecycleState state);

    bool showReleased() const { return m_showReleased; }
    void setShowReleased(bool released);
    bool readsAllowed() const { return m_readsAllowed; }
    const QTimer &reloadTimer() const { return m_reloadTimer; }
    const QTimer &tickTimer() const { return m_tickTimer; }
    DezPanelOverlay *alertRoute() const;
    QWidget *content() const { return m_content; }

private:
    void storeChanged();
    void rebuild();
    void buildContent();
    // Takes the column's widgets from that place on out of the page.
    void clearFrom(int index);
    // The list the chips choose, the notes not in it and the source lines, under the chips.
    void buildList(const SmartCalendarData &data, const QList<SmartCalendarEvent> &upcoming,
                   const QList<SmartCalendarEvent> &released, const std::optional<SmartCalendarEvent> &focused);
    void tick();
    void showNext();
    QWidget *heading(const std::optional<SmartCalendarData> &data, bool loading);
    QWidget *_next(const SmartCalendarEvent &event);
    QWidget *_summaryTiles(const QList<SmartCalendarEvent> &upcoming, const QList<SmartCalendarEvent> &released,
                           const SmartCalendarData &data);
    QWidget *_event(const SmartCalendarEvent &event, bool analysisFirst = false);
    QString pendingAnalysis() const;
    bool alertSettingsCurrent(const QPointer<DezStore> &store, const QString &owner,
                              const QPointer<MemberActivity> &activity) const;

    QPointer<DezStore> m_store;
    bool m_embedded;
    std::optional<QString> m_eventId;
    std::shared_ptr<Resource> m_viewed;
    bool m_watching = false;
    QMetaObject::Connection m_storeWatch;
    QMetaObject::Connection m_lifecycle;

    QDateTime m_clock;
    QDateTime m_buildNow;
    QTimer m_reloadTimer;
    QTimer m_tickTimer;
    bool m_readsAllowed = true;
    bool m_showReleased = false;
    bool m_disposed = false;
    QPointer<DezPanelOverlay> m_alertRoute;
    QPointer<MemberActivity> m_alertActivity;
    QMetaObject::Connection m_alertWatch;

    QWidget *m_content;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_nextSlot;
    std::optional<SmartCalendarEvent> m_nextEvent;
    // The next-release card of the slot and the texts the clock sets on it.
    QPointer<QWidget> m_nextCard;
    QPointer<DezText> m_nextNote;
    QPointer<DezText> m_countdownLabel;
    QPointer<DezText> m_countdown;
    QByteArray m_shownState; // what the last rebuild showed, so other store changes rebuild nothing
    QByteArray m_shownTop;   // the same but for the list chosen: what shows above the chips
    int m_listAt = -1;       // where the list starts in the column, once the chips stand
    QPointer<QPushButton> m_upcomingChip;
    QPointer<QPushButton> m_releasedChip;
};

} // namespace dez
