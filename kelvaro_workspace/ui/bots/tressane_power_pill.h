#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

class BotPowerSwitch;
class BriefNotice;
class DezStore;
class TressaneEvents;

// The compact Tressane control of the hosted workspace: a power switch over the account's
// Tressane status, read every 30 s (every second for 20 reads after a pause) and followed by its
// live frames. A press pauses new entries at once, or leads to the Tressane page, the workspace's
// Tressane review or the displayed Bot.
class TressanePowerPill : public QWidget {
    Q_OBJECT
public:
    TressanePowerPill(DezStore *store, bool selected, std::function<void()> onOpen, QWidget *parent = nullptr);
    ~TressanePowerPill() override;

    BotPowerSwitch *powerSwitch() const { return m_switch; }
    const QJsonObject &status() const { return m_status; }
    bool busy() const { return m_busy; }
    std::optional<qint64> pendingPauseRevision() const { return m_pendingPauseRevision; }
    std::optional<int> pollInterval() const;
    // The last transient message (a failed pause); empty when none.
    const QString &message() const { return m_message; }
    TressaneEvents *events() const { return m_events; }
    // Whether the Bot on display is the selected one, and how to open it when it is not: both
    // follow the display while the pill, and a pause it waits for, stay.
    bool selected() const { return m_selected; }
    void setSelected(bool selected, std::function<void()> onOpen);

    QCoro::Task<> load();
    QCoro::Task<> press();
    void schedule();

Q_SIGNALS:
    void stateChanged();

private:
    void refresh();
    void acknowledgePause();
    void publish(const QJsonObject &answer);
    bool enabled() const;
    bool confirming() const;
    QCoro::Task<> pause();
    QCoro::Task<> openPage();
    QCoro::Task<> pollOnce();

    QPointer<DezStore> m_store;
    bool m_selected;
    std::function<void()> m_onOpen;
    BotPowerSwitch *m_switch;
    TressaneEvents *m_events;
    QJsonObject m_status;
    QTimer m_timer;
    std::optional<qint64> m_pendingPauseRevision;
    int m_fastPolls = 0;
    bool m_busy = false;
    bool m_loading = false;
    bool m_resumed = true;
    bool m_reloadQueued = false;
    QString m_message;
    QPointer<BriefNotice> m_note;
};

// The Tressane page opened from a paused pill; set by the area that draws that page.
using TressanePageBuilder = std::function<QWidget *(DezStore *store)>;
void setTressanePageBuilder(TressanePageBuilder builder);

} // namespace dez
