#pragma once

#include <QPoint>
#include <QString>

class QWidget;
struct _XDisplay;

namespace dez::tour {

// A member's hands: the pointer, the wheel and the keyboard, sent through the X server's test
// extension so that they reach the window the way a member's input does (the window system picks
// the window under the pointer, grabs and focus apply).
class TourInput {
public:
    TourInput();
    ~TourInput();
    TourInput(const TourInput &) = delete;
    TourInput &operator=(const TourInput &) = delete;

    bool ready() const { return m_display != nullptr; }
    void move(QPoint global);
    void press(int button = 1);
    void release(int button = 1);
    void click(QPoint global, int button = 1);
    // Positive notches turn the wheel away from the member (up), negative towards.
    void wheel(QPoint global, int notches);
    void type(const QString &text);
    // An X key name: "Return", "Tab", "Escape", "BackSpace".
    void key(const char *name);
    // What a window manager does on a click: the window gets the keyboard.
    void focus(QWidget *window);

private:
    void tapKeysym(unsigned long keysym);
    void flush();

    ::_XDisplay *m_display = nullptr;
};

} // namespace dez::tour
