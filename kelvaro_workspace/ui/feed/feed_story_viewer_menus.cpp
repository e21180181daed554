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
#include "kelvaro_workspace/ui/feed/feed_story_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

QDialog *storyDialog(QWidget *context, const QString &name, const QString &title)
{
    auto *dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto *heading = new DezText(title, TextStyle{17, 700});
    heading->setObjectName(name + QStringLiteral("-title"));
    column->addWidget(heading);
    return dialog;
}

} // namespace

QMenu *FeedStoryViewer::openMore()
{
    const auto pair = now();
    if (!pair || m_closed)
        return nullptr;
    m_over = true;
    run();
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("feed-story-more-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto choice = std::make_shared<QString>();
    const auto entry = [menu, choice](const QString &text, const QString &key, const QString &value) {
        QAction *action = menu->addAction(text);
        action->setObjectName(key);
        QObject::connect(action, &QAction::triggered, menu, [choice, value] { *choice = value; });
    };
    if (pair->first->mine) {
        entry(QStringLiteral("Delete story"), QStringLiteral("feed-story-delete"), QStringLiteral("delete"));
    } else {
        entry(QStringLiteral("Report story"), QStringLiteral("feed-story-report"), QStringLiteral("report"));
        if (m_book && m_book->canModerate())
            entry(QStringLiteral("Remove for everyone"), QStringLiteral("feed-story-team-remove"), QStringLiteral("remove"));
    }
    const Pair chosen = *pair;
    connect(menu, &QMenu::aboutToHide, this, [this, choice, chosen] {
        // The chosen entry is triggered after the menu hides: read it on the next turn.
        QTimer::singleShot(0, this, [this, choice, chosen] {
            m_over = false;
            run();
            if (!choice->isEmpty() && !m_closed)
                act(*choice, chosen);
        });
    });
    QWidget *anchor = m_page ? m_page->moreButton() : this;
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
}

void FeedStoryViewer::act(const QString &choice, Pair pair)
{
    const QPointer<FeedStoryViewer> self(this);
    if (choice == u"report")
        startDetached(reportFlow(self, std::move(pair)));
    else if (choice == u"delete" || choice == u"remove")
        startDetached(removeFlow(self, std::move(pair), choice == u"remove"));
}

QCoro::Task<> FeedStoryViewer::overTask(QPointer<FeedStoryViewer> self, QCoro::Task<> task)
{
    if (self) {
        self->m_over = true;
        self->run();
    }
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception(); // passed on once the viewer runs again
    }
    if (self && !self->m_closed) {
        self->m_over = false;
        self->run();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<QString> FeedStoryViewer::askReason(QPointer<FeedStoryViewer> self)
{
    QDialog *dialog = storyDialog(self, QStringLiteral("feed-story-report-dialog"), QStringLiteral("Report this story"));
    auto chosen = std::make_shared<QString>();
    static const QList<std::pair<const char *, const char *>> reasons{
        {"spam", "Spam or scam"}, {"harassment", "Harassment"}, {"privacy", "Personal information"}, {"other", "Other"}};
    for (const auto &[key, text] : reasons) {
        auto *option = new QPushButton(QString::fromUtf8(text));
        option->setObjectName(QStringLiteral("feed-story-reason-") + QLatin1String(key));
        const QString value = QLatin1String(key);
        QObject::connect(option, &QPushButton::clicked, dialog, [dialog, chosen, value] {
            *chosen = value;
            dialog->accept();
        });
        dialog->layout()->addWidget(option);
    }
    dialog->open();
    co_await chatDialogClosed(dialog);
    co_return *chosen;
}

QCoro::Task<bool> FeedStoryViewer::askRemoval(QPointer<FeedStoryViewer> self, bool moderator)
{
    QDialog *dialog = storyDialog(self, QStringLiteral("feed-story-remove-dialog"),
                                  moderator ? QStringLiteral("Remove this story?") : QStringLiteral("Delete this story?"));
    auto *text = new DezText(moderator ? QStringLiteral("It disappears for every member. Use this for a story that breaks the rules.")
                                       : QStringLiteral("It disappears for everyone now."),
                             TextStyle{14, 400});
    text->setMaximumWidth(360);
    dialog->layout()->addWidget(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = kitButton(QStringLiteral("Cancel"), KitButtonLook::text);
    cancel->setObjectName(QStringLiteral("feed-story-remove-cancel"));
    auto *confirm = kitButton(moderator ? QStringLiteral("Remove") : QStringLiteral("Delete"), KitButtonLook::filled);
    confirm->setObjectName(QStringLiteral("feed-story-remove-confirm"));
    confirm->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(buttons);
    auto yes = std::make_shared<bool>(false);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, yes] {
        *yes = true;
        dialog->accept();
    });
    dialog->open();
    co_await chatDialogClosed(dialog);
    co_return *yes;
}

QCoro::Task<> FeedStoryViewer::reportFlow(QPointer<FeedStoryViewer> self, Pair pair)
{
    self->m_over = true;
    self->run();
    auto asking = askReason(self);
    const QString reason = co_await std::move(asking);
    if (!self)
        co_return;
    self->m_over = false;
    self->run();
    if (reason.isEmpty() || self->m_closed || !self->m_book)
        co_return;
    auto reporting = self->m_book->report(pair.second, reason);
    const QString answer = co_await std::move(reporting);
    if (!self || self->m_closed)
        co_return;
    if (!answer.isEmpty()) {
        self->say(answer);
        co_return;
    }
    self->gone(pair.second);
    self->say(kReported);
}

QCoro::Task<> FeedStoryViewer::removeFlow(QPointer<FeedStoryViewer> self, Pair pair, bool moderator)
{
    self->m_over = true;
    self->run();
    auto asking = askRemoval(self, moderator);
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    self->m_over = false;
    self->run();
    if (!yes || self->m_closed || !self->m_book)
        co_return;
    auto removing = self->m_book->remove(pair.second);
    const QString answer = co_await std::move(removing);
    if (!self || self->m_closed)
        co_return;
    if (!answer.isEmpty())
        self->say(answer);
    else
        self->gone(pair.second);
}

QCoro::Task<> FeedStoryViewer::watchers(QPointer<FeedStoryViewer> self, std::shared_ptr<FeedStory> story)
{
    auto *dialog = new FeedStoryViewers(self->m_store, std::move(story), self->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    co_await chatDialogClosed(dialog);
}

void FeedStoryViewer::openWatchers()
{
    const auto pair = now();
    if (!pair || m_closed)
        return;
    const QPointer<FeedStoryViewer> self(this);
    startDetached(overTask(self, watchers(self, pair->second)));
}

void FeedStoryViewer::openProfile()
{
    const auto pair = now();
    if (!pair || m_closed || !m_onProfile)
        return;
    const auto &group = pair->first;
    if (!group->mine && group->authorId.isEmpty())
        return;
    const QPointer<FeedStoryViewer> self(this);
    startDetached(overTask(self, m_onProfile(this, group->mine ? QString() : group->authorId)));
}

void FeedStoryViewer::message()
{
    const auto pair = now();
    if (!pair || m_closed || !m_onMessage || pair->first->authorId.isEmpty())
        return;
    QWidget *stack = DezPageStack::rootOf(this);
    QWidget *context = stack ? stack : window();
    const QString author = pair->first->authorId;
    const MessageOpener opener = m_onMessage;
    leave();
    opener(context, author);
}

} // namespace dez
