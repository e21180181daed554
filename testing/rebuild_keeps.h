#pragma once

#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <functional>
#include <utility>

namespace dez::testing {

// A member's hold on a screen, and the ways the screen is made again under it.
struct RebuildKeeps {
    // The screen, shown in its window as the program shows it, at a size at which it scrolls.
    QWidget *screen = nullptr;
    // The key of the field the member works in; empty where the screen has none.
    QString field;
    // Typed at the end of a text field; its first key may itself be one of the screen's rebuilds.
    // Empty for a field that takes no text (a list, a switch): it is only focused.
    QString typed = QStringLiteral("7");
    // Each drives one rebuild (a switch, a store's notice, a poll's answer) and returns once the
    // screen has taken it.
    QList<std::pair<QString, std::function<void()>>> rebuilds;
    // Whether the screen holds sections at that state; each is opened and must stay open.
    bool sections = true;
    // The sections the member then closes again (by key or name), which must stay closed.
    QStringList closes;
};

namespace rebuild_keeps {

inline bool standing(const QWidget *widget, const QWidget *root)
{
    for (const QWidget *at = widget; at && at != root; at = at->parentWidget()) {
        if (at->isWindow() || (at->isHidden() && at->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            return false;
    }
    return true;
}

inline QString nameOf(const DezExpansionTile *tile)
{
    return tile->key().isEmpty() ? tile->objectName() : tile->key();
}

inline QList<DezExpansionTile *> tiles(QWidget *screen, const QString &name = QString())
{
    QList<DezExpansionTile *> found;
    for (DezExpansionTile *tile : screen->findChildren<DezExpansionTile *>()) {
        if (standing(tile, screen) && (name.isNull() || nameOf(tile) == name || tile->objectName() == name))
            found << tile;
    }
    return found;
}

inline QScrollArea *areaAround(QWidget *widget)
{
    for (QWidget *up = widget->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget() && area->widget()->isAncestorOf(widget))
            return area;
    }
    return nullptr;
}

// The first area in or around the screen that has somewhere to scroll.
inline QScrollArea *scrollingArea(QWidget *screen)
{
    for (QWidget *up = screen->parentWidget(); up && !up->isWindow(); up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->verticalScrollBar()->maximum() > 0)
            return area;
    }
    for (QScrollArea *area : screen->findChildren<QScrollArea *>()) {
        if (standing(area, screen) && area->isVisible() && area->verticalScrollBar()->maximum() > 0)
            return area;
    }
    return nullptr;
}

inline QWidget *fieldUnder(QWidget *screen, const QString &key)
{
    for (QWidget *widget : screen->findChildren<QWidget *>()) {
        if (kitKey(widget) == key && standing(widget, screen))
            return widget;
    }
    return nullptr;
}

struct Held {
    QStringList opened;
    QStringList closed;
    // Sections with neither key nor name can only be followed as the widgets they are.
    QList<QPointer<DezExpansionTile>> unnamed;
    QString text;
    int cursor = -1;
    QString selected;
    int offset = -1;
};

// What differs from what the member left, or nothing.
inline QString fault(const RebuildKeeps &c, const Held &held, bool typing = false)
{
    for (const QString &name : held.closed) {
        const QList<DezExpansionTile *> now = tiles(c.screen, name);
        if (now.isEmpty())
            return QStringLiteral("the section ") + name + QStringLiteral(" is gone");
        for (const DezExpansionTile *tile : now) {
            if (tile->isExpanded())
                return QStringLiteral("the section ") + name + QStringLiteral(" the member closed is open");
        }
    }
    for (const QPointer<DezExpansionTile> &tile : held.unnamed) {
        if (!tile || !standing(tile, c.screen))
            return QStringLiteral("a section without a key was made again");
        if (!tile->isExpanded())
            return QStringLiteral("a section without a key is closed");
    }
    for (const QString &name : held.opened) {
        const QList<DezExpansionTile *> now = tiles(c.screen, name);
        if (now.isEmpty())
            return QStringLiteral("the section ") + name + QStringLiteral(" is gone");
        for (const DezExpansionTile *tile : now) {
            if (!tile->isExpanded())
                return QStringLiteral("the section ") + name + QStringLiteral(" is closed");
        }
    }
    QScrollArea *area = nullptr;
    if (!c.field.isEmpty()) {
        QWidget *focused = c.screen->window()->focusWidget();
        if (!focused || kitKey(focused) != c.field)
            return QStringLiteral("the focus is on ") + (focused ? QStringLiteral("\"") + kitKey(focused) + u'"' : QStringLiteral("nothing"))
                + QStringLiteral(", not on the field ") + c.field;
        if (!focused->isVisible())
            return QStringLiteral("the field is not shown");
        auto *edit = qobject_cast<QLineEdit *>(focused);
        if (!edit) {
            area = areaAround(focused);
            if (area && !area->viewport()->rect().intersects(QRect(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size())))
                return QStringLiteral("the field stands outside the scrolled view");
        } else if (typing) {
            if (!edit->text().endsWith(held.text))
                return QStringLiteral("the field holds \"") + edit->text() + QStringLiteral("\", not what was typed");
        } else if (edit->text() != held.text)
            return QStringLiteral("the field holds \"") + edit->text() + QStringLiteral("\", not \"") + held.text + u'"';
        if (edit && !typing && (edit->cursorPosition() != held.cursor || edit->selectedText() != held.selected))
            return QStringLiteral("the cursor stands at %1 with \"%2\" selected, not at %3 with \"%4\"")
                .arg(edit->cursorPosition())
                .arg(edit->selectedText())
                .arg(held.cursor)
                .arg(held.selected);
        if (edit)
            area = areaAround(edit);
        if (edit && area) {
            const QRect at(edit->mapTo(area->viewport(), QPoint(0, 0)), edit->size());
            if (!area->viewport()->rect().intersects(at))
                return QStringLiteral("the field stands outside the scrolled view");
        }
    } else {
        area = scrollingArea(c.screen);
    }
    if (held.offset >= 0) {
        if (!area)
            return QStringLiteral("nothing scrolls any more");
        if (area->verticalScrollBar()->value() != held.offset)
            return QStringLiteral("the view is scrolled to %1, not %2").arg(area->verticalScrollBar()->value()).arg(held.offset);
    }
    return QString();
}

inline void openEverySection(QWidget *screen, Held &held)
{
    // An opened section may show more sections inside it.
    for (int pass = 0; pass < 8; ++pass) {
        bool more = false;
        for (DezExpansionTile *tile : tiles(screen)) {
            if (tile->isExpanded() || !tile->isVisible())
                continue;
            QTest::mouseClick(tile->header(), Qt::LeftButton, {}, tile->header()->rect().center());
            more = true;
        }
        if (!more)
            break;
    }
    for (DezExpansionTile *tile : tiles(screen)) {
        QVERIFY2(tile->isExpanded(), qPrintable(QStringLiteral("the section ") + nameOf(tile) + QStringLiteral(" did not open")));
        if (nameOf(tile).isEmpty())
            held.unnamed << tile;
        else if (!held.opened.contains(nameOf(tile)))
            held.opened << nameOf(tile);
    }
}

inline void settle()
{
    // What the screen put off to the next turn of the event loop, such as a rebuild or the
    // showing of what its layouts adopted.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

} // namespace rebuild_keeps

// Opens every section of the screen, scrolls it, focuses the field and types, then drives each
// of the screen's rebuilds: after each the sections are open, the same field is focused and shown
// with its text, cursor and selection, and the view is scrolled where it was.
inline void checkRebuildKeeps(const RebuildKeeps &c)
{
    using namespace rebuild_keeps;
    QVERIFY2(c.screen && c.screen->isVisible(), "the screen is not shown");
    settle();
    Held held;
    openEverySection(c.screen, held);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!c.sections || !held.opened.isEmpty() || !held.unnamed.isEmpty(), "the screen shows no section");
    for (const QString &name : c.closes) {
        const QList<DezExpansionTile *> closing = tiles(c.screen, name);
        QVERIFY2(!closing.isEmpty(), qPrintable(QStringLiteral("no section ") + name));
        for (DezExpansionTile *tile : closing) {
            QTest::mouseClick(tile->header(), Qt::LeftButton, {}, tile->header()->rect().center());
            held.opened.removeAll(nameOf(tile));
        }
        held.closed << name;
    }
    settle();

    QWidget *field = c.field.isEmpty() ? nullptr : fieldUnder(c.screen, c.field);
    QVERIFY2(c.field.isEmpty() || field, qPrintable(QStringLiteral("no field ") + c.field));
    QScrollArea *area = field ? areaAround(field) : scrollingArea(c.screen);
    QVERIFY2(area && area->verticalScrollBar()->maximum() > 0, "the screen does not scroll at its size");
    // Scrolled off the top, with the field still in view.
    const int fieldAt = field ? field->mapTo(area->widget(), QPoint(0, 0)).y() - 24 : area->verticalScrollBar()->maximum() / 2;
    area->verticalScrollBar()->setValue(std::clamp(fieldAt, 1, area->verticalScrollBar()->maximum()));
    held.offset = area->verticalScrollBar()->value();

    if (field) {
        field->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY2(c.screen->window()->focusWidget() == field, "the field takes no focus");
    }
    if (field && !c.typed.isEmpty()) {
        QTest::keyClick(field, Qt::Key_End);
        for (qsizetype i = 0; i < c.typed.size(); ++i) {
            QWidget *focused = c.screen->window()->focusWidget();
            QVERIFY2(focused, "nothing is focused while typing");
            QTest::keyClicks(focused, c.typed.mid(i, 1));
            settle();
            Held typing = held;
            typing.text = c.typed.left(i + 1);
            const QString why = fault(c, typing, true);
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("after a keystroke: ") + why));
        }
        // The cursor stands inside the text with a letter selected, as the member may leave it.
        QWidget *focused = c.screen->window()->focusWidget();
        QTest::keyClick(focused, Qt::Key_Left);
        QTest::keyClick(focused, Qt::Key_Left, Qt::ShiftModifier);
        auto *edit = qobject_cast<QLineEdit *>(focused);
        QVERIFY2(edit, "the field is not a text field");
        held.text = edit->text();
        held.cursor = edit->cursorPosition();
        held.selected = edit->selectedText();
        QVERIFY2(held.text.endsWith(c.typed), qPrintable(QStringLiteral("typed, the field holds ") + held.text));
        held.offset = areaAround(edit) ? areaAround(edit)->verticalScrollBar()->value() : -1;
        const QString after = fault(c, held);
        QVERIFY2(after.isEmpty(), qPrintable(QStringLiteral("after typing: ") + after));
    }

    for (const auto &[name, rebuild] : c.rebuilds) {
        rebuild();
        settle();
        const QString why = fault(c, held);
        QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("after ") + name + QStringLiteral(": ") + why));
    }
}

} // namespace dez::testing
