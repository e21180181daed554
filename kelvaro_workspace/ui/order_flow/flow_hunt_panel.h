#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace dez::flow {

class OrderFlowController;
struct FlowHuntStudy;

// The stop-hunt study as a column a trader reads from the top: what happens now, the current
// set-up, where the stops sit and the recent hunts. A tap on a price hands it to the callback.
class FlowHuntPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWide = 270;

    FlowHuntPanel(OrderFlowController *controller, std::function<void(double)> onPrice, QWidget *parent = nullptr);

    // Builds the column again when what it shows changed.
    void refresh();
    // The column of the last build, none before the first snapshot.
    QWidget *content() const { return m_content; }
    // The column for a study, read with the controller's snapshot, settings and zone areas.
    QWidget *build(const FlowHuntStudy &study, bool wide);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:

    QPointer<OrderFlowController> m_controller;
    std::function<void(double)> m_onPrice;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QString m_signature;
};

} // namespace dez::flow
