#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"

#include <QFrame>

namespace dez {

class NativeChartCandidateState;

// The floating bar of the selected drawing: its tool, text size, lock, duplicate, delete and
// deselect. The member drags it by its handle; the chart keeps the place for later selections.
class NativeSelectionToolbar : public QFrame {
    Q_OBJECT
public:
    NativeSelectionToolbar(NativeChartCandidateState &state, NativeDrawing drawing, bool paletteLocked, bool dark,
                           QWidget *parent = nullptr);

    const NativeDrawing &drawing() const { return m_drawing; }
    bool paletteLocked() const { return m_paletteLocked; }
    bool dark() const { return m_dark; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    NativeChartCandidateState &m_state;
    NativeDrawing m_drawing;
    bool m_paletteLocked;
    bool m_dark;
};

} // namespace dez
