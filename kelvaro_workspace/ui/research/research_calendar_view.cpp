#include "kelvaro_workspace/ui/research/research_calendar_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_calendar.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/core/research/research_trades.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/research_overview.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "kelvaro_workspace/ui/research/research_trades_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {
namespace calendarview {

constexpr char32_t kMonthBackGlyph = 0xE5CB;  // Material chevron_left
constexpr char32_t kMonthNextGlyph = 0xE5CC;  // Material chevron_right
constexpr int kCellHeight = 66;
constexpr int kCellGap = 4;
constexpr int kRowGap = 5;

const QLocale &english()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

QDate firstOf(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

DezText *calendarText(const QString &value, TextStyle style, const QString &name = {})
{
    auto *t = new DezText(value, style);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

// One day of the grid: the day number and, for a day with results, its net.
class DayCell : public QWidget {
public:
    DayCell(std::optional<QDate> date, std::optional<QJsonObject> record, std::function<void()> onTap)
        : m_date(date)
        , m_record(std::move(record))
        , m_onTap(std::move(onTap))
    {
        setObjectName(date ? QStringLiteral("research-day:") + researchDay(*date) : QStringLiteral("research-day-empty"));
        setFixedHeight(kCellHeight);
        setMinimumWidth(20);
        if (m_record)
            setCursor(Qt::PointingHandCursor);
    }

    bool reacts() const { return m_record.has_value(); }
    QColor colour() const { return dezTone(this, argb(researchDayColour(m_record))); }
    QString netText() const { return m_record ? researchDayNet(*m_record) : QString(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_date)
            return;
        const QColor tone = colour();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
        p.fillPath(box, withOpacity(tone, m_record ? 0.09 : 0.025));
        p.setPen(QPen(withOpacity(tone, m_record ? 0.25 : 0.07), 1));
        p.drawPath(box);
        const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
        QFont small = font();
        small.setPixelSize(11);
        p.setFont(small);
        p.setPen(dezThemeOf(this).mutedColour());
        p.drawText(inner, Qt::AlignLeft | Qt::AlignTop, QString::number(m_date->day()));
        if (!m_record)
            return;
        QFont value = font();
        value.setPixelSize(12);
        value.setWeight(QFont::DemiBold);
        const QString net = netText();
        // Shrunk to the cell's width, never grown.
        const double wide = QFontMetricsF(value).horizontalAdvance(net);
        if (wide > inner.width() && wide > 0)
            value.setPixelSize(std::max(6, int(std::floor(12 * inner.width() / wide))));
        p.setFont(value);
        p.setPen(tone);
        p.drawText(inner, Qt::AlignLeft | Qt::AlignBottom, net);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_record && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::optional<QDate> m_date;
    std::optional<QJsonObject> m_record;
    std::function<void()> m_onTap;
};

// Seven equal columns, cells 4 px apart and rows 5 px apart.
class DayGrid : public QWidget {
public:
    explicit DayGrid(QList<QWidget *> cells)
        : m_cells(std::move(cells))
    {
        setObjectName(QStringLiteral("research-day-grid"));
        for (QWidget *cell : m_cells)
            cell->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    int rows() const { return int((m_cells.size() + 6) / 7); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return rows() * kCellHeight + std::max(0, rows() - 1) * kRowGap; }
    QSize sizeHint() const override { return QSize(7 * 40, heightForWidth(0)); }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const double cellWidth = (width() - 6.0 * kCellGap) / 7.0;
        for (int i = 0; i < m_cells.size(); ++i) {
            const int row = i / 7, col = i % 7;
            const int x = int(std::round(col * (cellWidth + kCellGap)));
            const int right = int(std::round(col * (cellWidth + kCellGap) + cellWidth));
            m_cells.at(i)->setGeometry(x, row * (kCellHeight + kRowGap), right - x, kCellHeight);
        }
    }

private:
    QList<QWidget *> m_cells;
};

QToolButton *monthButton(char32_t glyph, const QString &tip, const QString &name, bool enabled, QWidget *context)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, 20, dezThemeOf(context).mutedColour(), IconFont::material));
    button->setEnabled(enabled);
    return button;
}

} // namespace calendarview
} // namespace

QWidget *researchCalendar(ResearchPage *page)
{
    using namespace calendarview;
    ResearchPageState *state = page->state();
    const QJsonObject result = state->result().value_or(QJsonObject());
    const QDate month = firstOf(state->calendarMonth().value_or(state->start()));
    const ResearchCalendarMonth shown = ResearchCalendarMonth::of(result, month);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *bar = new QHBoxLayout;
    QToolButton *previous = monthButton(kMonthBackGlyph, QStringLiteral("Previous research month"),
                                        QStringLiteral("research-month-previous"), month > firstOf(state->start()), page);
    QToolButton *next = monthButton(kMonthNextGlyph, QStringLiteral("Next research month"), QStringLiteral("research-month-next"),
                                    month < firstOf(state->end()), page);
    QPointer<ResearchPageState> held(state);
    QObject::connect(previous, &QToolButton::clicked, previous, [held, month] {
        if (held)
            held->setCalendarMonth(month.addMonths(-1));
    });
    QObject::connect(next, &QToolButton::clicked, next, [held, month] {
        if (held)
            held->setCalendarMonth(month.addMonths(1));
    });
    DezText *title = calendarText(english().toString(month, QStringLiteral("MMMM yyyy")), TextStyle{16, 700},
                           QStringLiteral("research-month-title"));
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(previous);
    bar->addWidget(title, 1);
    bar->addWidget(next);
    column->addLayout(bar);

    const JsonNumberTokens &reals = state->resultReals();
    const QJsonArray months = result.value(QStringLiteral("months")).toArray();
    const QJsonValue trades = shown.summary.value(QStringLiteral("trades"));
    const std::optional<QString> summaryPlace = researchPlaceIn(months, QStringLiteral("/months"), shown.summary);
    DezText *summary = calendarText((trades.isUndefined() ? QStringLiteral("0")
                                     : summaryPlace ? researchRawAt(trades, reals, JsonNumberTokens::child(*summaryPlace, QStringLiteral("trades")))
                                                    : researchRaw(trades))
                                 + QStringLiteral(" closed trades \u00B7 ")
                                 + money(number(shown.summary.value(QStringLiteral("pnl"))).value_or(0)) + QStringLiteral(" realized"),
                             TextStyle{12, 400, 0, 0, true}, QStringLiteral("research-month-summary"));
    summary->setAlignment(Qt::AlignCenter);
    column->addWidget(summary);

    auto *weekdays = new QHBoxLayout;
    weekdays->setSpacing(kCellGap);
    for (const char *day : {"S", "M", "T", "W", "T", "F", "S"}) {
        DezText *name = calendarText(QString::fromLatin1(day), TextStyle{11, 600, 0, 0, true});
        name->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(name, 1);
    }
    column->addLayout(weekdays);

    QList<QWidget *> cells;
    QPointer<ResearchPage> heldPage(page);
    for (int i = 0; i < shown.cells; ++i) {
        const std::optional<QDate> date = shown.dayOf(i);
        const std::optional<QJsonObject> record = date ? shown.record(*date) : std::nullopt;
        cells.append(new DayCell(date, record, [heldPage, date, record] {
            if (heldPage && date && record)
                startDetached(researchDayDetail(heldPage, *date, *record)); // ends when the panel closes
        }));
    }
    column->addWidget(new DayGrid(cells));

    for (qsizetype i = 0; i < months.size(); ++i) {
        if (!months.at(i).isObject())
            continue;
        const QJsonObject record = months.at(i).toObject();
        const QString place = JsonNumberTokens::child(QStringLiteral("/months"), i);
        const auto raw = [&record, &reals, &place](const QString &key) {
            return researchRawAt(record.value(key), reals, JsonNumberTokens::child(place, key));
        };
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("research-month-row"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(calendarText(textValue(record.value(QStringLiteral("month"))), TextStyle{13, 600}));
        texts->addWidget(calendarText(raw(QStringLiteral("trades")) + QStringLiteral(" trades \u00B7 ") + raw(QStringLiteral("wins"))
                                   + QStringLiteral(" wins"),
                               TextStyle{11, 400, 0, 0, true}));
        line->addLayout(texts, 1);
        const std::optional<double> pnl = number(record.value(QStringLiteral("pnl")));
        DezText *value = calendarText(money(pnl), TextStyle{13, 700}, QStringLiteral("research-month-pnl"));
        value->setColour(argb(pnl.value_or(0) >= 0 ? tone::gainGreen : tone::lossRed), true);
        line->addWidget(value);
        column->addWidget(row);
    }

    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("research-calendar"));
    return card;
}

QCoro::Task<> researchDayDetail(ResearchPage *page, QDate date, QJsonObject record)
{
    using namespace calendarview;
    QPointer<ResearchPage> held(page);
    // The day's figures as the server wrote them, by the record's place among the result's days.
    JsonNumberTokens reals;
    if (const ResearchPageState *state = page ? page->state() : nullptr) {
        const QJsonArray days = state->result().value_or(QJsonObject()).value(QStringLiteral("days")).toArray();
        if (const std::optional<QString> place = researchPlaceIn(days, QStringLiteral("/days"), record))
            reals = state->resultReals().under(*place);
    }
    PanelBuilder builder = [held, date, record, reals]() -> QWidget * {
        const auto raw = [&record, &reals](const QString &key) {
            return researchRawAt(record.value(key), reals, JsonNumberTokens::child(QString(), key));
        };
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("research-day-panel"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(8);
        column->addWidget(calendarText(english().toString(date, QStringLiteral("dddd, d MMMM yyyy")), TextStyle{20, 700},
                                QStringLiteral("research-day-title")));
        column->addWidget(researchDetail(QStringLiteral("Realized P&L"), money(number(record.value(QStringLiteral("net"))))));
        column->addWidget(researchDetail(QStringLiteral("Closed trades"), textValue(record.value(QStringLiteral("trades")))));
        column->addWidget(researchDetail(QStringLiteral("Wins / Losses / Break-even"),
                                         raw(QStringLiteral("wins")) + QStringLiteral(" / ") + raw(QStringLiteral("losses"))
                                             + QStringLiteral(" / ") + raw(QStringLiteral("breakeven"))));
        column->addWidget(new KitDivider(KitInk::text));
        if (held) {
            for (const QJsonObject &trade : researchTradesClosedOn(held->state()->report(), date))
                column->addWidget(researchTradeTile(held, trade));
        }
        column->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        return scroll;
    };
    DezPanelOptions options;
    options.isScrollControlled = true;
    options.showDragHandle = true;
    options.useSafeArea = true;
    auto showing = showDezPanel(std::move(builder), page, options);
    co_await std::move(showing);
}

} // namespace dez
