#pragma once

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"

#include <QMap>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace dez {

// The member's open broker position over the plot: dashed entry, stop-loss and take-profit lines
// with their labels. A stop or target label dragged to a new price, a tap on a label or the close
// button hand a review to the host screen; the layer itself sends nothing. It lies exactly over
// the plot, lets the pointer through to the chart, and puts its labels beside itself on the chart.
class NativeLivePositionLayer : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<NativeChartIdentity> identity;
        QList<NativeBrokerPosition> positions;
        double plotWidth = 1;
        double plotHeight = 1;
        std::function<double(double)> priceToY;
        std::function<double(double)> yToPrice;
        double lowestVisible = 0;
        double highestVisible = 1;
        QString scaleSignature;
        bool dark = false;
        bool editable = false;
        int precision = 2;
        std::function<QCoro::Task<>(NativeProtectionReview)> onReviewProtection;
        std::function<QCoro::Task<>(NativeBrokerPosition)> onReviewClose;
        std::function<QCoro::Task<>(NativeBrokerPosition)> onReviewEdit;
        std::function<void(const NativeBrokerPosition &)> onPositionSelected;
        std::optional<NativeProtectionDraft> draft;
        // Where the header with the menu of positions sits, in the layer.
        QPointF headerAt{8, 3};
    };

    explicit NativeLivePositionLayer(QWidget *chart);
    ~NativeLivePositionLayer() override;

    // New inputs from the chart; a changed identity, price mapping or plot ends a drag without a review.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_in; }

    QList<NativeBrokerPosition> positions() const;
    std::optional<NativeBrokerPosition> position() const;
    bool editable() const;
    bool canClose() const;
    double levelPrice(const NativeBrokerPosition &position, NativeProtectionLevel level) const;
    std::optional<NativeProtectionLevel> dragLevel() const { return m_dragLevel; }
    std::optional<double> dragPrice() const { return m_dragPrice; }
    // The header with the menu of positions, a child of the chart; none while it is not shown.
    QWidget *header() const;
    // Label rectangles of the stop loss and take profit in layer coordinates.
    const QMap<NativeProtectionLevel, QRectF> &handleRects() const { return m_handleRects; }

    // The managed drag the chart's gestures drive; global points are screen points.
    bool beginFromGlobal(QPointF point);
    void updateFromGlobal(QPointF point);
    void finishManagedDrag();
    void cancelManagedDrag();
    // A tap on a stop or target label: the host opens its edit review.
    void tapLevel();
    void selectTicket(const QString &ticket);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Row {
        QString id;
        std::optional<NativeProtectionLevel> level;
        QColor colour;
        double price = 0;
        double y = 0;
        double top = 0;
    };
    void rebuild();
    void clearDrag();
    void previewAt(const NativeBrokerPosition &position, double y);
    void checkFreshness();
    QList<Row> rows() const;
    double labelWidth() const;
    double labelHeight() const;

    Inputs m_in;
    std::optional<QString> m_selectedTicket;
    std::optional<QString> m_dragTerms;
    std::optional<NativeProtectionLevel> m_dragLevel;
    std::optional<double> m_dragPrice;
    double m_dragStartY = 0;
    double m_dragLevelY = 0;
    QTimer m_freshTimer;
    bool m_fresh = false;
    QMap<NativeProtectionLevel, QRectF> m_handleRects;
    // Children of the chart, kept across builds: a label being dragged keeps the pointer.
    QPointer<QToolButton> m_header;
    QMap<QString, QPointer<QWidget>> m_labels;
};

} // namespace dez
