/*
 * Carries focus, text selection and scroll positions over a callback that replaces the widgets
 * below a root. `KitHeld::take` notes them before the callback as places, made of a key and
 * positions in the tree, because the widgets themselves may be gone afterwards. `giveBack` then
 * settles the new layout, looks the places up and applies what it can. A scroll position out of
 * reach or a focus on a disabled widget is left on the root in a `KitHeldLater`, which the next
 * `take` picks up and deletes.
 */
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"

#include <QCoreApplication>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>

#include <algorithm>
#include <memory>

namespace dez {

namespace {
constexpr const char *kKeyProperty = "kitKey";
const QString kLaterName = QStringLiteral("kit-held-focus");

// On its way to the screen or on it: neither hidden on purpose (an old body on its way out, a
// closed section) nor in a window of its own.
bool standing(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *at = widget; at && at != root; at = at->parentWidget()) {
        // A new widget its layout has not shown yet is hidden too, but without the explicit flag,
        // so it still counts as standing. Testing `isHidden` alone would lose the whole new body.
        if (at->isWindow() || (at->isHidden() && at->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return false;
    }
    return true;
}

// Several widgets may share a key. Their order in this list is the ordinal a place stores, so the
// lookup before and after the rebuild has to go through the same filter.
QList<QWidget *> keyedUnder(QWidget *root, const QString &key)
{
    QList<QWidget *> found;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (kitKey(widget) == key && standing(widget, root))
            found << widget;
    }
    return found;
}

QList<QWidget *> ofClass(QWidget *anchor, const QByteArray &className, QWidget *root)
{
    QList<QWidget *> found;
    for (QWidget *widget : anchor->findChildren<QWidget *>()) {
        if (className == widget->metaObject()->className() && standing(widget, root))
            found << widget;
    }
    return found;
}

// A widget the rebuild made is taken before one it left in place.
QWidget *pick(const QList<QWidget *> &standingNow, qsizetype at, const QSet<const QWidget *> &old)
{
    QList<QWidget *> made;
    for (QWidget *widget : standingNow) {
        if (!old.contains(widget))
            made << widget;
    }
    // When old and new widgets stand together, the index is counted among the new ones. An index
    // of -1, from a failed `indexOf`, or one past the end gives null.
    const QList<QWidget *> &from = made.isEmpty() ? standingNow : made;
    return at >= 0 && at < from.size() ? from.at(at) : nullptr;
}

// Names a widget by its nearest keyed ancestor, or by itself if it has a key. A line edit without
// a key inside a widget keyed "price" becomes key "price", ordinal 0, its class name and its index
// among that class there. With no key on the way up, the class is counted from the root. `root`
// has to be the widget or an ancestor of it, or the walk runs out of parents.
KitHeld::Place placeOf(QWidget *widget, QWidget *root)
{
    QWidget *anchor = widget;
    while (anchor != root && kitKey(anchor).isEmpty())
        anchor = anchor->parentWidget();
    KitHeld::Place place;
    if (anchor != root) {
        place.key = kitKey(anchor);
        place.ordinal = int(keyedUnder(root, place.key).indexOf(anchor));
    }
    if (anchor != widget) {
        place.className = widget->metaObject()->className();
        place.index = int(ofClass(anchor, place.className, root).indexOf(widget));
    }
    return place;
}

QWidget *find(const KitHeld::Place &place, QWidget *root, const QSet<const QWidget *> &old)
{
    QWidget *anchor = root;
    if (!place.key.isEmpty())
        anchor = pick(keyedUnder(root, place.key), place.ordinal, old);
    if (!anchor || place.className.isEmpty())
        return anchor;
    return pick(ofClass(anchor, place.className, root), place.index, old);
}

bool inLayout(const QLayout *layout, const QWidget *widget)
{
    if (!layout)
        return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && inLayout(item->layout(), widget)))
            return true;
    }
    return false;
}

// What the next turn of the event loop would do for the new body, done now: its widgets shown by
// the layouts that took them, and every layout settled, so offsets and places are measured on
// the body as it will be painted.
void settle(QWidget *root)
{
    if (!root->isVisible())
        return;
    // A widget shown may make or drop widgets of its own.
    QList<QPointer<QWidget>> all;
    for (QWidget *widget : root->findChildren<QWidget *>())
        all.append(widget);
    // Parents come before their children in this list, so a parent shown here is already visible
    // when its child is looked at. Guarded pointers are needed because showing one widget may
    // delete a later one.
    for (const QPointer<QWidget> &widget : all) {
        if (!widget || !widget->isHidden() || widget->isWindow() || widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        QWidget *parent = widget->parentWidget();
        if (parent && parent->isVisible() && inLayout(parent->layout(), widget))
            widget->show();
    }
    // A settled layout may ask its parent to settle again, at the next pass.
    for (int pass = 0; pass < 4; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

QTextCursor placed(QTextCursor cursor, int anchor, int position)
{
    // `characterCount` includes the closing paragraph separator, so an empty document counts 1 and
    // its last position is 0. The first `setPosition` moves both ends, and the second leaves the
    // anchor behind to form the selection.
    const int end = cursor.document()->characterCount() - 1;
    cursor.setPosition(std::clamp(anchor, 0, end));
    cursor.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    return cursor;
}

void scrollInto(QWidget *focused)
{
    for (QWidget *up = focused->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(up);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(focused))
            continue;
        const QRect at(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
        // A widget already wholly in view moves nothing, which keeps the scroll position just
        // given back.
        if (!area->viewport()->rect().contains(at))
            area->ensureWidgetVisible(focused, 16, 16);
    }
}
} // namespace

// What a rebuild could not give back yet, for the next one.
class KitHeldLater : public QObject {
public:
    KitHeldLater(QWidget *root, KitHeld owed)
        : QObject(root)
        , owed(std::move(owed))
    {
        setObjectName(kLaterName);
    }
    KitHeld owed;
    QPointer<QWidget> fallback; // where the focus went instead
};

QString kitKey(const QWidget *widget)
{
    // A key set to an empty string still wins over the object name, so a named widget can be kept
    // from serving as an anchor.
    const QVariant key = widget->property(kKeyProperty);
    return key.isValid() ? key.toString() : widget->objectName();
}

void setKitKey(QWidget *widget, const QString &key)
{
    widget->setProperty(kKeyProperty, key);
}

KitHeld KitHeld::take(QWidget *root)
{
    KitHeld held;
    held.m_root = root;
    if (!root || !root->window())
        return held;
    // Areas around the root are outside the rebuilt tree, so they are held by pointer and need no
    // place.
    for (QWidget *up = root->parentWidget(); up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(up))
            held.m_scrolls.append({{}, area, area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()});
        if (up->isWindow())
            break;
    }
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!standing(widget, root))
            continue;
        held.m_old.append(widget);
        auto *area = qobject_cast<QAbstractScrollArea *>(widget);
        if (!area)
            continue;
        const int horizontal = area->horizontalScrollBar()->value();
        const int vertical = area->verticalScrollBar()->value();
        // A new area starts at its origin anyway.
        if (horizontal != 0 || vertical != 0)
            held.m_scrolls.append({placeOf(area, root), nullptr, horizontal, vertical});
    }
    QWidget *focused = root->window()->focusWidget();
    auto *waiting = dynamic_cast<KitHeldLater *>(root->findChild<QObject *>(kLaterName, Qt::FindDirectChildrenOnly));
    if (waiting) {
        // Deletes the leftover on either way out of this method, so it is used by one rebuild at
        // most.
        const std::unique_ptr<KitHeldLater> done(waiting);
        // Still where the former rebuild left them: the member has not moved them since.
        for (const Scroll &scroll : waiting->owed.m_scrolls) {
            QAbstractScrollArea *area = scroll.around ? scroll.around.data()
                                                      : qobject_cast<QAbstractScrollArea *>(find(scroll.place, root, {}));
            // If 600 was wanted but a short body stopped at 200, the 600 is kept while the area
            // still stands at 200, and dropped once it stands elsewhere. It is appended after the
            // 200 noted above, and `giveBack` applies scrolls in order, so the 600 has the last
            // word.
            if (area && area->horizontalScrollBar()->value() == scroll.reachedHorizontal
                && area->verticalScrollBar()->value() == scroll.reachedVertical)
                held.m_scrolls.append(scroll);
        }
        // The owed focus holds while nothing is focused or the focus is still where it went
        // instead. Focus moved elsewhere wins over it.
        if (waiting->owed.m_focus && (!focused || focused == waiting->fallback)) {
            held.m_focus = waiting->owed.m_focus;
            return held;
        }
    }
    if (focused && root->isAncestorOf(focused) && standing(focused, root)) {
        Focus focus{placeOf(focused, root)};
        if (auto *edit = qobject_cast<QLineEdit *>(focused)) {
            focus.cursor = edit->cursorPosition();
            focus.anchor = focus.cursor;
            if (edit->hasSelectedText()) {
                // A line edit tells where the selection starts but not which end is the anchor.
                // With 2 to 5 selected and the cursor at 2, the anchor is 5; with the cursor at 5,
                // it is 2.
                const int start = edit->selectionStart();
                focus.anchor = focus.cursor == start ? start + edit->selectionLength() : start;
            }
        } else if (auto *rich = qobject_cast<QTextEdit *>(focused)) {
            focus.anchor = rich->textCursor().anchor();
            focus.cursor = rich->textCursor().position();
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focused)) {
            focus.anchor = plain->textCursor().anchor();
            focus.cursor = plain->textCursor().position();
        }
        held.m_focus = focus;
    }
    return held;
}

void KitHeld::giveBack() const
{
    QWidget *root = m_root;
    if (!root)
        return;
    // Has to come before the scrolling: a scroll bar clamps to its range, and a body not yet laid
    // out may have a range of 0.
    settle(root);
    QSet<const QWidget *> old;
    for (const QPointer<QWidget> &widget : m_old) {
        if (widget)
            old.insert(widget);
    }
    KitHeld owed;
    owed.m_root = root;
    for (const Scroll &scroll : m_scrolls) {
        QAbstractScrollArea *area = scroll.around ? scroll.around.data()
                                                  : qobject_cast<QAbstractScrollArea *>(find(scroll.place, root, old));
        if (!area)
            continue;
        area->horizontalScrollBar()->setValue(scroll.horizontal);
        area->verticalScrollBar()->setValue(scroll.vertical);
        // Read back because `setValue` clamps without a word; a difference from the wanted value
        // is what makes the scroll owed.
        Scroll reached = scroll;
        reached.reachedHorizontal = area->horizontalScrollBar()->value();
        reached.reachedVertical = area->verticalScrollBar()->value();
        if (reached.reachedHorizontal != scroll.horizontal || reached.reachedVertical != scroll.vertical)
            owed.m_scrolls.append(reached);
    }
    // Owed to the next rebuild, once the focus has settled where it goes now.
    const auto owe = [&owed, root] {
        if (owed.m_scrolls.isEmpty() && !owed.m_focus)
            return;
        auto *waiting = new KitHeldLater(root, owed);
        waiting->fallback = root->window()->focusWidget();
    };
    if (!m_focus)
        return owe();
    QWidget *focused = find(m_focus->place, root, old);
    if (!focused || focused->focusPolicy() == Qt::NoFocus)
        return owe();
    // A disabled widget cannot take the focus now but may be enabled by the next rebuild, so its
    // place, cursor and anchor are owed. One that is gone or takes no focus is given up.
    if (!focused->isEnabled()) {
        owed.m_focus = m_focus;
        return owe();
    }
    if (root->window()->focusWidget() != focused)
        focused->setFocus(Qt::OtherFocusReason);
    if (auto *edit = qobject_cast<QLineEdit *>(focused)) {
        const int size = int(edit->text().size());
        const int anchor = std::clamp(m_focus->anchor, 0, size);
        const int cursor = std::clamp(m_focus->cursor, 0, size);
        // Both ends were clamped, as the new text may be shorter. The length is negative when the
        // cursor comes before the anchor: anchor 5 and cursor 2 select with 5 and -3, which keeps
        // the direction.
        if (anchor == cursor)
            edit->setCursorPosition(cursor);
        else
            edit->setSelection(anchor, cursor - anchor);
    } else if (auto *rich = qobject_cast<QTextEdit *>(focused)) {
        rich->setTextCursor(placed(rich->textCursor(), m_focus->anchor, m_focus->cursor));
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(focused)) {
        plain->setTextCursor(placed(plain->textCursor(), m_focus->anchor, m_focus->cursor));
    }
    scrollInto(focused);
    owe();
}

// `rebuild` has to make the new widgets before it returns, since places are looked up right after
// it.
void kitRebuild(QWidget *root, const std::function<void()> &rebuild)
{
    const KitHeld held = KitHeld::take(root);
    rebuild();
    held.giveBack();
}

} // namespace dez
