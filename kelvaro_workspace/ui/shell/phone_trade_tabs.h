#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace dez {

// The three-way switch "Open trades", "History", "Stats" above the phone's trade pages. Built
// again for each page, it moves the fill over from the segment `from` showed selected before.
class PhoneTradeTabs : public QWidget {
    Q_OBJECT
public:
    PhoneTradeTabs(int index, std::function<void(int)> onSelect, QWidget *parent = nullptr, int from = -1);
    // How far the fill has come onto the selected segment, 0 to 1.
    double fillShown() const { return m_fill; }

    int index() const { return m_index; }
    QList<QAbstractButton *> segments() const { return m_segments; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    std::function<void(int)> m_onSelect;
    QList<QAbstractButton *> m_segments;
    double m_fill = 1;
};

} // namespace dez
