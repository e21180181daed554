#include "kelvaro_workspace/ui/kit/dialog_wait.h"

#include <QCoroSignal>
#include <QDialog>
#include <QPointer>

namespace dez {

namespace {

// Tells once how a dialog ended. It lives apart from the dialog: a wait on a signal of an object
// being deleted would never resume.
class DialogEnding : public QObject {
    Q_OBJECT
public:
    void give(std::optional<int> result)
    {
        if (m_given)
            return;
        m_given = true;
        Q_EMIT ended(result);
    }

Q_SIGNALS:
    void ended(std::optional<int> result);

private:
    bool m_given = false;
};

} // namespace

QCoro::Task<std::optional<int>> dialogResult(QDialog *dialog, QObject *owner)
{
    auto *ending = new DialogEnding;
    QPointer<QDialog> guarded(dialog);
    QObject::connect(dialog, &QDialog::finished, ending, [ending](int result) { ending->give(result); });
    QObject::connect(dialog, &QObject::destroyed, ending, [ending] { ending->give(std::nullopt); });
    if (owner) {
        QObject::connect(owner, &QObject::destroyed, ending, [ending, guarded] {
            ending->give(std::nullopt);
            delete guarded.data(); // a dialog on another parent would outlive its page
        });
    }
    const auto given = co_await qCoro(ending, &DialogEnding::ended);
    ending->deleteLater();
    if (!given)
        co_return std::nullopt;
    co_return std::optional<int>(*given);
}

} // namespace dez

#include "dialog_wait.moc"
