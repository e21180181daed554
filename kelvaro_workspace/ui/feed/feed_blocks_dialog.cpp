/*
 * Lists the traders a member has blocked, lets the member lift one block, and shows the support
 * text. showFeedBlocks opens the dialog, starts the first read and waits for the close, then hands
 * back the outcome. read() fetches one page and list() turns it into rows, whose buttons start
 * unblock(). A failed request or a finished unblock closes the dialog, so the outcome has to be
 * set before done() is called. m_busy keeps the two kinds of request from overlapping, and every
 * coroutine checks that the dialog still exists after waiting.
 */
#include "kelvaro_workspace/ui/feed/feed_blocks_dialog.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

const QString FeedBlocksDialog::kPath = QStringLiteral("/api/kelvaro-feed");

namespace {

// Turns a caught exception into the sentence for the member, preferring the message of an API
// error. Rethrowing lets both coroutines share these handlers; something that is not a
// std::exception passes through and out of here.
QString blocksSentence(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const DezApiError &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace

FeedBlocksDialog::FeedBlocksDialog(DezStore *store, QString owner, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_owner(std::move(owner))
{
    setObjectName(QStringLiteral("feed-blocks"));
    setWindowTitle(QStringLiteral("Blocked traders"));
    auto *box = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Blocked traders"));
    title->setObjectName(QStringLiteral("feed-blocks-title"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    box->addWidget(title);
    auto *content = new QWidget;
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    scroll->setMinimumSize(320, 160);
    box->addWidget(scroll, 1);
    m_older = new QPushButton(QStringLiteral("Show older blocks"));
    m_older->setObjectName(QStringLiteral("feed-blocks-older"));
    m_older->hide();
    // The older page uses the cursor left by the last read, so this button is shown only while
    // there is one.
    connect(m_older, &QPushButton::clicked, this, [this] { startDetached(read(true)); });
    box->addWidget(m_older, 0, Qt::AlignLeft);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("feed-blocks-done"));
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    box->addWidget(done, 0, Qt::AlignRight);
}

// True only while the store still belongs to the member the dialog was opened for. A request needs
// this beforehand, and read() asks again afterwards, since the account can change during the wait.
bool FeedBlocksDialog::current() const
{
    return m_store && m_store->signedIn() && !m_store->preview() && m_store->owner() == m_owner;
}

void FeedBlocksDialog::fail(const QString &sentence)
{
    // Outcome and sentence come first because done() emits finished() at once, and showFeedBlocks
    // copies both in that signal.
    m_outcome = Outcome::failed;
    m_failure = sentence;
    done(QDialog::Rejected);
}

QCoro::Task<> FeedBlocksDialog::read(bool older)
{
    if (m_busy || !current())
        co_return;
    m_busy = true;
    m_older->setEnabled(false);
    DezQuery query{{QStringLiteral("blocks"), QStringLiteral("1")}};
    // The first page is asked for without "before"; an older one passes the cursor, so the request
    // continues where the last page ended.
    if (older && !m_cursor.isEmpty())
        query.insert(QStringLiteral("before"), m_cursor);
    // The dialog can be closed and deleted during the wait. After co_await the members may be
    // reached only through this pointer, never through the plain `this`.
    const QPointer<FeedBlocksDialog> self(this);
    const QPointer<DezStore> store = m_store;
    try {
        auto reading = store->api()->get(kPath, query);
        const QJsonObject answer = co_await std::move(reading);
        if (!self || !self->current()) {
            if (self)
                self->done(QDialog::Rejected); // the member changed: the loop ends quietly
            co_return;
        }
        self->m_busy = false;
        // Stored before list() runs, because list() shows or hides the older button by it.
        self->m_cursor = feedText(answer, QStringLiteral("nextCursor"));
        self->list(objects(answer.value(u"items")));
    } catch (...) {
        const QString sentence = blocksSentence(std::current_exception());
        if (self) {
            self->m_busy = false;
            self->fail(sentence);
        }
    }
}

// Replaces the rows instead of adding to them: after "Show older blocks" only the older page is
// visible.
void FeedBlocksDialog::list(const QList<QJsonObject> &blocks)
{
    // takeAt() hands over the layout item but not its widget, so each is released separately. The
    // stretch at the end has no widget, hence the check.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (blocks.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("You have no blocked traders."));
        none->setObjectName(QStringLiteral("feed-blocks-none"));
        m_rows->addWidget(none);
    }
    for (const QJsonObject &block : blocks) {
        const QString id = feedText(block, QStringLiteral("id"));
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *author = new QLabel(feedText(block, QStringLiteral("author")));
        author->setTextFormat(Qt::PlainText); // another member's name, shown as written
        line->addWidget(author, 1);
        auto *button = new QPushButton(QStringLiteral("Unblock"));
        button->setObjectName(QStringLiteral("feed-unblock-") + id);
        const QPointer<FeedBlocksDialog> self(this);
        // The id and a guarded pointer are copied into the handler, so the request does not depend
        // on the row surviving.
        connect(button, &QPushButton::clicked, this, [self, id, button] {
            button->setEnabled(false);
            startDetached(unblock(self, id));
        });
        line->addWidget(button);
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top.
    m_rows->addStretch(1);
    m_older->setVisible(!m_cursor.isEmpty());
    m_older->setEnabled(true);
}

// Receives the dialog as a guarded pointer by value, since the member may close it while the
// request is on its way. In that case the block may still be lifted, but no outcome is recorded.
QCoro::Task<> FeedBlocksDialog::unblock(QPointer<FeedBlocksDialog> self, QString blockId)
{
    if (!self || self->m_busy || !self->current())
        co_return;
    self->m_busy = true;
    const QPointer<DezStore> store = self->m_store;
    try {
        auto posting = store->api()->post(kPath, QJsonObject{{QStringLiteral("action"), QStringLiteral("unblock")},
                                                             {QStringLiteral("blockId"), blockId}});
        co_await std::move(posting);
        if (self) {
            // The dialog closes after one unblock and does not refresh its rows; the caller learns
            // of the change from the outcome.
            self->m_outcome = Outcome::unblocked;
            self->done(QDialog::Accepted);
        }
    } catch (...) {
        const QString sentence = blocksSentence(std::current_exception());
        if (self) {
            self->m_busy = false;
            self->fail(sentence);
        }
    }
}

// `failure` may be null; otherwise it receives the sentence of a failed request and is empty when
// none failed. It must stay valid until the task ends, as it is written after the wait.
QCoro::Task<FeedBlocksDialog::Outcome> showFeedBlocks(QWidget *context, DezStore *store, QString owner,
                                                      QString *failure)
{
    auto *dialog = new FeedBlocksDialog(store, std::move(owner), context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<FeedBlocksDialog> watched(dialog);
    dialog->open();
    auto outcome = std::make_shared<FeedBlocksDialog::Outcome>(FeedBlocksDialog::Outcome::done);
    auto said = std::make_shared<QString>();
    // The dialog deletes itself on closing, so its results are copied into shared values while it
    // still exists. The connection is made before the first read, so that an early failure is
    // caught too.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, outcome, said] {
        *outcome = dialog->outcome();
        *said = dialog->failure();
    });
    startDetached(dialog->read());
    co_await chatDialogClosed(dialog);
    if (failure)
        *failure = *said;
    co_return *outcome;
}

// The environment setting wins if anything is left after trimming: a value of spaces only falls
// back to the built-in address.
QString feedSupportAddress()
{
    const QString setting = qEnvironmentVariable("KELVARO_SUPPORT_EMAIL").trimmed();
    return setting.isEmpty() ? QStringLiteral("support@kelvaro.com") : setting;
}

QCoro::Task<> showFeedSupport(QWidget *context)
{
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("feed-support"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Community support"));
    auto *box = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Community support"));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    box->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Report a post in the Feed or email ") + feedSupportAddress() + u'.');
    text->setObjectName(QStringLiteral("feed-support-text"));
    // The address can come from the environment, so plain text keeps any markup in it from being
    // interpreted.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->addWidget(text);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("feed-support-done"));
    QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    box->addWidget(done, 0, Qt::AlignRight);
    dialog->open();
    co_await chatDialogClosed(dialog);
}

} // namespace dez

#include "moc_feed_blocks_dialog.cpp"
