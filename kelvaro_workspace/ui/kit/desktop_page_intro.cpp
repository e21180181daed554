/*
 * Builds the heading row of a page and the task cards shown on it out of kit texts, buttons and
 * glass cards. A task card stacks a painted mark, two texts and a desktopTextButton in one column,
 * and puts that column in a GlassCard. The task itself is a callback held by the button's click
 * connection, so the card keeps only the title and the button.
 */
#include "kelvaro_workspace/ui/kit/desktop_page_intro.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kOpenGlyph = 0xE89E; // Material "open_in_new"
const QColor kBlue = QColor::fromRgba(0xFF2864ED);

// The icon in a small rounded square tinted in the workspace blue.
class TaskMark : public QWidget {
public:
    TaskMark(char32_t icon, QWidget *parent) : QWidget(parent), m_icon(icon) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tone is worked out at each paint, not stored, and the square gets a copy of it at
        // 12% opacity while the glyph keeps the tone itself.
        const QColor tone = dezTone(this, kBlue);
        QColor tint = tone;
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 9, 9);
        // An inset of 8 on each side of the 36 square leaves 20, the size the glyph is asked for.
        glyphIcon(m_icon, 20, tone, IconFont::material).paint(&p, rect().adjusted(8, 8, -8, -8));
    }

private:
    char32_t m_icon;
};

} // namespace

QPushButton *desktopTextButton(const QString &label, char32_t icon, QWidget *parent)
{
    auto *button = new QPushButton(glyphIcon(icon, 16, kBlue, IconFont::material), label, parent);
    setKitButtonLook(button, KitButtonLook::text);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

DesktopPageIntro::DesktopPageIntro(const QString &title, const QString &text, QWidget *action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop-page-intro"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 18);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *heading = new DezText(title, TextStyle{26, 700});
    heading->setObjectName(QStringLiteral("desktop-page-intro-title"));
    column->addWidget(heading);
    column->addWidget(new DezText(text, TextRole::bodySmall));
    // The texts take all the spare width, which keeps the action at the right edge.
    row->addLayout(column, 1);
    if (action)
        row->addWidget(action, 0, Qt::AlignTop);
    outer->addLayout(row);
}

DesktopTaskCard::DesktopTaskCard(const QString &title, const QString &text, const QString &actionLabel, char32_t icon,
                                 std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    setObjectName(QStringLiteral("desktop-task-card"));
    setAccessibleName(title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new TaskMark(icon, column));
    layout->addWidget(new DezText(title, TextStyle{15, 600}));
    // The stretch gives spare height to the text, so the button stays at the foot of a card taller
    // than its content.
    layout->addWidget(new DezText(text, TextRole::bodySmall), 1);
    m_button = desktopTextButton(actionLabel, kOpenGlyph);
    m_button->setObjectName(QStringLiteral("desktop-task-card-action"));
    // The connection owns the callback and ends with the card. An empty callback is allowed: the
    // click then does nothing.
    connect(m_button, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    outer->addWidget(new GlassCard(column, this));
}

} // namespace dez

#include "moc_desktop_page_intro.cpp"
