#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

class DezStore;

// Says a short text at the bottom of the context's window, in place of the one shown; nothing
// for an empty text or without a context.
void feedSay(QWidget *context, const QString &text);

// One of the member's own posts drawn for sharing: the card in the dark theme on a 420-pixel
// canvas with the service's foot line.
class FeedPostPicture : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;
    static constexpr double kScale = 3.0;

    FeedPostPicture(const QJsonObject &post, const QJsonObject &features, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The post's picture drawn at three times its size (1260 pixels wide); null when it could not be.
QImage feedPostPictureImage(const QJsonObject &post, const QJsonObject &features);
// The picture as PNG bytes, encoded in a worker, or none.
QCoro::Task<std::optional<QByteArray>> feedPostPicture(QJsonObject post, QJsonObject features);
// "kelvaro-<market>-<yyyy>-<mm>-<dd>.png", the date of the post (else of now) at UTC+7.
QString feedPictureName(const QJsonObject &post, qint64 nowMillis = 0);

// Where a post picture goes: saved to a file the member picks. Gives the text to say, "" for none.
class FeedPictureSharer {
public:
    virtual ~FeedPictureSharer() = default;
    virtual QCoro::Task<QString> share(QWidget *context, QByteArray png, QString name, std::optional<QRect> origin) = 0;
};

// The save dialog with one "PNG picture" type; "Picture saved" after a save, "" when cancelled.
class DeviceFeedPictureSharer : public FeedPictureSharer {
public:
    QCoro::Task<QString> share(QWidget *context, QByteArray png, QString name, std::optional<QRect> origin) override;
};

FeedPictureSharer &feedPictureSharer();
// Puts another sharer in its place (tests); none gives the device's back. The caller keeps it.
void setFeedPictureSharer(FeedPictureSharer *sharer);

// Makes the picture of the member's own post and shares it, saying how it went.
QCoro::Task<> shareFeedPostPicture(QWidget *context, QJsonObject post, QJsonObject features);

// Reposts the post, or undoes the member's repost; the server's answer, or none after a failure,
// whose sentence is said.
QCoro::Task<std::optional<QJsonObject>> feedRepost(QWidget *context, DezStore *store, QJsonObject post);

// Carries out a choice of a post's share menu: "chat", "repost", "quote", "link" or "picture".
// Gives the reposted post's answer for "repost", else none.
struct FeedShareHooks {
    // The new post of a quote, once published.
    std::function<void(const QJsonObject &post)> onQuoted;
    // Reposts through the caller's own book; without it the plain request.
    std::function<QCoro::Task<std::optional<QJsonObject>>(const QJsonObject &post)> repost;
};
QCoro::Task<std::optional<QJsonObject>> feedShareChosen(QWidget *context, DezStore *store, QJsonObject post, QString key,
                                                        QJsonObject features, FeedShareHooks hooks = {});

} // namespace dez
