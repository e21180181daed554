/*
 * Steps between whole chart documents by moving entries among an undo list, a current entry and a
 * redo list. Recording a document runs all its checks first, then stores and trims. Undo and redo
 * only shift one entry across, so the limits enforced while recording still hold after any number
 * of steps.
 */
#include "kelvaro_workspace/core/native_chart/drawings/drawing_history.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

namespace dez {

namespace {

qsizetype encodedSize(const QString &text)
{
    // Counts UTF-8 bytes, because QString::size counts UTF-16 units: a euro sign is 1 there but 3
    // here.
    return text.toUtf8().size();
}

} // namespace

NativeDrawingHistory::NativeDrawingHistory(NativeChartDocument initial)
    : m_current{initial, encodedSize(initial.encode())}
{
    if (m_current.size > kMostBytes)
        throw NativeChartArgumentError(QStringLiteral("Invalid undo storage bound"));
}

void NativeDrawingHistory::replace(NativeChartDocument document)
{
    const NativeChartDocument &now = m_current.document;
    if (document.owner() != now.owner() || document.account() != now.account() || document.symbol() != now.symbol()
        || document.timeframe() != now.timeframe())
        throw StateError(QStringLiteral("Changing chart identity requires a separate history"));
    const QString text = document.encode();
    const qsizetype size = encodedSize(text);
    if (size > kMostBytes)
        throw StateError(QStringLiteral("Chart exceeds its undo storage bound"));
    // Returning before the redo list is cleared is what keeps the redo steps usable after an equal
    // document.
    if (text == now.encode())
        return;
    m_undo.append(m_current);
    m_current = Entry{std::move(document), size};
    m_redo.clear();
    while (m_undo.size() > kMostUndoStates)
        m_undo.removeFirst();
    qsizetype kept = m_current.size;
    for (const Entry &entry : m_undo)
        kept += entry.size;
    // Stops at the latest on an empty list, since the current entry alone has already passed the
    // size check.
    while (!m_undo.isEmpty() && kept > kMostBytes) {
        kept -= m_undo.first().size;
        m_undo.removeFirst();
    }
}

void NativeDrawingHistory::undo()
{
    if (m_undo.isEmpty())
        return;
    m_redo.append(m_current);
    m_current = m_undo.takeLast();
}

void NativeDrawingHistory::redo()
{
    if (m_redo.isEmpty())
        return;
    m_undo.append(m_current);
    m_current = m_redo.takeLast();
}

} // namespace dez
