#include "kelvaro_workspace/ui/research/research_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/research/research_overview.h"

#include <QComboBox>
#include <QHBoxLayout>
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

const QStringList kMarkets{QStringLiteral("XAU_USD"), QStringLiteral("EUR_USD"), QStringLiteral("GBP_USD"), QStringLiteral("USD_JPY")};
const QStringList kFrames{QStringLiteral("M1"), QStringLiteral("M3"), QStringLiteral("M5"),  QStringLiteral("M10"), QStringLiteral("M15"),
                          QStringLiteral("M30"), QStringLiteral("H1"), QStringLiteral("H4"), QStringLiteral("D")};

QString frameLabel(const QString &id)
{
    if (id == u"D")
        return QStringLiteral("1D");
    if (id.startsWith(u'H'))
        return id.mid(1) + u'h';
    return id.mid(1) + u'm';
}

DezText *line(const QString &value, double size, const QString &name, bool muted = true)
{
    auto *t = new DezText(value, TextStyle{size, 400, 0, 0, muted});
    t->setObjectName(name);
    return t;
}

QComboBox *choices(const QString &name, const QStringList &ids, const QStringList &labels, const QString &current)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    for (qsizetype i = 0; i < ids.size(); ++i)
        box->addItem(labels.at(i), ids.at(i));
    // A saved view may hold a market or timeframe that is not offered; it stays chosen.
    if (box->findData(current) < 0)
        box->addItem(current, current);
    box->setCurrentIndex(box->findData(current));
    return box;
}

void retire(QWidget *old)
{
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

} // namespace

QString researchSummaryLine(const QJsonObject &result, bool desktop)
{
    const QLocale locale(QLocale::English, QLocale::UnitedStates);
    const QJsonValue count = result.value(QStringLiteral("count"));
    QString candles = textValue(count);
    if (const std::optional<double> n = number(count); n && std::fabs(*n) < 9.0e15 && std::trunc(*n) == *n)
        candles = locale.toString(qint64(*n));
    else if (n)
        candles = locale.toString(*n, 'f', QLocale::FloatingPointShortest);
    return candles + (desktop ? QStringLiteral(" candles \u00B7 ") : QStringLiteral(" completed candles \u00B7 "))
        + researchRaw(result.value(QStringLiteral("warmup"))) + QStringLiteral(" warm-up \u00B7 ")
        + researchStamp(result.value(QStringLiteral("first"))) + QStringLiteral(" \u2192 ")
        + researchStamp(result.value(QStringLiteral("last")));
}

ResearchPage::ResearchPage(DezStore *store, QString companyStrategy, QWidget *parent)
    : QWidget(parent)
    , m_state(new ResearchPageState(store, std::move(companyStrategy), this))
{
    setObjectName(QStringLiteral("research-page"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("strategy-research"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(6, 8, 6, 28);
    m_column->setSpacing(18);
    m_column->addWidget(new StudioHero(m_state->strategyName(),
                                       QStringLiteral("A complete research workspace. Refine your rules, test your edge and inspect every setup."),
                                       QStringLiteral("KELVARO DEZ / SYSTEMATIC RESEARCH")));
    m_column->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(transparentScrollArea(m_content));
    connect(m_state, &ResearchPageState::changed, this, &ResearchPage::refresh);
    refresh();
    // The rules and the saved report load once the page has been drawn.
    QPointer<ResearchPageState> state(m_state);
    QTimer::singleShot(0, m_state, [state] {
        if (state && !state->disposed())
            startDetached(state->open()); // its failures end in the store's resources, not here
    });
}

ResearchPage::~ResearchPage()
{
    m_state->dispose();
}

void ResearchPage::refresh()
{
    QWidget *card = runCard();
    if (m_runCard) {
        m_column->replaceWidget(m_runCard, card);
        // The old card may be the sender of the click that changed the state: it leaves the page
        // now and goes once the click is over.
        retire(m_runCard);
    } else {
        m_column->insertWidget(1, card);
    }
    m_runCard = card;

    const bool desktop = nativeDesktop();
    const bool hasResult = m_state->result().has_value();
    if (m_report && m_shownSerial == m_state->resultSerial() && m_shownDesktop == desktop && m_shownResult == hasResult)
        return;
    QWidget *report = reportArea();
    if (m_report) {
        m_column->replaceWidget(m_report, report);
        retire(m_report);
    } else {
        m_column->insertWidget(2, report);
    }
    m_report = report;
    m_shownSerial = m_state->resultSerial();
    m_shownDesktop = desktop;
    m_shownResult = hasResult;
}

QWidget *ResearchPage::runCard()
{
    ResearchPageState *state = m_state;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->addWidget(new DezText(QStringLiteral("Deep backtest"), TextStyle{15, 700}), 1);
    header->addWidget(line(QStringLiteral("UTC+7 \u00B7 Completed candles"), 11, QStringLiteral("research-run-zone")));
    column->addLayout(header);

    QStringList marketLabels;
    for (const QString &market : kMarkets)
        marketLabels << marketIdentity(market).pair;
    QComboBox *market = choices(QStringLiteral("research-market:") + state->instrument(), kMarkets, marketLabels, state->instrument());
    QStringList frameLabels;
    for (const QString &frame : kFrames)
        frameLabels << frameLabel(frame);
    QComboBox *frame = choices(QStringLiteral("research-frame:") + state->timeframe(), kFrames, frameLabels, state->timeframe());
    if (frame->count() > kFrames.size())
        frame->setItemText(frame->count() - 1, frameLabel(state->timeframe()));
    market->setEnabled(!state->running());
    frame->setEnabled(!state->running());
    QPointer<ResearchPageState> held(state);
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
    auto *run = new QPushButton(state->running() ? QStringLiteral("Cancel research") : QStringLiteral("Run backtest"));
    run->setObjectName(QStringLiteral("research-run"));
    connect(run, &QPushButton::clicked, run, [held] {
        if (!held)
            return;
        if (held->running())
            held->_cancel();
        else
            startDetached(held->_run()); // the run shows its own failure in the card
    });
    auto *controls = new QHBoxLayout;
    controls->setSpacing(12);
    controls->addWidget(market, 1);
    controls->addWidget(frame, 1);
    controls->addWidget(run, 1);
    column->addLayout(controls);
    column->addWidget(line(QStringLiteral("From ") + researchDay(state->start()) + QStringLiteral(" \u00B7 Through ")
                               + researchDay(state->end()),
                           11, QStringLiteral("research-period")));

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
    if (state->running()) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("research-progress"));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        if (const std::optional<double> percent = number(state->progress().value(QStringLiteral("percent")))) {
            bar->setRange(0, 1000);
            bar->setValue(int(std::round(std::clamp(*percent / 100.0, 0.0, 1.0) * 1000)));
        } else {
            bar->setRange(0, 0); // no share known yet
        }
        column->addWidget(bar);
    }
    if (state->error()) {
        DezText *error = line(*state->error(), 12, QStringLiteral("research-error"), false);
        error->setColour(argb(tone::lossRed), true);
        column->addWidget(error);
    }
    auto *card = new GlassCard(body);
    card->setObjectName(QStringLiteral("research-run-card"));
    return card;
}

QWidget *ResearchPage::reportArea()
{
    const bool desktop = nativeDesktop();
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
    const QJsonObject &result = *m_state->result();
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("research-report"));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(line(researchSummaryLine(result, desktop), 11, QStringLiteral("research-summary")));
    const QJsonObject report = m_state->report();
    column->addWidget(desktop ? researchDesktopOverview(report, result) : researchOverview(report));
    return area;
}

} // namespace dez

#include "moc_research_page.cpp"
