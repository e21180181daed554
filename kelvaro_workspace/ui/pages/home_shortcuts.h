#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace dez {

// The phone dashboard's row of shortcut icons, each an equal share of the width.
class HomeShortcuts : public QWidget {
    Q_OBJECT
public:
    struct Shortcut {
        char32_t icon;
        QString label;
        std::function<void()> onTap;
    };

    explicit HomeShortcuts(QList<Shortcut> shortcuts, QWidget *parent = nullptr);
};

} // namespace dez
