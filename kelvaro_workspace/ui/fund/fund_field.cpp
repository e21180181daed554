/*
 * Builds a labelled input whose money variant filters typed characters, and a wrapper that shrinks
 * one child widget to the room it gets. FundField's constructor settles hints, filter and layout
 * once; later changes come through setHelp and through palette or style events, and both paths end
 * in recolour. FundFit measures everything from its child's size hint. Resizes and layout requests
 * run place, which shows a child that fits and hides one that does not, leaving paintEvent to draw
 * it.
 */
#include "kelvaro_workspace/ui/fund/fund_field.h"

#include "kelvaro_workspace/core/fund/fund_rules.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
constexpr int kMoneyLength = 16;

// Words and sentences share the empty result, so the keyboard's own default stands for them.
Qt::InputMethodHints capitalised(FundCapitalization capitalization)
{
    switch (capitalization) {
    case FundCapitalization::none:
        return Qt::ImhNoAutoUppercase;
    case FundCapitalization::characters:
        return Qt::ImhUppercaseOnly;
    case FundCapitalization::words:
    case FundCapitalization::sentences:
        break;
    }
    return Qt::ImhNone;
}
} // namespace

FundField::FundField(const QString &fieldKey, const QString &label, FundFieldOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_label = new DezText(label, TextStyle{13, 700}, this);
    column->addWidget(m_label);

    m_input = new QLineEdit(this);
    m_input->setObjectName(fieldKey);
    m_input->setText(m_options.text);
    m_input->setPlaceholderText(m_options.hint);
    // Roboto's figures are of equal width already.
    m_input->setFont(TextStyle{16, 600}.font());
    if (m_options.isMoney) {
        m_input->setInputMethodHints(Qt::ImhFormattedNumbersOnly | capitalised(m_options.capitalization));
        m_input->setMaxLength(kMoneyLength);
        // The pattern judges characters, not amounts: an empty text and "1.2.3" both pass it, and
        // reading an amount is left to cents.
        m_input->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[0-9.,]*"))), m_input));
        delete m_options.inputFilter; // a money field keeps to its own filter
        // The options live as long as the field, so the pointer must not outlast the deleted
        // filter.
        m_options.inputFilter = nullptr;
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *dollar = new DezText(QStringLiteral("$"), TextStyle{16, 600, 0, 0, true}, this);
        dollar->setObjectName(QStringLiteral("fund-field-prefix"));
        auto *usd = new DezText(QStringLiteral("USD"), TextStyle{13, 600, 0, 0, true}, this);
        usd->setObjectName(QStringLiteral("fund-field-suffix"));
        row->addWidget(dollar, 0, Qt::AlignVCenter);
        row->addWidget(m_input, 1);
        row->addWidget(usd, 0, Qt::AlignVCenter);
        column->addLayout(row);
    } else {
        m_input->setInputMethodHints(m_options.keyboard.value_or(Qt::ImhNone) | capitalised(m_options.capitalization));
        if (m_options.inputFilter) {
            // setValidator takes no ownership, so the input is made the parent that deletes the
            // filter.
            m_options.inputFilter->setParent(m_input);
            m_input->setValidator(m_options.inputFilter);
        }
        column->addWidget(m_input);
    }
    m_help = new DezText(m_options.help, TextStyle{12.5, 400}, this);
    m_help->setObjectName(fieldKey + QStringLiteral("-help"));
    m_help->setVisible(!m_options.help.isEmpty());
    column->addWidget(m_help);
    // Connected after the starting text is set, so that text does not reach onChanged; a later
    // setText on the input does.
    connect(m_input, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_options.onChanged)
            m_options.onChanged(text);
    });
    recolour();
}

QString FundField::text() const
{
    return m_input->text();
}

std::optional<qint64> FundField::cents() const
{
    return fundCentsOf(m_input->text());
}

void FundField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // recolour sets the palette of the input, so the PaletteChange it causes goes to that child
    // and does not loop back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recolour();
}

void FundField::setHelp(const QString &help, bool error)
{
    m_options.help = help;
    m_options.helpIsError = error;
    m_help->setText(help);
    m_help->setVisible(!help.isEmpty());
    recolour();
}

DezText *FundField::helpText() const
{
    // isHidden tells an explicit hide from a field that is not on screen yet; isVisible would be
    // false for both.
    return m_help->isHidden() ? nullptr : m_help;
}

bool FundField::helpIsError() const
{
    // An error flag without help text counts as no error.
    return m_options.helpIsError && !m_options.help.isEmpty();
}

void FundField::recolour()
{
    const DezTheme &theme = dezThemeOf(this);
    QPalette palette = m_input->palette();
    palette.setColor(QPalette::PlaceholderText, withOpacity(theme.mutedColour(), 0.6));
    m_input->setPalette(palette);
    if (m_help)
        m_help->setColour(m_options.helpIsError ? dezTone(this, argb(tone::lossRed)) : theme.mutedColour());
}

FundFit::FundFit(QWidget *child, Qt::Alignment alignment, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_alignment(alignment)
{
    // Qt hides a widget when its parent changes; place below settles whether it shows.
    m_child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    place();
}

double FundFit::scale() const
{
    const QSize natural = m_child->sizeHint();
    if (natural.width() <= 0 || natural.height() <= 0 || width() <= 0 || height() <= 0)
        return 1;
    // The tighter side decides: a child of 200 by 40 in a room of 100 by 40 gives min(1, 0.5, 1) =
    // 0.5.
    return std::min({1.0, double(width()) / natural.width(), double(height()) / natural.height()});
}

QSize FundFit::sizeHint() const
{
    return m_child->sizeHint();
}

QSize FundFit::minimumSizeHint() const
{
    // Lets a layout squeeze this below the child's size, without which there would be nothing to
    // shrink.
    return QSize(0, 0);
}

int FundFit::heightForWidth(int width) const
{
    const QSize natural = m_child->sizeHint();
    if (natural.width() <= 0 || width >= natural.width())
        return natural.height();
    // Rounded up so that the height does not become the tighter side: 200 by 30 at width 90 needs
    // 13.5, so 14.
    return int(std::ceil(natural.height() * double(width) / natural.width()));
}

QRectF FundFit::placed(QSizeF size) const
{
    double x = (width() - size.width()) / 2;
    double y = (height() - size.height()) / 2;
    if (m_alignment & Qt::AlignLeft)
        x = 0;
    else if (m_alignment & Qt::AlignRight)
        x = width() - size.width();
    if (m_alignment & Qt::AlignTop)
        y = 0;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - size.height();
    return QRectF(QPointF(x, y), size);
}

void FundFit::place()
{
    // The child keeps its natural size, at least 1 by 1, even when shrunk; the scaling happens in
    // paintEvent alone.
    const QSize natural = m_child->sizeHint().expandedTo(QSize(1, 1));
    const double factor = scale();
    // A child that fits stays a live widget; one that must shrink is drawn from a picture.
    m_child->setGeometry(QRect(placed(QSizeF(natural) * factor).topLeft().toPoint(), natural));
    m_child->setVisible(factor >= 1);
    update();
}

void FundFit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void FundFit::paintEvent(QPaintEvent *)
{
    const double factor = scale();
    if (factor >= 1)
        return;
    const QSize natural = m_child->sizeHint();
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = placed(QSizeF(natural) * factor);
    // The offset is in this widget's pixels, so it comes before the scaling, which would otherwise
    // shrink it too.
    painter.translate(target.topLeft());
    painter.scale(factor, factor);
    m_child->resize(natural);
    // Without DrawWindowBackground the child's background is not filled, and what lies behind
    // shows through.
    m_child->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
}

bool FundFit::event(QEvent *event)
{
    // A child whose size changed asks its parent to lay it out again.
    if (event->type() == QEvent::LayoutRequest) {
        // Tells the outer layout of the new size hint; place still runs here because the outer
        // size may stay the same, and then no resize follows.
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

} // namespace dez

#include "moc_fund_field.cpp"
