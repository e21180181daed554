// The trade ticket's position book: the open positions with their actions and review, and the
// recent broker results.

#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/core/terminal/ticket_checks.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket_parts.h"
#include "kelvaro_workspace/ui/terminal/trading_panels.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

// Lays out the broker positions as a table and sets it in a page with the account's status, the
// total result, notices, an open review and recent results. buildBook() reads the ticket's state,
// learns from it whether the book is current and whether trades may be managed, and passes the
// positions with that permission to positionTable(). The buttons and menus change no widget
// themselves: they start detached tasks on the state. When the state holds a review, the next
// build of the page shows it as a card with its confirm and cancel buttons.
QWidget *NativeTradeTicket::positionTable(const QList<QJsonObject> &positions, bool canManage)
{
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("position-table"));
    // Seven text columns and the actions need this much room; in a narrower panel the table is
    // scrolled sideways instead of its cells being squeezed.
    table->setMinimumWidth(1020);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(0);
    const QStringList headers{QStringLiteral("Symbol / ticket"), QStringLiteral("Side"),        QStringLiteral("Lots"),
                              QStringLiteral("Entry"),           QStringLiteral("Stop loss"),   QStringLiteral("Take profit"),
                              QStringLiteral("P&L")};
    for (int c = 0; c < headers.size(); ++c) {
        auto *h = line(headers.at(c), TextRole::labelSmall);
        h->setFixedHeight(36);
        grid->addWidget(h, 0, c);
        grid->setColumnStretch(c, c == 0 ? 2 : 1);
    }
    // Column 7 has no header and no stretch, so it needs its own least width to hold the action
    // buttons.
    grid->setColumnMinimumWidth(7, 280);
    const QColor profit = dezTone(this, argb(tone::gainGreen));
    const QColor loss = dezTone(this, argb(tone::lossRed));
    const QString currency = m_state->currency();
    // The fixed height of 48 is part of the scroll area's height sum at the end of this method;
    // change both together.
    auto cell = [](const QString &value) {
        auto *t = line(value, TextRole::bodyMedium);
        t->setFit(DezText::Fit::elide);
        t->setFixedHeight(48);
        return t;
    };
    // A stop or target that is missing, not a number, zero or negative reads "Not set". A positive
    // one is shown from the original JSON value, not from the parsed double.
    auto notSet = [](const QJsonValue &value) {
        const std::optional<double> n = number(value);
        return n && *n > 0 ? text(value) : QStringLiteral("Not set");
    };
    // Each position takes two grid rows, a divider and its cells, below the header in row 0. The
    // first position uses rows 1 and 2, the second rows 3 and 4.
    int row = 1;
    for (const QJsonObject &position : positions) {
        // A thin line above each position's row.
        grid->addWidget(new KitDivider(KitInk::outline, 1), row++, 0, 1, headers.size() + 1);
        grid->addWidget(cell(text(position.value(u"symbol")) + QStringLiteral(" · #") + text(position.value(u"ticket"))), row, 0);
        DezText *side = cell(caps(text(position.value(u"side"))));
        // The colour compares the raw value with lowercase "buy", since the shown text has already
        // gone through caps(). Any other value, a missing one included, gets the loss colour.
        side->setColour(position.value(u"side").toString() == u"buy" ? profit : loss);
        grid->addWidget(side, row, 1);
        grid->addWidget(cell(text(position.value(u"volume"))), row, 2);
        grid->addWidget(cell(text(position.value(u"openPrice"))), row, 3);
        grid->addWidget(cell(notSet(position.value(u"stopLoss"))), row, 4);
        grid->addWidget(cell(notSet(position.value(u"takeProfit"))), row, 5);
        const std::optional<double> pl = number(position.value(u"profit"));
        // A missing profit shows a dash in the default colour, so it can't be mistaken for a
        // result of 0.00, which is drawn in the profit colour.
        DezText *plText = cell(pl ? QString::number(*pl, 'f', 2) + u' ' + currency : QStringLiteral("—"));
        if (pl)
            plText->setColour(*pl >= 0 ? profit : loss);
        grid->addWidget(plText, row, 6);

        if (!position.contains(QStringLiteral("identifier"))) {
            // The row must advance here too; otherwise the next position's divider would land on
            // the cells just added.
            ++row;
            continue; // nothing can be asked of a position the broker did not identify
        }
        const bool allowed = canManage;
        auto *actions = new QWidget;
        auto *actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(0, 0, 0, 0);
        QPushButton *modify = makeButton(QStringLiteral("SL / TP"), QStringLiteral("position-modify"), KitButtonLook::text);
        QPushButton *close = makeButton(QStringLiteral("Close"), QStringLiteral("position-close"), KitButtonLook::text);
        QToolButton *more = menuButton(this, kMoreGlyph, 18, QStringLiteral("position-more"), QStringLiteral("More position actions"));
        QMenu *menu = more->menu();
        QAction *partial = menu->addAction(QStringLiteral("Partial close"));
        partial->setData(QStringLiteral("partial"));
        // Break-even moves the stop to the entry, so the action is offered when the position has a
        // numeric open price.
        if (number(position.value(u"openPrice"))) {
            QAction *even = menu->addAction(QStringLiteral("Move to break-even"));
            even->setData(QStringLiteral("breakeven"));
        }
        // When trading can't be managed the controls stay in place but disabled, so the columns
        // keep their shape.
        for (QWidget *w : {static_cast<QWidget *>(modify), static_cast<QWidget *>(close), static_cast<QWidget *>(more)})
            w->setEnabled(allowed);
        NativeTradeTicketState *state = m_state.get();
        // The position is captured by value because the loop's reference is gone by the time of
        // the click. The task therefore gets the position as it was drawn, even if the list has
        // changed since.
        connect(modify, &QPushButton::clicked, this, [state, position] { startDetached(state->manage(position, QStringLiteral("modify"))); });
        connect(close, &QPushButton::clicked, this, [state, position] {
            startDetached(state->manage(position, QStringLiteral("close"), true));
        });
        // One handler serves the whole menu: each action carries its command in its data, so a new
        // entry needs a data string that manage() understands.
        connect(menu, &QMenu::triggered, this, [state, position](QAction *action) {
            startDetached(state->manage(position, action->data().toString()));
        });
        actionRow->addWidget(modify);
        actionRow->addWidget(close);
        actionRow->addWidget(more);
        actionRow->addStretch(1);
        grid->addWidget(actions, row, 7);
        ++row;
    }
    // See-through, so the book stands on the surface of the panel or page that holds it.
    QScrollArea *scroll = transparentScrollArea(table);
    scroll->setObjectName(QStringLiteral("position-table-scroll"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tall enough for every row, as the vertical scroll bar is off: 36 for the header, 49 for each
    // position (a 1 pixel divider and a 48 pixel cell) and 20 spare. Three positions give 36 + 147
    // + 20 = 203.
    scroll->setMinimumHeight(36 + 49 * int(positions.size()) + 20);
    return scroll;
}

// Builds the page from top to bottom out of the state as it is now. Nothing here updates itself
// later, so a change in the state shows up when the page is built again.
QWidget *NativeTradeTicket::buildBook()
{
    const NativeTradeTicketState &s = *m_state;
    const QJsonObject &trading = s.trading();
    const QString login = text(trading.value(u"login"));
    const QList<QJsonObject> positions = objects(trading.value(u"positions"));
    const bool current = s.bookCurrent();
    const bool canManage = s.canManage();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("position-book"));
    auto *c = new QVBoxLayout(page);
    c->setContentsMargins(16, 12, 16, 16);
    c->setSpacing(10);

    QString status;
    // Three cases: no book was ever read, the book is current, or an older book is kept. The last
    // one names no count, because the number of open positions may have changed.
    if (!s.bookAt())
        status = QStringLiteral("Broker positions unavailable");
    else if (current)
        status = u'#' + login + kDot + QString::number(positions.size()) + QStringLiteral(" open");
    else
        status = u'#' + login + QStringLiteral(" · Saved positions · update needed");
    // A position without a numeric profit adds nothing. Profits of 12.50, missing and -20 give
    // -7.50, shown in the loss colour.
    double total = 0;
    for (const QJsonObject &p : positions)
        total += number(p.value(u"profit")).value_or(0);
    // The sum of a book that is not current is replaced by a dash and stays uncoloured, so old
    // profits don't pass for live ones. A current total of exactly zero is uncoloured as well.
    DezText *totalText = line(current ? s.amount(total) : QStringLiteral("—"), TextRole::titleLarge, QStringLiteral("book-total"));
    if (current && total > 0)
        totalText->setColour(dezTone(this, argb(tone::gainGreen)));
    else if (current && total < 0)
        totalText->setColour(dezTone(this, argb(tone::lossRed)));
    QWidget *heading = box({box({line(QStringLiteral("Open trades"), TextRole::titleLarge), line(status, TextRole::bodySmall, QStringLiteral("book-status"))}, 2),
                            totalText},
                           12, true);
    // The title side takes the spare width, which pushes the total to the right edge. The cast
    // relies on box() giving its widget a QBoxLayout.
    static_cast<QBoxLayout *>(heading->layout())->setStretch(0, 1);
    c->addWidget(heading);

    if (!s.busy() && !current) {
        QString notice = QStringLiteral("Refresh to check your broker positions.");
        if (s.bookAt())
            notice = QStringLiteral("Last updated ") + QLocale::system().toString(s.bookAt()->toLocalTime().time(), QLocale::ShortFormat)
                + QStringLiteral(". Saved positions may have changed; refresh before managing trades.");
        DezText *noticeText = line(notice, TextRole::bodyMedium, QStringLiteral("book-notice"));
        noticeText->setAccessibleDescription(QStringLiteral("live"));
        c->addWidget(noticeText);
        // The ticket's own error is printed further down, so a book error equal to it is left out
        // here to avoid showing the same sentence twice.
        if (s.bookError() && s.bookError() != s.error())
            c->addWidget(line(*s.bookError(), TextRole::bodySmall));
        QPushButton *retry = makeButton(QStringLiteral("Retry positions"), QStringLiteral("book-retry"), KitButtonLook::outlined);
        retry->setEnabled(!s.loading());
        connect(retry, &QPushButton::clicked, this, [this] { startDetached(m_state->load()); });
        c->addWidget(retry, 0, Qt::AlignLeft);
    }
    if (s.busy()) {
        c->addWidget(busyBar());
        c->addWidget(line(QStringLiteral("Preparing broker review…")));
    }
    if (s.error())
        c->addWidget(lossLine(this, *s.error(), QStringLiteral("ticket-error")));
    if (!s.busy() && !canManage) {
        // The reasons are ranked: an unresolved broker result comes first, then a connection still
        // refreshing while manual trading is enabled. What remains is the paused case, which the
        // member can end.
        QString why = QStringLiteral("Resume manual trading in Trade Manager to change positions.");
        if (s.unresolved())
            why = QStringLiteral("A broker result needs checking before another action.");
        else if (isTrue(s.manual(), QStringLiteral("enabled")))
            why = QStringLiteral("Refreshing the broker connection…");
        c->addWidget(line(why, TextRole::bodySmall, QStringLiteral("book-blocked")));
        // unlockButton() may return null, in which case no button is added.
        if (QPushButton *unlock = unlockButton())
            c->addWidget(unlock, 0, Qt::AlignLeft);
    }
    if (!s.reviewed().isEmpty()) {
        const QJsonObject input = object(s.reviewed().value(u"input"));
        const QJsonObject plan = object(s.reviewed().value(u"plan"));
        const QString action = textValue(input.value(u"action"), QString());
        QList<QWidget *> parts{line(caps(action) + kDot + text(input.value(u"symbol")), TextRole::titleMedium),
                               line(QStringLiteral("Position #") + text(object(input.value(u"position")).value(u"ticket")) + kDot
                                    + text(plan.value(u"volume")) + QStringLiteral(" lots"))};
        // A close leaves no position to protect, so its review has no stop and target line.
        if (action != u"close")
            parts.append(line(protection(plan.value(u"stop"), plan.value(u"target"))));
        parts.append(line(QStringLiteral("Account #") + login + kDot + text(trading.value(u"server"))));
        parts.append(box({cancelReviewButton(), confirmButton(QStringLiteral("Confirm ") + action + kDot, plan)}, 8, true));
        auto *card = new GlassCard(box(parts, 6));
        card->setObjectName(QStringLiteral("book-review"));
        c->addWidget(card);
    }
    // An empty list proves that nothing is open just when the book is current; for an older book
    // the notice above speaks instead.
    if (!s.busy() && positions.isEmpty() && current) {
        c->addWidget(line(QStringLiteral("No open positions"), TextRole::titleMedium, QStringLiteral("book-empty")));
        c->addWidget(line(QStringLiteral("New positions appear here automatically."), TextRole::bodySmall));
    }
    // Saved positions are still listed when the book is out of date; canManage decides whether
    // their buttons work.
    if (!positions.isEmpty())
        c->addWidget(positionTable(positions, canManage));
    if (s.own()) {
        // The basket controls get the blocked flag, the inverse of canManage, and a callback that
        // loads the book again through load(true).
        c->addWidget(new NativeBasketControls(s.args().store, trading, !canManage, [this] { startDetached(m_state->load(true)); }));
        const QList<QJsonObject> history = objects(trading.value(u"history"));
        if (!history.isEmpty())
            c->addWidget(resultsSection(history, QStringLiteral("Recent broker results"), false));
    }
    c->addStretch(1);
    return page;
}

} // namespace dez
