/*
 * Sends pointer, wheel and key input through XTest requests on an X connection that the object
 * opens and closes itself. The senders use that connection unchecked, so ready() must be true
 * before they are called. Clicks and wheel turns are built from moves, presses and releases, while
 * text and named keys both end in tapKeysym().
 */
#include "testing/tour/tour_input.h"

#include <QWidget>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace dez::tour {

TourInput::TourInput()
    : m_display(XOpenDisplay(nullptr))
{
    int event = 0, error = 0, major = 0, minor = 0;
    // Without the extension the connection is given up at once, so ready() is false for both kinds
    // of failure.
    if (m_display && !XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
}

TourInput::~TourInput()
{
    if (m_display)
        XCloseDisplay(m_display);
}

void TourInput::flush()
{
    // Xlib buffers requests; this sends them without waiting for the server to act on them.
    XFlush(m_display);
}

void TourInput::move(QPoint global)
{
    XTestFakeMotionEvent(m_display, -1, global.x(), global.y(), CurrentTime);
    flush();
}

void TourInput::press(int button)
{
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    flush();
}

void TourInput::release(int button)
{
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    flush();
}

void TourInput::click(QPoint global, int button)
{
    move(global);
    press(button);
    release(button);
}

void TourInput::wheel(QPoint global, int notches)
{
    move(global);
    // X reports the wheel as buttons 4 and 5, one press and release per notch: -3 clicks button 5
    // three times, 0 only moves.
    const int button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
        press(button);
        release(button);
    }
}

void TourInput::tapKeysym(unsigned long keysym)
{
    const KeyCode code = XKeysymToKeycode(m_display, keysym);
    // No key of the current layout gives this symbol, so nothing is typed.
    if (code == 0)
        return;
    // A symbol on the key's second level (an '@', a capital) needs Shift held.
    const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != keysym;
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shifted)
        XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (shifted)
        XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
    flush();
}

void TourInput::type(const QString &text)
{
    // Latin-1 characters are their own key symbols; the tour types only those.
    for (QChar c : text) {
        // Control characters such as a line break are skipped; key("Return") sends that one.
        if (c.unicode() < 0x20 || c.unicode() > 0xFF)
            continue;
        tapKeysym(c.unicode());
    }
}

void TourInput::key(const char *name)
{
    const KeySym keysym = XStringToKeysym(name);
    if (keysym != NoSymbol)
        tapKeysym(keysym);
}

void TourInput::focus(QWidget *window)
{
    if (!window)
        return;
    XSetInputFocus(m_display, Window(window->window()->winId()), RevertToParent, CurrentTime);
    flush();
}

} // namespace dez::tour
