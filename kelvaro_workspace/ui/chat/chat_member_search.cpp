/*
 * Turns typed text into member searches by way of a restartable timer and a serial number. typed()
 * raises the serial and starts the wait; when the timer fires, run() carries the text and serial
 * along, awaits the controller and writes back only if that serial is still current. State is
 * touched after the wait only through a checked QPointer, since the object may be gone by then.
 */
#include "kelvaro_workspace/ui/chat/chat_member_search.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"

namespace dez {

const QString ChatMemberSearch::kFailed = QStringLiteral("Search did not work. Check your connection.");

ChatMemberSearch::ChatMemberSearch(ChatController *controller, bool withoutSelf, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_withoutSelf(withoutSelf)
{
    m_wait.setSingleShot(true);
    m_wait.setInterval(kWaitMs);
    connect(&m_wait, &QTimer::timeout, this, [this] {
        // Its answer or failure lands in this object's state.
        startDetached(run(QPointer(this), m_text, m_serial));
    });
}

void ChatMemberSearch::typed(const QString &text)
{
    m_wait.stop();
    ++m_serial;
    // The serial has already gone up, so clearing the field also drops an answer still on its way.
    if (text.trimmed().isEmpty()) {
        m_results.reset();
        m_searching = false;
        m_note.clear();
        Q_EMIT changed();
        return;
    }
    // The results on show stay while the new text waits.
    m_text = text;
    m_searching = true;
    m_wait.start();
    Q_EMIT changed();
}

QCoro::Task<> ChatMemberSearch::run(QPointer<ChatMemberSearch> self, QString text, int serial)
{
    QPointer<ChatController> controller = self->m_controller;
    std::optional<QList<ChatProfile>> found;
    try {
        if (controller) {
            auto asking = controller->search(text);
            found = co_await std::move(asking);
        }
    } catch (const std::exception &) {
        found.reset(); // every failure reads the same to the member
    }
    if (!self || serial != self->m_serial)
        co_return; // a newer text took over, or the view went
    self->m_searching = false;
    // A controller that is gone ends here too. The list is then empty but present, which keeps a
    // failure apart from a blank text, where results() holds nothing.
    if (!found) {
        self->m_results = QList<ChatProfile>();
        self->m_note = kFailed;
    } else {
        QList<ChatProfile> kept;
        // While the own id is unknown, own stays empty and nobody is filtered out.
        const QString own = controller && controller->me() ? controller->me()->profile.id : QString();
        for (const ChatProfile &profile : *found) {
            if (!self->m_withoutSelf || own.isEmpty() || profile.id != own)
                kept.append(profile);
        }
        self->m_results = kept;
        self->m_note.clear();
    }
    Q_EMIT self->changed();
}

} // namespace dez

#include "moc_chat_member_search.cpp"
