#pragma once

#include "kelvaro_workspace/core/order_flow/flow_hunt_study.h"
#include "kelvaro_workspace/core/order_flow/flow_time.h"
#include "kelvaro_workspace/core/order_flow/flow_zone_memory.h"

#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace dez::flow {

class OrderFlowController;

// The stop-hunt study as a column a trader reads from the top: what happens now, the current
// set-up, where the stops sit and the recent hunts. A tap on a price hands it to the callback.
class FlowHuntPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWide = 270;

    FlowHuntPanel(OrderFlowController *controller, std::function<void(double)> onPrice, QWidget *parent = nullptr);

    // Builds the column again when what it shows changed; a hidden panel builds it when shown.
    void refresh();
    // The column of the last build, none before the first snapshot.
    QWidget *content();
    // The column for a study, read with the controller's snapshot, settings and zone areas.
    QWidget *build(const FlowHuntStudy &study, bool wide);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshColumn(bool hiddenToo);
    // The column's first section, the others handed back as pieces to build after it.
    QWidget *begin(const FlowHuntStudy &study, bool wide, std::vector<std::function<void()>> &rest);
    // Builds the next section of the column; all that are left.
    void buildPiece();
    void finishPieces();

    QPointer<OrderFlowController> m_controller;
    std::function<void(double)> m_onPrice;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    // The looks, the study, the zone areas and the instrument the column was built from: a new
    // data revision that leaves them as they were (a book frame) builds nothing.
    QString m_signature;
    std::optional<FlowHuntStudy> m_study;
    QList<FlowZoneArea> m_areas;
    QJsonValue m_instrument;
    // A change heard while hidden, not built yet.
    bool m_stale = false;
    // The sections of the column still to build, each a frame's work: the first after the
    // column's first paint, each next one a frame after it, on the controller's clock.
    std::vector<std::function<void()>> m_pieces;
    FlowTimer m_pieceTimer;
    // The sections under the first that the column shows, and whether it shows them all.
    size_t m_shown = 0;
    bool m_whole = false;
};

} // namespace dez::flow
