/*
 * Fills the ticket's arguments for one of two forms, quick trading or a single position, and hands
 * them to one shared opener. The opener shows the ticket in a panel and waits for that panel's
 * task, so the returned task ends with it.
 */
#include "kelvaro_workspace/ui/terminal/trade_sheets.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

namespace dez {

namespace {
QCoro::Task<> openTicketSheet(QWidget *context, NativeTradeTicketArgs args)
{
    DezPanelOptions options;
    options.isScrollControlled = true;
    // The factory holds its own copy of the arguments, so building the ticket does not depend on
    // this function's parameter.
    auto showing = showDezPanel(
        [args]() -> QWidget * {
            auto *ticket = new NativeTradeTicket(args);
            ticket->setObjectName(QStringLiteral("trade-sheet-ticket"));
            return ticket;
        },
        context, options);
    co_await std::move(showing);
}
} // namespace

QCoro::Task<> tradeSheet(QWidget *context, DezStore *store, QString instrument)
{
    NativeTradeTicketArgs args;
    args.store = store;
    args.instrument = std::move(instrument);
    args.quick = true;
    args.active = true;
    return openTicketSheet(context, std::move(args));
}

QCoro::Task<> positionTradeSheet(QWidget *context, DezStore *store, QString instrument, QJsonObject position,
                                 QString action, std::optional<QJsonObject> protection)
{
    NativeTradeTicketArgs args;
    args.store = store;
    args.instrument = std::move(instrument);
    args.positionsOnly = true;
    args.active = true;
    // Symbol, login and server are read before the position is moved into the arguments below;
    // read afterwards, they would come from a moved-from object.
    args.symbol = textValue(position.value(u"symbol"), QString());
    args.login = textValue(position.value(u"login"), QString());
    args.server = textValue(position.value(u"server"), QString());
    args.position = std::move(position);
    args.action = std::move(action);
    args.protection = std::move(protection);
    return openTicketSheet(context, std::move(args));
}

} // namespace dez
