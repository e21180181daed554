#pragma once

#include <QString>

class QTextDocument;

namespace dez {

// The number of characters a member counts in the text: code points, so that an emoji or another
// character outside the basic plane counts once.
qsizetype characterCount(const QString &text);

// Cuts what stands past the first `limit` characters of the document, never inside a character;
// an editor's cursor before the cut stays where it was. True when anything was cut.
bool cutPastCharacters(QTextDocument *document, qsizetype limit);

} // namespace dez
