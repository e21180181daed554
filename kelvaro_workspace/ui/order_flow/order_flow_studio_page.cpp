#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/order_flow/dez_api_order_flow_server.h"
#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/order_flow/flow_chart.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace dez::flow {

namespace {
constexpr quint32 kAccent = 0xFF8157C8;
constexpr quint32 kWarning = 0xFFFF9800;

QString rgba(quint32 argb, double alpha)
{
    const QColor c = QColor::fromRgba(argb);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}
} // namespace

OrderFlowStudioPage::OrderFlowStudioPage(DezStore *store, bool embedded, std::function<void()> onClose,
                                         std::shared_ptr<OrderFlowServer> server, QWidget *parent)
    : QWidget(parent), m_store(store), m_embedded(embedded), m_onClose(std::move(onClose)), m_server(std::move(server))
{
    setObjectName(QStringLiteral("order-flow-studio"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bodyHolder = new QWidget;
    m_body = new QStackedLayout(bodyHolder);
    column->addWidget(bodyHolder, 1);

    m_stateScreen = new QWidget;
    m_stateScreen->setObjectName(QStringLiteral("flow-state-screen"));
    auto *state = new QVBoxLayout(m_stateScreen);
    state->setAlignment(Qt::AlignCenter);
    m_stateGlyph = new QLabel;
    m_stateGlyph->setAlignment(Qt::AlignCenter);
    m_stateGlyph->setStyleSheet(QStringLiteral("font-size:38px;color:%1;").arg(QColor::fromRgba(kAccent).name()));
    m_stateTitle = new QLabel;
    m_stateTitle->setObjectName(QStringLiteral("flow-state-title"));
    m_stateTitle->setAlignment(Qt::AlignCenter);
    m_stateTitle->setStyleSheet(QStringLiteral("font-size:22px;"));
    m_stateMessage = new QLabel;
    m_stateMessage->setObjectName(QStringLiteral("flow-state-message"));
    m_stateMessage->setAlignment(Qt::AlignCenter);
    m_stateMessage->setWordWrap(true);
    m_stateMessage->setMaximumWidth(420);
    auto *progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedHeight(2);
    progress->setMaximumWidth(420);
    m_progress = progress;
    auto *refresh = new QPushButton(QStringLiteral("Refresh access"));
    refresh->setObjectName(QStringLiteral("flow-refresh-access"));
    connect(refresh, &QPushButton::clicked, this, [this] { refreshAccess(); });
    m_refreshButton = refresh;
    auto *retry = new QPushButton(QStringLiteral("Retry connection"));
    retry->setObjectName(QStringLiteral("flow-retry-connection"));
    retry->setFlat(true);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_controller)
            startDetached(m_controller->connect()); // the controller shows its own failure state
    });
    m_retryButton = retry;
    for (QWidget *w : {static_cast<QWidget *>(m_stateGlyph), static_cast<QWidget *>(m_stateTitle),
                       static_cast<QWidget *>(m_stateMessage), m_progress, m_refreshButton, m_retryButton})
        state->addWidget(w, 0, Qt::AlignHCenter);
    m_body->addWidget(m_stateScreen);

    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("flow-large-trade-notice"));
    m_notice->hide();
    column->addWidget(m_notice);

    m_status = new QWidget;
    m_status->setObjectName(QStringLiteral("flow-data-notice"));
    auto *statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(12, 6, 12, 6);
    m_statusDot = new QLabel;
    m_statusDot->setFixedSize(6, 6);
    m_statusText = new QLabel;
    m_statusText->setWordWrap(true);
    statusRow->addWidget(m_statusDot);
    statusRow->addWidget(m_statusText, 1);
    m_status->hide();
    column->addWidget(m_status);
}

OrderFlowStudioPage::~OrderFlowStudioPage()
{
    if (m_controller) {
        disconnect(m_controller.get(), nullptr, this, nullptr);
        m_controller->dispose();
    }
}

void OrderFlowStudioPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_controller)
        start();
}

void OrderFlowStudioPage::start()
{
    if (!m_store)
        return;
    QPointer<DezStore> store = m_store;
    std::shared_ptr<OrderFlowServer> server = m_server;
    if (!server)
        server = std::make_shared<DezApiOrderFlowServer>(store->api());
    OrderFlowController::PresentSession present = [store]() -> std::optional<DezSession> {
        if (!store || !store->api() || !store->api()->session())
            return std::nullopt;
        return *store->api()->session();
    };
    m_controller = OrderFlowController::member(std::move(server), std::move(present), store->owner());
    m_chart = new FlowChart(m_controller.get());
    m_body->addWidget(m_chart);
    connect(m_controller.get(), &OrderFlowController::updated, this, [this] { linked(); });
    startDetached(m_controller->start()); // start reports its failures in the controller's state
    rebuild();
}

void OrderFlowStudioPage::linked()
{
    if (m_controller->largeTradeAlerts() != m_seenLargeTrades) {
        m_seenLargeTrades = m_controller->largeTradeAlerts();
        if (m_controller->settings().largeTradeSound && m_controller->takeAlertSound())
            playDezSound(DezSound::alert, true);
    }
    rebuild();
}

void OrderFlowStudioPage::refreshAccess()
{
    if (m_controller)
        startDetached(m_controller->refreshAccess()); // a refused access shows on the access screen
}

std::optional<OrderFlowStudioPage::StatusLine> OrderFlowStudioPage::statusFor(const QString &dataState)
{
    if (dataState == u"live")
        return std::nullopt;
    if (dataState == u"simulated")
        return StatusLine{QStringLiteral("SIMULATED"), kAccent};
    static const QHash<QString, QString> texts{
        {QStringLiteral("recorded"), QStringLiteral("Recorded")},
        {QStringLiteral("region"), QStringLiteral("Unavailable in this region")},
        {QStringLiteral("restricted"), QStringLiteral("Restricted")},
        {QStringLiteral("stale"), QStringLiteral("Waiting for fresh market data")},
        {QStringLiteral("reconnecting"), QStringLiteral("Gold market data is reconnecting")},
        {QStringLiteral("synchronizing"), QStringLiteral("Synchronizing depth")},
    };
    return StatusLine{texts.value(dataState, dataState), kWarning};
}

std::optional<QString> OrderFlowStudioPage::largeTradeNoticeOf(const OrderFlowController &controller)
{
    const auto &snapshot = controller.snapshot();
    if (!snapshot || controller.largeTrades().isEmpty() || !(controller.settings().largeTrade > 0))
        return std::nullopt;
    const FlowLargeTrade &trade = controller.largeTrades().first();
    if (!controller.isRecent(trade.at))
        return std::nullopt;
    const bool buy = trade.side == u"buy";
    return QStringLiteral("Large ") + (buy ? QStringLiteral("buy ↑") : QStringLiteral("sell ↓")) + QStringLiteral("  ") +
           flowQuantity(trade.quantity, snapshot) + QStringLiteral(" XAU at ") + flowPrice(trade.price, snapshot);
}

void OrderFlowStudioPage::rebuild()
{
    if (!m_controller)
        return;
    const OrderFlowController &c = *m_controller;
    const bool restricted = c.state() == u"restricted";
    if (!c.snapshot()) {
        m_body->setCurrentWidget(m_stateScreen);
        m_stateGlyph->setText(restricted ? QStringLiteral("🔒") : QStringLiteral("≡"));
        m_stateTitle->setText(restricted ? QStringLiteral("Studio access") : QStringLiteral("Preparing Gold workspace"));
        m_stateMessage->setText(c.message().value_or(
            QStringLiteral("Connecting the shared research feed and building recorded chart data.")));
        m_progress->setVisible(!restricted);
        m_retryButton->setVisible(!restricted);
        m_refreshButton->setVisible(restricted);
    } else {
        m_body->setCurrentWidget(m_chart);
        m_chart->rebuild();
    }

    const auto notice = largeTradeNoticeOf(c);
    m_notice->setVisible(bool(notice));
    if (notice)
        m_notice->setText(*notice);

    const auto line = statusFor(c.dataState());
    m_status->setVisible(bool(line));
    if (line) {
        m_status->setStyleSheet(QStringLiteral("#flow-data-notice{background:%1;border-top:1px solid %2;}")
                                    .arg(rgba(line->color, 0.06), rgba(line->color, 0.14)));
        const QString colour = QColor::fromRgba(line->color).name();
        m_statusDot->setStyleSheet(QStringLiteral("background:%1;border-radius:3px;").arg(colour));
        m_statusText->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg(colour));
        m_statusText->setText(line->text);
    }
}

} // namespace dez::flow
