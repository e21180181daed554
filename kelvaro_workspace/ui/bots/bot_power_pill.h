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
class TressanePowerPill;
class DezStore;

// The compact power control of a hosted Bot: a BotPowerSwitch over the licence's running state,
// Start (after its review) and Stop for a single hosted Bot, "Select Bot" when the account has
// none. It follows the current copy of its licence in the store's "bots" view (the store's
// selected Bot when given none) and polls the licence's command while one is being followed.
// While the account's suite runs the Bot, a press opens the Bot's screen, whose suite card starts
// and stops it through its own reviews.
class BotPowerPill : public QWidget {
    Q_OBJECT
public:
    BotPowerPill(DezStore *store, QJsonObject license = {}, bool stoppingOnly = false, QWidget *parent = nullptr);
    ~BotPowerPill() override;

    void setLicense(QJsonObject license);
    void setActive(bool active);
    // Told the outcome sentence of a command and every change the pill caused.
    void setOnMessage(std::function<void(const QString &)> onMessage) { m_onMessage = std::move(onMessage); }
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    // Run instead of the store's Bot catalogue when the Bot must first be chosen or installed.
    void setOnOpen(std::function<void()> onOpen) { m_onOpen = std::move(onOpen); }

    BotPowerSwitch *powerSwitch() const { return m_switch; }
    // Shown in place of the switch while the account's suite runs Tressane; none otherwise.
    TressanePowerPill *tressanePill() const;
    // The licence shown: the store's current copy of the given one, else the selected Bot's.
    QJsonObject license() const;
    QJsonObject suite() const;
    bool busy() const { return m_busy; }
    int pollCount() const { return m_pollCount; }
    std::optional<int> pollInterval() const;

    QCoro::Task<> press();
    QCoro::Task<> poll();
    void schedule();

private:
    void changed();
    QJsonObject bots() const;
    // Shows the Tressane pill for the account, or drops it; true while it is shown.
    bool showTressane(const QJsonObject &shown, const QJsonObject &shownSuite);
    // The owner's open action when given, else the Bot's screen.
    void openDisplayedBot(const QString &botId);
    // The Bot's screen in the workspace ("/app/bots?bot=" + id).
    void openBotScreen(const QString &botId);

    QPointer<DezStore> m_store;
    QJsonObject m_license;
    bool m_stoppingOnly;
    BotPowerSwitch *m_switch;
    QPointer<TressanePowerPill> m_tressane;
    QString m_tressaneKey;           // the account the Tressane pill belongs to
    bool m_makingTressane = false;   // a Tressane pill is being made
    bool m_changedMeanwhile = false; // the store changed while it was
    QTimer m_pollTimer;
    bool m_busy = false;
    bool m_resumed = true;
    bool m_active = true;
    bool m_polling = false;
    int m_pollCount = 0;
    QString m_followedId;
    std::function<void(const QString &)> m_onMessage;
    std::function<void()> m_onChanged;
    std::function<void()> m_onOpen;
};

} // namespace dez
