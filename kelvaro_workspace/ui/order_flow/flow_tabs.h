#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace dez::flow {

// One row of equal-width tabs: the phone layout's tab strip and the desktop side panel's tabs.
class FlowTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 36;

    FlowTabs(QStringList labels, int selected, std::function<void(int)> onTap, QWidget *parent = nullptr);

    void set(QStringList labels, int selected);
    const QStringList &labels() const { return m_labels; }
    int selected() const { return m_selected; }
    QRectF tabRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_labels;
    int m_selected = 0;
    std::function<void(int)> m_onTap;
};

} // namespace dez::flow
