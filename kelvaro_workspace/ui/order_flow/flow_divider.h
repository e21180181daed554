#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace dez::flow {

// A 7 px strip between two columns of the studio that resizes them by horizontal drags.
class FlowDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 7;

    // onDrag gets each drag update's horizontal distance in pixels.
    explicit FlowDivider(std::function<void(double)> onDrag, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void(double)> m_onDrag;
    std::optional<double> m_from;
};

} // namespace dez::flow
