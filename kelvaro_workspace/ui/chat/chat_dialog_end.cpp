#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"

#include <QCoroSignal>
#include <QDialog>
#include <QMenu>

namespace dez {

namespace {

// Tells once that a dialog is over. It lives apart from the dialog: a waiter resumed by a
// signal of an object being deleted would never run.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    void give()
    {
        if (m_given)
            return;
        m_given = true;
        Q_EMIT ended();
    }

Q_SIGNALS:
    void ended();

private:
    bool m_given = false;
};

} // namespace

QCoro::Task<> chatDialogClosed(QDialog *dialog)
{
    auto *end = new DialogEnd;
    QObject::connect(dialog, &QDialog::finished, end, &DialogEnd::give);
    QObject::connect(dialog, &QObject::destroyed, end, &DialogEnd::give);
    co_await qCoro(end, &DialogEnd::ended);
    end->deleteLater();
}

QCoro::Task<> chatMenuClosed(QMenu *menu)
{
    auto *end = new DialogEnd;
    QObject::connect(menu, &QMenu::aboutToHide, end, &DialogEnd::give);
    QObject::connect(menu, &QObject::destroyed, end, &DialogEnd::give);
    co_await qCoro(end, &DialogEnd::ended);
    end->deleteLater();
}

} // namespace dez

#include "chat_dialog_end.moc"
