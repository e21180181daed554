#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_document.h"

#include <QList>

namespace dez {

// The undo and redo states of one chart's drawings: whole layout documents, compared by their
// encoded text, at most 100 states to step back to and 8 MiB of encoded states kept. A document
// of another chart is refused; the chart view makes a new history instead.
class NativeDrawingHistory {
public:
    static constexpr int kMostUndoStates = 100;
    static constexpr qsizetype kMostBytes = 8 * 1024 * 1024;

    // Throws NativeChartArgumentError "Invalid undo storage bound" for a larger document.
    explicit NativeDrawingHistory(NativeChartDocument initial);

    // Records a new current state; an equal one changes nothing. Throws StateError "Changing
    // chart identity requires a separate history" or "Chart exceeds its undo storage bound",
    // changing nothing.
    void replace(NativeChartDocument document);
    void undo();
    void redo();
    bool canUndo() const { return !m_undo.isEmpty(); }
    bool canRedo() const { return !m_redo.isEmpty(); }
    const NativeChartDocument &current() const { return m_current.document; }

private:
    struct Entry {
        NativeChartDocument document;
        qsizetype size = 0;
    };

    Entry m_current;
    QList<Entry> m_undo; // oldest first
    QList<Entry> m_redo; // the next to restore last
};

} // namespace dez
