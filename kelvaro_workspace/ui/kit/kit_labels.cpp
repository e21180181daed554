/*
 * Provides the small text pieces of a page: tags, section labels, an app bar and headings. They
 * are built from `DezText` and `DezIcon` in ordinary box layouts. An app bar and a page heading
 * could both show the page's title, so a screen marks itself with a property, and the heading
 * looks up its chain of parents for that mark. The heading looks again when its parent changes and
 * when it is shown.
 */
#include "kelvaro_workspace/ui/kit/kit_labels.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

// Qt reads a doubled "&" as a plain one, so "P&L" is passed on as "P&&L" and shows as "P&L".
QString literalLabel(const QString &label)
{
    return QString(label).replace(u'&', QStringLiteral("&&"));
}


Pill::Pill(const QString &text, QColor colour, char32_t icon, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 4, 9, 4);
    row->setSpacing(5);
    // An icon of 0 means none: `m_icon` stays null and the text starts at the left margin.
    if (icon) {
        m_icon = new DezIcon(icon, 12);
        m_icon->setColour(colour, true);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    m_text = new DezText(text, TextStyle{11, 600});
    m_text->setColour(colour, true);
    // The text may shrink in a narrow row.
    m_text->setFit(DezText::Fit::shrink);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    // The hint is the greatest width, so a row with room to spare does not widen the pill, while a
    // narrow one may shrink it. The height stays fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize Pill::sizeHint() const
{
    return layout()->sizeHint();
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_colour, 0.09));
    // Half the height as radius makes the ends half circles: 11 for a pill 22 high.
    const double r = height() / 2.0;
    painter.drawRoundedRect(rect(), r, r);
}

Eyebrow::Eyebrow(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The text is turned to upper case before it is stored, so `label()` holds the capitals and
    // not the text passed in.
    m_text = new DezText(text.toUpper(), TextStyle{10, 600, 1.8, 0, true});
    m_text->setFit(DezText::Fit::elide);
    layout->addWidget(m_text);
}

void markHasAppBar(QWidget *screen)
{
    screen->setProperty("dezHasAppBar", true);
}

bool insideScreenWithAppBar(const QWidget *context)
{
    // The search starts with `context` itself, so a marked screen counts as inside; a null context
    // gives false.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (w->property("dezHasAppBar").toBool())
            return true;
    }
    return false;
}

PageAppBar::PageAppBar(const QString &title, std::function<void()> back, QWidget *parent)
    : QWidget(parent)
    , m_row(new QHBoxLayout(this))
{
    setObjectName(QStringLiteral("page-app-bar"));
    setFixedHeight(52);
    m_row->setContentsMargins(16, 0, 16, 0);
    m_row->setSpacing(4);
    m_title = new DezText(title, TextStyle{17, 600, -0.3}, this);
    m_title->setObjectName(QStringLiteral("page-app-bar-title"));
    m_title->setFit(DezText::Fit::elide);
    m_row->addWidget(m_title, 1);
    if (back)
        setBack(std::move(back));
}

void PageAppBar::setBack(std::function<void()> back)
{
    // The first usable callback wins: an empty one adds no button, and once there is a button
    // later calls change nothing.
    if (m_back || !back)
        return;
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("page-app-bar-back"));
    m_back->setIcon(glyphIcon(0xE5CB, 24, dezThemeOf(this).textColour(), IconFont::material)); // chevron_left
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(44, 44);
    m_back->setAutoRaise(true);
    m_back->setToolTip(QStringLiteral("Back"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    // With the bar as context, the connection ends when the bar is destroyed.
    connect(m_back, &QToolButton::clicked, this, [back = std::move(back)] { back(); });
    m_row->insertWidget(0, m_back);
    // The 24 px icon sits centred in a 44 px button, with 10 px of air on each side. A margin of 4
    // therefore puts the chevron's box at 14, near the 16 where the title starts without a button.
    m_row->setContentsMargins(4, 0, 16, 0);
}

PageHeading::PageHeading(const QString &title, const QString &subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    m_title = new DezText(title, TextRole::titleMedium);
    m_title->setWeight(600);
    m_subtitle = new DezText(subtitle, TextRole::bodySmall);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    row->addLayout(column, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop | Qt::AlignRight);
    refresh();
}

// The title is left out when a marked screen or a `WorkspaceNavigation` is found. A heading
// without a parent cannot see a screen yet, so the answer may change once it is placed.
bool PageHeading::titleShown() const
{
    return !insideScreenWithAppBar(parentWidget()) && !WorkspaceNavigation::maybeOf(this);
}

void PageHeading::refresh()
{
    m_title->setVisible(titleShown());
}

void PageHeading::changeEvent(QEvent *event)
{
    // A heading is often made before it joins its screen; this event is its first chance to find
    // the mark.
    if (event->type() == QEvent::ParentChange)
        refresh();
    QWidget::changeEvent(event);
}

void PageHeading::showEvent(QShowEvent *event)
{
    // Looks once more, because a change further up, such as a parent joining a marked screen or
    // the mark being set late, sends this heading no `ParentChange`.
    refresh();
    QWidget::showEvent(event);
}

TavioFeatureHeader::TavioFeatureHeader(const QString &title, const QString &detail, char32_t icon, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *glyph = new DezIcon(icon, 19);
    glyph->setColour(argb(tone::accentBlue), true);
    // Aligned to the top, so the icon stays beside the title however tall the detail below it
    // grows.
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new DezText(title, TextStyle{15, 600}));
    column->addWidget(new DezText(detail, TextRole::bodySmall));
    row->addLayout(column, 1);
}

} // namespace dez

#include "moc_kit_labels.cpp"
