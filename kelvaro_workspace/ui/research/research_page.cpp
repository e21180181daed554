/*
 * Builds the strategy research page in a phone and a desktop form and keeps it in step with the
 * ResearchPageState it creates. The controls write to the state through _changed(), and the
 * state's changed signal leads to refresh(), which runs renew(). That step remakes the frame if
 * the form has switched, replaces the banner and run card, and remakes the section if sectionKey()
 * differs from the key last shown. The frame has to exist first, because card and section are
 * placed around m_switcher. Date picking and runs are detached coroutines, so their callbacks
 * check that page or state still lives.
 */
#include "kelvaro_workspace/ui/research/research_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/research_calendar_view.h"
#include "kelvaro_workspace/ui/research/research_overview.h"
#include "kelvaro_workspace/ui/research/research_rule_settings.h"
#include "kelvaro_workspace/ui/research/research_trades_view.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QHBoxLayout>
#include <QListView>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

// These ids are stored as item data in the market box and go back into the inputs unchanged; the
// text shown comes from marketIdentity().
const QStringList kMarkets{QStringLiteral("XAU_USD"), QStringLiteral("EUR_USD"), QStringLiteral("GBP_USD"), QStringLiteral("USD_JPY")};
const QStringList kFrames{QStringLiteral("M1"), QStringLiteral("M3"), QStringLiteral("M5"),  QStringLiteral("M10"), QStringLiteral("M15"),
                          QStringLiteral("M30"), QStringLiteral("H1"), QStringLiteral("H4"), QStringLiteral("D")};

// The position in this list is the section number used by the tabs, the chips, sectionKey() and
// sectionArea(). Moving "Rule Settings" away from index 3 would also break the store connection in
// the constructor, which tests for 3.
const QStringList kSections{QStringLiteral("Overview"), QStringLiteral("P&L Calendar"), QStringLiteral("Trades"),
                            QStringLiteral("Rule Settings")};
// The earliest day pickDate() lets the user choose; the latest is today.
const QDate kFirstHistoryDay(2006, 1, 1);
constexpr char32_t kResearchIcon = 0xE038;
constexpr char32_t kRunGlyph = 0xE037;    // play_arrow
constexpr char32_t kCancelGlyph = 0xE047; // stop

// The phone frame shows this text when the state reports darevid(), and kTressaneHelp otherwise.
// The desktop frame has one methodology text for both.
const QString kDarevidHelp = QStringLiteral(
    "Kelvaro Darevid uses completed Bollinger/RSI reversal signals. Entries use the next adjacent candle open, skip drift above "
    "0.25R, and use the configured ATR or percent stop with the research final R target. The default exit plan closes 33% of "
    "original size at TP1, 33% at TP2 and the remaining 34% at TP3. Use the partial-close editor to copy Darevid\u2019s current "
    "target levels and edit the split. Saved custom exit rules are preserved. One simulated position is open at a time. Later "
    "opposite signals do not close an existing position. Spread and slippage apply; commission, swaps, broker lot rules and "
    "execution failures are not simulated.");
const QString kTressaneHelp = QStringLiteral(
    "Each run starts flat at your selected start date. Warm-up candles establish indicators and do not count as trades. A "
    "complete download is required. Only confirmed blocks and AX signals known at the candle close qualify. One simulated "
    "position is open at a time.\n\n"
    "Configured spread and slippage apply to entry and exits. Partial profits are recorded on their exit date; win rate is "
    "assigned when the final remainder closes. Break-even moves the stop to entry, so costs may leave a small loss.\n\n"
    "When OHLC cannot establish the order of stop, target or partial fills, the simulator chooses the worse of both candle "
    "paths. Drawdown uses equity at candle closes. Commission, financing, margin limits and currency conversion are not "
    "modeled.\n\n"
    "Buyer/seller pressure and delta are estimates from provider candle data. Research results never submit orders or "
    "trigger live alerts. A small sample does not establish future performance.");

// The desktop run card's six controls in rows of 6, 3 or 2 equal columns, 12 px apart and rows
// 14 px apart.
class ControlWrap : public QWidget {
public:
    // Takes the controls as its children, so they are deleted with it. Their order in the list is
    // their reading order, row by row.
    explicit ControlWrap(QList<QWidget *> controls)
        : m_controls(std::move(controls))
    {
        setObjectName(QStringLiteral("research-controls"));
        for (QWidget *control : m_controls)
            control->setParent(this);
        // With height-for-width set, the parent layout asks heightForWidth() for the height at the
        // real width, which has to change as the number of columns changes.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    int columns() const { return researchControlColumns(width()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Rounds the number of rows up. Six controls in 3 columns give (6 + 2) / 3 = 2 rows, so
        // the height is two row heights plus one 14 px gap; in 2 columns they give 3 rows and two
        // gaps.
        const int columns = researchControlColumns(width);
        const int rows = int((m_controls.size() + columns - 1) / columns);
        return rows * rowHeight() + std::max(0, rows - 1) * 14;
    }
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const int columns = researchControlColumns(width());
        // The column width stays fractional and only the edges are rounded, so rounding errors do
        // not add up along a row. At 1000 px, six columns are 156.67 wide: the first ends at 157,
        // the second runs from 169 to 325, and the gap stays 12.
        const double each = (width() - 12.0 * (columns - 1)) / columns;
        for (int i = 0; i < m_controls.size(); ++i) {
            const int row = i / columns, col = i % columns;
            const int x = int(std::round(col * (each + 12)));
            m_controls.at(i)->setGeometry(x, row * (rowHeight() + 14), int(std::round(col * (each + 12) + each)) - x, rowHeight());
        }
    }

private:
    // Every row takes the height of the tallest control, so fields with captions and plain buttons
    // line up. It is measured on each call, so heightForWidth() and resizeEvent() have to use the
    // same rule to agree.
    int rowHeight() const
    {
        int height = 0;
        for (QWidget *control : m_controls)
            height = std::max(height, control->sizeHint().height());
        return height;
    }
    QList<QWidget *> m_controls;
};

// Makes one regular-weight text. Muted is the default for captions and notes; the banner and the
// error lines pass false.
DezText *line(const QString &value, double size, const QString &name, bool muted = true)
{
    auto *t = new DezText(value, TextStyle{size, 400, 0, 0, muted});
    t->setObjectName(name);
    return t;
}

// `ids` and `labels` run in parallel, so `labels` needs at least as many entries as `ids`. The id
// is kept as item data, which lets callers read the choice without parsing the label.
QComboBox *choices(const QString &name, const QStringList &ids, const QStringList &labels, const QString &current)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    for (qsizetype i = 0; i < ids.size(); ++i)
        box->addItem(labels.at(i), ids.at(i));
    // A saved view may hold a market or timeframe that is not offered; it stays chosen.
    if (box->findData(current) < 0)
        box->addItem(current, current);
    // The index is looked up only after the possible extra item was added, so it is found for an
    // id outside the list too.
    box->setCurrentIndex(box->findData(current));
    return box;
}

// A drop-down under its caption.
QWidget *labelled(const QString &caption, QComboBox *box)
{
    auto *field = new QWidget;
    // Drops the part of the box's name after the colon, so "research-market:XAU_USD" gives
    // "research-market-field" whatever market is chosen.
    field->setObjectName(box->objectName().section(u':', 0, 0) + QStringLiteral("-field"));
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(line(caption, 11, QStringLiteral("research-field-label")));
    column->addWidget(box);
    return field;
}

// The bar counts in thousandths: 42.5 percent becomes 425, and a value above 100 is held at 1000.
// Without a numeric percent, the range 0 to 0 makes Qt show a busy bar.
QProgressBar *progressBar(const QJsonObject &progress)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("research-progress"));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    if (const std::optional<double> percent = number(progress.value(QStringLiteral("percent")))) {
        bar->setRange(0, 1000);
        bar->setValue(int(std::round(std::clamp(*percent / 100.0, 0.0, 1.0) * 1000)));
    } else {
        bar->setRange(0, 0); // no share known yet
    }
    return bar;
}

// Takes a widget off the page at once but deletes it only when control is back in the event loop,
// so a button can be retired from inside its own click handler. Without a parent it is also no
// longer found among the page's children beside its replacement.
void retire(QWidget *old)
{
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

} // namespace

namespace {

// Takes the largest of the three heights because the pair sets geometry by hand, without a layout
// that would respect the children's minimum sizes.
int heightOf(const QWidget *widget)
{
    return std::max({widget->sizeHint().height(), widget->minimumSizeHint().height(), widget->minimumHeight()});
}

} // namespace

// Both widgets become children of the pair, which places them itself in resizeEvent().
ResearchPair::ResearchPair(QWidget *first, QWidget *second, QWidget *parent)
    : QWidget(parent)
    , m_first(first)
    , m_second(second)
{
    setObjectName(QStringLiteral("research-pair"));
    first->setParent(this);
    second->setParent(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// From 340 px the two stand side by side and the taller one decides; below that they are stacked
// 12 px apart. Heights of 60 and 70 give 70 at 340 px and 142 at 339 px.
int ResearchPair::heightForWidth(int width) const
{
    const int first = heightOf(m_first), second = heightOf(m_second);
    return width >= 340 ? std::max(first, second) : first + 12 + second;
}

QSize ResearchPair::sizeHint() const
{
    return QSize(340, heightForWidth(340));
}

// A minimum width of 0 lets the pair shrink into its stacked form instead of forcing the page
// wider. The height is that of the stack, since 0 is below 340.
QSize ResearchPair::minimumSizeHint() const
{
    return QSize(0, heightForWidth(0));
}

void ResearchPair::resizeEvent(QResizeEvent *)
{
    if (sideBySide()) {
        // The second widget is placed from the right edge, so an odd pixel goes into the gap: 340
        // px gives two of 164 with 12 between, 341 px gives the same two with 13.
        const int each = (width() - 12) / 2;
        m_first->setGeometry(0, 0, each, heightOf(m_first));
        m_second->setGeometry(width() - each, 0, each, heightOf(m_second));
    } else {
        const int top = heightOf(m_first);
        m_first->setGeometry(0, 0, width(), top);
        m_second->setGeometry(0, top + 12, width(), heightOf(m_second));
    }
}

// Turns an id into its short label by moving the unit behind the number: "H4" becomes "4h" and
// "M15" becomes "15m". "D" has no number and is handled first.
QString timeframeLabel(const QString &id)
{
    if (id == u"D")
        return QStringLiteral("1D");
    if (id.startsWith(u'H'))
        return id.mid(1) + u'h';
    return id.mid(1) + u'm';
}

// Lengths in months, shortest first. Each one of 12 or more is a multiple of 12, which the
// whole-year division in researchPeriodLabel() relies on, and none is 0, which the period box uses
// for custom dates.
const QList<int> &researchPeriodPresets()
{
    static const QList<int> presets{1, 3, 6, 12, 24, 60, 120, 240};
    return presets;
}

QString researchPeriodLabel(int months)
{
    if (months < 12)
        return QString::number(months) + (months == 1 ? QStringLiteral(" month") : QStringLiteral(" months"));
    // 12 gives "1 year" and 240 gives "20 years"; the division drops any months beyond full years.
    return QString::number(months / 12) + (months == 12 ? QStringLiteral(" year") : QStringLiteral(" years"));
}

// Finds the preset that the two dates stand for, so the period box can show it without the state
// storing one. The dates are compared as researchDay() text.
std::optional<int> researchPeriodPreset(const QDate &start, const QDate &end, const QDate &today)
{
    // A preset always ends today. A period that ended yesterday is therefore shown as custom
    // dates, even if its length matches a preset.
    if (researchDay(end) != researchDay(today))
        return std::nullopt;
    for (int months : researchPeriodPresets()) {
        if (researchDay(start) == researchDay(researchMonthsAgo(today, months)))
            return months;
    }
    return std::nullopt;
}

// 1000 px and up gives 6 columns, 740 to just under 1000 gives 3, anything narrower 2. Six
// controls fill their rows completely in each case.
int researchControlColumns(double width)
{
    return width >= 1000 ? 6 : width >= 740 ? 3 : 2;
}

// Shows a calendar panel and resumes when it closes. Cancel sends an empty QVariant, which cannot
// convert to a date and so ends as nullopt, the same as a panel closed without a value. The dates
// are taken by value because the coroutine outlives the caller's expression.
QCoro::Task<std::optional<QDate>> researchPickDate(QWidget *context, QDate initial, QDate first, QDate last)
{
    PanelBuilder builder = [initial, first, last]() -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("research-date-picker"));
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(18, 18, 18, 18);
        auto *calendar = new QCalendarWidget;
        calendar->setObjectName(QStringLiteral("research-date-calendar"));
        calendar->setFirstDayOfWeek(Qt::Sunday);
        // `first` must not be after `last`, because the std::clamp below is undefined for a
        // reversed range.
        calendar->setDateRange(first, last);
        // A start before the first day opens on the first day; nothing changes until a pick.
        calendar->setSelectedDate(std::clamp(initial, first, last));
        column->addWidget(calendar);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("research-date-cancel"));
        auto *ok = new QPushButton(QStringLiteral("OK"));
        ok->setObjectName(QStringLiteral("research-date-ok"));
        QObject::connect(cancel, &QPushButton::clicked, box, [box] { closeDezPanel(box, QVariant()); });
        QObject::connect(ok, &QPushButton::clicked, box, [box, calendar] { closeDezPanel(box, calendar->selectedDate()); });
        // Activating a day, by double-click or Enter, picks it straight away without the OK
        // button.
        QObject::connect(calendar, &QCalendarWidget::activated, box, [box](QDate day) { closeDezPanel(box, day); });
        buttons->addWidget(cancel);
        buttons->addWidget(ok);
        column->addLayout(buttons);
        return box;
    };
    auto showing = showDezPanel(std::move(builder), context);
    const std::optional<QVariant> picked = co_await std::move(showing);
    if (!picked || !picked->canConvert<QDate>())
        co_return std::nullopt;
    // The range is checked again on the returned value, so callers can rely on a valid day from
    // `first` to `last`, both included.
    const QDate day = picked->toDate();
    if (!day.isValid() || day < first || day > last)
        co_return std::nullopt;
    co_return day;
}

QString researchSummaryLine(const QJsonObject &result, bool desktop, const JsonNumberTokens &reals)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QJsonValue count = result.value(QStringLiteral("count"));
    QString candles = textValue(count);
    // A whole count is printed as an integer with grouping, 250000 as "250,000". The 9.0e15 limit
    // lies below 2^53, so a double under it holds whole numbers exactly and the cast to qint64
    // cannot overflow. Other numbers keep their decimals, and a count that is not a number keeps
    // its plain text.
    if (const std::optional<double> n = number(count); n && std::fabs(*n) < 9.0e15 && std::trunc(*n) == *n)
        candles = locale.toString(qint64(*n));
    else if (n)
        candles = locale.toString(*n, 'f', QLocale::FloatingPointShortest);
    return candles + (desktop ? QStringLiteral(" candles \u00B7 ") : QStringLiteral(" completed candles \u00B7 "))
        + researchRawAt(result.value(QStringLiteral("warmup")), reals, QStringLiteral("/warmup")) + QStringLiteral(" warm-up \u00B7 ")
        + researchStamp(result.value(QStringLiteral("first"))) + QStringLiteral(" \u2192 ")
        + researchStamp(result.value(QStringLiteral("last")));
}

// The state gets the page as its parent, so it lives no longer than the page. The signals are
// connected before the first refresh() and before loading starts, so a change made during loading
// reaches the page.
ResearchPage::ResearchPage(DezStore *store, QString companyStrategy, QWidget *parent)
    : QWidget(parent)
    , m_state(new ResearchPageState(store, std::move(companyStrategy), this))
{
    setObjectName(QStringLiteral("research-page"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("strategy-research"));
    m_column = new QVBoxLayout(m_content);
    m_column->setSpacing(18);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The phone keeps its content centred and no wider than 1050 px; the desktop fills the width.
    auto *host = new QWidget;
    auto *centre = new QHBoxLayout(host);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(m_content, 1, Qt::AlignHCenter);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(transparentScrollArea(host));
    QPointer<ResearchPage> self(this);
    m_snack = new BriefNotice(this);
    m_snack->setObjectName(QStringLiteral("research-snack"));
    connect(m_state, &ResearchPageState::changed, this, &ResearchPage::refresh);
    // The rule settings read the store's rules document, which other screens change too.
    if (store)
        connect(store, &DezStore::changed, this, [self] {
            // Other sections do not read the rules document directly, so a store change redraws
            // the page only while Rule Settings is open.
            if (self && self->m_state->section() == 3)
                self->refresh();
        });
    refresh();
    // The rules and the saved report load once the page has been drawn.
    QPointer<ResearchPageState> state(m_state);
    // The zero timer fires from the event loop, after the constructor has returned. With m_state
    // as its context the call is dropped if the state is deleted first; the disposed() test covers
    // a state that is closed but not yet deleted.
    QTimer::singleShot(0, m_state, [state] {
        if (state && !state->disposed())
            startDetached(state->open()); // its failures end in the store's resources, not here
    });
}

ResearchPage::~ResearchPage()
{
    // Runs before QObject deletes the children, so work still waiting can see disposed() while the
    // state object exists.
    m_state->dispose();
}

void ResearchPage::showSnack(const QString &text, int ms)
{
    m_snack->showNotice(QStringLiteral("research"), text, ms);
}

QCoro::Task<> ResearchPage::pickDate(bool start)
{
    // The page may be closed while the picker is open. After the co_await only `self` may be used,
    // and only once it has been tested; `this` may be gone by then.
    QPointer<ResearchPage> self(this);
    const QDate today = researchToday();
    auto picking = researchPickDate(this, start ? m_state->start() : m_state->end(), kFirstHistoryDay, today);
    const std::optional<QDate> day = co_await std::move(picking);
    if (!day || !self || self->m_state->disposed())
        co_return;
    const QDate picked = *day;
    // Only the chosen end of the period is written; the other date stays as the state holds it.
    self->m_state->_changed([picked, start](ResearchInputs &inputs) {
        if (start)
            inputs.start = picked;
        else
            inputs.end = picked;
    });
}

// Joins everything the current section is drawn from into one text, and renew() keeps the section
// while it stays the same. A section that starts to depend on another value needs that value here,
// or it will show old content. A desktop Overview with a result and serial 4 gives "1|0|1|4".
QString ResearchPage::sectionKey()
{
    QStringList key{QString::number(nativeDesktop()), QString::number(m_state->section()),
                    QString::number(m_state->result().has_value()), QString::number(m_state->resultSerial())};
    switch (m_state->section()) {
    case 1:
        // Without a chosen month the key uses the start date. Both ends of the period are
        // included, so the calendar is made again when either changes.
        key << researchDay(m_state->calendarMonth().value_or(m_state->start())) << researchDay(m_state->start())
            << researchDay(m_state->end());
        break;
    case 2:
        key << m_state->tradeFilter() << QString::number(m_state->tradePage())
            << (m_state->openingTrade() ? researchRaw(m_state->openingTrade()->value(QStringLiteral("time"))) : QString());
        // The opening trade counts by its time, or as an empty text when there is none, so the
        // list is made again both when a trade starts opening and when that ends.
        break;
    case 3: {
        // The section is built from the rules the store holds now.
        QJsonObject rules{{QStringLiteral("a"), m_state->mergedSettings(m_state->strategyKey())},
                          {QStringLiteral("b"), m_state->mergedSettings(QStringLiteral("darevid"))}};
        // The settings are reduced to a digest to keep the key short. QJsonObject keeps its keys
        // sorted, so equal settings give equal text and the same digest. Whether a run is going on
        // counts too, so the pane is remade when one starts or ends.
        key << QString::number(m_state->running())
            << QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(rules).toJson(QJsonDocument::Compact),
                                                            QCryptographicHash::Sha1).toHex());
        break;
    }
    default:
        break;
    }
    return key.join(u'|');
}

// Makes the parts that stay for as long as the form does: hero and tabs, or chips, and the help
// card. Banner, run card and section are left out here; renew() inserts them.
void ResearchPage::buildFrame()
{
    const bool desktop = nativeDesktop();
    m_builtDesktop = desktop;
    // takeAt() hands the layout item to the caller, so it is deleted here, while its widget is
    // retired separately. The final stretch is an item without a widget.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *widget = item->widget())
            retire(widget);
        delete item;
    }
    // These widgets have just been retired with the rest. Null tells renew() to insert new ones
    // rather than replace widgets that are no longer in the layout.
    m_runCard = nullptr;
    m_section = nullptr;
    m_banner = nullptr;
    m_shownKey.clear();
    m_chips.clear();
    // QWIDGETSIZE_MAX is Qt's value for no limit, so switching to the desktop form lifts the
    // phone's cap.
    m_content->setMaximumWidth(desktop ? QWIDGETSIZE_MAX : 1050);
    if (desktop)
        m_column->setContentsMargins(6, 8, 6, 28);
    else
        m_column->setContentsMargins(16, 8, 16, 110);
    QPointer<ResearchPage> self(this);
    QPointer<ResearchPageState> held(m_state);
    if (desktop) {
        auto *exportButton = new QPushButton(QStringLiteral("Export trades"));
        exportButton->setObjectName(QStringLiteral("research-export"));
        setKitButtonLook(exportButton, KitButtonLook::outlined);
        // It stands on the blue hero, where the theme's primary outline would not read.
        exportButton->setStyleSheet(QStringLiteral("QPushButton { color: white; border: 1px solid rgba(255,255,255,150); }"
                                                   "QPushButton:disabled { color: rgba(255,255,255,110);"
                                                   " border: 1px solid rgba(255,255,255,70); }"
                                                   "QPushButton:hover { background: rgba(255,255,255,26); }"));
        connect(exportButton, &QPushButton::clicked, this, [self] {
            if (self)
                startDetached(researchCopyTrades(self)); // a failed clipboard write shows nothing
        });
        m_export = exportButton;
        m_column->addWidget(new StudioHero(m_state->strategyName(),
                                           QStringLiteral("A complete research workspace. Refine your rules, test your edge and inspect every setup."),
                                           QStringLiteral("KELVARO DEZ / SYSTEMATIC RESEARCH"), exportButton));
        m_tabs = new StudioTabs(kSections, m_state->section(), [held](int index) {
            if (held)
                held->setSection(index);
        });
        m_tabs->setObjectName(QStringLiteral("research-sections"));
        // Marks the place of the changing parts: the run card goes directly above this widget and
        // the section directly below, in both forms.
        m_switcher = m_tabs;
        m_column->addWidget(m_tabs);
        auto *methodText = new DezText(
            QStringLiteral("Historical simulation starts flat, uses completed candles and configured transaction costs. Warm-up data "
                           "establishes indicators. Ambiguous candle paths use conservative fills. Results do not submit orders and do "
                           "not establish future performance. Broker margin, commission, financing and currency conversion are not "
                           "modeled."),
            TextStyle{12, 400, 0, 1.6, true});
        auto *methodTitle = new DezText(QStringLiteral("Research methodology & limitations"), TextStyle{12, 600});
        auto *method = new DezExpansionTile(methodTitle, nullptr, {methodText},
                                            DezExpansionTile::keyed(this, QStringLiteral("desktop-research-methodology")));
        method->setObjectName(QStringLiteral("desktop-research-methodology"));
        auto *methodCard = new GlassCard(method);
        methodCard->setObjectName(QStringLiteral("research-methodology"));
        m_column->addWidget(methodCard);
    } else {
        m_export = nullptr;
        m_tabs = nullptr;
        // The section chips scroll sideways; choosing one is not an input change.
        auto *chipRow = new QWidget;
        auto *chips = new QHBoxLayout(chipRow);
        chips->setContentsMargins(0, 0, 0, 0);
        chips->setSpacing(8);
        for (int i = 0; i < kSections.size(); ++i) {
            auto *chip = new QPushButton(kSections.at(i));
            chip->setObjectName(QStringLiteral("research-chip-%1").arg(i));
            chip->setCheckable(true);
            chip->setChecked(i == m_state->section());
            // A checkable button has already flipped itself when clicked arrives, so a tap on the
            // current chip would leave it unchecked. The handler first puts back what the state
            // says, then asks for the new section; renew() checks the right chip.
            connect(chip, &QPushButton::clicked, this, [held, chip, i] {
                chip->setChecked(held && held->section() == i); // the state decides, at its next change
                if (held)
                    held->setSection(i);
            });
            chips->addWidget(chip);
            m_chips.append(chip);
        }
        chips->addStretch(1);
        auto *chipScroll = transparentScrollArea(chipRow);
        chipScroll->setObjectName(QStringLiteral("research-chips"));
        chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Measured after all chips were added, so the scroll area is exactly one row high instead
        // of taking spare height from the page.
        chipScroll->setFixedHeight(chipRow->sizeHint().height());
        m_switcher = chipScroll;
        m_column->addWidget(chipScroll);
        auto *helpText = new DezText(m_state->darevid() ? kDarevidHelp : kTressaneHelp, TextStyle{12, 400, 0, 1.6, true});
        helpText->setObjectName(QStringLiteral("research-help-text"));
        auto *helpTitle = new DezText(QStringLiteral("How this research works"), TextStyle{14, 600});
        // Built once per layout, so its open state outlives the rebuilds of the sections.
        m_help = new DezExpansionTile(helpTitle, nullptr, {helpText}, DezExpansionTile::keyed(this, QStringLiteral("research-help")));
        m_help->setObjectName(QStringLiteral("research-help"));
        auto *helpCard = new GlassCard(m_help);
        helpCard->setObjectName(QStringLiteral("research-help-card"));
        m_column->addWidget(helpCard);
    }
    m_column->addStretch(1);
}

// Returns null when there is nothing to say. The desktop form has no banner because its run card
// shows the same messages in the status line.
QWidget *ResearchPage::banner()
{
    if (nativeDesktop() || !m_state->result() || (!m_state->inputsChanged() && !m_state->notice()))
        return nullptr;
    // Changed inputs come before a notice. The test above lets execution get here only if one of
    // the two holds, so the notice is set whenever it is read.
    auto *text = line(m_state->inputsChanged()
                          ? QStringLiteral("Inputs changed. Your previous report stays visible until you run again.")
                          : *m_state->notice(),
                      13, QStringLiteral("research-banner-text"), false);
    auto *card = new GlassCard(text);
    card->setObjectName(QStringLiteral("research-banner"));
    return new DesktopFullWidth(card);
}

void ResearchPage::refresh()
{
    // Signals can still arrive after the state was disposed; nothing may be rebuilt from it then.
    if (m_state->disposed())
        return;
    // The parts made again give back what the member opened, chose in and scrolled.
    kitRebuild(this, [this] { renew(); });
}

// The order matters: a new frame clears the pointers to card, section and banner, and the later
// steps decide by those pointers whether to insert or replace.
void ResearchPage::renew()
{
    if (m_builtDesktop != int(nativeDesktop()))
        buildFrame();
    if (m_export)
        m_export->setEnabled(m_state->result().has_value());
    if (m_tabs)
        m_tabs->setSelectedIndex(m_state->section());
    // setChecked() does not emit clicked, so bringing the chips in line with the state does not
    // call setSection() again.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        if (m_chips.at(i))
            m_chips.at(i)->setChecked(i == m_state->section());

    QWidget *note = banner();
    if (m_banner) {
        m_column->removeWidget(m_banner);
        retire(m_banner);
    }
    // The banner is always the first item. The card and section find their places through
    // m_switcher's current index, so a banner coming or going does not disturb them.
    if (note)
        m_column->insertWidget(0, note);
    m_banner = note;

    QWidget *card = runCard();
    if (m_runCard) {
        // replaceWidget() returns the old layout item, which the caller owns, and leaves the old
        // widget alive as a child of the page; hence the delete here and the separate retire().
        delete m_column->replaceWidget(m_runCard, card);
        // The old card may be the sender of the click that changed the state: it leaves the page
        // now and goes once the click is over.
        retire(m_runCard);
    } else {
        // On a desktop frame the hero is item 0 and the tabs are item 1, so the card becomes item
        // 1 and pushes the tabs to 2. The section is then inserted at 3.
        m_column->insertWidget(m_column->indexOf(m_switcher), card);
    }
    m_runCard = card;

    const QString key = sectionKey();
    // With an equal key the section widget stays as it is, so progress updates during a run
    // replace the run card but not a long report or trade list.
    if (m_section && key == m_shownKey)
        return;
    QWidget *section = sectionArea();
    if (m_section) {
        delete m_column->replaceWidget(m_section, section);
        retire(m_section);
    } else {
        m_column->insertWidget(m_column->indexOf(m_switcher) + 1, section);
    }
    m_section = section;
    m_shownKey = key;
}

// Makes a complete new card from the state on every call. Its widgets keep no values of their own:
// handlers write to the state, and the next card shows the outcome.
QWidget *ResearchPage::runCard()
{
    ResearchPageState *state = m_state;
    const bool desktop = nativeDesktop();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    if (desktop) {
        auto *header = new QHBoxLayout;
        auto *icon = new DezIcon(kResearchIcon, 17);
        icon->setColour(argb(tone::accentBlue), true);
        header->addWidget(icon);
        header->addWidget(new DezText(QStringLiteral("Deep backtest"), TextStyle{15, 700}), 1);
        header->addWidget(line(QStringLiteral("UTC+7 \u00B7 Completed candles"), 11, QStringLiteral("research-run-zone")));
        column->addLayout(header);
    } else {
        auto *header = new TavioFeatureHeader(
            QStringLiteral("Your strategy. Put to the test."),
            state->darevid() ? QStringLiteral("Bollinger/RSI reversals with ATR stops. Inspect signals and historical outcomes using your own risk rules.")
                             : QStringLiteral("Confirmed order blocks + AX momentum. Explore historical outcomes using your own risk and exit rules."),
            kResearchIcon);
        header->setObjectName(QStringLiteral("research-run-header"));
        column->addWidget(header);
    }

    QStringList marketLabels;
    for (const QString &market : kMarkets)
        marketLabels << marketIdentity(market).pair;
    QComboBox *market = choices(QStringLiteral("research-market:") + state->instrument(), kMarkets, marketLabels, state->instrument());
    // The object name carries the chosen market and changes with it, while this key stays the same
    // from one card to the next. The timeframe and period boxes do likewise.
    setKitKey(market, QStringLiteral("research-market"));
    QStringList frameLabels;
    for (const QString &frame : kFrames)
        frameLabels << timeframeLabel(frame);
    QComboBox *frame = choices(QStringLiteral("research-frame:") + state->timeframe(), kFrames, frameLabels, state->timeframe());
    setKitKey(frame, QStringLiteral("research-frame"));
    // A timeframe outside kFrames was appended by choices() with its raw id as text. A saved "M2"
    // makes ten items, and the last is relabelled "2m"; its data stays "M2".
    if (frame->count() > kFrames.size())
        frame->setItemText(frame->count() - 1, timeframeLabel(state->timeframe()));
    if (!desktop) {
        // The phone lists each market with its badge and name, 64 px a row.
        auto *list = qobject_cast<QListView *>(market->view());
        for (int i = 0; i < market->count(); ++i) {
            market->setItemData(i, QSize(0, 64), Qt::SizeHintRole);
            if (list)
                list->setIndexWidget(market->model()->index(i, 0), new MarketLabel(market->itemData(i).toString()));
        }
    }
    QPointer<ResearchPageState> held(state);
    // activated comes only from the user, not from setCurrentIndex(), so building the card changes
    // no input. It also comes when the same item is picked again, and the comparison keeps that
    // from counting as a change.
    connect(market, &QComboBox::activated, market, [held, market](int index) {
        const QString chosen = market->itemData(index).toString();
        if (held && chosen != held->instrument())
            held->_changed([chosen](ResearchInputs &inputs) { inputs.instrument = chosen; });
    });
    connect(frame, &QComboBox::activated, frame, [held, frame](int index) {
        const QString chosen = frame->itemData(index).toString();
        if (held && chosen != held->timeframe())
            held->_changed([chosen](ResearchInputs &inputs) { inputs.timeframe = chosen; });
    });

    const QDate today = researchToday();
    auto *period = new QComboBox;
    period->setObjectName(QStringLiteral("period-") + researchDay(state->start()) + u'-' + researchDay(state->end()));
    setKitKey(period, QStringLiteral("research-period"));
    for (int months : researchPeriodPresets())
        period->addItem(researchPeriodLabel(months), months);
    period->addItem(QStringLiteral("Custom dates"), 0);
    // No matching preset becomes 0, the data of "Custom dates", so the lookup always finds an
    // item.
    const std::optional<int> preset = researchPeriodPreset(state->start(), state->end(), today);
    period->setCurrentIndex(period->findData(preset.value_or(0)));
    QPointer<ResearchPage> self(this);
    connect(period, &QComboBox::activated, period, [self, held, period](int index) {
        const int months = period->itemData(index).toInt();
        if (!held || !self)
            return;
        if (months == 0) {
            startDetached(self->pickDate(true)); // dismissing the picker changes nothing
            return;
        }
        // Today is read again at the moment of choice, because the card may have been made before
        // midnight.
        const QDate today = researchToday();
        held->_changed([months, today](ResearchInputs &inputs) {
            inputs.start = researchMonthsAgo(today, months);
            inputs.end = today;
        });
    });
    auto *from = new QPushButton(QStringLiteral("From ") + researchDay(state->start()));
    from->setObjectName(QStringLiteral("research-from"));
    auto *through = new QPushButton(QStringLiteral("Through ") + researchDay(state->end()));
    through->setObjectName(QStringLiteral("research-through"));
    for (QPushButton *date : {from, through})
        setKitButtonLook(date, KitButtonLook::outlined);
    connect(from, &QPushButton::clicked, from, [self] {
        if (self)
            startDetached(self->pickDate(true)); // dismissing the picker changes nothing
    });
    connect(through, &QPushButton::clicked, through, [self] {
        if (self)
            startDetached(self->pickDate(false)); // dismissing the picker changes nothing
    });
    // The inputs are locked during a run. The run button is not in this list, since it is the way
    // to cancel.
    for (QWidget *control : std::initializer_list<QWidget *>{market, frame, period, from, through})
        control->setEnabled(!state->running());

    auto *run = new QPushButton(state->running() ? QStringLiteral("Cancel research") : QStringLiteral("Run backtest"));
    run->setObjectName(QStringLiteral("research-run"));
    setKitButtonLook(run, KitButtonLook::filled);
    run->setIcon(glyphIcon(state->running() ? kCancelGlyph : kRunGlyph, 18, Qt::white, IconFont::material));
    // Asks the state at the click instead of relying on the button's text, so it acts on whether a
    // run is going on now.
    connect(run, &QPushButton::clicked, run, [held] {
        if (!held)
            return;
        if (held->running())
            held->_cancel();
        else
            startDetached(held->_run()); // the run shows its own failure in the card
    });
    QWidget *marketField = labelled(QStringLiteral("Market"), market);
    QWidget *frameField = labelled(QStringLiteral("Timeframe"), frame);
    QWidget *periodField = labelled(desktop ? QStringLiteral("Period") : QStringLiteral("Backtest period"), period);
    // The phone puts progress and error under the button and returns here; the code after this
    // block serves the desktop only.
    if (!desktop) {
        column->addWidget(new ResearchPair(marketField, frameField));
        column->addWidget(periodField);
        auto *dates = new QHBoxLayout;
        dates->setSpacing(12);
        dates->addWidget(from, 1);
        dates->addWidget(through, 1);
        column->addLayout(dates);
        column->addWidget(line(QStringLiteral("UTC+7 \u00B7 Completed candles \u00B7 500 warm-up bars \u00B7 Up to 250,000 test bars"), 11,
                               QStringLiteral("research-note")));
        column->addWidget(run);
        if (state->running()) {
            column->addWidget(progressBar(state->progress()));
            column->addWidget(line(textValue(state->progress().value(QStringLiteral("message")), QStringLiteral("Preparing history\u2026")),
                                   12, QStringLiteral("research-status")));
        }
        if (state->error()) {
            DezText *error = line(*state->error(), 12, QStringLiteral("research-error"), false);
            error->setColour(argb(tone::lossRed), true);
            column->addWidget(error);
        }
        auto *card = new GlassCard(body);
        card->setObjectName(QStringLiteral("research-run-card"));
        return new DesktopFullWidth(card);
    }
    // This order keeps related controls together at every width. Two columns give market and
    // timeframe, then both dates, then period and run; three give market, timeframe and start
    // date, then end date, period and run.
    column->addWidget(new ControlWrap({marketField, frameField, from, through, periodField, run}));

    // One status line shows the most pressing message: a run's progress first, then changed
    // inputs, then a notice, then the standing limits. An error has its own line below, so it can
    // stand beside any of these.
    QString status;
    if (state->running())
        status = textValue(state->progress().value(QStringLiteral("message")), QStringLiteral("Preparing history\u2026"));
    else if (state->inputsChanged())
        status = QStringLiteral("Inputs changed. Run again to update the report.");
    else if (state->notice())
        status = *state->notice();
    else
        status = QStringLiteral("500 warm-up candles \u00B7 Up to 250,000 test candles \u00B7 Historical simulation only");
    column->addWidget(line(status, 11, QStringLiteral("research-status")));
    if (state->running())
        column->addWidget(progressBar(state->progress()));
    if (state->error()) {
        DezText *error = line(*state->error(), 12, QStringLiteral("research-error"), false);
        error->setColour(argb(tone::lossRed), true);
        column->addWidget(error);
    }
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("research-run-card"));
    return card;
}

QWidget *ResearchPage::sectionArea()
{
    const bool desktop = nativeDesktop();
    const int section = m_state->section();
    // Handled before the result is looked at, so the rules can be opened and edited before the
    // first run.
    if (section == 3)
        return researchSettingsPane(this);
    if (!m_state->result()) {
        auto *title = new DezText(QStringLiteral("Build your evidence"), TextStyle{desktop ? 21.0 : 18.0, 700});
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(title);
        column->addWidget(line(desktop ? QStringLiteral("Choose a market and period, then run a complete historical test.")
                                       : QStringLiteral("Choose a market, timeframe and period, then run a complete historical test."),
                               13, QStringLiteral("research-empty-text")));
        auto *card = new GlassCard(body);
        card->setObjectName(QStringLiteral("research-empty"));
        return card;
    }
    // A reference into the state, not a copy. It is used only while this call builds the widgets
    // and must not be captured in a handler, as a new run can replace the result.
    const QJsonObject &result = *m_state->result();
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("research-report"));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // These places count from the top of the result, as "/warmup" in researchSummaryLine() does.
    // The overview functions expect places counted from the report, which is why they are given
    // the part under "/report".
    const JsonNumberTokens &reals = m_state->resultReals();
    column->addWidget(line(researchSummaryLine(result, desktop, reals), 11, QStringLiteral("research-summary")));
    const QJsonObject report = m_state->report();
    if (section == 1)
        column->addWidget(researchCalendar(this));
    else if (section == 2)
        column->addWidget(researchTrades(this));
    else if (desktop)
        column->addWidget(researchDesktopOverview(report, result, reals.under(QStringLiteral("/report"))));
    else
        column->addWidget(researchOverview(report, reals.under(QStringLiteral("/report"))));
    return area;
}

} // namespace dez

#include "moc_research_page.cpp"
