#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace dez {

// The keyboard a prompt asks for; on the desktop a hint to the input method.
enum class PromptKeyboard { text, number };

// A dialog over the context's window with one text field, "Cancel" and "OK": the text entered,
// or none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> promptText(QWidget *context, QString title, QString label,
                                               PromptKeyboard keyboard = PromptKeyboard::text, QString value = {});

} // namespace dez
