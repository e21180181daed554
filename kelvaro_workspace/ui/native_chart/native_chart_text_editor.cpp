/*
 * A frameless plain-text field that reports typing, submitting, cancelling and loss of focus
 * through optional callbacks, and leaves it to its owner to end the edit. The constructor sets the
 * look and the first text before it connects textChanged, so that text is not reported as typed.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_text_editor.h"

#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace dez {

NativeChartTextEditor::NativeChartTextEditor(const QString &text, double textSize, QColor color, QColor background,
                                             const QString &hint, Actions actions, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("native-chart-text-editor"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPlaceholderText(hint);
    setCursorWidth(2); // the nearest whole width to the 1.5 pixels of the chart's caret
    QColor border = color;
    border.setAlphaF(0.7f);
    QColor faint = color;
    faint.setAlphaF(0.45f);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, color);
    colours.setColor(QPalette::PlaceholderText, faint);
    colours.setColor(QPalette::Base, background);
    setPalette(colours);
    // The sheet names the font itself: the application's sheet would otherwise set its own.
    setStyleSheet(QStringLiteral("QPlainTextEdit { font-family: \"Roboto\"; font-size: %1px; color: %2; background: %3;"
                                 " border: 1px solid %4; padding: 1px 2px 0px 2px; }")
                      .arg(textSize)
                      .arg(color.name(), background.name(), border.name(QColor::HexArgb)));
    setFont(nativeChartFont(textSize));
    setPlainText(text);
    moveCursor(QTextCursor::End);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        QString typed = toPlainText();
        if (typed.size() > kMostCharacters) {
            typed.truncate(kMostCharacters);
            // setPlainText would emit textChanged again and re-enter this handler. With signals
            // blocked, a paste that makes 2005 characters is cut to 2000 and reported once. The
            // caret is moved because setting the text puts it at the start.
            const QSignalBlocker quiet(this);
            setPlainText(typed);
            moveCursor(QTextCursor::End);
        }
        if (m_actions.changed)
            m_actions.changed(typed);
    });
}

void NativeChartTextEditor::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (m_actions.cancel)
            m_actions.cancel();
        return;
    }
    // Key_Return is the main key and Key_Enter the one on the keypad. Without Ctrl or Meta both
    // fall through to the base class and start a new line.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        if (m_actions.submit)
            m_actions.submit();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void NativeChartTextEditor::focusOutEvent(QFocusEvent *event)
{
    // The base class finishes its own focus handling before the owner hears of the loss.
    QPlainTextEdit::focusOutEvent(event);
    // A pop-up of the field itself (its context menu) does not end the edit.
    if (event->reason() != Qt::PopupFocusReason && m_actions.focusLost)
        m_actions.focusLost();
}

} // namespace dez

#include "moc_native_chart_text_editor.cpp"
