// The trade ticket's full form.

#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/core/terminal/ticket_checks.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket_parts.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

// Builds the whole form from the ticket state as it stands at the call and returns a page without
// a parent, so the caller has to take it over. Sections go into one column from top to bottom, and
// the flags read first decide which of them appear and which controls are enabled. The handlers
// connected here call m_state, riskManager() or pendingOrders() and leave the page alone. Nothing
// in this method refreshes a label later, so a changed state shows once the form is built again.
QWidget *NativeTradeTicket::buildFull()
{
    const NativeTradeTicketState &s = *m_state;
    const QJsonObject &trading = s.trading();
    const QJsonObject manual = s.manual();
    const QJsonObject quote = object(trading.value(u"quote"));
    const bool own = s.own();
    const bool quick = s.quick();
    // A non-empty reviewed() object means that a review waits for confirmation; it brings up the
    // review card near the end and holds back the quick Sell and Buy buttons.
    const bool reviewOpen = !s.reviewed().isEmpty();
    // Symbol, side, form and risk mode are locked while a request runs or a review is open, so
    // these choices cannot move away from the figures on the review card.
    const bool settable = !s.busy() && !reviewOpen;

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ticket-full"));
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(16, 12, 16, 16);
    c->setSpacing(12);
    // 1.
    if (own) {
        QPushButton *rules = makeButton(QStringLiteral("Protection rules · trailing, break-even & basket"), QStringLiteral("ticket-risk"),
                                        KitButtonLook::outlined);
        // Only a running request blocks this button; unlike the settable controls it stays usable
        // while a review is open.
        rules->setEnabled(!s.busy());
        connect(rules, &QPushButton::clicked, this, [this] { startDetached(riskManager()); });
        c->addWidget(rules);
    }
    // 2.
    c->addWidget(new PageHeading(quick ? QStringLiteral("Quick trade") : QStringLiteral("Broker trade ticket"),
                                 QStringLiteral("Review size and protection before placing an order.")));
    // 3.
    if (s.sampleWorkspace()) {
        // The sample page ends in this block, before any order control is built. m_symbols and
        // m_riskMode are placed further down, so they do not become part of this page.
        c->addWidget(new GlassCard(line(QStringLiteral("Preview places no orders. Sign in to connect your approved account."))));
        c->addWidget(signInButton(KitButtonLook::filled), 0, Qt::AlignLeft);
        c->addStretch(1);
        return page;
    }
    // 4. Account card.
    QList<QWidget *> accountParts{line(textValue(trading.value(u"broker"), QString()) + QStringLiteral(" · #")
                                           + textValue(trading.value(u"login"), QString()),
                                       TextRole::titleMedium),
                                  line(textValue(trading.value(u"server"), QString()), TextRole::bodySmall)};
    // The transport line says WebSocket only for the exact value "websocket"; any other value, or
    // none, reads as the HTTPS channel.
    if (own) {
        accountParts.append(line(QStringLiteral("Chart · OANDA reference. Trade prices and sizing · your broker.\n")
                                     + (manual.value(u"transport").toString() == u"websocket" ? QStringLiteral("WebSocket connected")
                                                                                              : QStringLiteral("HTTPS trade channel")),
                                 TextRole::bodySmall));
    }
    accountParts.append(line(QStringLiteral("Bid ") + text(quote.value(u"bid")) + QStringLiteral(" · Ask ") + text(quote.value(u"ask")),
                             TextRole::bodyMedium, QStringLiteral("ticket-quote")));
    // The same fresh() gates canSend and canChange below, so the violet pill goes together with
    // disabled order and position buttons.
    accountParts.append(s.fresh() ? new Pill(QStringLiteral("Fresh broker checks"), argb(tone::gainGreen))
                                  : new Pill(QStringLiteral("Trading unavailable"), argb(tone::violet)));
    // Compared with a JSON true, so a missing bookReady, a null, a 1 or the string "true" all
    // count as not ready and add the reason line.
    if (trading.value(u"bookReady") != QJsonValue(true))
        accountParts.append(line(textValue(trading.value(u"bookError"), QStringLiteral("Complete broker checks are required.")),
                                 TextRole::bodySmall));
    c->addWidget(new GlassCard(box(accountParts, 6)));
    // 5. Manual access.
    if (own) {
        // Both flags are needed for the pause and resume button. Released without ready asks for
        // an engine, and without released the preparing text appears whatever ready says.
        const bool released = isTrue(manual, QStringLiteral("released"));
        const bool ready = isTrue(manual, QStringLiteral("ready"));
        if (released && ready) {
            c->addWidget(line(QStringLiteral("Manual access is included. Stop other automation before manual execution.")));
            QPushButton *access = makeButton(isTrue(manual, QStringLiteral("enabled")) ? QStringLiteral("Pause manual trading")
                                                                                       : QStringLiteral("Resume manual trading"),
                                             QStringLiteral("ticket-access"), KitButtonLook::outlined);
            access->setEnabled(!s.busy());
            // Pausing and resuming make the same access() call; the enabled flag changes only the
            // label here, so the direction is not passed on.
            connect(access, &QPushButton::clicked, this, [this] { startDetached(m_state->access()); });
            c->addWidget(access, 0, Qt::AlignLeft);
        } else if (released) {
            c->addWidget(line(QStringLiteral("A compatible trading engine must be connected first.")));
        } else {
            c->addWidget(line(QStringLiteral("Manual trading is being prepared. Your account data stays connected.")));
        }
    }
    // 6. Symbol.
    m_symbols->setEnabled(settable);
    m_symbols->setAccessibleName(QStringLiteral("Matching broker symbol"));
    c->addWidget(box({line(QStringLiteral("Matching broker symbol"), TextRole::labelLarge), m_symbols}, 4));
    // Changing a QWidget's parent hides it, so show() comes after box() has taken the widget. The
    // risk mode below follows the same order.
    m_symbols->show();
    // 7., 8.
    if (!quick)
        c->addWidget(segmented({{QStringLiteral("Sell / Short"), QStringLiteral("sell")}, {QStringLiteral("Buy / Long"), QStringLiteral("buy")}},
                               s.side(), settable, QStringLiteral("ticket-side"), [this](const QString &v) { m_state->setSide(v); }));
    // The switch is offered in both forms, as it is the way from one to the other. The quick form
    // leaves out the side switch above, because its Sell and Buy buttons each name their side.
    c->addWidget(segmented({{QStringLiteral("Quick trade"), QStringLiteral("quick")}, {QStringLiteral("Advanced sizing"), QStringLiteral("advanced")}},
                           quick ? QStringLiteral("quick") : QStringLiteral("advanced"), settable, QStringLiteral("ticket-form"),
                           [this](const QString &v) { m_state->chooseQuick(v == u"quick"); }));
    // 9.
    if (own) {
        QPushButton *pending = makeButton(QStringLiteral("Pending orders · Limit & Stop"), QStringLiteral("ticket-pending"), KitButtonLook::text);
        pending->setEnabled(!s.busy());
        connect(pending, &QPushButton::clicked, this, [this] { startDetached(pendingOrders()); });
        c->addWidget(pending, 0, Qt::AlignLeft);
    }
    // 10.
    m_riskMode->setEnabled(settable);
    m_riskMode->setAccessibleName(QStringLiteral("Risk mode"));
    c->addWidget(box({line(QStringLiteral("Risk mode"), TextRole::labelLarge), m_riskMode}, 4));
    m_riskMode->show();
    // 11.
    const bool lots = s.sizing() == u"lots";
    c->addWidget(fieldBox(TicketField::amount, lots ? QStringLiteral("Volume · lots")
                                               : quick ? QStringLiteral("Risk · % of balance")
                                                       : QStringLiteral("Risk value")));
    c->addWidget(fieldBox(TicketField::stop, !quick ? QStringLiteral("Stop loss · price")
                                             : lots  ? QStringLiteral("Stop distance · points · optional")
                                                     : QStringLiteral("Stop distance · broker points")));
    // Quick lots can go either way from one form, and a target price that suits a buy does not
    // suit a sell, hence one field for each side. The other combinations use a single multiple of
    // the risk, R, which fits both directions.
    if (quick && lots) {
        c->addWidget(fieldBox(TicketField::buyTarget, QStringLiteral("Buy TP price · optional")));
        c->addWidget(fieldBox(TicketField::sellTarget, QStringLiteral("Sell TP price · optional")));
    } else {
        c->addWidget(fieldBox(TicketField::rewardRisk, QStringLiteral("Take profit · R")));
    }
    if (!quick) {
        c->addWidget(fieldBox(TicketField::commission, QStringLiteral("Commission per lot")));
        c->addWidget(fieldBox(TicketField::slippage, QStringLiteral("Slippage · broker points")));
    }
    // 12.
    if (quick && s.fresh() && !s.busy() && !reviewOpen) {
        // Both sides are checked, so two messages can appear at once. The same targetError()
        // disables the matching button below: a bad sell target blocks Sell and leaves Buy
        // available.
        for (const auto &[side, label] : QList<QPair<QString, QString>>{{QStringLiteral("sell"), QStringLiteral("Sell")},
                                                                        {QStringLiteral("buy"), QStringLiteral("Buy")}}) {
            const QString message = s.targetError(side);
            if (!message.isEmpty())
                c->addWidget(lossLine(this, label + QStringLiteral(": ") + message, QStringLiteral("ticket-target-error")));
        }
    }
    // 13.
    if (s.error())
        c->addWidget(lossLine(this, *s.error(), QStringLiteral("ticket-error")));
    // 14.
    QPushButton *refreshButton = makeButton(QStringLiteral("Refresh broker checks"), QStringLiteral("ticket-refresh"), KitButtonLook::outlined);
    // Not tied to fresh(), since this button is the way back from stale checks; only a running
    // request blocks it.
    refreshButton->setEnabled(!s.busy());
    connect(refreshButton, &QPushButton::clicked, this, [this] { startDetached(m_state->load()); });
    c->addWidget(refreshButton, 0, Qt::AlignLeft);
    // unlockButton() may return null, in which case no row is added.
    if (QPushButton *unlock = unlockButton())
        c->addWidget(unlock, 0, Qt::AlignLeft);
    // Common condition for both forms: no request running, nothing unresolved, fresh checks and a
    // chosen symbol. Each form adds its own conditions to it.
    const bool canSend = !s.busy() && !s.unresolved() && s.fresh() && !s.symbol().isEmpty();
    if (quick) {
        // instantEnabled changes only this hint here. Both buttons call review() with their side
        // in either case, so the form itself does not tell an instant order from a reviewed one.
        c->addWidget(line(isTrue(manual, QStringLiteral("instantEnabled"))
                              ? QStringLiteral("Buy and Sell send after automatic broker checks. Risk sizing requires a stop; manual lots allow optional SL / TP.")
                              : QStringLiteral("Buy and Sell open a fresh broker review before submission."),
                          TextRole::bodySmall));
        QPushButton *sell = sideButton(QStringLiteral("Sell"), QStringLiteral("ticket-sell"), 0xFFC23B58);
        QPushButton *buy = sideButton(QStringLiteral("Buy"), QStringLiteral("ticket-buy"), 0xFF087B64);
        sell->setEnabled(canSend && !reviewOpen && s.targetError(QStringLiteral("sell")).isEmpty());
        buy->setEnabled(canSend && !reviewOpen && s.targetError(QStringLiteral("buy")).isEmpty());
        connect(sell, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("sell"))); });
        connect(buy, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("buy"))); });
        c->addWidget(box({sell, buy}, 10, true));
    } else {
        // While busy the label reads "Checking…" and canSend is false, so the button cannot start
        // a second review.
        QPushButton *review = makeButton(s.busy() ? QStringLiteral("Checking…") : QStringLiteral("Review order"), QStringLiteral("ticket-review"),
                                         KitButtonLook::filled);
        // The enabled flag of manual trading counts only when own() holds. With own() false,
        // canSend alone decides.
        review->setEnabled(canSend && (!own || isTrue(manual, QStringLiteral("enabled"))));
        // No side is passed here, unlike the quick buttons; in this form it has been set
        // beforehand through the side switch.
        connect(review, &QPushButton::clicked, this, [this] { startDetached(m_state->review()); });
        c->addWidget(review);
    }
    // 15. Review card.
    if (reviewOpen) {
        // The reviewed object holds the request as input and the computed figures as plan. An
        // action in input marks a change to an existing position; a new order has none, and both
        // kinds share this card.
        const QJsonObject input = object(s.reviewed().value(u"input"));
        const QJsonObject plan = object(s.reviewed().value(u"plan"));
        const QString action = textValue(input.value(u"action"), QString());
        QStringList lines{QStringLiteral("Maximum lots ") + text(plan.value(u"volume")),
                          QStringLiteral("Market price (indicative) ") + text(plan.value(u"entry"))};
        // A full close has no stop or target to show. Every other action, and a new order without
        // one, lists both.
        if (action != u"close") {
            lines << QStringLiteral("Stop ") + text(plan.value(u"stop"));
            lines << QStringLiteral("Target ") + text(plan.value(u"target"));
        }
        // Risk, margin and net reward belong to a new order; a position change names the
        // position's ticket instead.
        if (!input.contains(QStringLiteral("action"))) {
            // Only an explicit false in riskKnown gives "No stop loss". If the key is missing, the
            // risk amount is shown.
            lines << QStringLiteral("Planned risk ")
                    + (plan.value(u"riskKnown") == QJsonValue(false) ? QStringLiteral("No stop loss") : s.amount(plan.value(u"risk")));
            lines << QStringLiteral("Margin ") + s.amount(plan.value(u"margin"));
            lines << QStringLiteral("Net reward / risk ") + text(plan.value(u"netRR"));
        } else {
            lines << QStringLiteral("Position #") + text(object(input.value(u"position")).value(u"ticket"));
        }
        QPushButton *confirm = confirmButton(QStringLiteral("Confirm order · "), plan);
        // The title takes the action, or the current side for a new order: side "sell" with symbol
        // "EURUSD" gives "SELL · EURUSD".
        auto *card = new GlassCard(box({line(caps(textValue(input.value(u"action"), s.side())) + kDot + textValue(input.value(u"symbol"), s.symbol()),
                                             TextRole::titleLarge, QStringLiteral("ticket-review-title")),
                                        line(lines.join(u'\n'), TextRole::bodyMedium, QStringLiteral("ticket-review-lines")), confirm},
                                       8));
        card->setObjectName(QStringLiteral("ticket-review-card"));
        c->addWidget(card);
    }
    // 16. Positions & results.
    if (own) {
        c->addWidget(new PageHeading(QStringLiteral("Positions & results"), QStringLiteral("Exact position changes use a fresh broker review.")));
        // Changing a position does not need a chosen symbol, as the position brings its own, but
        // it does need manual trading to be enabled.
        const bool canChange = !s.busy() && !s.unresolved() && s.fresh() && isTrue(manual, QStringLiteral("enabled"));
        for (const QJsonObject &position : objects(trading.value(u"positions"))) {
            QList<QWidget *> parts{line(text(position.value(u"symbol")) + kDot + text(position.value(u"volume")) + QStringLiteral(" lots"),
                                        TextRole::titleSmall),
                                   line(protection(position.value(u"stopLoss"), position.value(u"takeProfit")), TextRole::bodySmall)};
            // A position without an identifier is still listed with its volume and protection, but
            // gets no buttons.
            if (position.contains(QStringLiteral("identifier"))) {
                QList<QWidget *> buttons;
                NativeTradeTicketState *state = m_state.get();
                for (const auto &[label, value] : QList<QPair<QString, QString>>{{QStringLiteral("Edit SL / TP"), QStringLiteral("modify")},
                                                                                {QStringLiteral("Close position"), QStringLiteral("close")},
                                                                                {QStringLiteral("Partial close"), QStringLiteral("partial")},
                                                                                {QStringLiteral("Break-even review"), QStringLiteral("breakeven")}}) {
                    QPushButton *b = makeButton(label, QStringLiteral("position-") + value, KitButtonLook::text);
                    // Break-even also needs an open price that number() accepts; the other three
                    // actions depend on canChange alone.
                    b->setEnabled(canChange && (value != u"breakeven" || number(position.value(u"openPrice"))));
                    // A structured binding cannot be captured by a lambda before C++20, so the
                    // value is copied into a plain variable first.
                    const QString action = value;
                    // The position is captured by value, because the loop variable is gone when
                    // the click comes. The click therefore acts on the position as it was drawn.
                    connect(b, &QPushButton::clicked, this, [state, position, action] { startDetached(state->manage(position, action)); });
                    buttons.append(b);
                }
                parts.append(kitWrapRow(buttons, 4, 4));
            }
            c->addWidget(new GlassCard(box(parts, 4)));
        }
        for (const QJsonObject &entry : objects(trading.value(u"history"))) {
            // An entry shows its action, or the side if it has none, so new orders and position
            // changes share one layout.
            const QJsonObject input = object(entry.value(u"input"));
            c->addWidget(new GlassCard(box({line(textValue(input.value(u"action"), textValue(input.value(u"side"))) + kDot
                                                     + text(input.value(u"symbol")) + kDot + text(entry.value(u"status")),
                                                 TextRole::titleSmall),
                                            line(text(object(entry.value(u"result")).value(u"message")), TextRole::bodySmall)},
                                           4)));
        }
    }
    // Takes up the spare height, so that the cards stay together at the top of a tall page.
    c->addStretch(1);
    return page;
}

} // namespace dez
