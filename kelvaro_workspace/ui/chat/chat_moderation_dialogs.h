#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QJsonObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace dez {

class ChatController;

// A list read into a loading dialog: whether it is empty, and how its rows are made.
struct ChatLoadedList {
    bool empty = true;
    std::function<QWidget *(class ChatLoadedDialog *dialog)> content;
};

// A dialog that reads its list when it opens and shows a spinner, the empty text, the error with
// "Try again", or the rows; the rows may reload it or put a sentence in its place. A late answer
// after the dialog closed changes nothing.
class ChatLoadedDialog : public QDialog {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<ChatLoadedList>()>;

    ChatLoadedDialog(QWidget *parent, QString title, QString emptyText, int width, Loader load);

    bool loading() const { return m_loading; }
    const QString &error() const { return m_error; }
    const std::optional<ChatLoadedList> &list() const { return m_list; }

    // Reads the list again; the rows on show stay while it waits.
    void reload();
    // Shows the sentence in place of the list, with "Try again".
    void fail(const QString &sentence);

    // The text of a failure of the load, as the dialog shows it.
    static QString failureText(std::exception_ptr failure);

private:
    static QCoro::Task<> read(QPointer<ChatLoadedDialog> self);
    void build();

    QString m_emptyText;
    Loader m_load;
    std::optional<ChatLoadedList> m_list;
    QString m_error;
    bool m_loading = false;
    int m_reads = 0;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_shown = nullptr;
    QWidget *m_retry = nullptr;
};

// "Reported messages": a moderator's open reports with their decisions. Completes when closed.
QCoro::Task<> showChatReportsDialog(QWidget *context, ChatController *controller);
// "Blocked members": the members the member blocked, each with "Unblock". Completes when closed.
QCoro::Task<> showChatBlockedDialog(QWidget *context, ChatController *controller);

// One open report: the reason, whom and where, the reporter's note, the conversation around the
// reported message, and the three decisions. A decision that went through runs done; one that
// failed gives its sentence to failed.
QWidget *chatReportView(ChatController *controller, const QJsonObject &report, std::function<void()> done,
                        std::function<void(const QString &)> failed, QWidget *parent = nullptr);

} // namespace dez
