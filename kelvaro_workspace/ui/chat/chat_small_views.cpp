/*
 * Draws and builds the small pieces around the chat lists: a turning arc, the time label of a row
 * and the member's own profile dialog. The arc runs on a timer that only moves an angle and asks
 * for a repaint. The dialog is a coroutine: it builds the widgets, shows them without blocking and
 * then waits for the close, so the caller's task lasts as long as the dialog is open.
 */
#include "kelvaro_workspace/ui/chat/chat_small_views.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

// Steps 30 degrees every 80 milliseconds, so a full turn takes 12 steps, or 960 milliseconds. The
// timer is a member and starts here, so it stops with the widget.
ChatSpinner::ChatSpinner(int size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size, size);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    m_turn.start(80);
}

void ChatSpinner::setColour(QColor colour)
{
    m_colour = colour;
    update();
}

// Until setColour gives a valid colour, the theme is asked at each paint, so a theme change shows
// at the next step.
void ChatSpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen grows with the widget: at 16 pixels it is 2 wide, and insetting by the same 2 keeps
    // the round caps inside the square.
    const double pen = width() / 8.0;
    painter.setPen(QPen(m_colour.isValid() ? m_colour : dezThemeOf(this).primary(), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negated start turns the arc
    // clockwise, and 270 degrees leave a quarter open.
    painter.drawArc(QRectF(rect()).adjusted(pen, pen, -pen, -pen), -m_angle * 16, 270 * 16);
}

QString chatListTime(qint64 atMillis)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(atMillis).toLocalTime();
    // Both sides are local dates, so the label changes at local midnight and not after 24 hours:
    // at 0:10, a message from 23:59 already shows its day.
    const QDate today = deviceNow().toLocalTime().date();
    // A fixed locale keeps "9:05 AM" and "Jan 5" the same whatever the device's language.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    if (at.date() == today)
        return english.toString(at.time(), QStringLiteral("h:mm AP"));
    return english.toString(at.date(), QStringLiteral("MMM d"));
}

QCoro::Task<> showChatProfileDialog(QWidget *context, ChatController *controller)
{
    QWidget *window = context ? context->window() : nullptr;
    // A popup: modal over the page, and a click outside it closes it.
    auto *dialog = new QDialog(window, Qt::Popup | Qt::FramelessWindowHint);
    dialog->setObjectName(QStringLiteral("chat-profile"));
    // The dialog deletes itself once closed, so nothing may touch it after the wait at the end.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("You in chat"));
    if (context)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setFixedWidth(360);

    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(new DezText(QStringLiteral("You in chat"), TextRole::titleLarge, dialog));
    // Before the chat home is read there is no profile, so the dialog shows only its texts and
    // button.
    if (controller && controller->me()) {
        const ChatProfile own = controller->me()->profile;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        ChatAvatar::Look look;
        look.profile = own;
        look.size = 44;
        row->addWidget(new ChatAvatar(look, dialog));
        auto *name = new DezText(own.name, TextRole::titleMedium, dialog);
        name->setObjectName(QStringLiteral("chat-profile-name"));
        name->setMaxLines(2);
        row->addWidget(name, 1);
        column->addLayout(row);
    }
    column->addWidget(new DezText(QStringLiteral("Chat shows the name and picture of your profile. Change them in My Account "
                                                 "and chat follows. Your email is never shown."),
                                  TextRole::bodySmall, dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Got it"), dialog);
    close->setObjectName(QStringLiteral("chat-profile-close"));
    setKitButtonLook(close, KitButtonLook::filled);
    // Keeps Enter from pressing the button as the dialog's automatic default.
    close->setAutoDefault(false);
    buttons->addWidget(close);
    column->addLayout(buttons);

    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    // The wait is prepared before the dialog opens, so even an early close ends it.
    auto closing = chatDialogClosed(dialog);
    if (window) {
        // The size must be settled first, since centring uses the dialog's own rect.
        dialog->adjustSize();
        dialog->move(window->geometry().center() - dialog->rect().center());
    }
    // Returns at once, unlike exec(), so no nested event loop runs. The coroutine waits below
    // instead.
    dialog->open();
    co_await std::move(closing);
}

} // namespace dez

#include "moc_chat_small_views.cpp"
