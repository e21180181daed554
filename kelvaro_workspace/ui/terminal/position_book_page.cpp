/*
 * Hosts a trade ticket in its positions-only, embedded form as a scrolling page: the constructor
 * fills the ticket's arguments once, and setActive later passes changes of the active flag on
 * through the ticket's state.
 */
#include "kelvaro_workspace/ui/terminal/position_book_page.h"

#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

PositionBookPage::PositionBookPage(DezStore *store, bool active, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("position-book-page"));
    NativeTradeTicketArgs args;
    args.store = store;
    args.instrument = QStringLiteral("XAU_USD");
    args.positionsOnly = true;
    args.embedded = true;
    args.active = active;
    m_ticket = new NativeTradeTicket(args);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(transparentScrollArea(m_ticket, this));
}

void PositionBookPage::setActive(bool active)
{
    // The arguments are taken whole and given back with one field changed, so that the store and
    // instrument stay.
    NativeTradeTicketArgs args = m_ticket->state()->args();
    if (args.active == active)
        return;
    args.active = active;
    m_ticket->state()->setArgs(args);
}

} // namespace dez

#include "moc_position_book_page.cpp"
