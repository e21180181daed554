#include "kelvaro_workspace/ui/kit/kit_text_limit.h"

#include <QTextCursor>
#include <QTextDocument>

namespace dez {

namespace {
// The UTF-16 index where the character after the first `limit` begins, or -1 when there is none.
qsizetype indexPast(const QString &text, qsizetype limit)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
            continue; // the second half of a character already counted
        if (count == limit)
            return i;
        ++count;
    }
    return -1;
}
} // namespace

qsizetype characterCount(const QString &text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++count;
    }
    return count;
}

bool cutPastCharacters(QTextDocument *document, qsizetype limit)
{
    if (!document || limit < 0)
        return false;
    const QString text = document->toPlainText();
    if (text.size() <= limit)
        return false; // fewer code units than the limit: fewer characters too
    const qsizetype cut = indexPast(text, limit);
    if (cut < 0)
        return false;
    QTextCursor excess(document);
    excess.setPosition(int(cut));
    excess.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    excess.removeSelectedText();
    return true;
}

} // namespace dez
