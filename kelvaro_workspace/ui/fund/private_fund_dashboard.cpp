/*
 * Builds the private fund dashboard from a FundView, with one layout for desktop and another for
 * phones. fundDashboard picks the layout by nativeDesktop(), the card builders above it turn parts
 * of the view into widgets, and the page puts them in its frame. Cards are snapshots: the busy
 * flag and amounts are read while building, so a changed state needs a new build. On desktop two
 * nested FundWidthSwitch widgets rearrange the same cards by width. The view's contract must be
 * set, as the builders dereference it unchecked, and its nights are read as newest first.
 */
#include "kelvaro_workspace/ui/fund/private_fund_dashboard.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/fund/fund_rules.h"
#include "kelvaro_workspace/core/fund/private_fund.h"
#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/fund_history.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/fund/fund_payment.h"
#include "kelvaro_workspace/ui/fund/fund_picture_view.h"
#include "kelvaro_workspace/ui/fund/fund_sections.h"
#include "kelvaro_workspace/ui/fund/fund_thumb.h"
#include "kelvaro_workspace/ui/fund/private_fund_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace dez {

namespace {

const QString kDashboardTitle = QStringLiteral("Private fund");
const QString kNotLive = QStringLiteral("Not live. Kelvaro enters the result once a night.");
// Shared by the last night's card and the side column in flatLayout, so that in the wide
// arrangement both right-hand blocks have the same width and their edges line up.
constexpr int kFundSideWidth = 372;

QString lastNightText(const FundNight &night)
{
    return QStringLiteral("Last night ") + fundPercent(night.bps) + QStringLiteral(" · ") + fundMoney(night.resultCents, true);
}

// Without a start day the eyebrow falls back to the plain dashboard title, so the hero has a
// heading either way.
QString sinceText(const FundContract &contract)
{
    return contract.startedOn ? QStringLiteral("Private fund · since ") + fundLongDay(*contract.startedOn) : kDashboardTitle;
}

// The three labels under the bars: the oldest day, the middle text, the newest day.
QWidget *barLabels(const QList<FundNight> &nights, int n, const QString &middle, std::optional<QColor> colour)
{
    // The bars hold at most n nights, so the left label must name the oldest night drawn, not the
    // oldest known. With n = 30 and 8 nights, shown is 8 and the label takes nights[7]; with 50
    // nights it takes nights[29].
    const int shown = int(std::min<qsizetype>(n, nights.size()));
    // Without an explicit colour the last style flag is set and the label keeps the style's own
    // colour; with one, as on the phone hero, that colour is put on top.
    const auto small = [&](const QString &text, Qt::Alignment alignment) {
        auto *label = new DezText(text, TextStyle{11, 500, 0, 0, !colour});
        label->setFit(DezText::Fit::elide);
        label->setAlignment(alignment | Qt::AlignVCenter);
        if (colour)
            label->setColour(*colour);
        // Ignored lets the row's 1:2:1 stretch set the widths instead of the text lengths. A long
        // date then gets elided rather than pushing the middle label off centre.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        return label;
    };
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(small(fundDay(nights[shown - 1].date, false), Qt::AlignLeft), 1);
    auto *centre = small(middle, Qt::AlignHCenter);
    centre->setObjectName(QStringLiteral("fund-bars-middle"));
    row->addWidget(centre, 2);
    row->addWidget(small(fundDay(nights.constFirst().date, false), Qt::AlignRight), 1);
    return holder;
}

// The pair is made in one place and laid out by the caller: flatHero puts the buttons in its top
// line, fundDashboard in a row of equal halves. Neither has a parent until a layout takes it.
struct DashboardButtons {
    FundButton *add;
    FundButton *take;
};

DashboardButtons dashboardButtons(PrivateFundPage *page, const FundView &view)
{
    const bool desktop = nativeDesktop();
    const FundContract &contract = *view.contract;
    const bool busy = page->state()->busy();
    // The tap handlers can outlive the page, so they hold a QPointer, which turns null when the
    // page is destroyed, and test it before use. The other builders here follow the same pattern.
    const QPointer<PrivateFundPage> held(page);
    FundButtonOptions add;
    add.icon = fund_glyph::plus;
    add.compact = desktop;
    if (view.deposit)
        add.note = QStringLiteral("one waits for Kelvaro");
    if (!busy && !view.deposit)
        add.onTap = [held] {
            if (!held)
                return;
            // The amount is reset before the step changes, so the add step starts from zero and
            // not from a figure set on an earlier visit.
            held->state()->setAddCents(0);
            held->state()->go(FundStep::addMoney);
        };
    auto *addButton = new FundButton(QStringLiteral("Add money"), FundButtonKind::primary, add);
    addButton->setObjectName(QStringLiteral("fund-add"));
    FundButtonOptions take;
    take.icon = contract.canTakeOut ? fund_glyph::out : fund_glyph::lock;
    take.compact = desktop;
    // The lock is tested before the pending request, so a locked contract shows its date even when
    // a withdrawal exists. The handler below needs all three conditions: page not busy, contract
    // unlocked and no request waiting.
    if (!contract.canTakeOut) {
        take.note = QStringLiteral("from ") + fundLongDay(contract.lockUntil.value_or(QString()));
        // The date stays readable: the action exists but is not open yet.
        take.locked = true;
    } else if (view.withdrawal) {
        take.note = QStringLiteral("already asked");
    }
    if (!busy && contract.canTakeOut && !view.withdrawal)
        take.onTap = [held] {
            if (held)
                held->state()->go(FundStep::takeOut);
        };
    auto *takeButton = new FundButton(QStringLiteral("Take money out"), FundButtonKind::ghost, take);
    takeButton->setObjectName(QStringLiteral("fund-take"));
    return {addButton, takeButton};
}

QList<QWidget *> dashboardNotices(PrivateFundPage *page, const FundView &view)
{
    QList<QWidget *> items;
    const QPointer<PrivateFundPage> held(page);
    const bool busy = page->state()->busy();
    if (view.deposit) {
        // Copied because the handlers below run after this function has returned, when the view it
        // refers to may be gone.
        const FundDeposit deposit = *view.deposit;
        // One handler serves both the thumbnail and the row around it, so a tap on either opens
        // the same deposit.
        const auto open = [held, deposit] {
            if (held)
                held->openDeposit(deposit);
        };
        FundThumbOptions thumb;
        thumb.radius = 6;
        thumb.empty = fund_glyph::image;
        thumb.onTap = open;
        // Stays empty when the deposit has no picture, so the state is not asked for one and the
        // thumbnail is given no read result.
        std::optional<FundPictureRead> read;
        if (!deposit.picture.isEmpty())
            read = page->state()->picture(deposit.picture);
        FundRowOptions row;
        row.thumbnail = new FundThumb(read, 44, 58, thumb);
        row.pill = new FundPill(QStringLiteral("Waiting"), FundTone::wait, fund_glyph::waiting);
        row.onTap = open;
        auto *line = new FundRow(fundMoney(deposit.amountCents),
                                 QStringLiteral("Screenshot sent ") + fundMoment(deposit.createdAt)
                                     + QStringLiteral(". It is added when Kelvaro confirms it."),
                                 row);
        FundButtonOptions again;
        again.compact = true;
        again.icon = fund_glyph::upload;
        again.busy = busy;
        if (!busy)
            again.onTap = [held, deposit] {
                // The new screenshot is sent with the waiting deposit's own amount, so the user
                // does not enter it again.
                if (held)
                    startDetached(held->state()->sendScreenshot(deposit.amountCents, QStringLiteral("add"))); // shown on the page
            };
        auto *button = new FundButton(QStringLiteral("Send a different screenshot"), FundButtonKind::ghost, again);
        button->setObjectName(QStringLiteral("fund-upload-again"));
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // The empty alignment lets the row fill the card's width, while the button's Maximum size
        // policy keeps it from growing past its own hint.
        auto *card = new FundCard(kitColumn({line, button}, 8, Qt::Alignment()));
        card->setObjectName(QStringLiteral("fund-pending-deposit"));
        items.append(card);
    } else if (const auto rejected = view.rejected()) {
        // A rejected deposit is looked up only when no other one is waiting. Once the user has
        // sent a new screenshot, the waiting card takes the place of the rejection.
        items.append(fundRejected(*rejected));
    }
    if (view.withdrawal) {
        const FundWithdrawal withdrawal = *view.withdrawal;
        // A request without an amount counts as a request for everything. This also guards the
        // dereference of amountCents below, which is reached only when the amount is present.
        const bool everything = withdrawal.everything || !withdrawal.amountCents;
        FundButtonOptions cancel;
        cancel.compact = true;
        if (!busy)
            cancel.onTap = [held, withdrawal] {
                if (held)
                    startDetached(held->cancelTakeOut(withdrawal)); // the page shows a failure
            };
        auto *button = new FundButton(QStringLiteral("Cancel request"), FundButtonKind::ghost, cancel);
        button->setObjectName(QStringLiteral("fund-take-cancel"));
        button->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        auto *card = new FundCard(kitColumn(
            {new FundEyebrow(QStringLiteral("You asked to take money out"), 11),
             new FundRows({new FundKv(QStringLiteral("Amount"),
                                      everything ? QStringLiteral("All of it") : fundMoney(*withdrawal.amountCents),
                                      FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-asked-amount")}),
                           new FundKv(QStringLiteral("Asked on"), fundDay(fundDateOf(withdrawal.createdAt), true, true)),
                           new FundKv(QStringLiteral("Paid after the report of"), fundDay(withdrawal.dueOn, true, true))}),
             button},
            8, Qt::Alignment()));
        card->setObjectName(QStringLiteral("fund-asked"));
        items.append(card);
    }
    if (!view.refusalNote.isEmpty()) {
        auto *alert = new FundAlert(view.refusalNote, QStringLiteral("Your last request was not paid"));
        alert->setObjectName(QStringLiteral("fund-refusal"));
        items.append(alert);
    }
    // Zero means that the whole balance already takes part, so there is nothing to announce.
    if (view.contract->waitingCents > 0) {
        auto *note = new FundNote(fund_glyph::waiting, fundMoney(view.contract->waitingCents)
                                                           + QStringLiteral(" of your balance starts with the next report."));
        note->setObjectName(QStringLiteral("fund-waiting"));
        items.append(note);
    }
    return items;
}

QWidget *notLiveLine(Qt::Alignment alignment)
{
    auto *line = fundWords(kNotLive, TextStyle{12, 400}, true, QStringLiteral("fund-not-live"));
    line->setAlignment(alignment | Qt::AlignTop);
    return line;
}

std::optional<FundPayout> profitPayoutOf(const FundView &view, const QString &date)
{
    for (const FundPayout &payout : view.payouts)
        if (payout.kind == u"profit" && payout.reportDate == date)
            return payout;
    return std::nullopt;
}

QWidget *lastNightCard(PrivateFundPage *page, const FundView &view)
{
    const bool desktop = nativeDesktop();
    if (view.nights.isEmpty()) {
        QList<QWidget *> items{new FundHeading(QStringLiteral("No report yet")),
                               fundWords(QStringLiteral("Your first report comes after the first night your money takes part."),
                                         TextStyle{13.5, 400}, true)};
        auto *column = kitColumn(items, 6);
        if (desktop) {
            qobject_cast<QVBoxLayout *>(column->layout())->addSpacing(4);
            qobject_cast<QVBoxLayout *>(column->layout())->addWidget(notLiveLine(Qt::AlignLeft));
        }
        auto *card = new FundCard(column);
        card->setObjectName(QStringLiteral("fund-last-night"));
        return card;
    }
    const FundNight &night = view.nights.constFirst();
    const qint64 feeBps = view.contract->feeBps;
    auto *percent = new DezText(fundPercent(night.bps), TextStyle{14.5, 700});
    percent->setColour(fundResultColor(page, night.resultCents));
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    percent->setObjectName(QStringLiteral("fund-last-percent"));
    // The pill stays null unless the night had a payout and a matching profit payout is in the
    // view. A night with a payout amount but no matching entry shows the amount without claiming
    // either paid or due.
    FundPill *pill = nullptr;
    if (night.payoutCents > 0) {
        if (const auto payout = profitPayoutOf(view, night.date))
            pill = payout->paid() ? new FundPill(QStringLiteral("Paid"), FundTone::ok) : new FundPill(QStringLiteral("To be paid"), FundTone::due);
    }
    // The fee is stored as a positive amount and shown as a deduction: 1500 cents are passed on as
    // -1500. Zero or less is shown as plain 0.
    QList<QWidget *> rows{
        new FundKv(QStringLiteral("Result"), fundMoney(night.resultCents, true),
                   FundKvOptions{fundResultColor(page, night.resultCents), nullptr, {}, QStringLiteral("fund-last-result")}),
        new FundKv(QStringLiteral("Performance fee ") + fundShare(feeBps), fundMoney(night.feeCents > 0 ? -night.feeCents : 0)),
        new FundKv(QStringLiteral("Paid to your bank"), fundMoney(night.payoutCents),
                   FundKvOptions{{}, pill, {}, QStringLiteral("fund-last-paid")})};
    if (desktop)
        rows.append(new FundKv(QStringLiteral("Balance after"), fundMoney(night.balanceAfterCents)));
    QList<QWidget *> items{new FundRows(rows)};
    // Explains a night that would otherwise puzzle the reader: there is a profit, yet fee and
    // payout are both zero because an earlier loss is made up first.
    if (night.refillOnly())
        items.append(fundWords(QStringLiteral("This profit refills an earlier loss: no fee and no payout."), TextStyle{13, 400}, true,
                               QStringLiteral("fund-last-refill")));
    if (desktop)
        items.append(notLiveLine(Qt::AlignLeft));
    auto *body = kitColumn(items, 8);
    body->setContentsMargins(0, 0, 0, 12);
    auto *section = new FundSection(QStringLiteral("Last night · ") + fundDay(night.date), body, percent);
    section->setObjectName(QStringLiteral("fund-last-night"));
    return section;
}

QWidget *contractCard(PrivateFundPage *page, const FundView &view, bool deposits)
{
    const bool desktop = nativeDesktop();
    const FundContract &contract = *view.contract;
    const QPointer<PrivateFundPage> held(page);
    QList<QWidget *> rows;
    if (deposits) {
        // Counts listed rows, not visited deposits, so unconfirmed ones use up none of the four
        // places. For confirmed, unconfirmed, confirmed, the rows are labelled \"Money you put
        // in\" and \"And\", and listed ends at 2.
        int listed = 0;
        for (const FundDeposit &deposit : view.deposits) {
            if (deposit.status != u"confirmed")
                continue;
            if (listed == 4)
                break;
            FundKvOptions options;
            // A row can be tapped only when there is a picture to show.
            if (!deposit.picture.isEmpty())
                options.onTap = [held, deposit] {
                    if (held)
                        held->openDeposit(deposit);
                };
            rows.append(new FundKv(listed == 0 ? QStringLiteral("Money you put in") : QStringLiteral("And"),
                                   fundMoney(deposit.amountCents) + QStringLiteral(" · ") + fundMomentDay(deposit.createdAt, true),
                                   options));
            ++listed;
        }
    }
    rows.append(new FundKv(QStringLiteral("Money can be taken out from"), fundLongDay(contract.lockUntil.value_or(QString()))));
    // On the phone the loss limit appears here; on desktop it is the fourth figure of the hero, so
    // neither layout states it twice.
    if (!desktop && contract.endsUnderCents)
        rows.append(new FundKv(QStringLiteral("Loss limit: contract ends under"), fundMoney(*contract.endsUnderCents)));
    if (desktop) {
        // Profit is combined with the fee here, just as in totalsCard, so desktop and phone give
        // the same profit figure and the fee can be listed beside it.
        rows.append(new FundKv(QStringLiteral("Profit so far"), fundMoney(fundSum(contract.profitCents, contract.feeCents), true)));
        rows.append(new FundKv(QStringLiteral("Performance fee so far"), fundMoney(contract.feeCents)));
    }
    if (view.terms)
        rows.append(new FundKv(QStringLiteral("Terms you agreed to"), QStringLiteral("Read"),
                               FundKvOptions{dezThemeOf(page).primary(), nullptr,
                                             [held] {
                                                 if (held)
                                                     held->readTerms();
                                             },
                                             QStringLiteral("fund-read-terms")}));
    QList<QWidget *> items;
    if (!desktop)
        items.append(new FundEyebrow(QStringLiteral("Your contract"), 11));
    items.append(new FundRows(rows));
    auto *card = new FundCard(kitColumn(items, 8));
    card->setObjectName(QStringLiteral("fund-contract"));
    return card;
}

QWidget *depositsCard(PrivateFundPage *page, const FundView &view)
{
    QList<QWidget *> rows;
    for (const FundDeposit &deposit : view.deposits)
        rows.append(fundDepositRow(page, deposit, view.today));
    auto *section = new FundSection(QStringLiteral("Money you put in"), new FundRows(rows));
    section->setObjectName(QStringLiteral("fund-deposits"));
    return section;
}

// A figure cell of the desktop hero: a line at its left edge unless it opens its row.
QWidget *figureCell(const QString &label, const QString &value, bool first)
{
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    if (!first) {
        // The line is one pixel wide and its height limits are opened again, so that it can
        // stretch down the full height of the cell as a vertical rule.
        auto *line = new FundLine;
        line->setFixedWidth(1);
        line->setMinimumHeight(1);
        line->setMaximumHeight(QWIDGETSIZE_MAX);
        line->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        row->addWidget(line);
        row->addSpacing(18);
    }
    row->addWidget(new FlatFigure(label, value), 1);
    return cell;
}

QWidget *flatHero(PrivateFundPage *page, const FundView &view)
{
    const FundContract &contract = *view.contract;
    const std::optional<FundNight> last = view.nights.isEmpty() ? std::nullopt : std::optional(view.nights.constFirst());
    const DashboardButtons buttons = dashboardButtons(page, view);
    auto *since = new FundEyebrow(sinceText(contract), 11);
    auto *active = new FundPill(QStringLiteral("Active"), FundTone::ok);
    QWidget *lead = kitRow({since, active}, 10, Qt::AlignVCenter);
    auto *actions = new QWidget;
    auto *actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    actionRow->setSpacing(0);
    actionRow->addWidget(buttons.add, 0, Qt::AlignVCenter);
    actionRow->addSpacing(8);
    actionRow->addWidget(buttons.take, 0, Qt::AlignVCenter);
    actionRow->addSpacing(4);
    actionRow->addWidget(kitRow(page->flatActions(true), 6, Qt::AlignVCenter), 0, Qt::AlignVCenter);
    // The two groups go to the two ends of the line, or onto a line each when they do not fit.
    QWidget *topLine = kitWrapRow({lead, actions}, 12, 10, true);

    auto *balanceLabel = fundWords(QStringLiteral("Balance"), TextStyle{13, 500}, true);
    auto *balance = new DezText(fundMoney(contract.balanceCents), TextStyle{34, 800});
    balance->setFit(DezText::Fit::shrink);
    balance->setObjectName(QStringLiteral("fund-balance"));
    QList<QWidget *> balanceItems{balanceLabel, balance};
    // Without a night there is no result line and, further down, no bars; barsBlock then stays
    // null and the arrangement tests for it.
    if (last) {
        const QColor tone = fundResultColor(page, last->resultCents);
        // A result of exactly zero counts as a rise, which agrees with FundBars, where zero gets
        // the up colour.
        auto *icon = new DezIcon(last->resultCents < 0 ? fund_glyph::fall : fund_glyph::rise, 16);
        icon->setColour(tone);
        auto *text = new DezText(lastNightText(*last), TextStyle{13.5, 700});
        text->setColour(tone);
        text->setFit(DezText::Fit::shrink);
        text->setObjectName(QStringLiteral("fund-last-line"));
        auto *line = new QWidget;
        auto *lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 6, 0, 0);
        lineRow->setSpacing(6);
        lineRow->addWidget(icon);
        lineRow->addWidget(text, 1);
        balanceItems.append(line);
    }
    QWidget *balanceBlock = kitColumn(balanceItems, 2);
    QWidget *barsBlock = nullptr;
    if (last) {
        const DezTheme &theme = dezThemeOf(page);
        auto *bars = new FundBars(fundBarValues(view.nights, 30), 84, dezTone(page, argb(0xFF087D74)), dezTone(page, argb(0xFFC3465B)),
                                  theme.outlineColour());
        barsBlock = kitColumn({bars, barLabels(view.nights, 30, QStringLiteral("Every night's result"), std::nullopt)}, 6);
    }
    QList<std::pair<QString, QString>> figures{{QStringLiteral("Invested"), fundMoney(contract.investedCents)},
                                               {QStringLiteral("Paid to you"), fundMoney(contract.paidCents)},
                                               {QStringLiteral("To be paid"), fundMoney(contract.owedCents)}};
    if (contract.endsUnderCents)
        figures.append({QStringLiteral("Contract ends under"), fundMoney(*contract.endsUnderCents)});

    // Captures by value, since the switch calls this again on later width changes, long after
    // flatHero has returned. The widget pointers stay valid because each call moves the blocks
    // into the new holder before the old one is deleted.
    auto *inner = new FundWidthSwitch(560, [=](bool wide) -> QWidget * {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(topLine);
        column->addSpacing(16);
        // Side by side, the blocks share the width 46 to 54 and are aligned at the bottom, so the
        // bars' labels end level with the balance text.
        if (wide && barsBlock) {
            auto *pair = new QHBoxLayout;
            pair->setSpacing(26);
            pair->addWidget(balanceBlock, 46, Qt::AlignBottom);
            pair->addWidget(barsBlock, 54, Qt::AlignBottom);
            column->addLayout(pair);
        } else {
            column->addWidget(balanceBlock);
            if (barsBlock) {
                column->addSpacing(14);
                column->addWidget(barsBlock);
            }
        }
        column->addSpacing(18);
        column->addWidget(new FundLine);
        column->addSpacing(16);
        auto *grid = new QGridLayout;
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(0);
        grid->setVerticalSpacing(14);
        // Wide puts all figures on one row, narrow puts two on each. With four figures in the
        // narrow form, indexes 0 and 2 open a row and get no line at their left; with three, index
        // 2 stands alone on the second row.
        const int perRow = wide ? int(figures.size()) : 2;
        for (int i = 0; i < figures.size(); ++i) {
            auto *cell = figureCell(figures[i].first, figures[i].second, i % perRow == 0);
            cell->setObjectName(QStringLiteral("fund-figure-") + QString::number(i));
            grid->addWidget(cell, i / perRow, i % perRow);
        }
        // Equal stretch keeps the columns the same width whatever the length of the amounts.
        for (int c = 0; c < perRow; ++c)
            grid->setColumnStretch(c, 1);
        column->addLayout(grid);
        return holder;
    });
    inner->setObjectName(QStringLiteral("fund-hero-inner"));
    auto *card = new FundCard(inner);
    // The switch sits inside the card's inset, and the rule is about the card's own width.
    const QMarginsF inset = card->inset();
    // Can be set only after the card exists, since the card supplies the inset. With an inset of
    // 16 on both sides, for example, the switch would turn wide at 560 - 32 = 528 pixels of its
    // own width.
    inner->setThreshold(560 - int(std::lround(inset.left() + inset.right())));
    card->setObjectName(QStringLiteral("fund-hero"));
    return card;
}

QWidget *phoneHero(PrivateFundPage *page, const FundView &view)
{
    const FundContract &contract = *view.contract;
    auto *since = new FundEyebrow(sinceText(contract), 11, withOpacity(Qt::white, 0.72));
    auto *active = new FundTag(QStringLiteral("Active"), argb(0xFF8FE0D2), withOpacity(argb(0xFF68CABC), 0.18));
    QList<QWidget *> items{new FundEnds(since, active, 0.4, 10)};
    auto *label = fundWords(QStringLiteral("Balance"), TextStyle{13, 500});
    label->setColour(withOpacity(Qt::white, 0.8));
    auto *balance = new DezText(fundMoney(contract.balanceCents), TextStyle{36, 800});
    balance->setColour(Qt::white);
    balance->setFit(DezText::Fit::shrink);
    balance->setObjectName(QStringLiteral("fund-balance"));
    auto *balanceBlock = kitColumn({label, balance}, 2);
    balanceBlock->setContentsMargins(0, 8, 0, 0);
    items.append(balanceBlock);
    if (!view.nights.isEmpty()) {
        const FundNight &last = view.nights.constFirst();
        const bool loss = last.resultCents < 0;
        auto *chip = new FundTag(lastNightText(last), argb(loss ? 0xFFFFB3C0 : 0xFF8FE0D2),
                                 withOpacity(argb(loss ? 0xFFFF8FA2 : 0xFF68CABC), 0.16), loss ? fund_glyph::fall : fund_glyph::rise);
        chip->setObjectName(QStringLiteral("fund-last-line"));
        items.append(chip);
        // The label must count the nights drawn, not the 14 asked for: with 9 nights it reads \"9
        // nights\", with a single one \"1 night\".
        const int shown = int(std::min<qsizetype>(14, view.nights.size()));
        auto *bars = new FundBars(fundBarValues(view.nights, 14), 58, argb(0xFF5FD0BD), argb(0xFFFF8FA2), withOpacity(Qt::white, 0.22));
        auto *labels = barLabels(view.nights, 14, shown == 1 ? QStringLiteral("1 night") : QString::number(shown) + QStringLiteral(" nights"),
                                 withOpacity(Qt::white, 0.72));
        auto *barsBlock = kitColumn({bars, labels}, 6);
        barsBlock->setContentsMargins(0, 6, 0, 0);
        items.append(barsBlock);
    }
    items.append(new FundGlassRow({{QStringLiteral("Invested"), fundMoney(contract.investedCents)},
                                   {QStringLiteral("Paid to you"), fundMoney(contract.paidCents)},
                                   {QStringLiteral("To be paid"), fundMoney(contract.owedCents)}}));
    auto *inner = kitColumn(items, 10);
    inner->setContentsMargins(20, 20, 20, 20);
    auto *hero = new FundHero(inner, false);
    hero->setObjectName(QStringLiteral("fund-hero"));
    return hero;
}

QWidget *totalsCard(PrivateFundPage *page, const FundContract &contract)
{
    // The profit's colour is decided by this combined figure, so the tone matches the amount
    // printed and not the profit after the fee.
    const qint64 profit = fundSum(contract.profitCents, contract.feeCents);
    const QList<std::tuple<QString, QString, std::optional<QColor>>> cells{
        {QStringLiteral("Profit"), fundMoney(profit, true), fundResultColor(page, profit)},
        {QStringLiteral("Fee ") + fundShare(contract.feeBps), fundMoney(contract.feeCents), std::nullopt},
        {QStringLiteral("Paid to you"), fundMoney(contract.paidCents), std::nullopt}};
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (const auto &[label, value, colour] : cells) {
        auto *figure = new DezText(value, TextStyle{16, 700});
        figure->setFit(DezText::Fit::shrink);
        if (colour)
            figure->setColour(*colour);
        auto *cell = kitColumn({new FundEyebrow(label, 10), figure}, 4);
        // Ignored together with equal stretch gives three cells of the same width; a long amount
        // then shrinks its text and does not take space from its neighbours.
        cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(cell, 1);
    }
    auto *card = new FundCard(holder);
    card->setObjectName(QStringLiteral("fund-totals"));
    return card;
}

bool someNotConfirmed(const FundView &view)
{
    return std::any_of(view.deposits.cbegin(), view.deposits.cend(),
                       [](const FundDeposit &deposit) { return deposit.status != u"confirmed"; });
}

QWidget *flatLayout(PrivateFundPage *page, const FundView &view, const QList<QWidget *> &leading)
{
    QWidget *hero = flatHero(page, view);
    QWidget *last = lastNightCard(page, view);
    QList<QWidget *> notices = dashboardNotices(page, view);
    QWidget *nights = new FundNights(page, view);
    QList<QWidget *> side;
    if (!view.payouts.isEmpty())
        side.append(new FundPayouts(page, view.payouts));
    side.append(fundBankCard(page, view.contract->bank));
    // Confirmed deposits are already listed in the contract card, so the separate card appears
    // only when there is one whose status still matters.
    if (someNotConfirmed(view))
        side.append(depositsCard(page, view));
    side.append(contractCard(page, view, true));
    if (const QList<FundEntry> others = fundOtherEntries(view); !others.isEmpty())
        side.append(fundEntries(others));
    // The list behind the leading reference is copied into the lambda too, so a later
    // rearrangement does not depend on the caller's list.
    auto *layout = new FundWidthSwitch(980, [=](bool wide) -> QWidget * {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(14);
        for (QWidget *item : leading)
            column->addWidget(item);
        if (!wide) {
            // The last night's card takes the whole width again.
            last->setMinimumWidth(0);
            last->setMaximumWidth(QWIDGETSIZE_MAX);
            column->addWidget(hero);
            for (QWidget *item : notices)
                column->addWidget(item);
            column->addWidget(last);
            column->addWidget(nights);
            for (QWidget *item : side)
                column->addWidget(item);
            return holder;
        }
        last->setFixedWidth(kFundSideWidth);
        auto *top = new QHBoxLayout;
        top->setSpacing(14);
        top->addWidget(hero, 1, Qt::AlignTop);
        top->addWidget(last, 0, Qt::AlignTop);
        column->addLayout(top);
        for (QWidget *item : notices)
            column->addWidget(item);
        auto *sideColumn = new QWidget;
        sideColumn->setObjectName(QStringLiteral("fund-side"));
        sideColumn->setFixedWidth(kFundSideWidth);
        auto *sideItems = new QVBoxLayout(sideColumn);
        sideItems->setContentsMargins(0, 0, 0, 0);
        sideItems->setSpacing(14);
        for (QWidget *item : side)
            sideItems->addWidget(item);
        // The stretch takes up spare height, so the side cards stay packed at the top.
        sideItems->addStretch(1);
        auto *bottom = new QHBoxLayout;
        bottom->setSpacing(14);
        bottom->addWidget(nights, 1, Qt::AlignTop);
        bottom->addWidget(sideColumn, 0, Qt::AlignTop);
        column->addLayout(bottom);
        return holder;
    });
    layout->setObjectName(QStringLiteral("fund-dashboard"));
    return layout;
}

} // namespace

// The colours are fixed at construction and the values are copied. The accessible name gives the
// number of values passed in, which is the number of nights drawn and may be less than the limit
// the caller asked for.
FundBars::FundBars(const QList<qint64> &values, int height, QColor up, QColor down, QColor zero, QWidget *parent)
    : QWidget(parent)
    , m_values(values)
    , m_up(up)
    , m_down(down)
    , m_zero(zero)
{
    setObjectName(QStringLiteral("fund-bars"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("The result of each of the last ") + QString::number(values.size()) + QStringLiteral(" nights"));
}

QList<QRectF> FundBars::barsIn(const QList<qint64> &values, QSizeF size)
{
    QList<QRectF> bars;
    const qsizetype n = values.size();
    // Returning here also keeps the width below from dividing by zero.
    if (n == 0)
        return bars;
    const double y0 = zeroLine(size.height());
    qint64 most = 0;
    // Gains and losses share one scale, the largest absolute value. For 50 and -100, most is 100:
    // the gain gets half of the room above the line and the loss all of the room below, with 2
    // pixels kept free at the edge.
    for (qint64 value : values)
        most = std::max(most, value < 0 ? -value : value);
    // Gaps of 5 pixels are taken off first and the rest is shared out. Three bars in 100 pixels
    // are (100 - 10) / 3 = 30 wide and start at 0, 35 and 70. The lower bound of 1 stops many bars
    // in little room from getting a zero or negative width.
    const double width = std::max(1.0, (size.width() - double(n - 1) * 5) / double(n));
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 value = values[i];
        const double magnitude = double(value < 0 ? -value : value);
        // The minimum of 3 keeps a zero or very small night visible. When all values are zero,
        // most is 0 and the division is skipped, so the bars stay at this height.
        double h = 3;
        if (most != 0)
            h = std::max(3.0, magnitude / double(most) * (value >= 0 ? y0 - 2 : size.height() - y0 - 2));
        const double x = double(i) * (width + 5);
        bars.append(value >= 0 ? QRectF(x, y0 - h, width, h) : QRectF(x, y0, width, h));
    }
    return bars;
}

void FundBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y0 = zeroLine(height());
    // Painted before the bars, so they cover the line where they meet it.
    painter.fillRect(QRectF(0, y0 - 0.5, width(), 1), m_zero);
    const QList<QRectF> bars = barsIn(m_values, size());
    painter.setPen(Qt::NoPen);
    for (qsizetype i = 0; i < bars.size(); ++i) {
        painter.setBrush(m_values[i] >= 0 ? m_up : m_down);
        painter.drawRoundedRect(bars[i], 2.5, 2.5);
    }
}

// Holds one of two arrangements of the same widgets and swaps them when its width crosses the
// threshold. The arrange function must return a new holder on each call and move the kept widgets
// into it.
FundWidthSwitch::FundWidthSwitch(int threshold, Arrange arrange, QWidget *parent)
    : QWidget(parent)
    , m_threshold(threshold)
    , m_arrange(std::move(arrange))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The width given decides the arrangement, so the wide one's own minimum must not hold it wide.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Starts narrow whatever the width will be, so arrange is called inside the constructor and
    // everything it captures must already be made. A wide size is picked up by the resize event.
    place(false);
}

void FundWidthSwitch::setThreshold(int threshold)
{
    m_threshold = threshold;
    // Before it is shown, a widget's width is only a default and says nothing about the layout to
    // come, so the new threshold is just stored and the next resize event applies it.
    if ((width() >= m_threshold) != m_wide && isVisible())
        place(!m_wide);
}

void FundWidthSwitch::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Reaching the threshold exactly counts as wide, the same test as in setThreshold. Rebuilding
    // only on a change keeps ordinary resizing cheap.
    const bool wide = event->size().width() >= m_threshold;
    if (wide != m_wide)
        place(wide);
}

void FundWidthSwitch::place(bool wide)
{
    m_wide = wide;
    QWidget *holder = m_arrange(wide);
    // The kept items moved into the new holder; the old one goes empty.
    if (m_holder) {
        m_holder->hide();
        m_holder->deleteLater();
    }
    m_holder = holder;
    layout()->addWidget(holder);
}

QList<qint64> fundBarValues(const QList<FundNight> &nights, int n)
{
    QList<qint64> values;
    for (qsizetype i = std::min<qsizetype>(n, nights.size()) - 1; i >= 0; --i)
        values.append(nights[i].bps);
    return values;
}

QWidget *fundBankCard(PrivateFundPage *page, const std::optional<FundBank> &bank)
{
    if (!bank)
        return fundBankPrompt(page, FundStep::main);
    const bool desktop = nativeDesktop();
    const QPointer<PrivateFundPage> held(page);
    // A copy for the tap handler, which needs the name and picture after the caller's view may be
    // gone.
    const FundBank saved = *bank;
    FundThumbOptions thumb;
    thumb.padding = 4;
    thumb.radius = 8;
    thumb.empty = fund_glyph::qr;
    thumb.fit = FundThumbFit::contain;
    thumb.onTap = [held, saved] {
        if (held)
            startDetached(showFundPicture(held, {{QStringLiteral("Name on the QR"), saved.name}, {QStringLiteral("Used for"), QStringLiteral("Every payout")}},
                                          QStringLiteral("my-bank-qr"), held->state()->picture(saved.picture),
                                          QStringLiteral("Save or open"), QStringLiteral("Your bank QR"), true));
    };
    const int side = desktop ? 70 : 64;
    auto *picture = new FundThumb(page->state()->picture(saved.picture), side, side, thumb);
    picture->setObjectName(QStringLiteral("fund-bank-thumb"));
    auto *name = new DezText(saved.name, TextStyle{14.5, 700});
    name->setFit(DezText::Fit::wrap);
    name->setMaxLines(2);
    name->setObjectName(QStringLiteral("fund-bank-card-name"));
    auto *texts = kitColumn({new FundEyebrow(QStringLiteral("Your bank QR"), 11), name,
                              fundWords(QStringLiteral("Every payout goes here."), TextStyle{12.5, 400}, true)},
                             3);
    FundButtonOptions change;
    change.compact = true;
    if (!page->state()->busy())
        change.onTap = [held] {
            if (held)
                held->state()->openBank();
        };
    auto *button = new FundButton(QStringLiteral("Change"), FundButtonKind::ghost, change);
    button->setObjectName(QStringLiteral("fund-bank-change"));
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(picture, 0, Qt::AlignVCenter);
    row->addWidget(texts, 1, Qt::AlignVCenter);
    row->addWidget(button, 0, Qt::AlignVCenter);
    auto *card = new FundCard(holder);
    card->setObjectName(QStringLiteral("fund-bank-card"));
    return card;
}

QWidget *fundDashboard(PrivateFundPage *page, const FundView &view, const QList<QWidget *> &notices)
{
    FundFrameOptions options;
    options.dock = true;
    options.chat = true;
    if (nativeDesktop()) {
        options.wide = flatLayout(page, view, notices);
        return page->frame({}, kDashboardTitle, options);
    }
    QList<QWidget *> children = notices;
    children.append(phoneHero(page, view));
    const DashboardButtons buttons = dashboardButtons(page, view);
    auto *pair = new QWidget;
    auto *row = new QHBoxLayout(pair);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    for (FundButton *button : {buttons.add, buttons.take}) {
        // The ignored width with equal stretch makes the buttons equal halves, and the expanding
        // height keeps them the same height when only one of them has a note.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        row->addWidget(button, 1);
    }
    children.append(pair);
    // Appends the whole list, which may be empty, so the notices come directly below the buttons
    // they explain.
    children.append(dashboardNotices(page, view));
    children.append(lastNightCard(page, view));
    children.append(notLiveLine(Qt::AlignHCenter));
    children.append(totalsCard(page, *view.contract));
    children.append(new FundNights(page, view));
    if (!view.payouts.isEmpty())
        children.append(new FundPayouts(page, view.payouts));
    if (!view.deposits.isEmpty())
        children.append(depositsCard(page, view));
    children.append(fundBankCard(page, view.contract->bank));
    if (const QList<FundEntry> others = fundOtherEntries(view); !others.isEmpty())
        children.append(fundEntries(others));
    children.append(contractCard(page, view, false));
    return page->frame(children, kDashboardTitle, options);
}

} // namespace dez
