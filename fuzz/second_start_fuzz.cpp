// What a later start hands the running program over its local socket: the framed list of its
// arguments, then the deep links among them. Each input is one connection of a later start to a
// running instance in a folder of this program's own.
#include "fuzz/fuzz_input.h"
#include "platform/deep_links.h"
#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>

using namespace dez;

namespace {
SingleInstance *g_running = nullptr;
QString g_path;
bool g_received = false;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    static QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString name = QStringLiteral("kelvaro-dez-fuzz-%1").arg(QCoreApplication::applicationPid());
    g_running = new SingleInstance(name, QCoreApplication::instance());
    if (g_running->handOver({}) || !g_running->listening())
        fuzz::broken("the running instance does not listen");
    g_path = userSocketPath(name);
    QObject::connect(g_running, &SingleInstance::startReceived, [](const QStringList &arguments) {
        g_received = true;
        DeepLinks::instance().deliver(arguments);
        (void)DeepLinks::instance().take();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    g_received = false;
    QLocalSocket socket;
    socket.connectToServer(g_path);
    if (!socket.waitForConnected(1000))
        fuzz::broken("the running instance took no connection");
    socket.write(fuzz::bytes(data, size));
    socket.flush();
    // The running side answers or refuses at once when the bytes are in; otherwise it waits for
    // more, which this sender never writes.
    QDeadlineTimer deadline(20);
    while (!g_received && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        socket.waitForReadyRead(1);
    }
    socket.abort();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return 0;
}
