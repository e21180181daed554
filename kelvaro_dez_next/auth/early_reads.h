#pragma once

#include "kelvaro_dez_next/auth/session_credential.h"
#include "kelvaro_workspace/core/server/http_client.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class EarlyReadEntry;

// Raised by a lent client after it was closed.
class ClientClosedError : public HttpError {
public:
    explicit ClientClosedError(QUrl url);
    const QUrl &url() const { return m_url; }

private:
    QUrl m_url;
};

struct EarlyReadsLimits {
    int lifetimeMs = 12000;    // how long an arrived answer is kept
    int readTimeoutMs = 20000; // to the headers, between two chunks of the body, and for the whole body
};

// The run's HTTP client under both request gates. While a session is checked it starts the first
// reads of the signed-in screens; each answer is kept a short while and handed once to the first
// request that is exactly the same read. Every other request goes straight to the network.
class EarlyReads : public QObject, public HttpClient {
    Q_OBJECT
public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

    using Limits = EarlyReadsLimits;
    static constexpr qint64 kMaxKeptBytes = 1048576;

    // The inner client is the run's one network client and must outlive this object. Loans send
    // through clients of their own, made by the factory (a new network client when none is given).
    explicit EarlyReads(HttpClient &inner, Limits limits = Limits(), ClientFactory loanClients = {},
                        QObject *parent = nullptr);
    ~EarlyReads() override;

    // Starts the reads of these paths for the credential and returns at once. A read already
    // pending or kept for the same cookie and URL is not started again.
    void ask(const SessionCredential &credential, const QStringList &paths);
    // The kept answer for exactly this request, once; waits for a read still pending.
    QCoro::Task<std::optional<HttpResponse>> take(HttpRequest request);
    // A kept answer when there is one, else the inner client's.
    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    // Drops everything kept and pending; reads in flight finish but are not kept.
    void forget();
    void close() override;
    // A client for the hosted workspace: it takes kept answers first and otherwise sends
    // through a client of its own.
    std::unique_ptr<HttpClient> lend();

private:
    using EntryPtr = std::shared_ptr<EarlyReadEntry>;

    static QCoro::Task<> read(QPointer<EarlyReads> self, HttpClient *inner, HttpRequest request, QString key,
                              EntryPtr entry);
    void settle(const QString &key, const EntryPtr &entry);
    bool expired(const EarlyReadEntry &entry) const;

    HttpClient *m_inner;
    Limits m_limits;
    ClientFactory m_loanClients;
    QHash<QString, EntryPtr> m_entries;
    bool m_closed = false;
    quint64 m_generation = 0;
};

} // namespace dez
