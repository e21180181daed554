/*
 * Builds placeholder pages on one shared layout: plainPage centres a title, a sentence and
 * optional buttons, and the public functions choose the object name, the title and how Back works.
 * The account pages pass on the caller's callback, while workspacePage finds its page stack by
 * itself. Pages are returned without a parent, so the caller has to take ownership.
 */
#include "kelvaro_dez_next/app/pending_pages.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace dez::pending {

namespace {

QWidget *plainPage(const QString &name, const QString &title, const QString &sentence,
                   QList<QPair<QString, std::function<void()>>> actions)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(14);
    column->addStretch();
    auto *heading = new DezText(title, TextRole::headlineSmall, page);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    auto *line = new DezText(sentence, TextRole::bodyMedium, page);
    line->setObjectName(QStringLiteral("pending-sentence"));
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    // An entry with an empty callback gets no button, so a caller that passes no onBack gets a
    // page without Back.
    for (auto &[text, action] : actions) {
        if (!action)
            continue;
        auto *button = new QPushButton(text, page);
        button->setObjectName(QStringLiteral("pending-action"));
        QObject::connect(button, &QPushButton::clicked, page, action);
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    column->addStretch();
    return page;
}

// An empty account reference gives an empty string, and the title keeps just its fixed words.
QString accountLine(const DezAccountRef &account)
{
    return account ? account->broker + QStringLiteral(" · ") + account->login : QString();
}

} // namespace

QWidget *workspacePage(const QString &title)
{
    auto *page = plainPage(QStringLiteral("pending-workspace-page"), title, kNotAvailable, {});
    // Added after plainPage has returned, because the click needs the page pointer.
    auto *back = new QPushButton(QStringLiteral("Back"), page);
    back->setObjectName(QStringLiteral("pending-action"));
    QObject::connect(back, &QPushButton::clicked, page, [page] {
        // Looked up on the click, since a new page is not on a stack yet; without a stack nothing
        // happens.
        if (auto *stack = DezPageStack::of(page))
            stack->pop();
    });
    // Stretch, heading, sentence and stretch make a count of 4, so Back goes in at index 3, just
    // above the closing stretch.
    static_cast<QVBoxLayout *>(page->layout())->insertWidget(page->layout()->count() - 1, back, 0, Qt::AlignHCenter);
    return page;
}

QWidget *terminalPage(DezAccountRef account, std::function<void()> onBack)
{
    return plainPage(QStringLiteral("pending-terminal"), QStringLiteral("Dez terminal ") + accountLine(account),
                     kNotAvailable, {{QStringLiteral("Back"), std::move(onBack)}});
}

QWidget *botSuitePage(DezAccountRef account, QString botId, std::function<void()> onBack)
{
    Q_UNUSED(botId);
    return plainPage(QStringLiteral("pending-bots"), QStringLiteral("Bots ") + accountLine(account), kNotAvailable,
                     {{QStringLiteral("Back"), std::move(onBack)}});
}

QWidget *tressanePage(DezAccountRef account, std::function<void()> onBack)
{
    return plainPage(QStringLiteral("pending-tressane"), QStringLiteral("Tressane ") + accountLine(account),
                     kNotAvailable, {{QStringLiteral("Back"), std::move(onBack)}});
}

} // namespace dez::pending
