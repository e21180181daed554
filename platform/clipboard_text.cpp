#include "platform/clipboard_text.h"

#include "platform/failure.h"

#include <QClipboard>
#include <QGuiApplication>

namespace dez {

namespace {
std::shared_ptr<ClipboardText> &current()
{
    static std::shared_ptr<ClipboardText> clipboard = std::make_shared<ClipboardText>();
    return clipboard;
}
} // namespace

QCoro::Task<> ClipboardText::write(QString text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw Failure(QStringLiteral("The clipboard is not available."));
    clipboard->setText(text);
    // The clipboard reports nothing on failure: reading back is the only check.
    if (clipboard->text() != text)
        throw Failure(QStringLiteral("The clipboard did not take the text."));
    co_return;
}

QCoro::Task<QString> ClipboardText::read()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    co_return clipboard ? clipboard->text() : QString();
}

ClipboardText &clipboardText()
{
    return *current();
}

void setClipboardText(std::shared_ptr<ClipboardText> clipboard)
{
    current() = clipboard ? std::move(clipboard) : std::make_shared<ClipboardText>();
}

} // namespace dez
