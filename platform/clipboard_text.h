#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

namespace dez {

// Plain text onto the system clipboard.
class ClipboardText {
public:
    virtual ~ClipboardText() = default;
    // Fails with a Failure when the clipboard did not take the text.
    virtual QCoro::Task<> write(QString text);
    // The clipboard's plain text; empty when it holds none.
    virtual QCoro::Task<QString> read();
};

// The process's clipboard. Setting none restores the desktop's.
ClipboardText &clipboardText();
void setClipboardText(std::shared_ptr<ClipboardText> clipboard);

} // namespace dez
