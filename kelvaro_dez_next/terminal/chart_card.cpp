#include "kelvaro_dez_next/terminal/chart_card.h"

#include "kelvaro_dez_next/terminal/terminal_page_state.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace dez::terminal {

namespace {
constexpr quint32 kGrey = 0xFF6A6D78;
constexpr quint32 kDeepOrange = 0xFFE65100;
} // namespace

ChartCard::ChartCard(TerminalPageState *state, QString brokerName, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_column(new QVBoxLayout(this))
    , m_progress(new QProgressBar(this))
    , m_error(new DezText(QString(), TextStyle{12, 500}, this))
    , m_canvas(new QWidget(this))
    , m_placeholder(new DezText(QString(), TextStyle{13, 400}, m_canvas))
    , m_source(new DezText(QString(), TextStyle{11, 400}, this))
{
    setObjectName(QStringLiteral("terminal-chart-card"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    m_error->setColour(QColor::fromRgba(kDeepOrange));
    m_error->setObjectName(QStringLiteral("chart-error"));
    m_canvas->setObjectName(QStringLiteral("native-terminal-chart"));
    m_canvas->setMinimumHeight(160);
    auto *canvasColumn = new QVBoxLayout(m_canvas);
    canvasColumn->setContentsMargins(0, 0, 0, 0);
    m_placeholder->setColour(QColor::fromRgba(kGrey));
    m_placeholder->setAlignment(Qt::AlignCenter);
    canvasColumn->addWidget(m_placeholder, 1, Qt::AlignCenter);
    m_source->setColour(QColor::fromRgba(kGrey));
    m_source->setFit(DezText::Fit::elide);
    m_column->addWidget(m_progress);
    m_column->addWidget(m_error);
    m_column->addWidget(m_canvas, 1);
    m_column->addSpacing(5);
    m_column->addWidget(m_source);
    setBrokerName(brokerName);
    refresh();
}

void ChartCard::setBrokerName(const QString &name)
{
    // The chart comes from the OANDA market-data feed; orders go to the member's MT5 account.
    m_source->setText(QStringLiteral("Chart \u00b7 OANDA  |  Orders \u00b7 ") + name + QStringLiteral(" MT5"));
}

void ChartCard::refresh()
{
    m_progress->setVisible(m_state->chartLoading());
    m_error->setVisible(m_state->chartError().has_value());
    m_error->setText(m_state->chartError().value_or(QString()));
    if (m_state->chart()) {
        m_placeholder->setText(QString());
        m_placeholder->hide();
    } else {
        m_placeholder->setText(m_state->chartError() ? QStringLiteral("Chart unavailable. Refresh to try again.")
                                                     : QStringLiteral("Loading completed chart history\u2026"));
        m_placeholder->show();
    }
}

QString ChartCard::placeholder() const
{
    return !m_placeholder->isHidden() ? m_placeholder->text() : QString();
}

QString ChartCard::errorText() const
{
    return !m_error->isHidden() ? m_error->text() : QString();
}

bool ChartCard::loadingShown() const
{
    return !m_progress->isHidden();
}

} // namespace dez::terminal

#include "moc_chart_card.cpp"
