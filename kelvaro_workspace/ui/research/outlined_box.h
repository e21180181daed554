#pragma once

#include <QWidget>

namespace dez {

// A box drawn as a 1 px rounded outline in the theme's outline colour, its children inside.
class OutlinedBox : public QWidget {
public:
    explicit OutlinedBox(double radius, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
};

} // namespace dez
