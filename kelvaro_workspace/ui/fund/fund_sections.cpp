/*
 * Builds the titled boxes, list rows, buttons, figures and dark top panel of the fund screens out
 * of kit widgets. Sections and rows ask nativeDesktop() once, in their constructors, so their
 * layout stays as built even if the platform answer changes later. The paint code here looks its
 * theme colours up at paint time instead, so a new theme shows at the next repaint. Taps on a row
 * go through runFundTap, while the two button classes use Qt's clicked signal. The grid and dashed
 * frame are free functions that draw with the caller's painter, which lets other widgets share
 * them.
 */
#include "kelvaro_workspace/ui/fund/fund_sections.h"

#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dez {

namespace {

} // namespace

FundSection::FundSection(const QString &title, QWidget *child, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
    , m_boxed(nativeDesktop())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *heading = new FundHeading(title, trailing);
    // The card is given a single content widget, so heading and child are stacked in one column
    // first. On this path m_divider stays null.
    if (!m_boxed) {
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addWidget(heading);
        if (child)
            column->addWidget(child);
        layout->addWidget(new FundCard(inner));
        return;
    }
    auto *head = new QWidget;
    auto *headRow = new QVBoxLayout(head);
    // The 16 px side inset sits on head and body separately, not on the outer layout, so that the
    // divider between them can run the full width. The body adds no vertical padding; a FundRow
    // brings its own.
    headRow->setContentsMargins(16, 12, 16, 12);
    headRow->addWidget(heading);
    layout->addWidget(head);
    m_divider = new KitDivider(KitInk::outline, 1); // the section's hairline
    layout->addWidget(m_divider);
    if (child) {
        auto *body = new QWidget;
        auto *bodyColumn = new QVBoxLayout(body);
        bodyColumn->setContentsMargins(16, 0, 16, 0);
        bodyColumn->addWidget(child);
        layout->addWidget(body);
    }
}

void FundSection::paintEvent(QPaintEvent *)
{
    // On the phone the FundCard is the section's sole content, and the section paints nothing
    // itself.
    if (!m_boxed)
        return;
    const DezTheme &theme = dezThemeOf(this);
    paintFundBox(this, theme.surface(), theme.outlineColour(), 8);
}

FundRow::FundRow(const QString &title, const QString &subtitle, FundRowOptions options, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(options.onTap))
{
    const bool desktop = nativeDesktop();
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title = new DezText(title, TextStyle{desktop ? 14.0 : 15.0, 700});
    // The two texts handle lack of room differently: the title is set to shrink, the subtitle may
    // take up to three lines and then ends in an ellipsis.
    m_title->setFit(DezText::Fit::shrink);
    if (options.titleColour)
        m_title->setColour(*options.titleColour);
    m_subtitle = new DezText(subtitle, TextStyle{desktop ? 12.0 : 12.5, 400, 0, 0, true});
    m_subtitle->setMaxLines(3);
    m_subtitle->setEllipsis(true);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);

    QWidget *start = texts;
    if (options.thumbnail) {
        start = new QWidget;
        auto *row = new QHBoxLayout(start);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        row->addWidget(options.thumbnail, 0, Qt::AlignVCenter);
        // Stretch 1 gives the texts all the width that the thumbnail leaves.
        row->addWidget(texts, 1);
    }
    auto *layout = new QVBoxLayout(this);
    const int pad = desktop ? 10 : 12;
    layout->setContentsMargins(0, pad, 0, pad);
    // 0.42 limits the pill's share of the row: in a row 300 px wide it gets at most 126 px.
    if (options.pill)
        layout->addWidget(new FundEnds(start, options.pill, 0.42, 10));
    else
        layout->addWidget(start);
    // Test m_onTap here, not options.onTap, which was moved from in the initialiser list.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
}

void FundRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release that runFundTap does not take goes to QWidget, which ignores it, so that a parent
    // can still handle it.
    if (!runFundTap(m_onTap, this, event))
        QWidget::mouseReleaseEvent(event);
}

void FundRow::enterEvent(QEnterEvent *event)
{
    // Without a tap handler the flag stays false, so a plain row is never tinted under the
    // pointer.
    m_hover = bool(m_onTap);
    update();
    QWidget::enterEvent(event);
}

void FundRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void FundRow::paintEvent(QPaintEvent *)
{
    if (!m_hover)
        return;
    QPainter painter(this);
    // A widget paints before its children, so this 4% tint lies beneath the texts, thumbnail and
    // pill.
    painter.fillRect(rect(), withOpacity(dezThemeOf(this).textColour(), 0.04));
}

FundShowAll::FundShowAll(int count, const QString &noun, std::function<void()> onPressed, QWidget *parent)
    : QPushButton(QStringLiteral("Show all ") + QString::number(count) + u' ' + noun, parent)
{
    setFlat(true);
    setMinimumSize(44, 40);
    // Maximum stops a wide layout from stretching the button beyond its size hint.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 8px; font-weight: 600; }"));
    // The button's connection owns the handler. Calling an empty std::function would throw, hence
    // the check.
    connect(this, &QPushButton::clicked, this, [onPressed = std::move(onPressed)] {
        if (onPressed)
            onPressed();
    });
}

FlatFigure::FlatFigure(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(new FundEyebrow(label, 11));
    m_value = new DezText(value, TextStyle{18, 700});
    m_value->setFit(DezText::Fit::shrink);
    column->addWidget(m_value);
}

RoundButton::RoundButton(const QString &tooltip, char32_t icon, std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
{
    setToolTip(tooltip);
    // The button shows just a glyph, so the tooltip doubles as its name for screen readers.
    setAccessibleName(tooltip);
    // Keep this in step with sizeHint() and with the glyph's place in paintEvent: 11 + 20 + 11 =
    // 42.
    setFixedSize(42, 42);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DezTheme &theme = dezThemeOf(this);
    painter.setPen(QPen(theme.outlineColour(), 1));
    painter.setBrush(isDown() ? theme.surface().darker(106) : theme.surface());
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the whole ring inside the
    // widget.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    paintGlyph(painter, QRectF(11, 11, 20, 20), m_icon, 20, theme.textColour());
}

void paintHeroGrid(QPainter &painter, QSizeF size, QColor colour)
{
    painter.fillRect(QRectF(QPointF(0, 0), size), colour);
    painter.save();
    painter.setPen(QPen(withOpacity(Qt::white, 0.055), 1.0));
    // Starting at 0.5 centres each line on a pixel, so antialiasing does not smear it over two. A
    // height of 100 gets lines at 0.5, 46.5 and 92.5.
    for (double x = 0.5; x < size.width(); x += 46)
        painter.drawLine(QPointF(x, 0), QPointF(x, size.height()));
    for (double y = 0.5; y < size.height(); y += 46)
        painter.drawLine(QPointF(0, y), QPointF(size.width(), y));
    painter.restore();
}

void paintDashedFrame(QPainter &painter, QSizeF size, QColor colour, double radius)
{
    painter.save();
    QPen pen(colour, 1);
    // Dash lengths are in pen widths, so with a 1 px pen they are pixels.
    pen.setDashPattern({3, 3});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

FundHero::FundHero(QWidget *child, bool ended, QWidget *parent)
    : QWidget(parent)
    , m_ended(ended)
{
    QPalette white = palette();
    // Child widgets inherit these roles from the panel, so their text turns white unless they set
    // colours of their own.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        white.setColor(role, Qt::white);
    setPalette(white);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

QColor FundHero::colour() const
{
    // Checked before the theme, so an ended panel is the same grey in light and dark.
    if (m_ended)
        return argb(0xFF2A2F3D);
    return argb(fundDark(this) ? 0xFF16275F : 0xFF14296B);
}

void FundHero::resizeEvent(QResizeEvent *event)
{
    // The children are clipped to the rounded panel as well.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // The paint clip below limits just this widget's own drawing; the mask is what cuts the
    // children. It is built from rect(), so each resize has to renew it.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

void FundHero::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // paintHeroGrid fills a plain rectangle, and this clip rounds its corners.
    painter.setClipPath(path);
    paintHeroGrid(painter, size(), colour());
}

} // namespace dez
