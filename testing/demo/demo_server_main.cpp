// The server double in demo mode: listens on 127.0.0.1 and prints "origin <address>" once it
// does, so that scripts/run can point the program at it. With --catch-all it also listens for
// name lookups, web connections and QUIC on every address, where the tour routes whatever the
// program sends elsewhere, and prints a "stray" line for each; it ends at once when one of them
// cannot be set up, and prints a "heard" line for each chat message the program sends.
#include "testing/routes/api_routes.h"
#include "testing/routes/demo_routes.h"
#include "testing/server_double.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

void stray(const QString &line)
{
    std::printf("stray %s\n", qPrintable(line));
    std::fflush(stdout);
}

// The name asked for in a DNS query: length-prefixed labels after the 12-byte header.
QString queriedName(const QByteArray &datagram)
{
    QStringList labels;
    for (qsizetype at = 12; at < datagram.size();) {
        const int length = quint8(datagram.at(at));
        if (length == 0 || length > 63 || at + 1 + length > datagram.size())
            break;
        labels.append(QString::fromLatin1(datagram.mid(at + 1, length)));
        at += 1 + length;
    }
    return labels.join(u'.');
}

struct CatchAll {
    std::vector<std::unique_ptr<QTcpServer>> servers;
    std::vector<std::unique_ptr<QUdpSocket>> datagrams;

    // Web ports get a listener so that the stray line names them; every other destination is
    // counted by the tour from the network's own counters of refused connections and datagrams.
    bool listen()
    {
        bool complete = true;
        for (const QHostAddress &any : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6)}) {
            for (quint16 port : {quint16(80), quint16(443)}) {
                auto server = std::make_unique<QTcpServer>();
                if (!server->listen(any, port)) {
                    std::fprintf(stderr, "catch-all: cannot listen on %s port %u: %s\n", qPrintable(any.toString()), port,
                                 qPrintable(server->errorString()));
                    complete = false;
                    continue;
                }
                QTcpServer *s = server.get();
                QObject::connect(s, &QTcpServer::newConnection, s, [s] {
                    while (QTcpSocket *socket = s->nextPendingConnection()) {
                        stray(QStringLiteral("connection to %1 port %2")
                                  .arg(socket->localAddress().toString())
                                  .arg(socket->localPort()));
                        socket->abort();
                        socket->deleteLater();
                    }
                });
                servers.push_back(std::move(server));
            }
            // Name lookups, and QUIC on the web port.
            for (quint16 port : {quint16(53), quint16(443)}) {
                auto udp = std::make_unique<QUdpSocket>();
                if (!udp->bind(any, port)) {
                    std::fprintf(stderr, "catch-all: cannot bind %s port %u: %s\n", qPrintable(any.toString()), port,
                                 qPrintable(udp->errorString()));
                    complete = false;
                    continue;
                }
                QUdpSocket *u = udp.get();
                QObject::connect(u, &QUdpSocket::readyRead, u, [u, port] {
                    while (u->hasPendingDatagrams()) {
                        QByteArray datagram(qsizetype(u->pendingDatagramSize()), '\0');
                        u->readDatagram(datagram.data(), datagram.size());
                        if (port == 53)
                            stray(QStringLiteral("name lookup of %1").arg(queriedName(datagram)));
                        else
                            stray(QStringLiteral("datagram to port %1").arg(port));
                    }
                });
                datagrams.push_back(std::move(udp));
            }
        }
        return complete;
    }
};

// What the double heard the program send, for the tour to check a step's effect against.
void tellSends(dez::testing::ApiServerDouble &server)
{
    QObject::connect(&server, &dez::testing::ServerDouble::requestArrived, &server,
                     [&server](const QString &method, const QString &path) {
                         if (method != u"POST" || path != u"/api/chat")
                             return;
                         const QJsonObject body = server.requests(path).constLast().json();
                         if (body.value(u"action").toString() == u"send")
                             std::printf("heard chat message %s\n", qPrintable(body.value(u"body").toString()));
                         std::fflush(stdout);
                     });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The streaming double: the research run answers in chunks.
    dez::testing::ApiServerDouble server;
    // Listening first: the demo's data names the double's own address (its pictures, post links).
    if (!server.start()) {
        std::fprintf(stderr, "dez_demo_server: cannot listen on 127.0.0.1\n");
        return 1;
    }
    dez::testing::addDemoRoutes(server);
    CatchAll catchAll;
    if (application.arguments().contains(QStringLiteral("--catch-all"))) {
        if (!catchAll.listen())
            return 1;
        tellSends(server);
    }
    std::printf("origin %s\n", qPrintable(server.origin()));
    std::fflush(stdout);
    return application.exec();
}
