/*
 * Brings a widget tree already on screen up to date from a newly built one, so that the shown
 * widgets can stay. renewInPlace first carries over which sections are open, then compares the two
 * trees, and copies values only if they match widget for widget. On a mismatch it returns false
 * with the shown tree untouched.
 */
#include "kelvaro_workspace/ui/bots/renewed_widgets.h"

#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QProgressBar>
#include <QVariant>
#include <QWidget>

namespace dez {

namespace {
// isHidden() is also true for a widget that has never been shown, as in a new tree, so the
// explicit flag is needed to tell a deliberate hide() from that.
bool explicitlyHidden(const QWidget *widget)
{
    return widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
}

template<typename Widget>
QList<Widget *> childWidgets(Widget *widget)
{
    QList<Widget *> out;
    for (QObject *child : widget->children()) {
        // Dialogs and popups are children too but stand in windows of their own, so they are left
        // out.
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            out << static_cast<Widget *>(child);
    }
    return out;
}

QList<QByteArray> ownProperties(const QObject *object)
{
    QList<QByteArray> names;
    for (const QByteArray &name : object->dynamicPropertyNames()) {
        // Qt's own bookkeeping, and what the window's colours painted, are no part of the structure.
        if (!name.startsWith("_q_") && !name.endsWith("Painted"))
            names << name;
    }
    return names;
}

// Checks what takeValues can't change: class, name, explicit hiding, own properties and the order
// of children.
bool sameStructure(const QWidget *shown, const QWidget *fresh)
{
    if (shown->metaObject() != fresh->metaObject() || shown->objectName() != fresh->objectName()
        || explicitlyHidden(shown) != explicitlyHidden(fresh))
        return false;
    const QList<QByteArray> names = ownProperties(fresh);
    // Equal counts plus a match for each fresh name cover both directions; a name missing from
    // `shown` reads as an invalid value.
    if (ownProperties(shown).size() != names.size())
        return false;
    for (const QByteArray &name : names) {
        if (shown->property(name.constData()) != fresh->property(name.constData()))
            return false;
    }
    // A list's entries stand in its model, not among its child widgets.
    if (qobject_cast<const QComboBox *>(shown))
        return true;
    const QList<const QWidget *> shownChildren = childWidgets(shown);
    const QList<const QWidget *> freshChildren = childWidgets(fresh);
    if (shownChildren.size() != freshChildren.size())
        return false;
    for (qsizetype i = 0; i < shownChildren.size(); ++i) {
        if (!sameStructure(shownChildren.at(i), freshChildren.at(i)))
            return false;
    }
    return true;
}

// The casts and the pairing of children by index rely on sameStructure having returned true for
// the same two trees.
void takeValues(QWidget *shown, const QWidget *fresh)
{
    // Going through the property serves any class that has a text; writing only on a difference
    // avoids needless changes.
    const QVariant text = fresh->property("text");
    if (text.isValid() && shown->property("text") != text)
        shown->setProperty("text", text);
    if (shown->accessibleName() != fresh->accessibleName())
        shown->setAccessibleName(fresh->accessibleName());
    if (shown->accessibleDescription() != fresh->accessibleDescription())
        shown->setAccessibleDescription(fresh->accessibleDescription());
    if (shown->toolTip() != fresh->toolTip())
        shown->setToolTip(fresh->toolTip());
    // Reads the widget's own setting; isEnabled() would also be false because of a disabled
    // parent.
    const bool enabled = !fresh->testAttribute(Qt::WA_ForceDisabled);
    if (shown->testAttribute(Qt::WA_ForceDisabled) == enabled)
        shown->setEnabled(enabled);
    if (auto *button = qobject_cast<QAbstractButton *>(shown)) {
        const bool checked = static_cast<const QAbstractButton *>(fresh)->isChecked();
        if (button->isChecked() != checked)
            button->setChecked(checked);
    }
    if (auto *bar = qobject_cast<QProgressBar *>(shown)) {
        auto *other = static_cast<const QProgressBar *>(fresh);
        if (bar->minimum() != other->minimum() || bar->maximum() != other->maximum())
            bar->setRange(other->minimum(), other->maximum());
        if (bar->value() != other->value())
            bar->setValue(other->value());
    }
    if (auto *list = qobject_cast<QComboBox *>(shown)) {
        auto *other = static_cast<const QComboBox *>(fresh);
        QStringList had;
        QStringList wanted;
        for (int i = 0; i < list->count(); ++i)
            had << list->itemText(i);
        for (int i = 0; i < other->count(); ++i)
            wanted << other->itemText(i);
        if (had != wanted) {
            // Refilling moves the current index, and listeners would take that for a choice by the
            // member.
            const QSignalBlocker quiet(list);
            list->clear();
            list->addItems(wanted);
        }
        // Compared after the refill, which leaves the first entry current.
        if (list->currentIndex() != other->currentIndex()) {
            const QSignalBlocker quiet(list);
            list->setCurrentIndex(other->currentIndex());
        }
        // sameStructure didn't compare a list's children, so they must not be paired below.
        return;
    }
    const QList<QWidget *> shownChildren = childWidgets(shown);
    const QList<const QWidget *> freshChildren = childWidgets(fresh);
    for (qsizetype i = 0; i < shownChildren.size(); ++i)
        takeValues(shownChildren.at(i), freshChildren.at(i));
}
} // namespace

// On true the shown tree is current; either way `fresh` is not deleted here.
bool renewInPlace(QWidget *shown, QWidget *fresh)
{
    if (!shown || !fresh)
        return false;
    // A named section the member opened is open in the new tree, whatever else changed.
    for (const DezExpansionTile *open : shown->findChildren<DezExpansionTile *>()) {
        if (open->objectName().isEmpty())
            continue;
        // Done before the comparison, so an opened section doesn't count as a difference, and
        // stays open in `fresh` if the trees don't match.
        if (auto *same = fresh->findChild<DezExpansionTile *>(open->objectName()))
            same->setExpanded(open->isExpanded());
    }
    if (!sameStructure(shown, fresh))
        return false;
    takeValues(shown, fresh);
    return true;
}

} // namespace dez
