#pragma once

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace dez::testing {

// Presses the button as a member would; its menu, made on that press, is shut again once open.
inline QMenu *pressOpen(QToolButton *button)
{
    QTimer::singleShot(0, button, [] {
        if (QWidget *open = QApplication::activePopupWidget())
            open->close();
    });
    QTest::mousePress(button, Qt::LeftButton);
    return button->menu();
}

} // namespace dez::testing
