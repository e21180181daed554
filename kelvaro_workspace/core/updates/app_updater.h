#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QTimer;

namespace dez {

class UpdateClient;

enum class UpdateStatus { idle, checking, current, available, offline, downloading, verifying, ready, error };
QString updateStatusText(UpdateStatus status);

// What the platform says about the installed application.
struct InstalledRelease {
    QString version;
    std::optional<QString> build;
};

// The application's version as "1.2.3+45": the version text and its build number.
InstalledRelease platformInstalledRelease();

struct AppUpdaterOptions {
    std::function<InstalledRelease()> installedRelease = platformInstalledRelease;
    // Opens an address with the operating system (the URL launcher); false when it could not.
    std::function<bool(const QUrl &)> launcher;
    int checkIntervalMs = 900000; // the periodic check
    int feedLimitMs = 12000;      // the whole feed answer
    int headLimitMs = 20000;      // the installer's response head
    int chunkGapMs = 30000;       // between two chunks of the installer
};

// Keeps the application current through the signed release feed of the Dez server: checks it at
// start, on resume and every 900 seconds, keeps the last verified feed on disk, and downloads the
// pending installer, verified by size and SHA-256 before it is ever opened.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    explicit AppUpdater(AppUpdaterOptions options = {}, QObject *parent = nullptr);
    ~AppUpdater() override;

    // The folder "updates" in the application-support folder, created with its parents.
    static QString updatesDirectory();

    const QString &version() const { return m_version; }
    const QString &platform() const { return m_platform; }
    const QString &message() const { return m_message; }
    UpdateStatus status() const { return m_status; }
    qint64 build() const { return m_build; }
    qint64 received() const { return m_received; }
    qint64 revision() const { return m_revision; }
    const std::optional<QJsonObject> &pending() const { return m_pending; }
    // The verified installer file of the pending release; empty when there is none.
    const QString &installer() const { return m_installer; }
    const std::optional<QDateTime> &lastCheck() const { return m_lastCheck; }
    bool disposed() const { return m_disposed; }
    bool busy() const { return m_busy; }
    // The download's share of the pending release's size; none without a pending size.
    std::optional<double> progress() const;
    bool downloadRunning() const
    {
        return m_status == UpdateStatus::downloading || m_status == UpdateStatus::verifying;
    }

    // Restores the saved feed, checks, then checks every 900 seconds. Never fails.
    QCoro::Task<> start();
    // Never fails: every failure ends in "offline".
    QCoro::Task<> check(bool force = false);
    // Gives the path of the verified installer.
    QCoro::Task<QString> download();
    // Checks the installer again and gives its file address.
    QCoro::Task<QUrl> verifiedInstallerUri();

    // Asks the URL launcher to open the address; false when it could not.
    bool launch(const QUrl &url) const;
    // Tells the member that the update could not be opened, with the download page as way out.
    void reportOpenFailure();
    static QString openFailureSentence();

    void dispose();

Q_SIGNALS:
    void changed();

private:
    void notify();
    static qint64 savedRevisionFloor();
    static void saveRevisionFloor(qint64 revision);
    void restoreSaved();
    void saveEnvelope(const QJsonObject &envelope);
    void periodicCheck();

    AppUpdaterOptions m_options;
    UpdateClient *m_client;
    QString m_version;
    QString m_platform;
    QString m_message;
    UpdateStatus m_status = UpdateStatus::idle;
    qint64 m_build = 0;
    qint64 m_received = 0;
    qint64 m_revision = 0;
    qint64 m_revisionFloor = 0; // as kept on disk

    std::optional<QJsonObject> m_pending;
    QString m_installer;
    std::optional<QDateTime> m_lastCheck;
    bool m_disposed = false;
    bool m_busy = false;
    QTimer *m_timer = nullptr;
};

// Downloads when needed, checks the installer again and opens it; a failure lands in the
// updater's message.
QCoro::Task<> openAppUpdate(AppUpdater *updater);

} // namespace dez
