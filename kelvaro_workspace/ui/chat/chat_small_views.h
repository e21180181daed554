#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <QWidget>

namespace dez {

class ChatController;

// The time at the end of a conversation row: "9:05 AM" for a time of today (local time), else
// the month and day ("Jan 5"), with no year.
QString chatListTime(qint64 atMillis);

// The dialog "You in chat": how the member appears in chat (avatar and name, once the chat home
// has been read) and where to change it. Modal over the context's window, 360 pixels wide;
// "Got it" or a click outside closes it. Completes when it has closed.
QCoro::Task<> showChatProfileDialog(QWidget *context, ChatController *controller);

// The small turning arc of the chat views while something loads, in a square of `size`.
class ChatSpinner : public QWidget {
    Q_OBJECT
public:
    explicit ChatSpinner(int size, QWidget *parent = nullptr);
    // Its fixed size: without a layout of its own a widget hints none.
    QSize sizeHint() const override { return minimumSize(); }
    // Another colour than the theme's primary one, for a dark backdrop.
    void setColour(QColor colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    QTimer m_turn;
    int m_angle = 0;
};

} // namespace dez
