// The program itself, on a real X server (Xvfb) and a private session bus whose tray host is
// played by this test.
#include "platform/quit_message.h"
#include "platform/single_instance.h"
#include "testing/routes/auth_routes.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <optional>

#include <poll.h>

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

// The X server as a member's keyboard meets the program: the desktop gives the window the
// keyboard, the member types, and the clipboard tells what landed where.
class Keyboard {
public:
    Keyboard()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        const Window root = DefaultRootWindow(m_display);
        XSelectInput(m_display, root, SubstructureNotifyMask);
        m_own = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_paste = XInternAtom(m_display, "DEZ_TEST_PASTE", False);
        XFlush(m_display);
    }
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool open() const { return m_display != nullptr; }

    // Waits for the first window of that name to be mapped.
    Window mapped(const char *name, int limitMs)
    {
        Window found = 0;
        next([&](const XEvent &event) {
            if (event.type != MapNotify)
                return false;
            char *title = nullptr;
            if (XFetchName(m_display, event.xmap.window, &title) && title) {
                if (qstrcmp(title, name) == 0)
                    found = event.xmap.window;
                XFree(title);
            }
            return found != 0;
        }, limitMs);
        return found;
    }
    // Gives the window the keyboard, as a desktop does.
    void focus(Window window)
    {
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XFlush(m_display);
    }

    void type(const QString &text)
    {
        for (QChar c : text)
            tap(c.unicode());
    }
    void control(KeySym key)
    {
        const KeyCode ctrl = XKeysymToKeycode(m_display, XK_Control_L);
        XTestFakeKeyEvent(m_display, ctrl, True, CurrentTime);
        tap(key);
        XTestFakeKeyEvent(m_display, ctrl, False, CurrentTime);
        XFlush(m_display);
    }

    // Copies what has the program's keyboard (select all, copy) and reads it back; none when
    // nothing took the copy.
    std::optional<QString> copied(int limitMs)
    {
        // The clipboard is ours first: the program's copy takes it away, which we hear.
        XSetSelectionOwner(m_display, m_clipboard, m_own, CurrentTime);
        XSync(m_display, False);
        control(XK_a);
        control(XK_c);
        if (!next([&](const XEvent &e) { return e.type == SelectionClear && e.xselectionclear.window == m_own; }, limitMs))
            return std::nullopt;
        XConvertSelection(m_display, m_clipboard, m_utf8, m_paste, m_own, CurrentTime);
        XFlush(m_display);
        bool converted = false;
        if (!next([&](const XEvent &e) {
                if (e.type != SelectionNotify)
                    return false;
                converted = e.xselection.property != None;
                return true;
            }, limitMs)
            || !converted)
            return std::nullopt;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(m_display, m_own, m_paste, 0, 65536, True, AnyPropertyType, &type, &format, &items, &after,
                           &data);
        const QString text = data ? QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(items)) : QString();
        if (data)
            XFree(data);
        return text;
    }

private:
    void tap(unsigned long keysym)
    {
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (code == 0)
            return;
        // A symbol on the key's second level (an '@') needs Shift held.
        const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym;
        const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
        XFlush(m_display);
    }
    // Reads the X server's events until one is the one looked for; false once the limit passed.
    bool next(const std::function<bool(const XEvent &)> &wanted, int limitMs)
    {
        QDeadlineTimer deadline(limitMs);
        while (true) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (wanted(event))
                    return true;
            }
            const qint64 left = deadline.remainingTime();
            if (left == 0)
                return false;
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&connection, 1, int(left));
        }
    }

    Display *m_display = nullptr;
    Window m_own = 0;
    Atom m_clipboard = None;
    Atom m_utf8 = None;
    Atom m_paste = None;
};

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

    // A member types the e-mail as soon as the sign-in page shows, without a click or Tab first:
    // it lands in the e-mail field. The page asks for the sign-in settings once it is shown, which
    // is when the desktop here gives the window the keyboard.
    void theSignInPageTakesTypingAtOnce()
    {
        dez::testing::ServerDouble server;
        QVERIFY(server.start());
        dez::testing::AuthRoutes auth(server);
        Keyboard keyboard;
        QVERIFY(keyboard.open());
        QProcess run;
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("KELVARO_DEZ_ORIGIN"), server.origin());
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(program(), {});
        QVERIFY(run.waitForStarted());
        const Window window = keyboard.mapped("Kelvaro Dez", 120000);
        QVERIFY(window);
        const QString settings = QStringLiteral("/api/mobile/auth-settings");
        QVERIFY(spinUntil([&] { return server.count(QStringLiteral("GET"), settings) > 0; }, 120000));
        keyboard.focus(window);
        const QString email = QStringLiteral("member@kelvaro.test");
        keyboard.type(email);
        const std::optional<QString> field = keyboard.copied(30000);
        run.kill(); // how it ends is another test's matter
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(field.value_or(QStringLiteral("(no field took the copy)")), email);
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
// Xlib's macros would rename the meta-object code's types.
#undef Bool
#undef Status
#undef None
#include "kelvaro_dez_program_test.moc"
