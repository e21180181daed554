// The chart view's drawing edits: commits, the undo history, tools, palette, text edits and
// removals. One half of NativeChartCandidateState; the other lives in native_chart_candidate_state.cpp.

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace dez {

// The wording spells out the bound that commitDrawings takes from
// NativeChartDocument::kMaxDrawings, so the two have to change together.
const QString NativeChartCandidateState::kDrawingLimit = QStringLiteral("This chart has reached its 1,000 drawing limit.");
const QString NativeChartCandidateState::kDrawingStorageLimit =
    QStringLiteral("The drawing could not be saved within this chart\u2019s storage limit.");

namespace {

// A linear scan, used to decide whether a selection still has its drawing after the list was
// replaced.
bool holdsDrawing(const QList<NativeDrawing> &drawings, const QString &id)
{
    return std::any_of(drawings.cbegin(), drawings.cend(), [&id](const NativeDrawing &d) { return d.id() == id; });
}

// The first drawing of each id: a list from elsewhere may repeat one, and a chart holds each once.
QList<NativeDrawing> eachIdOnce(const QList<NativeDrawing> &drawings)
{
    QList<NativeDrawing> out;
    out.reserve(drawings.size());
    // Keeps the pass linear and the order as it arrived: m1, m2, m1 comes out as m1, m2 with the
    // first m1's anchors.
    QSet<QString> seen;
    for (const NativeDrawing &drawing : drawings) {
        if (seen.contains(drawing.id()))
            continue;
        seen.insert(drawing.id());
        out.append(drawing);
    }
    return out;
}

// The guidance shown while a tool waits for its points; none for the cursor.
std::optional<QString> toolHint(const QString &tool, const NativeDrawingTool &row)
{
    // Asked before the point count, since a position tool would otherwise get the plain
    // tap-to-place wording and lose the note that no order is placed.
    if (tool == u"long_position" || tool == u"short_position")
        return QStringLiteral("Tap the entry to place a plan, then drag its stop, target or width. No order is placed.");
    if (row.freehand)
        return QStringLiteral("Press and drag to draw. Press Esc or choose the cursor to stop.");
    // A count of zero marks a tool with no fixed number of points, which the user has to finish by
    // hand.
    if (row.anchorCount == 0)
        return QStringLiteral(
            "Tap each vertex. Double-tap, right-click or press Esc to finish; Cancel drawing discards it.");
    const QString label = row.label.toLower();
    if (row.anchorCount == 2)
        return QStringLiteral("Drag, or tap two points to place ") + label + u'.';
    return QStringLiteral("Tap ") + QString::number(row.anchorCount) + QStringLiteral(" point(s) to place ") + label
        + u'.';
}

} // namespace

// Shows the set the layout session delivers and makes it the bottom of a new undo history, so undo
// cannot step back past it. Nothing is persisted here, because the set came from the session. A
// set the document refuses throws to the caller, unlike in commitDrawings, which turns the failure
// into a notice.
void NativeChartCandidateState::applyMarketDrawings(const QList<NativeDrawing> &drawings)
{
    if (!m_mounted)
        return;
    // The new history is made before anything changes: a set the chart cannot hold leaves it as it was.
    QList<NativeDrawing> shown = eachIdOnce(drawings);
    auto history = std::make_unique<NativeDrawingHistory>(document(false).withDrawings(shown));
    // The session reads the saved set again at each opening; the set already shown keeps the
    // painted base.
    const bool sceneChanged =
        shown != m_drawings || m_interaction.hoverHit.has_value() || m_interaction.transientDrawing.has_value();
    // From here on the list is read through m_drawings, since shown has been moved from; the
    // comparison above needed both and had to come first.
    m_drawings = std::move(shown);
    if (m_selectedDrawingId && !holdsDrawing(m_drawings, *m_selectedDrawingId)) {
        // A selection survives when a drawing with its id arrives again, even with other anchors,
        // and then the toolbar also keeps the place it was moved to.
        m_selectedDrawingId.reset();
        m_interaction.toolbarOffset.reset();
    }
    m_interaction.hoverHit.reset();
    m_interaction.transientDrawing.reset();
    m_history = std::move(history);
    if (sceneChanged)
        ++m_sceneRevision;
    rebuild();
}

// Starts undo over from the document as it stands. The reference is good until the history is next
// replaced, here or in applyMarketDrawings.
const NativeDrawingHistory &NativeChartCandidateState::resetDrawingHistory()
{
    m_history = std::make_unique<NativeDrawingHistory>(document(false));
    return *m_history;
}

// The common path for edits to the list: check the bound, record the state, then change the
// members, save and repaint. Both refusals return before any drawing, selection or revision is
// touched and leave just a notice.
void NativeChartCandidateState::commitDrawings(const QList<NativeDrawing> &drawings)
{
    if (drawings.size() > NativeChartDocument::kMaxDrawings) {
        m_chartNotice = kDrawingLimit;
        rebuild();
        return;
    }
    try {
        m_history->replace(document(false).withDrawings(drawings));
    } catch (const Failure &) {
        // Repeated ids, a state over the undo bound or another chart's document: nothing changes.
        m_chartNotice = kDrawingStorageLimit;
        rebuild();
        return;
    }
    // Read back from the history so that the list and the current undo state agree. This also runs
    // when the commit equals the current state: no undo step is added, but the chart still saves
    // and repaints.
    m_drawings = m_history->current().drawings();
    ++m_sceneRevision;
    m_interaction.transientDrawing.reset();
    if (m_selectedDrawingId && !holdsDrawing(m_drawings, *m_selectedDrawingId))
        m_selectedDrawingId.reset();
    persistDocument();
    rebuild();
}

// Swaps the entry in place, so the drawing keeps its position in the list. When no entry has the
// id, the unchanged list is still committed.
void NativeChartCandidateState::replaceDrawing(const NativeDrawing &drawing)
{
    QList<NativeDrawing> next = m_drawings;
    for (NativeDrawing &entry : next) {
        if (entry.id() == drawing.id())
            entry = drawing;
    }
    commitDrawings(next);
}

void NativeChartCandidateState::setTextField(const QString &text)
{
    m_interaction.textField = text;
    // The scene paints the edited drawing with the typed text.
    ++m_sceneRevision;
}

// Closes the open text edit, if there is one. Saved words are committed, saved blanks delete an
// existing drawing or drop a new one, and a cancelled edit leaves the list alone.
void NativeChartCandidateState::endTextEdit(bool save)
{
    if (!m_interaction.textEditId)
        return;
    // Noted before placingText is reset below, because the rest of the method still has to tell a
    // new text from an existing one.
    const bool placing = m_interaction.placingText.has_value();
    std::optional<NativeDrawing> drawing = m_interaction.placingText;
    if (!drawing) {
        for (const NativeDrawing &entry : m_drawings) {
            if (entry.id() == *m_interaction.textEditId) {
                drawing = entry;
                break;
            }
        }
    }
    // The text is copied and the edit closed before any commit, since commitDrawings rebuilds the
    // view and must find no edit open. A refused commit therefore leaves the edit closed as well.
    const QString text = m_interaction.textField;
    m_interaction.textEditId.reset();
    m_interaction.placingText.reset();
    ++m_sceneRevision;

    if (save && drawing) {
        NativeDrawing::Changes typed;
        typed.text = text;
        // Trimming decides just whether anything was typed; the text is stored as entered, so "
        // Pivot" keeps its leading space.
        if (!text.trimmed().isEmpty()) {
            if (placing) {
                if (m_layoutSession)
                    m_layoutSession->noteUserEdit();
                QList<NativeDrawing> next = m_drawings;
                next.append(drawing->copyWith(typed));
                commitDrawings(next);
                return;
            }
            // Unchanged words fall through to the plain rebuild, so opening and closing an edit
            // adds no undo step and no save.
            if (drawing->text() != text) {
                if (m_layoutSession)
                    m_layoutSession->noteUserEdit();
                replaceDrawing(drawing->copyWith(typed));
                return;
            }
        } else {
            // A new text was not in the list yet, so dropping the selection is enough; an existing
            // one also has to be removed by a commit.
            m_selectedDrawingId.reset();
            if (!placing) {
                if (m_layoutSession)
                    m_layoutSession->noteUserEdit();
                QList<NativeDrawing> next = m_drawings;
                next.removeIf([&drawing](const NativeDrawing &d) { return d.id() == drawing->id(); });
                commitDrawings(next);
                return;
            }
        }
    } else if (placing) {
        m_selectedDrawingId.reset();
    }
    rebuild();
}

void NativeChartCandidateState::selectDrawingTool(const QString &tool)
{
    std::optional<NativeDrawingTool> row;
    if (tool != kCursor) {
        // An unknown id returns before anything changes. The cursor skips the lookup and leaves
        // the row empty, which later clears the notice.
        row = nativeDrawingTool(tool);
        if (!row)
            return;
        // A new drawing would be invisible on a chart that hides drawings, so choosing a drawing
        // tool shows them again; choosing the cursor does not.
        if (m_palette.hideDrawings()) {
            NativeDrawingPalette::Changes shown;
            shown.hideDrawings = false;
            updateDrawingPalette(m_palette.copyWith(shown));
        }
    }
    // Saves an open text edit while its selection is still in place. It has to come before the
    // resets below, and the hint set at the end replaces any notice the commit left.
    endTextEdit();
    Q_EMIT focusRequested();
    m_activeTool = tool;
    m_interaction.transientDrawing.reset();
    m_interaction.lastTapDrawingId.reset();
    m_interaction.lastTapTime.reset();
    m_interaction.hoverAnchor.reset();
    m_interaction.hoverHit.reset();
    m_selectedDrawingId.reset();
    m_interaction.draftAnchors.clear();
    resetDraftTap();
    m_chartNotice = row ? toolHint(tool, *row) : std::nullopt;
    rebuild();
}

// Saves the palette without recording an undo step. It enters the history with the next commit,
// which builds its state from the whole document.
void NativeChartCandidateState::updateDrawingPalette(const NativeDrawingPalette &palette)
{
    if (m_layoutSession)
        m_layoutSession->noteUserEdit();
    m_palette = palette;
    ++m_sceneRevision;
    rebuild();
    persistDocument();
}

bool NativeChartCandidateState::vertexTool() const
{
    return m_activeTool == u"path" || m_activeTool == u"polyline";
}

bool NativeChartCandidateState::editingVertices() const
{
    // The redo list counts too: after the last vertex is undone the draft is empty, yet undo and
    // redo must stay with the vertices instead of reaching the finished drawings.
    return vertexTool() && (!m_interaction.draftAnchors.isEmpty() || !m_interaction.draftRedo.isEmpty());
}

void NativeChartCandidateState::travelActiveDrawingHistory(bool redo)
{
    if (editingVertices())
        travelDraftHistory(redo);
    else
        travelDrawingHistory(redo);
}

void NativeChartCandidateState::travelDrawingHistory(bool redo)
{
    if (redo ? !m_history->canRedo() : !m_history->canUndo())
        return;
    if (redo)
        m_history->redo();
    else
        m_history->undo();
    // The drawings alone come back: appearance, palette and studies stay as they are now.
    m_drawings = m_history->current().drawings();
    // Cleared even if the selected drawing is still in the restored list.
    m_selectedDrawingId.reset();
    m_interaction.transientDrawing.reset();
    m_interaction.hoverHit.reset();
    ++m_sceneRevision;
    persistDocument();
    rebuild();
}

void NativeChartCandidateState::travelDraftHistory(bool redo)
{
    // The two lists are stacks that swap roles with the direction. Undoing twice from v1, v2, v3
    // leaves v1 in the draft and v3, v2 in the redo list, so a redo brings back v2 first.
    QList<NativeAnchor> &from = redo ? m_interaction.draftRedo : m_interaction.draftAnchors;
    QList<NativeAnchor> &to = redo ? m_interaction.draftAnchors : m_interaction.draftRedo;
    if (!from.isEmpty())
        to.append(from.takeLast());
    m_interaction.lastVertexTapPoint.reset();
    m_interaction.lastVertexTapTime.reset();
    m_interaction.hoverAnchor.reset();
    ++m_sceneRevision;
    rebuild();
}

QCoro::Task<> NativeChartCandidateState::removeUserDrawings()
{
    if (m_drawings.isEmpty() || !m_mounted || !m_services.confirm)
        co_return;
    const qint64 generation = m_chartGeneration;
    // The chart can be destroyed while the question is open, so after the wait it is reached
    // through this pointer and not through this.
    QPointer<NativeChartCandidateState> self(this);
    NativeChartConfirmation question;
    question.title = QStringLiteral("Remove drawings?");
    question.text = QStringLiteral("Remove user drawings from this chart. You can undo this change.");
    question.confirmLabel = QStringLiteral("Remove drawings");
    // A copy in the coroutine's own frame, which keeps the callable alive even if the chart and
    // its services go away before the answer.
    const NativeChartCandidateServices::ConfirmDialog confirm = m_services.confirm;
    const bool remove = co_await confirm(question);
    // A closed chart, another identity or a restored layout: the question was about other drawings.
    if (!remove || !self || !self->m_mounted || self->m_chartGeneration != generation)
        co_return;
    // One commit, so a single undo brings the whole list back.
    self->commitDrawings({});
}

void NativeChartCandidateState::clearLiveStroke()
{
    // Reset before the early return, so the spacing goes back to 2 even when no stroke is in
    // progress.
    m_interaction.liveStrokeSpacing = 2;
    if (m_interaction.liveStroke.isEmpty())
        return;
    m_interaction.liveStroke.clear();
    ++m_liveStrokeRevision;
    Q_EMIT liveStrokeChanged();
}

// Empties the redo list but not the draft itself, which the caller clears; both must be empty
// before undo returns to the finished drawings.
void NativeChartCandidateState::resetDraftTap()
{
    m_interaction.lastVertexTapPoint.reset();
    m_interaction.lastVertexTapTime.reset();
    m_interaction.draftRedo.clear();
    clearLiveStroke();
}

} // namespace dez
