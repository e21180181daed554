#include "kelvaro_workspace/ui/kit/stack_page.h"

#include <QStackedLayout>

namespace dez {

void replaceStackPage(QStackedLayout *stack, QPointer<QWidget> &page, QWidget *next)
{
    if (page) {
        stack->removeWidget(page);
        page->hide();
        page->deleteLater();
    }
    page = next;
    stack->addWidget(next);
    stack->setCurrentWidget(next);
}

} // namespace dez
