/*
 * Shows scheduled USD releases, their countdown and the saved analyses from one resource of the
 * store. Timers, the app's lifecycle and the refresh button start loads; the answer comes back
 * through the store's change signal, which leads to rebuild and buildContent. That method makes a
 * fingerprint of all it would show and then does nothing, replaces only the list under the chips,
 * or builds the whole column anew. Between rebuilds the one-second tick rewrites only the texts of
 * the next-release card. The alert settings stand over the window and are closed when their store,
 * member or activity no longer fits.
 */
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/calendar/calendar_alert_settings.h"
#include "kelvaro_workspace/ui/calendar/calendar_icons.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/kit/member_activity_scope.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <chrono>

namespace dez {

// The loads, the number-token setting and each look at the resource use this one key, so they meet
// at the same entry of the store.
const QString SmartCalendarPage::kKey = QStringLiteral("smart-calendar");
const QString SmartCalendarPage::kPath = QStringLiteral("/api/smart-calendar");

namespace {

// 1200 s, the 20 minutes that the texts on the page speak of. During this time after a release the
// reaction counts as still being collected.
constexpr qint64 kReactionWindowMs = 1200 * 1000;

QString dated(const QDateTime &at, const QString &pattern)
{
    // The locale is fixed so that day and month names stay English whatever the system uses. The
    // shift into the page's zone comes before formatting, so dates turn over at that zone's
    // midnight: 18:30 UTC on the 4th is shown as 01:30 on the 5th.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(cambodiaTime(at), pattern);
}

DezText *label(const QString &value, TextRole role, bool muted = false, const QString &name = {})
{
    // Made without a parent; the layout it is added to passes it to the widget that carries that
    // layout.
    auto *t = new DezText(value, role);
    t->setMuted(muted);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

DezIcon *glyph(char32_t code, QColor colour, double size = 18)
{
    auto *i = new DezIcon(code, size, IconFont::material);
    i->setColour(colour);
    return i;
}

QWidget *bare(QLayout *layout)
{
    auto *w = new QWidget;
    // Qt's default margins would add up with each level of nesting, so wrappers have none and the
    // spacing comes from the cards alone. The returned widget owns the layout and the widgets in
    // it.
    layout->setContentsMargins(0, 0, 0, 0);
    w->setLayout(layout);
    return w;
}

QHash<QString, QSize> &sharedMeasures()
{
    // Created at first use and shared by the labels of this class for the life of the program.
    // There is no lock, so it may be used from the GUI thread only.
    static QHash<QString, QSize> measures;
    return measures;
}

// The server's text, wrapped and selectable. A selectable label lays its whole text out again
// (twice) for every height the layouts ask of it, and they ask often for the same widths; the page
// is rebuilt with the same texts, and a note repeats its wording from section to section. What
// was measured is kept per width, for this label until its font, style or margins change, and for
// any label of the same text and looks.
class SelectableText : public QLabel {
public:
    explicit SelectableText(const QString &text)
        : QLabel(text)
    {
        setTextFormat(Qt::PlainText); // the server's text, never markup
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    int heightForWidth(int width) const override
    {
        // The label's own table is asked first, since a lookup by a plain number spares building
        // the long shared key. It is keyed by width alone, so the text has to stay the one given
        // to the constructor.
        const auto found = m_heights.constFind(width);
        if (found != m_heights.cend())
            return *found;
        // The shared table holds sizes, so a height travels as a QSize of width 0 and is taken out
        // again.
        const int height = shared(width, [this, width] { return QSize(0, QLabel::heightForWidth(width)); }).height();
        m_heights.insert(width, height);
        return height;
    }
    QSize sizeHint() const override
    {
        // The style may still change the font until the label is polished. Polishing first makes
        // the key describe the font that is really measured.
        ensurePolished();
        return shared(kSizeHint, [this] { return QLabel::sizeHint(); });
    }
    QSize minimumSizeHint() const override
    {
        ensurePolished();
        return shared(kMinimumSizeHint, [this] { return QLabel::minimumSizeHint(); });
    }

protected:
    bool event(QEvent *event) override
    {
        // Each of these events can change the height for an unchanged width, so the label's own
        // table is emptied. The shared table needs no clearing, because font, margins and
        // direction are part of its keys.
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
        case QEvent::Polish:
        case QEvent::LayoutDirectionChange:
            m_heights.clear();
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    // Not widths a layout asks for.
    static constexpr int kSizeHint = INT_MIN;
    // Differs from kSizeHint so that the two hints of one label get separate entries in the shared
    // table.
    static constexpr int kMinimumSizeHint = INT_MIN + 1;

    // Everything of the label the measure reads.
    QString looks(int asked) const
    {
        const QMargins m = contentsMargins();
        const QSize least = minimumSize();
        const QSize most = maximumSize();
        // Whatever changes the result of a measure has to appear here, or two labels that look
        // different would share one size.
        const QList<int> figures{asked, m.left(), m.top(), m.right(), m.bottom(), margin(), indent(), int(alignment()),
                                 frameWidth(), least.width(), least.height(), most.width(), most.height(),
                                 int(layoutDirection())};
        QString key = font().key();
        for (int figure : figures)
            key += u'|' + QString::number(figure);
        // The text comes last, after a fixed number of figures, so a bar character inside it
        // cannot shift the figures.
        return key + u'|' + text();
    }
    // Returns the kept size for the same looks, or runs the given measure once and keeps its
    // result.
    template <typename Measure>
    QSize shared(int asked, Measure measure) const
    {
        QHash<QString, QSize> &measured = sharedMeasures();
        const QString key = looks(asked);
        const auto found = measured.constFind(key);
        if (found != measured.cend())
            return *found;
        const QSize size = measure();
        // Bounded by the characters kept (each key holds its text); a long text is not kept.
        static qsizetype characters = 0;
        // Such a text is measured again for each new label, but its heights are still kept in that
        // label's m_heights.
        if (key.size() > 2048)
            return size;
        // The table is emptied as a whole instead of dropping old entries one by one. With
        // 1,048,000 characters kept, a key of 600 would pass the limit of 1,048,576, so all is
        // dropped and the count goes on from 600.
        if (characters + key.size() > 1024 * 1024) {
            measured.clear();
            characters = 0;
        }
        characters += key.size();
        measured.insert(key, size);
        return size;
    }

    // Mutable because heightForWidth is const and fills it.
    mutable QHash<int, int> m_heights;
};

// A fully rounded chip: the tone at 10 % behind its icon and text, a border of the tone.
class ToneChip : public QWidget {
public:
    ToneChip(const QString &text, QColor tone, double borderOpacity, char32_t icon = 0)
        : m_tone(tone)
        , m_border(borderOpacity)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(9, 3, 10, 3);
        row->setSpacing(4);
        // Code 0 stands for no icon, and then no empty space is left for one.
        if (icon)
            row->addWidget(glyph(icon, tone, 14));
        auto *t = new DezText(text, TextStyle{12, 600});
        t->setColour(tone);
        // A chip too narrow for its text shortens it instead of forcing the row wider.
        t->setFit(DezText::Fit::elide);
        row->addWidget(t);
        m_text = t;
    }
    QString text() const { return m_text->text(); }
    QColor tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(m_tone, m_border), 1));
        p.setBrush(withOpacity(m_tone, 0.10));
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    QColor m_tone;
    double m_border;
    DezText *m_text;
};

// The next-release card: the hero decoration in the tone of the release's impact.
class HeroCard : public QWidget {
public:
    HeroCard(BoxDecoration decoration, QWidget *info, QWidget *countdown)
        : m_decoration(std::move(decoration))
        , m_countdown(countdown)
    {
        m_layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
        m_layout->setContentsMargins(22, 20, 22, 20);
        m_layout->setSpacing(18);
        // The stretch of 1 gives the info part all width that the countdown leaves when both stand
        // side by side.
        m_layout->addWidget(info, 1);
        m_layout->addWidget(countdown);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_decoration.paint(p, rect());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        // Side by side once the content is 700 wide, the countdown column 250 wide on the right.
        const int inner = event->size().width() - 44;
        // The 44 taken off above are the side margins of 22 each, so the card changes its form at
        // a full width of 744.
        const bool wide = inner >= 700;
        m_layout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_countdown->setMinimumWidth(wide ? 250 : 0);
        // Going back to the stacked form has to lift the limit again, or the countdown would stay
        // 250 wide in a narrow card.
        m_countdown->setMaximumWidth(wide ? 250 : QWIDGETSIZE_MAX);
        QWidget::resizeEvent(event);
    }

private:
    BoxDecoration m_decoration;
    QWidget *m_countdown;
    QBoxLayout *m_layout;
};

// An event card tinted with its tone: a 30 % border, a faint gradient over the surface and a soft
// shadow.
class ToneCard : public QWidget {
public:
    ToneCard(QWidget *child, QColor tone)
        : m_tone(tone)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(18, 16, 18, 18);
        column->addWidget(child);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The larger inset at the bottom leaves room for the shadow. At a height of 100 the card
        // ends at 97.5 and the shadow, moved down by 1.5, at 99, still inside the widget.
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -2.5);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_tone, 0.06));
        // The shadow is drawn first, so that the card drawn after it leaves only the lower edge
        // showing.
        p.drawRoundedRect(r.translated(0, 1.5), 10, 10);
        // The theme is asked at each paint, so the surface colour follows a change of theme
        // without a new card.
        const QColor surface = dezThemeOf(this).surface();
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, mixColours(surface, m_tone, 0.07));
        g.setColorAt(1, surface);
        p.setBrush(g);
        p.setPen(QPen(withOpacity(m_tone, 0.30), 1));
        p.drawRoundedRect(r, 10, 10);
    }

private:
    QColor m_tone;
};

QColor _impactTone(const QWidget *context, const SmartCalendarEvent &event)
{
    // Only the exact text "High" is red. Every other impact, an unknown one too, gets amber: a
    // light shade on the dark theme and a darker one on the light theme, to stay readable.
    if (event.impact == u"High")
        return dezTone(context, argb(tone::lossRed));
    return argb(dezThemeOf(context).dark ? 0xFFEBC069 : 0xFF8F5D12);
}

QWidget *_bias(const QWidget *context, const QJsonValue &value)
{
    const QString v = textValue(value, QStringLiteral("neutral"));
    // Neutral is set up first and only the two known words replace it, so an unknown value never
    // shows a direction.
    QString text = QStringLiteral("Neutral");
    quint32 colour = tone::accentBlue;
    char32_t icon = calendar_icon::flat;
    if (v == u"bullish") {
        text = QStringLiteral("Bullish");
        colour = tone::gainGreen;
        icon = calendar_icon::rising;
    } else if (v == u"bearish") {
        text = QStringLiteral("Bearish");
        colour = tone::lossRed;
        icon = calendar_icon::falling;
    }
    auto *chip = new ToneChip(text, dezTone(context, argb(colour)), 0.22, icon);
    chip->setObjectName(QStringLiteral("calendar-bias"));
    return chip;
}

QWidget *_stat(const QString &name, const std::optional<QString> &value)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(label(name, TextRole::bodySmall, true));
    // Without a value the text is muted and of normal weight, so a figure that is still to come
    // does not look like a reported one. Callers that know a figure will not come pass their own
    // wording instead.
    auto *shown = label(value.value_or(QStringLiteral("Awaiting release")), TextRole::bodyMedium, !value);
    shown->setObjectName(QStringLiteral("calendar-stat-") + name.toLower());
    if (value)
        shown->setWeight(700);
    column->addWidget(shown);
    QWidget *w = bare(column);
    // The equal width keeps the three figures in line from card to card.
    w->setFixedWidth(150);
    return w;
}

QString price(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    // Two decimals in every case, so 2034.5 becomes 2034.50; a value that cannot be read as a
    // number becomes a dash.
    return n ? QString::number(*n, 'f', 2) : QStringLiteral("\u2014");
}

// Tells whether one side of the reaction carries a price at all. It does not check that the price
// is a number; price() turns an unreadable one into a dash.
bool holdsPrice(const QJsonObject &reaction, const char *side)
{
    const QJsonValue at = reaction.value(QLatin1String(side));
    if (!at.isObject())
        return false;
    const QJsonObject o = at.toObject();
    return o.contains(u"price") && !o.value(u"price").isNull();
}

QWidget *outlookCard(const QString &name, const QJsonObject &outlook, bool unconfirmed, const QWidget *context)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    auto *heading = new DezText(name, TextStyle{11, 700, 1.0, 0, true});
    column->addWidget(heading);
    column->addWidget(label(textValue(outlook.value(u"horizon")), TextRole::bodySmall));
    column->addWidget(_bias(context, outlook.value(u"bias")), 0, Qt::AlignLeft);
    column->addWidget(label(textValue(outlook.value(u"reason")), TextRole::bodyMedium));
    // The flag changes this closing line only; horizon, bias and reason are shown either way.
    column->addWidget(label(unconfirmed ? QStringLiteral("Direction unconfirmed") : QStringLiteral("Conditional news view"),
                            TextRole::labelSmall, true));
    auto *card = new GlassCard(bare(column));
    // The name of the card hangs on the exact heading text, so a change of "SHORT TERM" in
    // _outlooks has to be made here too.
    card->setObjectName(name == u"SHORT TERM" ? QStringLiteral("calendar-outlook-short")
                                              : QStringLiteral("calendar-outlook-long"));
    return card;
}

QWidget *_outlooks(const QWidget *context, const SmartCalendarEvent &event, const QJsonObject &breakdown)
{
    // The short view is marked as conditional in every case. The longer one counts as unconfirmed
    // when the note rests on the price reaction alone or no actual figure is there.
    QWidget *shortTerm = outlookCard(QStringLiteral("SHORT TERM"), object(breakdown.value(u"shortTerm")), false, context);
    QWidget *longTerm = outlookCard(QStringLiteral("LONGER TERM"), object(breakdown.value(u"longTerm")),
                                    event.reactionOnly() || !event.actual, context);
    auto *w = new QWidget;
    auto *rows = new RowsLayout(w);
    rows->addWidget(shortTerm);
    rows->addWidget(longTerm);
    // Called with the width to fill, and decides between one row and two. The cards it captures
    // belong to the same widget as the layout.
    rows->setPlanner([shortTerm, longTerm](double width) {
        if (width < 650)
            return QList<LayoutRow>{LayoutRow{{RowCell{shortTerm, 0, width}}, 0, false},
                                    LayoutRow{{RowCell{longTerm, 0, width}}, 12, false}};
        // At a width of 700 each card gets (700 - 12) / 2 = 344, and the second starts at 356 and
        // ends at 700.
        const double half = (width - 12) / 2;
        return QList<LayoutRow>{LayoutRow{{RowCell{shortTerm, 0, half}, RowCell{longTerm, half + 12, half}}, 0, true}};
    });
    return w;
}

QWidget *_breakdown(const QJsonObject &breakdown, const QWidget *context)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(8);
    for (const QJsonObject &section : objects(breakdown.value(u"sections"))) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        auto *title = label(textValue(section.value(u"title")), TextRole::bodyMedium);
        title->setWeight(700);
        box->addWidget(title);
        auto *text = new SelectableText(textValue(section.value(u"text")));
        QPalette palette = text->palette();
        // The colour is set through the palette as the label is a plain QLabel, not a DezText. The
        // theme is asked of context, because the widgets built here have no parent yet.
        palette.setColor(QPalette::WindowText, dezThemeOf(context).mutedColour());
        text->setPalette(palette);
        box->addWidget(text);
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("calendar-breakdown-section"));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setLayout(box);
        column->addWidget(frame);
    }
    return bare(column);
}

QWidget *emptyCard(bool released, bool stale, const QWidget *context)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(glyph(released ? calendar_icon::emptyHistory : calendar_icon::upcoming, dezThemeOf(context).primary(), 28));
    column->addWidget(label(released ? QStringLiteral("No recent releases") : QStringLiteral("No upcoming USD releases in this update"),
                            TextRole::titleMedium, false, QStringLiteral("calendar-empty-title")));
    // A stale source goes before both other reasons: an empty list then says nothing about the
    // market, so the text must not suggest that no news is planned.
    const QString why = stale ? QStringLiteral("The source update is pending. This does not mean the market has no scheduled news.")
                        : released ? QStringLiteral("Post-release facts and analysis appear here when available.")
                                   : QStringLiteral("Medium and high-impact events will appear after the next feed update.");
    column->addWidget(label(why, TextRole::bodySmall, true));
    auto *card = new GlassCard(bare(column));
    card->setObjectName(QStringLiteral("calendar-empty"));
    return card;
}

QWidget *sentenceCard(const QString &text, const QString &name, char32_t icon = 0, const QWidget *context = nullptr)
{
    auto *row = new QHBoxLayout;
    // The context is read only when an icon is given, so a caller with an icon has to pass a
    // widget too.
    row->setSpacing(10);
    if (icon)
        row->addWidget(glyph(icon, dezThemeOf(context).primary()), 0, Qt::AlignTop);
    row->addWidget(label(text, TextRole::bodyMedium, false, name + QStringLiteral("-text")), 1);
    auto *card = new GlassCard(bare(row));
    card->setObjectName(name);
    return card;
}

} // namespace

SmartCalendarPage::SmartCalendarPage(DezStore *store, bool embedded, std::optional<QString> eventId, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_embedded(embedded)
    , m_eventId(std::move(eventId))
    , m_clock(now())
{
    setObjectName(QStringLiteral("smart-calendar-page"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("smart-calendar-content"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 16, 20, 28);
    m_column->setSpacing(16);
    QScrollArea *scroll = centredScrollArea(m_content, 1100);
    if (m_embedded) {
        outer->addWidget(scroll, 1);
    } else {
        // Only a page that stands alone gets a bar with its title; an embedded one leaves that to
        // its surroundings.
        markHasAppBar(this);
        outer->addWidget(underAppBar(QStringLiteral("Smart Calendar"), scroll), 1);
    }

    // A load every minute and a tick every second. _schedule starts both, so setting them up here
    // runs nothing yet.
    m_reloadTimer.setInterval(60000);
    m_tickTimer.setInterval(1000);
    connect(&m_reloadTimer, &QTimer::timeout, this, [this] { startDetached(_load()); });
    connect(&m_tickTimer, &QTimer::timeout, this, &SmartCalendarPage::tick);
    // The lifecycle object is shared by the whole program, so the connection is kept for the
    // destructor to cut.
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this,
                          &SmartCalendarPage::didChangeAppLifecycleState);
    // Connects to the store and builds the first content. The timers and the first load follow
    // after it, so the page already has something to show while the answer is on its way.
    setStore(store);
    m_clock = now();
    _loadAfterFrame();
    _schedule();
}

SmartCalendarPage::~SmartCalendarPage()
{
    // Set before anything is torn down, so that a call arriving during the rest finds it: _load,
    // rebuild and alertSettingsCurrent all stop on it.
    m_disposed = true;
    m_readsAllowed = false;
    disconnect(m_lifecycle);
    disconnect(m_storeWatch);
    disconnect(m_alertWatch);
    // The settings stand over the window, which outlives the page.
    if (m_alertRoute)
        delete m_alertRoute.data();
    // The counterpart of retainView in buildContent, for the resource shown last.
    if (m_viewed)
        m_viewed->releaseView();
    m_reloadTimer.stop();
    m_tickTimer.stop();
}

void SmartCalendarPage::setStore(DezStore *store)
{
    // The constructor fills m_store before it calls this, so the store alone cannot tell a first
    // call from a repeat. Without m_watching in the test the first call would return before
    // connecting and building.
    if (m_watching && store == m_store)
        return;
    if (m_watching) {
        // Settings opened for the former store must not go on working for the new one.
        _dismissAlertSettings();
        m_clock = now();
        _loadAfterFrame();
    }
    m_watching = true;
    disconnect(m_storeWatch);
    m_store = store;
    if (store)
        m_storeWatch = connect(store, &DezStore::changed, this, &SmartCalendarPage::storeChanged);
    // With both fingerprints empty, rebuild can neither skip the work nor keep the upper part,
    // even if the new store holds the very same answer.
    m_shownState.clear();
    m_shownTop.clear();
    rebuild();
}

DezStore *SmartCalendarPage::store() const
{
    return m_store;
}

DezPanelOverlay *SmartCalendarPage::alertRoute() const
{
    return m_alertRoute;
}

QDateTime SmartCalendarPage::now() const
{
    // The clock of the whole page. m_clock keeps the reading that the countdown uses, m_buildNow
    // the one that the content was built with.
    return DezTime::now();
}

QCoro::Task<> SmartCalendarPage::_load(bool force)
{
    // Timers and queued calls may still arrive after the page was hidden or lost its store, so the
    // check is made here, at the start of the load.
    if (m_disposed || !m_readsAllowed || !m_store)
        co_return;
    const QPointer<DezStore> store = m_store;
    DezLoadOptions options;
    options.force = force;
    // A load counts as background work once there is something to show. Only a load without any
    // data brings up the waiting card.
    options.background = store->resource(kKey)->data().has_value();
    // Shorter than the reload interval of 60 s, so an answer that came soon after one timer beat
    // is past this age at the next.
    options.maxAge = std::chrono::seconds(45);
    // Release figures are shown as written: 3.0 is not 3.
    store->keepNumberTokens(kKey);
    // The page may go while the load runs; the store keeps the answer for the next one.
    auto loading = store->load(kKey, kPath, options);
    // Nothing of the page is touched after this wait. The result arrives by the store's change
    // signal instead, which runs storeChanged.
    co_await std::move(loading);
}

void SmartCalendarPage::_loadAfterFrame()
{
    // Runs once control is back in the event loop, after the caller has finished its own work.
    // With the page as context the call is dropped if the page goes first.
    QTimer::singleShot(0, this, [this] { startDetached(_load()); });
}

void SmartCalendarPage::_schedule()
{
    // Both timers are stopped first, so a call while they run starts their intervals afresh, and a
    // call without permission to read leaves them off.
    m_reloadTimer.stop();
    m_tickTimer.stop();
    if (!m_readsAllowed)
        return;
    m_reloadTimer.start();
    m_tickTimer.start();
}

void SmartCalendarPage::didChangeAppLifecycleState(AppLifecycleState state)
{
    const bool allowed = workspaceReadsAllowed(state);
    // Several states can mean the same permission. Only a real change goes on, so moving between
    // two allowed states starts no extra load.
    if (allowed == m_readsAllowed || m_disposed)
        return;
    m_readsAllowed = allowed;
    _schedule();
    if (allowed) {
        // The tick stood still meanwhile, so the old reading would show too much time left.
        m_clock = now();
        _loadAfterFrame();
    }
}

void SmartCalendarPage::setShowReleased(bool released)
{
    if (released == m_showReleased)
        return;
    m_showReleased = released;
    // Only the full fingerprint is cleared. m_shownTop stays, which lets buildContent keep all
    // above the list and replace just the list.
    m_shownState.clear();
    rebuild();
}

void SmartCalendarPage::storeChanged()
{
    // The settings work on the activity they were opened with. When another one is in scope now,
    // they would act for the wrong member, so they are closed before the page is rebuilt.
    if (m_alertRoute && memberActivityInScope(this) != m_alertActivity)
        _dismissAlertSettings();
    rebuild();
}

void SmartCalendarPage::tick()
{
    // Only the next-release card follows each second. Sorting events into upcoming and released is
    // left to buildContent, since doing it every second would cost far more.
    m_clock = now();
    showNext();
}

QString SmartCalendarPage::pendingAnalysis() const
{
    QString state;
    if (m_store) {
        // The state is read from the raw answer and not from the parsed data. With no store, no
        // answer or no such entry it stays empty and the last sentence is used.
        if (const auto &answer = m_store->resource(kKey)->data())
            state = answer->value(u"aiState").toString();
    }
    if (state == u"ai_paused")
        return QStringLiteral("AI release notes are paused. Event details remain available.");
    // Two different causes share one sentence, since for the member the result is the same.
    if (state == u"company_permission_required" || state == u"provider_missing")
        return QStringLiteral("AI release notes are not available yet. Event details remain available.");
    return QStringLiteral("Waiting for confirmed release facts or a complete gold reaction window.");
}

void SmartCalendarPage::rebuild()
{
    // A rebuild may be asked for while the page is being destroyed, when its widgets can no longer
    // be relied on.
    if (m_disposed)
        return;
    // The analyses the member opened or closed and the place they scrolled to come back.
    kitRebuild(this, [this] { buildContent(); });
}

void SmartCalendarPage::buildContent()
{
    // The table's resource of the key, which is another one after a session change.
    std::shared_ptr<Resource> resource = m_store ? m_store->resource(kKey) : std::make_shared<Resource>();
    // Each resource shown is retained once and released once, either here when another takes its
    // place or in the destructor. Without a store an empty Resource is used, so the code below
    // needs no null checks.
    if (resource != m_viewed) {
        if (m_viewed)
            m_viewed->releaseView();
        resource->retainView();
        m_viewed = resource;
    }
    // A copy, so that the answer stays the same for the whole build.
    const std::optional<QJsonObject> answer = resource->data();
    struct {
        std::optional<QJsonObject> data;
        std::optional<DezApiError> error;
        bool loading;
    } state{answer, resource->error(), resource->loading()};
    // Stays empty both without an answer and with one that cannot be read. The two are told apart
    // further down by looking at answer again.
    std::optional<SmartCalendarData> data;
    if (answer && SmartCalendarData::readable(*answer))
        data = SmartCalendarData::fromJson(*answer, resource->numberTokens());
    const QDateTime at = now();
    // One reading of the clock serves the whole build. _event takes it from here, so a card cannot
    // count as released while its list still calls it upcoming.
    m_buildNow = at;

    // Everything the page shows comes from the view, the chip and which releases have passed;
    // the store tells of every other view too.
    QByteArray shown = answer ? QJsonDocument(*answer).toJson(QJsonDocument::Compact) : QByteArray("-");
    // Status and sentence both go in, since either changes the error card.
    shown += state.error ? QByteArray::number(state.error->status()) + state.error->sentence().toUtf8() : QByteArray("-");
    // A reload in the background tells of neither its start nor an answer that brings nothing
    // new, so only a first load shows.
    const bool firstLoad = state.loading && !answer;
    shown += firstLoad ? "L" : "-";
    if (data) {
        // One letter per event makes time alone able to change the fingerprint. A release at 12:30
        // is "u" until 12:29, "c" from 12:30 and "r" from 12:50, when its 20 minutes are over.
        for (const SmartCalendarEvent &event : std::as_const(data->events))
            shown += event.at > at ? "u" : event.at.addMSecs(kReactionWindowMs) > at ? "c" : "r";
    }
    // All above the chips shows the same for either list: the other list rebuilds only the list.
    const bool sameTop = data && m_listAt >= 0 && shown == m_shownTop;
    // Kept before the letter for the chosen list is added, so a switch of the list leaves it
    // equal.
    m_shownTop = shown;
    shown += m_showReleased ? "R" : "U";
    // Nothing visible would change, so the widgets stay, and with them a selection of text the
    // member has made.
    if (shown == m_shownState)
        return;
    m_shownState = shown;
    // However the rebuild ends, what it placed in the shown column is laid out before the next paint.
    const auto placed = qScopeGuard([this] { kitShowPlaced(m_content); });

    QList<SmartCalendarEvent> upcoming;
    QList<SmartCalendarEvent> released;
    std::optional<SmartCalendarEvent> focused;
    if (data) {
        // Relies on the events being in order of time: the first upcoming one is taken as the next
        // release, and prepending turns the released ones newest first. At 11:30, events of 10:00,
        // 11:00 and 12:00 give 12:00 as upcoming, and 11:00, 10:00 as released.
        for (const SmartCalendarEvent &event : std::as_const(data->events)) {
            if (event.at > at)
                upcoming.append(event);
            else
                released.prepend(event);
        }
        if (m_eventId) {
            // The current events are searched before the saved analyses and the first hit is kept,
            // so an event found in both is shown as the current list has it.
            for (const QList<SmartCalendarEvent> *list : {&data->events, &data->recentAnalyses}) {
                for (const SmartCalendarEvent &event : *list) {
                    if (!focused && event.id == *m_eventId)
                        focused = event;
                }
            }
        }
    }
    // sameTop is true only when there is data and a list position, so both can be used here
    // without a further check.
    if (sameTop) {
        clearFrom(m_listAt);
        for (const QPointer<QPushButton> &chip : {m_upcomingChip, m_releasedChip}) {
            // The chips outlive this kind of rebuild, so their state has to be set again.
            // setChecked does not emit clicked, so this cannot start another switch.
            if (chip)
                chip->setChecked((chip == m_releasedChip) == m_showReleased);
        }
        buildList(*data, upcoming, released, focused);
        return;
    }
    clearFrom(0);
    // Marks that no list stands in the column. If the build ends early for lack of data, the next
    // one cannot take the short way with an old position.
    m_listAt = -1;
    // clearFrom deletes its widgets later, so the old card may still exist now. Without this reset
    // showNext would go on writing into it.
    m_nextSlot = nullptr;
    m_nextCard = nullptr;
    m_nextEvent.reset();

    m_column->addWidget(heading(data, firstLoad));
    if (firstLoad) {
        auto *row = new QHBoxLayout;
        auto *ring = new QProgressBar;
        // A range from 0 to 0 makes Qt show a busy bar, as the length of a load is not known.
        ring->setRange(0, 0);
        ring->setTextVisible(false);
        ring->setFixedSize(28, 6);
        row->addWidget(ring);
        row->addWidget(label(QStringLiteral("Preparing your market calendar…"), TextRole::bodyMedium), 1);
        auto *card = new GlassCard(bare(row));
        card->setObjectName(QStringLiteral("calendar-preparing"));
        m_column->addWidget(card);
    }
    // When stale data brings its own warning, the status card below says why, and a second card on
    // the same trouble is left out. Status 402 gets the membership text instead of the advice to
    // refresh.
    if (state.error && !(data && data->stale && !data->warning.isEmpty())) {
        const QString text = state.error->status() == 402
            ? freeWithReferralText(QStringLiteral("Smart Calendar")) + QStringLiteral(" Your existing purchases are unchanged.")
            : QStringLiteral("Calendar update unavailable. ")
                + (answer ? QStringLiteral("Your saved events remain visible.") : QStringLiteral("Try refreshing shortly."));
        m_column->addWidget(sentenceCard(text, QStringLiteral("calendar-error"), calendar_icon::notice, this));
    }
    // There is an answer but no data, so the answer arrived in a form this page cannot read.
    if (answer && !data)
        m_column->addWidget(sentenceCard(QStringLiteral("This calendar update could not be read. Update Dez or try again shortly."),
                                         QStringLiteral("calendar-unreadable"), calendar_icon::notice, this));
    if (!data) {
        // The stretch takes up the free height, so the few cards stay at the top.
        m_column->addStretch(1);
        return;
    }

    if (data->stale || !data->warning.isEmpty() || !data->enabled) {
        // The first reason that fits wins: a calendar that is not enabled, then the server's own
        // warning, then the general words for saved data.
        const QString text = !data->enabled ? QStringLiteral("Smart Calendar is being prepared. Saved events remain available.")
                             : data->warning.isEmpty() ? QStringLiteral("Saved calendar · waiting for a fresh source update.")
                                                       : data->warning;
        m_column->addWidget(sentenceCard(text, QStringLiteral("calendar-status"), calendar_icon::notice, this));
    }

    if (focused) {
        m_column->addWidget(label(QStringLiteral("From your news alert"), TextRole::titleSmall, false, QStringLiteral("calendar-focus-title")));
        // Whoever comes from an alert wants the note, so it is opened at once if there is one.
        m_column->addWidget(_event(*focused, focused->hasAnalysis()));
    }
    if (!upcoming.isEmpty()) {
        m_nextEvent = upcoming.constFirst();
        auto *slot = new QWidget;
        slot->setObjectName(QStringLiteral("calendar-next-slot"));
        auto *slotLayout = new QVBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        m_nextSlot = slot;
        m_column->addWidget(slot);
        // Fills the slot at once; otherwise it would stay empty until the next tick.
        showNext();
    }
    m_column->addWidget(_summaryTiles(upcoming, released, *data));

    auto *chipRow = new QWidget;
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // A button group is exclusive by default, so checking one chip unchecks the other.
    auto *group = new QButtonGroup(chipRow);
    const QList<QPair<QString, bool>> choices{
        {QStringLiteral("Upcoming (") + QString::number(upcoming.size()) + u')', false},
        {QStringLiteral("Released (") + QString::number(released.size()) + u')', true},
    };
    for (const auto &choice : choices) {
        auto *chip = new QPushButton(choice.first);
        chip->setObjectName(choice.second ? QStringLiteral("calendar-show-released") : QStringLiteral("calendar-show-upcoming"));
        (choice.second ? m_releasedChip : m_upcomingChip) = chip;
        chip->setCheckable(true);
        chip->setChecked(choice.second == m_showReleased);
        group->addButton(chip);
        // A copy for the handler, as the loop's variable is gone by the time of a click.
        const bool releasedChoice = choice.second;
        connect(chip, &QPushButton::clicked, this, [this, releasedChoice] {
            // After the click: the rebuild takes the chip away.
            QTimer::singleShot(0, this, [this, releasedChoice] { setShowReleased(releasedChoice); });
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    m_column->addWidget(chipRow);
    // The position of the first widget below the chips. The list-only rebuild removes everything
    // from here on, so whatever has to stay must be added before this line.
    m_listAt = m_column->count();
    buildList(*data, upcoming, released, focused);
}

void SmartCalendarPage::clearFrom(int index)
{
    // The index stays the same because the remaining items move up after each removal; past the
    // last item takeAt returns null and the loop ends.
    while (QLayoutItem *item = m_column->takeAt(index)) {
        // Out of the page at once, deleted later: a button of the old content may be telling
        // of its click right now.
        if (QWidget *w = item->widget()) {
            w->hide();
            // Without a parent the widget no longer counts among the page's children, so a search
            // by object name finds only the new content.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands the item over to the caller, and deleting it does not delete its widget. A
        // stretch has no widget and ends here as well.
        delete item;
    }
}

void SmartCalendarPage::buildList(const SmartCalendarData &data, const QList<SmartCalendarEvent> &upcoming,
                                  const QList<SmartCalendarEvent> &released, const std::optional<SmartCalendarEvent> &focused)
{
    QList<SmartCalendarEvent> shownEvents;
    for (const SmartCalendarEvent &event : m_showReleased ? released : upcoming) {
        // The focused event already stands at the top of the page and is not listed twice. If it
        // was the only one, the list counts as empty and the empty card is shown, although the
        // chip says 1.
        if (!focused || event.id != focused->id)
            shownEvents.append(event);
    }
    if (shownEvents.isEmpty()) {
        m_column->addWidget(emptyCard(m_showReleased, data.stale, this));
    } else {
        QString day;
        for (const SmartCalendarEvent &event : std::as_const(shownEvents)) {
            // Compared as a date in the page's zone. A header is added whenever the date changes,
            // which works for both directions of the list as long as events of one day stand
            // together.
            const QString thisDay = dated(event.at, QStringLiteral("yyyy-MM-dd"));
            if (thisDay != day) {
                day = thisDay;
                auto *header = new DezText(dated(event.at, QStringLiteral("dddd, d MMMM")), TextStyle{12, 700, 0, 0, true});
                header->setObjectName(QStringLiteral("calendar-day"));
                m_column->addWidget(header);
            }
            m_column->addWidget(_event(event));
        }
    }

    QList<SmartCalendarEvent> notes;
    for (const SmartCalendarEvent &note : std::as_const(data.recentAnalyses)) {
        if (focused && note.id == focused->id)
            continue;
        // Only the list now on show is searched. A note on a released event therefore appears
        // below while the upcoming list is chosen, and moves into its event card when the released
        // list is.
        const bool listed = std::any_of(shownEvents.cbegin(), shownEvents.cend(),
                                        [&note](const SmartCalendarEvent &e) { return e.id == note.id; });
        if (!listed)
            notes.append(note);
    }
    if (!notes.isEmpty()) {
        m_column->addWidget(label(QStringLiteral("AI release notes"), TextRole::titleMedium, false, QStringLiteral("calendar-notes-title")));
        m_column->addWidget(label(QStringLiteral("Saved analyses remain available after an event leaves the upcoming list."),
                                  TextRole::bodySmall, true));
        for (const SmartCalendarEvent &note : std::as_const(notes))
            m_column->addWidget(_event(note, true));
    }

    m_column->addWidget(label(QStringLiteral("Calendar: Forex Factory via Fair Economy. AI notes distinguish reported facts from "
                                             "interpretation. Gold reaction uses indicative midpoint history, not your broker "
                                             "execution price."),
                              TextRole::bodySmall, true, QStringLiteral("calendar-credit")));
    // Without a time of the last check the line is left out rather than shown with an empty date.
    if (data.fetchedAt)
        m_column->addWidget(label(QStringLiteral("Source checked ") + dated(*data.fetchedAt, QStringLiteral("d MMM · HH:mm"))
                                      + (data.stale ? QStringLiteral(" · saved view") : QString()),
                                  TextRole::bodySmall, true, QStringLiteral("calendar-checked")));
    m_column->addStretch(1);
}

QWidget *SmartCalendarPage::heading(const std::optional<SmartCalendarData> &data, bool loading)
{
    auto *trailing = new QHBoxLayout;
    trailing->setSpacing(8);
    const DezTheme &theme = dezThemeOf(this);
    // The alert settings start from a value in the data, so there is no button for them until data
    // has been read.
    if (data) {
        auto *alerts = new QPushButton(glyphIcon(calendar_icon::alert, 18, theme.primary(), IconFont::material),
                                       QStringLiteral("Alerts"));
        alerts->setObjectName(QStringLiteral("calendar-alerts"));
        alerts->setToolTip(QStringLiteral("News alert settings"));
        // A copy for the handler, because the data passed in lives only as long as the build.
        const SmartCalendarData held = *data;
        connect(alerts, &QPushButton::clicked, this, [this, held] { _openAlertSettings(held); });
        trailing->addWidget(alerts);
    }
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("calendar-refresh"));
    refresh->setIcon(glyphIcon(calendar_icon::refresh, 18, theme.textColour(), IconFont::material));
    refresh->setToolTip(QStringLiteral("Refresh calendar"));
    // Disabled for a first load only; a reload in the background leaves the button usable.
    refresh->setEnabled(!loading);
    // The one place that forces a load; the timers and the other callers go by the age limit.
    connect(refresh, &QToolButton::clicked, this, [this] { startDetached(_load(true)); });
    trailing->addWidget(refresh);
    // Every time on the page is shown in the service's fixed zone, so the label names that zone.
    return new PageHeading(QStringLiteral("Smart Calendar"),
                           QStringLiteral("USD releases · Gold context · Local time (UTC+7)"), bare(trailing));
}

void SmartCalendarPage::showNext()
{
    // Without an upcoming release there is no slot, so the tick has nothing to do.
    if (!m_nextSlot || !m_nextEvent)
        return;
    // The slot shows one release for its life: a rebuild makes a new slot for another one.
    if (!m_nextCard) {
        m_nextCard = _next(*m_nextEvent);
        m_nextSlot->layout()->addWidget(m_nextCard);
    }
    // Negative once the release time has passed.
    const qint64 left = m_clock.msecsTo(m_nextEvent->at);
    // Whole minutes are compared: 14:59 left is 899,000 / 60,000 = 14 and counts as inside the
    // window, while a full 15:00 gives 15 and does not.
    if (m_nextNote)
        m_nextNote->setText(left < 0 ? QStringLiteral("Release time reached. Waiting for confirmed facts and reaction data.")
                            : left / 60000 < 15 ? QStringLiteral("Within the 15-minute news window · volatility may increase.")
                                                : QStringLiteral("USD release · 20-minute post-release gold reaction."));
    if (m_countdownLabel)
        m_countdownLabel->setText(left < 0 ? QStringLiteral("RELEASE WINDOW") : QStringLiteral("TIME TO RELEASE"));
    if (m_countdown)
        m_countdown->setText(smartCalendarCountdown(left));
}

QWidget *SmartCalendarPage::_next(const SmartCalendarEvent &event)
{
    // As in _impactTone, every impact other than "High" takes the amber look.
    const bool high = event.impact == u"High";
    BoxDecoration decoration = dashboardHeroDecoration();
    // The colours are replaced by three others just below, so stops that came with the former list
    // are dropped.
    decoration.stops = {};
    decoration.colours = high ? QList<QColor>{argb(0xFF872C45), argb(0xFFA83850), argb(0xFF8F3E62)}
                              : QList<QColor>{argb(0xFF805117), argb(0xFF91601C), argb(0xFF886B29)};
    decoration.border = argb(high ? 0xFFBD6178 : 0xFFB08743);
    // The card has its own dark background on either theme, so its text colours are fixed as well.
    const QColor white(Qt::white);
    const QColor warm = argb(0xFFFFF4EC);
    auto light = [&](const QString &text, TextStyle style, QColor colour, const QString &name = {}) {
        auto *t = new DezText(text, style);
        t->setColour(colour);
        if (!name.isEmpty())
            t->setObjectName(name);
        return t;
    };

    auto *info = new QVBoxLayout;
    info->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(glyph(calendar_icon::upcoming, white, 18));
    top->addWidget(light(QStringLiteral("NEXT EVENT · XAUUSD"), TextStyle{11, 700, 1.0}, warm));
    auto *pill = new ToneChip(event.impact + QStringLiteral(" impact"), white, 0.4);
    pill->setObjectName(QStringLiteral("calendar-next-impact"));
    top->addWidget(pill);
    top->addStretch(1);
    info->addLayout(top);
    info->addWidget(light(event.title, TextStyle{24, 700}, white, QStringLiteral("calendar-next-title")));
    info->addWidget(light(dated(event.at, QStringLiteral("ddd, d MMM · HH:mm")), TextStyle{13, 500}, warm));
    // The texts that follow the clock are set by showNext.
    m_nextNote = light(QString(), TextStyle{13, 400}, warm, QStringLiteral("calendar-next-note"));
    info->addWidget(m_nextNote);

    auto *count = new QVBoxLayout;
    count->setSpacing(4);
    m_countdownLabel = light(QString(), TextStyle{11, 700, 1.0}, warm, QStringLiteral("calendar-countdown-label"));
    count->addWidget(m_countdownLabel);
    // Roboto's figures are of equal width, so the seconds do not make the text jump.
    m_countdown = light(QString(), TextStyle{40, 700}, white, QStringLiteral("calendar-countdown"));
    m_countdown->setFit(DezText::Fit::shrink);
    count->addWidget(m_countdown);
    count->addWidget(light(QStringLiteral("Your local time"), TextStyle{12, 400}, warm));

    auto *card = new HeroCard(decoration, bare(info), bare(count));
    // The impact is part of the name, so a high release gives calendar-next-high.
    card->setObjectName(QStringLiteral("calendar-next-") + event.impact.toLower());
    return card;
}

QWidget *SmartCalendarPage::_summaryTiles(const QList<SmartCalendarEvent> &upcoming, const QList<SmartCalendarEvent> &released,
                                          const SmartCalendarData &data)
{
    // A set of ids counts an event once even if it is in both lists. With notes on A among the
    // events and on A and C among the saved analyses the tile shows 2.
    QSet<QString> noted;
    for (const SmartCalendarEvent &event : data.events) {
        if (event.hasAnalysis())
            noted.insert(event.id);
    }
    for (const SmartCalendarEvent &event : data.recentAnalyses)
        noted.insert(event.id);
    // Counts upcoming events only; high-impact releases that have passed are not in this number.
    const auto high = std::count_if(upcoming.cbegin(), upcoming.cend(),
                                    [](const SmartCalendarEvent &e) { return e.impact == u"High"; });
    struct Tile {
        const char *name;
        QString label;
        qsizetype value;
        QString note;
        char32_t icon;
        quint32 tone;
    };
    const QList<Tile> tiles{
        {"upcoming", QStringLiteral("Upcoming events"), upcoming.size(), QStringLiteral("Medium & high impact USD"),
         calendar_icon::upcoming, tone::accentBlue},
        {"high", QStringLiteral("High impact"), qsizetype(high), QStringLiteral("Upcoming gold movers"), calendar_icon::highImpact,
         tone::lossRed},
        {"released", QStringLiteral("Released"), released.size(), QStringLiteral("Recent release window"), calendar_icon::release,
         tone::accentBlue},
        {"notes", QStringLiteral("AI notes"), noted.size(), QStringLiteral("Saved market context"), calendar_icon::analysis,
         tone::gainGreen},
    };
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("calendar-summary"));
    auto *rows = new RowsLayout(w);
    QList<QWidget *> cells;
    for (const Tile &tile : tiles) {
        auto *t = new TavioMetricTile(tile.label, QString::number(tile.value), tile.note, tile.icon, argb(tile.tone));
        t->setObjectName(QStringLiteral("calendar-tile-") + QLatin1String(tile.name));
        rows->addWidget(t);
        cells.append(t);
    }
    // The cells are captured by value, as the layout calls this again for later widths, long after
    // this method has returned.
    rows->setPlanner([cells](double width) {
        const int n = width >= 900 ? 4 : 2;
        // n tiles have n - 1 gaps of 12 between them. At 900 four tiles get (900 - 36) / 4 = 216
        // each; at 600 two get 294, the second starting at 306.
        const double each = (width - 12 * (n - 1)) / n;
        QList<LayoutRow> plan;
        for (int i = 0; i < cells.size(); i += n) {
            LayoutRow row{{}, i == 0 ? 0.0 : 12.0, true};
            // The second test ends a last row that has fewer tiles than n.
            for (int j = 0; j < n && i + j < cells.size(); ++j)
                row.cells.append(RowCell{cells.at(i + j), j * (each + 12), each});
            plan.append(row);
        }
        return plan;
    });
    return w;
}

QWidget *SmartCalendarPage::_event(const SmartCalendarEvent &event, bool analysisFirst)
{
    const QDateTime &at = m_buildNow;
    // The same test as in buildContent, where an event exactly at its time already counts as
    // released.
    const bool released = !(event.at > at);
    const QColor tone = _impactTone(this, event);
    const DezTheme &theme = dezThemeOf(this);

    auto *column = new QVBoxLayout;
    column->setSpacing(10);
    auto *time = new DezText(dated(event.at, QStringLiteral("HH:mm")), TextStyle{14, 700});
    time->setColour(tone);
    auto *impact = new ToneChip(event.impact + QStringLiteral(" impact"), tone, 0.25);
    impact->setObjectName(QStringLiteral("calendar-impact"));
    column->addWidget(kitWrapRow({time, impact, label(QStringLiteral("USD"), TextRole::labelSmall, true)}, 8, 8));
    column->addWidget(label(event.title, TextRole::titleMedium, false, QStringLiteral("calendar-event-title")));
    // There are three cases: a reported figure is shown as it is, a released event without one
    // says that the feed gave none, and an event still to come passes nothing, so _stat writes
    // "Awaiting release".
    const std::optional<QString> actual =
        event.actual ? event.actual : released ? std::optional<QString>(QStringLiteral("Not supplied by feed")) : std::nullopt;
    column->addWidget(kitWrapRow({_stat(QStringLiteral("Forecast"), event.forecast.value_or(QStringLiteral("Not supplied"))),
                                  _stat(QStringLiteral("Previous"), event.previous.value_or(QStringLiteral("Not supplied"))),
                                  _stat(QStringLiteral("Actual"), actual)},
                                 12, 12));

    // All about analysis belongs to released events; the card of an upcoming one ends with its
    // figures.
    if (released) {
        auto *divider = new KitDivider(KitInk::text);
        divider->setObjectName(QStringLiteral("calendar-divider"));
        column->addWidget(divider);
        const QJsonObject &analysis = event.analysis;
        if (event.hasAnalysis()) {
            auto *ready = new QHBoxLayout;
            ready->setSpacing(6);
            ready->addWidget(glyph(calendar_icon::analysis, theme.primary(), 16));
            auto *readyText = label(QStringLiteral("AI analysis ready"), TextRole::labelLarge);
            readyText->setColour(theme.primary());
            ready->addWidget(readyText);
            column->addWidget(kitWrapRow({bare(ready), _bias(this, analysis.value(u"verdict")),
                                          label(event.reactionOnly() ? QStringLiteral("Reaction context") : QStringLiteral("Reported release"),
                                                TextRole::labelSmall, true, QStringLiteral("calendar-basis"))}, 8, 8));
            auto *summary = label(textValue(analysis.value(u"summary")), TextRole::bodyMedium, false, QStringLiteral("calendar-summary-text"));
            summary->setWeight(700);
            column->addWidget(summary);
            // A note made without the reported number says so before any interpretation is read.
            if (event.reactionOnly())
                column->addWidget(label(QStringLiteral("The actual release number was unconfirmed when this note was prepared. "
                                                       "The interpretation is based on observed price reaction."),
                                        TextRole::bodySmall));
            const QJsonObject reaction = object(analysis.value(u"reaction"));
            // A reaction needs both sides; with one price alone the line is left out. The result
            // reads like 2034.50 → 2041.20, followed by the source.
            if (holdsPrice(reaction, "before") && holdsPrice(reaction, "after")) {
                const QString line = price(object(reaction.value(u"before")).value(u"price")) + QStringLiteral(" → ")
                    + price(object(reaction.value(u"after")).value(u"price")) + QStringLiteral(" · ")
                    + textValue(reaction.value(u"source"));
                column->addWidget(label(line, TextRole::bodySmall, true, QStringLiteral("calendar-reaction")));
            }
            const QJsonObject breakdown = event.breakdown();
            if (!breakdown.isEmpty())
                column->addWidget(_outlooks(this, event, breakdown));
            QWidget *inside = nullptr;
            // The single explanation is used only when there is no breakdown; otherwise the
            // sections take its place, and the two are never shown together.
            if (breakdown.isEmpty()) {
                auto *text = new SelectableText(textValue(analysis.value(u"explanation")));
                text->setObjectName(QStringLiteral("calendar-explanation"));
                inside = text;
            } else {
                inside = _breakdown(breakdown, this);
            }
            const DezExpansionTile::Options options
                = DezExpansionTile::keyed(this, QStringLiteral("calendar-read-analysis:") + event.id, analysisFirst);
            auto *tile = new DezExpansionTile(label(QStringLiteral("Read analysis"), TextRole::labelLarge), nullptr, {inside}, options);
            tile->setObjectName(QStringLiteral("calendar-read-analysis"));
            column->addWidget(tile);
        } else {
            // The order matters. A note known to be unconfirmed is named first, then a reaction
            // window still running, and only after those 20 minutes the general reason from
            // pendingAnalysis.
            const QString why = analysis.value(u"state") == QJsonValue(QStringLiteral("unknown"))
                ? QStringLiteral("This AI note could not be confirmed. Release facts remain available.")
                : event.at.addMSecs(kReactionWindowMs) > at ? QStringLiteral("Collecting the 20-minute post-release reaction.")
                                                            : pendingAnalysis();
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            row->addWidget(glyph(calendar_icon::release, theme.mutedColour(), 16), 0, Qt::AlignTop);
            row->addWidget(label(why, TextRole::bodySmall, true, QStringLiteral("calendar-waiting")), 1);
            column->addWidget(bare(row));
        }
    }
    auto *card = new ToneCard(bare(column), tone);
    card->setObjectName(QStringLiteral("calendar-event-") + event.id);
    return card;
}

bool SmartCalendarPage::alertSettingsCurrent(const QPointer<DezStore> &store, const QString &owner,
                                             const QPointer<MemberActivity> &activity) const
{
    // Everything has to hold at once: the page still shows the same store, the same member is
    // signed in, and the activity still exists and belongs to that store. Otherwise a change made
    // in the settings could reach another member's account.
    return !m_disposed && store && m_store == store && store->signedIn() && store->owner() == owner && activity
        && activity->store() == store;
}

void SmartCalendarPage::_openAlertSettings(const SmartCalendarData &data)
{
    // Only one settings panel at a time, so a second press of the button has no effect while one
    // is open.
    if (m_alertRoute || m_disposed)
        return;
    const QPointer<DezStore> store = m_store;
    // The owner at the time of opening is what later checks compare with, so a change of member in
    // the same store is noticed too.
    const QString owner = store ? store->owner() : QString();
    const QPointer<MemberActivity> activity = memberActivityInScope(this);
    QWidget *window = this->window();
    const QPointer<SmartCalendarPage> self(this);
    // Captures copies and weak pointers. The view keeps this function and stands over the window,
    // not inside the page, so self is tested before anything of the page is used.
    auto current = [self, store, owner, activity] { return self && self->alertSettingsCurrent(store, owner, activity); };
    const bool dialog = window->width() >= 600;
    // The view does not close itself; it calls the second function, which finishes the panel on
    // record.
    auto *view = new CalendarAlertSettings(activity, data.alertsEnabled, current, [self] {
        if (self && self->m_alertRoute)
            self->m_alertRoute->finish(QVariant());
    });
    DezPanelOptions options;
    options.isScrollControlled = true;
    options.showDragHandle = true;
    options.useSafeArea = true;
    auto *route = new DezPanelOverlay(window, view, dialog, options);
    if (dialog) {
        QWidget *panel = route->panel();
        const int width = std::min(520, window->width() - 32);
        // The texts wrap, so the height is asked for the width just chosen where the panel can
        // tell it.
        const int wanted = panel->hasHeightForWidth() ? panel->heightForWidth(width) : panel->sizeHint().height();
        // At least 32 pixels of the window's height stay free. A window 700 high limits the panel
        // to 668.
        panel->resize(width, std::min(wanted, window->height() - 32));
        // Centred over the route: with 800 of width and a panel of 520 the left edge is at 140.
        panel->move((route->width() - panel->width()) / 2, (route->height() - panel->height()) / 2);
    } else {
        view->setMaximumWidth(560);
    }
    m_alertRoute = route;
    m_alertActivity = activity;
    if (store) {
        // The route is the context object, so the connection ends with it. Each change of the
        // store repeats the check, which also notices signing out.
        m_alertWatch = connect(store, &DezStore::changed, route, [self, current] {
            if (self && !current())
                self->_dismissAlertSettings();
        });
    }
    connect(route, &DezPanelOverlay::finished, this, [this, route] {
        disconnect(m_alertWatch);
        // _dismissAlertSettings empties m_alertRoute before it finishes the route, and then there
        // is nothing left to clear here.
        if (m_alertRoute == route) {
            m_alertRoute = nullptr;
            m_alertActivity = nullptr;
        }
    });
}

void SmartCalendarPage::_dismissAlertSettings()
{
    // The member is emptied at once although the panel closes later. A further change of the store
    // in between therefore finds no open panel and does not dismiss it twice.
    const QPointer<DezPanelOverlay> route = std::exchange(m_alertRoute, nullptr);
    m_alertActivity = nullptr;
    disconnect(m_alertWatch);
    if (!route)
        return;
    // After the next frame, as the store that told of the change may still be telling others.
    QTimer::singleShot(0, route, [route] {
        // The weak pointer is tested again, as the route may have been closed and deleted by other
        // means before the timer ran.
        if (route)
            route->finish(QVariant());
    });
}

} // namespace dez

#include "moc_smart_calendar_page.cpp"
