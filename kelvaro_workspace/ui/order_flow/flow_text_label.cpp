#include "kelvaro_workspace/ui/order_flow/flow_text_label.h"

#include <QEvent>

namespace dez::flow {

FlowTextLabel::FlowTextLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

int FlowTextLabel::heightForWidth(int width) const
{
    // The text, its format and its wrapping are set after the label is made: a height measured
    // for other ones is of no use.
    const Look now{text(), wordWrap(), textFormat()};
    if (!(now == m_look)) {
        m_look = now;
        m_heights.clear();
    }
    for (const auto &[asked, height] : std::as_const(m_heights)) {
        if (asked == width)
            return height;
    }
    const int height = QLabel::heightForWidth(width);
    ++m_layouts;
    if (m_heights.size() >= kWidths)
        m_heights.removeFirst();
    m_heights.append({width, height});
    return height;
}

void FlowTextLabel::changeEvent(QEvent *event)
{
    // A style sheet, a font or margins change the heights.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::ContentsRectChange)
        m_heights.clear();
    QLabel::changeEvent(event);
}

} // namespace dez::flow
