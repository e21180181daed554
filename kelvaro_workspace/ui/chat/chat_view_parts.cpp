/*
 * Builds the small pieces the chat views share: tap rows, hold and tip timers, headings, elided
 * lines, a search field, and coroutines that wait for a menu or an action. Widgets are made under
 * the parent they are given, and the hold and tip helpers are event filters owned by the widget
 * they watch, so they end with it. The hold filter sees a press and its release before ChatTapRow
 * does, which lets one row answer both a tap and a hold. Callbacks may rebuild the view from
 * inside an event, so they are copied before they run and replaced content is deleted later.
 */
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"

#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QAction>
#include <QLabel>
#include <QHBoxLayout>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include <memory>
#include <utility>

namespace dez {

namespace {
constexpr char32_t kSearchGlyph = 0xE8B6; // search
constexpr char32_t kClearGlyph = 0xE5CD;  // close
} // namespace

namespace {

// Lays the text out in a scratch document, without margin and in the widget's own font, to learn
// the width its lines would like. The rich flag must match how the widget reads its text, or
// markup would be measured as letters.
int idealWordsWidth(const QFont &font, const QString &text, bool rich, int maxWidth)
{
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    if (rich)
        document.setHtml(text);
    else
        document.setPlainText(text);
    // Rounds up and adds 2 pixels to spare: an ideal width of 120.3 gives 121 + 2 = 123, or 100
    // when maxWidth is 100. The inner max keeps the upper bound at 1 or more, since std::clamp
    // needs its bounds in order.
    return std::clamp(int(std::ceil(document.idealWidth())) + 2, 1, std::max(1, maxWidth));
}

} // namespace

void fitChatWords(QLabel *label, int maxWidth)
{
    // Polishing first applies any style sheet font, so the measuring uses the font that will be
    // painted.
    label->ensurePolished();
    const int width = idealWordsWidth(label->font(), label->text(), label->textFormat() != Qt::PlainText, maxWidth);
    label->setFixedWidth(width);
    // The last line's descent sits below the height Qt reports for the wrapped text.
    label->setFixedHeight(label->heightForWidth(width) + label->fontMetrics().descent());
}

void fitChatWords(DezText *text, int maxWidth)
{
    // Without height for width the text is not wrapped, and fixing its size would only stop it
    // from following its own hint.
    if (!text->hasHeightForWidth())
        return; // one line: its size hint is already its text's
    const int width = idealWordsWidth(text->resolvedFont(), text->text(), false, maxWidth);
    text->setFixedSize(width, text->heightForWidth(width));
}

ChatTapRow::ChatTapRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
}

void ChatTapRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release counts as a tap only while the pointer is still inside the row, so dragging off
    // before letting go cancels it. Other buttons and an empty callback fall through to QWidget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        const std::function<void()> tap = m_onTap; // kept here: the tap may delete this row
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

namespace {

class LongPress : public QObject {
public:
    LongPress(QWidget *row, std::function<void(QPoint)> onHold)
        : QObject(row)
        , m_onHold(std::move(onHold))
        , m_timer(new QTimer(this))
    {
        m_timer->setObjectName(QStringLiteral("chat-hold"));
        m_timer->setSingleShot(true);
        m_timer->setInterval(kChatHoldMs);
        connect(m_timer, &QTimer::timeout, this, [this] {
            // Marked before the callback runs, because the callback may delete the row and this
            // filter with it; no member may be touched after hold returns.
            m_held = true;
            if (m_onHold) {
                const std::function<void(QPoint)> hold = m_onHold; // the menu may rebuild the row
                hold(m_pressAt);
            }
        });
        row->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *press = static_cast<QMouseEvent *>(event);
            if (press->button() == Qt::LeftButton) {
                m_held = false;
                m_pressAt = press->globalPosition().toPoint();
                m_timer->start();
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A release after 300 ms stops the timer before it fires, returns false and reaches
            // the row as a tap. After 700 ms the hold has already run, so the release is swallowed
            // and the flag is cleared for the next press.
            m_timer->stop();
            return std::exchange(m_held, false);
        }
        return false;
    }

private:
    static constexpr int kChatHoldMs = 500;
    std::function<void(QPoint)> m_onHold;
    QTimer *m_timer;
    QPoint m_pressAt;
    bool m_held = false;
};

class RestingTip : public QObject {
public:
    RestingTip(QWidget *widget, QString tip)
        : QObject(widget)
        , m_widget(widget)
        , m_tip(std::move(tip))
        , m_timer(new QTimer(this))
    {
        m_timer->setObjectName(QStringLiteral("chat-time-tip"));
        m_timer->setSingleShot(true);
        m_timer->setInterval(kRestMs);
        connect(m_timer, &QTimer::timeout, this, [this] { QToolTip::showText(QCursor::pos(), m_tip, m_widget); });
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        // The wait counts from the moment the pointer enters; moving about inside the widget does
        // not start it again.
        case QEvent::Enter:
            m_timer->start();
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::Hide:
            m_timer->stop(); // a tip already up goes away by itself on these
            break;
        case QEvent::ToolTip:
            return true; // the platform's later tip would only repeat this one
        default:
            break;
        }
        return false;
    }

private:
    static constexpr int kRestMs = 600;
    QWidget *m_widget;
    QString m_tip;
    QTimer *m_timer;
};

} // namespace

void installChatLongPress(QWidget *row, std::function<void(QPoint)> onHold)
{
    // No pointer is kept: the row is the filter's parent and deletes it.
    new LongPress(row, std::move(onHold));
}

void installChatRestingTip(QWidget *widget, const QString &tip)
{
    new RestingTip(widget, tip);
}

QProgressBar *chatThinBar(const QString &key, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(key);
    // Callers set thousandths, so a share of 0.375 is shown by the value 375.
    bar->setRange(0, 1000);
    bar->setTextVisible(false);
    bar->setFixedHeight(3);
    return bar;
}

DezText *chatElidedLine(const QString &text, TextRole role, QWidget *parent)
{
    auto *out = new DezText(text, role, parent);
    out->setFit(DezText::Fit::elide);
    return out;
}

QHBoxLayout *chatNameRow(const QString &name, bool team, int weight, QWidget *parent)
{
    // The layout has no parent yet, so the caller must add it to another layout. The widgets in it
    // already belong to parent.
    auto *row = new QHBoxLayout;
    row->setSpacing(5);
    DezText *title = chatElidedLine(name, TextRole::titleSmall, parent);
    title->setObjectName(QStringLiteral("chat-row-title"));
    title->setWeight(weight);
    row->addWidget(title, 0);
    if (team)
        row->addWidget(new ChatTeamMark(parent));
    // The stretch takes the spare width, which keeps the mark right behind a short name instead of
    // at the far edge.
    row->addStretch(1);
    return row;
}

QWidget *chatHeading(const QString &text, const QString &key, double size, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 4);
    auto *heading = new DezText(text, TextRole::labelLarge, box);
    heading->setObjectName(key);
    heading->setSize(size);
    heading->setWeight(700);
    heading->setMuted(true);
    row->addWidget(heading);
    return box;
}

void chatReplaceBody(QScrollArea *body, QWidget *content)
{
    // Read before the old content is taken out, as the bar's range changes with the content. On
    // restoring, the bar bounds the value to its new range, so a shorter list ends at its bottom.
    const int scrolled = body->verticalScrollBar()->value();
    if (QWidget *old = body->takeWidget())
        old->deleteLater();
    body->setWidget(content);
    content->setAutoFillBackground(false); // the card shows through
    body->verticalScrollBar()->setValue(scrolled);
}

QLineEdit *chatSearchField(const QString &key, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(key);
    field->setPlaceholderText(QStringLiteral("Search members"));
    const QColor muted = dezThemeOf(parent).mutedColour();
    field->addAction(glyphIcon(kSearchGlyph, 18, muted, IconFont::material), QLineEdit::LeadingPosition);
    QAction *clear = field->addAction(glyphIcon(kClearGlyph, 18, muted, IconFont::material), QLineEdit::TrailingPosition);
    clear->setObjectName(key + QStringLiteral("-clear"));
    clear->setToolTip(QStringLiteral("Clear search"));
    clear->setVisible(false);
    QObject::connect(clear, &QAction::triggered, field, &QLineEdit::clear);
    // Clearing through the button also emits textChanged, so the button hides itself and whoever
    // listens to the field hears of the empty text.
    QObject::connect(field, &QLineEdit::textChanged, clear, [clear](const QString &text) { clear->setVisible(!text.isEmpty()); });
    return field;
}

QCoro::Task<std::optional<QString>> chatChoose(QWidget *context, QList<QPair<QString, QString>> choices, QPoint position,
                                               QString key)
{
    auto *menu = new QMenu(context);
    menu->setObjectName(key);
    // Shared between the menu's handlers and this coroutine; it stays empty unless an action is
    // triggered, which is how a dismissed menu gives none.
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const auto &choice : choices) {
        QAction *action = menu->addAction(choice.first);
        const QString value = choice.second;
        QObject::connect(action, &QAction::triggered, menu, [chosen, value] { *chosen = value; });
    }
    menu->popup(position);
    co_await qCoro(menu, &QMenu::aboutToHide);
    menu->deleteLater();
    // A choice is told right after the menu hid.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    co_return *chosen;
}

QCoro::Task<> sayChatOutcome(QPointer<QWidget> view, QCoro::Task<std::optional<QString>> action)
{
    // The view may be closed during this wait, so the guarded pointer is tested again before the
    // notice. An action that gives no sentence shows nothing.
    const std::optional<QString> outcome = co_await std::move(action);
    if (outcome && view)
        showChatNotice(view, *outcome);
}

} // namespace dez

#include "moc_chat_view_parts.cpp"
