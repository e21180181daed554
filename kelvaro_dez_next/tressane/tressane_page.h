#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/signal_test_page.h"
#include "kelvaro_dez_next/tressane/tressane_api.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace dez {

class DezSignalTestApi;
class DezTressaneControlApi;
class DezText;
class DezWorkspaceScaffold;
struct AuthSession;

// The Dez app's "Tressane For Life" page of one MT5 account: sets the account's live risk, daily
// loss limit and execution limits, reviews the draft against a fresh re-read that expires after
// 30 s, and saves it with new entries paused. A saved configuration shows the control panel and
// the one-signal test. Saving never starts trading.
class TressanePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kReviewMs = 30000;
    static constexpr int kMaxWidth = 1160;
    static constexpr int kWideFrom = 1000;
    static const QStringList kFieldKeys; // symbol, risk, daily, spread, deviation, drift, commission

    // The client must outlive the page.
    TressanePage(const DezTressaneControlApi &controlApi, std::shared_ptr<const AuthSession> session,
                 AccountCatalog catalog, DezAccountRef account, std::function<void()> onBack, QWidget *parent = nullptr);
    ~TressanePage() override;

    // The opener shows the page again; another session object drops the review and the signal
    // test and reads again, keeping the typed values.
    void reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account);

    QCoro::Task<> load(bool preserveDraft = false);
    QCoro::Task<> prepareReview();
    QCoro::Task<> refreshReview(TressaneDraft draft);
    QCoro::Task<> save();
    void setRiskMode(const QString &mode);
    void setDailyLossMode(const QString &mode);
    void setConsent(bool consent);
    void edit();
    void backToControls();
    void backToEdit();
    void openSignalTest();
    void back();

    // The check of one field's text under the current units; empty when it passes.
    QString fieldError(const QString &key, const QString &text) const;

    const std::optional<TressaneSettings> &settings() const { return m_settings; }
    const std::optional<TressaneDraft> &draft() const { return m_draft; }
    const std::optional<QString> &message() const { return m_message; }
    const std::optional<QJsonObject> &symbols() const { return m_symbols; }
    bool busy() const { return m_busy; }
    bool consent() const { return m_consent; }
    bool saved() const { return m_saved; }
    bool expired() const { return m_expired; }
    bool editing() const { return m_editing; }
    const QString &riskMode() const { return m_riskMode; }
    const QString &dailyLossMode() const { return m_dailyLossMode; }
    QLineEdit *field(const QString &key) const { return m_fields.value(key); }
    QComboBox *symbolChoice() const { return m_symbolChoice; }
    const QTimer &expiryTimer() const { return *m_expiryTimer; }
    TressaneControlPanel *controlPanel() const { return m_panel; }
    SignalTestPage *signalTestPage() const { return m_signalTestPage; }
    QWidget *content() const { return m_body; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool current(quint64 generation) const;
    void fillFields(const TressaneSettings &settings);
    void prefillSymbol();
    void rebuild();
    void buildBody();
    void updateEditor();
    QWidget *buildEditor();
    QWidget *summaryCard(bool wide, QWidget *parent);
    QWidget *reviewCard(QWidget *parent);
    QWidget *savedCard(QWidget *parent);
    void closeSignalTest();
    void keep(QWidget *widget);

    const DezTressaneControlApi *m_controlApi;
    std::shared_ptr<const AuthSession> m_session;
    AccountCatalog m_catalog;
    DezAccountRef m_account;
    std::function<void()> m_onBack;

    std::optional<TressaneSettings> m_settings;
    std::optional<TressaneDraft> m_draft;
    QString m_riskMode = QStringLiteral("percent");
    QString m_dailyLossMode = QStringLiteral("amount");
    std::optional<QString> m_message;
    bool m_busy = true;
    bool m_consent = false;
    bool m_saved = false;
    bool m_expired = false;
    bool m_editing = false;
    std::optional<QJsonObject> m_symbols;
    std::shared_ptr<const DezSignalTestApi> m_signalTest;
    QTimer *m_expiryTimer;
    quint64 m_generation = 0;
    bool m_wide = false;

    QHash<QString, QLineEdit *> m_fields;
    QHash<QString, DezText *> m_fieldLabels;
    QHash<QString, DezText *> m_fieldErrors;
    QPointer<QWidget> m_editor;
    QComboBox *m_symbolChoice = nullptr;
    QComboBox *m_riskChoice = nullptr;
    QComboBox *m_dailyChoice = nullptr;
    QPushButton *m_reviewButton = nullptr;
    DezText *m_notEditable = nullptr;
    QPointer<TressaneControlPanel> m_panel;
    QPointer<SignalTestPage> m_signalTestPage;
    DezWorkspaceScaffold *m_scaffold = nullptr;
    QPushButton *m_refreshAction = nullptr;
    QWidget *m_frame = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
};

} // namespace dez
