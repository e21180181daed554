// The server double in demo mode: listens on 127.0.0.1 and prints "origin <address>" once it
// does, so that scripts/run can point the program at it. With --catch-all it also listens for
// name lookups and web connections on every address, where the tour routes whatever the program
// sends elsewhere, and prints a "stray" line for each.
#include "testing/routes/api_routes.h"
#include "testing/routes/demo_routes.h"
#include "testing/server_double.h"

#include <QCoreApplication>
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
    std::vector<std::unique_ptr<QUdpSocket>> lookups;

    void listen()
    {
        for (const QHostAddress &any : {QHostAddress(QHostAddress::AnyIPv4), QHostAddress(QHostAddress::AnyIPv6)}) {
            for (quint16 port : {quint16(80), quint16(443)}) {
                auto server = std::make_unique<QTcpServer>();
                if (!server->listen(any, port))
                    continue;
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
            auto udp = std::make_unique<QUdpSocket>();
            if (!udp->bind(any, 53))
                continue;
            QUdpSocket *u = udp.get();
            QObject::connect(u, &QUdpSocket::readyRead, u, [u] {
                while (u->hasPendingDatagrams()) {
                    QByteArray datagram(qsizetype(u->pendingDatagramSize()), '\0');
                    u->readDatagram(datagram.data(), datagram.size());
                    stray(QStringLiteral("name lookup of %1").arg(queriedName(datagram)));
                }
            });
            lookups.push_back(std::move(udp));
        }
    }
};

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
    if (application.arguments().contains(QStringLiteral("--catch-all")))
        catchAll.listen();
    std::printf("origin %s\n", qPrintable(server.origin()));
    std::fflush(stdout);
    return application.exec();
}
