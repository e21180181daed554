/*
 * Runs the popup for one feed post or comment and turns a press of its buttons into one POST.
 * feedOptions opens the dialog and suspends until it closes; submit builds the request body, and
 * the static coroutine send posts it and writes the result back. refresh derives texts, visibility
 * and enabled state from m_mine, m_busy, m_error and m_sent, so a change to one of these shows
 * only after another refresh. The answer reaches the caller through a shared optional that
 * outlives the dialog.
 */
#include "kelvaro_workspace/ui/feed/feed_post_options.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {

const QList<std::pair<QString, QString>> &reasons()
{
    // The first string goes to the server, the second is shown. "spam" has to stay first: the
    // combo box starts on index 0 without emitting activated, and m_reason starts as "spam".
    static const QList<std::pair<QString, QString>> list{
        {QStringLiteral("spam"), QStringLiteral("Spam or scam")},
        {QStringLiteral("harassment"), QStringLiteral("Harassment")},
        {QStringLiteral("privacy"), QStringLiteral("Personal information")},
        {QStringLiteral("other"), QStringLiteral("Other")},
    };
    return list;
}

// True while the store still belongs to the member the dialog was opened for. submit asks before
// sending and send asks again after its wait, since the session can change while the request runs.
// A null store gives false.
bool sendsFor(const DezStore *store, const QString &owner)
{
    return store && store->signedIn() && !store->preview() && store->owner() == owner;
}

} // namespace

const QString FeedItemDialog::kPath = QStringLiteral("/api/kelvaro-feed");

FeedItemDialog::FeedItemDialog(DezStore *store, QString owner, QString postId, std::optional<QString> commentId,
                               bool mine, QWidget *parent)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint) // a click outside dismisses it
    , m_store(store)
    , m_owner(std::move(owner))
    , m_postId(std::move(postId))
    , m_commentId(std::move(commentId))
    , m_mine(mine)
{
    setObjectName(QStringLiteral("feed-item-dialog"));
    setMinimumWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(12);
    m_title = new DezText(QString(), TextStyle{18, 700}, this);
    m_title->setObjectName(QStringLiteral("feed-item-title"));
    column->addWidget(m_title);
    m_text = new DezText(QString(), TextStyle{14, 400}, this);
    m_text->setObjectName(QStringLiteral("feed-item-text"));
    column->addWidget(m_text);

    m_reasonRow = new QWidget(this);
    auto *reasonColumn = new QVBoxLayout(m_reasonRow);
    reasonColumn->setContentsMargins(0, 0, 0, 0);
    reasonColumn->setSpacing(4);
    auto *label = new DezText(QStringLiteral("Reason"), TextStyle{12, 600}, m_reasonRow);
    label->setMuted(true);
    reasonColumn->addWidget(label);
    m_reasonField = new QComboBox(m_reasonRow);
    m_reasonField->setObjectName(QStringLiteral("feed-report-reason"));
    m_reasonField->setAccessibleName(QStringLiteral("Reason"));
    for (const auto &reason : reasons())
        m_reasonField->addItem(reason.second, reason.first);
    // activated fires on the member's choice, not on setCurrentIndex, so code that sets the index
    // must emit it as well for m_reason to follow.
    connect(m_reasonField, &QComboBox::activated, this, [this](int index) {
        m_reason = m_reasonField->itemData(index).toString();
    });
    reasonColumn->addWidget(m_reasonField);
    column->addWidget(m_reasonRow);

    m_notice = new FeedNotice(QString(), this);
    column->addWidget(m_notice);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("feed-item-cancel"));
    m_cancel->setFlat(true);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_block = new QPushButton(QStringLiteral("Block trader"), this);
    m_block->setObjectName(QStringLiteral("feed-item-block"));
    m_block->setFlat(true);
    // A push button in a dialog is auto-default unless told otherwise, and Enter would press it
    // while it has the focus. With that off, blocking takes a click or the space bar.
    m_block->setAutoDefault(false);
    connect(m_block, &QPushButton::clicked, this, [this] { submit(true); });
    buttons->addWidget(m_block);
    m_confirm = new QPushButton(this);
    m_confirm->setObjectName(QStringLiteral("feed-item-confirm"));
    m_confirm->setDefault(true);
    connect(m_confirm, &QPushButton::clicked, this, [this] { submit(false); });
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // Comes last because it writes to the widgets created above; it also gives the cancel and
    // confirm buttons their first texts.
    refresh();
}

QString FeedItemDialog::itemWord() const
{
    return m_commentId ? QStringLiteral("comment") : QStringLiteral("post");
}

QString FeedItemDialog::titleText() const
{
    // Only a report gets here with m_sent set, as a removal or a block closes the dialog instead.
    if (m_sent)
        return QStringLiteral("Report sent");
    if (m_mine)
        return QStringLiteral("Remove your ") + itemWord() + u'?';
    return QStringLiteral("Report ") + itemWord();
}

void FeedItemDialog::refresh()
{
    m_title->setText(titleText());
    setWindowTitle(titleText());
    // For another member's item this holds until the report is sent; then the reason row and the
    // block button give way to the confirmation text. For an own item it is false from the start.
    const bool reporting = !m_mine && !m_sent;
    m_text->setText(m_sent ? QStringLiteral("A moderator will review this report.")
                           : m_mine ? QStringLiteral("This item will be removed from the member feed.")
                                    : QString());
    m_text->setVisible(!reporting);
    m_reasonRow->setVisible(reporting);
    m_reasonField->setEnabled(!m_busy);
    m_notice->setText(m_error);
    m_notice->setVisible(!m_error.isEmpty());
    m_cancel->setText(m_sent ? QStringLiteral("Done") : QStringLiteral("Cancel"));
    m_cancel->setEnabled(!m_busy);
    m_block->setVisible(reporting);
    m_block->setEnabled(!m_busy);
    m_confirm->setVisible(!m_sent);
    m_confirm->setText(m_mine ? QStringLiteral("Remove") : QStringLiteral("Send report"));
    m_confirm->setEnabled(!m_busy);
}

void FeedItemDialog::submit(bool block)
{
    if (m_busy || m_sent || !sendsFor(m_store, m_owner))
        return;
    // Blocking stays with another member's item and removing with one's own, whatever is asked.
    if (block && m_mine)
        return;
    // Set before the request starts, so the refresh below disables the controls and a second press
    // stops at the test above.
    m_busy = true;
    m_error.clear();
    refresh();
    QJsonObject body{{QStringLiteral("action"), block ? QStringLiteral("block") : m_mine ? QStringLiteral("delete")
                                                                                        : QStringLiteral("report")},
                     {QStringLiteral("postId"), m_postId}};
    if (m_commentId)
        body.insert(QStringLiteral("commentId"), *m_commentId);
    // An untouched report on a post sends action "report", the postId and reason "spam"; a removal
    // or a block goes without a reason.
    if (!block && !m_mine)
        body.insert(QStringLiteral("reason"), m_reason);
    startDetached(send(QPointer<FeedItemDialog>(this), m_store, m_owner, std::move(body), block || m_mine));
}

// Static, with its values held in the coroutine's own frame, because the dialog may be deleted
// while this is suspended. Both QPointers turn null when their objects go, so they are tested
// again after the wait.
QCoro::Task<> FeedItemDialog::send(QPointer<FeedItemDialog> self, QPointer<DezStore> store, QString owner,
                                   QJsonObject body, bool closes)
{
    QString failure;
    std::optional<QJsonObject> answer;
    try {
        auto posting = store->api()->post(kPath, body);
        answer = co_await std::move(posting);
    } catch (const DezApiError &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A dismissed dialog drops the answer: the screen shows the change after its next reload.
    if (!self)
        co_return;
    self->m_busy = false;
    // After a change of session both the answer and a failure are dropped; the member only gets
    // the controls back.
    if (!sendsFor(store, owner)) {
        self->refresh();
        co_return;
    }
    // The outcome is filled before accept, because closing the dialog lets feedOptions go on and
    // read it.
    if (answer && closes) {
        *self->m_outcome = *answer;
        self->refresh();
        self->accept();
        co_return;
    }
    // A failure leaves m_sent false, so the same form can be sent again; the next submit clears
    // the sentence.
    if (answer)
        self->m_sent = true;
    else
        self->m_error = failure;
    self->refresh();
}

QCoro::Task<std::optional<QJsonObject>> feedOptions(QWidget *context, DezStore *store, QString owner, QString postId,
                                                    bool mine, std::optional<QString> commentId)
{
    auto *dialog = new FeedItemDialog(store, std::move(owner), std::move(postId), std::move(commentId), mine,
                                      context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (context)
        installDezTheme(dialog, dezThemeOf(context));
    // The size must be settled before the move below, which centres by it. A window at (100, 100)
    // of 800 by 600 has its centre at (499, 399); a dialog of 360 by 200 has its own at (179, 99),
    // so it moves to (320, 300).
    dialog->adjustSize();
    if (QWidget *window = dialog->parentWidget())
        dialog->move(window->geometry().center() - dialog->rect().center());
    // Copied before the dialog opens, since WA_DeleteOnClose may have deleted it by the time the
    // wait ends. It stays empty after a cancel, a dismissal or a report.
    const std::shared_ptr<std::optional<QJsonObject>> outcome = dialog->outcome();
    dialog->open();
    co_await chatDialogClosed(dialog);
    co_return *outcome;
}

QCoro::Task<std::optional<QJsonObject>> showFeedPostOptions(QWidget *context, DezStore *store, QJsonObject post)
{
    // Only a JSON true counts as the member's own. A missing value or the string "true" opens the
    // report form instead of the removal.
    const QJsonValue mine = post.value(u"mine");
    auto opening = feedOptions(context, store, store ? store->owner() : QString(), feedText(post, QStringLiteral("id")),
                               mine.isBool() && mine.toBool());
    co_return co_await std::move(opening);
}

} // namespace dez

#include "moc_feed_post_options.cpp"
