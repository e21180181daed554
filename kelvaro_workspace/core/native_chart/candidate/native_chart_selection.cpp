// The selected drawing's toolbar: its place and its edits. One part of NativeChartCandidateState;
// the others live in native_chart_candidate_state.cpp and native_chart_drawing_commits.cpp.

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_selection.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include <QDateTime>

#include <algorithm>

namespace dez {

QRectF nativeSelectionToolbarRect(const std::optional<QPointF> &offset, double plotLeft, double plotWidth,
                                  double paneHeight, double timeHeight, double defaultTop)
{
    const double width = std::min(std::max(plotWidth - 68, 48.0), 620.0);
    const double x = offset ? offset->x() : plotLeft + 60;
    const double y = offset ? offset->y() : defaultTop;
    const double left = plotLeft + std::clamp(x - plotLeft, 48.0, std::max(plotWidth - width - 8, 48.0));
    const double top = std::clamp(y, 8.0, std::max(paneHeight - timeHeight - 48, 8.0));
    return QRectF(left, top, width, 44);
}

QList<double> nativeDrawingTextSizeChoices(double current)
{
    QList<double> sizes{8, 10, 12, 14, 16, 18, 20, 24, 28, 32, 40, 48, 64, 72, 96};
    if (!sizes.contains(current))
        sizes.append(current);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

bool nativeDrawingSupportsTextSize(const NativeDrawing &drawing)
{
    if (!nativeDrawingNeedsGeometryUpgrade(drawing))
        return true;
    const QString &tool = drawing.tool();
    return tool == u"fib_trend_ext" || tool == u"fib_timezone" || tool == u"fib_trend_time" || tool == u"projection";
}

std::optional<NativeDrawing> NativeChartCandidateState::selectedDrawing() const
{
    if (!m_selectedDrawingId)
        return std::nullopt;
    for (const NativeDrawing &drawing : m_drawings) {
        if (drawing.id() == *m_selectedDrawingId)
            return drawing;
    }
    return std::nullopt;
}

QList<NativeDrawing> NativeChartCandidateState::sceneDrawings() const
{
    QList<NativeDrawing> out;
    const Interaction &i = m_interaction;
    // A text under the editor is painted without its labels, so that it does not show beneath.
    NativeDrawing::Changes typed;
    typed.text = i.textField;
    typed.showLabels = false;
    if (!m_palette.hideDrawings()) {
        out.reserve(m_drawings.size() + 4);
        NativeDrawing::Changes locked;
        locked.locked = true;
        for (const NativeDrawing &drawing : m_drawings) {
            if (i.dragResult && i.dragResult->id() == drawing.id())
                out.append(*i.dragResult);
            else if (i.textEditId == drawing.id())
                out.append(drawing.copyWith(typed));
            else if (m_palette.lockDrawings())
                out.append(drawing.copyWith(locked));
            else
                out.append(drawing);
        }
    }
    // What is under way shows also while the stored drawings are hidden.
    if (i.transientDrawing)
        out.append(*i.transientDrawing);
    if (i.placingText)
        out.append(i.placingText->copyWith(typed));
    if (i.newPositionDrag && i.dragResult)
        out.append(*i.dragResult); // a new position is not in the list until the drag ends
    if (const std::optional<NativeDrawing> band = drawingPreview())
        out.append(*band);
    return out;
}

std::optional<QString> NativeChartCandidateState::sceneSelectedDrawingId() const
{
    // The editor stands over the edited text: no selection is painted under it.
    if (editedTextDrawing())
        return std::nullopt;
    return m_selectedDrawingId;
}

QString NativeChartCandidateState::nextDrawingId()
{
    const qint64 micros = QDateTime::currentMSecsSinceEpoch() * 1000;
    return QStringLiteral("drawing-") + QString::number(micros) + u'-' + QString::number(m_idSequence++);
}

void NativeChartCandidateState::setToolbarOffset(QPointF offset)
{
    m_interaction.toolbarOffset = offset;
    rebuild();
}

void NativeChartCandidateState::deselectDrawing()
{
    if (!m_selectedDrawingId)
        return;
    m_selectedDrawingId.reset();
    ++m_sceneRevision;
    rebuild();
}

void NativeChartCandidateState::deleteSelectedDrawing()
{
    // Also a locked drawing, or one the palette locks: the lock holds it in place, and this is
    // the member's explicit ask to remove it.
    if (!selectedDrawing())
        return;
    QList<NativeDrawing> next = m_drawings;
    const QString id = *m_selectedDrawingId;
    next.removeIf([&id](const NativeDrawing &d) { return d.id() == id; });
    commitDrawings(next);
}

void NativeChartCandidateState::toggleSelectedDrawingLock()
{
    const std::optional<NativeDrawing> drawing = selectedDrawing();
    if (!drawing)
        return;
    NativeDrawing::Changes flipped;
    flipped.locked = !drawing->locked();
    replaceDrawing(drawing->copyWith(flipped));
}

void NativeChartCandidateState::duplicateSelectedDrawing()
{
    const std::optional<NativeDrawing> drawing = selectedDrawing();
    if (!drawing)
        return;
    NativeDrawing::Changes renamed;
    renamed.id = nextDrawingId();
    const NativeDrawing copy = drawing->copyWith(renamed);
    m_selectedDrawingId = copy.id();
    QList<NativeDrawing> next = m_drawings;
    next.append(copy);
    // At a limit the commit refuses and says why; the copy's id then names nothing selected.
    commitDrawings(next);
}

void NativeChartCandidateState::setSelectedDrawingTextSize(double size)
{
    const std::optional<NativeDrawing> drawing = selectedDrawing();
    if (!drawing)
        return;
    NativeDrawing::Changes sized;
    sized.textSize = size;
    replaceDrawing(drawing->copyWith(sized));
}

} // namespace dez
