// The history, calendar and analytics pages of NativePage.
#include "kelvaro_workspace/ui/pages/native_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/calendar/day_review_dialog.h"
#include "kelvaro_workspace/ui/calendar/desktop_calendar.h"
#include "kelvaro_workspace/ui/calendar/performance_curve.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/month_picker.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/pages/desktop_trade_history.h"
#include "kelvaro_workspace/ui/pages/mobile_trade_history.h"
#include "kelvaro_workspace/ui/kit/desktop_page_intro.h"
#include "kelvaro_workspace/ui/kit/store_kit_adapter.h"
#include "kelvaro_workspace/ui/terminal/history_adjustments.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace dez {

namespace {

// Stands in for a figure that can't be given, so a missing value reads differently from a real 0.
const QString kDash = QStringLiteral("\u2014");

// Builds the text widgets used throughout the page. It returns the widget without a parent, so the
// caller has to put it in a layout or container that takes it over. With an empty name the object
// name is left unset.
DezText *label(const QString &value, TextRole role, const QString &name = {})
{
    auto *t = new DezText(value, role);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

// Wraps finished content in the padded glass panel the page's sections share. The name goes on the
// card and not on the content, so a lookup by that name finds the outer widget.
GlassCard *card(QWidget *content, const QString &name)
{
    auto *c = new GlassCard(content);
    c->setPadding(16);
    c->setObjectName(name);
    return c;
}

// Zero counts as a gain: 0 gives the green tone and -0.01 the red one. Callers with a missing
// value must decide beforehand what to pass.
QColor signTone(double value) { return argb(value >= 0 ? tone::gainGreen : tone::lossRed); }

// An answer without a currency is shown in USD, so money() still gets a code to format with.
// historySections and cashCard make the same fallback from the raw answer instead.
QString currencyOf(const Performance &performance)
{
    return performance.currency().isEmpty() ? QStringLiteral("USD") : performance.currency();
}

// Ratios get two decimals, so 1.5 shows as 1.50. QString::number ignores the system locale, so the
// decimal separator is a point everywhere.
QString factorText(std::optional<double> value) { return value ? QString::number(*value, 'f', 2) : kDash; }

// A day's summed result, a trade without one counting 0.
double daySum(const QList<Trade> &trades)
{
    double sum = 0;
    // A day whose trades all lack a result sums to 0, which calendarCard then counts as neither a
    // win nor a loss.
    for (const Trade &t : trades)
        sum += t.result().value_or(0);
    return sum;
}

// One day of the calendar card: tinted by its result, the day number at the top, the net below.
class CalendarDayCell : public QAbstractButton {
public:
    // The net arrives as finished text, because the cell knows neither currency nor completeness.
    // The caller passes an empty string for a day without trades.
    CalendarDayCell(int day, bool traded, QColor tint, QString net)
        : m_day(day)
        , m_traded(traded)
        , m_tint(tint)
        , m_net(std::move(net))
    {
        setCursor(Qt::PointingHandCursor);
    }
    // Gives the full text, even where painting had to shrink it.
    QString netText() const { return m_net; }

protected:
    // QAbstractButton draws nothing of its own, so the whole look of the cell, including the frame
    // and both texts, comes from here. No hover, pressed or focus state is drawn.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel outline on whole pixels. Without it half of the
        // stroke would fall outside the widget and be cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The tint is used at low opacity, 9% for the fill and 22% for the edge, so the day number
        // stays readable over it. Days without trades take neutral colours, and whatever tint was
        // passed is ignored for them.
        QColor fill = m_traded ? m_tint : QColor(255, 255, 255);
        fill.setAlphaF(m_traded ? 0.09 : 0.025);
        QColor edge = m_traded ? m_tint : QColor(128, 128, 128);
        edge.setAlphaF(m_traded ? 0.22 : 0.09);
        p.setPen(QPen(edge, 1));
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(box.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignTop, QString::number(m_day));
        // An untraded day ends here with just its number, so m_net and m_tint have no effect on
        // it.
        if (!m_traded)
            return;
        f.setBold(true);
        f.setPixelSize(12);
        // The net shrinks to fit a narrow cell.
        const QRectF netBox = box.adjusted(4, 4, -4, -6);
        // Starts at 12 pixels and drops one at a time until the text fits the width or reaches 6.
        // The floor ends the loop for a very long net, which is then drawn at 6 pixels even if it
        // is still too wide.
        while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(m_net) > netBox.width())
            f.setPixelSize(f.pixelSize() - 1);
        p.setFont(f);
        p.setPen(m_tint);
        p.drawText(netBox, Qt::AlignHCenter | Qt::AlignBottom, m_net);
    }

private:
    int m_day;
    // Decides the colours and whether the net is drawn at all. It is kept apart from m_net because
    // a traded day may have no known net and then shows a dash.
    bool m_traded;
    QColor m_tint;
    QString m_net;
};

// The coach's score as a ring filled to the score.
class ScoreRing : public QWidget {
public:
    // A missing score is allowed and differs from 0: it leaves the bare track with a dash in the
    // middle, while 0 prints its number.
    explicit ScoreRing(std::optional<double> score)
        : m_score(score)
    {
        // The fixed square keeps the ring a circle, since it is drawn as an ellipse filling the
        // widget.
        setFixedSize(64, 64);
        setObjectName(QStringLiteral("coach-score-ring"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 6-pixel pen reaches 3 pixels to either side of the line, so an inset of 4 keeps the
        // whole stroke inside the widget.
        const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
        QColor track(128, 128, 128);
        track.setAlphaF(0.2);
        p.setPen(QPen(track, 6));
        p.drawEllipse(ring);
        if (m_score) {
            p.setPen(QPen(dezTone(this, argb(tone::accentBlue)), 6, Qt::SolidLine, Qt::RoundCap));
            // Scores run from 0 to 100, and the clamp keeps one outside that range from drawing
            // less than nothing or more than a full turn.
            const double fraction = std::clamp(*m_score / 100.0, 0.0, 1.0);
            // Qt measures arcs in sixteenths of a degree, from three o'clock and counterclockwise.
            // The start of 90 * 16 is therefore twelve o'clock, and the negative span runs
            // clockwise. A score of 75 gives 0.75 * 360 * 16 = 4320, three quarters of the ring.
            p.drawArc(ring, 90 * 16, -int(std::lround(fraction * 360 * 16)));
        }
        p.setPen(palette().color(QPalette::WindowText));
        QFont f = font();
        f.setPixelSize(16);
        f.setBold(true);
        p.setFont(f);
        // The number is printed unclamped, with up to 15 significant digits and no trailing zeros:
        // 82 shows as 82 and 82.5 as 82.5.
        p.drawText(rect(), Qt::AlignCenter, m_score ? QString::number(*m_score, 'g', 15) : kDash);
    }

private:
    std::optional<double> m_score;
};

// Shows a value from 0 to 100 as a slim bar without text. A missing value gives an empty bar, the
// same as 0, so the caller's label has to tell the two apart.
QProgressBar *thinBar(std::optional<double> value, const QString &name)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(name);
    // A range of 1000 keeps a tenth of a point visible in the integer progress value: 72.5 becomes
    // 0.725 and then 725.
    bar->setRange(0, 1000);
    bar->setValue(value ? int(std::lround(std::clamp(*value / 100.0, 0.0, 1.0) * 1000)) : 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

// "Mar 7, 2025"; none when the text is not a yyyy-MM-dd date.
std::optional<QString> shortDate(const QJsonValue &value)
{
    // toString() gives an empty string for a JSON value that is missing or not a string. That
    // doesn't parse either, so those cases also return nothing.
    const QDate date = QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    // The locale is fixed so that month names match the English text around them whatever the
    // system language is.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("MMM d, yyyy"));
}

} // namespace

// On these three desktop pages ensureHistory judges stored data by its age. Elsewhere it loads
// only when there is nothing to show yet.
bool NativePage::desktopHistoryPage() const
{
    return nativeDesktop() && (m_page == DezPage::history || m_page == DezPage::calendar || m_page == DezPage::analytics);
}

// Switches the combined History page between its calendar and its trade list. Choosing the current
// view returns early and spares a full rebuild. A rebuild replaces the page's widgets, so a widget
// of this page must not call this directly from its own signal; the view menu defers the call.
void NativePage::setCalendarView(bool calendar)
{
    if (m_calendarView == calendar)
        return;
    m_calendarView = calendar;
    rebuild();
}

// Runs when a ResourceView asks for another try. The page picks the loader, because analytics
// keeps its answer under a different key than the month history.
void NativePage::retryHistory()
{
    if (!m_store)
        return;
    startDetached(m_page == DezPage::analytics ? m_store->loadAnalytics(true) : m_store->loadHistory(true));
}

// Starts a load for the page's current history if one is due. The decision is made now, but the
// load itself runs from the event loop, after the state has been checked a second time.
void NativePage::ensureHistory()
{
    if (!m_store || !m_active || !m_readsAllowed)
        return;
    const bool analytics = m_page == DezPage::analytics;
    // The key names the exact history on show, so a change that yields another key makes this a
    // new request.
    const QString key = analytics ? m_store->analyticsHistoryKey() : m_store->historyKey();
    const std::shared_ptr<Resource> resource = m_store->resource(key);
    // A preview store is kept out of the refresh by age and takes the simpler path below, which
    // loads when nothing is there.
    const bool background = desktopHistoryPage() && !m_store->preview();
    if (background) {
        // With refresh by age, each key is considered once in a row, so repeated rebuilds of the
        // same view don't start a load every time. Going to another key and back makes the first
        // one eligible again.
        if (m_ensuredHistoryKey == key)
            return;
        // Noted before the age check, so a key whose data is still fresh also counts as dealt
        // with.
        m_ensuredHistoryKey = key;
        // All-history analytics has its own age limit. Month views, including analytics by month,
        // use the month limit.
        const std::chrono::milliseconds maxAge(analytics && m_store->analyticsAllHistory() ? kAllHistoryMaxAgeMs : kMonthMaxAgeMs);
        // A stored error skips the age test and leads to a new load, even if data was fetched
        // recently.
        if (!resource->error() && !resource->needsRefresh(maxAge))
            return;
    } else if (resource->data() || resource->error() || resource->loading()) {
        // Without refresh by age, whatever is already there is left alone. An error also stops
        // here, so a failed load isn't repeated until the user retries.
        return;
    }
    // The store can be destroyed or replaced before the timer fires. The guarded pointer shows the
    // first case, and the comparison with m_store inside the timer shows the second.
    QPointer<DezStore> store(m_store);
    // Waits until the current call has unwound, so the load doesn't change the resource while the
    // page is still being built. Using the page as the timer's context drops the call if the page
    // is destroyed first.
    QTimer::singleShot(0, this, [this, store, key, background, analytics] {
        if (!store || m_store != store || !m_active || !m_readsAllowed)
            return;
        // The month, account or range may have changed since the timer was set. An outdated key
        // means this request no longer matches the page, so nothing is loaded for it.
        if ((analytics ? store->analyticsHistoryKey() : store->historyKey()) != key)
            return;
        // A failure lands in the resource, whose view says so.
        startDetached(analytics ? store->loadAnalytics(background, background) : store->loadHistory(background, background));
    });
}

// --- History and calendar ---

QString NativePage::phoneHistoryTitle() const
{
    // Without a store the billing data stays empty and the loop below has no rounds, which matters
    // because its body reads m_store.
    const std::optional<QJsonObject> billing = m_store ? m_store->resource(QStringLiteral("billing"))->data() : std::nullopt;
    for (const QJsonObject &account : objects(billing.value_or(QJsonObject()).value(u"accounts"))) {
        // The first account whose id matches the selected one gives the title, broker and login
        // joined by a dot. A missing part becomes empty text rather than a placeholder.
        if (account.value(u"id").toString() == m_store->accountId())
            return textValue(account.value(u"broker"), QString()) + QStringLiteral(" · ")
                + textValue(account.value(u"login"), QString());
    }
    // Also used while billing hasn't loaded yet, or when it doesn't list the selected account.
    return QStringLiteral("Selected trading account");
}

// Lays out both the History page and the calendar page in one of three ways. A phone's History
// page gets its own widget and returns early, the desktop calendar gets an intro with a month
// toolbar, and the rest gets the shared heading, pickers and view menu. Apart from the phone path,
// m_store and m_history must be set, as both are used without a check.
void NativePage::buildHistory(QVBoxLayout *column, bool calendarOnly)
{
    if (!nativeDesktop() && !calendarOnly) {
        // The phone's History page: its trade history reads its own views, so the month is not
        // ensured here.
        if (QWidget *picker = accountPicker()) {
            column->addWidget(picker);
            column->addSpacing(12);
        }
        // This path returns without adding to m_views or setting m_stamp, so code that goes
        // through those finds nothing from the phone history.
        auto *phone = new MobileTradeHistory(m_store, m_active, phoneHistoryTitle());
        phone->setObjectName(QStringLiteral("phone-history-") + m_store->accountId());
        m_phoneHistory = phone;
        column->addWidget(phone);
        return;
    }
    QPointer<DezStore> store(m_store);
    QPointer<NativePage> self(this);
    // The store keeps its month as a date with a time, so the chosen date is passed on at
    // midnight.
    const auto onMonth = [store](QDate month) {
        if (store)
            store->setMonth(QDateTime(month, QTime(0, 0)));
    };
    // The view is created first but added to the column last, below the controls. Its first
    // callback is the retry; the second turns an answer into widgets, so it can run again for
    // later answers without this function being called again.
    auto *view = new ResourceView(m_history.get(), [self] {
        if (self)
            self->retryHistory();
    }, [this, calendarOnly](const QJsonObject &data) -> QWidget * {
        if (calendarOnly && nativeDesktop()) {
            const Performance performance = Performance::fromJson(data);
            QPointer<NativePage> page(this);
            // Read when the answer is turned into widgets. Month and account are then kept by
            // value, so a day chosen later is stored with the month and account it was shown
            // under.
            const QDate month = m_store->month().date();
            const QString accountId = m_store->accountId();
            // The page pointer is checked at click time, and the history key is also read then.
            // The review therefore uses the key that is current at the click, not the one from
            // when the calendar was built.
            auto *calendar = new DesktopPnlCalendar(performance, month, [page](const QString &day) {
                if (page && page->m_store)
                    startDetached(showDayReview(page, day, page->m_store->historyKey(), page->m_store));
            }, accountId, objects(data.value(u"transactions")), data.value(u"cashFlowsComplete") == QJsonValue(true));
            // A new answer for the same account and month keeps the member's day; another forgets it.
            const bool sameMonth = m_calendarChoice && m_calendarChoice->month.year() == month.year()
                && m_calendarChoice->month.month() == month.month();
            // The stored and current months are compared by year and month alone, so March 1 and
            // March 15 count as the same month. The account must match too, because the same date
            // on another account has different trades.
            if (sameMonth && m_calendarChoice->accountId == accountId)
                calendar->selectDay(m_calendarChoice->day);
            else
                m_calendarChoice.reset();
            // Connected after the day is restored, so a signal sent by selectDay would not be
            // taken for a new choice by the user.
            connect(calendar, &DesktopPnlCalendar::dayChosen, this, [this, accountId, month](const QString &day) {
                m_calendarChoice = CalendarChoice{accountId, month, day};
            });
            return calendar;
        }
        return historySections(data, calendarOnly);
    });
    view->setObjectName(QStringLiteral("history-view"));
    view->setShownPart(ResourceView::withoutCheckTime);
    m_views.append(view);

    // The desktop calendar has its own intro and month toolbar. It gets neither the month picker
    // nor the view menu of the branch below.
    if (calendarOnly && nativeDesktop()) {
        column->addWidget(new DesktopPageIntro(QStringLiteral("Your month, at a glance."),
                                               QStringLiteral("Closed trades by broker date. Select a day to inspect the results.")));
        column->addSpacing(12);
        if (QWidget *picker = accountPicker()) {
            column->addWidget(picker);
            column->addSpacing(12);
        }
        column->addWidget(new DesktopCalendarMonthToolbar(m_store->month().date(), onMonth));
        column->addSpacing(12);
    } else {
        // Inside the shell this heading is left out; the pickers below are added either way.
        if (!m_inShell) {
            column->addWidget(new PageHeading(calendarOnly ? QStringLiteral("P&L Calendar") : QStringLiteral("Trading history"),
                                              QStringLiteral("Your closed trades, with the full cost of each result.")));
            column->addSpacing(16);
        }
        if (QWidget *picker = accountPicker()) {
            column->addWidget(picker);
            column->addSpacing(12);
        }
        // With the calendar chosen from the menu, the arrows on the calendar card step the month,
        // so a second month control above it would be redundant.
        if (!m_calendarView) {
            // The store's own month chooser: it never steps past the present month.
            auto *kitStore = new StoreKitAdapter(m_store, nullptr);
            auto *months = new MonthPicker(kitStore);
            // The picker needs the adapter in its constructor, so the adapter is created first
            // without a parent and handed over afterwards. From then on Qt deletes it together
            // with the picker.
            kitStore->setParent(months);
            months->setObjectName(QStringLiteral("history-month-picker"));
            column->addWidget(months);
        }
        column->addSpacing(12);
        // The calendar page has just one view, so the menu belongs to the combined History page.
        if (!calendarOnly) {
            auto *menuButton = new QToolButton;
            menuButton->setObjectName(QStringLiteral("history-view-menu"));
            menuButton->setToolTip(QStringLiteral("History view"));
            menuButton->setText(m_calendarView ? QStringLiteral("Calendar") : QStringLiteral("Trades"));
            menuButton->setPopupMode(QToolButton::InstantPopup);
            menuButton->setIcon(glyphIcon(0xE06D, 14, dezThemeOf(this).mutedColour())); // chevron-down: it opens a menu
            menuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            menuButton->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid rgba(128,128,128,0.4); border-radius: 14px; padding: 4px 12px; }"
                                                     " QToolButton::menu-indicator { image: none; width: 0; }"));
            auto *menu = new QMenu(menuButton);
            // The order of this list is the order in the menu, with Calendar above Trades. The
            // flag is also the value passed to setCalendarView.
            for (const bool calendar : {true, false}) {
                QAction *entry = menu->addAction(calendar ? QStringLiteral("Calendar") : QStringLiteral("Trades"));
                entry->setCheckable(true);
                entry->setChecked(calendar == m_calendarView);
                connect(entry, &QAction::triggered, this, [self, calendar] {
                    // After the menu closed: the rebuild removes its button.
                    QTimer::singleShot(0, self, [self, calendar] {
                        if (self)
                            self->setCalendarView(calendar);
                    });
                });
            }
            menuButton->setMenu(menu);
            column->addWidget(kitRow({kitStretch, menuButton}, 8));
            column->addSpacing(12);
        }
    }
    column->addWidget(view);
    column->addSpacing(12);
    // The stamp starts from the resource's current view state. m_stamp keeps the pointer so the
    // page can reach this label after it has been built.
    auto *stamp = new DataStamp(m_history->viewState(), true);
    m_stamp = stamp;
    column->addWidget(stamp);
}

// Turns one history answer into the stacked sections: figures or calendar, an incomplete notice if
// needed, the trades, the adjustments and the cash card. It builds new widgets on every call, so
// state that must outlive an answer, such as the adjustments page, is kept in members.
QWidget *NativePage::historySections(const QJsonObject &answer, bool calendarOnly)
{
    const Performance performance = Performance::fromJson(answer);
    const QString currency = textValue(answer.value(u"currency"), QStringLiteral("USD"));
    // The trade list shows only if neither the calendar page nor the menu's calendar view was
    // asked for. The calendar card carries its own totals, so the metrics above it are left out.
    const bool tradesView = !calendarOnly && !m_calendarView;
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("history-sections"));
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (tradesView) {
        // Without a net there is no sign to colour by, so the metric stays untinted instead of
        // looking like a gain.
        const std::optional<double> net = performance.net();
        auto *grid = new MetricGrid({Metric{net ? std::optional<QColor>(signTone(*net)) : std::nullopt, 0xE2EB, QStringLiteral("Net result"),
                                            money(net, currency)},
                                     Metric{std::nullopt, 0xE889, QStringLiteral("Closed trades"), QString::number(performance.trades().size())}});
        grid->setObjectName(QStringLiteral("history-metrics"));
        column->addWidget(grid);
    }
    if (!performance.complete()) {
        const QString warning = answer.value(u"warning").toString();
        // A warning that is recognised as a sync notice gets no card here. Other warnings are
        // shown as they came, and an empty one is replaced with a general explanation.
        if (!isHistorySyncNotice(warning)) {
            auto *note = label(warning.isEmpty() ? QStringLiteral("History is incomplete. Net totals will appear when every trade and fee is available.")
                                                 : warning,
                               TextRole::bodyMedium, QStringLiteral("history-incomplete"));
            column->addWidget(card(note, QStringLiteral("history-incomplete-card")));
        }
    }
    if (!tradesView) {
        column->addWidget(calendarCard(performance));
    } else if (!performance.trades().isEmpty()) {
        // Trades are put newest first here, so the table is handed the order it should show.
        column->addWidget(card(new DesktopTradeHistory(newestTradesFirst(performance.trades()), currency),
                               QStringLiteral("history-trades")));
    } else {
        column->addWidget(card(label(QStringLiteral("No closed trades in this month."), TextRole::bodyMedium, QStringLiteral("history-no-trades")),
                               QStringLiteral("history-trades")));
    }
    // Identifies the account, month and period this answer covers. The remembered adjustments page
    // is reused for the same key alone, so another month doesn't open on a page number left from
    // this one.
    const QString key = (m_store ? m_store->accountId() : QString()) + u':' + textValue(answer.value(u"month")) + u':'
                        + textValue(answer.value(u"period"));
    auto *adjustments = new HistoryAdjustments(answer, currency, key);
    // Restored before the signal is connected, so setting the page here isn't recorded as a new
    // choice.
    if (m_adjustmentsPage && m_adjustmentsPage->first == key)
        adjustments->setPage(m_adjustmentsPage->second);
    connect(adjustments, &HistoryAdjustments::pageChosen, this, [this, key](int page) { m_adjustmentsPage = {key, page}; });
    column->addWidget(adjustments);
    // A complete but empty list still gets a card, which can then say that there were no
    // movements. If the list is empty and not known to be complete, the card is left out, since
    // that claim couldn't be made.
    if (!objects(answer.value(u"transactions")).isEmpty() || answer.value(u"cashFlowsComplete") == QJsonValue(true))
        column->addWidget(cashCard(answer));
    return w;
}

// Shows cash moved in and out of the account. The rows come from whatever movements the answer
// holds, while the totals need the answer to say that the list is complete.
QWidget *NativePage::cashCard(const QJsonObject &answer)
{
    const QString currency = textValue(answer.value(u"currency"), QStringLiteral("USD"));
    const QList<QJsonObject> movements = objects(answer.value(u"transactions"));
    // These stay unset for a partial list, so the totals aren't shown as sums that leave movements
    // out.
    std::optional<double> deposits;
    std::optional<double> withdrawals;
    if (answer.value(u"cashFlowsComplete") == QJsonValue(true)) {
        double in = 0;
        double out = 0;
        for (const QJsonObject &m : movements) {
            const std::optional<double> amount = number(m.value(u"amount"));
            // An amount that is missing or not finite is left out of the totals, because one NaN
            // would spoil the whole sum. Its row is still listed below.
            if (!amount || !std::isfinite(*amount))
                continue;
            // The sign tells the direction. Amounts of 500, -200 and 100 give in = 600 and out =
            // -200, so deposits show 600, withdrawals 200 and net deposits 400.
            if (*amount > 0)
                in += *amount;
            else
                out += *amount;
        }
        deposits = in;
        // Withdrawals are stored as a positive figure, which is why the net below subtracts them
        // instead of adding.
        withdrawals = std::abs(out);
    }
    const std::optional<double> netDeposits = deposits && withdrawals ? std::optional<double>(*deposits - *withdrawals) : std::nullopt;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(label(QStringLiteral("Deposits & withdrawals"), TextRole::titleMedium));
    column->addWidget(new KitDivider(argb(kPageRuleColour)));
    auto *totals = new QWidget;
    auto *totalsRow = new QHBoxLayout(totals);
    totalsRow->setContentsMargins(0, 0, 0, 0);
    totalsRow->setSpacing(16);
    // Adds one caption and figure to the row; the order of the calls is the order on screen. The
    // name serves twice, in capitals for the caption and unchanged in the object name, as in
    // cash-Deposits.
    const auto total = [&](const QString &name, std::optional<double> value, quint32 colour) {
        auto *caption = label(QStringLiteral("TOTAL ") + name.toUpper(), TextRole::labelSmall);
        caption->setLetterSpacing(0.8);
        caption->setMuted(true);
        auto *figure = label(money(value, currency), TextRole::titleLarge, QStringLiteral("cash-") + name);
        figure->setWeight(600);
        figure->setColour(argb(colour), true);
        // Equal stretch gives the three totals the same share of the width, however long their
        // figures are.
        totalsRow->addWidget(kitColumn({caption, figure}, 4), 1);
    };
    total(QStringLiteral("Deposits"), deposits, tone::gainGreen);
    total(QStringLiteral("Withdrawals"), withdrawals, tone::lossRed);
    total(QStringLiteral("Net deposits"), netDeposits, tone::gainGreen);
    column->addWidget(totals);
    auto *apart = label(QStringLiteral("Cash movements are separate from trading P&L."), TextRole::bodySmall);
    apart->setMuted(true);
    column->addWidget(apart);
    if (movements.isEmpty())
        column->addWidget(label(QStringLiteral("No deposits or withdrawals in this period."), TextRole::bodyMedium, QStringLiteral("cash-none")));
    for (const QJsonObject &m : movements) {
        auto *day = label(textValue(m.value(u"day")), TextRole::bodySmall);
        day->setMuted(true);
        auto *entry = kitRow({kitColumn({label(textValue(m.value(u"kind")), TextRole::titleSmall), day}, 2), kitStretch,
                              label(money(number(m.value(u"amount")), currency), TextRole::titleSmall)}, 8);
        entry->setObjectName(QStringLiteral("cash-row"));
        column->addWidget(entry);
    }
    return card(body, QStringLiteral("history-cash"));
}

// Builds the month calendar from the trades in performance, but takes the month itself from the
// store. Both must describe the same month: days are matched by date text, so trades from another
// month would leave the cells empty while still counting in the summary.
QWidget *NativePage::calendarCard(const Performance &performance)
{
    QPointer<DezStore> store(m_store);
    // Without a store the card falls back to today's month, and the arrows then do nothing.
    const QDate month = m_store ? m_store->month().date() : QDate::currentDate();
    const QDate first(month.year(), month.month(), 1);
    const CalendarMonthGrid grid = CalendarMonthGrid::of(first);
    const QString currency = currencyOf(performance);
    const bool complete = performance.complete();
    const int tradeCount = int(performance.trades().size());

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *count = label(QString::number(tradeCount) + QStringLiteral(" trades"), TextRole::bodySmall);
    count->setMuted(true);
    column->addWidget(kitRow({label(QStringLiteral("P&L Calendar"), TextRole::titleMedium), kitStretch, count}, 8));
    column->addWidget(new KitDivider(argb(kPageRuleColour)));

    // Steps from the first of the month, since adding a month to the 31st would be cut to a
    // shorter month's last day. The month is read when the step runs, not when the card was built.
    const auto step = [store](int by) {
        if (store)
            store->setMonth(QDateTime(QDate(store->month().date().year(), store->month().date().month(), 1).addMonths(by), QTime(0, 0)));
    };
    auto *previous = new QToolButton;
    previous->setObjectName(QStringLiteral("calendar-card-previous"));
    previous->setToolTip(QStringLiteral("Previous month"));
    previous->setText(QStringLiteral("\u2039"));
    previous->setAutoRaise(true);
    auto *next = new QToolButton;
    next->setObjectName(QStringLiteral("calendar-card-next"));
    next->setToolTip(QStringLiteral("Next month"));
    next->setText(QStringLiteral("\u203A"));
    next->setAutoRaise(true);
    // After the click: the store's change rebuilds this card.
    connect(previous, &QToolButton::clicked, this, [this, step] { QTimer::singleShot(0, this, [step] { step(-1); }); });
    connect(next, &QToolButton::clicked, this, [this, step] { QTimer::singleShot(0, this, [step] { step(1); }); });
    // The line break in the format puts the year under the month name.
    auto *monthName = label(QLocale(QLocale::English, QLocale::UnitedStates).toString(first, QStringLiteral("MMMM\nyyyy")),
                            TextRole::titleSmall, QStringLiteral("calendar-card-month"));
    monthName->setWeight(600);
    monthName->setAlignment(Qt::AlignHCenter);
    column->addWidget(kitRow({previous, kitStretch, monthName, kitStretch, next}, 8));

    // These count days, not trades. A day with +50 and -20 sums to 30 and is one win, and a day
    // that comes out at exactly 0 is in neither count.
    int wins = 0;
    int losses = 0;
    for (const Performance::Day &day : performance.days()) {
        const double sum = daySum(day.second);
        if (sum > 0)
            ++wins;
        else if (sum < 0)
            ++losses;
    }
    const std::optional<double> net = performance.net();
    auto *summary = new QWidget;
    summary->setObjectName(QStringLiteral("calendar-card-summary"));
    auto *summaryRow = new QHBoxLayout(summary);
    summaryRow->setContentsMargins(0, 0, 0, 0);
    summaryRow->setSpacing(10);
    summaryRow->addStretch(1);
    const auto part = [summaryRow](const QString &text, std::optional<QColor> colour, const QString &name) {
        auto *t = label(text, TextRole::bodySmall, name);
        if (colour)
            t->setColour(*colour, true);
        summaryRow->addWidget(t);
    };
    part(QString::number(tradeCount) + QStringLiteral(" trades"), std::nullopt, QStringLiteral("calendar-card-trades"));
    // Trades still missing could turn a winning day into a losing one, so the counts show a dash
    // until the history is complete. The trade count before them is shown regardless.
    part((complete ? QString::number(wins) : kDash) + u'W', argb(tone::gainGreen), QStringLiteral("calendar-card-wins"));
    part((complete ? QString::number(losses) : kDash) + u'L', argb(tone::lossRed), QStringLiteral("calendar-card-losses"));
    // A missing net is coloured as 0 would be, which is the gain tone.
    part(money(complete ? net : std::nullopt, currency), signTone(net.value_or(0)), QStringLiteral("calendar-card-net"));
    summaryRow->addStretch(1);
    column->addWidget(summary);

    auto *cells = new QWidget;
    cells->setObjectName(QStringLiteral("calendar-card-grid"));
    auto *layout = new QGridLayout(cells);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(4);
    layout->setVerticalSpacing(5);
    const QStringList weekdays{QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("T"), QStringLiteral("W"),
                               QStringLiteral("T"), QStringLiteral("F"), QStringLiteral("S")};
    // Row 0 holds the weekday letters, Sunday first, so the day cells start at row 1. The equal
    // column stretch keeps the seven columns the same width even when one has a wider net.
    for (int c = 0; c < 7; ++c) {
        auto *letter = label(weekdays[c], TextRole::labelSmall);
        letter->setAlignment(Qt::AlignHCenter);
        letter->setMuted(true);
        layout->addWidget(letter, 0, c);
        layout->setColumnStretch(c, 1);
    }
    // Indexes the days by their date text, so each cell finds its trades with one lookup instead
    // of a search through the list.
    QHash<QString, QList<Trade>> byDay;
    for (const Performance::Day &day : performance.days())
        byDay.insert(day.first, day.second);
    // Taller cells once the text scale makes 11-point text larger than 16 points.
    const int cellHeight = 11 * platformAccessibility().textScale > 16 ? 80 : 60;
    for (int i = 0; i < grid.cells; ++i) {
        // Turns the cell index into a day of the month. With 6 leading blanks and 31 days, index 5
        // gives 0 and stays blank, index 6 gives day 1, index 36 gives day 31, and index 37 gives
        // 32 and is blank again.
        const int dayNumber = i - grid.leading + 1;
        QWidget *cell = nullptr;
        if (dayNumber < 1 || dayNumber > grid.days) {
            cell = new QWidget;
            cell->setObjectName(QStringLiteral("calendar-card-blank"));
        } else {
            // The format must match the date text used as key in performance.days(), or the lookup
            // would find nothing.
            const QString key = first.addDays(dayNumber - 1).toString(QStringLiteral("yyyy-MM-dd"));
            // A date without an entry yields an empty list, which marks the day as untraded.
            const QList<Trade> trades = byDay.value(key);
            const std::optional<double> dayNet = calendarDayNet(performance, trades);
            const QColor tint = dezTone(this, argb(dayNet && *dayNet < 0 ? tone::lossRed : tone::gainGreen));
            // The cell shows whole units to save room. 12.5 becomes +13, and -7.4 becomes -7 with
            // the minus from the number itself. A traded day without a known net gets the dash.
            const QString netText = !dayNet ? kDash : (*dayNet >= 0 ? QStringLiteral("+") : QString()) + QString::number(std::llround(*dayNet));
            auto *button = new CalendarDayCell(dayNumber, !trades.isEmpty(), tint, trades.isEmpty() ? QString() : netText);
            button->setObjectName(QStringLiteral("calendar-day-") + key);
            // Repeats the painted text as a property, so it can be read from the widget without
            // knowing the cell class.
            button->setProperty("net", trades.isEmpty() ? QString() : netText);
            // The cell paints its texts itself and sets no button text, so a screen reader depends
            // on this name. It gives the date, the trade count and the net as money() formats it,
            // not the rounded figure.
            button->setAccessibleName(key + QStringLiteral(", ") + QString::number(trades.size()) + QStringLiteral(" trades, ")
                                      + money(dayNet, currency));
            QPointer<NativePage> self(this);
            connect(button, &QAbstractButton::clicked, this, [self, key] {
                if (self && self->m_store)
                    startDetached(showDayReview(self, key, self->m_store->historyKey(), self->m_store));
            });
            cell = button;
        }
        // Blank cells get the same height as day cells, so the rows stay even.
        cell->setFixedHeight(cellHeight);
        cell->setMinimumWidth(24);
        // Seven cells to a row below the weekday letters: index 13 lands in row 2, column 6.
        layout->addWidget(cell, 1 + i / 7, i % 7);
    }
    column->addWidget(cells);
    auto *footer = label(QStringLiteral("Tap a day to review its trades · Broker dates"), TextRole::bodySmall);
    footer->setMuted(true);
    column->addWidget(footer);
    return card(body, QStringLiteral("calendar-card"));
}

// --- Analytics ---

void NativePage::buildAnalytics(QVBoxLayout *column)
{
    // Guards the retry callback, which the view keeps and may call later.
    QPointer<NativePage> self(this);
    if (!m_inShell) {
        column->addWidget(new PageHeading(QStringLiteral("Performance review"), QStringLiteral("Understand your results. Refine your process.")));
        column->addSpacing(16);
    }
    if (QWidget *picker = accountPicker()) {
        column->addWidget(picker);
        column->addSpacing(12);
    }
    column->addWidget(rangeCard());
    column->addSpacing(12);
    // Fixed when the page is built and captured by the builder below. After a change of range the
    // page has to be rebuilt, or the new answer would be worded for the old range.
    const bool allHistory = m_form && m_form->allHistory;
    auto *view = new ResourceView(m_history.get(), [self] {
        if (self)
            self->retryHistory();
    }, [this, allHistory](const QJsonObject &data) { return analyticsSections(data, allHistory); });
    view->setObjectName(QStringLiteral("analytics-view"));
    view->setShownPart(ResourceView::withoutCheckTime);
    m_views.append(view);
    column->addWidget(view);
    column->addSpacing(12);
    auto *stamp = new DataStamp(m_history->viewState(), true);
    m_stamp = stamp;
    column->addWidget(stamp);
}

// Lets the user choose between one month and all history, with a month toolbar in the first case
// only. m_store must be set, since the mode and month are read from it at once.
QWidget *NativePage::rangeCard()
{
    QPointer<DezStore> store(m_store);
    const bool all = m_store->analyticsAllHistory();
    auto *caption = label(QStringLiteral("History range"), TextRole::titleSmall);
    caption->setWeight(600);
    // Here value is the mode the chip stands for, and all is the mode in force when the card was
    // built. The chip where the two agree is the selected one.
    const auto chip = [this, store, all](const QString &text, bool value) {
        auto *b = new QPushButton(text);
        b->setObjectName(value ? QStringLiteral("range-all-history") : QStringLiteral("range-by-month"));
        b->setCheckable(true);
        b->setChecked(value == all);
        if (value == all)
            b->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; }").arg(dezTone(this, argb(tone::accentBlue)).name()));
        connect(b, &QPushButton::clicked, this, [this, store, value, all, b] {
            // A checkable button has already flipped its state when clicked arrives. This sets it
            // back, so the chips keep showing the store's mode until the rebuilt card shows the
            // new one.
            b->setChecked(value == all);
            if (value == all)
                return;
            // After the click: the store's change rebuilds this card.
            QTimer::singleShot(0, this, [store, value] {
                if (store)
                    store->setAnalyticsAllHistory(value);
            });
        });
        return b;
    };
    QWidget *chips = kitRow({chip(QStringLiteral("By month"), false), chip(QStringLiteral("All history"), true), kitStretch}, 8);
    auto *body = new QWidget;
    // All history has no month to choose, so the toolbar is left out and the chips simply stack
    // under the caption.
    if (all) {
        auto *c = new QVBoxLayout(body);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(caption);
        c->addWidget(chips);
    } else {
        auto *months = new DesktopCalendarMonthToolbar(m_store->month().date(), [store](QDate month) {
            if (store)
                store->setMonth(QDateTime(month, QTime(0, 0)));
        });
        months->setObjectName(QStringLiteral("analytics-month-picker"));
        // From 590 pixels of available width the toolbar sits beside the chips at a fixed 300;
        // below that it goes underneath and takes the full width. The width is read when the card
        // is built, so a resize changes the layout only after a rebuild.
        if (availableWidth() >= 590) {
            months->setFixedWidth(300);
            auto *r = new QHBoxLayout(body);
            r->setContentsMargins(0, 0, 0, 0);
            r->addWidget(kitColumn({caption, chips}, 8), 1);
            r->addWidget(months);
        } else {
            auto *c = new QVBoxLayout(body);
            c->setContentsMargins(0, 0, 0, 0);
            c->setSpacing(8);
            c->addWidget(caption);
            c->addWidget(chips);
            c->addWidget(months);
        }
    }
    return card(body, QStringLiteral("analytics-range"));
}

// Turns one analytics answer into a list of sections, which DesktopSections lays out at the end.
// The order of the appends is therefore the order given to the layout. The coach, its findings and
// the behavior section depend on optional parts of the answer; the figures, curve, coach card and
// sources are built every time.
QWidget *NativePage::analyticsSections(const QJsonObject &answer, bool allHistory)
{
    const Performance performance = Performance::fromJson(answer);
    const QString currency = currencyOf(performance);
    const bool complete = performance.complete();
    const int count = int(performance.trades().size());
    const std::optional<double> net = performance.net();
    // The average net per trade: a net of 120 over 8 trades gives 15. Without trades there is no
    // value, which also avoids dividing by 0.
    const std::optional<double> expectancy = net && count > 0 ? std::optional<double>(*net / count) : std::nullopt;
    QList<QWidget *> sections;

    auto *figures = new MetricGrid({
        Metric{std::nullopt, 0xEB58, QStringLiteral("Win rate"), percent(performance.winRate())},
        Metric{std::nullopt, 0xE8E5, QStringLiteral("Profit factor"), factorText(performance.profitFactor())},
        Metric{argb(tone::lossRed), 0xE9E4, QStringLiteral("Realized drawdown"), money(performance.drawdown(), currency)},
        Metric{std::nullopt, 0xE2EB, QStringLiteral("Expectancy / trade"), money(expectancy, currency)},
    });
    figures->setObjectName(QStringLiteral("analytics-figures"));
    sections.append(figures);

    auto *curveBody = new QWidget;
    auto *curveColumn = new QVBoxLayout(curveBody);
    curveColumn->setContentsMargins(0, 0, 0, 0);
    curveColumn->setSpacing(12);
    curveColumn->addWidget(label(QStringLiteral("Realized P&L curve"), TextRole::titleMedium));
    // A curve drawn with trades missing would run at wrong levels from the first gap on, so an
    // incomplete history gets the note instead, as does one without trades.
    if (complete && count > 0) {
        auto *chart = new EquityChart(performance.trades(), currency, allHistory ? QStringLiteral("All history") : QStringLiteral("Selected month"), false);
        chart->setObjectName(QStringLiteral("analytics-curve"));
        chart->setMinimumHeight(240);
        curveColumn->addWidget(chart);
    } else {
        auto *note = label(QStringLiteral("Complete closed trades will build this chart."), TextRole::bodyMedium, QStringLiteral("analytics-curve-note"));
        note->setMuted(true);
        curveColumn->addWidget(note);
    }
    sections.append(new DesktopFullWidth(card(curveBody, QStringLiteral("analytics-curve-card"))));

    // The coach.
    auto *coachBody = new QWidget;
    auto *coachColumn = new QVBoxLayout(coachBody);
    coachColumn->setContentsMargins(0, 0, 0, 0);
    coachColumn->setSpacing(10);
    coachColumn->addWidget(new Eyebrow(QStringLiteral("Your performance coach")));
    // Completeness is tested first, so an empty list that is still loading isn't reported as a
    // range without trades.
    const QString title = !complete ? QStringLiteral("Awaiting complete history")
                          : count > 0 ? QStringLiteral("A clearer view of your edge")
                                      : QStringLiteral("No closed trades in this range");
    coachColumn->addWidget(label(title, TextRole::headlineSmall, QStringLiteral("coach-title")));
    QString summary;
    if (complete) {
        summary = QString::number(count) + QStringLiteral(" closed trades");
        if (!allHistory) {
            summary += QStringLiteral(" this month");
        } else {
            // The dates appear only if both can be read, as in "12 closed trades · Mar 7, 2025 –
            // Jun 2, 2025." With either missing the text falls back to "in saved history", so no
            // half-open range is shown.
            const std::optional<QString> from = shortDate(answer.value(u"fromDay"));
            const std::optional<QString> through = shortDate(answer.value(u"throughDay"));
            summary += from && through ? QStringLiteral(" · ") + *from + QStringLiteral(" – ") + *through : QStringLiteral(" in saved history");
        }
        summary += u'.';
    } else {
        // For an incomplete history the answer's own warning replaces the summary, with a general
        // text if it is empty. Sync notices are not filtered out here as they are in
        // historySections.
        const QString warning = answer.value(u"warning").toString();
        summary = warning.isEmpty() ? QStringLiteral("History is still synchronizing.") : warning;
    }
    coachColumn->addWidget(label(summary, TextRole::bodyMedium, QStringLiteral("coach-summary")));
    const std::optional<double> payoff = performance.payoff();
    auto *coachFigures = new MetricGrid({
        Metric{argb(tone::gainGreen), 0xE8E5, QStringLiteral("Average winner"), money(performance.averageWinner(), currency)},
        Metric{argb(tone::lossRed), 0xE8E3, QStringLiteral("Average loss"), money(performance.averageLoss(), currency)},
        Metric{std::nullopt, 0xE8D4, QStringLiteral("Win/loss payoff"), payoff ? factorText(payoff) + QStringLiteral("\u00D7") : kDash},
        Metric{std::nullopt, 0xEB58, QStringLiteral("Break-even win rate"), percent(performance.breakEven())},
    });
    coachFigures->setObjectName(QStringLiteral("coach-figures"));
    coachColumn->addWidget(coachFigures);
    auto *caveat = label(QStringLiteral("Break-even rate uses non-flat trades and the average win/loss payoff. Small samples need more context."),
                         TextRole::bodySmall);
    caveat->setMuted(true);
    coachColumn->addWidget(caveat);
    auto *journal = new QPushButton(QStringLiteral("Review your process in Journal"));
    journal->setObjectName(QStringLiteral("coach-journal"));
    journal->setFlat(true);
    // The page doesn't switch by itself; it asks its owner through m_onOpen, and the button does
    // nothing if that isn't set.
    connect(journal, &QPushButton::clicked, this, [this] {
        if (m_onOpen)
            m_onOpen(DezPage::journal);
    });
    coachColumn->addWidget(kitRow({journal, kitStretch}, 8));
    // Without a coach part this is an empty object. The block below is then skipped, and the
    // findings loop further down has no rounds.
    const QJsonObject coach = object(answer.value(u"coach"));
    if (!coach.isEmpty()) {
        coachColumn->addWidget(new KitDivider(argb(kPageRuleColour)));
        auto *meta = label(textValue(coach.value(u"tradeCount"), QString()) + QStringLiteral(" closed trades · ")
                               + textValue(coach.value(u"activeDays"), QString()) + QStringLiteral(" broker days"),
                           TextRole::bodySmall);
        meta->setMuted(true);
        // The raw score goes to the ring, which does its own clamping and shows a dash if the
        // score can't be read as a number.
        coachColumn->addWidget(kitRow({new ScoreRing(number(coach.value(u"score"))),
                                       kitColumn({label(textValue(coach.value(u"label"), QString()), TextRole::titleMedium, QStringLiteral("coach-label")), meta}, 4),
                                       kitStretch},
                                      14));
        coachColumn->addWidget(label(textValue(coach.value(u"headline"), QString()), TextRole::titleSmall, QStringLiteral("coach-headline")));
        auto *note = label(textValue(coach.value(u"scoreNote"), QString()), TextRole::bodySmall);
        note->setMuted(true);
        coachColumn->addWidget(note);
        // The same value is used twice, as text out of 100 and as the length of the bar, so a
        // value of 72 reads 72/100 above a bar filled to 72%.
        for (const QJsonObject &dimension : objects(coach.value(u"dimensions"))) {
            auto *name = label(textValue(dimension.value(u"label"), QString()) + QStringLiteral(" · ")
                                   + textValue(dimension.value(u"value")) + QStringLiteral("/100"),
                               TextRole::bodySmall, QStringLiteral("coach-dimension"));
            coachColumn->addWidget(kitColumn({name, thinBar(number(dimension.value(u"value")), QStringLiteral("coach-dimension-bar"))}, 4));
        }
    }
    sections.append(new DesktopFullWidth(card(coachBody, QStringLiteral("analytics-coach"))));

    for (const QJsonObject &finding : objects(coach.value(u"findings"))) {
        const QString severity = finding.value(u"severity").toString();
        // Critical and warning share the loss tone. A severity that is missing or not known here
        // gets the neutral blue rather than an alarm.
        const quint32 colour = severity == u"critical" || severity == u"warning" ? tone::lossRed
                               : severity == u"good"                              ? tone::gainGreen
                                                                                  : tone::accentBlue;
        auto *pill = new Pill(textValue(finding.value(u"sample"), QString()), dezTone(this, argb(colour)));
        pill->setObjectName(QStringLiteral("finding-pill"));
        auto *action = label(textValue(finding.value(u"action"), QString()), TextRole::bodySmall);
        auto *detail = label(textValue(finding.value(u"detail"), QString()), TextRole::bodyMedium);
        sections.append(card(kitColumn({kitRow({pill, kitStretch}, 8), label(textValue(finding.value(u"title"), QString()), TextRole::titleSmall), detail,
                                        new KitDivider(argb(kPageRuleColour)), action},
                                       8),
                             QStringLiteral("analytics-finding")));
    }

    const QJsonObject behavior = object(answer.value(u"behavior"));
    // An answer without behavior data leaves the section out. One that has it but no groups still
    // shows the section, with a hint on how to fill it.
    if (!behavior.isEmpty()) {
        auto *b = new QWidget;
        auto *c = new QVBoxLayout(b);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(8);
        c->addWidget(new Eyebrow(QStringLiteral("Behavior \u2192 results")));
        c->addWidget(label(QStringLiteral("Journal insights"), TextRole::titleMedium));
        c->addWidget(label(textValue(behavior.value(u"coverage")) + QStringLiteral(" linked trades"), TextRole::bodySmall));
        const QList<QJsonObject> groups = objects(behavior.value(u"groups"));
        if (groups.isEmpty())
            c->addWidget(label(QStringLiteral("Link journal reflections to broker tickets to compare your process."), TextRole::bodyMedium,
                               QStringLiteral("behavior-none")));
        // The groups are shown in the order the answer gives them, with their counts and net taken
        // as sent and not worked out from the trades here.
        for (const QJsonObject &g : groups) {
            auto *sub = label(textValue(g.value(u"count")) + QStringLiteral(" trades · ") + textValue(g.value(u"wins")) + QStringLiteral(" wins"),
                              TextRole::bodySmall);
            sub->setMuted(true);
            auto *entry = kitRow({kitColumn({label(textValue(g.value(u"label"), QString()), TextRole::titleSmall), sub}, 2), kitStretch,
                                  label(money(number(g.value(u"net")), currency), TextRole::titleSmall)}, 8);
            entry->setObjectName(QStringLiteral("behavior-group"));
            c->addWidget(entry);
        }
        sections.append(card(b, QStringLiteral("analytics-behavior")));
    }

    auto *sources = new QWidget;
    auto *s = new QVBoxLayout(sources);
    s->setContentsMargins(0, 0, 0, 0);
    s->setSpacing(8);
    s->addWidget(new Eyebrow(QStringLiteral("How you trade")));
    s->addWidget(label(QStringLiteral("Manual & automated"), TextRole::titleMedium));
    // These texts are both the labels on screen and the values compared with Trade::source(), so
    // changing a label would also change which trades it counts. A source without trades keeps its
    // row, with 0.
    for (const QString &source : {QStringLiteral("Automated"), QStringLiteral("Manual"), QStringLiteral("Unclassified")}) {
        int n = 0;
        double sum = 0;
        // Each source goes through the whole trade list once. A trade without a result still
        // counts in n but adds 0 to the sum.
        for (const Trade &t : performance.trades()) {
            if (t.source() != source)
                continue;
            ++n;
            sum += t.result().value_or(0);
        }
        auto *sub = label(QString::number(n) + QStringLiteral(" trades · Broker magic number"), TextRole::bodySmall);
        sub->setMuted(true);
        // The sum is held back until the history is complete, because the results still missing
        // could change it. The trade count beside it is shown either way.
        auto *value = label(complete ? money(sum, currency) : kDash, TextRole::titleSmall, QStringLiteral("source-net-") + source);
        value->setWeight(600);
        auto *mark = new DezIcon(source == u"Automated" ? 0xF06C : 0xE7FD, 18, IconFont::material);
        auto *entry = kitRow({mark, kitColumn({label(source, TextRole::titleSmall), sub}, 2), kitStretch, value}, 10);
        entry->setObjectName(QStringLiteral("source-") + source);
        s->addWidget(entry);
    }
    sections.append(card(sources, QStringLiteral("analytics-sources")));

    // Sections wrapped in DesktopFullWidth, the curve and the coach, are marked as such for this
    // layout; the others go in as plain widgets.
    auto *laid = new DesktopSections(sections);
    laid->setObjectName(QStringLiteral("analytics-sections"));
    return laid;
}

} // namespace dez
