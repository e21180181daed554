/*
 * Paints three illustrations for the time before sign-in in a fixed design space of 480 by 360
 * units. paintScene() scales that space into the area given, draws the card and hands over to one
 * scene function, so the coordinates in those functions are design units and not pixels. A scene
 * depends on nothing but its progress from 0 to 1. The widget moves that progress once, when it is
 * first shown, and repaints at each change.
 */
#include "kelvaro_workspace/ui/shell/welcome_scene.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVariantAnimation>

#include <array>
#include <cmath>

namespace dez {

namespace {
// Staggered parts come out below 0 before their turn and above 1 after it. The clamp holds them at
// their first or last position.
double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Text placed by its top-left corner, at most two lines wrapped at 380 units.
void text(QPainter &p, const QString &value, double x, double y, double size, int weight = 500,
          quint32 colour = 0xFFEDF4FF)
{
    TextStyle style{size, weight, 0, 1.25};
    QFont font = style.font();
    QTextLayout layout(value, font);
    layout.beginLayout();
    double top = 0;
    // createLine() gives an invalid line once the text is used up, which ends the loop early. Text
    // beyond two lines is dropped.
    for (int n = 0; n < 2; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(380);
        line.setPosition(QPointF(0, top));
        // The step from line to line is 1.25 times the size: at 16 units the second line starts 20
        // below the first.
        top += size * 1.25;
    }
    layout.endLayout();
    p.setPen(argb(colour));
    layout.draw(&p, QPointF(x, y));
}

void accounts(QPainter &p, double progress)
{
    text(p, QStringLiteral("EVERY ACCOUNT. ONE DEZ."), 28, 26, 10, 700, 0xFFA9D8FA);
    // One connector for each card, 132 units apart like the cards. They start at x 196, under
    // cards that reach to 216, and end at 308, just inside the hub's edge at 306. The cards and
    // the hub are painted later and cover both ends.
    for (const double y : {120.0, 252.0}) {
        QPainterPath curve(QPointF(196, y));
        curve.cubicTo(QPointF(250, y), QPointF(245, 184), QPointF(308, 184));
        QPainterPath part;
        const int steps = 60;
        const double upTo = progress;
        for (int i = 0; i <= steps; ++i) {
            // Steps by length and not by the curve's own parameter, so the line grows evenly. At
            // progress 0.5 step 30 of 60 lies a quarter of the way along.
            const double t = curve.percentAtLength(curve.length() * upTo * i / steps);
            i == 0 ? part.moveTo(curve.pointAtPercent(t)) : part.lineTo(curve.pointAtPercent(t));
        }
        // At progress 0 all points fall together, and nothing is drawn.
        if (upTo > 0) {
            p.setPen(QPen(argb(0xFF72DFD7), 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(part);
        }
    }
    for (int k = 0; k < 2; ++k) {
        // The second card starts 0.16 later, and each takes 0.65 of the progress. At 0.5 the first
        // is at 0.77 and the second at 0.52; they arrive at 0.65 and 0.81.
        const double e = clamp01((progress - 0.16 * k) / 0.65);
        p.save();
        // A card comes in from 22 units to the left and 10 below. The save and restore around it
        // keep the shift off the next card.
        p.translate((1 - e) * -22, (1 - e) * 10);
        const double dy = 132.0 * k;
        p.setPen(Qt::NoPen);
        p.setBrush(argb(0xFFF6FAFF));
        p.drawRoundedRect(QRectF(QPointF(26, 77 + dy), QPointF(216, 182 + dy)), 18, 18);
        p.setBrush(argb(k == 0 ? 0xFFFFE9BC : 0xFFDCEAFA));
        p.drawRoundedRect(QRectF(QPointF(41, 93 + dy), QPointF(72, 124 + dy)), 10, 10);
        text(p, k == 0 ? QStringLiteral("EX") : QStringLiteral("GT"), 47, 101 + dy, 12, 800, 0xFF102340);
        text(p, k == 0 ? QStringLiteral("Exness") : QStringLiteral("Lirunex"), 83, 97 + dy, 16, 700, 0xFF102340);
        text(p, QStringLiteral("Trading account"), 42, 137 + dy, 11, 500, 0xFF5F718A);
        // text() has set the pen to its own colour, which would otherwise outline the dot.
        p.setPen(Qt::NoPen);
        p.setBrush(argb(0xFF22A78C));
        p.drawEllipse(QPointF(190, 108 + dy), 4, 4);
        p.restore();
    }
    // restore() has brought back the pen from before the cards, so it has to be switched off again
    // for the halo and the hub.
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Qt::white, 0.07));
    const double halo = (1 - progress) * 8 + 67;
    p.drawEllipse(QPointF(355, 184), halo, halo);
    p.setBrush(argb(0xFFEFF8FF));
    p.drawEllipse(QPointF(355, 184), 49, 49);
    text(p, QStringLiteral("K"), 333, 153, 50, 800, 0xFF2864ED);
    text(p, QStringLiteral("Connected to you"), 289, 258, 13, 600);
    text(p, QStringLiteral("WEB  \u00b7  PHONE  \u00b7  DESKTOP"), 275, 283, 9, 500, 0xFFAAD9ED);
}

void drawChart(QPainter &p, double progress)
{
    text(p, QStringLiteral("XAU / USD"), 26, 23, 15, 700);
    text(p, QStringLiteral("YOUR CHART. YOUR CONTROL."), 26, 47, 9, 500, 0xFFA1BAD9);
    p.setPen(QPen(withOpacity(Qt::white, 0.065), 1));
    // Five grid lines, at 91, 133, 175, 217 and 259; the next would be at 301.
    for (double y = 91; y < 300; y += 42)
        p.drawLine(QPointF(26, y), QPointF(451, y));
    static constexpr std::array<double, 14> kBodies{22, 38, 28, 48, 32, 42, 25, 36, 24, 44, 27, 39, 31, 21};
    for (int i = 0; i < 14; ++i) {
        // Candles grow one after another from the left. The first is full at progress 0.31, the
        // last starts at about 0.37 and is full at about 0.68.
        const double grow = clamp01((1.6 * progress - i / 22.0) * 2);
        const bool down = i % 3 == 0;
        const QColor colour = argb(down ? 0xFFBCA5F6 : 0xFF63D4BD);
        const double x = 35 + 22.0 * i;
        // Each candle sits 7 units higher than the one before, and every third, starting with the
        // first, 14 lower. That gives a rising row with small steps back.
        const double top = 239 - 7.0 * i + (down ? 14 : 0);
        const double hi = kBodies[size_t(i)];
        p.setPen(QPen(colour, 1));
        p.drawLine(QPointF(x, top - 12 * grow), QPointF(x, top + (hi + 12) * grow));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (grow > 0)
            p.drawRoundedRect(QRectF(x - 5, top, 10, hi * grow), 2, 2);
    }
    struct Level {
        double y;
        quint32 colour;
        QString label;
    };
    // The outer two levels slide into place from 20 units further out, TP from 74 to 94 and SL
    // from 297 to 277, while the entry stays at 178.
    const std::array<Level, 3> levels{{
        {94 - (1 - progress) * 20, 0xFF55D5BD, QStringLiteral("\u2195  ") + QStringLiteral("TP")},
        {178, 0xFF87B5FF, QStringLiteral("BUY  0.01")},
        {277 + (1 - progress) * 20, 0xFFF28C9B, QStringLiteral("\u2195  ") + QStringLiteral("SL")},
    }};
    for (const Level &level : levels) {
        p.setPen(QPen(withOpacity(argb(level.colour), 0.8), 1));
        p.drawLine(QPointF(26, level.y), QPointF(449, level.y));
        p.setPen(Qt::NoPen);
        p.setBrush(argb(level.colour));
        p.drawRoundedRect(QRectF(QPointF(365, level.y - 12), QPointF(451, level.y + 13)), 7, 7);
        text(p, level.label, 375, level.y - 6, 10, 800, 0xFF102340);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Qt::white, 0.08));
    p.drawRoundedRect(QRectF(QPointF(26, 310), QPointF(453, 341)), 10, 10);
    text(p, QStringLiteral("Size your trade. Review it. You confirm."), 44, 319, 11, 500, 0xFFD4E5FB);
}

void journey(QPainter &p, double progress)
{
    text(p, QStringLiteral("YOUR SETUP, MADE CLEAR"), 28, 26, 10, 700, 0xFFC3BCEC);
    static const std::array<std::pair<const char16_t *, const char16_t *>, 4> kSteps{{
        {u"Get approved", u"Referral checked"},
        {u"Choose membership", u"Your plan, your account slots"},
        {u"Connect your account", u"Secure broker sign-in"},
        {u"Install your engine", u"Ready when you are"},
    }};
    for (int i = 0; i < 4; ++i) {
        // Step i starts at 0.13 times i and takes 0.55. At progress 0.5 the first step is at 0.91
        // and the fourth at 0.2; the fourth is complete at 0.94.
        const double e = clamp01((progress - 0.13 * i) / 0.55);
        const double d = 71 + 63.0 * i;
        // The link to the next step is drawn before the node, which covers its upper end. The last
        // step has none.
        if (i < 3) {
            p.setPen(QPen(withOpacity(argb(0xFF746E9D), 0.6), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(54, d + 29), QPointF(54, d + 62));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(mixColours(argb(0xFF4B4B70), argb(0xFF66D5BD), e));
        p.drawEllipse(QPointF(54, d + 16), 16, 16);
        // The tick takes the place of the number late in the step's own progress; for the first
        // step that is past 0.44 of the whole.
        if (e > 0.8) {
            QPainterPath tick(QPointF(48, d + 16));
            tick.lineTo(52, d + 20);
            tick.lineTo(61, d + 11);
            p.setPen(QPen(argb(0xFF14383E), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(tick);
        } else {
            text(p, QString::number(i + 1), 50, d + 8, 12);
        }
        const double shift = (1 - e) * 18;
        text(p, QString::fromUtf16(kSteps[size_t(i)].first), 88 + shift, d + 5, 16, 600);
        text(p, QString::fromUtf16(kSteps[size_t(i)].second), 88 + shift, d + 28, 10, 500, 0xFFC4C8E2);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(Qt::white, 0.10));
    p.drawRoundedRect(QRectF(QPointF(28, 329), QPointF(452, 333)), 2, 2);
    p.setBrush(argb(0xFF78DCCA));
    // Grows over the full track of 424 units: at progress 0.5 it ends at 240, at 1 at 452.
    p.drawRoundedRect(QRectF(QPointF(28, 329), QPointF(28 + 424 * progress, 333)), 2, 2);
}
} // namespace

OnboardingScene::OnboardingScene(int scene, QWidget *parent)
    : QWidget(parent)
    , m_scene(scene)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Illustration: Exness and Lirunex accounts connected to one Dez workspace."));
    setAccessibleDescription(QString());
}

void OnboardingScene::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before either way out below, so hiding and showing the widget again does not replay the
    // scene.
    m_started = true;
    // With reduced motion the finished scene is shown at once and no animation is created.
    if (platformAccessibility().reducedMotion) {
        m_progress = 1;
        update();
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kDurationMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The animation's opening value equals the stored 0, and this spares the repaint for it.
        if (value.toDouble() != m_progress) {
            m_progress = value.toDouble();
            update();
        }
    });
    m_animation->start();
}

void OnboardingScene::paintScene(QPainter &painter, QSizeF size, int scene, double progress)
{
    // The smaller ratio fits the whole card without distortion. An area of 800 by 310 gives 310 /
    // 360 = 0.861, so the card is about 413 wide with 193 left free on each side.
    const double s = std::min(size.width() / 480, size.height() / 360);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate((size.width() - 480 * s) / 2, (size.height() - 360 * s) / 2);
    painter.scale(s, s);
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, 480, 360), 30, 30);
    // Set after the scaling, so the clip is in design units. It cuts the two large circles at the
    // card's rounded edge, and restore() lifts it again for the caller.
    painter.setClipPath(card);
    QLinearGradient fill(0, 0, 480, 360);
    fill.setColorAt(0, argb(0xFF163B76));
    fill.setColorAt(1, argb(0xFF126D80));
    painter.fillPath(card, fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::white, 0.04));
    painter.drawEllipse(QPointF(420, 20), 180, 180);
    painter.drawEllipse(QPointF(20, 350), 140, 140);
    if (scene == 0)
        accounts(painter, progress);
    else if (scene == 1)
        drawChart(painter, progress);
    else
        journey(painter, progress);
    painter.restore();
}

void OnboardingScene::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintScene(painter, size(), m_scene, m_progress);
}

} // namespace dez

#include "moc_welcome_scene.cpp"
