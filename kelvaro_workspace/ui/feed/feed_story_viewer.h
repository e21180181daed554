#pragma once

#include <QAbstractButton>
#include <QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QTimeLine;
class QTimer;
class QVariantAnimation;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;
class FeedArriving;
class FeedStoryBook;
class FeedStoryPage;
struct FeedStory;
struct FeedStoryGroup;

// A round glyph button of the story views: a filled circle (none when the fill is clear) with a
// material glyph, greyed when disabled, and an optional small bold label under the circle.
class FeedStoryRound : public QAbstractButton {
    Q_OBJECT
public:
    FeedStoryRound(char32_t glyph, double side, double glyphSize, QColor fill, const QString &tip,
                   QWidget *parent = nullptr);

    void setGlyph(char32_t glyph, QColor colour);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    QColor glyphColour() const { return m_colour; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_glyph;
    double m_side;
    double m_glyphSize;
    QColor m_fill;
    QColor m_colour = Qt::white;
    QString m_label;
};

// Who watched one of the member's own stories, a page at a time, with a heart beside those who
// liked it.
class FeedStoryViewers : public QDialog {
    Q_OBJECT
public:
    FeedStoryViewers(DezStore *store, std::shared_ptr<FeedStory> story, QWidget *parent = nullptr);

    const QList<QJsonObject> &rows() const { return m_rows; }
    const QString &cursor() const { return m_cursor; }
    const QString &failure() const { return m_failure; }
    bool loading() const { return m_loading; }
    QPushButton *moreButton() const { return m_more; }
    // The centred line shown while there are no rows; empty while the spinner turns.
    QString emptyText() const;
    // Reads the next page; nothing while a read runs.
    void more();

private:
    static QCoro::Task<> read(QPointer<FeedStoryViewers> self);
    void refresh();

    QPointer<DezStore> m_store;
    std::shared_ptr<FeedStory> m_story;
    QList<QJsonObject> m_rows;
    QString m_cursor;
    QString m_failure;
    bool m_loading = true;
    QWidget *m_box;
    QVBoxLayout *m_list;
    QScrollArea *m_scroll;
    FeedArriving *m_spinner;
    QLabel *m_empty;
    QPushButton *m_more;
};

// The stories of a book full screen, one story per page on black: pictures and takes run six
// seconds each, and a tap, a swipe, a long press or the keys move, hold or leave. Other members'
// stories are liked or reported; the member's own show who watched them and can be deleted.
class FeedStoryViewer : public QWidget {
    Q_OBJECT
public:
    using Pair = std::pair<std::shared_ptr<FeedStoryGroup>, std::shared_ptr<FeedStory>>;
    // Opens a member's profile (an empty id for the member's own) and ends when it closes.
    using ProfileOpener = std::function<QCoro::Task<>(QWidget *context, QString memberId)>;
    using MessageOpener = std::function<void(QWidget *context, QString memberId)>;

    static constexpr int kStillMs = 6000;
    static constexpr int kTurnMs = 260;
    static constexpr int kWideFrom = 620;
    static const QString kReported; // "Thanks. The team will look at it."

    FeedStoryViewer(DezStore *store, FeedStoryBook *stories, std::shared_ptr<FeedStoryGroup> group,
                    ProfileOpener onProfile = {}, MessageOpener onMessage = {}, QWidget *parent = nullptr);
    ~FeedStoryViewer() override;

    int at() const { return m_at; }
    int count() const { return int(m_all.size()); }
    const QList<Pair> &all() const { return m_all; }
    std::optional<Pair> now() const;
    double progress() const { return m_progress; }
    bool held() const { return m_held; }
    bool over() const { return m_over; }
    bool wide() const { return width() >= kWideFrom; }
    bool closed() const { return m_closed; }
    QString notice() const;
    QTimeLine *still() const { return m_still; }
    QWidget *currentPage() const;
    QWidget *frame() const { return m_pages; }
    DezStore *store() const { return m_store; }
    FeedStoryBook *book() const { return m_book; }
    bool hasProfile() const { return bool(m_onProfile); }
    bool hasMessage() const { return bool(m_onMessage); }

    void next() { go(m_at + 1); }
    void previous() { go(m_at - 1); }
    // Turns to the story at index; past the last one the viewer closes.
    void go(int index);
    void hold(bool value);
    // Leaves the viewer: pops its page, or only marks it closed outside a page stack.
    void leave();
    // Opens the current story's "More" menu; none when there is no story.
    QMenu *openMore();
    void openWatchers();
    void openProfile();
    void message();
    void say(const QString &text);

Q_SIGNALS:
    void left();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class FeedStoryPage;
    void shown();
    void run();
    void turnTo(int index, bool animated);
    void place();
    void gone(const std::shared_ptr<FeedStory> &story);
    void act(const QString &choice, Pair pair);
    static QCoro::Task<> overTask(QPointer<FeedStoryViewer> self, QCoro::Task<> task);
    static QCoro::Task<> reportFlow(QPointer<FeedStoryViewer> self, Pair pair);
    static QCoro::Task<> removeFlow(QPointer<FeedStoryViewer> self, Pair pair, bool moderator);
    static QCoro::Task<QString> askReason(QPointer<FeedStoryViewer> self);
    static QCoro::Task<bool> askRemoval(QPointer<FeedStoryViewer> self, bool moderator);
    static QCoro::Task<> watchers(QPointer<FeedStoryViewer> self, std::shared_ptr<FeedStory> story);

    QPointer<DezStore> m_store;
    QPointer<FeedStoryBook> m_book;
    ProfileOpener m_onProfile;
    MessageOpener m_onMessage;
    QList<Pair> m_all;
    int m_at = 0;
    double m_progress = 0;
    bool m_held = false;
    bool m_over = false;
    bool m_closed = false;
    bool m_started = false;
    QTimeLine *m_still;
    QTimer *m_noticeTimer;
    QLabel *m_notice;
    QWidget *m_pages;
    FeedStoryPage *m_page = nullptr;
    FeedStoryPage *m_leaving = nullptr;
    QVariantAnimation *m_turn;
    int m_turnDirection = 1;
    FeedStoryRound *m_up;
    FeedStoryRound *m_down;
};

// Pushes the viewer over the whole workspace at the group's next story; ends when it closes.
QCoro::Task<> openFeedStories(QWidget *context, DezStore *store, FeedStoryBook *stories,
                              FeedStoryViewer::ProfileOpener onProfile, FeedStoryViewer::MessageOpener onMessage,
                              std::shared_ptr<FeedStoryGroup> group);

} // namespace dez
