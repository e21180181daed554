// Start-up of kelvaro_dez against a bare Qt Widgets window of the same size, measured in one run:
// the time from starting the program to its first window being mapped on a private Xvfb, and the
// memory it holds three seconds later (on the sign-in page, with no saved session). Both programs
// start alternately, each in a fresh home folder. Budget: at most twice the bare window's time
// and twice its memory (medians).
//
//   start_up_bench [--runs=N]     (other arguments, such as Google Benchmark's, are ignored)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

namespace {

// Twice the bare window's first map (about 60 ms) is still below what a member notices.
constexpr double kTimeBudget = 2.0;
constexpr double kMemoryBudget = 2.0;
constexpr int kSettleMs = 3000;

struct Sample {
    double mapMs = 0;
    double mainMb = 0; // the program's own process
    double treeMb = 0; // with every process it started (a web engine's helpers, for one)
};

struct Figures {
    QString name;
    std::vector<Sample> samples;
};

// The private display: Xvfb says its number on the descriptor it is given.
class PrivateDisplay {
public:
    bool start()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return false;
        QByteArray said;
        while (!said.contains('\n') && m_server.waitForReadyRead(10000))
            said += m_server.readAllStandardOutput();
        bool ok = false;
        m_number = said.trimmed().toInt(&ok);
        return ok;
    }
    QString name() const { return QStringLiteral(":%1").arg(m_number); }
    ~PrivateDisplay()
    {
        m_server.terminate();
        m_server.waitForFinished(3000);
    }

private:
    QProcess m_server;
    int m_number = -1;
};

// The demo server double, so that the sign-in page gets its settings as from the real server.
class DemoServer {
public:
    QString start()
    {
#ifdef DEZ_DEMO_SERVER
        if (!m_folder.isValid())
            return {};
        // Its log goes to a file: a pipe nobody reads would stop it once full.
        const QString log = m_folder.filePath(QStringLiteral("demo.log"));
        m_server.setProgram(QStringLiteral(DEZ_DEMO_SERVER));
        m_server.setStandardOutputFile(log);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(5000))
            return {};
        for (int i = 0; i < 200 && m_server.state() == QProcess::Running; ++i) {
            QFile said(log);
            if (said.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : said.readAll().split('\n')) {
                    if (line.startsWith("origin "))
                        return QString::fromUtf8(line.mid(7).trimmed());
                }
            }
            QThread::msleep(50);
        }
#endif
        return {};
    }
    ~DemoServer()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            m_server.waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
};

double residentMb(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// The program and every process below it.
std::vector<pid_t> processTree(pid_t root)
{
    std::vector<std::pair<pid_t, pid_t>> parents; // (pid, parent)
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() > 1)
            parents.emplace_back(pid, pid_t(fields.at(1).toInt()));
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto &[pid, parent] : parents) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

// Waits for the first top-level window mapped on the display after the watch began.
std::optional<double> waitForMap(xcb_connection_t *connection, const QElapsedTimer &since, int timeoutMs)
{
    const int fd = xcb_get_file_descriptor(connection);
    while (since.elapsed() < timeoutMs) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY
                && !reinterpret_cast<xcb_map_notify_event_t *>(event)->override_redirect;
            free(event);
            if (mapped)
                return since.nsecsElapsed() / 1e6;
        }
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 20);
    }
    return std::nullopt;
}

void drain(xcb_connection_t *connection)
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection))
        free(event);
}

std::optional<Sample> runOnce(const QString &program, const QString &display, const QString &origin,
                              xcb_connection_t *connection)
{
    QTemporaryDir home;
    if (!home.isValid())
        return std::nullopt;
    // On a desktop the runtime folder is a memory file system (/run/user/UID), where the program's
    // single-instance lock file is synced at no cost; on this disk the sync waits for the disk.
    std::optional<QTemporaryDir> memory;
    if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        memory.emplace(QStringLiteral("/dev/shm/dez-start-up-XXXXXX"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString path = home.path();
    for (const char *folder : {"config", "data", "cache", "runtime"})
        QDir(path).mkdir(QString::fromLatin1(folder));
    const QString runtime = memory && memory->isValid() ? memory->path() : path + QStringLiteral("/runtime");
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("HOME"), path);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), path + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), path + QStringLiteral("/cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!origin.isEmpty())
        environment.insert(QStringLiteral("KELVARO_DEZ_ORIGIN"), origin);
    if (::geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    QProcess process;
    process.setProgram(program);
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Its own process group, so that its helpers end with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    drain(connection);
    QElapsedTimer clock;
    clock.start();
    process.start();
    if (!process.waitForStarted(5000))
        return std::nullopt;
    const pid_t pid = pid_t(process.processId());
    const std::optional<double> mapped = waitForMap(connection, clock, 30000);
    std::optional<Sample> sample;
    if (mapped) {
        QThread::msleep(kSettleMs);
        drain(connection);
        Sample taken;
        taken.mapMs = *mapped;
        taken.mainMb = residentMb(pid);
        for (pid_t member : processTree(pid))
            taken.treeMb += residentMb(member);
        if (process.state() == QProcess::Running)
            sample = taken;
    }
    ::kill(-pid, SIGTERM);
    if (!process.waitForFinished(5000)) {
        ::kill(-pid, SIGKILL);
        process.waitForFinished(5000);
    }
    ::kill(-pid, SIGKILL); // helpers that outlived it
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double best(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

std::vector<double> column(const Figures &figures, double Sample::*field)
{
    std::vector<double> values;
    for (const Sample &sample : figures.samples)
        values.push_back(sample.*field);
    return values;
}

void print(const Figures &figures)
{
    const auto maps = column(figures, &Sample::mapMs);
    const auto mains = column(figures, &Sample::mainMb);
    const auto trees = column(figures, &Sample::treeMb);
    std::printf("  %-14s first map %6.0f / %6.0f ms    memory %6.1f / %6.1f MB    with its helpers %6.1f / %6.1f MB\n",
                qPrintable(figures.name), best(maps), median(maps), best(mains), median(mains), best(trees),
                median(trees));
}

// Without a session bus the secure store cannot answer: start again inside a private one with an
// unlocked keyring, as on a desktop.
void enterSessionBus(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") || qEnvironmentVariableIsSet("DEZ_START_UP_BUS"))
        return;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        return;
    qputenv("DEZ_START_UP_BUS", "1");
    std::vector<char *> arguments{const_cast<char *>("dbus-run-session"), const_cast<char *>("--"),
                                  const_cast<char *>("sh"), const_cast<char *>("-c"),
                                  const_cast<char *>("eval \"$(printf '\\n' | gnome-keyring-daemon --unlock "
                                                     "--components=secrets)\" >/dev/null; exec \"$0\" \"$@\"")};
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execvp("dbus-run-session", arguments.data());
}

} // namespace

int main(int argc, char **argv)
{
    enterSessionBus(argc, argv);
    QCoreApplication application(argc, argv);
    int runs = 5;
    for (const QString &argument : application.arguments().mid(1)) {
        if (argument.startsWith(QStringLiteral("--runs=")))
            runs = std::max(1, argument.mid(7).toInt());
    }

    PrivateDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "start_up_bench: Xvfb did not start\n");
        return 2;
    }
    const QByteArray displayName = display.name().toLatin1();
    xcb_connection_t *connection = xcb_connect(displayName.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "start_up_bench: cannot reach the display %s\n", displayName.constData());
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    DemoServer demo;
    const QString origin = demo.start();

    Figures bare{QStringLiteral("bare window"), {}};
    Figures dez{QStringLiteral("kelvaro_dez"), {}};
    for (int i = 0; i < runs; ++i) {
        for (Figures *figures : {&bare, &dez}) {
            const QString program = figures == &bare ? QStringLiteral(DEZ_BARE_WINDOW) : QStringLiteral(DEZ_PROGRAM);
            if (const auto sample = runOnce(program, display.name(), origin, connection)) {
                figures->samples.push_back(*sample);
            } else {
                std::fprintf(stderr, "start_up_bench: %s showed no window or did not last\n", qPrintable(figures->name));
                return 2;
            }
        }
    }
    xcb_disconnect(connection);

    std::printf("start-up under Xvfb, %d runs each (best / median)%s\n", runs,
                origin.isEmpty() ? "" : ", sign-in settings from the demo server");
    print(bare);
    print(dez);
    const double timeRatio = median(column(dez, &Sample::mapMs)) / median(column(bare, &Sample::mapMs));
    const double memoryRatio = median(column(dez, &Sample::treeMb)) / median(column(bare, &Sample::treeMb));
    std::printf("  median ratio   first map %.2fx (budget %.0fx)    memory with helpers %.2fx (budget %.0fx)\n",
                timeRatio, kTimeBudget, memoryRatio, kMemoryBudget);
    const bool within = timeRatio <= kTimeBudget && memoryRatio <= kMemoryBudget;
    if (!within)
        std::printf("  over budget\n");
    return within ? 0 : 1;
}
