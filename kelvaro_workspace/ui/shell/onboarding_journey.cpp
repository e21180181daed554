/*
 * Builds the page that leads a new account through its setup stations, as a widget tree made from
 * one OnboardingJourneyData value. setJourney() stores the data and the callbacks, then calls
 * build(), which picks two columns or a single list by width and fills them through the free
 * functions of the unnamed namespace. Data flows one way: those functions read the journey and
 * copy the callbacks into buttons and rows, and nothing here advances a station, so a new state
 * shows after the next setJourney(). resizeEvent() runs build() again from the stored members when
 * the width crosses kWideFrom.
 */
#include "kelvaro_workspace/ui/shell/onboarding_journey.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/home_glance.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace g = journey_glyph;

namespace {
// Code points of the Material icon font. They need IconFont::material wherever they are drawn,
// because another font may hold a different glyph, or none, at the same number.
constexpr char32_t kHelpGlyph = 0xE887;     // help_outline
constexpr char32_t kSignOutGlyph = 0xE9BA;  // logout
constexpr char32_t kSupportGlyph = 0xF0E2;  // support_agent
constexpr char32_t kWorkingGlyph = 0xE627;  // sync
constexpr char32_t kFixGlyph = 0xE002;      // warning
constexpr char32_t kBulletGlyph = 0xE061;   // fiber_manual_record
constexpr char32_t kNoteGlyph = g::risk;
constexpr char32_t kTrailingGlyph = 0xE5CC; // chevron_right
constexpr char32_t kFundGlyph = 0xE2EB;     // savings

// These three resolve a tone for the widget passed in at the moment of the call. Box and
// DashPainter keep the resulting QColor for their lifetime, while the badge of StationTile asks
// again on each paint.
QColor doneColour(const QWidget *w) { return dezTone(w, argb(tone::gainGreen)); }
QColor accentColour(const QWidget *w) { return dezTone(w, argb(tone::accentBlue)); }
QColor fixColour(const QWidget *w) { return dezTone(w, argb(tone::lossRed)); }
// One radius for the step card, the open pages card and the fund card, so that they match: 8 on
// Windows and macOS, 22 on other platforms.
double cardRadius()
{
    const DezPlatform p = runningPlatform();
    return p == DezPlatform::windows || p == DezPlatform::macOS ? 8 : 22;
}

// Without a colour the text keeps the one DezText gives it, which is what the setMuted() call on a
// station title relies on. The name becomes the object name, by which a single text can be found
// in the tree.
DezText *label(const QString &text, TextStyle style, QWidget *parent, std::optional<QColor> colour = std::nullopt,
               const char *name = nullptr)
{
    auto *created = new DezText(text, style, parent);
    if (colour)
        created->setColour(*colour);
    if (name)
        created->setObjectName(QLatin1String(name));
    return created;
}

// A box painted with a fill, an optional border and a radius.
class Box : public QWidget {
public:
    // A null border means no outline at all, and borderWidth is then ignored. A radius of half the
    // side gives a circle: 18 on the 36 px box of a flow node.
    Box(QColor fill, std::optional<QColor> border, double borderWidth, double radius, QWidget *parent)
        : QWidget(parent), m_fill(fill), m_border(border), m_borderWidth(borderWidth), m_radius(radius)
    {
    }
    // Set after construction by tappableRow(). While it is empty the box is plain decoration and a
    // release on it does nothing.
    std::function<void()> onTap;
    std::optional<QColor> m_borderForTest() const { return m_border; }
    double borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(m_fill);
        painter.setPen(m_border ? QPen(*m_border, m_borderWidth) : Qt::NoPen);
        // The pen is centred on the outline, so half of it would fall outside the widget and be
        // cut off. Moving the rectangle in by half the width keeps the whole stroke visible: a 1.5
        // border is inset by 0.75 on each side.
        const double inset = m_border ? m_borderWidth / 2 : 0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), m_radius, m_radius);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The action runs on release and only inside the box, so a press can be cancelled by
        // dragging off before letting go. The handler may lead to a rebuild of the page; the box
        // outlives the call because build() defers the deletion of the old body.
        if (onTap && rect().contains(event->position().toPoint()))
            onTap();
    }

private:
    QColor m_fill;
    std::optional<QColor> m_border;
    double m_borderWidth;
    double m_radius;
};

// The ring of the hero: a faint full circle and a white arc of the fraction from the top.
class RingPainter : public QWidget {
public:
    RingPainter(double fraction, QWidget *parent) : QWidget(parent), m_fraction(fraction) { setFixedSize(66, 66); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // For the fixed 66 px square this gives 33 - 4 = 29. The 6 px pen reaches 3 px beyond
        // that, to 32, so the ring stays inside the widget with 1 px to spare for smoothing.
        const double r = std::min(width(), height()) / 2.0 - 4;
        const QRectF circle(width() / 2.0 - r, height() / 2.0 - r, 2 * r, 2 * r);
        painter.setPen(QPen(withOpacity(Qt::white, 0.2), 6));
        painter.drawEllipse(circle);
        // The round cap would leave a white dot at the top even for an arc of no length, so
        // nothing is drawn at zero.
        if (m_fraction > 0) {
            painter.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
            // drawArc() counts in sixteenths of a degree, from three o'clock and
            // counter-clockwise. 90 * 16 therefore starts at the top, and the negative span runs
            // clockwise: a fraction of 0.25 gives -1440, a quarter turn ending at three o'clock.
            // The clamp keeps the arc to one turn.
            painter.drawArc(circle, 90 * 16, -int(std::lround(std::clamp(m_fraction, 0.0, 1.0) * 360 * 16)));
        }
    }

private:
    double m_fraction;
};

// Dashes of 2 px every 6 px along the length, the last cut at the end.
class DashPainter : public QWidget {
public:
    DashPainter(QColor colour, bool vertical, QWidget *parent) : QWidget(parent), m_colour(colour), m_vertical(vertical) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_colour, 2, Qt::SolidLine, Qt::RoundCap));
        const double length = m_vertical ? height() : width();
        const double centre = (m_vertical ? width() : height()) / 2.0;
        // Starting at 1 leaves room for the round cap, which adds 1 px at both ends of a dash. For
        // a length of 22 the dashes run 1-3, 7-9, 13-15 and 19-21; for a length of 20 the last one
        // is cut to 19-20.
        for (double start = 1; start < length; start += 6) {
            const double end = std::min(start + 2, length);
            m_vertical ? painter.drawLine(QPointF(centre, start), QPointF(centre, end))
                       : painter.drawLine(QPointF(start, centre), QPointF(end, centre));
        }
    }

private:
    QColor m_colour;
    bool m_vertical;
};

// The segmented bar of the hero, one segment per station.
class SegmentBar : public QWidget {
public:
    SegmentBar(QList<JourneyState> states, QWidget *parent) : QWidget(parent), m_states(std::move(states))
    {
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // An empty list has to leave here, since the segment width below divides by the number of
        // states.
        if (m_states.isEmpty())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const double gap = 4;
        // The gaps lie between segments only, so n segments have n - 1 of them. With a width of
        // 376 and five states, (376 - 16) / 5 gives 72, and the segments start at 0, 76, 152, 228
        // and 304.
        const double w = (width() - gap * double(m_states.size() - 1)) / double(m_states.size());
        for (int i = 0; i < m_states.size(); ++i) {
            // Three levels of white for five states: done is solid, upcoming is faint, and
            // current, working and attention share the half tone. The bar shows how far the
            // journey is, not what kind of trouble a station has.
            const double opacity = m_states[i] == JourneyState::done ? 1 : m_states[i] == JourneyState::upcoming ? 0.18 : 0.5;
            painter.setBrush(withOpacity(Qt::white, opacity));
            painter.drawRoundedRect(QRectF(i * (w + gap), 0, w, height()), 3, 3);
        }
    }

private:
    QList<JourneyState> m_states;
};

// The summary card at the top of the page: greeting, headline, percentage ring, segment bar and a
// line with the count and the next station. Its texts are fixed at construction, so a changed
// journey needs a new Hero, which build() makes.
class Hero : public QWidget {
public:
    Hero(const OnboardingJourneyData &data, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("journey-hero"));
        const int total = int(data.stations.size());
        const int done = data.done();
        // Without stations the fraction is 0 instead of a division by zero. The ring and the
        // percentage share this value, so they agree: 2 done of 7 is 0.2857, shown as 29%.
        const double fraction = total == 0 ? 0 : double(done) / total;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(22, 22, 22, 22);
        column->setSpacing(14);
        auto *row = new QHBoxLayout;
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        const QString welcome = data.name.isEmpty() ? QStringLiteral("WELCOME") : QStringLiteral("WELCOME, ") + data.name.toUpper();
        texts->addWidget(label(welcome, TextStyle{11, 700, 1.2}, this, withOpacity(Qt::white, 0.8), "journey-welcome"));
        texts->addWidget(label(data.complete() ? QStringLiteral("Your account is ready")
                                               : QStringLiteral("Let\u2019s get your account ready"),
                               TextStyle{24, 700, -0.3, 1.2}, this, QColor(Qt::white), "journey-headline"));
        row->addLayout(texts, 1);
        auto *ring = new RingPainter(fraction, this);
        // The number is a child of the ring and is centred by a layout set on it. Child widgets
        // paint after their parent, so the text lies over the arc.
        auto *percent = label(QString::number(std::lround(fraction * 100)) + u'%', TextStyle{15, 700}, ring,
                              QColor(Qt::white), "journey-percent");
        percent->setAlignment(Qt::AlignCenter);
        percent->setFit(DezText::Fit::elide);
        auto *ringLayout = new QVBoxLayout(ring);
        ringLayout->setContentsMargins(0, 0, 0, 0);
        ringLayout->addWidget(percent, 0, Qt::AlignCenter);
        row->addWidget(ring, 0, Qt::AlignTop);
        column->addLayout(row);

        // The states keep the order of the stations, so segment i of the bar belongs to row i + 1
        // of the path.
        QList<JourneyState> states;
        for (const JourneyStation &s : data.stations)
            states.append(s.state);
        auto *bar = new SegmentBar(states, this);
        bar->setAccessibleName(QStringLiteral("Account setup"));
        const QString doneLine = QString::number(done) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" steps done");
        // The bar is only painted, so assistive tools can read nothing from its pixels. The
        // description gives them the same sentence that sighted users see below it.
        bar->setAccessibleDescription(doneLine);
        column->addWidget(bar);

        auto *line = new QHBoxLayout;
        line->setSpacing(0);
        auto *doneText = label(doneLine, TextStyle{13, 600}, this, QColor(Qt::white), "journey-done-line");
        doneText->setFit(DezText::Fit::elide);
        // When the journey is complete there is no "Next" text, and the count takes the whole
        // line. Otherwise it keeps its own width and the text after it takes the rest.
        line->addWidget(doneText, data.complete() ? 1 : 0);
        // current() is read only when there is a station to return, hence the test for an empty
        // list beside the one for completion.
        if (!data.complete() && !data.stations.isEmpty()) {
            auto *next = label(QStringLiteral("  \u00b7  Next: ") + data.current().title, TextStyle{13, 500}, this,
                               withOpacity(Qt::white, 0.85), "journey-next");
            next->setFit(DezText::Fit::elide);
            line->addWidget(next, 1);
        }
        m_doneText = doneText;
        m_complete = data.complete();
        column->addLayout(line);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The count is capped at 62% of the hero so that the name of the next station keeps some
        // room; at a width of 420 that is 260 px. A complete journey has no second text and needs
        // no cap.
        if (!m_complete)
            m_doneText->setMaximumWidth(int(width() * 0.62));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const BoxDecoration decoration = dashboardHeroDecoration();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), decoration.radius, decoration.radius);
        // The clip has to be set before the two paint calls. It confines the chart paper to the
        // same rounded corners as the background, where it would otherwise run into the square
        // ones.
        painter.setClipPath(clip);
        decoration.paint(painter, QRectF(rect()));
        ChartPaperPainter::paint(painter, size());
    }

private:
    DezText *m_doneText;
    bool m_complete;
};

// A row of small circles joined by dashes, showing the parts of the current step. The cells share
// the width evenly, while the connectors between them keep a fixed size.
QWidget *flowStrip(const QList<JourneyFlowNode> &flow, QColor colour, QWidget *parent)
{
    auto *box = new Box(withOpacity(colour, 0.06), std::nullopt, 0, 12, parent);
    box->setObjectName(QStringLiteral("journey-flow"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(10, 12, 10, 10);
    row->setSpacing(4);
    const DezTheme &theme = dezThemeOf(parent);
    for (int i = 0; i < flow.size(); ++i) {
        const JourneyFlowNode &node = flow[i];
        if (i > 0) {
            // A connector takes its colour from the node before it, so the green path reaches as
            // far as the work done. With nodes done, done, open, both connectors are green; with
            // done, open, open, only the first is.
            const QColor dash = flow[i - 1].done ? doneColour(parent) : withOpacity(theme.mutedColour(), 0.45);
            auto *connector = new DashPainter(dash, false, box);
            // The height equals that of the circles and both sit at the top of the row. The dashes
            // are drawn at half height, 18 px down, and so meet the middle of the circles however
            // many lines the labels take.
            connector->setFixedSize(22, 36);
            row->addWidget(connector, 0, Qt::AlignTop);
        }
        auto *cell = new QWidget(box);
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(6);
        auto *circle = new Box(node.done ? doneColour(parent) : theme.surface(),
                               node.done ? doneColour(parent) : withOpacity(colour, 0.35), 1.5, 18, cell);
        circle->setFixedSize(36, 36);
        // A finished node gives up its own icon for the check mark, in white on the green fill. An
        // open one shows its icon in the card's colour on the plain surface.
        auto *icon = new DezIcon(node.done ? g::done : node.icon, 18, IconFont::material, circle);
        icon->setColour(node.done ? QColor(Qt::white) : colour);
        auto *iconLayout = new QVBoxLayout(circle);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        iconLayout->addWidget(icon, 0, Qt::AlignCenter);
        cellColumn->addWidget(circle, 0, Qt::AlignHCenter);
        auto *text = label(node.label, TextStyle{11, 500}, cell);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        text->setMaxLines(2);
        cellColumn->addWidget(text);
        row->addWidget(cell, 1);
    }
    return box;
}

// The action may be empty. The button then still appears, but disabled and without a connection,
// so that an empty function can never be called. A missing text gives an empty label, and an icon
// of 0 means no icon.
QPushButton *actionButton(const std::optional<QString> &text, const JourneyAction &action, KitButtonLook look,
                          const char *name, QWidget *parent, char32_t icon = 0)
{
    auto *button = new QPushButton(text.value_or(QString()), parent);
    button->setObjectName(QLatin1String(name));
    setKitButtonLook(button, look);
    button->setCursor(Qt::PointingHandCursor);
    button->setEnabled(bool(action));
    if (icon) {
        button->setIcon(glyphIcon(icon, 18, Qt::white, IconFont::material));
        button->setLayoutDirection(Qt::RightToLeft); // the icon after the label
    }
    // The lambda holds its own copy of the action and does not depend on the journey it came from.
    // With the button as context, the connection ends when the button is destroyed.
    if (action)
        QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    return button;
}

// The card for the station in hand. Each optional part of the data adds its widget only when
// present, in a fixed order: heading, detail, flow, progress, needs, buttons, note.
QWidget *stepCard(const OnboardingJourneyData &data, QWidget *parent)
{
    const QColor colour = OnboardingJourney::cardColour(data, parent);
    const DezTheme &theme = dezThemeOf(parent);
    // True only when the current station needs attention. It thickens and tints the border and
    // extends the eyebrow, in step with cardColour(), which makes the same test for the red tone.
    // The empty check comes before current() is read.
    const bool fix = !data.complete() && !data.stations.isEmpty() && data.current().state == JourneyState::attention;
    auto *card = new Box(theme.surface(), fix ? withOpacity(colour, 0.55) : theme.outlineColour(), fix ? 1.5 : 1,
                         cardRadius(), parent);
    card->setObjectName(QStringLiteral("journey-step-card"));
    // The border width and the colour are also published as dynamic properties, so they can be
    // read from the widget by name without knowing the Box type, which is local to this source.
    card->setProperty("borderWidth", fix ? 1.5 : 1.0);
    card->setProperty("cardColour", colour);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    const int total = int(data.stations.size());
    QString eyebrow;
    if (data.complete()) {
        eyebrow = QStringLiteral("ALL ") + QString::number(total) + QStringLiteral(" STEPS DONE");
    } else {
        // currentIndex() counts from 0 and the reader from 1: index 2 of 6 stations gives "STEP 3
        // OF 6", followed by "IN PROGRESS" or "NEEDS A FIX" when the state calls for it.
        eyebrow = QStringLiteral("STEP ") + QString::number(data.currentIndex() + 1) + QStringLiteral(" OF ") + QString::number(total);
        if (!data.stations.isEmpty() && data.current().state == JourneyState::working)
            eyebrow += QStringLiteral("  \u00b7  IN PROGRESS");
        else if (fix)
            eyebrow += QStringLiteral("  \u00b7  NEEDS A FIX");
    }
    auto *top = new QHBoxLayout;
    top->setSpacing(14);
    // Unlike the other uses of current() in this function, this one also runs for a complete
    // journey, so current() has to return a valid station even when all are done.
    if (!data.stations.isEmpty())
        top->addWidget(new FeatureIcon(data.current().page, data.current().icon, 48, card, IconFont::material), 0, Qt::AlignTop);
    auto *heads = new QVBoxLayout;
    heads->setSpacing(4);
    heads->addWidget(label(eyebrow, TextStyle{11, 700, 1.0}, card, colour, "journey-eyebrow"));
    heads->addWidget(label(data.title, TextStyle{20, 700, -0.2, 1.2}, card, std::nullopt, "journey-title"));
    top->addLayout(heads, 1);
    column->addLayout(top);
    column->addWidget(label(data.detail, TextStyle{14, 400, 0, 1.45, true}, card, std::nullopt, "journey-detail"));
    if (!data.flow.isEmpty())
        column->addWidget(flowStrip(data.flow, colour, card));
    if (data.progress) {
        auto *bar = new QProgressBar(card);
        bar->setObjectName(QStringLiteral("journey-progress"));
        bar->setTextVisible(false);
        bar->setFixedHeight(6);
        // Three cases: no value means no bar, a negative value means work of unknown length, and
        // the rest is a fraction. Qt shows a busy indicator when minimum and maximum are both 0.
        if (*data.progress < 0) {
            bar->setRange(0, 0); // moving, without a value
        } else {
            bar->setRange(0, 1000);
            // QProgressBar holds integers, so the fraction is counted in thousandths: 0.425
            // becomes 425 of 1000. Values above 1 stop at a full bar.
            bar->setValue(int(std::lround(std::clamp(*data.progress, 0.0, 1.0) * 1000)));
        }
        // HexArgb writes the alpha into the colour name. The default format drops it, and the
        // track would then be as strong as the chunk instead of a 14% tint.
        bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                          "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                               .arg(withOpacity(colour, 0.14).name(QColor::HexArgb), colour.name(QColor::HexArgb)));
        column->addWidget(bar);
    }
    if (!data.needs.isEmpty()) {
        column->addWidget(label(QStringLiteral("HAVE THIS READY"), TextStyle{11, 700, 1.0, 0, true}, card));
        for (const QString &need : data.needs) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            auto *bullet = new DezIcon(kBulletGlyph, 10, IconFont::material, card);
            bullet->setColour(colour);
            row->addWidget(bullet, 0, Qt::AlignVCenter);
            row->addWidget(label(need, TextStyle{14, 400}, card), 1);
            column->addLayout(row);
        }
    }
    // The label alone decides whether the button exists. A label without an action gives a visible
    // but disabled button.
    if (data.actionLabel)
        column->addWidget(actionButton(data.actionLabel, data.onAction, KitButtonLook::filled, "journey-primary", card, g::now));
    if (data.secondaryLabel)
        column->addWidget(actionButton(data.secondaryLabel, data.onSecondary, KitButtonLook::outlined, "journey-secondary", card));
    if (data.note) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new DezIcon(kNoteGlyph, 16, IconFont::material, card);
        icon->setMuted(true);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(label(*data.note, TextStyle{13, 400, 0, 1.4, true}, card, std::nullopt, "journey-note"), 1);
        column->addLayout(row);
    }
    return card;
}

// A station's tile, drawn in grey at half opacity while it is upcoming.
class StationTile : public QWidget {
public:
    // The FeatureIcon is a plain member without a parent and is never shown as a widget; it serves
    // to draw the 42 px tile. The fixed 46 px size adds the 4 px by which the badge overhangs.
    StationTile(const JourneyStation &station, QWidget *parent)
        : QWidget(parent), m_icon(station.page, station.icon, 42, nullptr, IconFont::material), m_grey(station.state == JourneyState::upcoming),
          m_done(station.state == JourneyState::done)
    {
        setFixedSize(46, 46);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The tile is drawn into an image first, so that its pixels can be turned grey and the
        // result faded as one picture. The image is sized in device pixels, 84 by 84 at a ratio of
        // 2, and setting the ratio lets the icon go on drawing in 42 px coordinates.
        QImage image(QSize(42, 42) * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatioF());
        image.fill(Qt::transparent);
        {
            // The inner block ends this painter before the loop below touches the pixels directly.
            QPainter tile(&image);
            tile.setRenderHint(QPainter::Antialiasing);
            m_icon.paintIcon(tile);
        }
        if (m_grey) {
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = line[x];
                    // The usual luminance weights: pure red (255, 0, 0) becomes 54 and pure green
                    // 182. They add up to 1, so the grey is never above the largest channel and
                    // thus not above the alpha, as the premultiplied format requires.
                    const int l = int(std::lround(0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)));
                    line[x] = qRgba(l, l, l, qAlpha(p));
                }
            }
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_grey ? 0.5 : 1);
        painter.drawImage(QPointF(0, 0), image);
        // The badge is drawn at full strength. Its ring has the colour of the page, which makes it
        // look cut out of the tile.
        painter.setOpacity(1);
        if (m_done) {
            // The badge overhangs the tile's lower right corner by 4.
            const QRectF badge(42 + 4 - 19, 42 + 4 - 19, 19, 19);
            painter.setPen(QPen(dezThemeOf(this).pageBackground, 2));
            painter.setBrush(doneColour(this));
            painter.drawEllipse(badge);
            paintGlyph(painter, badge, g::done, 12, Qt::white, IconFont::material);
        }
    }

private:
    FeatureIcon m_icon;
    bool m_grey;
    bool m_done;
};

// An upcoming station gets only a small muted icon, returned early. The other states get a tinted
// pill with icon and word, so callers may rely on the object name but not on one widget type.
QWidget *statusOf(JourneyState state, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(parent);
    if (state == JourneyState::upcoming) {
        auto *mark = new DezIcon(g::waiting, 14, IconFont::material, parent);
        mark->setObjectName(QStringLiteral("journey-waiting"));
        mark->setColour(withOpacity(theme.mutedColour(), 0.7));
        return mark;
    }
    QString text;
    QColor colour;
    char32_t icon = 0;
    switch (state) {
    case JourneyState::done: text = QStringLiteral("Done"); colour = doneColour(parent); icon = g::done; break;
    case JourneyState::current: text = QStringLiteral("Now"); colour = accentColour(parent); icon = g::now; break;
    case JourneyState::working: text = QStringLiteral("In progress"); colour = accentColour(parent); icon = kWorkingGlyph; break;
    // Takes the attention state, and any state without a case of its own would also be shown as
    // needing a fix.
    default: text = QStringLiteral("Needs a fix"); colour = fixColour(parent); icon = kFixGlyph; break;
    }
    auto *pill = new Box(withOpacity(colour, 0.11), std::nullopt, 0, 10, parent);
    pill->setObjectName(QStringLiteral("journey-status"));
    pill->setAccessibleName(text);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 3, 10, 3);
    row->setSpacing(4);
    auto *glyph = new DezIcon(icon, 13, IconFont::material, pill);
    glyph->setColour(colour);
    row->addWidget(glyph);
    // One word on one line: a wrapping text breaks it when the measure rounds a pixel short.
    DezText *word = label(text, TextStyle{12, 600}, pill, colour);
    word->setFit(DezText::Fit::shrink);
    row->addWidget(word);
    return pill;
}

// One station of the path: the tile with the line to the next one on the left, the texts on the
// right. The number is the one shown to the reader, and the last row has no line below it.
QWidget *stationRow(const JourneyStation &station, int number, bool last, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(parent);
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("journey-station"));
    auto *sides = new QHBoxLayout(row);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(14);
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(new StationTile(station, row), 0, Qt::AlignHCenter);
    if (!last) {
        QWidget *connector;
        if (station.state == JourneyState::done) {
            // Solid green once the station is done, dashes otherwise. As in the flow strip, the
            // line belongs to the station above it.
            connector = new Box(doneColour(parent), std::nullopt, 0, 0, row);
            connector->setFixedWidth(2);
        } else {
            connector = new DashPainter(withOpacity(theme.mutedColour(), 0.4), true, row);
            connector->setFixedWidth(4);
        }
        connector->setObjectName(QStringLiteral("journey-connector"));
        connector->setMinimumHeight(18);
        // The stretch lets the line fill whatever height the texts need. With no spacing in this
        // column or between the rows it touches the next tile; the distance between rows comes
        // from the bottom margin of the texts instead.
        left->addWidget(connector, 1, Qt::AlignHCenter);
    }
    sides->addLayout(left);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 2, 0, 14);
    right->setSpacing(4);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *title = label(QString::number(number) + QStringLiteral(". ") + station.title, TextStyle{15, 600}, row,
                        std::nullopt, "journey-station-title");
    title->setMuted(station.state == JourneyState::upcoming);
    first->addWidget(title, 1);
    first->addWidget(statusOf(station.state, row), 0, Qt::AlignTop);
    right->addLayout(first);
    // A done station shows its fact, if it has one, in place of the instructions, which no longer
    // matter. The fact of an unfinished station is ignored, and a done one without a fact keeps
    // its detail.
    const QString below = station.state == JourneyState::done && station.fact ? *station.fact : station.detail;
    right->addWidget(label(below, TextStyle{13, 400, 0, 1.4, true}, row, std::nullopt, "journey-station-detail"));
    right->addStretch();
    sides->addLayout(right, 1);
    return row;
}

// Lists the stations in their given order, numbered from 1. Rows have no spacing between them, or
// the connecting lines would break.
QWidget *pathOf(const OnboardingJourneyData &data, QWidget *parent)
{
    auto *path = new QWidget(parent);
    path->setObjectName(QStringLiteral("journey-path"));
    auto *column = new QVBoxLayout(path);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(12);
    column->addWidget(label(QStringLiteral("YOUR PATH"), TextStyle{11, 700, 1.0, 0, true}, path));
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    for (int i = 0; i < data.stations.size(); ++i)
        rows->addWidget(stationRow(data.stations[i], i + 1, i == data.stations.size() - 1, path));
    column->addLayout(rows);
    return path;
}

// The whole row is the target, not only its text, because the action hangs on the Box around it.
// It returns Box rather than QWidget, and the key becomes the object name by which the row is
// found.
Box *tappableRow(const QString &key, const QString &tileTitle, char32_t icon, double tileSize, const QString &title,
                 const QString &detail, const JourneyAction &onTap, QWidget *parent)
{
    auto *row = new Box(Qt::transparent, std::nullopt, 0, 0, parent);
    row->setObjectName(key);
    row->setCursor(Qt::PointingHandCursor);
    row->onTap = onTap;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(12);
    line->addWidget(new FeatureIcon(tileTitle, icon, tileSize, row, IconFont::material));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(title, TextStyle{15, 600}, row));
    texts->addWidget(label(detail, TextStyle{13, 400, 0, 1.35, true}, row));
    line->addLayout(texts, 1);
    auto *trailing = new DezIcon(kTrailingGlyph, 20, IconFont::material, row);
    trailing->setMuted(true);
    line->addWidget(trailing);
    return row;
}

// Pages that can be used before the setup is finished. The fund, when offered, is added to a local
// copy as a last row, so the caller's list stays as it was and both kinds pass through the same
// loop.
QWidget *openNow(const QList<JourneyOpenPage> &pages, const JourneyAction &onFund, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(parent);
    auto *card = new Box(theme.surface(), theme.outlineColour(), 1, cardRadius(), parent);
    card->setObjectName(QStringLiteral("journey-open-now"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 10);
    column->setSpacing(4);
    column->addWidget(label(QStringLiteral("OPEN NOW"), TextStyle{11, 700, 1.0}, card, doneColour(parent)));
    column->addWidget(label(QStringLiteral("Yours already. No trading account needed."), TextStyle{13, 400, 0, 0, true}, card));
    QList<JourneyOpenPage> rows = pages;
    if (onFund)
        rows.append(JourneyOpenPage{QStringLiteral("Private fund"), QStringLiteral("By application. It does not wait for the steps."),
                                    kFundGlyph, onFund});
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto *divider = new Box(theme.outlineColour(), std::nullopt, 0, 0, card);
            divider->setFixedHeight(1);
            column->addWidget(divider);
        }
        const JourneyOpenPage &page = rows[i];
        // The fund row gets the key that fundLink() also uses, so it has the same name in both
        // places. Other rows derive theirs from the label: "Markets" would give
        // "setup-path-open-Markets", so labels must differ for the keys to differ.
        const QString key = page.label == u"Private fund" ? QStringLiteral("setup-path-fund")
                                                          : QStringLiteral("setup-path-open-") + page.label;
        column->addWidget(tappableRow(key, page.label, page.icon, 36, page.label, page.detail, page.onOpen, card));
    }
    return card;
}

// Stands in for the fund row of openNow() when there are no open pages. build() creates one or the
// other, so the key "setup-path-fund" occurs once in a body.
QWidget *fundLink(const JourneyAction &onFund, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(parent);
    auto *card = new Box(theme.surface(), theme.outlineColour(), 1, cardRadius(), parent);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(18, 6, 18, 6);
    Box *row = tappableRow(QStringLiteral("setup-path-fund"), QStringLiteral("Private fund"), kFundGlyph, 40,
                           QStringLiteral("Private fund"), QStringLiteral("By application. It does not wait for the steps above."),
                           onFund, card);
    column->addWidget(row);
    card->setObjectName(QStringLiteral("journey-fund-link"));
    return card;
}

// The click calls onHelp without testing it, so it must not be empty. Both places in build() check
// it before they call this function.
QWidget *helpLink(const JourneyAction &onHelp, QWidget *parent)
{
    auto *button = new QPushButton(glyphIcon(kSupportGlyph, 18, accentColour(parent), IconFont::material),
                                   QStringLiteral("Stuck on a step? Message the Kelvaro Team"), parent);
    button->setObjectName(QStringLiteral("journey-help-link"));
    setKitButtonLook(button, KitButtonLook::text);
    button->setCursor(Qt::PointingHandCursor);
    QObject::connect(button, &QPushButton::clicked, button, [onHelp] { onHelp(); });
    return button;
}

// The application logo tinted white on the blue tile.
class LogoTile : public QWidget {
public:
    explicit LogoTile(QWidget *parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient blue(0, 0, width(), 0);
        blue.setColorAt(0, argb(0xFF3687FA));
        blue.setColorAt(1, argb(0xFF2154E5));
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, blue);
        QImage logo(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png")));
        // If the image cannot be loaded, the plain blue tile remains.
        if (logo.isNull())
            return;
        // The tint needs an image with an alpha channel. SourceIn keeps the alpha of the logo and
        // replaces its colour, so the white fill appears only where the logo has pixels; without
        // transparency it would turn into a white square.
        logo = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tint(&logo);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(logo.rect(), Qt::white);
        // The painter on the image must end before the image is drawn by the other one. The
        // margins of 7 leave 22 by 22 px of the 36 px tile for the logo.
        tint.end();
        painter.drawImage(QRectF(rect()).adjusted(7, 7, -7, -7), logo);
    }
};

// The top line with logo, name and icon buttons. Help is left out when there is no callback, while
// sign out always keeps its place and is merely disabled without one.
QWidget *header(const JourneyAction &onHelp, const JourneyAction &onSignOut, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new LogoTile(bar));
    auto *title = label(QStringLiteral("Kelvaro Dez"), TextStyle{18, 700}, bar);
    title->setFit(DezText::Fit::elide);
    row->addWidget(title, 1);
    const QColor ink = dezThemeOf(parent).textColour();
    const auto iconButton = [&](char32_t glyph, const QString &tip, const char *name, const JourneyAction &action) {
        auto *button = new QPushButton(glyphIcon(glyph, 22, ink, IconFont::material), QString(), bar);
        button->setObjectName(QLatin1String(name));
        setKitButtonLook(button, KitButtonLook::text);
        button->setToolTip(tip);
        // The button has no text, so the tooltip also serves as the name that a screen reader
        // announces.
        button->setAccessibleName(tip);
        button->setFixedSize(nativeDesktop() ? 36 : 44, nativeDesktop() ? 36 : 44);
        button->setEnabled(bool(action));
        if (action)
            QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
        row->addWidget(button);
    };
    if (onHelp)
        iconButton(kHelpGlyph, QStringLiteral("Get help"), "journey-help", onHelp);
    iconButton(kSignOutGlyph, QStringLiteral("Sign out"), "journey-sign-out", onSignOut);
    return bar;
}

QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    QScrollArea *scroll = transparentScrollArea(content, parent);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}
} // namespace

OnboardingJourney::OnboardingJourney(OnboardingJourneyData data, QList<JourneyOpenPage> pages, JourneyAction onFund,
                                     JourneyAction onHelp, JourneyAction onSignOut, QWidget *parent)
    : QWidget(parent)
    , m_root(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("onboarding-journey"));
    m_root->setContentsMargins(0, 0, 0, 0);
    // Comes last, since build() adds the body to m_root and needs the layout in place.
    setJourney(std::move(data), std::move(pages), std::move(onFund), std::move(onHelp), std::move(onSignOut));
}

// Replaces everything at once: a callback left empty here is removed from the page, not kept from
// before. All values are stored, because resizeEvent() may rebuild the page long after the
// caller's own copies are gone.
void OnboardingJourney::setJourney(OnboardingJourneyData data, QList<JourneyOpenPage> pages, JourneyAction onFund,
                                   JourneyAction onHelp, JourneyAction onSignOut)
{
    m_data = std::move(data);
    m_pages = std::move(pages);
    m_onFund = std::move(onFund);
    m_onHelp = std::move(onHelp);
    m_onSignOut = std::move(onSignOut);
    build();
}

// The order matters: a complete journey is green whatever its current station says, then attention
// is red, and the rest, including a journey without stations, is blue.
QColor OnboardingJourney::cardColour(const OnboardingJourneyData &data, const QWidget *context)
{
    if (data.complete())
        return doneColour(context);
    if (!data.stations.isEmpty() && data.current().state == JourneyState::attention)
        return fixColour(context);
    return accentColour(context);
}

void OnboardingJourney::build()
{
    // Records the layout about to be built. resizeEvent() compares against it, so without this
    // line a window past the limit would be rebuilt on each resize.
    m_wide = width() >= kWideFrom;
    // The deletion is deferred because a click on a button inside the old body may be what led
    // here through setJourney(); deleting at once would destroy that button during its own signal.
    // The new body has new scroll areas, so scroll positions start over.
    if (m_body)
        m_body->deleteLater();
    m_body = new QWidget(this);
    m_root->addWidget(m_body);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);

    // Two columns that scroll separately under a common header. At the cap of 1080 the margins
    // leave 1032, of which the left column takes a fixed 420 and the gap 24, so 588 remain for the
    // right one.
    if (m_wide) {
        auto *frame = new QWidget(m_body);
        frame->setMaximumWidth(1080);
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(24, 18, 24, 0);
        column->setSpacing(18);
        column->addWidget(header(m_onHelp, m_onSignOut, frame));
        auto *columns = new QHBoxLayout;
        columns->setSpacing(24);
        auto *left = new QWidget;
        auto *leftColumn = new QVBoxLayout(left);
        leftColumn->setContentsMargins(0, 0, 0, 24);
        leftColumn->setSpacing(24);
        leftColumn->addWidget(new Hero(m_data, left));
        leftColumn->addWidget(pathOf(m_data, left));
        leftColumn->addStretch();
        QScrollArea *leftScroll = scrolling(left, frame);
        leftScroll->setObjectName(QStringLiteral("journey-left"));
        leftScroll->setFixedWidth(420);
        columns->addWidget(leftScroll);
        auto *right = new QWidget;
        auto *rightColumn = new QVBoxLayout(right);
        rightColumn->setContentsMargins(0, 0, 0, 24);
        rightColumn->setSpacing(18);
        rightColumn->addWidget(stepCard(m_data, right));
        // With open pages the fund is a row in their card; without them it gets a card of its own,
        // and without a callback it does not appear.
        if (!m_pages.isEmpty())
            rightColumn->addWidget(openNow(m_pages, m_onFund, right));
        else if (m_onFund)
            rightColumn->addWidget(fundLink(m_onFund, right));
        if (m_onHelp)
            rightColumn->addWidget(helpLink(m_onHelp, right), 0, Qt::AlignHCenter);
        rightColumn->addStretch();
        QScrollArea *rightScroll = scrolling(right, frame);
        rightScroll->setObjectName(QStringLiteral("journey-right"));
        columns->addWidget(rightScroll, 1);
        column->addLayout(columns, 1);
        body->addWidget(frame, 1, Qt::AlignHCenter);
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        // On a narrow page everything shares one scroll area, header included. The step card and
        // the open pages come before the path, so that what can be done now is reached without
        // scrolling past all the stations.
        auto *list = new QWidget;
        auto *column = new QVBoxLayout(list);
        column->setContentsMargins(16, 14, 16, 24);
        column->setSpacing(18);
        column->addWidget(header(m_onHelp, m_onSignOut, list));
        column->addWidget(new Hero(m_data, list));
        column->addWidget(stepCard(m_data, list));
        if (!m_pages.isEmpty())
            column->addWidget(openNow(m_pages, m_onFund, list));
        column->addWidget(pathOf(m_data, list));
        // Repeats the choice made for the wide layout, but split in two, because here the path
        // stands between the open pages and the fund card.
        if (m_pages.isEmpty() && m_onFund)
            column->addWidget(fundLink(m_onFund, list));
        if (m_onHelp)
            column->addWidget(helpLink(m_onHelp, list), 0, Qt::AlignHCenter);
        column->addStretch();
        QScrollArea *scroll = scrolling(list, m_body);
        scroll->setObjectName(QStringLiteral("journey-list"));
        body->addWidget(scroll);
    }
}

void OnboardingJourney::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the width crosses the limit, in either direction; other size changes are
    // left to the layouts. The constructor builds before the widget has its final width, and the
    // resize that follows corrects the choice if needed.
    if ((width() >= kWideFrom) != m_wide)
        build();
}

void OnboardingJourney::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills the whole widget, so the page colour also shows beside the centred frame when the
    // window is wider than its maximum.
    painter.fillRect(rect(), dezThemeOf(this).pageBackground);
}

} // namespace dez

#include "moc_onboarding_journey.cpp"
