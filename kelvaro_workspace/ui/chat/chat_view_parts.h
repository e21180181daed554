#pragma once

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;

namespace dez {

class DezText;

// Words placed with an alignment get their size hint, whose wrap width is Qt's own guess: these
// size the words to their text, up to maxWidth, so no line is cut and a short text keeps one line.
void fitChatWords(QLabel *label, int maxWidth);
void fitChatWords(DezText *text, int maxWidth);

// A row that runs an action on a click. The action may rebuild the view and take the row away.
class ChatTapRow : public QWidget {
    Q_OBJECT
public:
    explicit ChatTapRow(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// A touch screen has no secondary click: a left press held for half a second on the row runs
// onHold with where the press began, and its release is then no tap (the row does not see it).
// The hold's timer is the row's child "chat-hold".
void installChatLongPress(QWidget *row, std::function<void(QPoint)> onHold);

// A tip that comes up once the pointer has rested on the widget for 600 ms, sooner than the
// platform's own tips; leaving or pressing the widget puts it away. Its timer is the widget's
// child "chat-time-tip".
void installChatRestingTip(QWidget *widget, const QString &tip);

// A thin progress bar without text, from 0 to 1000.
QProgressBar *chatThinBar(const QString &key, QWidget *parent);

// One line of text cut with an ellipsis.
DezText *chatElidedLine(const QString &text, TextRole role, QWidget *parent);
// A name on one line ("chat-row-title"), with the team mark after it for a member of the team.
QHBoxLayout *chatNameRow(const QString &name, bool team, int weight, QWidget *parent);

// A muted heading over a group of rows, inset like the rows' text.
QWidget *chatHeading(const QString &text, const QString &key, double size, QWidget *parent);

// Puts new content into a scroll area in place of the old, at the same scroll position; the old
// content goes later, as a row of it may be handling the click that rebuilt the view.
void chatReplaceBody(QScrollArea *body, QWidget *content);

// The member search field of the chat views: "Search members" with a search icon before the text
// and, while it holds any text, a "Clear search" button after it that empties it.
QLineEdit *chatSearchField(const QString &key, QWidget *parent);

// A menu of labelled choices at a place on the screen; the value of the chosen one once the menu
// closed, or none when it was dismissed.
QCoro::Task<std::optional<QString>> chatChoose(QWidget *context, QList<QPair<QString, QString>> choices, QPoint position,
                                               QString key = QStringLiteral("chat-menu"));

// Awaits a chat action and shows its sentence, when it gave one, as a short notice while the view
// is still there.
QCoro::Task<> sayChatOutcome(QPointer<QWidget> view, QCoro::Task<std::optional<QString>> action);

} // namespace dez
