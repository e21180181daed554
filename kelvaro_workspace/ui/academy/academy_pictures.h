#pragma once

#include "kelvaro_workspace/ui/academy/academy_page_turn.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>

#include <memory>

namespace dez {

class HttpClient;

// One address's picture as it loads: it reports the decoded picture or a failure once, and a
// listener that comes later reads what it reported.
class AcademyPictureStream : public QObject {
    Q_OBJECT
public:
    bool done() const { return m_done; }
    bool failed() const { return m_done && !m_picture; }
    PagePicture picture() const { return m_picture; }

Q_SIGNALS:
    void arrived(dez::PagePicture picture);
    void failedToLoad();

private:
    friend class AcademyPictures;
    void finish(PagePicture picture);

    bool m_done = false;
    PagePicture m_picture;
};

// The academy's media pictures, fetched straight from their addresses without the session
// cookie (the pass in the address admits them), decoded in a worker and kept by address, so a
// page seen again with the same pass is not fetched again. Addresses carry the pass: nothing
// here writes one to the log.
class AcademyPictures : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMostBytes = 24 * 1024 * 1024;
    static constexpr int kMostKept = 24;
    // A page is never shown larger: a small file may claim a picture of any size.
    static constexpr int kLongestSide = 3000;

    // Runs in a worker on the fetched bytes alone: the picture, at most kLongestSide on its
    // longer side; null when it cannot be decoded.
    static QImage decode(const QByteArray &bytes);

    static AcademyPictures &instance();
    // A client of the tests' own; none goes back to the network.
    void setClient(std::shared_ptr<HttpClient> client);

    // The stream of an address: the kept one, the one loading, or a new load.
    std::shared_ptr<AcademyPictureStream> resolve(const QUrl &address);
    // Forgets the address, so the next resolve fetches it anew.
    void evict(const QUrl &address);
    bool holds(const QUrl &address) const { return m_streams.contains(address); }
    int fetches() const { return m_fetches; }

private:
    AcademyPictures();
    void keep(const QUrl &address);

    std::shared_ptr<HttpClient> m_client;
    QHash<QUrl, std::shared_ptr<AcademyPictureStream>> m_streams;
    QList<QUrl> m_order;
    int m_fetches = 0;
};

} // namespace dez
