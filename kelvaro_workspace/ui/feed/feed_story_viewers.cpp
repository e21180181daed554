/*
 * Shows a dialog listing the people who watched a story, fetched a page at a time from the feed
 * service. The constructor builds the fixed widgets once and starts read; the More button starts
 * it again with the cursor the last good answer left. read changes m_rows, m_cursor, m_failure and
 * m_loading and then calls refresh, which draws the list and picks what is visible from those
 * four. A change to any of them shows only after another refresh.
 */
#include "kelvaro_workspace/ui/feed/feed_story_viewer.h"

#include "kelvaro_workspace/core/base/creators_media.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_story_faces.h"
#include "kelvaro_workspace/ui/feed/feed_story_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kStoryFeedPath = QStringLiteral("/api/kelvaro-feed");

} // namespace

FeedStoryViewers::FeedStoryViewers(DezStore *store, std::shared_ptr<FeedStory> story, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_story(std::move(story))
{
    setObjectName(QStringLiteral("feed-story-watchers"));
    setWindowTitle(QStringLiteral("Watched by"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    column->addWidget(new DezText(QStringLiteral("Watched by"), TextStyle{17, 700}));
    m_box = new QWidget;
    // The fixed size keeps the dialog steady while the list, the spinner and the empty text trade
    // places inside the box.
    m_box->setFixedSize(360, 380);
    auto *boxColumn = new QVBoxLayout(m_box);
    boxColumn->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QWidget;
    m_list = new QVBoxLayout(rows);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    // Parented to rows from the start, because refresh takes the button out of the layout and puts
    // it back; the parent owns it, not the layout.
    m_more = new QPushButton(QStringLiteral("More"), rows);
    m_more->setObjectName(QStringLiteral("feed-story-watchers-more"));
    connect(m_more, &QPushButton::clicked, this, &FeedStoryViewers::more);
    m_scroll = transparentScrollArea(rows);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    boxColumn->addWidget(m_scroll, 1);
    m_spinner = new FeedArriving;
    boxColumn->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_empty = new QLabel;
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setObjectName(QStringLiteral("feed-story-watchers-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    boxColumn->addWidget(m_empty, 1);
    column->addWidget(m_box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("feed-story-watchers-close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    column->addLayout(buttons);
    // refresh and read use the list, the button, the spinner and the label without null checks, so
    // both calls have to stay after the widgets are made.
    refresh();
    startDetached(read(QPointer<FeedStoryViewers>(this)));
}

// Gives an empty string while there are rows or a read is running. With no rows and no read, a
// failure sentence wins over the plain "No one has watched it yet."
QString FeedStoryViewers::emptyText() const
{
    if (!m_rows.isEmpty() || m_loading)
        return QString();
    return m_failure.isEmpty() ? QStringLiteral("No one has watched it yet.") : m_failure;
}

void FeedStoryViewers::more()
{
    // An empty cursor means the last answer named no further page. Without this check read would
    // ask for the first page again and append the same people twice.
    if (m_loading || m_cursor.isEmpty())
        return;
    startDetached(read(QPointer<FeedStoryViewers>(this)));
}

// A QCoro task runs at once up to its first suspension, so self is still alive in the lines before
// the request, and m_loading is already set when a second press of More could arrive.
QCoro::Task<> FeedStoryViewers::read(QPointer<FeedStoryViewers> self)
{
    self->m_loading = true;
    self->m_failure.clear();
    self->refresh();
    DezQuery query{{QStringLiteral("storyViewers"), self->m_story->id}};
    if (!self->m_cursor.isEmpty())
        query.insert(QStringLiteral("before"), self->m_cursor);
    QPointer<DezStore> store = self->m_store;
    QJsonObject answer;
    QString failure;
    // A missing store or api becomes an ordinary failure sentence, so it takes the same path to
    // the label as a failed request.
    if (!store || !store->api()) {
        failure = QStringLiteral("Please sign in to Kelvaro Dez.");
    } else {
        try {
            auto reading = store->api()->get(kStoryFeedPath, query);
            answer = co_await std::move(reading);
        } catch (const std::exception &) {
            failure = failureSentence(std::current_exception());
        }
    }
    // The dialog can be deleted while the request is out; self is then null and no member may be
    // touched.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        self->m_rows.append(objects(answer.value(u"items")));
        // An answer without nextCursor leaves the cursor empty, which hides More. The failure
        // branch keeps the old cursor, so pressing More again asks for the same page.
        self->m_cursor = textValue(answer.value(u"nextCursor"), QString());
    } else {
        self->m_failure = failure;
    }
    self->m_loading = false;
    self->refresh();
}

void FeedStoryViewers::refresh()
{
    while (QLayoutItem *item = m_list->takeAt(0)) {
        // The button is reused and may be the very sender whose click led here, so it must not be
        // deleted. The stretch item has no widget, and deleting null does nothing.
        if (item->widget() != m_more)
            delete item->widget();
        delete item;
    }
    for (const QJsonObject &row : std::as_const(m_rows)) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("feed-story-watcher"));
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(0, 2, 0, 2);
        box->setSpacing(10);
        const QString name = textValue(row.value(u"name"), QStringLiteral("Trader"));
        const QJsonValue photo = row.value(u"photo");
        // A photo is used only when it is a string under the creators media prefix; any other
        // value turns into an empty path.
        const QString path = photo.isString() && photo.toString().startsWith(kCreatorsMediaPrefix) ? photo.toString() : QString();
        const QString word = row.value(u"avatar").isString() ? row.value(u"avatar").toString() : QString();
        box->addWidget(new FeedFace(name, row.value(u"badge") == QJsonValue(QStringLiteral("owner")), 34, path, word, std::nullopt));
        auto *title = new DezText(name, TextStyle{14, 600});
        title->setObjectName(QStringLiteral("feed-story-watcher-name"));
        title->setFit(DezText::Fit::elide);
        title->setMinimumWidth(0);
        box->addWidget(title, 1);
        // Only a JSON true draws the heart; a 1 or the string "true" does not.
        if (row.value(u"liked") == QJsonValue(true)) {
            auto *heart = new DezIcon(storyglyph::heart, 16, IconFont::material);
            heart->setObjectName(QStringLiteral("feed-story-watcher-liked"));
            heart->setColour(storyPink());
            box->addWidget(heart);
        }
        m_list->addWidget(line);
    }
    const bool empty = m_rows.isEmpty();
    // The loop above emptied the layout, so the button is added again after the rows, and the
    // stretch below it keeps a short list at the top.
    m_list->addWidget(m_more, 0, Qt::AlignHCenter);
    m_more->setVisible(!empty && !m_cursor.isEmpty());
    m_more->setEnabled(!m_loading);
    m_list->addStretch(1);
    // Exactly one of the three shows: the list when there are rows, the spinner when there are
    // none yet and a read runs, the text when there are none and nothing runs.
    m_scroll->setVisible(!empty);
    m_spinner->setVisible(empty && m_loading);
    m_empty->setVisible(empty && !m_loading);
    m_empty->setText(emptyText());
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, feedColour(this, FeedTone::muted));
    m_empty->setPalette(palette);
}

} // namespace dez
