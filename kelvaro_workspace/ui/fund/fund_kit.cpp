/*
 * Supplies the building blocks of the fund screens: money texts, result colours, pills, cards,
 * rows, buttons, the step line and the tick. Most widgets look their colours up from the theme
 * while painting, so a theme change needs no more than a repaint. Where a child keeps a colour of
 * its own, FundThemed calls recolour again when the widget is shown, moved or given a new palette.
 * The button and the tick hold animated values that a timer or animation changes before asking for
 * a repaint. Containers put their children in a Qt layout, which makes the container their parent.
 */
#include "kelvaro_workspace/ui/fund/fund_kit.h"

#include "kelvaro_workspace/core/fund/fund_rules.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace dez {

namespace {

QFont boldFont(double size, int weight = 700)
{
    return TextStyle{size, weight}.font();
}

} // namespace

// The words come back without a parent, so the caller owns them until a layout or parent takes
// them. The key becomes the object name by which they can be found, and an empty key leaves the
// name unset.
DezText *fundWords(const QString &text, const TextStyle &style, bool muted, const QString &key)
{
    auto *words = new DezText(text, style);
    words->setFit(DezText::Fit::wrap);
    words->setMuted(muted);
    if (!key.isEmpty())
        words->setObjectName(key);
    return words;
}

bool fundDark(const QWidget *context) { return dezThemeOf(context).dark; }

QString fundMoney(qint64 cents, bool signedText)
{
    // Unsigned, so that the lowest amount has an absolute value too.
    const quint64 magnitude = cents < 0 ? 0 - quint64(cents) : quint64(cents);
    QString whole = QString::number(magnitude / 100);
    // Goes from the right so that each comma moves only digits already dealt with. "1234567" gets
    // one at 4 and then one at 1, giving "1,234,567". Stopping at 0 keeps a comma from the front
    // of a three-digit number.
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, u',');
    const QString sign = cents < 0 ? QStringLiteral("\u2212") : signedText && cents > 0 ? QStringLiteral("+") : QString();
    // The cents are padded to two digits, so 5 gives $0.05 and not $0.5.
    return sign + u'$' + whole + u'.' + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Drops the cents only when they are zero and never rounds: 500000 gives $5,000, while 500050
// stays $5,000.50.
QString fundRoundMoney(qint64 cents)
{
    QString text = fundMoney(cents);
    if (text.endsWith(QStringLiteral(".00")))
        text.chop(3);
    return text;
}

QString fundPaidLabel(const FundPayout &payout)
{
    if (payout.paid())
        return QStringLiteral("Paid ") + fundMomentDay(payout.paidAt);
    return QStringLiteral("To be paid");
}

// Returns a colour settled for the context's theme at the moment of the call. A caller that keeps
// it has to ask again after a theme change, unlike with setFundResultColour.
QColor fundResultColor(const QWidget *context, qint64 cents)
{
    if (cents > 0)
        return dezTone(context, argb(0xFF087D74));
    if (cents < 0)
        return dezTone(context, argb(0xFFC3465B));
    return dezThemeOf(context).textColour();
}

// Each call replaces what an earlier one set. Zero therefore has to clear the colour, or a text
// used again after a gain would stay green.
void setFundResultColour(DezText *text, qint64 cents)
{
    // Toned colours are resolved when painted; no colour at all is the body colour.
    if (cents > 0)
        text->setColour(argb(tone::gainGreen), true);
    else if (cents < 0)
        text->setColour(argb(tone::lossRed), true);
    else
        text->clearColour();
}

// A widget is often built before it has its place in a window, so the colours chosen then may
// belong to another theme. Choosing them again here puts them right before the first paint.
void FundThemed::showEvent(QShowEvent *event)
{
    recolour();
    QWidget::showEvent(event);
}

void FundThemed::changeEvent(QEvent *event)
{
    // A new theme arrives as a palette change on the subtree.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
        recolour();
    QWidget::changeEvent(event);
}

// Opens its own painter, so it belongs in a paint event and needs any other painter on the widget
// to have ended.
void paintFundBox(QWidget *widget, QColor fill, QColor edge, double radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(fill);
    // The pen is centred on the path, so half a pixel of inset keeps the one-pixel edge sharp and
    // inside the widget. A widget of 100 by 40 is drawn from 0.5 to 99.5 and from 0.5 to 39.5.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The position in the event is relative to the widget that received it, so row must be that
// widget. A pointer that has left the row does not count as a tap. The result tells the caller
// whether onTap ran.
bool runFundTap(const std::function<void()> &onTap, const QWidget *row, const QMouseEvent *event)
{
    if (!onTap || event->button() != Qt::LeftButton || !row->rect().contains(event->position().toPoint()))
        return false;
    onTap();
    return true;
}

FundEyebrow::FundEyebrow(const QString &text, double size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The text is stored in capitals, so a lookup by text has to compare with the upper-case form.
    m_text = new DezText(text.toUpper(), TextStyle{size, 700, size >= 11 ? 1.1 : 0.8, 0, !color});
    if (color)
        m_text->setColour(*color);
    m_text->setFit(DezText::Fit::elide);
    layout->addWidget(m_text);
}

// Gives the background first and the text colour second. The tone is used as an index, so the rows
// must keep the order of FundTone, and a new tone needs a row in both tables or the lookup reads
// past the end.
std::pair<QColor, QColor> FundPill::colors(const QWidget *context, FundTone tone)
{
    struct Pair {
        quint32 background, text;
    };
    static const Pair light[] = {{0xFFDFF3EE, 0xFF087D74}, {0xFFE4ECFF, 0xFF1F4FC4}, {0xFFFDF1DC, 0xFF94570A},
                                 {0xFFFBE3E8, 0xFFB0354B}, {0xFFEEF0F5, 0xFF5D6170}};
    static const Pair dark[] = {{0xFF12332F, 0xFF68CABC}, {0xFF1A2A52, 0xFF8DB5FF}, {0xFF3A2C12, 0xFFF0B866},
                                {0xFF3A1820, 0xFFFF94A5}, {0xFF222632, 0xFF8A8F9C}};
    const Pair &pair = (fundDark(context) ? dark : light)[int(tone)];
    return {argb(pair.background), argb(pair.text)};
}

FundPill::FundPill(const QString &text, FundTone tone, char32_t icon, QWidget *parent)
    : FundThemed(parent)
    , m_tone(tone)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(9, 4, 9, 4);
    row->setSpacing(5);
    if (icon) {
        m_icon = new DezIcon(icon, 12);
        row->addWidget(m_icon, 0, Qt::AlignVCenter);
    }
    m_text = new DezText(text, TextStyle{nativeDesktop() ? 11.5 : 12, 700});
    m_text->setFit(DezText::Fit::shrink);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    // Maximum makes the size hint the upper limit: the pill does not stretch with its row but may
    // become narrower, and then the text shrinks to fit.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Has to come after the text is made, because recolour uses it without a check. Called from
    // the constructor, it runs this class's own version.
    recolour();
}

QSize FundPill::sizeHint() const { return layout()->sizeHint(); }

// Only the text and the icon keep a colour. The background is looked up at each paint and needs
// nothing here.
void FundPill::recolour()
{
    const QColor text = colors(this, m_tone).second;
    m_text->setColour(text);
    if (m_icon)
        m_icon->setColour(text);
}

void FundPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors(this, m_tone).first);
    // A radius of half the height makes the ends full half-circles at whatever height the font
    // gives.
    const double r = height() / 2.0;
    painter.drawRoundedRect(rect(), r, r);
}

// Unlike FundPill, this takes finished colours and keeps them through a theme change, so the
// caller has to pick an ink and a ground that suit each other.
FundTag::FundTag(const QString &text, QColor ink, QColor ground, char32_t icon, QWidget *parent)
    : QWidget(parent)
    , m_ground(ground)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(6);
    if (icon) {
        auto *mark = new DezIcon(icon, 14);
        mark->setColour(ink);
        row->addWidget(mark, 0, Qt::AlignVCenter);
    }
    m_text = new DezText(text, TextStyle{12, 700});
    m_text->setFit(DezText::Fit::shrink);
    m_text->setColour(ink);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void FundTag::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_ground);
    const double r = height() / 2.0;
    painter.drawRoundedRect(rect(), r, r);
}

FundCard::FundCard(QWidget *child, std::optional<QMarginsF> inset, QWidget *parent)
    : QWidget(parent)
    , m_inset(inset)
{
    auto *layout = new QVBoxLayout(this);
    // The parameter hides the method of the same name, hence this->. The method supplies the
    // platform's default when no inset was given, and m_inset is already set by the time it is
    // called.
    layout->setContentsMargins(this->inset().toMargins());
    if (child)
        layout->addWidget(child);
}

double FundCard::radius() const { return nativeDesktop() ? 8 : 22; }

QMarginsF FundCard::inset() const
{
    if (m_inset)
        return *m_inset;
    return nativeDesktop() ? QMarginsF(16, 13, 16, 13) : QMarginsF(18, 16, 18, 16);
}

void FundCard::paintEvent(QPaintEvent *)
{
    const DezTheme &theme = dezThemeOf(this);
    paintFundBox(this, theme.surface(), theme.outlineColour(), radius());
}

FundLine::FundLine(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor FundLine::colour() const
{
    const DezTheme &theme = dezThemeOf(this);
    return theme.dark ? theme.outlineColour() : argb(0xFFEEF0F5);
}

void FundLine::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), colour());
}

// Lines stand between rows and not around them: three children get two lines, and one child or
// none gets no line.
FundRows::FundRows(const QList<QWidget *> &children, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype i = 0; i < children.size(); ++i) {
        if (i > 0)
            layout->addWidget(new FundLine);
        layout->addWidget(children[i]);
    }
}

// Looks at direct children only, so the lines of another FundRows nested inside a row are not
// counted.
int FundRows::lineCount() const { return int(findChildren<FundLine *>(Qt::FindDirectChildrenOnly).size()); }

// The start takes the spare width, while the end keeps its own size at the right. The end must not
// be null, because each resize sets its limit.
FundEnds::FundEnds(QWidget *start, QWidget *end, double endShare, int gap, QWidget *parent)
    : QWidget(parent)
    , m_end(end)
    , m_share(endShare)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    row->addWidget(start, 1);
    row->addWidget(end, 0, Qt::AlignRight | Qt::AlignVCenter);
}

void FundEnds::resizeEvent(QResizeEvent *event)
{
    // The share has to be turned into pixels again at each new width: 300 wide with a share of 0.5
    // allows the end 150. The lower bound is there because Qt refuses a negative maximum.
    m_end->setMaximumWidth(std::max(0, int(width() * m_share)));
    QWidget::resizeEvent(event);
}

FundHeading::FundHeading(const QString &text, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool desktop = nativeDesktop();
    m_title = new DezText(text, TextStyle{desktop ? 14.5 : 17, desktop ? 700 : 800});
    m_title->setFit(DezText::Fit::elide);
    if (trailing)
        layout->addWidget(new FundEnds(m_title, trailing, 0.5, 10));
    else
        layout->addWidget(m_title);
}

FundButton::FundButton(const QString &label, FundButtonKind kind, FundButtonOptions options, QWidget *parent)
    : QAbstractButton(parent)
    , m_kind(kind)
    , m_options(std::move(options))
{
    setText(label);
    setCursor(reacts() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A busy or locked button is not disabled in Qt's sense and still emits clicked, so the state
    // is checked again here before the handler runs.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (reacts())
            m_options.onTap();
    });
    // The timer exists only for a busy button. Each tick turns the arc by 12 degrees, so a full
    // turn takes 30 ticks of 16 ms, about half a second.
    if (m_options.busy)
        m_spinTimer = startTimer(16);
    m_ease = new QVariantAnimation(this);
    m_ease->setDuration(200);
    m_ease->setStartValue(0.0);
    m_ease->setEndValue(1.0);
    // The animation carries only a fraction from 0 to 1. The fill, label and edge colours are
    // mixed from it between the pair that paintEvent last stored.
    connect(m_ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &step) {
        for (size_t i = 0; i < m_shown.size(); ++i)
            m_shown[i] = mixColours(m_from[i], m_to[i], step.toDouble());
        update();
    });
    m_ripple = new QVariantAnimation(this);
    m_ripple->setDuration(450);
    m_ripple->setStartValue(0.0);
    m_ripple->setEndValue(1.0);
    m_ripple->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_ripple, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(m_ripple, &QVariantAnimation::finished, this, [this] { update(); });
}

bool FundButton::rippling() const { return m_ripple->state() == QAbstractAnimation::Running; }

// The order is fill, label, edge, and paintEvent reads the entries by index in that order. A held
// button darkens only if it would react.
std::array<QColor, 3> FundButton::targetColours() const
{
    return {isDown() && reacts() ? fill().darker(108) : fill(), labelColour(), edge()};
}

void FundButton::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    if (!reacts() || event->button() != Qt::LeftButton)
        return;
    m_rippleAt = event->position();
    // Starting an animation that is already running does nothing, so it is stopped first to let a
    // quick second press begin its own ripple.
    m_ripple->stop();
    m_ripple->start();
}

// Needs a handler and neither busy nor locked. The cursor, the ripple, the pressed colour and the
// tap all follow this one rule.
bool FundButton::reacts() const { return m_options.onTap && !m_options.busy && !m_options.locked; }

// Only a button without a handler is dimmed. Busy and locked ones keep full strength and show
// their state by the spinner or the muted label.
double FundButton::opacity() const { return reacts() || m_options.busy || m_options.locked ? 1.0 : 0.45; }

QColor FundButton::fill() const
{
    switch (m_kind) {
    case FundButtonKind::primary: return argb(kFundBlue);
    case FundButtonKind::ghost: return dezThemeOf(this).surface();
    case FundButtonKind::white: return Qt::white;
    }
    // Reached only by a value outside the cases. A new kind needs a case of its own, because
    // paintEvent takes an invalid fill in m_to to mean that nothing was painted yet.
    return {};
}

QColor FundButton::labelColour() const
{
    switch (m_kind) {
    case FundButtonKind::primary: return Qt::white;
    case FundButtonKind::ghost:
        return m_options.locked ? dezThemeOf(this).mutedColour() : dezThemeOf(this).textColour();
    case FundButtonKind::white: return argb(0xFF14296B);
    }
    return {};
}

QColor FundButton::edge() const
{
    switch (m_kind) {
    case FundButtonKind::primary: return argb(kFundBlue);
    case FundButtonKind::ghost: return dezThemeOf(this).outlineColour();
    case FundButtonKind::white: return Qt::white;
    }
    return {};
}

double FundButton::radius() const
{
    if (nativeDesktop())
        return 7;
    return m_options.compact ? 13 : 16;
}

double FundButton::labelSize() const
{
    return nativeDesktop() ? 13 : m_options.compact ? 14 : 16;
}

QFont FundButton::labelFont() const { return boldFont(labelSize()); }

QFont FundButton::noteFont() const { return boldFont(labelSize() - 2, 600); }

// The 32 is 16 of side room left and right, and a note may set the width if it is wider than the
// label. The minimum wins over a low content height: off the desktop a label 20 high gives 36,
// which becomes 52, while a note 18 high makes it 54, which stands.
QSize FundButton::sizeHint() const
{
    const bool desktop = nativeDesktop();
    const int minimum = desktop ? (m_options.compact ? 32 : 36) : (m_options.compact ? 40 : 52);
    const QFontMetricsF label(labelFont());
    // The icon size and its gap of 8 are repeated in paintEvent and must stay equal there, or the
    // label is shrunk although the button has its wished size.
    const double iconSize = desktop ? 15 : 19;
    double width = label.horizontalAdvance(text()) + 32 + (m_options.icon || m_options.busy ? iconSize + 8 : 0);
    double height = label.height() + 16;
    if (!m_options.note.isEmpty()) {
        const QFontMetricsF note(noteFont());
        width = std::max(width, note.horizontalAdvance(m_options.note) + 32);
        height += note.height();
    }
    return QSize(int(std::ceil(width)), std::max(minimum, int(std::ceil(height))));
}

void FundButton::timerEvent(QTimerEvent *event)
{
    // QAbstractButton runs timers of its own, so the ones that are not the spinner's have to reach
    // it.
    if (event->timerId() != m_spinTimer)
        return QAbstractButton::timerEvent(event);
    m_spinAngle = (m_spinAngle + 12) % 360;
    if (isVisible())
        update();
}

void FundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(opacity());
    const double r = radius();
    // Colours ease from those last shown; the first paint shows them as they are.
    const std::array<QColor, 3> target = targetColours();
    // The target is compared at each paint, so a press, a release or a new theme is picked up by
    // whichever repaint follows it. An invalid colour marks the first paint, which has nothing to
    // ease from.
    if (!m_to[0].isValid()) {
        m_shown = m_from = m_to = target;
    } else if (target != m_to) {
        // Starting from the shown mix rather than the old target keeps the colour from jumping
        // when a change comes in the middle of an ease.
        m_from = m_shown;
        m_to = target;
        m_ease->stop();
        m_ease->start();
    }
    painter.setPen(QPen(m_shown[2], 1));
    painter.setBrush(m_shown[0]);
    const QRectF face = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(face, r, r);
    if (rippling()) {
        const double step = m_ripple->currentValue().toDouble();
        // The distance to the furthest corner, so that the circle covers the whole face at the
        // end. A press at (50, 25) on a button of 200 by 50 reaches hypot(150, 25), about 152.
        const double reach = std::hypot(std::max(m_rippleAt.x(), width() - m_rippleAt.x()),
                                        std::max(m_rippleAt.y(), height() - m_rippleAt.y()));
        QPainterPath clip;
        clip.addRoundedRect(face, r, r);
        // The clip keeps the ripple inside the round corners, and restoring lifts it again before
        // the label is drawn.
        painter.save();
        painter.setClipPath(clip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(m_shown[1], 0.18 * (1 - step)));
        painter.drawEllipse(m_rippleAt, reach * step, reach * step);
        painter.restore();
    }

    const bool desktop = nativeDesktop();
    const QColor ink = m_shown[1];
    const QFont label = labelFont();
    const QFontMetricsF labelMetrics(label);
    const double iconSize = desktop ? 15 : 19;
    const bool hasIcon = m_options.busy || m_options.icon;
    const double contentWidth = labelMetrics.horizontalAdvance(text()) + (hasIcon ? iconSize + 8 : 0);
    const QFontMetricsF noteMetrics(noteFont());
    const double contentHeight = labelMetrics.height() + (m_options.note.isEmpty() ? 0 : noteMetrics.height());
    // Centred and shrunk, never enlarged, to fit.
    const double room = std::max(1.0, width() - 16.0);
    // With a width of 116 there is room for 100, so content 125 wide is drawn at 0.8 if the height
    // allows it. The inner lower bounds of 1 avoid a division by zero for an empty label.
    const double scale = std::min(1.0, std::min(room / std::max(1.0, contentWidth), (height() - 4.0) / std::max(1.0, contentHeight)));
    // With the origin in the middle, scaling keeps the content centred, and the positions below
    // are measured from the centre.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.scale(scale, scale);
    double x = -contentWidth / 2;
    const double top = -contentHeight / 2;
    // The spinner takes the icon's place and its width, so a button with an icon keeps its label
    // where it was when it becomes busy.
    if (m_options.busy) {
        const double s = desktop ? 13 : 16;
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, anticlockwise. The negative start therefore
        // turns the arc clockwise, and 270 degrees leave a quarter open so that the turning can be
        // seen.
        painter.drawArc(QRectF(x + (iconSize - s) / 2, top + (labelMetrics.height() - s) / 2, s, s), -m_spinAngle * 16, 270 * 16);
    } else if (m_options.icon) {
        paintGlyph(painter, QRectF(x, top + (labelMetrics.height() - iconSize) / 2, iconSize, iconSize), m_options.icon,
                   iconSize, ink);
    }
    if (hasIcon)
        x += iconSize + 8;
    painter.setFont(label);
    painter.setPen(ink);
    // Text drawn at a point sits with its baseline there, hence the ascent added to the top.
    painter.drawText(QPointF(x, top + labelMetrics.ascent()), text());
    if (!m_options.note.isEmpty()) {
        painter.setFont(noteFont());
        painter.setPen(m_options.locked ? ink : withOpacity(ink, 0.7));
        const double noteWidth = noteMetrics.horizontalAdvance(m_options.note);
        painter.drawText(QPointF(-noteWidth / 2, top + labelMetrics.height() + noteMetrics.ascent()), m_options.note);
    }
}

FundStepLine::FundStepLine(int step, QWidget *parent)
    : QWidget(parent)
    , m_step(std::clamp(step, 1, 4))
{
    static const QString kNames[] = {QStringLiteral("Apply"), QStringLiteral("Approval"), QStringLiteral("Terms"),
                                     QStringLiteral("Payment")};
    auto *layout = new QVBoxLayout(this);
    // The top margin leaves 5 for the bar that paintEvent draws and 7 between it and the caption.
    layout->setContentsMargins(0, 5 + 7, 0, 0);
    m_caption = new DezText(QStringLiteral("Step ") + QString::number(m_step) + QStringLiteral(" of 4 \u00B7 ")
                                + kNames[m_step - 1],
                            TextStyle{12.5, 500, 0, 0, true});
    m_caption->setObjectName(QStringLiteral("fund-step"));
    layout->addWidget(m_caption);
}

QColor FundStepLine::segmentColour(int segment) const
{
    if (segment < m_step)
        return argb(kFundBlue);
    if (segment == m_step)
        return withOpacity(argb(kFundBlue), 0.45);
    return dezThemeOf(this).outlineColour();
}

void FundStepLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Three gaps of 5 are taken off before dividing: a width of 215 gives segments of 50, which
    // start at 0, 55, 110 and 165.
    const double segment = (width() - 3 * 5.0) / 4;
    for (int i = 1; i <= 4; ++i) {
        painter.setBrush(segmentColour(i));
        painter.drawRoundedRect(QRectF((i - 1) * (segment + 5), 0, segment, 5), 3, 3);
    }
}

FundTick::FundTick(bool value, const QString &label, std::function<void(bool)> onChanged, QWidget *parent)
    : QCheckBox(label, parent)
    , m_onChanged(std::move(onChanged))
{
    // Set before toggled is connected below, so the first value starts no animation.
    setChecked(value);
    m_look = value ? 1 : 0;
    // A later value eases the box in; the first one is shown as it is.
    auto *ease = new QVariantAnimation(this);
    ease->setDuration(120);
    connect(ease, &QVariantAnimation::valueChanged, this, [this](const QVariant &look) {
        m_look = look.toDouble();
        update();
    });
    connect(this, &QCheckBox::toggled, this, [this, ease](bool on) {
        ease->stop();
        // Starts from the look shown at this moment, so a change in the middle of an ease turns
        // back without a jump.
        ease->setStartValue(m_look);
        ease->setEndValue(on ? 1.0 : 0.0);
        ease->start();
    });
    // Without a callback the tick only displays its value: it takes no focus and shows the plain
    // cursor.
    setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_onChanged ? Qt::StrongFocus : Qt::NoFocus);
}

QFont FundTick::labelFont() const { return boldFont(14.5, 600); }

// Qt calls this on a click to flip the box. The base version is not called, so the box stays as it
// is until setChecked gives it a new value.
void FundTick::nextCheckState()
{
    // The owner holds the value and rebuilds the tick; a tap only reports the wish.
    if (m_onChanged)
        m_onChanged(!isChecked());
}

QSize FundTick::sizeHint() const
{
    const QFontMetricsF metrics(labelFont());
    // The box of 24 and the gap of 12 add up to the 36 at which paintEvent starts the label.
    return QSize(int(std::ceil(24 + 12 + metrics.horizontalAdvance(text()))), std::max(24, int(std::ceil(metrics.height()))));
}

void FundTick::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DezTheme &theme = dezThemeOf(this);
    // The pen is 1.5 wide and centred on the path, so an inset of 0.75 on each side makes the 22.5
    // square fill exactly 24 with its edge.
    const QRectF box(0.75, (height() - 24) / 2.0 + 0.75, 22.5, 22.5);
    // True during the whole ease, so the check mark fades in and out with the box instead of
    // appearing at the end.
    const bool on = m_look > 0;
    painter.setPen(QPen(mixColours(argb(theme.scheme.outline), argb(kFundBlue), m_look), 1.5));
    painter.setBrush(mixColours(theme.surface(), argb(kFundBlue), m_look));
    painter.drawRoundedRect(box, 7, 7);
    if (on) {
        QPainterPath check;
        check.moveTo(box.left() + 6, box.center().y());
        check.lineTo(box.left() + 10, box.center().y() + 4);
        check.lineTo(box.right() - 5.5, box.center().y() - 4.5);
        painter.setPen(QPen(withOpacity(Qt::white, m_look), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    }
    painter.setFont(labelFont());
    painter.setPen(theme.textColour());
    painter.drawText(QRectF(36, 0, width() - 36, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

} // namespace dez
