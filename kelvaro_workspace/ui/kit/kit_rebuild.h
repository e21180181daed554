#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace dez {

// The key the kit knows a widget by across rebuilds: its kit key when one was set, else its
// object name.
QString kitKey(const QWidget *widget);
void setKitKey(QWidget *widget, const QString &key);

// What the member holds in a screen that the screen's own state does not: the focused widget,
// with the cursor and selection of a text field, and the offsets of the scroll areas in and
// around the screen. Each is found again by key: the widget's own, or the nearest keyed widget
// above it and its place among the widgets of its class there.
class KitHeld {
public:
    // Taken before the screen's body goes; nothing is held for a screen not on its window.
    static KitHeld take(QWidget *root);
    // Given back to the widgets that stand under the same keys now: the new ones where the body
    // was made again, the same ones where it was updated in place. New widgets a layout adopted
    // are shown and laid out first, so the offsets land where they were; the focused field is
    // then scrolled into view when it would stand outside. What cannot be given back yet (a field
    // disabled for the moment, an offset past the end of a body shorter for the moment, as while
    // a read shows its placeholder) is given back by the next rebuild, unless the member moved
    // the focus or the view meanwhile.
    void giveBack() const;

    struct Place {
        QString key;          // empty: the root itself
        int ordinal = 0;      // among the standing widgets of that key
        QByteArray className; // empty: the keyed widget itself
        int index = 0;        // among the keyed widget's standing descendants of that class
    };

private:
    friend class KitHeldLater;
    struct Scroll {
        Place place;
        QPointer<QAbstractScrollArea> around; // an area the root stands in, which the rebuild keeps
        int horizontal = 0;
        int vertical = 0;
        // Where a former rebuild could only bring it, the body being shorter then.
        int reachedHorizontal = -1;
        int reachedVertical = -1;
    };
    struct Focus {
        Place place;
        int anchor = 0;
        int cursor = 0;
    };

    QPointer<QWidget> m_root;
    QList<QPointer<QWidget>> m_old;
    QList<Scroll> m_scrolls;
    std::optional<Focus> m_focus;
};

// Makes the body of `root` again through `rebuild` and gives back what the member held in it.
void kitRebuild(QWidget *root, const std::function<void()> &rebuild);

} // namespace dez
