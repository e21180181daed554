#pragma once

// Shared by the chart view's widget tests.

#include <QToolButton>
#include <QWidget>

namespace dez::testing {

// The control of that name as shown now: rows that were rebuilt linger hidden until deleted.
template <typename T = QToolButton>
T *shown(QWidget *chart, const QString &name)
{
    for (T *widget : chart->findChildren<T *>(name)) {
        if (widget->isVisibleTo(chart))
            return widget;
    }
    return nullptr;
}

} // namespace dez::testing
