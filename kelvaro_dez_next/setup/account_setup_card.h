#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace dez {

class DezStore;

// The verified set-up state of one account as the server answers it, read tolerantly.
struct SetupJourney {
    struct Step {
        QString label;
        QString detail;
        QString state; // "complete", "current" or anything else for a step to come
    };
    struct Action {
        QString label;
        QString href;
    };

    bool complete = false;
    QString title;
    QString detail;
    QString login; // empty when the answer names no account
    QString server;
    int completed = 0;
    int total = 6;
    QList<Step> steps;
    // An action without an address is not offered: there is nothing for it to open.
    std::optional<Action> action;
    int pollSeconds = 30; // 5 to 60

    static SetupJourney read(const QJsonObject &answer);
    double progress() const;     // 0…1
    QString countLine() const;   // "3 of 6 steps confirmed"
    QString accountLine() const; // "#123 · Server", or the line asking for an account
    const Step *currentStep() const;
};

// Shows how far the verified set-up of the selected account has come, polling the server while
// the member can see it. It changes nothing: its button only asks the host to open a path.
class AccountSetupCard : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        std::function<void(const QString &path)> onOpen;
        bool compact = false;
        bool active = true;
        QWidget *footer = nullptr;
        std::function<void()> onComplete;
    };

    static const QString kRetry;       // "Retry setup status"
    static const QString kStillShown;  // " Last confirmed progress remains visible."
    static QString resourceKey(const QString &accountId);

    AccountSetupCard(DezStore *store, Settings settings, QWidget *parent = nullptr);
    ~AccountSetupCard() override;

    void setActive(bool active);
    QCoro::Task<> refresh(bool force = false);

    std::optional<QJsonObject> data() const { return m_data; }
    std::optional<QString> error() const { return m_error; }
    bool loading() const { return m_loading; }
    const QTimer &timer() const { return m_timer; }
    QString currentScope() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void scopeChanged();
    void lifecycleChanged(AppLifecycleState state);
    void setTimer(int ms);
    void rebuild();
    QWidget *buildErrorCard();
    QWidget *buildCompact(const SetupJourney &journey);
    QWidget *buildFull(const SetupJourney &journey, bool desktop);
    QWidget *actionRow(const SetupJourney &journey, bool withRefreshIcon);

    QPointer<DezStore> m_store;
    Settings m_settings;
    std::optional<QJsonObject> m_data;
    std::optional<QString> m_error;
    QTimer m_timer;
    bool m_loading = false;
    bool m_resumed = true;
    bool m_started = false;
    bool m_evidenceOpen = false;
    QString m_scope;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_content;
    std::optional<std::pair<std::optional<QJsonObject>, std::optional<QString>>> m_shownFor;
};

} // namespace dez
