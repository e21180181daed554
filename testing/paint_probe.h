#pragma once

// Plain Qt only: the tour library, which links nothing of the program, builds this file too.

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QWidget;

namespace dez::testing {

// What a member sees of a window at one moment: each card a column of a scroll area lays out
// shorter than it asks to be (a column laid out in a box that has not grown to hold it yet), each
// widget a shown layout holds that waits for Qt's queued show (missing from the frame), and whether
// the page shows nothing at all.
struct PaintSight {
    QStringList squeezed; // "GlassCard#calendar-next: 47 px high, its hint 154 px"
    QStringList waiting;  // "GlassCard#calendar-next waits to be shown"
    bool empty = false;
};

// `page` may be null: then only the cards are looked at.
PaintSight paintSight(QWidget *window, QWidget *page);

// Looks at every frame a window paints and keeps each one a member should never see: a card
// below its hint, a widget missing that its layout already holds, or a page gone blank once it
// had shown something (or once its data arrived).
class PaintProbe : public QObject {
public:
    using Page = std::function<QWidget *()>;
    explicit PaintProbe(QWidget *window, Page page = {});
    ~PaintProbe() override;

    // Frames count only from the first at which `arrived` holds; the page must not be blank from
    // then on.
    void armWhen(std::function<bool()> arrived);
    // The frames looked at so far, and a sentence for each one that was wrong.
    int frames() const { return m_frames; }
    QStringList faults() const { return m_faults; }
    bool clean() const { return m_faults.isEmpty(); }
    // Asks for a paint after every paint, so that a frame comes at each turn of the event loop, as
    // it does for a window with anything moving on it: a state left for a later turn is painted.
    void paintEveryTurn() { m_everyTurn = true; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void look();

    QPointer<QWidget> m_window;
    Page m_page;
    std::function<bool()> m_arrived;
    bool m_armed = true;
    bool m_inFrame = false;
    bool m_everyTurn = false;
    QPointer<QWidget> m_shownPage; // the page that showed something at an earlier frame
    int m_frames = 0;
    QStringList m_faults;
};

} // namespace dez::testing
