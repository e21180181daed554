#pragma once

#include "kelvaro_workspace/core/bots/bot_workspace_model.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace dez {

class BotPowerPill;
class BotSuiteCard;
class InlineBotSettings;
class DezStore;
class DezText;

// Builds the set-up progress card of a progress object.
using BotProgressCardBuilder = std::function<QWidget *(const QJsonObject &progress)>;

// The bot screen of one hosted Bot on the store's account: the account and contract choice, the
// set-up progress and MT5 confirmation, install, pause, resume, remove and changeover commands
// (each sent once with a fresh request id, then followed by reading the server), and the settings
// form that saves or applies the settings. It reads "/api/bots" and follows the licence's command
// while it is active and the application is in front.
class BotWorkspace : public QWidget {
    Q_OBJECT
public:
    struct Options {
        bool embedded = false;
        bool active = true;
        std::function<void()> onChangeBot;
        BotProgressCardBuilder progressCard;
    };

    BotWorkspace(DezStore *store, QString botId, Options options, QWidget *parent = nullptr);
    ~BotWorkspace() override;

    // --- State ---
    const QString &botId() const { return m_botId; }
    const QJsonObject &bots() const { return m_bots; }
    const QString &accountId() const { return m_accountId; }
    const QString &symbol() const { return m_symbol; }
    const QString &timeframe() const { return m_timeframe; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    const QList<QJsonObject> &contracts() const { return m_contracts; }
    bool contractsLoaded() const { return m_contractsLoaded; }
    bool touched() const { return m_touched; }
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool active() const { return m_active; }
    // The poll timer's wait, or none when no poll is due.
    std::optional<int> pollInterval() const;
    BotWorkspaceModel model() const;
    QString title() const;
    std::optional<QString> displayedMessage() const;
    InlineBotSettings *settingsForm() const { return m_form; }
    // The screen still shows that account for that member.
    bool shownFor(const QString &accountId, const QString &owner) const;

    // --- Commands ---
    QCoro::Task<> send(QString action);
    QCoro::Task<> replaceInstalledBot(QJsonObject installation);
    QCoro::Task<> reviewRisk();
    QCoro::Task<bool> apply(QJsonObject settings, qint64 baseRevision);
    QCoro::Task<> load();
    QCoro::Task<> poll();
    void schedule();
    void selectAccount(const QString &id, bool updateStore = true);
    void chooseSymbol(const QString &symbol);
    void chooseTimeframe(const QString &timeframe);

public Q_SLOTS:
    void setActive(bool active);

Q_SIGNALS:
    // The screen's state changed (tests and the pill's host listen).
    void stateChanged();

private:
    void adopt(const QJsonObject &answer);
    void syncConfiguration();
    void refresh();
    void rebuildStatus();
    void showSuiteCard(const BotWorkspaceModel &m);
    void setResumed(bool resumed);
    QCoro::Task<> loadContracts();
    QWidget *strategyStatus(const BotWorkspaceModel &m, bool preview);
    QWidget *engineStatus(const BotWorkspaceModel &m, bool preview);
    QWidget *progressCard(const QJsonObject &progress);
    QPushButton *pathButton(const QString &label, const QString &key, const QString &title, const QString &path,
                            QWidget *box);
    QPushButton *viewInstalledButton(const QJsonObject &installation, QWidget *box);
    // A button that sends the command when pressed.
    QPushButton *commandButton(const QString &label, const QString &key, KitButtonLook look, const QString &action,
                               QWidget *box);
    QString accountLine(const QJsonObject &account) const;
    // What the settings form shows of the screen's state.
    void showSettings(const BotWorkspaceModel &m);
    bool underFlowActions() const;

    QPointer<DezStore> m_store;
    QString m_botId;
    Options m_options;

    QJsonObject m_bots;
    QList<QJsonObject> m_contracts;
    QString m_accountId;
    QString m_symbol;
    QString m_timeframe = QStringLiteral("M1");
    std::optional<QString> m_message;
    std::optional<QString> m_loadError;
    std::optional<QString> m_contractError;
    bool m_contractsLoading = false;
    bool m_contractsLoaded = false;
    bool m_touched = false;
    bool m_loading = true;
    bool m_busy = false;
    bool m_polling = false;
    bool m_resumed = true;
    bool m_active = true;
    qint64 m_accountGeneration = 0;
    std::optional<QDateTime> m_loadedAt;
    QTimer m_pollTimer;

    DezText *m_title = nullptr;
    DezText *m_messageLine = nullptr;
    BotPowerPill *m_pill = nullptr;
    QComboBox *m_accountList = nullptr;
    QComboBox *m_contractList = nullptr;
    QComboBox *m_timeframeList = nullptr;
    QVBoxLayout *m_statusSlot = nullptr;
    QVBoxLayout *m_suiteSlot = nullptr;
    QPointer<BotSuiteCard> m_suiteCard;
    QString m_suiteCardAccount;
    QWidget *m_status = nullptr;
    InlineBotSettings *m_form = nullptr;
    bool m_refreshing = false;
};

} // namespace dez

namespace dez {
// The set-up progress card of the application, handed in by the area that draws it at start-up;
// without one the screen shows the progress title and detail as text.
void setBotProgressCardBuilder(BotProgressCardBuilder builder);
const BotProgressCardBuilder &botProgressCardBuilder();
} // namespace dez
