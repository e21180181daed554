#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_dez_next/terminal/chart_models.h"
#include "kelvaro_dez_next/terminal/terminal_records.h"
#include "kelvaro_dez_next/terminal/trade_journal.h"
#include "kelvaro_workspace/core/trading/quote_stream_hub.h"
#include "kelvaro_workspace/core/trading/trading_command_hub.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;

namespace dez {
struct AuthSession;
class DezTransport;
} // namespace dez

namespace dez::terminal {

// The waits of the live view. Tests shrink them; the system uses the defaults.
struct TerminalApiTiming {
    QuoteStreamTiming quotes;
    CommandHubTiming commands;
    int connectLimitMs = 10000;
};

// The compact terminal's only client of the Dez server, one per verified session. It checks
// the session and the account before and after every call, reads verified snapshots, opens the
// live view, and runs the two-step broker request with each step written to the journal before
// it is sent. Every failure it raises itself is an AuthFailure with a sentence for the member.
class DezTerminalApi : public QObject {
    Q_OBJECT
public:
    using SessionRef = std::shared_ptr<const AuthSession>;
    // True while that very session object is the sign-in controller's current session and the
    // controller is not checking it again.
    using CurrentTest = std::function<bool(const AuthSession *session)>;

    // The gate must outlive the API.
    DezTerminalApi(const DezTransport &transport, std::unique_ptr<FileTradeJournal> journal, CurrentTest isCurrent,
                   TerminalApiTiming timing = {}, QObject *parent = nullptr);
    ~DezTerminalApi() override;

    void check(const SessionRef &session, const AccountCatalog &catalog, const DezAccount &account) const;
    QCoro::Task<TerminalState> state(SessionRef session, AccountCatalog catalog, DezAccount account, QString instrument,
                                     std::optional<QString> symbol);
    QCoro::Task<TerminalSeed> seed(SessionRef session, AccountCatalog catalog, DezAccount account);
    QCoro::Task<ChartFrame> chart(SessionRef session, AccountCatalog catalog, DezAccount account, OrderedJson request);

    // The live frames of the state's account and market; closes any earlier view first.
    std::unique_ptr<QuoteWatch> watch(SessionRef session, const TerminalState &state);
    void closeView();

    // Throws the state's blocker sentence.
    static void allowed(const TerminalState &state);
    QCoro::Task<bool> hasPending(SessionRef session, DezAccount account);
    QCoro::Task<TradeIntent> prepare(SessionRef session, AccountCatalog catalog, TerminalState state, OrderedJson input);
    QCoro::Task<QJsonObject> send(SessionRef session, TerminalState state, OrderedJson body);
    QCoro::Task<TradeIntent> confirm(SessionRef session, AccountCatalog catalog, TerminalState state, TradeIntent intent,
                                     bool consent);
    QCoro::Task<std::optional<TradeIntent>> recover(SessionRef session, TerminalState state);
    QCoro::Task<> dismiss(SessionRef session, AccountCatalog catalog, TerminalState state, TradeIntent intent);
    // Reads the server's history, then clears a journal entry that it shows can never become an
    // order: a preview the server has no record of, a preview of any engine, or a request the
    // server reports final. Gives whether the entry went; a request still in flight, or a sent
    // one the server does not know, stays with a sentence. An entry nobody can read (as another
    // version may leave) goes only when the member asks (unreadableToo) and the server shows no
    // request of the account that may still reach the broker.
    QCoro::Task<bool> dismissStale(SessionRef session, AccountCatalog catalog, TerminalState state,
                                   bool unreadableToo = false);

    bool busy() const { return m_busy; }
    const QString &viewAccount() const { return m_viewAccount; }
    TradingCommandHub *commands() const { return m_commands; }
    TradingQuoteHub *quotes() const { return m_quotes; }
    FileTradeJournal &journal() const { return *m_journal; }

private:
    class BusyGuard;

    // With `keyOrder` set, the answer's text is read once more for the order of its keys.
    QCoro::Task<QJsonObject> get(SessionRef session, QString path, QMap<QString, QString> query,
                                 std::shared_ptr<JsonKeyOrder> keyOrder = nullptr);
    QCoro::Task<QuoteConnectionHandle> openQuote(SessionRef session, QString accountId, QString instrument,
                                                 QString symbol);
    QCoro::Task<QString> renewQuote(SessionRef session, QString accountId, QString instrument, QString symbol);
    QCoro::Task<std::unique_ptr<CommandConnection>> openCommand(SessionRef session, QString viewId, QString accountId);
    QCoro::Task<QString> renewCommand(SessionRef session, QString accountId);
    QCoro::Task<std::unique_ptr<QWebSocket>> openSocket(SessionRef session, QString path, QUrlQuery query,
                                                        QString accountId);
    QCoro::Task<TradeIntent> prepareNow(SessionRef session, AccountCatalog catalog, TerminalState state,
                                        OrderedJson input);
    QCoro::Task<TradeIntent> confirmNow(SessionRef session, AccountCatalog catalog, TerminalState state,
                                        TradeIntent intent);
    bool current(const SessionRef &session) const;

    const DezTransport *m_transport;
    std::unique_ptr<FileTradeJournal> m_journal;
    CurrentTest m_isCurrent;
    TerminalApiTiming m_timing;
    QPointer<TradingCommandHub> m_commands;
    QPointer<TradingQuoteHub> m_quotes;
    QString m_viewAccount;
    bool m_busy = false;
};

} // namespace dez::terminal
