#include "kelvaro_workspace/ui/research/research_trades_view.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/core/research/research_trades.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "platform/clipboard_text.h"
#include "kelvaro_workspace/ui/bots/setup_terminal_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/research_overview.h"
#include "kelvaro_workspace/ui/research/research_page.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <QCoroFuture>

#include <algorithm>

namespace dez {

namespace {
namespace tradesview {

constexpr quint32 kSecondary = 0xFF7184A4;
// Material icons.
constexpr char32_t kLongGlyph = 0xE8E5;   // trending_up
constexpr char32_t kShortGlyph = 0xE8E3;  // trending_down
constexpr char32_t kSetupGlyph = 0xE6E1;  // show_chart
constexpr char32_t kPrevGlyph = 0xE5CB;   // chevron_left
constexpr char32_t kNextGlyph = 0xE5CC;   // chevron_right

bool isLong(const QJsonObject &trade)
{
    return trade.value(QStringLiteral("bull")) == QJsonValue(true);
}

QString sideText(const QJsonObject &trade)
{
    return isLong(trade) ? QStringLiteral("Long") : QStringLiteral("Short");
}

QColor tradeResultColour(const QJsonValue &value)
{
    return argb(number(value).value_or(0) >= 0 ? tone::gainGreen : tone::lossRed);
}

DezText *tradeText(const QString &value, TextStyle style, const QString &name = {})
{
    auto *t = new DezText(value, style);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

DezText *tradeSecondary(const QString &value, double size = 12, const QString &name = {})
{
    DezText *t = tradeText(value, TextStyle{size, 400}, name);
    t->setColour(argb(kSecondary));
    return t;
}

QString tradeTitle(const QJsonObject &trade)
{
    return sideText(trade) + QStringLiteral(" \u00B7 ") + textValue(trade.value(QStringLiteral("signal")));
}

// The circular long or short badge of a trade row.
class SideBadge : public QWidget {
public:
    explicit SideBadge(bool bull)
        : m_bull(bull)
    {
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QColor colour = argb(m_bull ? tone::gainGreen : tone::lossRed);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colour, 0.10));
        p.drawEllipse(rect());
        const QIcon icon = glyphIcon(m_bull ? kLongGlyph : kShortGlyph, 18, dezTone(this, colour), IconFont::material);
        icon.paint(&p, QRect(8, 8, 18, 18));
    }

private:
    bool m_bull;
};

// A row that runs an action when clicked.
class TapRow : public QFrame {
public:
    explicit TapRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QJsonObject shownResult(ResearchPage *page)
{
    const std::optional<QJsonObject> &result = page->state()->result();
    return result ? *result : QJsonObject();
}

// The review of a trade's setup, sent and read for the setup terminal.
QCoro::Task<QJsonObject> fetchReview(QPointer<ResearchPage> page, QJsonObject trade)
{
    DezStore *store = page ? page->state()->store() : nullptr;
    if (!store)
        throw Failure(QStringLiteral("This workspace is closed. Reopen it to view the setup."));
    const QJsonObject body = researchReviewRequest(shownResult(page), trade, store->dark());
    auto posting = store->api()->post(QStringLiteral("/api/mobile/research"), body);
    QJsonObject answer = co_await std::move(posting);
    if (!page)
        co_return answer;
    // The market is the one of the result on screen when the answer arrives.
    co_return researchReviewSetup(std::move(answer), shownResult(page), page->state()->strategyName());
}

QString failureSentence(const std::exception &error)
{
    if (const auto *known = dynamic_cast<const Failure *>(&error))
        return known->sentence();
    return QString::fromUtf8(error.what());
}

// The content of the trade detail panel, with its own busy flag and error line.
class TradePanel : public QWidget {
public:
    TradePanel(ResearchPage *page, const QJsonObject &trade)
        : m_page(page)
        , m_trade(trade)
    {
        setObjectName(QStringLiteral("research-trade-panel"));
        ResearchPageState *state = page->state();
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(20, 8, 20, 30);
        column->setSpacing(10);
        column->addWidget(tradeText(tradeTitle(trade), TextStyle{20, 700}, QStringLiteral("research-trade-title")));
        column->addWidget(tradeSecondary(researchStamp(trade.value(QStringLiteral("time")))));

        const auto v = [&trade](const char *key) { return trade.value(QLatin1String(key)); };
        const auto price = [state](const QJsonValue &value) { return state->_price(value); };
        // A raw figure as the server wrote it, by its place under the trade's in the report.
        const std::optional<QString> place =
            researchPlaceIn(state->report().value(QStringLiteral("trades")).toArray(), QStringLiteral("/report/trades"), trade);
        const auto raw = [state, &place](const QJsonValue &value, const QStringList &steps) {
            if (!place)
                return researchRaw(value);
            QString at = *place;
            for (const QString &step : steps)
                at = JsonNumberTokens::child(at, step); // an index is its number's text in a place
            return researchRawAt(value, state->resultReals(), at);
        };
        const auto moneyOf = [](const QJsonValue &value) { return money(number(value)); };
        auto *rows = new QWidget;
        auto *rowsLayout = new QVBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        const QList<QPair<QString, QString>> details{
            {QStringLiteral("Net result / R"), moneyOf(v("pnl")) + QStringLiteral(" / ") + researchNum(v("r")) + QStringLiteral(" R")},
            {QStringLiteral("Outcome"), textValue(v("outcome"))},
            {QStringLiteral("Entry midpoint / fill"), price(v("entry")) + QStringLiteral(" / ") + price(v("entryFill"))},
            {QStringLiteral("Initial stop / final target"), price(v("stop")) + QStringLiteral(" / ") + price(v("target"))},
            {QStringLiteral("Risk / units"), moneyOf(v("riskCash")) + QStringLiteral(" / ") + researchNum(v("units"))},
            {QStringLiteral("Costs / gross result"), moneyOf(v("costs")) + QStringLiteral(" / ") + moneyOf(v("gross"))},
            {QStringLiteral("Exit time / fill"), researchStamp(v("exitTime")) + QStringLiteral(" / ") + price(v("exitFill"))},
            {QStringLiteral("Stop source"), textValue(v("stopSource"))},
            {QStringLiteral("AX delta / buyers / sellers"), researchNum(v("delta")) + QStringLiteral(" / ") + researchNum(v("buyers"))
                                                                + QStringLiteral("% / ") + researchNum(v("sellers")) + u'%'},
            {QStringLiteral("Order-block bounds"), price(v("bottom")) + QStringLiteral(" \u2014 ") + price(v("top"))},
            {QStringLiteral("Contact candle"), researchStamp(v("contactTime"))},
            {QStringLiteral("Active stop"), price(v("activeStop"))},
            {QStringLiteral("Break-even activated"), researchStamp(v("breakevenTime"))},
            {QStringLiteral("Ambiguous candle path"),
             v("ambiguous") == QJsonValue(true) ? QStringLiteral("Conservative fill used") : QStringLiteral("No")},
        };
        for (const auto &[name, value] : details)
            rowsLayout->addWidget(researchDetail(name, value));
        const QJsonArray partials = v("partials").toArray();
        for (qsizetype j = 0; j < partials.size(); ++j) {
            if (!partials.at(j).isObject())
                continue;
            const QJsonObject partial = partials.at(j).toObject();
            const QString at = QString::number(j);
            const QJsonValue time = partial.value(QStringLiteral("time"));
            const QString value = time.isUndefined() || time.isNull()
                ? QStringLiteral("Not filled")
                : researchStamp(time) + u'\n' + money(number(partial.value(QStringLiteral("pnl"))));
            rowsLayout->addWidget(researchDetail(QStringLiteral("Partial ") + raw(partial.value(QStringLiteral("rr")), {QStringLiteral("partials"), at, QStringLiteral("rr")})
                                                     + QStringLiteral(" R \u00B7 ")
                                                     + raw(partial.value(QStringLiteral("percent")), {QStringLiteral("partials"), at, QStringLiteral("percent")})
                                                     + u'%',
                                                 value));
        }
        column->addWidget(new GlassCard(rows));

        m_button = new QPushButton;
        m_button->setObjectName(QStringLiteral("research-trade-setup"));
        m_button->setIcon(glyphIcon(kSetupGlyph, 18, Qt::white, IconFont::material));
        QObject::connect(m_button, &QPushButton::clicked, m_button, [this] { startDetached(viewSetup(QPointer<TradePanel>(this))); });
        column->addWidget(m_button);
        m_error = tradeText(QString(), TextStyle{12, 400}, QStringLiteral("research-trade-error"));
        m_error->setColour(argb(tone::lossRed), true);
        column->addWidget(m_error);
        applyBusy();

        const QJsonArray stages = v("ruleTrace").toArray();
        for (qsizetype s = 0; s < stages.size(); ++s) {
            if (!stages.at(s).isObject())
                continue;
            const QJsonObject stage = stages.at(s).toObject();
            const QString at = QString::number(s);
            column->addWidget(researchDetail(QStringLiteral("Rule stage \u00B7 ")
                                                 + raw(stage.value(QStringLiteral("stage")), {QStringLiteral("ruleTrace"), at, QStringLiteral("stage")}),
                                             researchStamp(stage.value(QStringLiteral("time"))) + QStringLiteral(" \u00B7 ")
                                                 + passed(stage)));
            const QJsonArray conditions = stage.value(QStringLiteral("conditions")).toArray();
            for (qsizetype c = 0; c < conditions.size(); ++c) {
                if (!conditions.at(c).isObject())
                    continue;
                const QJsonObject condition = conditions.at(c).toObject();
                const QStringList here{QStringLiteral("ruleTrace"), at, QStringLiteral("conditions"), QString::number(c)};
                const QJsonValue actual = condition.value(QStringLiteral("actual"));
                column->addWidget(researchDetail(
                    textValue(condition.value(QStringLiteral("condition"))),
                    raw(condition.value(QStringLiteral("frame")), here + QStringList{QStringLiteral("frame")}) + QStringLiteral(" \u00B7 actual ")
                        + (actual.isUndefined() || actual.isNull() ? QStringLiteral("unavailable")
                                                                   : raw(actual, here + QStringList{QStringLiteral("actual")}))
                        + QStringLiteral(" \u00B7 ") + passed(condition)));
            }
        }
        const QJsonArray axSignals = v("axSignals").toArray();
        for (qsizetype k = 0; k < axSignals.size(); ++k) {
            if (!axSignals.at(k).isObject())
                continue;
            const QJsonObject signal = axSignals.at(k).toObject();
            const std::optional<double> delta = number(signal.value(QStringLiteral("delta")));
            column->addWidget(researchDetail(QStringLiteral("Confirmed AX \u00B7 ")
                                                 + raw(signal.value(QStringLiteral("signal")), {QStringLiteral("axSignals"), QString::number(k), QStringLiteral("signal")}),
                                             researchStamp(signal.value(QStringLiteral("time"))) + QStringLiteral("\nDelta ")
                                                 + (delta ? QString::number(*delta, 'f', 2) : QStringLiteral("\u2014"))));
        }
        column->addStretch(1);

        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        outer->addWidget(scroll);
    }

    bool busy() const { return m_busy; }

private:
    static QString passed(const QJsonObject &node)
    {
        return node.value(QStringLiteral("passed")) == QJsonValue(true) ? QStringLiteral("Passed") : QStringLiteral("Blocked");
    }

    void applyBusy()
    {
        m_button->setText(m_busy ? QStringLiteral("Opening Terminal\u2026") : QStringLiteral("View setup in Terminal"));
        m_button->setEnabled(!m_busy);
        m_error->setVisible(!m_error->text().isEmpty());
    }

    static QCoro::Task<> viewSetup(QPointer<TradePanel> panel)
    {
        if (!panel || panel->m_busy)
            co_return;
        panel->m_busy = true;
        panel->applyBusy();
        QPointer<ResearchPage> page = panel->m_page;
        std::optional<QJsonObject> setup;
        std::optional<QString> failure;
        try {
            auto fetching = fetchReview(page, panel->m_trade);
            setup = co_await std::move(fetching);
        } catch (const std::exception &error) {
            failure = failureSentence(error);
        }
        // A panel the member closed meanwhile opens nothing and shows nothing.
        if (!panel)
            co_return;
        if (failure) {
            panel->m_error->setText(*failure);
        } else if (setup) {
            panel->m_busy = false;
            closeDezPanel(panel, QVariant());
            if (page && page->state() && !page->state()->disposed())
                startDetached(openSetupTerminal(page, page->state()->store(), *setup)); // shown until the member closes it
            co_return;
        }
        panel->m_busy = false;
        panel->applyBusy();
    }

    QPointer<ResearchPage> m_page;
    QJsonObject m_trade;
    QPushButton *m_button;
    DezText *m_error;
    bool m_busy = false;
};

QWidget *pagerRow(ResearchPage *page, const ResearchTradePage &pages)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("research-trade-pager"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *previous = new QToolButton;
    previous->setObjectName(QStringLiteral("research-trade-previous"));
    previous->setToolTip(QStringLiteral("Previous trade page"));
    previous->setIcon(glyphIcon(kPrevGlyph, 18, dezThemeOf(page).mutedColour(), IconFont::material));
    previous->setEnabled(pages.shown >= 1);
    auto *next = new QToolButton;
    next->setObjectName(QStringLiteral("research-trade-next"));
    next->setToolTip(QStringLiteral("Next trade page"));
    next->setIcon(glyphIcon(kNextGlyph, 18, dezThemeOf(page).mutedColour(), IconFont::material));
    next->setEnabled(pages.shown < pages.pageCount - 1);
    QPointer<ResearchPageState> state(page->state());
    const int shown = pages.shown;
    QObject::connect(previous, &QToolButton::clicked, previous, [state, shown] {
        if (state)
            state->setTradePage(shown - 1);
    });
    QObject::connect(next, &QToolButton::clicked, next, [state, shown] {
        if (state)
            state->setTradePage(shown + 1);
    });
    DezText *text = tradeText(QStringLiteral("Page %1 of %2").arg(pages.shown + 1).arg(pages.pageCount), TextStyle{12, 400},
                          QStringLiteral("research-trade-page"));
    text->setAlignment(Qt::AlignCenter);
    line->addWidget(previous);
    line->addWidget(text, 1);
    line->addWidget(next);
    return row;
}

QWidget *tableCell(QWidget *child)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(child);
    return box;
}

QWidget *desktopTable(ResearchPage *page, const QList<QJsonObject> &trades)
{
    ResearchPageState *state = page->state();
    auto *table = new QWidget;
    table->setObjectName(QStringLiteral("research-trade-table"));
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(0);
    const QStringList headings{QStringLiteral("Signal / entry time"), QStringLiteral("Side"), QStringLiteral("Entry fill"),
                               QStringLiteral("SL"), QStringLiteral("TP"), QStringLiteral("Exit fill"), QStringLiteral("Result"),
                               QStringLiteral("Net P&L"), QStringLiteral("Setup")};
    for (int c = 0; c < headings.size(); ++c) {
        DezText *heading = tradeText(headings.at(c), TextStyle{12, 600});
        heading->setFit(DezText::Fit::elide);
        heading->setMinimumHeight(40);
        heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(heading, 0, c);
    }
    grid->setRowMinimumHeight(0, 40);
    const std::optional<QJsonObject> &opening = state->openingTrade();
    QPointer<ResearchPage> held(page);
    for (int i = 0; i < trades.size(); ++i) {
        const QJsonObject &trade = trades.at(i);
        const int r = i + 1;
        auto *signal = new QWidget;
        auto *signalColumn = new QVBoxLayout(signal);
        signalColumn->setContentsMargins(0, 6, 0, 6);
        signalColumn->setSpacing(2);
        // Rows are at most 62 px: a long signal name ends in an ellipsis instead of growing its row.
        DezText *signalName = tradeText(textValue(trade.value(QStringLiteral("signal"))), TextStyle{13, 600},
                                        QStringLiteral("research-trade-signal"));
        signalName->setFit(DezText::Fit::elide);
        signalColumn->addWidget(signalName);
        signalColumn->addWidget(tradeSecondary(researchStamp(trade.value(QStringLiteral("time"))), 11));
        grid->addWidget(signal, r, 0);
        DezText *side = tradeText(sideText(trade), TextStyle{13, 500}, QStringLiteral("research-trade-side"));
        side->setColour(argb(isLong(trade) ? tone::gainGreen : tone::lossRed), true);
        grid->addWidget(tableCell(side), r, 1);
        int c = 2;
        for (const char *key : {"entryFill", "stop", "target", "exitFill"})
            grid->addWidget(tableCell(tradeText(state->_price(trade.value(QLatin1String(key))), TextStyle{13, 400})), r, c++);
        grid->addWidget(tableCell(tradeText(textValue(trade.value(QStringLiteral("outcome"))), TextStyle{13, 400})), r, c++);
        DezText *net = tradeText(money(number(trade.value(QStringLiteral("pnl")))), TextStyle{13, 700}, QStringLiteral("research-trade-net"));
        net->setColour(tradeResultColour(trade.value(QStringLiteral("pnl"))), true);
        grid->addWidget(tableCell(net), r, c++);
        const bool thisOne = opening && opening->value(QStringLiteral("time")) == trade.value(QStringLiteral("time"));
        auto *setup = new QPushButton(thisOne ? QStringLiteral("Opening Terminal\u2026") : QStringLiteral("View setup"));
        setup->setObjectName(QStringLiteral("research-view-setup"));
        setup->setFlat(true);
        setup->setIcon(glyphIcon(kSetupGlyph, 16, dezTone(page, argb(tone::accentBlue)), IconFont::material));
        setup->setEnabled(!opening);
        QObject::connect(setup, &QPushButton::clicked, setup, [held, trade] {
            if (held)
                startDetached(researchOpenDesktopSetup(held, trade)); // shows its own failure
        });
        grid->addWidget(tableCell(setup), r, c);
        grid->setRowMinimumHeight(r, 54);
        for (int column = 0; column < grid->columnCount(); ++column)
            if (QLayoutItem *item = grid->itemAtPosition(r, column); item && item->widget())
                item->widget()->setMaximumHeight(62);
    }
    // Every text keeps its one-line width, so a narrow card scrolls the table sideways instead of
    // breaking figures; only a signal name past a fair width ends in an ellipsis.
    constexpr int kWidestSignal = 260;
    for (DezText *words : table->findChildren<DezText *>()) {
        const int natural = words->sizeHint().width();
        words->setMinimumWidth(words->objectName() == u"research-trade-signal" ? std::min(natural, kWidestSignal) : natural);
    }
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("research-trade-table-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(table);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    table->setAutoFillBackground(false);
    scroll->setFixedHeight(table->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

} // namespace tradesview
} // namespace

QWidget *researchTradeTile(ResearchPage *page, const QJsonObject &trade)
{
    using namespace tradesview;
    QPointer<ResearchPage> held(page);
    auto *row = new TapRow([held, trade] {
        if (held)
            startDetached(researchTradeDetail(held, trade)); // ends when the panel closes
    });
    row->setObjectName(QStringLiteral("research-trade-tile"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    line->addWidget(new SideBadge(isLong(trade)), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(tradeText(tradeTitle(trade), TextStyle{14, 600}, QStringLiteral("research-trade-tile-title")));
    texts->addWidget(tradeSecondary(researchStamp(trade.value(QStringLiteral("time"))) + u'\n'
                                   + textValue(trade.value(QStringLiteral("outcome"))) + QStringLiteral(" \u00B7 ")
                                   + researchNum(trade.value(QStringLiteral("r"))) + QStringLiteral(" R"),
                               12, QStringLiteral("research-trade-tile-subtitle")));
    line->addLayout(texts, 1);
    DezText *net = tradeText(money(number(trade.value(QStringLiteral("pnl")))), TextStyle{14, 700}, QStringLiteral("research-trade-tile-net"));
    net->setColour(tradeResultColour(trade.value(QStringLiteral("pnl"))), true);
    net->setAlignment(Qt::AlignRight | Qt::AlignTop);
    net->setFixedWidth(82);
    line->addWidget(net, 0, Qt::AlignTop);
    return row;
}

QWidget *researchTrades(ResearchPage *page)
{
    using namespace tradesview;
    ResearchPageState *state = page->state();
    const QJsonObject report = state->report();
    const QList<QJsonObject> listed = researchListedTrades(report, state->tradeFilter());
    const ResearchTradePage pages = researchTradePage(int(listed.size()), state->tradePage());

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QWidget *title = tradeText(QString::number(listed.size()) + QStringLiteral(" simulated trades"), TextStyle{16, 700},
                               QStringLiteral("research-trades-title"));
    auto *filter = new QComboBox;
    filter->setObjectName(QStringLiteral("research-trade-filter"));
    filter->addItems(researchTradeFilters());
    if (filter->findText(state->tradeFilter()) < 0)
        filter->addItem(state->tradeFilter()); // a saved view's own word stays shown
    filter->setCurrentText(state->tradeFilter());
    QPointer<ResearchPageState> held(state);
    QObject::connect(filter, &QComboBox::activated, filter, [held, filter](int index) {
        if (held)
            held->setTradeFilter(filter->itemText(index));
    });
    auto *copy = new QPushButton(QStringLiteral("Copy CSV"));
    copy->setObjectName(QStringLiteral("research-copy-csv"));
    copy->setFlat(true);
    copy->setEnabled(!listed.isEmpty());
    QPointer<ResearchPage> heldPage(page);
    QObject::connect(copy, &QPushButton::clicked, copy, [heldPage] {
        if (heldPage)
            startDetached(researchCopyTrades(heldPage)); // a failed clipboard write shows nothing
    });
    // On a narrow page the filter and the copy button go under the title, still at the far end.
    QWidget *header = kitWrapRow({title, kitRow({filter, copy}, 12, Qt::AlignVCenter)}, 12, 8, true);
    header->setObjectName(QStringLiteral("research-trades-header"));
    column->addWidget(header);

    if (listed.isEmpty())
        column->addWidget(tradeText(QStringLiteral("No trades met these rules in the selected period."), TextStyle{13, 400},
                                QStringLiteral("research-trades-empty")));
    const QList<QJsonObject> shown = listed.mid(pages.first, pages.count);
    if (nativeDesktop()) {
        if (!shown.isEmpty())
            column->addWidget(desktopTable(page, shown));
    } else {
        for (const QJsonObject &trade : shown)
            column->addWidget(researchTradeTile(page, trade));
    }
    column->addWidget(pagerRow(page, pages));
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("research-trades"));
    return card;
}

QCoro::Task<> researchTradeDetail(ResearchPage *page, QJsonObject trade)
{
    using namespace tradesview;
    QPointer<ResearchPage> held(page);
    PanelBuilder builder = [held, trade]() -> QWidget * {
        return held ? new TradePanel(held, trade) : new QWidget;
    };
    DezPanelOptions options;
    options.isScrollControlled = true;
    options.showDragHandle = true;
    auto showing = showDezPanel(std::move(builder), page, options);
    co_await std::move(showing);
}

QCoro::Task<> researchOpenDesktopSetup(ResearchPage *page, QJsonObject trade)
{
    using namespace tradesview;
    QPointer<ResearchPage> held(page);
    if (!page || page->state()->openingTrade())
        co_return;
    page->state()->setOpeningTrade(trade);
    std::optional<QJsonObject> setup;
    std::optional<QString> failure;
    try {
        auto fetching = fetchReview(held, trade);
        setup = co_await std::move(fetching);
    } catch (const std::exception &error) {
        failure = failureSentence(error);
    }
    const auto shown = [held] { return held && !held->state()->disposed(); };
    if (setup && shown()) {
        auto opening = openSetupTerminal(held, held->state()->store(), *setup);
        co_await std::move(opening);
    } else if (failure && shown()) {
        held->showSnack(QStringLiteral("Could not open setup: ") + *failure);
    }
    if (shown())
        held->state()->setOpeningTrade(std::nullopt);
}

QCoro::Task<> researchCopyTrades(ResearchPage *page)
{
    using namespace tradesview;
    QPointer<ResearchPage> held(page);
    if (!page)
        co_return;
    // The list is shared, not copied; the text of a long report is built off the screen's thread.
    const QList<QJsonObject> trades = objects(page->state()->report().value(QStringLiteral("trades")));
    auto building = QtConcurrent::run([trades] { return researchCsv(trades); });
    const QString csv = co_await building;
    if (!held)
        co_return;
    try {
        auto writing = clipboardText().write(csv);
        co_await std::move(writing);
    } catch (const Failure &) {
        co_return; // nothing to tell: the member can copy again
    }
    if (held && !held->state()->disposed())
        held->showSnack(QStringLiteral("Complete trade CSV copied."), 4000);
}

} // namespace dez
