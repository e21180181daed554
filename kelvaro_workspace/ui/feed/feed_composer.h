#pragma once

#include "kelvaro_workspace/core/feed/feed_compose.h"
#include "kelvaro_workspace/core/feed/media/feed_upload.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;
class FeedFullPage;
class FeedMentioner;
class FeedNotice;

// The strip of picked photos or the video: one tile per attachment at its own aspect, a remove
// button on each while removal is allowed, and the upload's progress under them.
class FeedPickedStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 84;

    FeedPickedStrip(const QList<FeedPicked> &attachments, std::function<void(int index)> onRemove,
                    std::optional<double> progress, QWidget *parent = nullptr);
    // A tile's width for the outgoing media's aspect at the strip's height.
    static int tileWidth(const ChatOutgoing &outgoing);
};

// The full-page form in which the member writes a post, a trade idea with levels, a journal with
// a verified trade or P&L, a question, or a quote of another post, and publishes it.
class FeedComposer : public QWidget {
    Q_OBJECT
public:
    static const QString kPath; // "/api/kelvaro-feed"

    struct Inputs {
        DezStore *store = nullptr;
        QString owner;
        QString author;
        bool mediaOn = false;
        QString attach; // "photo" or "video" opens that picker at once
        std::optional<QJsonObject> quoted;
        bool mentionsOn = false;
        QString kind = QStringLiteral("idea");
        QString start; // "trade" or "pnl" opens that picker at once
        bool levelsOn = false;
        bool tradesOn = false;
        bool pnlOn = false;
        bool founder = false;
        QString photo;
        QStringList markets;
    };

    explicit FeedComposer(Inputs inputs, QWidget *parent = nullptr);
    ~FeedComposer() override;

    // The composer inside its full page, titled "New post" or "Quote post".
    static FeedFullPage *page(Inputs inputs);

    const FeedComposeForm &form() const { return m_form; }
    const QList<FeedPicked> &attachments() const;
    const QString &notice() const { return m_notice; }
    const QString &postId() const { return m_postId; }
    bool publishing() const { return m_publishing; }
    bool preparing() const { return m_preparing; }
    FeedMentioner *mentioner() const { return m_mentioner; }
    QPushButton *publishButton() const { return m_publish; }
    QPlainTextEdit *bodyField() const { return m_body; }
    QLineEdit *marketField() const { return m_market; }

    void setTopic(const QString &kind);
    void pickMedia(bool video);
    void pickTrade();
    void pickPnl();
    void publish();
    void removeAttachment(int index);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Attachment {
        quint64 serial;
        FeedPicked picked;
    };

    bool open() const;
    void say(const QString &sentence);
    void refresh();
    void refreshState();
    void refreshVerified();
    void refreshMedia();
    void readFields();
    void writeLevelFields();
    void closeWith(const QJsonObject &post);
    void setPublishing(bool publishing);
    QStringList attachmentTokens() const;
    static QCoro::Task<> runPickMedia(QPointer<FeedComposer> self, bool video);
    static QCoro::Task<> runPickTrade(QPointer<FeedComposer> self);
    static QCoro::Task<> runPickPnl(QPointer<FeedComposer> self);
    static QCoro::Task<> runPublish(QPointer<FeedComposer> self, QJsonObject body, QList<Attachment> copy);

    Inputs m_in;
    QPointer<DezStore> m_store;
    FeedComposeForm m_form;
    QList<Attachment> m_attachments;
    mutable QList<FeedPicked> m_picked;
    quint64 m_nextSerial = 1;
    QString m_notice;
    QString m_postId;
    std::optional<QString> m_contentKey;
    bool m_publishing = false;
    bool m_preparing = false;
    std::optional<double> m_progress;
    bool m_started = false;
    bool m_closed = false;

    FeedMentioner *m_mentioner = nullptr;
    QPushButton *m_publish;
    QWidget *m_fields;
    QList<QPushButton *> m_kindChips;
    DezText *m_bodyLabel;
    QLineEdit *m_title;
    QPlainTextEdit *m_body;
    QWidget *m_mediaRow = nullptr;
    QVBoxLayout *m_mediaBox = nullptr;
    QLineEdit *m_market;
    QWidget *m_verified;
    QVBoxLayout *m_verifiedBox;
    QWidget *m_levels;
    QList<QPushButton *> m_directionChips;
    QList<QPushButton *> m_timeframeChips;
    QLineEdit *m_entry;
    QLineEdit *m_stop;
    QLineEdit *m_target;
    DezText *m_ratio;
    FeedNotice *m_noticeView;
    bool m_writing = false;

    friend class FeedComposerTest;
};

// Opens the composer as a full page; completes with the published post, or none when the member
// closed it.
QCoro::Task<std::optional<QJsonObject>> openFeedComposer(QWidget *context, FeedComposer::Inputs inputs);
// The composer for a new post of that kind with what the store's feed offers: its features, the
// member's feed identity and markets.
QCoro::Task<std::optional<QJsonObject>> openFeedCompose(QWidget *context, DezStore *store, QString kind,
                                                        QString attach = QString(), QString start = QString());
// The composer quoting the post; completes with the published quote.
QCoro::Task<std::optional<QJsonObject>> showFeedQuote(QWidget *context, DezStore *store, QJsonObject post);

} // namespace dez
