/*
 * Tests the single-instance hand-over and the quit message over real local sockets in a fresh
 * runtime folder per test. The listener lives on the test's thread and needs its event loop, while
 * the sending side blocks, so senders run on a second thread through onOtherThread. Signal spies
 * then show whether a start or a quit was accepted.
 */
#include "platform/quit_message.h"
#include "platform/single_instance.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace dez;
using dez::testing::spinUntil;

namespace {
// Runs a blocking call on a thread of its own while this thread keeps serving its sockets.
template<typename Call>
bool onOtherThread(Call call)
{
    // -1 stands for a call that has not returned, 0 and 1 for its result. The atomic is written by
    // the worker and polled here while events are served; a plain join would block the listener
    // that the worker is waiting for.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = call() ? 1 : 0; });
    spinUntil([&] { return result.load() != -1; }, 10000);
    worker.join();
    return result.load() == 1;
}

// A socket file with nobody behind it, as a crashed run leaves it.
void leaveStaleSocket(const QString &path)
{
    // bind creates the socket file, and closing the descriptor does not remove it. As listen is
    // never called, a later connection is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The address was zeroed, so the copied path stays terminated as long as it is shorter than
    // sun_path.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));
}
} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Each test gets its own runtime folder, so no running program is disturbed.
        m_runtime = std::make_unique<QTemporaryDir>();
        // userSocketFolder falls back to the temporary folder unless the runtime folder is closed
        // to others, and the tests would then leave their own folder.
        QVERIFY(QFile::setPermissions(m_runtime->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
    }
    void cleanup() { m_runtime.reset(); }

    void socketFolderIsPrivate()
    {
        const QString folder = userSocketFolder();
        QVERIFY(folder.startsWith(m_runtime->path()));
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0700u);
        QCOMPARE(userSocketPath(QStringLiteral("x")), folder + QStringLiteral("/x"));
    }

    void folderOpenToOthersIsNotUsed()
    {
        const QString folder = userSocketFolder();
        // The folder now exists with mode 0777, so the next call finds rights for others and
        // returns an empty path. handOver then returns false without creating a server.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        QVERIFY(userSocketFolder().isEmpty());
        SingleInstance instance(QStringLiteral("open"));
        QVERIFY(!instance.handOver({}));
        QVERIFY(!instance.listening());
        QVERIFY(!QuitMessage::send(QStringLiteral("open-quit"), 200));
    }

    void laterStartIsHandedOver()
    {
        SingleInstance first(QStringLiteral("dez"));
        QVERIFY(!first.handOver({QStringLiteral("first")}));
        QVERIFY(first.listening());
        QSignalSpy starts(&first, &SingleInstance::startReceived);

        // A link, an empty argument and non-ASCII text have to survive the JSON frame in number
        // and order.
        const QStringList arguments{QStringLiteral("zuzovizize://pay?ref=1"), QString(), QStringLiteral("ünï ✓")};
        const bool handed = onOtherThread([&] {
            // Built on the worker thread, where its blocking socket calls run.
            SingleInstance second(QStringLiteral("dez"));
            const bool taken = second.handOver(arguments);
            return taken && !second.listening();
        });
        QVERIFY(handed);
        QVERIFY(spinUntil([&] { return starts.count() == 1; }));
        QCOMPARE(starts.at(0).at(0).toStringList(), arguments);
    }

    void staleSocketIsReplaced()
    {
        leaveStaleSocket(userSocketPath(QStringLiteral("dez")));
        SingleInstance instance(QStringLiteral("dez"));
        // False means that nobody took the start, so this instance replaces the dead file and
        // listens.
        QVERIFY(!instance.handOver({}));
        QVERIFY(instance.listening());
    }

    void brokenStartIsDropped()
    {
        SingleInstance first(QStringLiteral("dez"));
        QVERIFY(!first.handOver({}));
        QSignalSpy starts(&first, &SingleInstance::startReceived);
        const QString path = userSocketPath(QStringLiteral("dez"));
        const bool written = onOtherThread([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(1000))
                return false;
            // The magic is right, but the length reads as 4294967295, far above the limit of
            // 1048576, so the frame is refused on its header.
            socket.write(QByteArrayLiteral("KDZ1\xff\xff\xff\xffjunk"));
            socket.waitForBytesWritten(1000);
            // A refused sender gets no bytes back; an answer would make this false.
            return !socket.waitForReadyRead(1000) || socket.readAll().isEmpty();
        });
        QVERIFY(written);
        // Serves events that are still queued, so a wrongly accepted start would be counted.
        QCoreApplication::processEvents();
        QCOMPARE(starts.count(), 0);
    }

    void quitMessageArrives()
    {
        QuitMessage listener(QStringLiteral("Quit.Test.v1"));
        QVERIFY(listener.listen());
        QSignalSpy received(&listener, &QuitMessage::received);
        QVERIFY(onOtherThread([] { return QuitMessage::send(QStringLiteral("Quit.Test.v1")); }));
        QVERIFY(spinUntil([&] { return received.count() == 1; }));
    }

    void otherTextIsNotAQuit()
    {
        QuitMessage listener(QStringLiteral("Quit.Test.v1"));
        QVERIFY(listener.listen());
        QSignalSpy received(&listener, &QuitMessage::received);
        const QString path = userSocketPath(QStringLiteral("Quit.Test.v1"));
        onOtherThread([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            socket.waitForConnected(1000);
            // As long as the expected line, 13 bytes, so the listener compares it at once instead
            // of waiting for more.
            socket.write(QByteArrayLiteral("Quit.Test.v2\n"));
            socket.waitForBytesWritten(1000);
            socket.waitForDisconnected(1000);
            return true;
        });
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 0);
    }

    void quitWithNobodyListening()
    {
        // No server has made this socket, so the connection fails and send reports false.
        QVERIFY(!QuitMessage::send(QStringLiteral("Quit.Nobody.v1"), 300));
    }

private:
    std::unique_ptr<QTemporaryDir> m_runtime;
};

DEZ_TEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
