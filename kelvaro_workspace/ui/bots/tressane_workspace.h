#pragma once

#include "kelvaro_workspace/core/tressane/tressane_workspace_model.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QGridLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dez {

class DezExpansionTile;
class DezStore;
class DezText;
class SettingField;
class TressaneEvents;
class TressaneSuiteSelector;

// The hosted workspace's Tressane page for the store's account: the engine's status, live rules and
// the start, pause, retry and apply-rules actions beside the paused settings form. It reads
// "/api/tressane" every 30 s (every second for 20 reads after a pause), follows the engine's live
// frames, and publishes every accepted status as "tressane:" + account. A start always goes through
// the workspace's Tressane review, which reads the account afresh and sends it once with its own id
// and journal entry.
class TressaneWorkspace : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool active = true;
        bool embedded = false;
    };

    TressaneWorkspace(DezStore *store, Options options, QWidget *parent = nullptr);
    explicit TressaneWorkspace(DezStore *store, QWidget *parent = nullptr)
        : TressaneWorkspace(store, Options{}, parent)
    {
    }
    ~TressaneWorkspace() override;

    void setActive(bool active);
    QCoro::Task<> load();
    QCoro::Task<> act(QString action, std::optional<OrderedJson> config = std::nullopt);
    // Checks the form and saves it as the account's paused configuration when it is valid.
    void saveSettings();

    // --- State ---
    const std::optional<QJsonObject> &status() const { return m_status; }
    QString currency() const { return view().currency(); }
    bool busy() const { return m_busy; }
    bool loading() const { return m_loading; }
    std::optional<qint64> pendingPauseRevision() const { return m_pendingPauseRevision; }
    std::optional<int> pollInterval() const;
    // The one poll timer; a test fires it in place of waiting for it.
    const QTimer &pollTimer() const { return m_timer; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &pauseNotice() const { return m_pauseNotice; }
    const std::optional<QString> &retryNotice() const { return m_retryNotice; }
    const std::optional<QString> &savedNotice() const { return m_savedNotice; }
    const TressaneSettingsForm &form() const { return m_form; }
    TressaneEvents *events() const { return m_events; }
    QPushButton *mainButton() const { return m_main; }
    DezText *stateLine() const { return m_state; }

private:
    TressaneWorkspaceView view() const { return TressaneWorkspaceView(m_status); }
    void buildStatusCard(QVBoxLayout *column);
    void buildSettingsCard(QVBoxLayout *column);
    QWidget *essentialSetting(const QString &name, SettingField *field, QToolButton **percent, QToolButton **amount,
                              DezText **suffix);
    void resetForAccount();
    void followStore();
    void refresh();
    void refreshStatusCard();
    void refreshSettingsCard();
    void fillFields(const QJsonObject &answer);
    void readFields();
    void editedSettings();
    void setMode(bool risk, const QString &mode);
    void acknowledgePause();
    void publish();
    void schedule();
    void stopFollowing();
    bool reads() const;
    void scrollToSettings();
    QCoro::Task<> pollOnce();
    QCoro::Task<> reviewStart();

    QPointer<DezStore> m_store;
    Options m_options;
    QString m_accountId;
    quint64 m_generation = 0;

    // Page state.
    std::optional<QJsonObject> m_status;
    bool m_resumed = true;
    bool m_loading = false;
    bool m_reloadQueued = false;
    bool m_filled = false;
    bool m_busy = false;
    std::optional<qint64> m_pendingPauseRevision;
    int m_fastPolls = 0;
    QTimer m_timer;
    TressaneEvents *m_events = nullptr;
    std::optional<QString> m_error;
    std::optional<QString> m_pauseNotice;
    std::optional<QString> m_retryNotice;
    std::optional<QString> m_savedNotice;
    TressaneSettingsForm m_form;
    bool m_filling = false;

    // Page.
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_selectorSlot = nullptr;
    QPointer<TressaneSuiteSelector> m_selector;
    DezText *m_title = nullptr;

    // Status card.
    QWidget *m_heading = nullptr;
    DezText *m_headingText = nullptr;
    DezText *m_account = nullptr;
    DezText *m_state = nullptr;
    DezText *m_runtime = nullptr;
    DezExpansionTile *m_technical = nullptr;
    DezText *m_timing = nullptr;
    DezText *m_engine = nullptr;
    QVBoxLayout *m_timingSlot = nullptr;
    QPointer<QWidget> m_timingPanel;
    QString m_timingFor;
    DezText *m_rulesHeading = nullptr;
    QList<QPair<DezText *, DezText *>> m_ruleRows;
    QWidget *m_changes = nullptr;
    QVBoxLayout *m_changeLines = nullptr;
    QPushButton *m_apply = nullptr;
    DezText *m_signal = nullptr;
    DezText *m_checked = nullptr;
    DezText *m_retryLine = nullptr;
    DezText *m_help = nullptr;
    QPushButton *m_mt5 = nullptr;
    QPushButton *m_retry = nullptr;
    DezText *m_release = nullptr;
    DezText *m_pauseLine = nullptr;
    DezText *m_errorLine = nullptr;
    QPushButton *m_main = nullptr;
    QPushButton *m_edit = nullptr;
    QPushButton *m_setup = nullptr;
    DezText *m_offLine = nullptr;

    // Settings card.
    QWidget *m_settingsCard = nullptr;
    QWidget *m_locked = nullptr;
    DezText *m_lockedRiskHint = nullptr;
    DezText *m_lockedRisk = nullptr;
    DezText *m_lockedDailyHint = nullptr;
    DezText *m_lockedDaily = nullptr;
    QWidget *m_editor = nullptr;
    DezText *m_unitsNote = nullptr;
    SettingField *m_risk = nullptr;
    SettingField *m_daily = nullptr;
    QToolButton *m_riskPercent = nullptr;
    QToolButton *m_riskAmount = nullptr;
    QToolButton *m_dailyPercent = nullptr;
    QToolButton *m_dailyAmount = nullptr;
    DezText *m_riskSuffix = nullptr;
    DezText *m_dailySuffix = nullptr;
    DezExpansionTile *m_advanced = nullptr;
    QList<QPair<TressaneSettingsForm::Advanced, SettingField *>> m_advancedFields;
    QPushButton *m_save = nullptr;
    DezText *m_saved = nullptr;
};

} // namespace dez
