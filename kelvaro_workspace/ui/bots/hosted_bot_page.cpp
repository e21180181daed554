/*
 * Hosts the workspace of the bot the store names and replaces it when the bot or the account
 * changes. The constructor and the store's change signal both lead to follow(), which keeps the
 * current screen if neither has changed. The active flag is stored as well as passed on, so a
 * screen built later starts with it.
 */
#include "kelvaro_workspace/ui/bots/hosted_bot_page.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/bot_workspace.h"
#include "kelvaro_workspace/ui/bots/tressane_workspace.h"

#include <QVBoxLayout>

namespace dez {

HostedBotPage::HostedBotPage(DezStore *store, bool active, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_active(active)
{
    setObjectName(QStringLiteral("hosted-bot-page"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer self(this);
    if (m_store) {
        connect(m_store, &DezStore::changed, this, [self] {
            if (self)
                self->follow();
        });
    }
    follow();
}

void HostedBotPage::setActive(bool active)
{
    m_active = active;
    if (auto *bot = qobject_cast<BotWorkspace *>(m_screen.data()))
        bot->setActive(active);
    else if (auto *tressane = qobject_cast<TressaneWorkspace *>(m_screen.data()))
        tressane->setActive(active);
}

void HostedBotPage::follow()
{
    if (!m_store)
        return;
    const QString shown = m_store->shownBot();
    // Another account or Bot gets a new screen.
    if (shown == m_botId && m_store->accountId() == m_accountId && m_screen)
        return;
    m_botId = shown;
    m_accountId = m_store->accountId();
    if (m_screen) {
        // deleteLater frees the old screen only back in the event loop, so a call still running
        // inside it can finish; hiding takes it off the page at once.
        m_screen->hide();
        m_screen->deleteLater();
    }
    if (shown == u"tressane") {
        m_screen = new TressaneWorkspace(m_store, TressaneWorkspace::Options{m_active, true}, this);
    } else {
        BotWorkspace::Options options;
        options.embedded = true;
        options.active = m_active;
        // The callback is kept by the options, so it holds a guarded pointer and does nothing once
        // the store is gone.
        QPointer<DezStore> store = m_store;
        options.onChangeBot = [store] {
            if (store)
                store->showBotCatalog();
        };
        m_screen = new BotWorkspace(m_store, shown, std::move(options), this);
    }
    layout()->addWidget(m_screen);
}

} // namespace dez

#include "moc_hosted_bot_page.cpp"
