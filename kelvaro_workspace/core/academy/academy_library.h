#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace dez {

class DezApi;

// One academy item: a book read as page pictures, or a video. Only `from` makes one.
struct AcademyBook {
    QString id;
    QString title;
    QString description;
    QString media;
    qint64 pages = 0; // a book's page count, or a video's length in seconds
    bool video = false;
    qint64 width = 0;
    qint64 height = 0;
    qint64 page = 0; // the place the server last saved
    qint64 readAt = 0;
    bool draft = false;

    static std::optional<AcademyBook> from(const QJsonValue &value);
};

// The integer rule of the academy answers: whole numbers as they are, other numbers rounded half
// away from zero, anything else, and any number outside the 64-bit range, nothing.
std::optional<qint64> academyInteger(const QJsonValue &value);

// The academy items of one shelf with their media pass and the member's places, which it sends
// to the server in batches. Notifies `changed` whenever items, error, loading or places change.
class AcademyLibrary : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFreshMs = 300000;
    static constexpr int kFlushDelayMs = 4000;

    explicit AcademyLibrary(DezApi *api, int flushDelayMs = kFlushDelayMs, QObject *parent = nullptr);
    ~AcademyLibrary() override;

    QCoro::Task<> load();

    const std::optional<QList<AcademyBook>> &books() const { return m_books; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    bool notOpen() const { return m_notOpen; }
    bool disposed() const { return m_disposed; }

    // Measured on the workspace's server-corrected clock, the clock the server's expiry is on.
    bool passFresh() const;
    QCoro::Task<bool> renewPass(bool force = false);

    // Media addresses carry the pass: they are handed to loaders and never written to a log.
    QUrl pageUri(const AcademyBook &book, qint64 page) const;
    QUrl coverUri(const AcademyBook &book) const;
    QUrl videoUri(const AcademyBook &book) const;

    qint64 placeOf(const AcademyBook &book) const;
    std::optional<AcademyBook> current() const;
    void turned(const AcademyBook &book, qint64 page);
    QCoro::Task<> flush();
    void dispose();

Q_SIGNALS:
    void changed();

private:
    struct Place {
        qint64 at = 0;
        qint64 page = 0;
    };
    using Sent = QList<QPair<QString, qint64>>;

    bool takePass(const QJsonValue &media);
    QUrl mediaUri(const AcademyBook &book, const QString &file) const;
    QCoro::Task<> renewal();
    Sent pendingNow() const;
    static QCoro::Task<> send(QPointer<AcademyLibrary> self, QPointer<DezApi> api, Sent sent);

    QPointer<DezApi> m_api;
    std::optional<QList<AcademyBook>> m_books;
    std::optional<QString> m_error;
    bool m_loading = false;
    bool m_notOpen = false;
    std::optional<QString> m_pass;
    qint64 m_passExpiry = 0;
    qint64 m_generation = 0;
    bool m_disposed = false;
    QHash<QString, Place> m_places;
    QList<QString> m_pendingOrder;
    QHash<QString, qint64> m_pending;
    QTimer m_flushTimer;
    SharedTask<void> m_send;
    SharedTask<void> m_renewal;
};

} // namespace dez
