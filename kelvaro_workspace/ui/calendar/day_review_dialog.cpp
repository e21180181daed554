/*
 * Shows the result of one trading day on an overlay inside the window and lets the caller wait
 * until it closes. The panel listens to the store, and each change runs a refresh that either
 * feeds the review or puts a text alert in its place. The review rebuilds its content from the
 * computed figures and announces the change; the panel passes that up so the overlay can measure
 * and place it again. Close requests take the same way up. The confetti lives outside the rebuilt
 * content, so new data does not restart it.
 */
#include "kelvaro_workspace/ui/calendar/day_review_dialog.h"

#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/calendar/day_review.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"

#include <QApplication>
#include <QCoroSignal>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

constexpr char32_t kTrophy = 0xEA23;     // Material "emoji_events"
constexpr char32_t kReflect = 0xEA78;    // Material "self_improvement"
constexpr char32_t kDay = 0xE614;        // Material "event_available"
constexpr char32_t kClose = 0xE5CD;      // Material "close"
constexpr char32_t kExpand = 0xE5CF;     // Material "expand_more"
constexpr char32_t kCollapse = 0xE5CE;   // Material "expand_less"
constexpr int kConfettiMs = 2800;
// Width of the content without its side margins. place() adds 48 for the two margins of 24, and
// rebuild() takes the same 48 off before it counts the columns.
constexpr double kMaxWidth = 520;

// Shared by all dialogs of the process. While it is empty, the desktop's effect setting decides.
std::optional<bool> g_animationsDisabled;

bool animationsDisabled()
{
    if (g_animationsDisabled)
        return *g_animationsDisabled;
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

// Rounds to cents before choosing the sign, so sign and digits agree: 1234.5 with USD gives
// "+1,234.50 USD". A missing net gives a dash without the currency.
QString netHeadline(std::optional<double> net, const QString &currency)
{
    if (!net)
        return QStringLiteral("—");
    // The fixed locale keeps the separators the same whatever the system's language is.
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    const double rounded = std::round(*net * 100) / 100;
    // -0.004 rounds to a negative zero, which would print as "-0.00". The comparison with 0 swaps
    // it for a plain 0.0, and a zero gets no plus sign either.
    return (rounded > 0 ? QStringLiteral("+") : QString()) + locale.toString(rounded == 0 ? 0.0 : rounded, 'f', 2)
        + u' ' + currency;
}

// The round badge at the top: trophy and laurel on a winning day.
class Badge : public QWidget {
public:
    Badge(bool winning, bool losing, QColor tone, QWidget *parent)
        : QWidget(parent)
        , m_winning(winning)
        , m_losing(losing)
        , m_tone(tone)
    {
        setFixedSize(88, 88);
        setObjectName(QStringLiteral("day-review-badge"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(QPointF(0, 0), QPointF(width(), height()));
        if (m_winning) {
            fill.setColorAt(0, argb(0xFF28D7A7));
            fill.setColorAt(1, argb(0xFF098C66));
        } else {
            // A day that is not won has no colours of its own: disc and glyph both come from the
            // tone handed in, the disc at 12 to 28 % opacity so that the glyph stands out on it.
            fill.setColorAt(0, withOpacity(m_tone, 0.12));
            fill.setColorAt(1, withOpacity(m_tone, 0.28));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        if (m_winning) {
            LaurelPainter().paint(p, size());
            paintGlyph(p, QRectF(rect()), kTrophy, 48, argb(0xFFFFD36F), IconFont::material);
        } else {
            paintGlyph(p, QRectF(rect()), m_losing ? kReflect : kDay, 48, m_tone, IconFont::material);
        }
    }

private:
    bool m_winning;
    bool m_losing;
    QColor m_tone;
};

// Transparent sheet over the whole dialog. It holds no timer: the dialog's animation writes the
// progress and asks for the repaint.
class ConfettiLayer : public QWidget {
public:
    explicit ConfettiLayer(QWidget *parent)
        : QWidget(parent)
    {
        // The layer lies above the content all the time, even with nothing to draw, so without
        // this it would swallow the clicks meant for the buttons below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("day-review-confetti"));
    }
    double progress = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ConfettiPainter{progress}.paint(p, size());
    }
};

// Builds one figure as a tinted card with the label above the value. The value shrinks to fit, so
// a long one such as "12 / 10 / 3" stays in a narrow cell.
QWidget *metricCell(const QString &label, const QString &value, bool four, QColor tone, bool dark)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *labelText = new DezText(label.toUpper(), TextStyle{10, 500, 0.3, 0, true});
    // With four cells in one row, equal label heights keep the four values on one line.
    if (four)
        labelText->setFixedHeight(26);
    layout->addWidget(labelText);
    auto *valueText = new DezText(value, TextStyle{15, 600});
    valueText->setFit(DezText::Fit::shrink);
    valueText->setObjectName(QStringLiteral("day-review-metric"));
    layout->addWidget(valueText);
    auto *card = new GlassCard(column);
    card->setPadding(12);
    card->setColour(withOpacity(tone, dark ? 0.10 : 0.045));
    return card;
}

// The dialog over the window: a black barrier at 48 % and the panel in the middle.
class DayReviewOverlay : public QWidget {
    Q_OBJECT
public:
    // Takes over the panel as its child, so deleting the overlay deletes the panel and the review
    // in it.
    DayReviewOverlay(QWidget *window, DayReviewPanel *panel)
        : QWidget(window)
        , m_panel(panel)
    {
        setObjectName(QStringLiteral("day-review-overlay"));
        panel->setParent(this);
        connect(panel, &DayReviewPanel::closeRequested, this, &DayReviewOverlay::finish);
        // The rounded background is painted here and not by the panel, so a new panel geometry
        // needs a repaint of the overlay too.
        connect(panel, &DayReviewPanel::contentChanged, this, [this] {
            place();
            update();
        });
        // The overlay is in no layout of the window. Watching the window's resize events is what
        // keeps it covering the whole area.
        window->installEventFilter(this);
        // The panel built its content before the connections above existed, so the first placing
        // has to be asked for.
        place();
        show();
        raise();
        panel->show();
        // Escape reaches keyPressEvent only while the focus is on the overlay or on a child that
        // passes the key on.
        setFocus();
    }
    // When the window is destroyed first, finish() has not run. The signal still has to go out,
    // since showDayReview() waits for it.
    ~DayReviewOverlay() override
    {
        if (!m_done) {
            m_done = true;
            Q_EMIT closed(); // the window went first
        }
    }
    // The one way to close by hand, reached from the buttons, Escape and a press outside. A second
    // call does nothing.
    void finish()
    {
        if (m_done)
            return;
        // Set before anything else, so that neither a nested call nor the destructor can emit
        // closed() a second time.
        m_done = true;
        hide();
        // Deletion is deferred because this runs inside the overlay's own event handler or inside
        // a click of a button it owns.
        deleteLater();
        Q_EMIT closed();
    }

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 0, 122));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(m_panel->geometry()), 20, 20);
        p.fillPath(shape, dezThemeOf(this).surface());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Presses that the panel's widgets ignore travel up to the overlay, so the position must
        // be tested before it counts as a press outside.
        if (!m_panel->geometry().contains(event->position().toPoint()))
            finish();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            finish();
        else
            QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QWidget::eventFilter(watched, event);
    }

private:
    // Covers the window and centres the panel. A window 1000 wide gives a panel of 568; one 400
    // wide gives 368, which leaves 16 on either side.
    void place()
    {
        setGeometry(parentWidget()->rect());
        const int w = int(std::min<double>(kMaxWidth + 48, width() - 32));
        // The height follows the content between 220 and the window height less 48. The inner max
        // keeps the upper bound from falling below the lower one, which std::clamp does not allow:
        // a window 200 high gives 220 for both.
        const int h = std::clamp(m_panel->sizeHint().height(), 220, std::max(220, height() - 48));
        m_panel->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
    }

    DayReviewPanel *m_panel;
    bool m_done = false;
};

} // namespace

// Draws one frame as a function of the progress alone, with no state kept between frames.
void ConfettiPainter::paint(QPainter &p, const QSizeF &size) const
{
    // Both ends draw nothing, so a finished animation resting at 1 leaves the layer empty without
    // having to hide it.
    if (progress <= 0 || progress >= 1)
        return;
    static const quint32 colours[] = {0xFF2864ED, 0xFF087D74, 0xFF8157C8, 0xFFF0BF46};
    // Seeded anew for each frame, so piece i gets the same two numbers every time and moves along
    // a path. A generator kept between frames would make the pieces jump.
    QRandomGenerator random(27);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double opacity = std::clamp(1 - progress, 0.0, 1.0);
    for (int i = 0; i < 45; ++i) {
        // Two separate statements fix the order of the draws. As parts of one expression, the
        // order could differ between compilers.
        const double u1 = random.generateDouble();
        const double u2 = random.generateDouble();
        const double x = u1 * size.width() + std::sin(9 * progress + i) * 24;
        // At the start the pieces are 80 to 240 above the top edge. Near the end they are between
        // 90 above and 70 below the bottom edge, by then almost faded out.
        const double y = (size.height() + 150) * progress - 80 - u2 * 160;
        p.save();
        p.translate(x, y);
        // The angle is in radians and QPainter takes degrees. Piece 0 at progress 0.5 has 3.5
        // radians, about 200 degrees.
        p.rotate((i + 7 * progress) * 180 / M_PI);
        p.setBrush(withOpacity(argb(colours[i % 4]), opacity));
        p.drawRect(QRectF(QPointF(-3, -6), QPointF(3, 6)));
        p.restore();
    }
    p.restore();
}

// Draws the right branch with s = 1 and the left one as its mirror image with s = -1.
void LaurelPainter::paint(QPainter &p, const QSizeF &size) const
{
    const double w = size.width();
    const double h = size.height();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    for (int s : {-1, 1}) {
        for (int j = 0; j < 7; ++j) {
            // Angles count from the top, 110 to 200 degrees in steps of 15. On the badge of 88 the
            // first right leaf sits near (72, 54) and the last near (34, 72), so the branches
            // cross at the bottom.
            const double theta = (110 + 15 * j) * M_PI / 180;
            const QPointF centre(w / 2 + s * std::sin(theta) * w * 0.34, h / 2 - std::cos(theta) * h * 0.34);
            p.save();
            p.translate(centre);
            p.rotate(s * (0.14 * j - 0.9) * 180 / M_PI);
            p.setPen(Qt::NoPen);
            p.setBrush(argb(0xFFB7CE7D));
            p.drawEllipse(QRectF(-2.5, -5, 5, 10));
            p.restore();
        }
        QPainterPath stem(QPointF(w / 2 + 8 * s, 0.83 * h));
        stem.quadTo(QPointF(w / 2 + 0.45 * s * w, 0.73 * h), QPointF(w / 2 + 0.32 * s * w, 0.31 * h));
        p.setPen(QPen(argb(0xFF9CBB65), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(stem);
    }
    p.restore();
}

// Process-wide; an empty value goes back to the desktop's setting. It is read at a dialog's first
// show, so it has to be set before that.
void DayReviewDialog::setAnimationsDisabled(std::optional<bool> disabled)
{
    g_animationsDisabled = disabled;
}

DayReviewDialog::DayReviewDialog(QString day, QString currency, QList<Trade> trades, bool complete,
                                 ResourceState resource, QWidget *parent)
    : QWidget(parent)
    , m_day(std::move(day))
    , m_currency(std::move(currency))
    , m_trades(std::move(trades))
    , m_complete(complete)
    , m_resource(std::move(resource))
{
    setObjectName(QStringLiteral("day-review"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *holder = new QWidget;
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(24, 8, 24, 20);
    // The stretch stays last: rebuild() inserts the content at index 0, which keeps it at the top
    // when there is height to spare.
    m_column->addStretch(1);
    outer->addWidget(transparentScrollArea(holder, this));
    // Created after the scroll area and before the close button, which gives the stacking order:
    // content, confetti, button.
    m_confettiLayer = new ConfettiLayer(this);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("day-review-close"));
    close->setToolTip(QStringLiteral("Close day review"));
    close->setAccessibleName(QStringLiteral("Close day review"));
    close->setIcon(glyphIcon(kClose, 20, dezThemeOf(this).textColour(), IconFont::material));
    close->setAutoRaise(true);
    close->setFixedSize(36, 36);
    close->move(0, 0);
    connect(close, &QToolButton::clicked, this, &DayReviewDialog::closeRequested);
    // Comes last because it needs the column. The contentChanged() it emits has no listener yet.
    rebuild();
}

void DayReviewDialog::setData(QString day, QString currency, QList<Trade> trades, bool complete, ResourceState resource)
{
    // The store tells of every change of any resource: a day that reads the same is left as shown.
    if (day == m_day && currency == m_currency && trades == m_trades && complete == m_complete && resource == m_resource)
        return;
    m_day = std::move(day);
    m_currency = std::move(currency);
    m_trades = std::move(trades);
    m_complete = complete;
    m_resource = std::move(resource);
    rebuild();
}

// The click of the trades button ends here. The whole content is rebuilt, even when the value
// stays the same.
void DayReviewDialog::setShowTrades(bool show)
{
    m_showTrades = show;
    rebuild();
}

bool DayReviewDialog::celebrating() const
{
    return m_confetti && m_confetti->state() == QAbstractAnimation::Running;
}

// 0 until a celebration starts; after it has run the value stays at 1.
double DayReviewDialog::confettiProgress() const
{
    return m_confetti ? m_confetti->currentValue().toDouble() : 0;
}

QString DayReviewDialog::netText() const
{
    return m_netText;
}

QString DayReviewDialog::dayText() const
{
    // A day that does not parse is shown as the text it came in.
    const QDate date = QDate::fromString(m_day, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return m_day;
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("dddd, MMMM d, yyyy"));
}

QStringList DayReviewDialog::metrics() const
{
    return m_metrics;
}

QColor DayReviewDialog::toneColour() const
{
    const DayReview review(m_trades, m_complete);
    const quint32 tone = review.losing() ? 0xFFC3465B : review.winning() ? 0xFF2CCB9D : 0xFF2864ED;
    return dezTone(this, argb(tone));
}

void DayReviewDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_celebrated)
        return;
    // Set before the tests below, so a dialog first shown without a win does not celebrate later
    // when setData() turns the day into one.
    m_celebrated = true; // considered once per dialog
    if (!DayReview(m_trades, m_complete).winning() || animationsDisabled())
        return;
    m_confetti = new QVariantAnimation(this);
    m_confetti->setStartValue(0.0);
    m_confetti->setEndValue(1.0);
    m_confetti->setDuration(kConfettiMs);
    connect(m_confetti, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // The member is a plain QWidget pointer because the layer's type is local to this file;
        // the constructor puts nothing else there.
        auto *layer = static_cast<ConfettiLayer *>(m_confettiLayer);
        layer->progress = value.toDouble();
        layer->update();
    });
    m_confetti->start();
}

void DayReviewDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_confettiLayer->setGeometry(rect());
    // Raising the layer would cover the close button, so the button is raised after it.
    m_confettiLayer->raise();
    if (auto *close = findChild<QToolButton *>(QStringLiteral("day-review-close"))) {
        close->move(width() - close->width() - 8, 8);
        close->raise();
    }
}

// Replaces all content below the confetti and the close button. It also refreshes the cached net
// text, figures and button pointers, which the accessors return as they are.
void DayReviewDialog::rebuild()
{
    const DayReview review(m_trades, m_complete);
    const bool dark = dezThemeOf(this).dark;
    const QColor tone = toneColour();
    if (m_content) {
        // "Review trades" itself asks for the rebuild: it goes after its click.
        m_content->hide();
        // Takes the old content out of the layout and the dialog at once, so size and child
        // lookups see only the new content while the old one waits for its deletion.
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = new QWidget;
    auto *c = new QVBoxLayout(m_content);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);

    c->addWidget(new Badge(review.winning(), review.losing(), tone, m_content), 0, Qt::AlignHCenter);
    auto *title = new DezText(review.title(), TextRole::headlineSmall);
    title->setObjectName(QStringLiteral("day-review-title"));
    title->setAlignment(Qt::AlignHCenter);
    c->addWidget(title);
    auto *date = new DezText(dayText(), TextRole::bodyMedium);
    date->setAlignment(Qt::AlignHCenter);
    c->addWidget(date);
    m_netText = netHeadline(review.net(), m_currency);
    auto *net = new DezText(m_netText, TextStyle{35, 700, -1});
    net->setObjectName(QStringLiteral("day-review-net"));
    net->setFit(DezText::Fit::shrink);
    net->setAlignment(Qt::AlignHCenter);
    net->setColour(tone);
    c->addWidget(net);

    const std::optional<double> rate = review.winRate();
    const std::optional<double> volume = review.volume();
    // Same order as the labels below, since the loop pairs both lists by index. Figures that
    // cannot be given appear as a dash, so there are four entries in every case.
    m_metrics = {QString::number(m_trades.size()),
                 rate ? QString::number(*rate, 'f', 1) + u'%' : QStringLiteral("—"),
                 review.complete() ? QStringLiteral("%1 / %2 / %3").arg(review.wins()).arg(review.losses()).arg(review.flat())
                            : QStringLiteral("—"),
                 volume ? QString::number(*volume, 'f', 2) : QStringLiteral("—")};
    const QStringList labels{QStringLiteral("Trades"), QStringLiteral("Win rate"), QStringLiteral("W / L / BE"),
                             QStringLiteral("Volume · lots")};
    const double available = std::min<double>(kMaxWidth, std::max(0, width() - 48));
    // Large text needs the room of two cells each.
    const bool four = available >= 300 && 12 * platformAccessibility().textScale <= 15;
    const int columns = four ? 4 : 2;
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    for (int i = 0; i < 4; ++i)
        grid->addWidget(metricCell(labels.at(i), m_metrics.at(i), four, tone, dark), i / columns, i % columns);
    c->addLayout(grid);

    auto *messageBox = new QWidget;
    messageBox->setObjectName(QStringLiteral("day-review-message"));
    messageBox->setAutoFillBackground(true);
    QPalette palette = messageBox->palette();
    palette.setColor(QPalette::Window, withOpacity(tone, 0.055));
    messageBox->setPalette(palette);
    // The selector by object name limits the border to the box; a bare rule would also apply to
    // the widgets inside it.
    messageBox->setStyleSheet(QStringLiteral("#day-review-message{border-left:3px solid %1;}").arg(tone.name()));
    auto *messageColumn = new QVBoxLayout(messageBox);
    messageColumn->setContentsMargins(14, 12, 12, 12);
    messageColumn->addWidget(new DezText(review.message(), TextRole::bodyMedium));
    const QString focus = review.focus();
    // The focus text appears only together with the opened trades.
    if (m_showTrades && !focus.isEmpty()) {
        auto *heading = new DezText(QStringLiteral("YOUR NEXT REVIEW"), TextStyle{10, 700, 1});
        heading->setColour(tone);
        messageColumn->addWidget(heading);
        auto *focusText = new DezText(focus, TextStyle{12, 400});
        focusText->setObjectName(QStringLiteral("day-review-focus"));
        messageColumn->addWidget(focusText);
    }
    c->addWidget(messageBox);

    // The old button goes with the old content. Without trades no new one follows, so the pointer
    // must not keep the old address.
    m_tradesButton = nullptr;
    if (!m_trades.isEmpty()) {
        m_tradesButton = new QPushButton(
            glyphIcon(m_showTrades ? kCollapse : kExpand, 18, dezThemeOf(this).primary(), IconFont::material),
            m_showTrades ? QStringLiteral("Hide trades") : QStringLiteral("Review trades"));
        m_tradesButton->setObjectName(QStringLiteral("day-review-trades"));
        setKitButtonLook(m_tradesButton, KitButtonLook::text);
        connect(m_tradesButton, &QPushButton::clicked, this, [this] { setShowTrades(!m_showTrades); });
        c->addWidget(m_tradesButton, 0, Qt::AlignHCenter);
        if (m_showTrades) {
            for (const Trade &trade : m_trades)
                c->addWidget(new TradeTile(trade, m_currency));
        }
    } else {
        c->addSpacing(16);
    }
    c->addWidget(new DataStamp(m_resource, true));
    m_continue = new QPushButton(QStringLiteral("Continue"));
    m_continue->setObjectName(QStringLiteral("day-review-continue"));
    const QColor fill = review.winning() ? argb(0xFF078968) : tone;
    m_continue->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:10px;padding:12px;font-weight:600;}")
            .arg(fill.name()));
    connect(m_continue, &QPushButton::clicked, this, &DayReviewDialog::closeRequested);
    c->addWidget(m_continue);
    m_column->insertWidget(0, m_content);
    kitShowPlaced(m_content);
    // Tells the surrounding layout that its stored size is stale. It has to come before the
    // signal, because the overlay reads the size hint in answer to it.
    updateGeometry();
    Q_EMIT contentChanged();
}

// Adds the column's margins of 8 and 20 and 4 more to the content's height: a content of 400 gives
// 432. The scroll area's own hint would not follow the content.
QSize DayReviewDialog::sizeHint() const
{
    const QMargins margins = m_column->contentsMargins();
    const int content = m_content ? m_content->sizeHint().height() : 0;
    return QSize(int(kMaxWidth), content + margins.top() + margins.bottom() + 4);
}

// Notes owner, account and session at opening; usable() measures the store against them for as
// long as the panel lives. The store must not be null here.
DayReviewPanel::DayReviewPanel(QString day, QString resourceKey, DezStore *store, QWidget *parent)
    : QWidget(parent)
    , m_day(std::move(day))
    , m_key(std::move(resourceKey))
    , m_store(store)
    , m_owner(store->owner())
    , m_accountId(store->accountId())
    , m_session(store->api()->session())
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("day-review-panel"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(store, &DezStore::changed, this, &DayReviewPanel::refresh);
    refresh();
}

DayReviewDialog *DayReviewPanel::review() const
{
    return qobject_cast<DayReviewDialog *>(m_shown.data());
}

QString DayReviewPanel::alertText() const
{
    // The text of an earlier alert stays in the member after a review has replaced it, so the
    // shown widget decides.
    return review() ? QString() : m_alert;
}

// The pointer is tested first because it turns null when the store is destroyed. Holding the
// session record keeps it alive, so a new session cannot turn up at the same address and pass for
// the old one.
bool DayReviewPanel::usable() const
{
    // The session record by identity: a renewed sign-in of the same member is another session.
    return m_store && !m_store->disposed() && (m_store->preview() || m_store->signedIn())
        && m_store->owner() == m_owner && m_store->accountId() == m_accountId
        && m_store->api()->session() == m_session;
}

// Runs at opening and on each change of the store. Either branch ends with exactly one widget in
// m_shown.
void DayReviewPanel::refresh()
{
    std::optional<ResourceState> state;
    if (usable()) {
        state = StoreResource(m_store, m_key).viewState();
        // These statuses hide the history even when data is at hand: 403 with data shows the
        // alert, while 500 with data still shows the review and hands it the state with the error.
        const bool blocking = state->error && QList<int>{401, 402, 403, 409}.contains(state->error->status);
        if (!blocking && state->data) {
            const Performance performance = Performance::fromJson(*state->data);
            QList<Trade> trades;
            // A day that the history does not contain leaves the list empty; the review is still
            // shown, without the trades button.
            for (const Performance::Day &day : performance.days()) {
                if (day.first == m_day)
                    trades = day.second;
            }
            if (DayReviewDialog *shown = review()) {
                // Reusing the dialog keeps the opened trades and a running celebration. A new one
                // would start both afresh.
                shown->setData(m_day, performance.currency(), trades, performance.complete(), *state);
            } else {
                delete m_shown;
                auto *dialog = new DayReviewDialog(m_day, performance.currency(), trades, performance.complete(), *state);
                connect(dialog, &DayReviewDialog::closeRequested, this, &DayReviewPanel::closeRequested);
                connect(dialog, &DayReviewDialog::contentChanged, this, &DayReviewPanel::contentChanged);
                m_shown = dialog;
                m_layout->addWidget(dialog);
                kitShowPlaced(dialog);
            }
            // A new dialog emitted its first change before it was connected, so the overlay learns
            // of its size from here.
            Q_EMIT contentChanged();
            return;
        }
    }
    // An unusable store comes before the error, since no state was read in that case. Neither data
    // nor error means that the history is still loading.
    if (!usable())
        m_alert = QStringLiteral("Open History for the selected account.");
    else if (state && state->error)
        m_alert = state->error->sentence;
    else
        m_alert = QStringLiteral("History is loading.");
    // Also removes a review that was on show. If the data comes back, a new dialog is built with
    // the trades closed, and a won day celebrates again.
    delete m_shown;
    auto *alert = new QWidget;
    alert->setObjectName(QStringLiteral("history-details"));
    auto *column = new QVBoxLayout(alert);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(14);
    column->addWidget(new DezText(QStringLiteral("History details"), TextRole::titleLarge));
    auto *text = new DezText(m_alert, TextRole::bodyMedium);
    text->setObjectName(QStringLiteral("history-details-text"));
    column->addWidget(text);
    column->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("history-details-close"));
    setKitButtonLook(close, KitButtonLook::text);
    connect(close, &QPushButton::clicked, this, &DayReviewPanel::closeRequested);
    column->addWidget(close, 0, Qt::AlignRight);
    m_shown = alert;
    m_layout->addWidget(alert);
    kitShowPlaced(alert);
    Q_EMIT contentChanged();
}

// The overlay deletes itself after closing, so nothing is left to free once the wait is over.
QCoro::Task<> showDayReview(QWidget *context, QString day, QString resourceKey, DezStore *store)
{
    QWidget *window = context->window();
    auto *panel = new DayReviewPanel(std::move(day), std::move(resourceKey), store);
    installDezTheme(panel, dezThemeOf(context));
    QPointer<DayReviewOverlay> overlay = new DayReviewOverlay(window, panel);
    co_await qCoro(overlay.data(), &DayReviewOverlay::closed);
}

} // namespace dez

#include "day_review_dialog.moc"
#include "moc_day_review_dialog.cpp"
