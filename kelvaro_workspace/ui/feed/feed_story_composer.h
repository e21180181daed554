#pragma once

#include "kelvaro_workspace/core/feed/media/feed_upload.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QHBoxLayout;

namespace dez {

class DezStore;
class DezText;
class FeedFullPage;
class FeedStoryBook;
class FeedStoryPreview;

// The page on which a member makes one 24-hour story: a photo, a video or a take on a painted
// ground, with an optional caption, market and mood, shared through the story book. The story id
// stays the same across retries, so a share tried again after a failure is never posted twice.
class FeedStoryComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostWords = 280;
    static constexpr int kMostSymbol = 20;
    static constexpr int kColumn = 460;

    FeedStoryComposer(DezStore *store, FeedStoryBook *stories, QStringList markets, QString kind = QStringLiteral("image"),
                      QWidget *parent = nullptr);

    // The frame whose Close and Escape wait while a share runs, and which a share closes.
    void attach(FeedFullPage *page);
    QPushButton *shareButton() const { return m_share; }
    DezStore *store() const { return m_store; }
    QString words() const;

    const QString &kind() const { return m_kind; }
    const QString &mood() const { return m_mood; }
    const QString &style() const { return m_style; }
    const QString &notice() const { return m_notice; }
    const QString &storyId() const { return m_id; }
    bool sharing() const { return m_sharing; }
    bool picking() const { return m_picking; }
    std::optional<double> progress() const { return m_progress; }
    std::shared_ptr<FeedPicked> picked() const;
    bool ready() const;
    bool shared() const { return m_shared; }
    FeedStoryPreview *preview() const { return m_preview; }

    void setKind(const QString &kind);
    void setMood(const QString &mood);
    void setStyle(const QString &style);
    void pick();
    void share();

Q_SIGNALS:
    void done();

private:
    static QCoro::Task<> pickFlow(QPointer<FeedStoryComposer> self, QPointer<DezStore> store, QString kind);
    static QCoro::Task<> shareFlow(QPointer<FeedStoryComposer> self, QPointer<FeedStoryBook> book);
    void setProgress(std::optional<double> progress);
    void refresh();

    QPointer<DezStore> m_store;
    QPointer<FeedStoryBook> m_book;
    QStringList m_markets;
    QString m_kind;
    QString m_mood;
    QString m_style = QStringLiteral("night");
    QString m_notice;
    QString m_id;
    std::shared_ptr<FeedPicked> m_photo;
    std::shared_ptr<FeedPicked> m_video;
    bool m_sharing = false;
    bool m_picking = false;
    bool m_shared = false;
    std::optional<double> m_progress;
    std::optional<QString> m_owner;
    QPointer<FeedFullPage> m_page;

    QWidget *m_kinds;
    FeedStoryPreview *m_preview;
    QWidget *m_styles;
    DezText *m_wordsLabel;
    QPlainTextEdit *m_words;
    DezText *m_counter;
    QLineEdit *m_symbol;
    QWidget *m_moods;
    QWidget *m_pills;
    QProgressBar *m_bar;
    DezText *m_noticeText;
    QPushButton *m_share;
};

// The preview of the story being made: the take on its ground, the pick tile, or the picked
// photo or video with its mood and a button to choose another.
class FeedStoryPreview : public QWidget {
    Q_OBJECT
public:
    explicit FeedStoryPreview(FeedStoryComposer *composer, QWidget *parent = nullptr);

    void refresh();
    // The take's text size: 17 px below 60 characters (counted untrimmed), 13.5 px from 60 on.
    static double takeSize(const QString &text);
    // What the tile shows: "take", "pick" or "picked".
    QString showing() const { return m_showing; }
    // The take's text, or its placeholder while the take is empty.
    QString takeText() const;
    double shownTakeSize() const;
    // The picked item's picture is cropped to cover the tile (else shown whole).
    bool covers() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<FeedStoryComposer> m_composer;
    QString m_showing;
    QString m_words;
    QImage m_picture;
    QWidget *m_ground;
    QWidget *m_take;
    QWidget *m_pick;
    QWidget *m_picked;
    QWidget *m_repick;
    QWidget *m_mood = nullptr;
};

// Opens the composer over the workspace on a photo story; true once a story was shared.
QCoro::Task<bool> showFeedStoryComposer(QWidget *context, DezStore *store, FeedStoryBook *book, QStringList markets);

} // namespace dez
