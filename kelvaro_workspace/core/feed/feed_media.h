#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace dez {

class DezStore;

// One stored photo or video of the feed, as the server describes it.
struct FeedMedia {
    QString kind; // "image" or "video"
    QString key;  // the server's storage key; never empty
    QString mime;
    qint64 bytes = 0;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<qint64> durationMs;
    bool thumb = false; // the server holds a preview picture (a video's poster)

    // None for anything but a map of kind "image" or "video" with a key.
    static std::optional<FeedMedia> of(const QJsonValue &value);
    // The accepted items of a list, in order; empty for anything but a list.
    static QList<FeedMedia> listOf(const QJsonValue &value);
    // Minutes and two-digit seconds ("1:05", "62:05"); empty without a duration.
    QString length() const;
    friend bool operator==(const FeedMedia &, const FeedMedia &) = default;
};

// The media pass and the upload limits of one workspace store: the pass authorises the view
// addresses of stored media and is renewed five minutes before it runs out. One book per store,
// living as long as the store; an answer that arrives after the store's member changed is dropped.
class FeedMediaBook : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMarginMs = 300000;

    // The store's book, made at first use; when the store's owner changed, the book forgets its
    // pass and its limits (without telling its watchers).
    static FeedMediaBook *of(DezStore *store);
    // The clock of every book (epoch milliseconds); none restores the system clock.
    static void setNow(std::function<qint64()> now);
    static qint64 now();

    // Takes the "media" map of a feed answer; a map without a pass changes nothing.
    void learn(const QJsonObject &answer);
    // A pass that lasts more than five minutes from now.
    bool ready() const;
    // Ends when the book is ready or a pass read ended; never fails. Callers at the same time
    // share one read.
    QCoro::Task<> ensure();
    // The view address of the media; none without a pass. Never logged: it carries the pass.
    std::optional<QUrl> uri(const FeedMedia &media, bool thumb = false) const;

    const QString &pass() const { return m_pass; }
    qint64 passExpiresAt() const { return m_expiresAt; }
    const QJsonObject &mediaMap() const { return m_media; }

    qint64 photos() const { return limit(QStringLiteral("photos"), 4); }
    qint64 imageBytes() const { return limit(QStringLiteral("imageBytes"), 8388608); }
    qint64 videoMs() const { return limit(QStringLiteral("videoMs"), 300000); }
    qint64 storyVideoMs() const { return limit(QStringLiteral("storyVideoMs"), 60000); }
    qint64 videoBytes() const { return limit(QStringLiteral("videoBytes"), 104857600); }
    qint64 storyVideoBytes() const { return limit(QStringLiteral("storyVideoBytes"), 41943040); }
    // A limit of the media map truncated to an integer, zero or below included; the fallback when
    // it is missing or not a number.
    qint64 limit(const QString &key, qint64 fallback) const;

Q_SIGNALS:
    // The pass changed.
    void changed();

private:
    explicit FeedMediaBook(DezStore *store);
    static QCoro::Task<> readPass(QPointer<FeedMediaBook> self, quint64 read);

    QPointer<DezStore> m_store;
    QString m_owner;
    QString m_pass;
    qint64 m_expiresAt = 0;
    SharedTask<void> m_pending;
    quint64 m_reads = 0;
    QJsonObject m_media;
};

} // namespace dez
