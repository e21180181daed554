#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace dez {
class DezStore;
}

namespace dez::flow {

class OrderFlowController;
class OrderFlowServer;
class FlowChart;

// The Order Flow Studio screen for gold: one controller for the signed-in member, an access or
// preparing screen until the first snapshot, then the chart, with the large-trade notice and the
// data-state line under the body.
class OrderFlowStudioPage : public QWidget {
    Q_OBJECT
public:
    // server: where the controller reads access and opens its stream; by default the store's client.
    OrderFlowStudioPage(DezStore *store, bool embedded = false, std::function<void()> onClose = {},
                        std::shared_ptr<OrderFlowServer> server = {}, QWidget *parent = nullptr);
    ~OrderFlowStudioPage() override;

    OrderFlowController *controller() const { return m_controller.get(); }
    bool embedded() const { return m_embedded; }

    // The line for a data state and its colour; no text for "live".
    struct StatusLine {
        QString text;
        quint32 color = 0;
    };
    static std::optional<StatusLine> statusFor(const QString &dataState);
    // The large-trade notice for the controller's present state, none when it is not shown.
    static std::optional<QString> largeTradeNoticeOf(const OrderFlowController &controller);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void start();
    void linked();
    void rebuild();
    void refreshAccess();

    QPointer<DezStore> m_store;
    bool m_embedded = false;
    std::function<void()> m_onClose;
    std::shared_ptr<OrderFlowServer> m_server;
    std::unique_ptr<OrderFlowController> m_controller;
    int m_seenLargeTrades = 0;

    QStackedLayout *m_body = nullptr;
    QWidget *m_stateScreen = nullptr;
    QLabel *m_stateGlyph = nullptr;
    QLabel *m_stateTitle = nullptr;
    QLabel *m_stateMessage = nullptr;
    QWidget *m_progress = nullptr;
    QWidget *m_refreshButton = nullptr;
    QWidget *m_retryButton = nullptr;
    FlowChart *m_chart = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_status = nullptr;
    QLabel *m_statusDot = nullptr;
    QLabel *m_statusText = nullptr;
};

} // namespace dez::flow
