/*
 * Carries out what a member picks in a post's share menu and says the outcome in a notice at the
 * window. A picture goes through stages in order: wait for the author's photo, lay out the card
 * off screen, render it, encode it in a worker, then hand the bytes to the current sharer. These
 * steps are coroutines, so the context widget may be gone when one resumes; it is therefore held
 * in a QPointer, and feedSay ignores a null one. The sharer is a replaceable process-wide pointer
 * with the save dialog as its default.
 */
#include "kelvaro_workspace/ui/feed/feed_share_choice.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_share.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_pictures.h"
#include "kelvaro_workspace/ui/feed/feed_composer.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_post_card.h"
#include "kelvaro_workspace/ui/feed/feed_share_views.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "platform/dez_origin.h"

#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QCoroFuture>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <qcorosignal.h>

namespace dez {

namespace {

// Returns a reference to the pointer itself, so the setter can assign through it. Null means the
// device's sharer is used.
FeedPictureSharer *&sharerSlot()
{
    static FeedPictureSharer *slot = nullptr;
    return slot;
}

// Only a JSON true switches a feature on; a missing key, a number or the text "true" counts as
// off.
bool shareSwitch(const QJsonObject &features, const char *key)
{
    const QJsonValue value = features.value(QLatin1String(key));
    return value.isBool() && value.toBool();
}

// Must be given a held exception, since rethrowing a null one is undefined. Failure is caught
// first so that its own sentence is preferred over what().
QString shareSentence(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &error) {
        return error.sentence();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

void feedSay(QWidget *context, const QString &text)
{
    if (!context || text.isEmpty())
        return;
    QWidget *screen = context->window();
    BriefNotice *notice = nullptr;
    // Only direct children marked with the feedSnack property are reused, so notices put up by
    // other code in the same window are left alone.
    for (BriefNotice *shown : screen->findChildren<BriefNotice *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (shown->property("feedSnack").toBool())
            notice = shown;
    }
    if (!notice) {
        notice = new BriefNotice(screen); // keeps the notice's own name, which its style needs
        notice->setProperty("feedSnack", true);
    }
    notice->showNotice(QStringLiteral("feed"), text, 4000);
}

FeedPostPicture::FeedPostPicture(const QJsonObject &post, const QJsonObject &features, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("feed-post-picture"));
    // The dark theme is installed on this widget before the card is built, so the picture does not
    // follow the theme of the window it is shared from.
    installDezTheme(this, dezTheme(true, true));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 12);
    column->setSpacing(0);
    auto *motion = new FeedDecorMotion;
    auto *inside = new QVBoxLayout(motion);
    inside->setContentsMargins(0, 0, 0, 0);
    FeedPostCard::Inputs in;
    in.post = post;
    in.picture = true;
    // Both callbacks are set but do nothing, as the card here only serves to be drawn.
    in.onReply = [] {};
    in.onOptions = [] {};
    in.votes = shareSwitch(features, "votes");
    in.trades = shareSwitch(features, "trades");
    in.badges = shareSwitch(features, "badges");
    in.pnl = shareSwitch(features, "pnl");
    in.decorations = shareSwitch(features, "decorations");
    inside->addWidget(new FeedPostCard(std::move(in)));
    column->addWidget(motion);
    column->addSpacing(12);

    auto *foot = new QWidget;
    foot->setObjectName(QStringLiteral("feed-picture-foot"));
    auto *line = new QHBoxLayout(foot);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(7);
    // This stretch and the one after the words centre the foot line.
    line->addStretch(1);
    const QImage logo(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png")));
    // Without the logo file the foot still shows its words.
    if (!logo.isNull()) {
        auto *mark = new QLabel;
        QPixmap small = QPixmap::fromImage(logo.scaled(45, 45, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // 45 device pixels at a ratio of 3 make 15 logical ones, the label's fixed size. The ratio
        // equals kScale, so the logo lands in the final picture without being scaled up.
        small.setDevicePixelRatio(3);
        mark->setPixmap(small);
        mark->setFixedSize(15, 15);
        line->addWidget(mark);
    }
    auto *words = new DezText(QStringLiteral("Kelvaro Dez · ") + DezOrigin::host(), TextStyle{11.5, 600, 0.2});
    words->setColour(QColor::fromRgba(0xFF8A8F9C));
    words->setFit(DezText::Fit::elide);
    line->addWidget(words);
    line->addStretch(1);
    column->addWidget(foot);
}

void FeedPostPicture::paintEvent(QPaintEvent *)
{
    // The whole canvas is painted opaque, which covers the transparent fill of the image it is
    // rendered into.
    QPainter(this).fillRect(rect(), QColor::fromRgba(0xFF131519));
}

QImage feedPostPictureImage(const QJsonObject &post, const QJsonObject &features)
{
    // Laid out off screen at its own width, never shown.
    FeedPostPicture picture(post, features);
    // Set before show(), so the widget is laid out and polished as a shown one without a window
    // appearing.
    picture.setAttribute(Qt::WA_DontShowOnScreen);
    picture.show();
    picture.layout()->activate();
    // The height depends on how the text wraps at the fixed width, so it is asked for after the
    // first layout pass. The size hint stands in when the layout gives no such height, and the
    // second pass places the children in the final size.
    const int forWidth = picture.heightForWidth(FeedPostPicture::kWidth);
    picture.resize(FeedPostPicture::kWidth, forWidth > 0 ? forWidth : picture.sizeHint().height());
    picture.layout()->activate();
    if (picture.width() <= 0 || picture.height() <= 0)
        return {};
    QImage image(picture.size() * FeedPostPicture::kScale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // With the ratio set before rendering, the painter works in logical units: a 420 by 500 widget
    // fills 1260 by 1500 pixels.
    image.setDevicePixelRatio(FeedPostPicture::kScale);
    // A new QImage holds uninitialised pixels, so it is cleared first.
    image.fill(Qt::transparent);
    picture.render(&image);
    return image;
}

namespace {

// The author's photo is in the picture cache before the card is drawn; a photo that does not come
// within three seconds leaves the face as it is.
QCoro::Task<> warmPicturePhoto(QJsonObject post, QJsonObject features)
{
    // Without the badges switch, or without a usable photo address, there is nothing to wait for
    // and the drawing starts at once.
    if (!shareSwitch(features, "badges"))
        co_return;
    const std::optional<QUrl> address = chatPictureAddress(DezOrigin::current(), feedPhoto(post));
    if (!address)
        co_return;
    ChatPictures &pictures = ChatPictures::instance();
    QDeadlineTimer deadline(3000);
    // The loop ends when the picture is there, when it is no longer loading (as after a failed
    // fetch), or when the time is up.
    while (pictures.picture(*address).isNull() && pictures.loading(*address) && !deadline.hasExpired()) {
        // The signal only wakes the loop, whose condition then checks this one address again, so
        // an arrival of some other picture just leads to another wait. Each wait gets the time
        // that is left, and at least 1 ms keeps the timeout positive if the deadline passes in
        // between.
        const auto arrived = co_await qCoro(&pictures, &ChatPictures::arrived,
                                            std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        if (!arrived)
            co_return;
    }
}

} // namespace

QCoro::Task<std::optional<QByteArray>> feedPostPicture(QJsonObject post, QJsonObject features)
{
    // The photo must be awaited before drawing, because the image is rendered once and a later
    // arrival would not change it.
    co_await warmPicturePhoto(post, features);
    const QImage image = feedPostPictureImage(post, features);
    if (image.isNull())
        co_return std::nullopt;
    // The encoding of some four million pixels runs in a worker; the UI thread only draws.
    auto encoding = QtConcurrent::run([](QImage drawn) {
        QByteArray png;
        QBuffer buffer(&png);
        // A failed save may leave partial bytes in the buffer. They are cleared so that an empty
        // array is the one sign of failure.
        if (!buffer.open(QIODevice::WriteOnly) || !drawn.save(&buffer, "PNG"))
            png.clear();
        return png;
    }, image);
    const QByteArray png = co_await std::move(encoding);
    if (png.isEmpty())
        co_return std::nullopt;
    co_return png;
}

QString feedPictureName(const QJsonObject &post, qint64 nowMillis)
{
    // Applied after lowering the case, so "XAU/USD" becomes "xauusd". A symbol with no letter or
    // digit from these ranges ends up empty and is replaced by "post".
    static const QRegularExpression other(QStringLiteral("[^a-z0-9]"));
    QString market = feedText(post, QStringLiteral("symbol")).toLower().remove(other);
    if (market.isEmpty())
        market = QStringLiteral("post");
    const QJsonValue created = post.value(u"createdAt");
    // A createdAt that is not a number, or is below 1, counts as missing. The date then comes from
    // nowMillis if that is positive, and from the clock otherwise. A post made at 20:00 UTC on 5
    // March is dated 6 March, since it is 03:00 there.
    const double at = created.isDouble() && created.toDouble() >= 1 ? created.toDouble() : 0;
    const QDateTime when = at >= 1 ? cambodiaFromMillis(at) : nowMillis > 0 ? cambodiaFromMillis(double(nowMillis)) : cambodiaNow();
    return QStringLiteral("kelvaro-") + market + u'-' + when.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".png");
}

QCoro::Task<QString> DeviceFeedPictureSharer::share(QWidget *context, QByteArray png, QString name, std::optional<QRect>)
{
    // The dialog is a child of the context's window, which can be destroyed while the answer is
    // awaited. The QPointer then turns null, and the share ends as if cancelled.
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, QString(), name,
                                                   QStringLiteral("PNG picture (*.png)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("png"));
    dialog->selectFile(name);
    dialog->open();
    const std::optional<int> result = co_await dialogResult(dialog);
    if (!dialog)
        co_return QString();
    // Read before the dialog goes: it is deleted only once its answer is taken.
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return QString();
    const QString path = chosen.constFirst();
    // The bytes go by way of a ".part" path next to the chosen file. A failure is thrown, and
    // shareFeedPostPicture turns it into its own sentence.
    if (const std::optional<QString> failure = replaceFile(path, path + QStringLiteral(".part"), png))
        throw StateError(*failure);
    co_return QStringLiteral("Picture saved");
}

FeedPictureSharer &feedPictureSharer()
{
    static DeviceFeedPictureSharer device;
    return sharerSlot() ? *sharerSlot() : device;
}

void setFeedPictureSharer(FeedPictureSharer *sharer)
{
    sharerSlot() = sharer;
}

QCoro::Task<> shareFeedPostPicture(QWidget *context, QJsonObject post, QJsonObject features)
{
    // Anything but a JSON true for "mine" ends the share silently, before any drawing.
    const QJsonValue mine = post.value(u"mine");
    if (!mine.isBool() || !mine.toBool())
        co_return;
    const QPointer<QWidget> where(context);
    // The place on screen is taken now, before the first suspension, while the context is still
    // known to exist. The device's sharer does not use it.
    std::optional<QRect> origin;
    if (context && context->isVisible())
        origin = QRect(context->mapToGlobal(QPoint(0, 0)), context->size());
    auto drawing = feedPostPicture(post, features);
    const std::optional<QByteArray> png = co_await std::move(drawing);
    if (!png) {
        feedSay(where, QStringLiteral("The picture could not be made. Try again."));
        co_return;
    }
    // Stays empty when the member cancels, and feedSay says nothing for an empty text.
    QString said;
    try {
        auto sharing = feedPictureSharer().share(where, *png, feedPictureName(post), origin);
        said = co_await std::move(sharing);
    } catch (...) {
        said = QStringLiteral("The picture could not be shared. Try again.");
    }
    feedSay(where, said);
}

QCoro::Task<std::optional<QJsonObject>> feedRepost(QWidget *context, DezStore *store, QJsonObject post)
{
    const QPointer<QWidget> where(context);
    if (!store)
        co_return std::nullopt;
    const QJsonValue was = post.value(u"reposted");
    // The request carries the wanted state, not the present one: a post with "reposted" true sends
    // false, which undoes the repost. A missing value counts as not reposted and sends true.
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("repost")},
                           {QStringLiteral("postId"), feedText(post, QStringLiteral("id"))},
                           {QStringLiteral("reposted"), !(was.isBool() && was.toBool())}};
    try {
        auto posting = store->api()->post(FeedPostBook::kPath, body);
        // Awaited inside the try block, so a failure of the request is caught here and not passed
        // to the caller.
        co_return co_await std::move(posting);
    } catch (...) {
        feedSay(where, shareSentence(std::current_exception()));
    }
    co_return std::nullopt;
}

// The post, key, features and hooks are taken by value, so they live in the coroutine's frame
// across each wait. A key that matches no branch does nothing and gives none.
QCoro::Task<std::optional<QJsonObject>> feedShareChosen(QWidget *context, DezStore *store, QJsonObject post, QString key,
                                                        QJsonObject features, FeedShareHooks hooks)
{
    const QPointer<QWidget> where(context);
    if (key == u"chat") {
        // The hook is looked up when the choice is carried out, so one removed after the menu
        // opened is not called.
        if (const FeedShareToChat hook = feedShareToChat())
            hook(context, post);
    } else if (key == u"repost") {
        if (hooks.repost)
            co_return co_await hooks.repost(post);
        co_return co_await feedRepost(context, store, post);
    } else if (key == u"quote") {
        auto quoting = showFeedQuote(context, store, post);
        const std::optional<QJsonObject> quoted = co_await std::move(quoting);
        // A quote that was not published gives none, and the hook is not called.
        if (quoted && hooks.onQuoted)
            hooks.onQuoted(*quoted);
    } else if (key == u"link") {
        QGuiApplication::clipboard()->setText(feedPostLink(feedText(post, QStringLiteral("id"))));
        feedSay(where, QStringLiteral("Link copied"));
    } else if (key == u"picture") {
        co_await shareFeedPostPicture(context, post, features);
    }
    co_return std::nullopt;
}

} // namespace dez

#include "moc_feed_share_choice.cpp"
