#pragma once

#include "kelvaro_workspace/ui/shell/workspace_onboarding.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class DezApi;
class DezStore;

// The server's offer to move an account to another MT5 server of the same broker.
struct ServerChangeOffer {
    QStringList servers;
    bool allowed = false;
    QString reason;
    QString broker;
    QString login;
    QString server;

    // Throws FormatError when "servers" is there and not a list.
    static ServerChangeOffer fromDez(const QJsonObject &answer);
    friend bool operator==(const ServerChangeOffer &, const ServerChangeOffer &) = default;
};

// The two server calls of the page, through the account's server client.
QCoro::Task<QJsonObject> readServerChangeOffer(DezApi *api);
QCoro::Task<QJsonObject> changeServer(DezApi *api, ServerChangeOffer offer, QString server);

// Pushes the page over the context's page stack, with the two calls on the store's server client.
// A change that went through reloads the account slots at once. Ends when the page has closed,
// saying whether a change went through and whether the member left for Trading accounts, which
// the caller then opens over its own page.
QCoro::Task<ServerChangeClosed> showChangeServerPage(const QWidget *context, DezStore *store, bool refused);

// The corner radius of the account card and the server list: 8 on Windows and macOS, else 22.
double changeServerRadius();

// "Change trading server": the member says which server of the same broker the account is on,
// and the change is sent once, on the member's press.
class ChangeServerPage : public QWidget {
    Q_OBJECT
public:
    using ReadOffer = std::function<QCoro::Task<QJsonObject>()>;
    using Change = std::function<QCoro::Task<QJsonObject>(ServerChangeOffer, QString)>;

    ChangeServerPage(ReadOffer readOffer, Change change, std::function<void()> openAccounts, bool refused,
                     std::function<void()> onBack = {}, QWidget *parent = nullptr);

    const std::optional<ServerChangeOffer> &offer() const { return m_offer; }
    const std::optional<QString> &chosen() const { return m_chosen; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &done() const { return m_done; }
    bool loading() const { return m_loading; }
    bool changing() const { return m_changing; }
    // The servers the list shows now.
    QStringList listed() const;
    QLineEdit *searchField() const { return m_search; }
    // Whether the member left the page through its way out to Trading accounts.
    bool leftForAccounts() const { return m_leftForAccounts; }

    QCoro::Task<> read();
    QCoro::Task<> use();
    void choose(const QString &server);

private:
    void rebuild();
    void rebuildList();
    void refreshUse();
    QWidget *message(char32_t icon, QColor tone, const QString &title, const QString &text, const QString &label,
                     std::function<void()> action);
    QWidget *accountCard() const;
    QWidget *pick();
    QWidget *closed();
    void leave();

    ReadOffer m_readOffer;
    Change m_change;
    std::function<void()> m_openAccounts;
    bool m_refused;
    std::function<void()> m_onBack;
    std::optional<ServerChangeOffer> m_offer;
    std::optional<QString> m_chosen;
    std::optional<QString> m_error;
    std::optional<QString> m_done;
    bool m_loading = true;
    bool m_changing = false;
    bool m_leftForAccounts = false;
    quint64 m_closedGeneration = 0;
    QLineEdit *m_search;
    QVBoxLayout *m_body;
    QPointer<QVBoxLayout> m_listLayout;
    QPointer<QWidget> m_list;
    QPointer<QWidget> m_content;
    QPointer<QPushButton> m_use;
};

} // namespace dez
