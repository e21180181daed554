#include "kelvaro_workspace/ui/kit/stack_page.h"

#include <QStackedLayout>
#include <QTimer>

namespace dez {

void deleteAfterNextFrame(QObject *old)
{
    // A deferred delete runs ahead of the pending paint; the timer runs after it.
    QTimer::singleShot(0, old, &QObject::deleteLater);
}

void replaceStackPage(QStackedLayout *stack, QPointer<QWidget> &page, QWidget *next)
{
    if (page) {
        stack->removeWidget(page);
        page->hide();
        deleteAfterNextFrame(page);
    }
    page = next;
    stack->addWidget(next);
    stack->setCurrentWidget(next);
}

} // namespace dez
