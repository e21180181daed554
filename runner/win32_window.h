#pragma once

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QEvent;


namespace dez {

// The smallest the main window can be made, in logical pixels.
inline constexpr QSize kMinimumWindowSize{900, 640};

// Where a window asked for at `origin` with `size` opens: no wider or taller than the work area,
// and moved inside it. The minimum size is applied afterwards and wins on a smaller work area.
QRect keepInsideWorkArea(QPoint origin, QSize size, const QRect &workArea);

// The runner's top-level window: a frameless window (the application draws the caption) whose
// events reach handleMessage. Qt sizes in logical pixels, so no scaling is done here.
class Win32Window {
public:
    Win32Window();
    // Only releases what is left. A class that overrides onDestroyed calls tearDown() in its own
    // destructor: from here a virtual call would no longer reach it.
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, inside the work area of the screen nearest to the origin, then
    // runs onCreated. An earlier window of this object is torn down first.
    bool createWindow(const QString &title, QPoint origin, QSize size);
    // Shows the window in its normal state; true when it was visible before.
    bool show();
    // Runs onDestroyed, then destroys the window.
    void tearDown();
    // Makes the child the content filling the window, with the keyboard focus.
    void adoptContent(QWidget *child);

    QWidget *windowHandle() const { return m_handle; }
    QWidget *content() const { return m_content; }
    QRect clientRect() const;
    void setQuitWhenDestroyed(bool quit) { m_quitWhenDestroyed = quit; }

    static int liveCount();

protected:
    // An event of the window; true when it is consumed.
    virtual bool handleMessage(QEvent *event);
    virtual bool onCreated() { return true; }
    virtual void onDestroyed() {}

private:
    class Surface;
    friend class Surface;
    void windowDestroyed();
    void destroyWindow();

    bool m_quitWhenDestroyed = false;
    QPointer<QWidget> m_handle;
    QPointer<QWidget> m_content;
};

} // namespace dez
