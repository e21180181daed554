/*
 * Turns a fund's past into widgets: nightly reports by month, payouts, deposits, other entries,
 * and the closing screen that joins them once a contract has ended. Free functions make words,
 * figures and rows from the records of a FundView. FundNights and FundPayouts keep the user's
 * choice as a memo on the page and read it back in rebuild, which replaces their whole section, so
 * a memo has to be written before rebuild runs. Taps run long after the widgets are built, so
 * their callbacks hold QPointers and test them before use.
 */
#include "kelvaro_workspace/ui/fund/fund_history.h"

#include "kelvaro_workspace/core/fund/fund_rules.h"
#include "kelvaro_workspace/core/fund/private_fund.h"
#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_field.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/fund/fund_payment.h"
#include "kelvaro_workspace/ui/fund/fund_sections.h"
#include "kelvaro_workspace/ui/fund/fund_thumb.h"
#include "kelvaro_workspace/ui/fund/private_fund_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace dez {

namespace {

// shownMonth reads and choose writes the memo under this one key.
const QString kMonthMemo = QStringLiteral("nights-month");

// The absolute amount in dollars after its sign: "+" above zero, "−" below, nothing at zero.
QString signedDollars(qint64 cents)
{
    return fundMoney(cents, true);
}

QString plainDollars(qint64 cents)
{
    // Drops the sign before formatting, so -1250 cents reads the same as 1250; callers that need a
    // minus add it themselves.
    return fundMoney(cents < 0 ? -cents : cents);
}

FundThumb *historyThumb(PrivateFundPage *page, const std::optional<QString> &picture, std::function<void()> onTap)
{
    const bool desktop = nativeDesktop();
    FundThumbOptions options;
    options.radius = 6;
    options.empty = fund_glyph::image;
    options.onTap = std::move(onTap);
    // Stays empty when there is no picture or its key is empty; the page's state is then not
    // asked, and the thumb is built without a read.
    std::optional<FundPictureRead> read;
    if (picture && !picture->isEmpty())
        read = page->state()->picture(*picture);
    return new FundThumb(read, desktop ? 34 : 44, desktop ? 44 : 58, options);
}

// The pill of a month, with a drop-down mark when there are others to choose; a tap opens the menu.
class MonthChooser : public QWidget {
public:
    MonthChooser(const QString &label, bool choosable, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("fund-nights-month"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        // The pill gets the drop-down glyph only when there is a choice, and 0 stands for no
        // glyph.
        row->addWidget(new FundPill(label, FundTone::quiet, choosable ? fund_glyph::chooser : 0));
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        if (choosable) {
            setToolTip(QStringLiteral("Choose a month"));
            setCursor(Qt::PointingHandCursor);
        } else {
            // With a single month there is nothing to open, so the callback is dropped and a
            // release finds no action to run.
            m_onTap = nullptr;
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release that runFundTap does not take goes to QWidget, which ignores it and so lets it
        // travel on to the parent.
        if (!runFundTap(m_onTap, this, event))
            QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

DezText *cellText(const QString &text, Qt::Alignment alignment, int weight = 400)
{
    auto *cell = new DezText(text, TextStyle{13, weight});
    cell->setFit(DezText::Fit::elide);
    cell->setAlignment(alignment | Qt::AlignVCenter);
    // Ignored keeps the text's own width out of the layout, so a long text is elided and does not
    // widen its column.
    cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return cell;
}

// One row of the table: the cells take their shares of the width, whatever their texts.
QWidget *tableRow(const QList<QWidget *> &cells)
{
    // One share for each of the seven columns, in the order of the head and the cells in tableOf.
    // Each row has a layout of its own, so the columns line up only because all rows use the same
    // shares and spacing. At a width of 1050 the six gaps take 60 and the 99 shares get 10 each:
    // 130 for the night, 320 for the note. A further column needs a share here and a higher bound
    // in the loop.
    static const int shares[] = {13, 8, 12, 9, 10, 15, 32};
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(10);
    for (int i = 0; i < cells.size() && i < 7; ++i) {
        // Only the width is given up to the shares; the cell's vertical policy stays, so a wrapped
        // note can still ask for its height.
        cells[i]->setSizePolicy(QSizePolicy::Ignored, cells[i]->sizePolicy().verticalPolicy());
        line->addWidget(cells[i], shares[i]);
    }
    return row;
}

// Tells whether a night still has profit to be paid. A payout without a report date matches no
// night, and each status other than "paid" counts as unpaid.
bool unpaidProfitOf(const FundView &view, const QString &date)
{
    for (const FundPayout &payout : view.payouts)
        if (payout.kind == u"profit" && payout.reportDate == date && payout.status != u"paid")
            return true;
    return false;
}

} // namespace

// The short form goes under the result in the list, the full form into the table's note column,
// which sits beside columns for fee and payout. That is why the full form does not repeat the
// amount paid and may come back empty.
QString fundNightWords(const FundNight &night, bool full)
{
    const qint64 paid = night.payoutCents;
    const qint64 fee = night.feeCents;
    const qint64 result = night.resultCents;
    if (paid <= 0) {
        // Asked before the general cases, since a night that only refills the loss has no payout
        // either and would otherwise read as a plain "No payout".
        if (night.refillOnly())
            return full ? QStringLiteral("Refills the loss: no fee, no payout") : QStringLiteral("Refills the loss, no payout");
        if (!full)
            return QStringLiteral("No payout");
        // A night without payout and without loss needs no note in the table, so the text is
        // empty.
        return result < 0 ? QStringLiteral("Loss: no payout") : QString();
    }
    if (!full)
        return QStringLiteral("Paid out ") + fundMoney(paid);
    // Fee and payout together are what was taken from the result; the rest went to the earlier
    // loss. A result of 10000 cents with a fee of 1000 and 4000 paid out leaves 10000 - 5000 =
    // 5000 cents as the refill.
    const qint64 taken = fee + paid;
    if (result > taken && taken > 0)
        return fundMoney(result - taken) + QStringLiteral(" refilled the loss first");
    return QString();
}

// Lists each month once, in the order the nights first name it, so the first entry belongs to the
// first night. shownMonth relies on this for its default.
QStringList fundNightMonths(const QList<FundNight> &nights)
{
    QStringList months;
    for (const FundNight &night : nights) {
        // The first seven characters of a yyyy-mm-dd date are its year and month; a shorter text
        // gives an empty month.
        const QString month = night.date.size() >= 7 ? night.date.left(7) : QString();
        if (!months.contains(month))
            months.append(month);
    }
    return months;
}

QString fundMonthLabel(const QString &month, const QString &today)
{
    const QString name = fundMonthName(month);
    // A name equal to the input means that the month could not be named, so the text is shown as
    // it came, without a year added.
    if (name == month)
        return month;
    const QString year = month.left(4);
    // The year is added only when it differs from today's, so months of the current year stay
    // short.
    if (!year.isEmpty() && year != today.left(4))
        return name + u' ' + year;
    return name;
}

FundNights::FundNights(PrivateFundPage *page, const FundView &view, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_view(view)
    , m_months(fundNightMonths(view.nights))
{
    setObjectName(QStringLiteral("fund-nights"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Comes last because rebuild adds its section to m_layout and reads m_months.
    rebuild();
}

QMenu *FundNights::menu() const
{
    return m_menu;
}

// Takes the remembered month if these nights still have it, otherwise the first month in the list.
// The check matters because the memo lives on the page and may come from an earlier set of nights.
// Without nights the result is a null string.
QString FundNights::shownMonth() const
{
    const QString chosen = m_page ? m_page->memo(kMonthMemo).toString() : QString();
    if (!chosen.isNull() && m_months.contains(chosen))
        return chosen;
    return m_months.isEmpty() ? QString() : m_months.constFirst();
}

void FundNights::choose(const QString &month)
{
    // Written before rebuild, which finds the month again through shownMonth. Without a page
    // nothing is remembered and the default month comes back.
    if (m_page)
        m_page->setMemo(kMonthMemo, month);
    rebuild();
}

void FundNights::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Compares the layout this width calls for with the one in use, so the section is rebuilt when
    // the width crosses kTableWidth and not at each step of a resize.
    if ((nativeDesktop() && event->size().width() >= kTableWidth) != m_table)
        rebuild();
}

QWidget *FundNights::chooser()
{
    // A null chooser leaves the section without a month pill when there are no nights.
    if (m_months.isEmpty())
        return nullptr;
    const QString shown = shownMonth();
    // The callback runs at a later tap, when this view may be gone.
    const QPointer self(this);
    return new MonthChooser(fundMonthLabel(shown, m_view.today), m_months.size() > 1, [self] {
        if (!self)
            return;
        auto *menu = new QMenu(self);
        // Each tap makes a new menu, so the closed one must delete itself or they would pile up
        // under this view.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->setObjectName(QStringLiteral("fund-nights-months"));
        kitTallMenu(menu);
        for (const QString &month : self->m_months) {
            QAction *item = menu->addAction(fundMonthLabel(month, self->m_view.today));
            // Passing self as the context drops the connection when the view is destroyed.
            QObject::connect(item, &QAction::triggered, self, [self, month] {
                if (self)
                    self->choose(month);
            });
        }
        self->m_menu = menu;
        // Looked up by name at the tap, because the pill is still being constructed when this
        // callback is made. The menu opens at its lower left corner, or at the cursor if it is not
        // found.
        QWidget *anchor = self->findChild<QWidget *>(QStringLiteral("fund-nights-month"));
        menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
    });
}

void FundNights::rebuild()
{
    // Settled first: the choice between table and list below depends on it, and resizeEvent
    // compares against it.
    m_table = nativeDesktop() && width() >= kTableWidth;
    const QString shown = shownMonth();
    QList<FundNight> nights;
    for (const FundNight &night : m_view.nights)
        if (night.date.startsWith(shown))
            nights.append(night);
    QWidget *body = nullptr;
    if (nights.isEmpty())
        body = fundWords(QStringLiteral("No report yet. The first one comes after the first night your money takes part."),
                         TextStyle{13.5, 400}, true, QStringLiteral("fund-nights-empty"));
    else
        body = m_table ? tableOf(nights) : listOf(nights);
    if (m_table)
        body->setContentsMargins(0, 4, 0, 8);
    // Not from inside the section: the chooser's tap only opens the menu, which is this view's own.
    delete m_section;
    m_section = new FundSection(QStringLiteral("Nightly reports"), body, chooser());
    // The deleted section has left the layout by itself, so the new one is its sole item.
    m_layout->addWidget(m_section);
}

// Builds the narrow form: one row per night with day and balance on the left, result and payout
// words on the right.
QWidget *FundNights::listOf(const QList<FundNight> &nights) const
{
    QList<QWidget *> rows;
    for (const FundNight &night : nights) {
        auto *day = new DezText(fundDay(night.date), TextStyle{14, 700});
        day->setFit(DezText::Fit::elide);
        auto *after = new DezText(QStringLiteral("Balance after ") + fundMoney(night.balanceAfterCents), TextStyle{12, 400, 0, 0, true});
        after->setFit(DezText::Fit::elide);
        // Percentage and dollars share one text, so they shrink together and take one colour.
        auto *result = new DezText(fundPercent(night.bps) + QStringLiteral(" · ") + signedDollars(night.resultCents),
                                   TextStyle{14, 700});
        // The figures use shrink where the day uses elide, since an amount with its end cut off
        // could be misread.
        result->setFit(DezText::Fit::shrink);
        result->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setFundResultColour(result, night.resultCents);
        auto *words = new DezText(fundNightWords(night, false), TextStyle{12, 400, 0, 0, true});
        words->setFit(DezText::Fit::shrink);
        words->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto *end = kitColumn({result, words}, 2);
        auto *row = new FundEnds(kitColumn({day, after}, 2), end, 0.56, 10);
        row->setContentsMargins(0, 9, 0, 9);
        // The date in the name lets one night's row be found from outside; the table uses the same
        // name, so it holds in both layouts.
        row->setObjectName(QStringLiteral("fund-night-") + night.date);
        rows.append(row);
    }
    return new FundRows(rows);
}

QWidget *FundNights::tableOf(const QList<FundNight> &nights) const
{
    // Without a contract the head still needs a fee share; 2000 basis points are 20 percent.
    const qint64 feeBps = m_view.contract ? m_view.contract->feeBps : 2000;
    const Qt::Alignment left = Qt::AlignLeft;
    const Qt::Alignment right = Qt::AlignRight;
    QList<QWidget *> head;
    // The order here must match the cells of each night below and the shares in tableRow, as
    // nothing else ties a label to its column.
    for (const auto &[label, alignment] :
         QList<std::pair<QString, Qt::Alignment>>{{QStringLiteral("Night"), left},
                                                  {QStringLiteral("Result"), right},
                                                  {QStringLiteral("In dollars"), right},
                                                  {QStringLiteral("Fee ") + fundShare(feeBps), right},
                                                  {QStringLiteral("Paid out"), right},
                                                  {QStringLiteral("Balance after"), right},
                                                  {QStringLiteral("Note"), left}}) {
        auto *cell = cellText(label, alignment, 600);
        cell->setSize(11.5);
        cell->setMuted(true);
        head.append(cell);
    }
    QList<QWidget *> rows;
    for (const FundNight &night : nights) {
        QWidget *note = nullptr;
        // Money still owed comes before the explanation: such a night shows the pill and its words
        // are left out.
        if (unpaidProfitOf(m_view, night.date)) {
            note = new QWidget;
            auto *holder = new QHBoxLayout(note);
            holder->setContentsMargins(0, 0, 0, 0);
            holder->addWidget(new FundPill(QStringLiteral("To be paid"), FundTone::due));
            // The stretch takes the spare width, so the pill keeps its own size at the left of the
            // wide note column.
            holder->addStretch(1);
        } else {
            auto *words = new DezText(fundNightWords(night, true), TextStyle{12.5, 400, 0, 0, true});
            words->setFit(DezText::Fit::wrap);
            words->setMaxLines(2);
            note = words;
        }
        DezText *percent = cellText(fundPercent(night.bps), right);
        DezText *dollars = cellText(signedDollars(night.resultCents), right);
        // Both cells take their colour from the dollar result, so they agree even if the
        // percentage is rounded to zero.
        setFundResultColour(percent, night.resultCents);
        setFundResultColour(dollars, night.resultCents);
        // A fee or payout of zero or less shows as a dash, and only a real payout is set in bold,
        // so paid nights stand out in the column.
        QWidget *row = tableRow({cellText(fundDay(night.date), left, 700), percent, dollars,
                                 cellText(night.feeCents > 0 ? plainDollars(night.feeCents) : QStringLiteral("—"), right),
                                 cellText(night.payoutCents > 0 ? plainDollars(night.payoutCents) : QStringLiteral("—"), right,
                                          night.payoutCents > 0 ? 700 : 400),
                                 cellText(fundMoney(night.balanceAfterCents), right), note});
        row->setObjectName(QStringLiteral("fund-night-") + night.date);
        rows.append(row);
    }
    auto *headRow = tableRow(head);
    headRow->setObjectName(QStringLiteral("fund-nights-head"));
    // The head stays outside FundRows, with its own line under it, so it is not treated as one of
    // the nights.
    return kitColumn({headRow, new FundLine, new FundRows(rows)}, 0);
}

// The title is more than a heading: it is part of the memo key, so lists with different titles are
// expanded separately and lists with the same title share their state.
FundPayouts::FundPayouts(PrivateFundPage *page, const QList<FundPayout> &payouts, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_payouts(payouts)
    , m_title(title.isEmpty() ? QStringLiteral("Payouts to your bank") : title)
{
    setObjectName(QStringLiteral("fund-payouts"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void FundPayouts::showAll()
{
    // The key must be spelled as in rebuild, which reads it back right after this.
    if (m_page)
        m_page->setMemo(QStringLiteral("payouts-all ") + m_title, true);
    rebuild();
}

void FundPayouts::rebuild()
{
    // The rows and the memo both need the page, so without one the present section is left as it
    // is.
    if (!m_page)
        return;
    // Up to three payouts are shown without a button. With four, the first three rows appear and
    // the button is given the full count of 4, until the memo is set.
    const bool all = m_page->memo(QStringLiteral("payouts-all ") + m_title).toBool() || m_payouts.size() <= 3;
    QList<QWidget *> rows;
    for (qsizetype i = 0; i < m_payouts.size() && (all || i < 3); ++i)
        rows.append(fundPayoutRow(m_page, m_payouts[i]));
    QList<QWidget *> items{new FundRows(rows)};
    if (!all) {
        const QPointer self(this);
        auto *more = new FundShowAll(int(m_payouts.size()), QStringLiteral("payouts"), [self] {
            if (self)
                self->showAll();
        });
        more->setObjectName(QStringLiteral("fund-payouts-all"));
        items.append(more);
    }
    if (m_section) {
        // Pressed from inside it: out of the tree now, gone after this event.
        m_section->hide();
        // Losing its parent also takes the old section out of m_layout. It is hidden first, since
        // a widget without a parent is a window of its own.
        m_section->setParent(nullptr);
        m_section->deleteLater();
    }
    m_section = new FundSection(m_title, kitColumn(items, 0));
    m_layout->addWidget(m_section);
}

// Makes one payout row, used by the payout list and by the "Returned to you" section. A row can be
// tapped only when the payout is paid and has a picture to open.
QWidget *fundPayoutRow(PrivateFundPage *page, const FundPayout &payout)
{
    const bool proof = payout.paid() && payout.picture;
    const QPointer<PrivateFundPage> held(page);
    std::function<void()> open;
    // Left empty without proof, which makes both the thumb and the row inert, as they share this
    // callback. The payout is captured by value, so the row does not depend on the caller's list.
    if (proof)
        open = [held, payout] {
            if (held)
                held->openPayout(payout);
        };
    QString subtitle;
    // Withdrawals and returns have their own words; each other kind is described as profit, with
    // its report day when there is one.
    if (payout.kind == u"withdrawal")
        subtitle = payout.reportDate ? QStringLiteral("Money you took out · report of ") + fundDay(*payout.reportDate)
                                     : QStringLiteral("Money you took out");
    else if (payout.kind == u"return")
        subtitle = QStringLiteral("Remaining balance, to your bank QR");
    else
        subtitle = payout.reportDate ? QStringLiteral("Report of ") + fundDay(*payout.reportDate) : QStringLiteral("Profit");
    FundRowOptions options;
    // A picture on a payout that is not paid yet is held back here as well, so the thumb stays
    // empty until the payment is done.
    options.thumbnail = historyThumb(page, proof ? payout.picture : std::nullopt, open);
    options.pill = new FundPill(fundPaidLabel(payout), payout.paid() ? FundTone::ok : FundTone::due);
    options.onTap = open;
    auto *row = new FundRow(fundMoney(payout.amountCents), subtitle, options);
    row->setObjectName(QStringLiteral("fund-payout-") + payout.id);
    return row;
}

// Makes one deposit row. The thumb and the row open the same picture, and neither does anything
// when the deposit has none.
QWidget *fundDepositRow(PrivateFundPage *page, const FundDeposit &deposit, const QString &today)
{
    const QPointer<PrivateFundPage> held(page);
    std::function<void()> open;
    if (!deposit.picture.isEmpty())
        open = [held, deposit] {
            if (held)
                held->openDeposit(deposit);
        };
    QString subtitle = fundDay(fundDateOf(deposit.createdAt), true, true);
    FundPill *pill = nullptr;
    if (deposit.status == u"rejected") {
        // The note, when given, takes the place of the standard words, as the pill already says
        // that the deposit was not confirmed.
        subtitle += deposit.note.isEmpty() ? QStringLiteral(" · not confirmed") : QStringLiteral(" · ") + deposit.note;
        pill = new FundPill(QStringLiteral("Not confirmed"), FundTone::end);
    } else {
        // Days are yyyy-mm-dd texts, so they compare as texts.
        if (deposit.countsFrom && *deposit.countsFrom > today)
            subtitle += QStringLiteral(" · takes part from ") + fundDay(*deposit.countsFrom);
        // A status other than "rejected" or "confirmed" shows as waiting.
        pill = deposit.status == u"confirmed" ? new FundPill(QStringLiteral("Received"), FundTone::ok)
                                              : new FundPill(QStringLiteral("Waiting"), FundTone::wait);
    }
    FundRowOptions options;
    options.thumbnail = historyThumb(page, deposit.picture, open);
    options.pill = pill;
    options.onTap = open;
    auto *row = new FundRow(fundMoney(deposit.amountCents), subtitle, options);
    row->setObjectName(QStringLiteral("fund-deposit-") + deposit.id);
    return row;
}

// Picks the movements that are neither nightly results nor deposits, in the order of the view.
// Other kinds are left out.
QList<FundEntry> fundOtherEntries(const FundView &view)
{
    QList<FundEntry> entries;
    for (const FundEntry &entry : view.entries)
        if (entry.kind == u"correction" || entry.kind == u"withdrawal" || entry.kind == u"return")
            entries.append(entry);
    return entries;
}

QWidget *fundEntries(const QList<FundEntry> &entries)
{
    QList<QWidget *> rows;
    for (const FundEntry &entry : entries) {
        // Defined by exclusion, so an unknown kind gets the word and the colour of a correction.
        const bool correction = entry.kind != u"withdrawal" && entry.kind != u"return";
        const QString word = entry.kind == u"withdrawal" ? QStringLiteral("Money taken out")
            : entry.kind == u"return"                   ? QStringLiteral("Returned to you")
                                                         : QStringLiteral("Correction");
        QStringList parts;
        // The entry's own date wins; without one the day is worked out from its time, and a time
        // of zero or less leaves a dash.
        const QString day = entry.date ? *entry.date : entry.at > 0 ? fundDateOf(entry.at) : QString();
        parts.append(day.isEmpty() ? QStringLiteral("—") : fundDay(day, true, true));
        if (!entry.note.isEmpty())
            parts.append(entry.note);
        // plainDollars drops the sign, so the minus of a negative balance is put in front by hand.
        parts.append(QStringLiteral("Balance after ") + (entry.balanceAfterCents < 0 ? QStringLiteral("\u2212") : QString())
                     + plainDollars(entry.balanceAfterCents));
        FundRowOptions options;
        auto *row = new FundRow(word + QStringLiteral(" · ") + signedDollars(entry.amountCents), parts.join(QStringLiteral(" · ")),
                                options);
        // Only a correction is coloured by its sign.
        if (correction && entry.amountCents != 0)
            setFundResultColour(row->titleText(), entry.amountCents);
        row->setObjectName(QStringLiteral("fund-entry"));
        rows.append(row);
    }
    auto *section = new FundSection(QStringLiteral("Money in and out"), new FundRows(rows));
    section->setObjectName(QStringLiteral("fund-entries"));
    return section;
}

// Gathers the closing figures in one place and splits the payouts into the one that gave the money
// back and the rest, so that no payout is shown twice on the closing screen.
FundEndedFigures fundEndedFigures(const FundView &view)
{
    FundEndedFigures figures;
    if (view.contract) {
        // The figures stored at the end come first; the contract's running ones fill in where none
        // were stored. Without a contract both keep their defaults.
        figures.investedCents = view.contract->endedInvestedCents.value_or(view.contract->investedCents);
        figures.balanceCents = view.contract->endedBalanceCents.value_or(view.contract->balanceCents);
    }
    // -1 means not found yet, and the loop stops at the first return.
    qsizetype returned = -1;
    for (qsizetype i = 0; i < view.payouts.size() && returned < 0; ++i)
        if (view.payouts[i].kind == u"return")
            returned = i;
    // A contract ended by taking everything out may have no return, so its first withdrawal takes
    // that role. For other reasons a withdrawal stays among the other payouts.
    if (returned < 0 && view.contract && view.contract->endReason == u"exit")
        for (qsizetype i = 0; i < view.payouts.size() && returned < 0; ++i)
            if (view.payouts[i].kind == u"withdrawal")
                returned = i;
    // Each payout goes to exactly one side. If none was found, no index equals -1 and all of them
    // land in others.
    for (qsizetype i = 0; i < view.payouts.size(); ++i) {
        if (i == returned)
            figures.returned = view.payouts[i];
        else
            figures.others.append(view.payouts[i]);
    }
    for (const FundDeposit &deposit : view.deposits)
        if (deposit.status == u"confirmed")
            figures.putInCents = fundSum(figures.putInCents, deposit.amountCents);
    return figures;
}

// Words the reason for the reader. The invested amount is passed in so that the sentence shows the
// figure settled by fundEndedFigures, not the contract's running one. A missing or unknown reason
// gets the neutral last sentence.
QString fundEndReason(const FundContract &contract, qint64 investedCents)
{
    const QString reason = contract.endReason.value_or(QString());
    if (reason == u"loss_limit")
        return QStringLiteral("The loss passed ") + fundShare(contract.lossLimitBps) + QStringLiteral(" of your invested amount (")
            + fundMoney(investedCents) + QStringLiteral("), so the contract ended as the terms say.");
    if (reason == u"exit")
        return QStringLiteral("You took all of the money out, so the contract ended.");
    if (reason == u"owner")
        return QStringLiteral("The contract was ended by Kelvaro.");
    return QStringLiteral("This contract has ended.");
}

// Puts the closing screen together from top to bottom: notices, hero, returned money, totals, then
// the history sections that have something to show, and the buttons last. The order of the append
// calls is the order on the page.
QWidget *fundEndedScreen(PrivateFundPage *page, const FundView &view, const QList<QWidget *> &notices)
{
    const bool desktop = nativeDesktop();
    // A default contract lets the screen be built even when the view has none; the dates are then
    // absent and the reason is the neutral one.
    const FundContract contract = view.contract.value_or(FundContract());
    const FundEndedFigures figures = fundEndedFigures(view);
    QStringList period;
    if (contract.startedOn)
        period.append(fundLongDay(*contract.startedOn));
    if (contract.endedOn)
        period.append(fundLongDay(*contract.endedOn));
    // With both days the line reads "start to end", with one day just that day, and with none the
    // period is left off.
    const QString eyebrowText = period.isEmpty() ? QStringLiteral("Private fund")
                                                 : QStringLiteral("Private fund · ") + period.join(QStringLiteral(" to "));
    const QString reason = fundEndReason(contract, figures.investedCents);
    auto *balance = new DezText(fundMoney(figures.balanceCents), TextStyle{desktop ? 32.0 : 36.0, 800});
    balance->setFit(DezText::Fit::shrink);
    balance->setObjectName(QStringLiteral("fund-ended-balance"));
    auto *reasonText = fundWords(reason, TextStyle{14, 400}, desktop, QStringLiteral("fund-ended-reason"));
    QWidget *hero = nullptr;
    if (desktop) {
        QWidget *top = kitWrapRow({new FundEyebrow(eyebrowText, 11), new FundPill(QStringLiteral("Contract ended"), FundTone::end)},
                                  10, 6);
        hero = new FundCard(kitColumn({top, fundWords(QStringLiteral("Balance at the end"), TextStyle{13, 400}, true), balance,
                                        reasonText},
                                       8));
    } else {
        auto *tag = new FundTag(QStringLiteral("Contract ended"), argb(0xFFB0354B), argb(0xFFFBE3E8));
        auto *label = fundWords(QStringLiteral("Balance at the end"), TextStyle{13, 400});
        // On the hero the colours are white at different strengths instead of the theme's, for
        // balance, label and reason alike.
        label->setColour(withOpacity(Qt::white, 0.8));
        balance->setColour(Qt::white);
        reasonText->setColour(withOpacity(Qt::white, 0.85));
        auto *inner = kitColumn({new FundEnds(new FundEyebrow(eyebrowText, 11, withOpacity(Qt::white, 0.72)), tag, 0.45, 10),
                                  label, balance, reasonText},
                                 10);
        inner->setContentsMargins(20, 20, 20, 20);
        hero = new FundHero(inner, true);
    }
    hero->setObjectName(QStringLiteral("fund-ended-hero"));
    QList<QWidget *> children = notices;
    children.append(hero);
    if (figures.returned) {
        auto *returned = new FundSection(QStringLiteral("Returned to you"), fundPayoutRow(page, *figures.returned));
        returned->setObjectName(QStringLiteral("fund-returned"));
        children.append(returned);
    }
    // The totals have fallbacks: without confirmed deposits the invested amount stands in for the
    // money put in, and without a returning payout the closing balance stands in for the money
    // returned.
    children.append(new FundCard(kitColumn(
        {new FundEyebrow(QStringLiteral("Over the whole contract"), 11),
         new FundRows({new FundKv(QStringLiteral("Money you put in"),
                                  fundMoney(figures.putInCents > 0 ? figures.putInCents : figures.investedCents),
                                  FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-ended-put-in")}),
                       new FundKv(QStringLiteral("Profit paid to you"), fundMoney(contract.paidCents)),
                       new FundKv(QStringLiteral("Returned at the end"),
                                  fundMoney(figures.returned ? figures.returned->amountCents : figures.balanceCents),
                                  FundKvOptions{{}, nullptr, {}, QStringLiteral("fund-ended-returned")})})},
        8)));
    if (!view.nights.isEmpty())
        children.append(new FundNights(page, view));
    // This title equals the default of FundPayouts, so the list shares its expanded state with one
    // built without a title.
    if (!figures.others.isEmpty())
        children.append(new FundPayouts(page, figures.others, QStringLiteral("Payouts to your bank")));
    if (!view.deposits.isEmpty()) {
        QList<QWidget *> rows;
        for (const FundDeposit &deposit : view.deposits)
            rows.append(fundDepositRow(page, deposit, view.today));
        children.append(new FundSection(QStringLiteral("Money you put in"), new FundRows(rows)));
    }
    if (const QList<FundEntry> others = fundOtherEntries(view); !others.isEmpty())
        children.append(fundEntries(others));
    const QPointer<PrivateFundPage> held(page);
    if (view.terms) {
        auto *read = new FundKv(QStringLiteral("Terms you agreed to"), QStringLiteral("Read"),
                                FundKvOptions{dezThemeOf(page).primary(), nullptr,
                                              [held] {
                                                  if (held)
                                                      held->readTerms();
                                              },
                                              QStringLiteral("fund-read-terms")});
        children.append(new FundCard(read));
    }
    // The page may give no chat button, and the screen then goes without it.
    if (FundButton *chat = page->chatButton())
        children.append(chat);
    FundButtonOptions again;
    // While the state is busy the button gets no action. This is decided when the screen is built,
    // so it takes a new build to bring the action back.
    if (!page->state()->busy())
        again.onTap = [held] {
            // Runs at the tap, so the page is tested again before its state is moved to the apply
            // step.
            if (held)
                held->state()->go(FundStep::apply);
        };
    auto *apply = new FundButton(QStringLiteral("Apply again"), FundButtonKind::ghost, again);
    apply->setObjectName(QStringLiteral("fund-apply-again"));
    children.append(apply);
    FundFrameOptions options;
    options.dock = true;
    options.chat = true;
    return page->frame(children, QStringLiteral("Private fund"), options);
}

} // namespace dez
