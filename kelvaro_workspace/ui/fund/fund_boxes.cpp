/*
 * Builds the small boxes of the fund screens: key-value rows, alerts, warnings, notes, numbered
 * steps, glass tiles and small print. The constructors put child widgets into layouts, which make
 * them children of the box, so Qt deletes them with it. Alert, warning and note derive from
 * FundThemed because their children store a colour: recolour() sets it in the constructor and has
 * to set it again once the box lands in a window with another theme. Backgrounds are not stored,
 * since paintEvent asks for the colours at each paint.
 */
#include "kelvaro_workspace/ui/fund/fund_boxes.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace dez {

namespace {

// The icon keeps its own width and the text takes the rest, both held to the top so the icon stays
// beside the first line of a long text. The row is returned because the callers need different
// margins: 14 and 12 around a warning, 0 around a note.
QHBoxLayout *iconRow(QWidget *host, DezIcon *icon, QWidget *text)
{
    auto *row = new QHBoxLayout(host);
    row->setSpacing(10);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(text, 1, Qt::AlignTop);
    return row;
}

} // namespace

FundKv::FundKv(const QString &label, const QString &value, FundKvOptions options, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(options.onTap))
{
    const double size = nativeDesktop() ? 13.5 : 14.5;
    m_label = new DezText(label, TextStyle{size, 400, 0, 0, true});
    m_label->setMaxLines(2);
    m_label->setEllipsis(true);
    m_value = new DezText(value, TextStyle{size, 700});
    m_value->setFit(DezText::Fit::shrink);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (options.valueColor)
        m_value->setColour(*options.valueColor);
    if (!options.valueKey.isEmpty())
        m_value->setObjectName(options.valueKey);
    QWidget *end = m_value;
    // Value and pill share one holder, so the 62% limit covers them together: in a row 300 wide
    // the pair gets at most 186, and the value takes what the pill leaves. addWidget makes the
    // pill a child of this row, so one pill can serve one row only; options reused for a second
    // row would pull it out of the first.
    if (options.pill) {
        end = new QWidget;
        auto *row = new QHBoxLayout(end);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(m_value, 1);
        row->addWidget(options.pill, 0, Qt::AlignVCenter);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FundEnds(m_label, end, 0.62, 12));
    // Asks the member, because options.onTap was moved from in the initialiser list and no longer
    // tells whether a tap was given.
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
}

// The tap belongs to the release, not the press. When runFundTap returns false, the base class
// ignores the event and Qt offers it to the parent widget.
void FundKv::mouseReleaseEvent(QMouseEvent *event)
{
    if (!runFundTap(m_onTap, this, event))
        QWidget::mouseReleaseEvent(event);
}

FundAlert::FundAlert(const QString &text, const QString &title, bool strong, QWidget *parent)
    : FundThemed(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(4);
    if (!title.isEmpty()) {
        m_title = new FundEyebrow(title, 11, colours().title);
        column->addWidget(m_title);
    }
    m_text = new DezText(text, TextStyle{strong ? 14.5 : 13.5, strong ? 600 : 500});
    column->addWidget(m_text);
    // Has to follow the creation of m_text, which recolour() uses without a check; m_title may
    // stay null when the title is empty.
    recolour();
}

// Chosen from the theme found through this widget at the moment of the call, so the result can
// change when the box moves to another parent and should not be cached.
FundAlert::Colours FundAlert::colours() const
{
    if (fundDark(this))
        return {argb(0xFF3A1820), argb(0xFF5A2530), argb(0xFFFF94A5), argb(0xFFFFC2CC)};
    return {argb(0xFFFBE9EC), argb(0xFFF1C3CB), argb(0xFFB0354B), argb(0xFF7C1F31)};
}

void FundAlert::recolour()
{
    const Colours c = colours();
    if (m_title)
        m_title->label()->setColour(c.title);
    m_text->setColour(c.text);
}

void FundAlert::paintEvent(QPaintEvent *)
{
    const Colours c = colours();
    paintFundBox(this, c.background, c.edge, nativeDesktop() ? 8 : 14);
}

FundWarn::FundWarn(char32_t icon, const QString &richText, QWidget *parent)
    : FundThemed(parent)
{
    m_glyph = new DezIcon(icon, 18);
    m_text = new QLabel(richText);
    // The format is fixed rather than detected, so the text is always read as markup and a literal
    // < or & has to arrive escaped.
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    iconRow(this, m_glyph, m_text)->setContentsMargins(14, 12, 14, 12);
    recolour();
}

FundAlert::Colours FundWarn::colours() const
{
    if (fundDark(this))
        return {argb(0xFF2E2412), argb(0xFF4A3916), argb(0xFFF0B866), argb(0xFFE9C98D)};
    return {argb(0xFFFDF3E2), argb(0xFFF3DCB0), argb(0xFFB7700B), argb(0xFF6B4708)};
}

void FundWarn::recolour()
{
    const FundAlert::Colours c = colours();
    m_glyph->setColour(c.title);
    // Setting a palette can send change events to the label, so a colour that is already right
    // ends here.
    if (m_text->palette().color(QPalette::WindowText) == c.text)
        return;
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, c.text);
    m_text->setPalette(palette);
}

void FundWarn::paintEvent(QPaintEvent *)
{
    const FundAlert::Colours c = colours();
    paintFundBox(this, c.background, c.edge, nativeDesktop() ? 8 : 16);
}

FundNote::FundNote(char32_t icon, const QString &text, QWidget *parent)
    : FundThemed(parent)
{
    m_glyph = new DezIcon(icon, 18);
    iconRow(this, m_glyph, new DezText(text, TextStyle{13, 400, 0, 0, true}))->setContentsMargins(0, 0, 0, 0);
    recolour();
}

void FundNote::recolour()
{
    m_glyph->setColour(dezThemeOf(this).primary());
}

// The circle is painted, not a child widget, so the layout has to keep its place free: the left
// margin of 38 is the circle's 26 plus a gap of 12, and the minimum height of 26 keeps it whole
// beside a short title. paintEvent uses the same 26.
FundNumbered::FundNumbered(int number, const QString &title, const QString &detail, QWidget *parent)
    : QWidget(parent)
    , m_number(number)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(38, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new DezText(title, TextStyle{14, 700}));
    if (!detail.isEmpty())
        texts->addWidget(new DezText(detail, TextStyle{13, 400, 0, 0, true}));
    row->addLayout(texts, 1);
    setMinimumHeight(26);
    // -1 stands for a centred circle, whose top is worked out at paint time because the height is
    // not known yet: at height 40 it is (40 - 26) / 2 = 7.
    m_circleTop = detail.isEmpty() ? -1 : 0;
}

void FundNumbered::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Looked up at each paint, so this box stores no colour that a theme change would make stale.
    const auto [background, ink] = FundPill::colors(this, FundTone::due);
    // Centred without a detail, at the top with one.
    const double top = m_circleTop < 0 ? (height() - 26) / 2.0 : 0;
    const QRectF circle(0, top, 26, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawEllipse(circle);
    QFont font = TextStyle{12, 800}.font();
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(circle, Qt::AlignCenter, QString::number(m_number));
}

// The whites are fixed and do not follow the theme, so the tile needs a dark ground, which shows
// through its translucent fill.
FundGlass::FundGlass(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(4);
    column->addWidget(new FundEyebrow(label, 10, withOpacity(Qt::white, 0.72)));
    auto *figure = new DezText(value, TextStyle{15, 700});
    figure->setColour(Qt::white);
    figure->setFit(DezText::Fit::shrink);
    column->addWidget(figure);
}

void FundGlass::paintEvent(QPaintEvent *)
{
    paintFundBox(this, withOpacity(Qt::white, 0.10), withOpacity(Qt::white, 0.15), 14);
}

FundGlassRow::FundGlassRow(const QList<std::pair<QString, QString>> &items, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Equal stretch shares the width evenly: three tiles in 316 get (316 - 2 * 8) / 3 = 100 each,
    // as long as their contents fit. An empty list leaves an empty row.
    for (const auto &item : items)
        row->addWidget(new FundGlass(item.first, item.second), 1);
}

FundSmallPrint::FundSmallPrint(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *print = new DezText(text, TextStyle{12, 400, 0, 0, true});
    print->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(print);
}

} // namespace dez
