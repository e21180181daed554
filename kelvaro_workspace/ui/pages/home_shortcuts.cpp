/*
 * Lays out a row of tappable icons with labels, in the order given and with equal stretch. Each
 * shortcut handles mouse and keyboard itself and calls its own callback, so the row keeps no
 * state.
 */
#include "kelvaro_workspace/ui/pages/home_shortcuts.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace dez {

namespace {

// One shortcut: the feature glyph over its label, one element announced by the label.
class HomeShortcut : public QWidget {
public:
    HomeShortcut(const HomeShortcuts::Shortcut &shortcut, QWidget *parent)
        : QWidget(parent)
        , m_onTap(shortcut.onTap)
    {
        setObjectName(QStringLiteral("home-shortcut-") + shortcut.label);
        setAccessibleName(shortcut.label);
        // The shortcut is a plain widget, so the hand cursor, the tab stop and the key handling
        // below have to supply what a button would bring along.
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(0);
        auto *glyph = new FeatureIcon(shortcut.label, shortcut.icon, 54, nullptr, IconFont::material);
        glyph->setAccessibleName(QString());
        column->addWidget(glyph, 0, Qt::AlignHCenter);
        column->addSpacing(11); // 10.8 rounded to whole pixels
        auto *label = new DezText(shortcut.label, TextRole::labelSmall);
        label->setSize(11);
        label->setWeight(600);
        label->setMaxLines(1);
        label->setFit(DezText::Fit::elide);
        label->setAlignment(Qt::AlignHCenter);
        // The row is announced once, by its own name.
        label->setAccessibleName(QString());
        column->addWidget(label);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release and only inside the shortcut, so dragging off before letting
        // go cancels it.
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys go to the base class, so that a parent can still handle them; so do these
        // three when there is no callback.
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap)
            m_onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    // A copy, because the list of shortcuts is gone once the row's constructor returns.
    std::function<void()> m_onTap;
};

} // namespace

HomeShortcuts::HomeShortcuts(QList<Shortcut> shortcuts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home-shortcuts"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Shortcut &shortcut : std::as_const(shortcuts))
        layout->addWidget(new HomeShortcut(shortcut, this), 1);
}

} // namespace dez

#include "moc_home_shortcuts.cpp"
