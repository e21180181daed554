#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

namespace dez {

// The room a desktop page of the workspace leaves around its content: clear of the sidebar, the
// header and the scroll bar, with more at the foot.
inline constexpr QMargins kDesktopPageMargins{18, 18, 18, 28};

// The heading row of a desktop page: title over text, an optional action at the right.
class DesktopPageIntro : public QWidget {
    Q_OBJECT
public:
    DesktopPageIntro(const QString &title, const QString &text, QWidget *action = nullptr, QWidget *parent = nullptr);
};

// A glass card of one task: tinted mark, title, text and a button that runs the task.
class DesktopTaskCard : public QWidget {
    Q_OBJECT
public:
    DesktopTaskCard(const QString &title, const QString &text, const QString &actionLabel, char32_t icon,
                    std::function<void()> onPressed, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QPushButton *button() const { return m_button; }

private:
    QString m_title;
    QPushButton *m_button;
};

// A text button with a Material glyph in the workspace blue before its label.
QPushButton *desktopTextButton(const QString &label, char32_t icon, QWidget *parent = nullptr);

} // namespace dez
