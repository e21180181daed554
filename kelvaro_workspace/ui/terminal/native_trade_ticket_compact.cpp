// The trade ticket's compact quick-trade form.

#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"
#include "kelvaro_workspace/core/terminal/ticket_checks.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket_parts.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// Builds the quick-trade form as a single column: account header, quote status, notices, sizing
// and its fields, Sell and Buy, the inline review, open positions and recent results. The form
// derives two gates from the state: one for editing inputs, and a stricter one for starting a
// trade or managing a position. Buttons and menus call the state or the ticket's dialogs, and a
// review held by the state appears in the next build of the form. The symbol menu and the typed
// fields belong to the ticket and are placed into each newly built form, so they outlive it.
constexpr double kTicketPairGap = 12;
// The gap counts towards this width: at exactly 340 each field gets (340 - 12) / 2 = 164.
constexpr double kTicketPairWidth = 340; // the least width that takes two fields side by side

// Two fields side by side, of equal widths and top aligned, when the width the pair has is enough
// for both; otherwise the first above the second, each across the whole width.
QWidget *ticketFieldPair(QWidget *first, QWidget *second)
{
    // Adding the fields to the layout makes them children of this host, so the pointers the
    // planner keeps refer to widgets that live inside it.
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("ticket-pair"));
    auto *layout = new RowsLayout(host);
    layout->addWidget(first);
    layout->addWidget(second);
    // The plan depends on the width alone. At 340 the second field starts at 164 + 12 = 176 beside
    // the first; at 339 both take the full 339 and the second row stands 12 below the first.
    layout->setPlanner([first, second](double width) {
        if (width >= kTicketPairWidth) {
            const double half = (width - kTicketPairGap) / 2;
            return QList<LayoutRow>{LayoutRow{{RowCell{first, 0, half}, RowCell{second, half + kTicketPairGap, half}}}};
        }
        return QList<LayoutRow>{LayoutRow{{RowCell{first, 0, width}}}, LayoutRow{{RowCell{second, 0, width}}, kTicketPairGap}};
    });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Stacked fields are taller than fields side by side, so the host must tell its parent layout
    // that its height follows its width. Without this the parent would size it from its hint and
    // could cut off the second row.
    policy.setHeightForWidth(true);
    host->setSizePolicy(policy);
    return host;
}

} // namespace

// Builds the whole form from the state's present values; the numbered steps below are its order
// from top to bottom. The flags worked out first are shared by all the steps, so a rule about what
// is allowed belongs there and not at a single button.
QWidget *NativeTradeTicket::buildCompact()
{
    const NativeTradeTicketState &s = *m_state;
    const QJsonObject &trading = s.trading();
    const QJsonObject manual = s.manual();
    const QJsonObject quote = object(trading.value(u"quote"));
    const QJsonObject spec = object(trading.value(u"spec"));
    const QJsonObject account = object(trading.value(u"account"));
    // The currency is used in labels and amounts alike; USD stands in while the account has not
    // reported one.
    const QString currency = textValue(account.value(u"currency"), QStringLiteral("USD"));
    const bool released = isTrue(manual, QStringLiteral("released"));
    const bool ready = isTrue(manual, QStringLiteral("ready"));
    const bool enabled = isTrue(manual, QStringLiteral("enabled"));
    const bool oneTap = isTrue(manual, QStringLiteral("instantEnabled"));
    const bool reviewOpen = !s.reviewed().isEmpty();
    // Inputs are locked while a request runs, while an earlier result is unresolved and while a
    // review is open, so the numbers on screen can't drift from the plan being confirmed.
    const bool editable = !s.busy() && !s.unresolved() && !reviewOpen;
    // Stricter than the editing gate: it also needs a fresh quote, a symbol, a real account and
    // manual access that is released, enabled and ready. With an old quote the member can still
    // type a lot size, but Buy and Sell stay disabled.
    const bool blocked = s.busy() || s.unresolved() || !s.fresh() || s.symbol().isEmpty() || reviewOpen || s.sampleWorkspace()
        || !released || !enabled || !ready;

    auto *form = new QWidget;
    auto *c = new QVBoxLayout(form);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);

    // 1. Header with the settings menu.
    auto *icon = new DezIcon(kAccountGlyph, 22, IconFont::material);
    icon->setColour(argb(tone::accentBlue), true);
    const QString server = textValue(trading.value(u"server"), QString());
    auto *serverText = line(server.isEmpty() ? QStringLiteral("Connecting to your broker…") : server, TextRole::bodySmall);
    serverText->setMaxLines(2);
    QToolButton *settings = menuButton(this, kSettingsGlyph, 20, QStringLiteral("ticket-settings"), QStringLiteral("Trading settings"));
    QMenu *menu = settings->menu();
    // The value is the command that the triggered handler below compares, so the two lists of
    // strings must match. The label goes through literalLabel() because a menu reads a single "&",
    // as in "Limit & Stop", as a shortcut mark.
    auto addItem = [menu](const QString &label, const QString &value, bool on) {
        QAction *a = menu->addAction(literalLabel(label));
        a->setData(value);
        a->setEnabled(on);
    };
    addItem(QStringLiteral("Pending orders · Limit & Stop"), QStringLiteral("pending"), !s.busy());
    addItem(QStringLiteral("Risk Manager"), QStringLiteral("risk"), !s.busy());
    addItem(QStringLiteral("Advanced sizing"), QStringLiteral("advanced"), editable);
    // Label and command follow the current setting, but the one entry serves both directions. It
    // needs manual trading enabled and ready, and inputs that may be edited.
    addItem(oneTap ? QStringLiteral("Turn one-tap off") : QStringLiteral("Review one-tap trading"), QStringLiteral("instant"),
            editable && ready && enabled);
    // Pausing doesn't depend on the editing gate: with an unresolved result or an open review the
    // member can still pause manual trading, while the one-tap entry is disabled.
    addItem(enabled ? QStringLiteral("Pause manual trading") : QStringLiteral("Resume manual trading"), QStringLiteral("access"),
            !s.busy() && released && ready);
    addItem(QStringLiteral("Refresh broker checks"), QStringLiteral("refresh"), !s.busy());
    // A single connection handles every entry. A command with no branch here does nothing, without
    // any message.
    connect(menu, &QMenu::triggered, this, [this](QAction *action) {
        const QString value = action->data().toString();
        if (value == u"pending")
            startDetached(pendingOrders());
        else if (value == u"risk")
            startDetached(riskManager());
        else if (value == u"advanced")
            m_state->chooseQuick(false);
        else if (value == u"instant")
            startDetached(m_state->oneTap());
        else if (value == u"access")
            startDetached(m_state->access());
        else if (value == u"refresh")
            startDetached(m_state->load());
    });
    c->addWidget(box({icon,
                      box({line(u'#' + textValue(trading.value(u"login")) + kDot
                                    + textValue(trading.value(u"broker"), QStringLiteral("Trading account")),
                                TextRole::titleSmall),
                           serverText},
                          2),
                      settings},
                     10, true));
    // 2. Status row.
    auto *statusIcon = new DezIcon(kLiveGlyph, 14, IconFont::material);
    statusIcon->setObjectName(QStringLiteral("ticket-status-icon"));
    // The text and both colours follow the freshness of the quote, which is also one of the
    // conditions for Buy and Sell.
    auto *status = line(s.fresh() ? QStringLiteral("Live broker quote") : QStringLiteral("Waiting for a usable broker quote"),
                        TextRole::bodySmall, QStringLiteral("ticket-status"));
    if (s.fresh()) {
        statusIcon->setColour(argb(tone::gainGreen), true);
        status->setColour(argb(tone::gainGreen), true);
    } else {
        statusIcon->setMuted(true);
        status->setMuted(true);
    }
    QList<QWidget *> statusRow{statusIcon, status};
    if (oneTap) {
        auto *on = line(QStringLiteral("ONE-TAP ON"), TextRole::labelSmall);
        on->setColour(argb(tone::accentBlue), true);
        statusRow.append(on);
    }
    c->addWidget(box(statusRow, 8, true));
    // 3. Busy.
    if (s.busy()) {
        c->addWidget(busyBar());
        c->addWidget(line(QStringLiteral("Checking this account with the broker…")));
    }
    // 4. Sample workspace.
    if (s.sampleWorkspace()) {
        c->addWidget(line(QStringLiteral("Preview does not place orders. Sign in to connect an approved account.")));
        c->addWidget(signInButton(KitButtonLook::text), 0, Qt::AlignLeft);
    }
    // 5. Manual access.
    if (!released || !enabled || !ready) {
        QString why = QStringLiteral("Manual trading is not available for this account yet.");
        if (released && ready)
            why = QStringLiteral("Manual trading is paused for this account. Resume it to continue.");
        else if (released)
            why = QStringLiteral("Connect a compatible Trade Engine to enable manual trading.");
        c->addWidget(line(why, TextRole::bodyMedium, QStringLiteral("ticket-manual")));
        QPushButton *resume = makeButton(QStringLiteral("Resume manual trading"), QStringLiteral("ticket-access"), KitButtonLook::outlined);
        // Resuming makes sense in the paused case alone. In the other two cases the button is
        // shown disabled, as the member can't lift those conditions here.
        resume->setEnabled(released && ready && !s.busy());
        connect(resume, &QPushButton::clicked, this, [this] { startDetached(m_state->access()); });
        c->addWidget(resume, 0, Qt::AlignLeft);
    }
    // 6. Balance and equity.
    auto figure = [&](const QString &label, const QJsonValue &value) {
        return box({line(label, TextRole::bodySmall), new DezText(money(number(value), currency), TextStyle{16, 600})}, 2);
    };
    c->addWidget(box({figure(QStringLiteral("Balance"), account.value(u"balance")), figure(QStringLiteral("Equity"), account.value(u"equity"))},
                     12, true));
    // 7. Chips.
    QPushButton *market = makeButton(QStringLiteral("Market"), QStringLiteral("ticket-chip-market"), KitButtonLook::chip);
    QPushButton *limits = makeButton(QStringLiteral("Limit / Stop"), QStringLiteral("ticket-pending"), KitButtonLook::chip);
    QPushButton *risk = makeButton(QStringLiteral("Risk Manager"), QStringLiteral("ticket-risk"), KitButtonLook::chip);
    market->setFocusPolicy(Qt::NoFocus);
    // The two dialogs depend on the busy flag alone, not on the trade gate, so they can be opened
    // with an old quote or with manual trading paused.
    limits->setEnabled(!s.busy());
    risk->setEnabled(!s.busy());
    connect(limits, &QPushButton::clicked, this, [this] { startDetached(pendingOrders()); });
    connect(risk, &QPushButton::clicked, this, [this] { startDetached(riskManager()); });
    c->addWidget(kitWrapRow({market, limits, risk}, 6, 6));
    // 8. Symbol.
    m_symbols->setEnabled(editable);
    m_symbols->setAccessibleName(QStringLiteral("Broker symbol"));
    c->addWidget(box({line(QStringLiteral("Broker symbol"), TextRole::labelLarge), m_symbols}, 4));
    // The menu outlives each form and is moved into the new one. A widget that was explicitly
    // hidden stays hidden when it gets a new parent, so it is shown again here.
    m_symbols->show();
    // 9. Sizing switch.
    QList<QPair<QString, QString>> sizings{{QStringLiteral("Lot size"), QStringLiteral("lots")}, {QStringLiteral("Risk %"), QStringLiteral("percent")}};
    if (s.sizing() == u"cash")
        sizings.append({QStringLiteral("Risk ") + currency, QStringLiteral("cash")});
    c->addWidget(segmented(sizings, s.sizing(), editable, QStringLiteral("ticket-sizing"),
                           [this](const QString &v) { m_state->selectSizing(v); }));
    // 10. Fields.
    if (s.sizing() == u"lots") {
        c->addWidget(fieldBox(TicketField::amount, QStringLiteral("Volume · lots")));
        // 11. Optional protection.
        const bool configured = !s.text(TicketField::stop).trimmed().isEmpty() || !s.text(TicketField::buyTarget).trimmed().isEmpty()
            || !s.text(TicketField::sellTarget).trimmed().isEmpty();
        // The configured label matters while the fields are hidden: it tells the member that a
        // stop or target is already typed. When they are open, the label offers to hide them
        // whatever they contain.
        QPushButton *toggle = makeButton(s.protectionOpen() ? QStringLiteral("Hide optional protection")
                                         : configured       ? QStringLiteral("Protection is configured")
                                                            : QStringLiteral("Add stop loss / take profit"),
                                         QStringLiteral("ticket-protection"), KitButtonLook::text);
        connect(toggle, &QPushButton::clicked, this, [this] { m_state->setProtectionOpen(!m_state->protectionOpen()); });
        c->addWidget(toggle, 0, Qt::AlignLeft);
        if (s.protectionOpen()) {
            c->addWidget(fieldBox(TicketField::stop, QStringLiteral("Stop distance · points")));
            // There are separate targets for the two directions because the side is not chosen
            // until Sell or Buy is pressed, and a target price that suits one lies on the wrong
            // side of the market for the other.
            c->addWidget(ticketFieldPair(fieldBox(TicketField::buyTarget, QStringLiteral("Buy TP price")),
                                         fieldBox(TicketField::sellTarget, QStringLiteral("Sell TP price"))));
            c->addWidget(line(QStringLiteral("Buy TP above Bid · Sell TP below Ask. Clearing a field chooses no TP for that direction."),
                              TextRole::bodySmall));
        }
    } else {
        // This branch covers percent and cash, which share the same fields; the label is what
        // tells the member which unit the amount is in.
        const QString sizeLabel = s.sizing() == u"cash" ? QStringLiteral("Risk · ") + currency : QStringLiteral("Risk · % of balance");
        c->addWidget(ticketFieldPair(fieldBox(TicketField::amount, sizeLabel),
                                     fieldBox(TicketField::stop, QStringLiteral("SL distance · points"), QStringLiteral("Required for risk sizing"))));
        c->addWidget(fieldBox(TicketField::rewardRisk, QStringLiteral("Take profit · R")));
    }
    // 12. Unresolved.
    if (s.unresolved()) {
        // The check loads the account again and sends no order, so it can be pressed repeatedly
        // while the earlier request still waits for its result.
        QPushButton *check = makeButton(QStringLiteral("Check saved result"), QStringLiteral("ticket-check-saved"), KitButtonLook::text);
        check->setEnabled(!s.busy());
        connect(check, &QPushButton::clicked, this, [this] { startDetached(m_state->load()); });
        QList<QWidget *> parts{line(QStringLiteral("Checking the saved broker result"), TextRole::titleSmall),
                               line(QStringLiteral("An earlier request is awaiting its result. Do not resubmit it. Dez keeps "
                                                   "its identity while reconnecting."),
                                    TextRole::bodySmall),
                               check};
        // The unlock button is optional: a null result leaves the card with its explanation and
        // the check button.
        if (QPushButton *unlock = unlockButton())
            parts.append(unlock);
        c->addWidget(new GlassCard(box(parts, 6)));
    }
    // 13. Error.
    if (s.error())
        c->addWidget(lossLine(this, *s.error(), QStringLiteral("ticket-error")));
    // 14. Sides.
    QPushButton *sell = sideButton(QStringLiteral("Sell"), QStringLiteral("ticket-sell"), tone::lossRed,
                                   ticketPrice(quote, QStringLiteral("bid"), spec.value(u"digits")));
    QPushButton *buy = sideButton(QStringLiteral("Buy"), QStringLiteral("ticket-buy"), tone::gainGreen,
                                  ticketPrice(quote, QStringLiteral("ask"), spec.value(u"digits")));
    sell->setEnabled(!blocked);
    buy->setEnabled(!blocked);
    // Both sides take the same route whether one-tap is on or off; the state, not the button,
    // decides if a review opens or the order goes out after the checks.
    connect(sell, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("sell"))); });
    connect(buy, &QPushButton::clicked, this, [this] { startDetached(m_state->review(QStringLiteral("buy"))); });
    auto *sides = box({sell, buy}, 10, true);
    c->addWidget(sides);
    // 15. Hint.
    c->addWidget(line(oneTap ? QStringLiteral("One-tap is enabled. Buy / Sell sends after broker checks. Risk sizing requires a stop.")
                             : QStringLiteral("Buy / Sell opens a broker review here before confirmation."),
                      TextRole::bodySmall));
    // 16. Inline review.
    if (reviewOpen) {
        // The input is what was asked for and the plan is what came back for it. The volume and
        // prices below are taken from the plan, not from the typed fields.
        const QJsonObject input = object(s.reviewed().value(u"input"));
        const QJsonObject plan = object(s.reviewed().value(u"plan"));
        c->addWidget(new KitDivider(KitInk::text));
        // An opening trade may carry no action of its own, so the title falls back to the chosen
        // side and symbol.
        c->addWidget(line(caps(textValue(input.value(u"action"), s.side())) + kDot + textValue(input.value(u"symbol"), s.symbol()),
                          TextRole::titleMedium, QStringLiteral("ticket-review-title")));
        // Captures by reference are fine here because the helper is used while the form is being
        // built and is not kept for later.
        auto row = [&](const QString &label, const QString &value) {
            auto *v = line(value);
            v->setAlignment(Qt::AlignRight);
            c->addWidget(box({line(label, TextRole::bodySmall), v}, 8, true));
        };
        row(QStringLiteral("Account"), u'#' + textValue(trading.value(u"login")));
        // The input names a position when the review is about an existing trade; for a new order
        // this row is left out.
        if (input.contains(QStringLiteral("position")))
            row(QStringLiteral("Position"), text(object(input.value(u"position")).value(u"ticket")));
        row(QStringLiteral("Lots"), text(plan.value(u"volume")));
        row(QStringLiteral("Entry"), text(plan.value(u"entry")));
        // A close sets no new stop, target, risk or margin, so its review ends with lots and
        // entry.
        if (input.value(u"action").toString() != u"close") {
            row(QStringLiteral("Stop"), text(plan.value(u"stop")));
            row(QStringLiteral("Target"), text(plan.value(u"target")));
            // Only an explicit false reads "No stop loss". A missing riskKnown is an undefined
            // JSON value, which is not equal to false, so the planned risk amount is shown then.
            row(QStringLiteral("Planned risk"), plan.value(u"riskKnown") == QJsonValue(false) ? QStringLiteral("No stop loss")
                                                                                              : s.amount(plan.value(u"risk")));
            row(QStringLiteral("Margin"), s.amount(plan.value(u"margin")));
        }
        // The plan is handed to the confirm button, so it confirms the same object whose numbers
        // stand above it.
        c->addWidget(box({cancelReviewButton(), confirmButton(QStringLiteral("Confirm · "), plan)}, 8, true));
    }
    // 17. Open positions.
    const QList<QJsonObject> positions = objects(trading.value(u"positions"));
    if (!positions.isEmpty()) {
        QList<QWidget *> rows;
        for (const QJsonObject &position : positions) {
            // Positions may name their size "volume" or "lots". The first wins whenever the key is
            // present, even if its value is null.
            const QJsonValue volume = position.contains(QStringLiteral("volume")) ? position.value(u"volume") : position.value(u"lots");
            QToolButton *controls = menuButton(this, kMoreGlyph, 18, QStringLiteral("position-controls"), QStringLiteral("Position controls"));
            QMenu *actions = controls->menu();
            // These commands go to the state's manage() unchanged, and the book's buttons and menu
            // use the same four strings; a renamed command must change in both places.
            for (const auto &[label, value] : QList<QPair<QString, QString>>{{QStringLiteral("Edit SL / TP"), QStringLiteral("modify")},
                                                                            {QStringLiteral("Close position"), QStringLiteral("close")},
                                                                            {QStringLiteral("Partial close"), QStringLiteral("partial")},
                                                                            {QStringLiteral("Move to break even"), QStringLiteral("breakeven")}}) {
                QAction *a = actions->addAction(label);
                a->setData(value);
                // The trade gate applies here as well, so an open review or an old quote also
                // disables the actions on existing positions. The menu itself still opens and
                // shows them.
                a->setEnabled(!blocked);
            }
            NativeTradeTicketState *state = m_state.get();
            // The position is copied into the handler, as the loop variable ends long before an
            // action is chosen.
            connect(actions, &QMenu::triggered, this, [state, position](QAction *a) {
                startDetached(state->manage(position, a->data().toString()));
            });
            rows.append(box({box({line(text(position.value(u"symbol")) + kDot + text(volume) + QStringLiteral(" lots"), TextRole::titleSmall),
                                  line(protection(position.value(u"stopLoss"), position.value(u"takeProfit")), TextRole::bodySmall)},
                                 2),
                             controls},
                            8, true));
        }
        c->addWidget(section(QStringLiteral("ticket-positions"),
                             line(QStringLiteral("Open positions · ") + QString::number(positions.size()), TextRole::titleSmall), rows));
    }
    // 18. Recent broker results.
    const QList<QJsonObject> history = objects(trading.value(u"history"));
    // Unlike the book, this form asks for results with the own-symbol flag set.
    if (!history.isEmpty())
        c->addWidget(resultsSection(history, QStringLiteral("Recent broker results"), true));

    auto *card = new GlassCard(form);
    card->setObjectName(QStringLiteral("ticket-compact"));
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    // Wide windows don't stretch the form past this width. With both cards at 1050, 24 of margins
    // and 16 of spacing leave 1010, which the 3 to 2 stretch splits into 606 and 404.
    page->setMaximumWidth(1050);
    row->addWidget(card, 3, Qt::AlignTop);
    // The ticket's own width is read once, during the build. When a resize crosses 850, the form
    // has to be built again for the second card to come or go.
    if (width() >= 850) {
        auto *second = new GlassCard(box({new Eyebrow(QStringLiteral("YOUR EXECUTION")),
                                          line(QStringLiteral("Simple sizing. Clear protection."), TextRole::titleMedium),
                                          line(QStringLiteral("Manual lots support optional protection. Risk sizing requires a positive stop "
                                                              "distance. Broker contract values determine the final size.")),
                                          line(QStringLiteral("Orders use this account’s broker quote. The analysis chart may use a "
                                                              "different reference feed.")),
                                          line(QStringLiteral("Automatic strategies must be paused for manual execution. Unknown broker "
                                                              "outcomes are reconciled before another send."))},
                                         10));
        second->setObjectName(QStringLiteral("ticket-execution-card"));
        row->addWidget(second, 2, Qt::AlignTop);
    }
    // The width limit sits on the inner page, so an outer widget is needed to fill the ticket
    // while the page stands inside it.
    auto *outer = new QWidget;
    auto *centred = new QHBoxLayout(outer);
    centred->setContentsMargins(0, 0, 0, 0);
    // The form takes the width up to its most and stands centred beyond it: with an alignment
    // across, it would keep only the width it asks for.
    centred->addWidget(page, 0, Qt::AlignTop);
    return outer;
}

} // namespace dez
