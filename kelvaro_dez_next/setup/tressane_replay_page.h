#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace dez {

struct AuthSession;
class DezText;
class SetupScaffold;

// "Tressane · historical replay": asks the server, on the member's press only, to run the account's
// saved Tressane rules over completed candles, and shows the verified report or the reason there is
// none. It places no order and changes no setting.
class TressaneReplayPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShownSignals = 12;

    // The client must outlive the page.
    TressaneReplayPage(const DezNativeSetupApi &api, std::shared_ptr<const AuthSession> session,
                       AccountCatalog catalog, DezAccountRef account, std::function<void()> onBack,
                       QWidget *parent = nullptr);
    ~TressaneReplayPage() override;

    // The opener shows the page again; another session object forgets the report and any answer
    // still on its way.
    void reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account);

    const std::optional<TressaneReplayReport> &report() const { return m_report; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    QPushButton *replayButton() const { return m_button; }
    // Every text the result area shows now, top to bottom.
    QStringList shownTexts() const;

    QCoro::Task<> replay();

private:
    void refresh();

    const DezNativeSetupApi *m_api;
    std::shared_ptr<const AuthSession> m_session;
    AccountCatalog m_catalog;
    DezAccountRef m_account;

    std::optional<TressaneReplayReport> m_report;
    std::optional<QString> m_error;
    bool m_busy = false;
    quint64 m_generation = 0;

    SetupScaffold *m_scaffold;
    QProgressBar *m_progress;
    QPushButton *m_button;
    DezText *m_errorLine;
    QWidget *m_result = nullptr;
    QVBoxLayout *m_column;
};

} // namespace dez
