#include "kelvaro_workspace/ui/kit/stack_page.h"

#include <QStackedLayout>
#include <QTimer>

namespace dez {

void replaceStackPage(QStackedLayout *stack, QPointer<QWidget> &page, QWidget *next)
{
    if (page) {
        stack->removeWidget(page);
        page->hide();
        // A whole workspace with its held screens takes tens of ms to destroy; deleted at once, the
        // next page's first frame would wait behind it. The timer runs after the pending paint.
        QTimer::singleShot(0, page.data(), &QObject::deleteLater);
    }
    page = next;
    stack->addWidget(next);
    stack->setCurrentWidget(next);
}

} // namespace dez
