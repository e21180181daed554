#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace dez {

// The three-way switch "Open trades", "History", "Stats" above the phone's trade pages.
class PhoneTradeTabs : public QWidget {
    Q_OBJECT
public:
    PhoneTradeTabs(int index, std::function<void(int)> onSelect, QWidget *parent = nullptr);

    int index() const { return m_index; }
    QList<QAbstractButton *> segments() const { return m_segments; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    std::function<void(int)> m_onSelect;
    QList<QAbstractButton *> m_segments;
};

} // namespace dez
