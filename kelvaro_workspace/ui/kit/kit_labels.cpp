#include "kelvaro_workspace/ui/kit/kit_labels.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace dez {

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
    const double r = height() / 2.0;
    painter.drawRoundedRect(rect(), r, r);
}

Eyebrow::Eyebrow(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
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
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        if (w->property("dezHasAppBar").toBool())
            return true;
    }
    return false;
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
    if (event->type() == QEvent::ParentChange)
        refresh();
    QWidget::changeEvent(event);
}

void PageHeading::showEvent(QShowEvent *event)
{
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
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(new DezText(title, TextStyle{15, 600}));
    column->addWidget(new DezText(detail, TextRole::bodySmall));
    row->addLayout(column, 1);
}

} // namespace dez

#include "moc_kit_labels.cpp"
