#pragma once

#include "kelvaro_workspace/core/chat/chat_records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace dez {

class ChatController;

// The member search of a chat view: every change of the text waits 300 ms and then asks the
// controller; only the answer to the newest text is taken, so a slow answer never replaces a newer
// one. A blank text shows no results. It tells its view through changed().
class ChatMemberSearch : public QObject {
    Q_OBJECT
public:
    static const QString kFailed; // "Search did not work. Check your connection."
    static constexpr int kWaitMs = 300;

    // With `withoutSelf` the member's own profile is left out of the answers.
    ChatMemberSearch(ChatController *controller, bool withoutSelf, QObject *parent = nullptr);

    // None while no text is given.
    const std::optional<QList<ChatProfile>> &results() const { return m_results; }
    // A search is waiting or running.
    bool searching() const { return m_searching; }
    // Why the last search failed.
    const QString &note() const { return m_note; }
    int serial() const { return m_serial; }

    void typed(const QString &text);

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> run(QPointer<ChatMemberSearch> self, QString text, int serial);

    QPointer<ChatController> m_controller;
    bool m_withoutSelf;
    QTimer m_wait;
    QString m_text;
    std::optional<QList<ChatProfile>> m_results;
    bool m_searching = false;
    QString m_note;
    int m_serial = 0;
};

} // namespace dez
