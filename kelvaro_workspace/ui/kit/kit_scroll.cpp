#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QHBoxLayout>
#include <QScrollArea>

namespace dez {

QScrollArea *transparentScrollArea(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (content) {
        scroll->setWidget(content);
        // setWidget turns the content's own background on; it stays see-through here.
        content->setAutoFillBackground(false);
    }
    return scroll;
}

QScrollArea *centredScrollArea(QWidget *content, int maxWidth)
{
    auto *host = new QWidget;
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(0, 0, 0, 0);
    content->setMaximumWidth(maxWidth);
    centre->addWidget(content, 1, Qt::AlignHCenter);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(host);
    return scroll;
}

} // namespace dez

namespace dez {

void showAdopted(QWidget *child)
{
    if (child && child->isHidden() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
        child->show();
}

} // namespace dez

#include <QLayout>

namespace dez {

int layoutHeightForWidth(const QLayout *layout, int width)
{
    if (!layout)
        return 0;
    if (layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return layout->totalSizeHint().height();
}

} // namespace dez
