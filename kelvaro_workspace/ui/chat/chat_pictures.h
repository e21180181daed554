#pragma once

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

namespace dez {

class HttpClient;

// The members' pictures of the chat views, fetched once from the Dez server (without the session
// cookie: they are public), decoded in a worker and kept for the run. A picture that could not be
// had is asked for again only a minute later.
class ChatPictures : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMostBytes = 2 * 1024 * 1024;
    static constexpr int kMostKept = 128;
    // The decoded pictures kept, in bytes: twice what 128 avatars of the largest size take.
    static constexpr qint64 kMostKeptBytes = 64 * 1024 * 1024;

    static ChatPictures &instance();
    // A client of the tests' own; none goes back to the network.
    void setClient(std::shared_ptr<HttpClient> client);

    // The picture when it is here; otherwise a null image, and it is fetched.
    QImage picture(const QUrl &address);
    // Being fetched now.
    bool loading(const QUrl &address) const;
    bool holds(const QUrl &address) const { return m_entries.contains(address); }
    // The bytes of the pictures kept.
    qint64 keptBytes() const;
    // Tests keep fewer bytes; the product keeps kMostKeptBytes.
    void setMostKeptBytes(qint64 bytes) { m_mostKeptBytes = bytes; }

Q_SIGNALS:
    void arrived(const QUrl &address);

private:
    struct Entry {
        QImage image;
        bool loading = false;
        QDateTime failedAt;
    };
    ChatPictures();
    void fetch(const QUrl &address);
    void keep(const QUrl &address, QImage image);

    std::shared_ptr<HttpClient> m_client;
    QHash<QUrl, Entry> m_entries;
    QList<QUrl> m_order;
    qint64 m_mostKeptBytes = kMostKeptBytes;
};

} // namespace dez
