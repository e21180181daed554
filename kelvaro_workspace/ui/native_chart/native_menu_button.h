#pragma once

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QToolButton>

#include <functional>

namespace dez {

// A tool button whose menu is made when the member first opens it: a toolbar of menus makes and
// styles none of them before one is wanted. Until then it draws the menu mark a menu would give it.
class NativeMenuButton : public QToolButton {
public:
    using Fill = std::function<void(QMenu *)>;

    NativeMenuButton(Fill fill, QWidget *parent)
        : QToolButton(parent)
        , m_fill(std::move(fill))
    {
        setPopupMode(QToolButton::InstantPopup);
        // Clicked by other means than a press (click(), an assistive tool), the menu opens all the same.
        connect(this, &QToolButton::clicked, this, [this] {
            if (!menu()) {
                madeMenu();
                showMenu();
            }
        });
    }

    // The menu, made now if it was not yet.
    QMenu *madeMenu()
    {
        if (!menu()) {
            auto *made = new QMenu(this);
            if (m_fill)
                m_fill(made);
            setMenu(made);
        }
        return menu();
    }

protected:
    void initStyleOption(QStyleOptionToolButton *option) const override
    {
        QToolButton::initStyleOption(option);
        option->features |= QStyleOptionToolButton::HasMenu;
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            madeMenu();
        QToolButton::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        madeMenu();
        QToolButton::keyPressEvent(event);
    }

private:
    Fill m_fill;
};

} // namespace dez
