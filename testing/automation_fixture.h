#pragma once

// One signed-in member of the server double with account "acc-1" ready for the automation and bot
// suite clients: its Tressane settings, a flat book, its shared engine and the two device journals
// in a temporary folder.

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/accounts/dez_account_api.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/bot_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QNetworkReply>

#include <functional>
#include <memory>

namespace dez::testing {

struct AutomationFixture {
    static inline const QString kAccount = QStringLiteral("acc-1");

    FakeClock clock;
    TempFolders folders;
    ServerDouble server;
    bool started = false;
    std::unique_ptr<AccountRoutes> accounts;
    std::unique_ptr<DocumentRoutes> documents;
    std::unique_ptr<TressaneRoutes> tressane;
    std::unique_ptr<BotRoutes> bots;
    NetworkHttpClient net;
    DezTransport transport{net};
    FileTressaneJournal activation{FileTressaneJournal::kActivationFile};
    FileTressaneJournal signalTest{FileTressaneJournal::kSignalTestFile};
    bool sessionCurrent = true;
    std::shared_ptr<const AuthSession> session;
    AccountCatalog catalog;
    std::unique_ptr<DezTressaneControlApi> control;

    // tressaneSelected: the shared engine runs Tressane; else the manual connector. The book is
    // quoted on `symbol`, the saved Tressane symbol when empty.
    explicit AutomationFixture(bool tressaneSelected = true, const QString &symbol = {})
    {
        DezClock::reset();
        started = server.start();
        DezOrigin::set(server.origin());
        accounts = std::make_unique<AccountRoutes>(server, QStringLiteral("member-1"));
        accounts->addAccount(kAccount, QStringLiteral("5001"), QStringLiteral("Kel-Live"));
        documents = std::make_unique<DocumentRoutes>(server);
        documents->set(QStringLiteral("preferences"), 4, TressaneRoutes::savedStrategy());
        tressane = std::make_unique<TressaneRoutes>(server, *accounts, *documents);
        tressane->addSettings(kAccount);
        tressane->addBook(kAccount, tressaneSelected, symbol);
        bots = std::make_unique<BotRoutes>(server, *accounts);
        control = std::make_unique<DezTressaneControlApi>(transport, currency(), activation, signalTest);
        session = std::make_shared<const AuthSession>(
            AuthSession{SessionCredential{SessionCredential::kSecureName, QStringLiteral("tok")},
                        AuthIdentity{QStringLiteral("member-1"), QStringLiteral("dara@example.com"), QString()},
                        clock.now().addDays(1)});
        accounts->sessionCookie = session->credential.header().toLatin1();
        catalog = runTask(DezAccountApi(transport).accounts(session));
        server.clearLog();
    }
    ~AutomationFixture()
    {
        // A page's read can still be in flight; ending it here, while the clients it runs on
        // still live, keeps it from resuming inside a client already gone.
        for (QNetworkReply *reply : net.findChildren<QNetworkReply *>())
            reply->abort();
        QCoreApplication::sendPostedEvents(); // the reply's end reaches its reader by a posted call
        DezClock::reset();
    }

    SessionCurrency currency()
    {
        return [this](const std::shared_ptr<const AuthSession> &s) { return sessionCurrent && s == session; };
    }
    DezAccountRef account() const { return catalog.accounts.first(); }
    QString memberId() const { return session->identity.id; }

    // Edits the stored Tressane answer and the stored book of the account.
    void editAnswer(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject answer = accounts->tressane.value(kAccount);
        edit(answer);
        accounts->tressane.insert(kAccount, answer);
    }
    void editBook(const std::function<void(QJsonObject &)> &edit)
    {
        QJsonObject book = tressane->books.value(kAccount);
        edit(book);
        tressane->books.insert(kAccount, book);
    }
    int posts(const QString &path = QStringLiteral("/api/tressane")) const { return server.count(QStringLiteral("POST"), path); }
    QList<QJsonObject> bodies(const QString &path = QStringLiteral("/api/tressane")) const
    {
        QList<QJsonObject> out;
        for (const LoggedRequest &request : server.requests(path)) {
            if (request.method == u"POST")
                out.append(request.json());
        }
        return out;
    }
};

// The sentence and code of the AuthFailure a task ends with; empty when it ends well.
struct Refused {
    QString sentence;
    QString code;
};

template<typename T>
Refused refusedBy(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
    } catch (const AuthFailure &e) {
        return Refused{e.sentence(), e.code()};
    }
    return {};
}

} // namespace dez::testing
