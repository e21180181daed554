#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace dez {

class DezStore;

// The members who chose the free chart terminal from the set-up path in this run; never stored.
QSet<QString> &freeTerminalChoices();

// One page the set-up path offers at once.
struct SetupPathPage {
    QString label;
    QString detail;
    char32_t icon = 0;
    QString path;
    std::function<void()> onOpen; // run instead of opening the path
};

// How the server change page over the set-up path ended.
struct ServerChangeClosed {
    bool openAccounts = false;  // the member asked for the trading accounts there
    bool serverChanged = false; // a change went through
    friend bool operator==(const ServerChangeClosed &, const ServerChangeClosed &) = default;
};

// Whether any account row of the billing answer has "connected" 1 or true.
bool anyAccountConnected(const std::optional<QJsonObject> &billing);
// Whether the host shows the set-up path instead of the shell.
bool setupPathStands(const std::optional<QJsonObject> &billing, bool freeTerminalChosen, bool left, bool preview, bool shown,
                     bool exempt);
QList<SetupPathPage> setupPathPages(const std::optional<QJsonObject> &billing, std::function<void()> chatAction,
                                    std::function<void()> freeTerminalAction);

// The set-up path: polls the account's set-up status and shows it as the onboarding journey,
// with the pages the set-up needs opened over it.
class WorkspaceOnboarding : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        DezStore *store = nullptr;
        QString name;
        QString login;
        QString server;
        std::function<void()> onReady;
        QList<SetupPathPage> pages;
        std::function<void()> onHelp;
        std::function<void()> onSignOut;
        // The server change page over the set-up path; ends when it closes.
        std::function<QCoro::Task<ServerChangeClosed>(const QWidget *context, DezStore *store, bool refused)> changeServer;
    };

    explicit WorkspaceOnboarding(Inputs inputs, QWidget *parent = nullptr);
    ~WorkspaceOnboarding() override;

    // The poll's delay for a journey, and whether a page is open over the set-up path.
    static int pollDelayMs(const QJsonObject &journey, bool covered);
    const std::optional<QJsonObject> &answer() const { return m_answer; }
    const std::optional<QString> &failure() const { return m_failure; }
    bool blocked() const { return m_blocked; }
    bool covered() const { return m_covered; }
    const QTimer &pollTimer() const { return m_poll; }
    void setPages(QList<SetupPathPage> pages);

    QCoro::Task<> refresh();
    // Opens a journey path over the set-up path, or leaves it for the shell.
    void open(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> refreshTask(QPointer<WorkspaceOnboarding> self);
    static QCoro::Task<> over(QPointer<WorkspaceOnboarding> self, QString title, QString path);
    static QCoro::Task<> changeServerTask(QPointer<WorkspaceOnboarding> self, bool refused);
    void lifecycleChanged(AppLifecycleState state);
    QJsonObject journey() const;
    void render();

    Inputs m_in;
    std::optional<QJsonObject> m_answer;
    std::optional<QString> m_failure;
    bool m_blocked = false;
    bool m_reading = false;
    bool m_resumed = true;
    bool m_covered = false;
    bool m_started = false;
    QTimer m_poll;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_body;
    QMetaObject::Connection m_lifecycle;
};

} // namespace dez
