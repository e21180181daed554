#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

namespace dez::testing {

// What a member notices of a screen between two moments: where the keyboard is and its text
// cursor, where every scroll area stands, which windows and popups are open, and which widgets
// make up the screen. Recorded before a notification and after it, the difference names what
// moved or was made anew.
class ScreenPlace {
public:
    // What changed between two records of the same screen.
    struct Changes {
        QStringList moved;    // focus, text cursor, scroll places, popups
        QStringList replaced; // widgets gone (or hidden) though they showed a text still on show
        QStringList dropped;  // widgets gone or hidden whose text is on show no more: content lost
        QStringList ended;    // notices and toasts that went by themselves, as they do on their own clock
        QStringList made;     // widgets new since the first record
        QStringList reset;    // kept widgets whose value a member sets changed: a field's text, a tick, a choice, a selection
        QList<QPointer<QWidget>> resetWidgets;
        // Nothing moved, nothing made: what a notice that changes nothing on show leaves.
        bool untouched() const
        {
            return moved.isEmpty() && replaced.isEmpty() && made.isEmpty() && reset.isEmpty() && dropped.isEmpty();
        }
        // Only what shows a value that changed: nothing moved, nothing needlessly made anew.
        bool onlyTheValue() const { return moved.isEmpty() && replaced.isEmpty(); }
        QString sentence() const
        {
            QStringList all;
            const auto add = [&all](const char *what, const QStringList &lines) {
                if (!lines.isEmpty())
                    all << QString::fromUtf8(what) + lines.mid(0, 6).join(QStringLiteral("; "))
                               + (lines.size() > 6 ? QStringLiteral("; … (%1 in all)").arg(lines.size()) : QString());
            };
            add("moved: ", moved);
            add("made anew: ", replaced);
            add("reset: ", reset);
            add("gone: ", dropped);
            add("ended: ", ended);
            add("new: ", made);
            return all.join(QStringLiteral(" | "));
        }
    };

    static ScreenPlace of(QWidget *screen)
    {
        ScreenPlace place;
        place.m_screen = screen;
        if (!screen)
            return place;
        QWidget *focus = QApplication::focusWidget();
        if (focus && (focus == screen || screen->isAncestorOf(focus))) {
            place.m_focus = focus;
            place.m_focusName = nameOf(focus);
            place.m_cursor = cursorOf(focus);
        }
        for (QWidget *widget : screen->findChildren<QWidget *>()) {
            if (!widget->isVisibleTo(screen->window()))
                continue;
            place.m_widgets.append({widget, nameOf(widget), textOf(widget), valueOf(widget)});
            if (auto *area = qobject_cast<QAbstractScrollArea *>(widget))
                place.m_scrolls.append({area, nameOf(area), area->horizontalScrollBar()->value(),
                                        area->verticalScrollBar()->value()});
        }
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // Tool tips come and go with the pointer, not with the data.
            if (window->isVisible() && !window->inherits("QTipLabel") && window->windowType() != Qt::ToolTip)
                place.m_windows.append({window, nameOf(window), QString()});
        }
        return place;
    }

    // What changed since `before`; `this` is the later record.
    Changes since(const ScreenPlace &before) const
    {
        Changes changes;
        if (before.m_focus || before.m_cursor >= 0) {
            if (!before.m_focus)
                changes.moved << QStringLiteral("the focused %1 is gone").arg(before.m_focusName);
            else if (m_focus != before.m_focus)
                changes.moved << QStringLiteral("focus went from %1 to %2")
                                     .arg(before.m_focusName, m_focus ? m_focusName : QStringLiteral("nowhere on the screen"));
            else if (m_cursor != before.m_cursor)
                changes.moved << QStringLiteral("the text cursor of %1 went from %2 to %3")
                                     .arg(m_focusName).arg(before.m_cursor).arg(m_cursor);
        }
        for (const Scroll &was : before.m_scrolls) {
            if (!was.area) {
                if (was.h || was.v)
                    changes.moved << QStringLiteral("%1 scrolled to %2 is gone").arg(was.name).arg(was.v);
                continue;
            }
            const int h = was.area->horizontalScrollBar()->value();
            const int v = was.area->verticalScrollBar()->value();
            if (h != was.h || v != was.v)
                changes.moved << QStringLiteral("%1 scrolled from %2,%3 to %4,%5").arg(was.name).arg(was.h).arg(was.v).arg(h).arg(v);
        }
        QSet<QWidget *> windowsNow;
        for (const Shown &window : m_windows)
            windowsNow.insert(window.widget);
        QSet<QWidget *> windowsBefore;
        for (const Shown &window : before.m_windows) {
            windowsBefore.insert(window.widget);
            if (!window.widget || !windowsNow.contains(window.widget))
                changes.moved << QStringLiteral("the window %1 closed").arg(window.name);
        }
        for (const Shown &window : m_windows) {
            if (!windowsBefore.contains(window.widget))
                changes.moved << QStringLiteral("the window %1 opened").arg(window.name);
        }

        QSet<QWidget *> had;
        for (const Shown &was : before.m_widgets)
            had.insert(was.widget);
        QHash<QString, int> newTexts;
        QSet<QWidget *> shownNow;
        for (const Shown &now : m_widgets) {
            shownNow.insert(now.widget);
            if (!had.contains(now.widget)) {
                changes.made << now.name;
                if (!now.text.isEmpty())
                    ++newTexts[now.text];
            }
        }
        for (const Shown &was : before.m_widgets) {
            if (was.widget && shownNow.contains(was.widget)) {
                // A kept widget holding what the member put there: the focused one is followed
                // by its text cursor above, every other one by its value.
                const QString value = valueOf(was.widget);
                if (value != was.value) {
                    changes.reset << QStringLiteral("%1 went from \"%2\" to \"%3\"").arg(was.name, was.value.left(40), value.left(40));
                    changes.resetWidgets << was.widget;
                }
                continue;
            }
            // A widget gone whose text a new one shows again was made anew for nothing.
            if (!was.text.isEmpty() && newTexts.value(was.text) > 0) {
                --newTexts[was.text];
                changes.replaced << was.name;
            } else if (transient(was.name)) {
                changes.ended << was.name;
            } else {
                changes.dropped << was.name;
            }
        }
        return changes;
    }

    // A readable name: the class, the object name or the nearest named ancestor's, and the text.
    static QString nameOf(const QWidget *widget)
    {
        if (!widget)
            return QStringLiteral("(none)");
        QString name = QString::fromLatin1(widget->metaObject()->className());
        if (!widget->objectName().isEmpty()) {
            name += u'#' + widget->objectName();
        } else {
            for (const QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
                if (!up->objectName().isEmpty() && !up->objectName().startsWith(QLatin1String("qt_"))) {
                    name += QStringLiteral(" in #") + up->objectName();
                    break;
                }
            }
        }
        const QString text = textOf(widget);
        if (!text.isEmpty())
            name += QStringLiteral(" \"") + text.left(40) + u'"';
        return name;
    }

    static QString textOf(const QWidget *widget)
    {
        const QVariant text = widget->property("text");
        if (text.isValid() && !text.toString().isEmpty())
            return text.toString().simplified();
        if (!widget->accessibleName().isEmpty())
            return widget->accessibleName();
        return widget->toolTip();
    }

    // What shows for a while and goes by itself: a notice, a toast, a snack bar, or a widget inside one.
    static bool transient(const QString &name)
    {
        const auto passing = [](const QString &name) {
            return name.contains(QLatin1String("notice"), Qt::CaseInsensitive) || name.contains(QLatin1String("toast"), Qt::CaseInsensitive)
                || name.contains(QLatin1String("snack"), Qt::CaseInsensitive);
        };
        // The class with its object name, or the named ancestor it sits in; not the text it showed.
        const QString where = name.section(u'"', 0, 0);
        return passing(where);
    }

    // What a member sets in a widget and would miss if a notice put it back; empty for the others.
    static QString valueOf(const QWidget *widget)
    {
        if (auto *line = qobject_cast<const QLineEdit *>(widget))
            return line->isReadOnly() ? QString() : QStringLiteral("text:") + line->text();
        if (auto *text = qobject_cast<const QTextEdit *>(widget))
            return text->isReadOnly() ? QString() : QStringLiteral("text:") + text->toPlainText();
        if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
            return plain->isReadOnly() ? QString() : QStringLiteral("text:") + plain->toPlainText();
        if (auto *combo = qobject_cast<const QComboBox *>(widget))
            return QStringLiteral("choice:%1 %2").arg(combo->currentIndex()).arg(combo->currentText());
        if (auto *button = qobject_cast<const QAbstractButton *>(widget))
            return button->isCheckable() ? QStringLiteral("checked:%1").arg(button->isChecked()) : QString();
        if (auto *view = qobject_cast<const QAbstractItemView *>(widget)) {
            const QItemSelectionModel *selection = view->selectionModel();
            if (!selection)
                return QString();
            QStringList rows;
            for (const QModelIndex &index : selection->selectedIndexes())
                rows << QString::number(index.row()) + u':' + index.data().toString();
            return QStringLiteral("selected:") + rows.join(u',');
        }
        return QString();
    }

    static int cursorOf(const QWidget *widget)
    {
        if (auto *line = qobject_cast<const QLineEdit *>(widget))
            return line->cursorPosition();
        if (auto *text = qobject_cast<const QTextEdit *>(widget))
            return text->textCursor().position();
        if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
            return plain->textCursor().position();
        return -1;
    }

private:
    struct Shown {
        QPointer<QWidget> widget;
        QString name;
        QString text;
        QString value;
    };
    struct Scroll {
        QPointer<QAbstractScrollArea> area;
        QString name;
        int h = 0;
        int v = 0;
    };
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_focus;
    QString m_focusName;
    int m_cursor = -1;
    QList<Shown> m_widgets;
    QList<Scroll> m_scrolls;
    QList<Shown> m_windows;
};

} // namespace dez::testing
