#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/bots/bot_settings_schema.h"
#include "kelvaro_dez_next/bots/bot_suite_state.h"
#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace dez {

class DezBotSuiteApi;
class DezTressaneControlApi;
class SetupScaffold;
class TressanePage;
struct AuthSession;

// The Dez app's "Bot settings & selection" page of one MT5 account: which module the connector
// runs, every module's saved settings, the TAVIO Bots' settings form saved with trading paused, and
// the switch of the connector to another module. It never starts trading or sends an order; each
// change is reviewed, sent once and followed by reading the suite again.
class BotSuitePage : public QWidget {
    Q_OBJECT
public:
    using SelectedBotControl = std::function<QWidget *(bool locked)>;
    static constexpr int kFollowMs = 2000;
    static constexpr int kMaxFollows = 14;

    // The clients must outlive the page.
    BotSuitePage(const DezBotSuiteApi &api, const DezTressaneControlApi &controlApi,
                 std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account,
                 std::function<void()> onBack, QString initialBot, SelectedBotControl selectedBotControl = {},
                 QWidget *parent = nullptr);
    ~BotSuitePage() override;

    // The opener shows the page again; another session object reads again.
    void reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account);

    QCoro::Task<> load(bool follow = false);
    QCoro::Task<> mutate(bool save);
    void seed();
    void showProduct(const QString &product);
    void setValue(const QString &name, const QJsonValue &value);
    void openTressane();

    // The member's review; replaced in tests. Completes with true only when confirmed.
    using Review = std::function<QCoro::Task<bool>(QWidget *page, QString title, QString body, QStringList rows)>;
    void setReview(Review review) { m_review = std::move(review); }

    const std::optional<BotSuiteState> &state() const { return m_state; }
    const QString &product() const { return m_product; }
    const QJsonObject &values() const { return m_values; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &notice() const { return m_notice; }
    bool busy() const { return m_busy; }
    bool dirty() const { return m_dirty; }
    bool locked() const { return m_locked; }
    bool conflict() const { return m_conflict; }
    bool canChange() const;
    int followCount() const { return m_followCount; }
    const QTimer &followTimer() const { return *m_timer; }
    SetupScaffold *scaffold() const { return m_scaffold; }
    TressanePage *tressanePage() const { return m_tressane; }
    QWidget *content() const { return m_body; }
    // The selected-Bot control above the content, when the opener gave a builder.
    QWidget *selectedBotControl() const { return m_control; }

    // The confirmation dialog of a change, shown modal over the page.
    static QCoro::Task<bool> reviewDialog(QWidget *page, QString accountLine, QString title, QString body,
                                          QStringList rows);

private:
    bool current(quint64 epoch) const { return epoch == m_epoch; }
    void lifecycleChanged(AppLifecycleState state);
    void arm();
    void rebuild();
    void buildBody();
    QWidget *picker(QWidget *parent);
    QWidget *form(QWidget *parent);
    QString title(const QString &product) const;
    QString engineChart() const;

    const DezBotSuiteApi *m_api;
    const DezTressaneControlApi *m_controlApi;
    std::shared_ptr<const AuthSession> m_session;
    AccountCatalog m_catalog;
    DezAccountRef m_account;
    std::function<void()> m_onBack;
    SelectedBotControl m_selectedBotControl;
    Review m_review;

    std::optional<BotSuiteState> m_state;
    std::optional<BotSettingsSchema> m_schema;
    QJsonObject m_values;
    QString m_product = QStringLiteral("dar-udada-ziredo");
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
    QHash<QString, QString> m_fieldErrors;
    bool m_busy = false;
    bool m_dirty = false;
    bool m_locked = false;
    bool m_conflict = false;
    bool m_resumed = true;
    quint64 m_epoch = 0;
    int m_followCount = 0;
    int m_formGeneration = 0;
    QTimer *m_timer;

    SetupScaffold *m_scaffold;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_control;
    QPointer<TressanePage> m_tressane;
};

} // namespace dez
