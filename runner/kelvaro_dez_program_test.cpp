// The program itself, on a real X server (Xvfb) and a private session bus whose tray host is
// played by this test.
#include "platform/quit_message.h"
#include "platform/single_instance.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using dez::testing::spinUntil;

namespace {

// The desktop's tray host as the program sees it on the session bus.
class TrayWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }
    QStringList owners;

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        m_items.append(service);
        owners.append(message.service());
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QStringList m_items;
};

QString program()
{
    return QStringLiteral(KELVARO_DEZ_PROGRAM);
}

} // namespace

class KelvaroDezProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs an X server and a session bus (ctest starts both)");
        QVERIFY(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &m_watcher,
                                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties
                                       | QDBusConnection::ExportAllSignals));
        QVERIFY(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    }

    void secondStartIsHandedOverAndQuitEndsTheFirst()
    {
        QProcess first;
        first.setProcessEnvironment(environment());
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(program(), {QStringLiteral("--first")});
        QVERIFY(first.waitForStarted());
        const QString quitSocket = dez::userSocketPath(dez::QuitMessage::kName);
        QVERIFY(spinUntil([&] { return QFileInfo::exists(quitSocket) && !m_watcher.owners.isEmpty(); }, 120000));
        const QString trayOwner = m_watcher.owners.last();
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QVERIFY(bus->isServiceRegistered(trayOwner));

        QProcess second;
        second.setProcessEnvironment(environment());
        second.start(program(), {QStringLiteral("zuzovizize://open"), QStringLiteral("ünï")});
        QVERIFY(ended(second));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);
        QCOMPARE(m_watcher.owners.size(), 1); // the second start never made a tray icon

        QVERIFY(dez::QuitMessage::send());
        QVERIFY(ended(first));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QVERIFY(spinUntil([&] { return !bus->isServiceRegistered(trayOwner); }, 120000));
    }

    void startAfterAnEndedRunListensAgain()
    {
        // The socket files of the ended run are still there; a new start must take them over.
        QProcess run;
        QVERIFY(startUntilUp(run));
        QVERIFY(dez::QuitMessage::send());
        QVERIFY(ended(run));
        QCOMPARE(run.exitCode(), 0);
    }

    // The sign-in page needs neither the browser engine nor OpenGL: both are loaded only when a
    // security challenge's web view first starts, so the first window never waits for them.
    void firstWindowComesWithoutTheBrowserEngineOrTheGraphicsDriver()
    {
        QProcess run;
        QVERIFY(startUntilUp(run));
        QFile maps(QStringLiteral("/proc/%1/maps").arg(run.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QStringList loaded;
        for (const QByteArray &line : maps.readAll().split('\n')) {
            if (line.contains("/dri/") || line.contains("_mesa.so") || line.contains("libQt6WebEngineCore"))
                loaded.append(QString::fromUtf8(line.mid(line.indexOf('/'))));
        }
        loaded.removeDuplicates();
        run.kill(); // how it ends is another test's matter
        QVERIFY(ended(run));
        QCOMPARE(loaded, QStringList());
    }

private:
    // The loop keeps turning while a program ends, so the tray host stays there to answer it; the
    // limit only ends a wait on a program that never would.
    static bool ended(QProcess &run)
    {
        return spinUntil([&] { return run.state() == QProcess::NotRunning; }, 120000);
    }

    // Starts the program with no arguments; true once it runs with its tray icon.
    bool startUntilUp(QProcess &run)
    {
        run.setProcessEnvironment(environment());
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(program(), {});
        if (!run.waitForStarted())
            return false;
        const qsizetype icons = m_watcher.owners.size();
        return spinUntil([&] { return m_watcher.owners.size() > icons; }, 120000);
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("KELVARO_DEZ_ORIGIN"));
        return env;
    }

    QTemporaryDir m_runtime;
    TrayWatcher m_watcher;
};

DEZ_TEST_GUILESS_MAIN(KelvaroDezProgramTest)
#include "kelvaro_dez_program_test.moc"
