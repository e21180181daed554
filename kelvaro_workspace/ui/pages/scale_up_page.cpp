/*
 * Shows the member's scale-up plan, lets them edit it and has the server calculate and save it.
 * The page holds the plan and its projection as JSON: change() edits the plan, request() and run()
 * send it and take in the answer, and rebuild() makes the widgets anew from that state. While a
 * request runs, m_busy blocks further ones. m_projectionStale marks a projection older than the
 * plan, and m_planGeneration decides whether a field keeps its input across rebuilds. Edits go
 * into the plan before a rebuild, since the widgets are built from it.
 */
#include "kelvaro_workspace/ui/pages/scale_up_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/pages/scale_up_equity_chart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>

namespace dez {

namespace {

const QString kPath = QStringLiteral("/api/scale-up");
const QString kDash = QStringLiteral("\u2014");
constexpr int kPhases = 4;
// Used for the limit message alone, whose text repeats the number. Whether a trade can be added is
// the server's canAddTrade, read in canAdd().
constexpr int kTradeLimit = 100;

struct Choice {
    QString value;
    QString label;
};
// The first choice is also what the box shows when the plan holds a value not listed here, so the
// order matters. The values go into the plan as they stand; the labels are for display.
const QList<Choice> kOutcomes{{QStringLiteral("pending"), QStringLiteral("Pending")},
                              {QStringLiteral("win"), QStringLiteral("Win")},
                              {QStringLiteral("loss"), QStringLiteral("Loss")},
                              {QStringLiteral("flat"), QStringLiteral("Break-even")}};
// Here too the first entry is the one shown for an unlisted or absent value.
const QList<Choice> kRoundings{{QStringLiteral("nearest"), QStringLiteral("Nearest (workbook)")},
                               {QStringLiteral("down"), QStringLiteral("Round down")}};

// Strings, null and absent values give none, so callers choose their own fallback: a dash in the
// money texts, 0 in numberOr0().
std::optional<double> finite(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

double numberOr0(const QJsonValue &value) { return finite(value).value_or(0); }

// A count or revision of the server: a whole number from 0 to what an int holds, else none.
std::optional<int> countOf(const QJsonValue &value)
{
    // The range test comes before the cast, because converting a double that doesn't fit an int is
    // undefined. 3.7 gives 3; 2147483648, one past the limit of a 32-bit int, gives none.
    const auto n = finite(value);
    if (!n || *n < 0 || *n > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(std::trunc(*n));
}

// A count the server left out is none counted yet; one it sent out of range is unknown.
QString countText(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return QStringLiteral("0");
    const auto n = countOf(value);
    return n ? QString::number(*n) : kDash;
}

// The list's side margins and the fields' columns follow the page's width.
int sideMargin(int width) { return std::max(16, (width - 1080) / 2); }
// Two columns from a width of 354 up: 354 - 64 = 290. The side margin stays 16 up to a width of
// 1113 and grows from there, as at 1400: (1400 - 1080) / 2 = 160.
int columnCount(int width) { return width - 64 >= 290 ? 2 : 1; }

DezText *words(const QString &value, TextRole role, const QString &name = {})
{
    auto *t = new DezText(value, role);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

GlassCard *panel(QWidget *content, const QString &name)
{
    auto *c = new GlassCard(content);
    c->setPadding(16);
    c->setObjectName(name);
    return c;
}

// Two columns at any width, unlike fields(): three pairs fill row 0 and the left of row 1. Each
// value is named after its label, so changing a label changes the object name as well.
QWidget *metrics(const QList<QPair<QString, QString>> &pairs)
{
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    for (int i = 0; i < pairs.size(); ++i) {
        auto *name = words(pairs[i].first, TextRole::labelSmall);
        name->setMuted(true);
        auto *value = words(pairs[i].second, TextRole::titleSmall, QStringLiteral("metric:") + pairs[i].first);
        auto *cell = new QWidget;
        auto *c = new QVBoxLayout(cell);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(2);
        c->addWidget(name);
        c->addWidget(value);
        grid->addWidget(cell, i / 2, i % 2);
    }
    return w;
}

// A radius of half the side makes the square a round dot. colour.name() leaves out the alpha, so
// the dot is opaque.
QWidget *legend(const QString &label, QColor colour)
{
    auto *dot = new QFrame;
    dot->setFixedSize(8, 8);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(colour.name()));
    auto *w = kitRow({dot, words(label, TextRole::bodySmall)}, 6);
    w->setObjectName(QStringLiteral("legend:") + label);
    return w;
}

// Absent or of another type, the list reads as empty, and at() beyond its end gives an undefined
// value that reads as an empty object. The builders below rely on both instead of checking
// indexes.
QJsonArray phasesOf(const QJsonObject &plan) { return plan.value(u"phases").toArray(); }

QJsonArray tradesOf(const QJsonObject &phase) { return phase.value(u"trades").toArray(); }

} // namespace

QString scaleUpMoney(const QJsonValue &value)
{
    const std::optional<double> v = finite(value);
    return v ? money(*v, QStringLiteral("USD")) : kDash;
}

QString scaleUpPercent(const QJsonValue &value)
{
    const std::optional<double> v = finite(value);
    if (!v)
        return kDash;
    // 12.0 becomes 12% and 12.34 becomes 12.3%. A small negative such as -0.04 first gives -0.0,
    // then -0, which the second test turns into 0.
    QString text = QString::number(*v, 'f', 1);
    if (text.endsWith(QStringLiteral(".0")))
        text.chop(2);
    if (text == u"-0")
        text = QStringLiteral("0");
    return text + u'%';
}

QString scaleUpLots(const QJsonValue &value)
{
    const std::optional<double> v = finite(value);
    if (!v)
        return kDash;
    // Two or three decimals: at most one trailing zero goes, so 0.125 stays, 0.120 becomes 0.12
    // and 1 shows as 1.00.
    QString text = QString::number(*v, 'f', 3);
    if (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

QString scaleUpFieldText(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double v = value.toDouble();
        // Whole numbers go through an integer, because the 'g' form can switch to an exponent for
        // round ones. Below 1e15 a double holds whole numbers exactly, so nothing is lost.
        // Fractions get the shortest text that reads back as the same double.
        if (std::isfinite(v) && v == std::trunc(v) && std::abs(v) < 1e15)
            return QString::number(qint64(v));
        return QString::number(v, 'g', QLocale::FloatingPointShortest);
    }
    if (value.isString())
        return value.toString();
    return {};
}

// What is no number becomes null, not 0, so an emptied field differs from one holding 0 and
// scaleUpFieldText() shows it as blank again. Infinity and NaN count as no number, since JSON has
// neither.
QJsonValue scaleUpNumber(const QString &text)
{
    bool ok = false;
    // C-locale parsing: "12,5" and "1.5e" are no numbers.
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    return v;
}

// rebuild() parks inputs in m_inputHome, so that is made first; hidden, it keeps them off the
// screen. The first rebuild() shows the spinner, then the load is requested, which builds the page
// again with m_busy set.
ScaleUpPage::ScaleUpPage(DezApi *api, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_outer(new QVBoxLayout(this))
    , m_inputHome(new QWidget(this))
{
    setObjectName(QStringLiteral("scale-up-page"));
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(0);
    m_inputHome->hide();
    rebuild();
    request(QStringLiteral("load"));
}

ScaleUpPage::~ScaleUpPage() = default;

// Starts one server action: load, preview, save or reset-preview. m_busy is set before rebuild(),
// so the controls are built disabled, and run() clears it once the answer or the failure is in.
void ScaleUpPage::request(const QString &action)
{
    if (m_busy)
        return; // dropped, not queued
    // Focus is dropped before rebuild() records it, so that rebuild has no input to hand it back
    // to. A load leaves it alone.
    if (action != u"load") {
        if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
            focused->clearFocus();
    }
    m_busy = true;
    m_error.reset();
    m_notice.reset();
    rebuild();
    startDetached(run(QPointer(this), action));
}

// Sends the action and puts the answer into the page. The page may be deleted while the answer is
// awaited, so it is held as a QPointer and tested after the wait, before its members are touched.
// The action comes by value because a coroutine that resumes later can't rely on the caller's
// reference.
QCoro::Task<> ScaleUpPage::run(QPointer<ScaleUpPage> self, QString action)
{
    QPointer<DezApi> api = self->m_api;
    QJsonObject answer;
    std::optional<QString> failure;
    try {
        if (!api)
            throw Failure(QStringLiteral("Scale Up is not available."));
        if (action == u"load") {
            answer = co_await api->get(kPath);
        } else {
            QJsonObject body{{QStringLiteral("action"), action}};
            // A preview sends the edited plan, a save adds the revision of the last load or save,
            // and reset-preview sends the action alone.
            if (action != u"reset-preview")
                body.insert(QStringLiteral("plan"), self->m_plan.value_or(QJsonObject{}));
            if (action == u"save")
                body.insert(QStringLiteral("revision"), self->m_revision);
            answer = co_await api->post(kPath, body);
        }
    } catch (const Failure &f) {
        failure = f.sentence();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return; // the page was closed meanwhile
    if (failure) {
        // On failure the plan, the projection and their flags stay as they were, so edits are kept
        // and a calculation or save can be tried again.
        self->m_error = failure;
    } else {
        if (answer.value(u"plan").isObject()) {
            self->m_plan = answer.value(u"plan").toObject();
            // The new generation changes the field ids, so rebuild() makes new inputs holding the
            // server's values instead of keeping the typed text. An answer without a plan leaves
            // both the plan and the inputs as they are.
            ++self->m_planGeneration;
            self->m_instrumentOpen = false;
        }
        self->m_projection = object(answer.value(u"projection"));
        // A load or save brings a revision and ends the unsaved state. A preview leaves both
        // alone, and a reset draft counts as unsaved until it is saved. An absent or out-of-range
        // revision becomes 0.
        if (action == u"load" || action == u"save") {
            self->m_revision = countOf(answer.value(u"revision")).value_or(0);
            self->m_unsaved = false;
        }
        if (action == u"reset-preview")
            self->m_unsaved = true;
        self->m_projectionStale = false;
        if (action == u"save")
            self->m_notice = QStringLiteral("Plan saved.");
        else
            self->m_notice.reset();
        // The new plan may have fewer phases than the selected one needs: with two phases, an
        // m_phase of 3 becomes 1. The inner max keeps the upper bound at 0 for an empty list, as
        // clamp() needs its bounds in order.
        const int phases = int(phasesOf(self->m_plan.value_or(QJsonObject{})).size());
        self->m_phase = std::clamp(self->m_phase, 0, std::max(0, phases - 1));
    }
    // Cleared before rebuild(), which reads it to enable the controls.
    self->m_busy = false;
    self->rebuild();
}

// Controls edit the plan through here, passing a function that alters it in place; before a plan
// is loaded nothing happens. The plan is changed on return but the rebuild is deferred, so a
// caller can go on to request() with the edit included. False for affectsProjection keeps the
// projection current, for values no calculated figure depends on.
void ScaleUpPage::change(const Mutation &mutation, bool affectsProjection)
{
    if (!m_plan)
        return;
    mutation(*m_plan);
    m_unsaved = true;
    if (affectsProjection)
        m_projectionStale = true;
    m_notice.reset();
    scheduleRebuild();
}

// Many resizes need no rebuild: from 400 to 1100 the margin stays 16 and the columns stay two.
// Before a plan is loaded neither value is in use, hence the test of m_plan.
void ScaleUpPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A window narrowed or widened after loading gets its margins and columns again.
    if (m_plan && (sideMargin(width()) != m_builtSide || columnCount(width()) != m_builtColumns))
        scheduleRebuild();
}

void ScaleUpPage::scheduleRebuild()
{
    // Once per turn of the event loop: a keystroke's signal is still running in its input.
    if (m_rebuildPending)
        return;
    // Several edits in one turn share one rebuild. The flag is cleared before rebuild() runs, so a
    // change made during it can schedule another. With the page as context, the timer's call is
    // dropped if the page is deleted first.
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rebuildPending = false;
        rebuild();
    });
}

// The first match wins: the notice of a save, then a stale projection, then unsaved edits. A plan
// that is both stale and unsaved therefore asks for the calculation.
QString ScaleUpPage::statusText() const
{
    if (m_notice)
        return *m_notice;
    if (m_projectionStale)
        return QStringLiteral("Calculate to refresh your projection.");
    if (m_unsaved)
        return QStringLiteral("Unsaved changes");
    return {};
}

// Gives an empty object when there is no plan or the phase lies beyond its end, so callers can
// read keys without a check of their own.
QJsonObject ScaleUpPage::phasePlan() const
{
    return phasesOf(m_plan.value_or(QJsonObject{})).at(m_phase).toObject();
}

QJsonObject ScaleUpPage::phaseProjection() const
{
    return m_projection.value(u"phases").toArray().at(m_phase).toObject();
}

// Counted in the plan, not in the projection, so trades added since the last calculation are
// included.
int ScaleUpPage::pendingCount() const
{
    int n = 0;
    for (const QJsonValue &t : tradesOf(phasePlan()))
        n += t.toObject().value(u"outcome") == QJsonValue(QStringLiteral("pending")) ? 1 : 0;
    return n;
}

// A stale projection was worked out for a different plan, so its answer no longer counts. An
// absent flag isn't equal to true and means no.
bool ScaleUpPage::canAdd() const
{
    return !m_projectionStale && phaseProjection().value(u"canAddTrade") == QJsonValue(true);
}

// Replaces the whole body with one built from the current state. The inputs are the exception:
// they move to m_inputHome, field() takes back those whose id still fits, and the rest are deleted
// at the end. That keeps the text and cursor of a field being typed in. Focus and scroll position
// are read first, because taking the old body apart loses them.
void ScaleUpPage::rebuild()
{
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const int offset = m_scroll ? m_scroll->verticalScrollBar()->value() : 0;
    // The kept inputs leave the old body before it goes.
    for (const QPointer<QLineEdit> &input : std::as_const(m_inputs)) {
        if (input)
            input->setParent(m_inputHome);
    }
    if (m_body) {
        // Later: a control of the old body may be inside its own click. Out of the page at once,
        // so nothing finds it meanwhile.
        m_body->hide();
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // Made in the page, and the list in its scroll area: measured apart, a tree is polished in the
    // plain style first, then unpolished and polished again once it stands under the window's.
    auto *body = new QWidget(this);
    m_body = body;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (!m_plan) {
        auto *centre = new QWidget;
        auto *c = new QVBoxLayout(centre);
        c->addStretch(1);
        // Without a plan there is either a failed load to retry or one still to come. request()
        // clears m_error, so Retry brings the spinner back.
        if (m_error && !m_busy) {
            auto *sentence = words(*m_error, TextRole::bodyMedium, QStringLiteral("scale-up-error"));
            sentence->setAlignment(Qt::AlignHCenter);
            c->addWidget(sentence);
            auto *retry = new QPushButton(QStringLiteral("Retry"));
            retry->setObjectName(QStringLiteral("scale-up-retry"));
            retry->setEnabled(!m_busy);
            connect(retry, &QPushButton::clicked, this, [this] { request(QStringLiteral("load")); });
            c->addWidget(retry, 0, Qt::AlignHCenter);
        } else {
            auto *spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("scale-up-spinner"));
            // A range of 0 to 0 makes the bar show activity without an amount.
            spinner->setRange(0, 0);
            spinner->setFixedWidth(120);
            c->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        c->addStretch(1);
        column->addWidget(centre, 1);
    } else {
        const QJsonObject plan = phasePlan();
        const QJsonObject projection = phaseProjection();
        m_scroll = transparentScrollArea(nullptr, body);
        auto *list = new QWidget(m_scroll->viewport());
        auto *items = new QVBoxLayout(list);
        const int side = sideMargin(width());
        // Remembered for resizeEvent(), which compares both values with what the new width would
        // give.
        m_builtSide = side;
        m_builtColumns = columnCount(width());
        items->setContentsMargins(side, 16, side, 16);
        items->setSpacing(10);
        items->addWidget(header(plan, projection));
        const QJsonArray trades = tradesOf(plan);
        const QJsonArray rows = projection.value(u"rows").toArray();
        // The projection can have fewer rows than the plan has trades, as right after one is
        // added. The missing row then reads as an empty object, and tradeCard() leaves its figures
        // out.
        for (int i = 0; i < trades.size(); ++i)
            items->addWidget(tradeCard(i, trades.at(i).toObject(), rows.at(i).toObject(), projection));
        items->addStretch(1);
        m_scroll->setWidget(list);
        // setWidget() turns the background fill on, so this has to follow it.
        list->setAutoFillBackground(false); // see-through, as the scroll's own content
        // A rebuilt list opens where the member was, once it is long enough again.
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // The range can grow in steps while the list is laid out. With an offset of 500, a maximum
        // of 300 moves the bar to 300 and keeps listening; a later 800 moves it to 500 and
        // disconnects. The handle is shared because the lambda needs it, yet connect() returns it
        // after the lambda is made.
        auto restore = std::make_shared<QMetaObject::Connection>();
        *restore = connect(bar, &QScrollBar::rangeChanged, bar, [bar, offset, restore](int, int max) {
            bar->setValue(std::min(offset, max));
            if (max >= offset)
                QObject::disconnect(*restore);
        });
        column->addWidget(m_scroll, 1);
        // Below the scroll area, not inside it, so the buttons stay in view while the list
        // scrolls.
        column->addWidget(actionBar());
    }
    m_outer->addWidget(body);
    // Inputs of another generation or phase are gone for good.
    for (auto it = m_inputs.begin(); it != m_inputs.end();) {
        if (!it.value() || it.value()->parent() == m_inputHome) {
            if (it.value())
                it.value()->deleteLater();
            it = m_inputs.erase(it);
        } else {
            ++it;
        }
    }
    // The old body went at once: the new one is on screen, laid out, before the next paint.
    kitShowPlaced(body);
    // Buttons and boxes of the old body have left the page, so isAncestorOf() is false for them.
    // Inputs about to be deleted still sit in m_inputHome and are ruled out by the first test. A
    // kept input passes both, and typing goes on there.
    if (focused && m_inputHome != focused->parentWidget() && isAncestorOf(focused))
        focused->setFocus();
}

// Gives a labelled input for one key of the plan. The owner says where the key lives: empty for
// the plan itself, p0 for the first phase, p0.t2 for that phase's third trade. The map supplies
// the text of a new input alone; a kept one goes on showing what was typed. Code that alters such
// a value by other means has to raise m_planGeneration, or the old text stays on screen.
QWidget *ScaleUpPage::field(const QString &owner, const QJsonObject &map, const QString &key, const QString &label, bool decimal, int length)
{
    // An example is p0.t2/stopPips#4. The same place in the plan under a newer generation is a
    // different input.
    const QString id = owner + u'/' + key + u'#' + QString::number(m_planGeneration);
    QLineEdit *input = m_inputs.value(id);
    if (!input) {
        input = new QLineEdit(scaleUpFieldText(map.value(key)));
        input->setObjectName(QStringLiteral("scale-up-field:") + owner + u'/' + key);
        if (length > 0)
            input->setMaxLength(length);
        if (decimal)
            input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Edits to these two keys leave the projection current, so the calculated figures stay
        // valid and no new calculation is asked for.
        const bool affects = key != u"note" && key != u"symbol";
        // textEdited fires for typing, not for setText(). The connection is made once, with the
        // input, and lives across rebuilds, so the lambda finds its place from owner and key
        // instead of holding on to a JSON object that would grow old.
        connect(input, &QLineEdit::textEdited, this, [this, owner, key, decimal, affects](const QString &text) {
            // A half-typed number puts null in the plan while the input keeps its text. Symbols
            // are stored in capitals: eurusd goes in as EURUSD.
            const QJsonValue value = decimal ? scaleUpNumber(text) : QJsonValue(key == u"symbol" ? text.toUpper() : text);
            change([owner, key, value](QJsonObject &plan) {
                if (owner.isEmpty()) {
                    plan.insert(key, value);
                    return;
                }
                // p0.t2 splits into p0 and t2, and mid(1) drops the letter, which leaves phase 0
                // and trade 2.
                const QStringList parts = owner.split(u'.');
                const int p = parts.at(0).mid(1).toInt();
                // JSON arrays and objects are read out as copies, so the changed trade has to go
                // back into its list, the list into the phase, and so on up to the plan. Leaving
                // out one of these steps loses the edit. The handlers further down follow the same
                // pattern.
                QJsonArray phases = plan.value(u"phases").toArray();
                QJsonObject phase = phases.at(p).toObject();
                if (parts.size() == 1) {
                    phase.insert(key, value);
                } else {
                    const int t = parts.at(1).mid(1).toInt();
                    QJsonArray trades = phase.value(u"trades").toArray();
                    QJsonObject trade = trades.at(t).toObject();
                    trade.insert(key, value);
                    trades.replace(t, trade);
                    phase.insert(QStringLiteral("trades"), trades);
                }
                phases.replace(p, phase);
                plan.insert(QStringLiteral("phases"), phases);
            }, affects);
        });
        m_inputs.insert(id, input);
    }
    // Set on each pass, since a kept input may have been made while the page was in the other
    // state.
    input->setEnabled(!m_busy);
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(4);
    c->addWidget(words(label, TextRole::labelSmall));
    c->addWidget(input);
    return w;
}

// Fills row by row: five inputs in two columns take rows 0 to 2, with the last alone on the left.
// Equal stretch shares the spare width evenly. The count comes from columnCount(), the same
// function resizeEvent() watches, so the grid is redone when it changes.
QWidget *ScaleUpPage::fields(const QList<QWidget *> &inputs)
{
    auto *w = new QWidget;
    auto *grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    const int columns = columnCount(width());
    for (int i = 0; i < inputs.size(); ++i)
        grid->addWidget(inputs[i], i / columns, i % columns);
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    return w;
}

// Builds what stands above the trade cards. It reads *m_plan directly, so it needs a loaded plan,
// which rebuild() checks. Without a projection for the phase the progress card is left out, and
// the settings can still be edited.
QWidget *ScaleUpPage::header(const QJsonObject &phasePlan, const QJsonObject &phaseProjection)
{
    auto *w = new QWidget;
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const bool reached = phaseProjection.value(u"targetReached") == QJsonValue(true);
    const bool addable = canAdd();
    const int tradeCount = int(tradesOf(phasePlan).size());

    // Hero.
    auto *hero = new QWidget;
    auto *h = new QVBoxLayout(hero);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(words(QStringLiteral("Scale Up"), TextRole::headlineSmall));
    auto *lead = words(QStringLiteral("Record trade outcomes and work toward your balance target in each phase."), TextRole::bodyMedium);
    lead->setMuted(true);
    h->addWidget(lead);
    h->addWidget(words(QStringLiteral("Phases completed"), TextRole::labelSmall));
    // A stale projection shows a dash here and no ticks on the chips below, since edits may have
    // changed which targets are met.
    h->addWidget(words((m_projectionStale ? kDash : countText(m_projection.value(u"completedPhases"))) + QStringLiteral(" / 4"),
                       TextRole::headlineMedium, QStringLiteral("scale-up-completed")));
    column->addWidget(panel(hero, QStringLiteral("scale-up-hero")));

    // Phase chips.
    auto *chips = new QWidget;
    auto *chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(8);
    const QJsonArray projected = m_projection.value(u"phases").toArray();
    for (int p = 0; p < phasesOf(*m_plan).size(); ++p) {
        const bool done = !m_projectionStale && projected.at(p).toObject().value(u"targetReached") == QJsonValue(true);
        auto *chip = new QPushButton((done ? QStringLiteral("\u2713 ") : QString()) + QStringLiteral("Phase ") + QString::number(p + 1));
        chip->setObjectName(QStringLiteral("scale-up-phase-") + QString::number(p + 1));
        chip->setCheckable(true);
        chip->setChecked(p == m_phase);
        chip->setEnabled(!m_busy);
        // A click flips a checkable button, so the current chip would end up unchecked; the
        // rebuild sets it again from m_phase. Changing phase needs no request, as phasePlan() and
        // phaseProjection() pick it out of what is already held.
        connect(chip, &QPushButton::clicked, this, [this, p] {
            m_phase = p;
            scheduleRebuild();
        });
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    column->addWidget(chips);

    if (!phaseProjection.isEmpty())
        column->addWidget(progress(phasePlan, phaseProjection));
    column->addWidget(settingsCard(phasePlan));
    column->addWidget(equityCard(phasePlan, phaseProjection));

    column->addWidget(words(QStringLiteral("Trade log"), TextRole::titleMedium));
    auto *rule = words(QStringLiteral("The first five trades follow the workbook. Each additional trade sizes from the recorded balance."),
                       TextRole::bodySmall);
    rule->setMuted(true);
    column->addWidget(rule);
    auto *add = new QPushButton(QStringLiteral("Add pending trade"));
    add->setObjectName(QStringLiteral("scale-up-add"));
    add->setEnabled(!m_busy && addable);
    // The new trade takes over the stop of the last one, or null in an empty log. It goes at the
    // end, so the other trades keep their indexes. change() comes first, so the preview sent next
    // already includes it.
    connect(add, &QPushButton::clicked, this, [this] {
        const int p = m_phase;
        change([p](QJsonObject &plan) {
            QJsonArray phases = plan.value(u"phases").toArray();
            QJsonObject phase = phases.at(p).toObject();
            QJsonArray trades = phase.value(u"trades").toArray();
            const QJsonValue stop = trades.isEmpty() ? QJsonValue(QJsonValue::Null) : trades.last().toObject().value(u"stopPips");
            trades.append(QJsonObject{{QStringLiteral("stopPips"), stop}, {QStringLiteral("outcome"), QStringLiteral("pending")},
                                      {QStringLiteral("note"), QString()}});
            phase.insert(QStringLiteral("trades"), trades);
            phases.replace(p, phase);
            plan.insert(QStringLiteral("phases"), phases);
        });
        request(QStringLiteral("preview"));
    });
    column->addWidget(kitRow({add, kitStretch}, 8));
    // Shown when the target is unmet, no trade can be added and nothing is left in the balance. An
    // absent closing balance counts as 0 here.
    if (!m_projectionStale && !phaseProjection.isEmpty() && !reached && !addable && numberOr0(phaseProjection.value(u"closingBalance")) <= 0)
        column->addWidget(words(QStringLiteral("This phase needs a positive balance before adding trades."), TextRole::bodySmall,
                                QStringLiteral("scale-up-needs-balance")));
    // The count is the plan's own, so this can show while the projection is stale.
    if (!reached && tradeCount >= kTradeLimit)
        column->addWidget(words(QStringLiteral("This phase has reached its 100-trade limit."), TextRole::bodySmall,
                                QStringLiteral("scale-up-limit")));
    return w;
}

// Shows the last calculated figures even when they are stale. The title then says so, and the
// button to the next phase is withheld until a new calculation.
QWidget *ScaleUpPage::progress(const QJsonObject &phasePlan, const QJsonObject &phaseProjection)
{
    const bool reached = phaseProjection.value(u"targetReached") == QJsonValue(true);
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    const QString title = m_projectionStale ? QStringLiteral("Last calculated balance")
                          : reached        ? QStringLiteral("Target reached")
                                           : QStringLiteral("Phase ") + QString::number(m_phase + 1) + QStringLiteral(" progress");
    c->addWidget(words(title, TextRole::titleSmall, QStringLiteral("scale-up-progress-title")));
    c->addWidget(words(scaleUpMoney(phaseProjection.value(u"closingBalance")), TextRole::headlineMedium, QStringLiteral("scale-up-closing")));
    c->addWidget(words(QStringLiteral("Target ") + scaleUpMoney(phaseProjection.value(u"targetBalance")), TextRole::bodySmall));
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("scale-up-progress"));
    bar->setAccessibleName(QStringLiteral("Progress toward phase target"));
    bar->setRange(0, 1000);
    // The bar counts in thousandths: 62.5 percent is 0.625, so 625. The clamp holds a negative
    // figure at 0 and an overshoot at 1000; an absent one reads as 0.
    bar->setValue(int(std::lround(std::clamp(numberOr0(phaseProjection.value(u"progressPct")) / 100.0, 0.0, 1.0) * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    c->addWidget(bar);
    if (!reached)
        c->addWidget(words(scaleUpMoney(phaseProjection.value(u"remaining")) + QStringLiteral(" to target"), TextRole::bodySmall,
                           QStringLiteral("scale-up-remaining")));
    // The two counts have different sources: recorded trades come from the projection, pending
    // ones from the plan.
    c->addWidget(words(countText(phaseProjection.value(u"logged")) + QStringLiteral(" recorded · ")
                           + QString::number(pendingCount()) + QStringLiteral(" pending"),
                       TextRole::bodySmall, QStringLiteral("scale-up-logged")));
    c->addWidget(metrics({{QStringLiteral("Withdrawal at target"), scaleUpMoney(phasePlan.value(u"withdrawal"))},
                          {QStringLiteral("Recorded P&L"), scaleUpMoney(phaseProjection.value(u"recordedPnl"))}}));
    // Left out on the last phase, which keeps m_phase within the list when the button raises it:
    // with four phases it can appear on indexes 0 to 2.
    if (!m_projectionStale && reached && m_phase < phasesOf(*m_plan).size() - 1) {
        auto *next = new QPushButton(QStringLiteral("Next phase"));
        next->setObjectName(QStringLiteral("scale-up-next-phase"));
        next->setEnabled(!m_busy);
        connect(next, &QPushButton::clicked, this, [this] {
            ++m_phase;
            scheduleRebuild();
        });
        c->addWidget(kitRow({next, kitStretch}, 8));
    }
    return panel(w, QStringLiteral("scale-up-progress-card"));
}

// Phase values are edited under the owner p0, p1 and so on. The instrument values belong to the
// plan itself and so apply across phases. While that section is closed its fields aren't built at
// all.
QWidget *ScaleUpPage::settingsCard(const QJsonObject &phasePlan)
{
    const QString owner = QStringLiteral("p") + QString::number(m_phase);
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(12);
    c->addWidget(words(QStringLiteral("Phase ") + QString::number(m_phase + 1) + QStringLiteral(" settings"), TextRole::titleMedium));
    c->addWidget(fields({field(owner, phasePlan, QStringLiteral("openingBalance"), QStringLiteral("Opening balance (USD)")),
                         field(owner, phasePlan, QStringLiteral("targetBalance"), QStringLiteral("Target balance (USD)")),
                         field(owner, phasePlan, QStringLiteral("initialRiskPct"), QStringLiteral("Phase risk (%)")),
                         field(owner, phasePlan, QStringLiteral("rewardMultiple"), QStringLiteral("Reward multiple (R)")),
                         field(owner, phasePlan, QStringLiteral("withdrawal"), QStringLiteral("Planned withdrawal (USD)"))}));
    auto *toggle = new QToolButton;
    toggle->setObjectName(QStringLiteral("scale-up-instrument"));
    toggle->setText(QStringLiteral("Instrument and lot settings"));
    toggle->setCheckable(true);
    // Set before the signal is connected. Otherwise an open section would fire the handler during
    // each rebuild and schedule another one without end.
    toggle->setChecked(m_instrumentOpen);
    toggle->setArrowType(m_instrumentOpen ? Qt::DownArrow : Qt::RightArrow);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setAutoRaise(true);
    connect(toggle, &QToolButton::toggled, this, [this](bool open) {
        m_instrumentOpen = open;
        scheduleRebuild();
    });
    c->addWidget(toggle);
    if (m_instrumentOpen) {
        const QJsonObject plan = *m_plan;
        auto *rounding = new QComboBox;
        rounding->setObjectName(QStringLiteral("scale-up-rounding"));
        for (const Choice &choice : kRoundings)
            rounding->addItem(choice.label, choice.value);
        rounding->setCurrentIndex(std::max(0, rounding->findData(plan.value(u"rounding").toString())));
        rounding->setEnabled(!m_busy);
        // activated fires for the member's choice, not for setCurrentIndex() above. A new rounding
        // marks the projection stale and waits for Calculate.
        connect(rounding, &QComboBox::activated, this, [this, rounding](int index) {
            const QString value = rounding->itemData(index).toString();
            change([value](QJsonObject &p) { p.insert(QStringLiteral("rounding"), value); });
        });
        auto *roundingField = new QWidget;
        auto *rc = new QVBoxLayout(roundingField);
        rc->setContentsMargins(0, 0, 0, 0);
        rc->setSpacing(4);
        rc->addWidget(words(QStringLiteral("Lot rounding"), TextRole::labelSmall));
        rc->addWidget(rounding);
        c->addWidget(fields({field(QString(), plan, QStringLiteral("symbol"), QStringLiteral("Symbol"), false, 24),
                             field(QString(), plan, QStringLiteral("originalCapital"), QStringLiteral("Original capital (USD)")),
                             field(QString(), plan, QStringLiteral("pipValue"), QStringLiteral("USD per pip per lot")),
                             field(QString(), plan, QStringLiteral("lotStep"), QStringLiteral("Lot step")), roundingField}));
    }
    return panel(w, QStringLiteral("scale-up-settings"));
}

// Turns the projection's rows into the chart and its figures. Without rows only the heading and
// its line are shown, so a chart that is built has the opening balance and at least one trade, the
// two values the painter needs.
QWidget *ScaleUpPage::equityCard(const QJsonObject &phasePlan, const QJsonObject &phaseProjection)
{
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    c->addWidget(words(QStringLiteral("Equity path"), TextRole::titleMedium));
    auto *lead = words(QStringLiteral("Only recorded outcomes move the balance."), TextRole::bodySmall);
    lead->setMuted(true);
    c->addWidget(lead);
    const QJsonArray rows = phaseProjection.value(u"rows").toArray();
    if (!rows.isEmpty()) {
        auto *compare = new QCheckBox(QStringLiteral("Compare outcomes"));
        compare->setObjectName(QStringLiteral("scale-up-compare"));
        compare->setChecked(m_compare);
        connect(compare, &QCheckBox::toggled, this, [this](bool on) {
            m_compare = on;
            scheduleRebuild();
        });
        c->addWidget(compare);
        // These colours have to match the ones the chart paints with. The keys for wins and losses
        // follow m_compare, as their lines do.
        QList<KitItem> keys{legend(QStringLiteral("Recorded balance"), QColor::fromRgba(0xFF19BA8E)),
                            legend(QStringLiteral("Phase target"), QColor::fromRgba(0xFFC59252))};
        if (m_compare) {
            keys.append(legend(QStringLiteral("All wins"), QColor::fromRgba(0xFF839DFB)));
            keys.append(legend(QStringLiteral("All losses"), QColor::fromRgba(0xFFDF7891)));
        }
        keys.append(kitStretch);
        auto *legendRow = kitRow(keys, 14);
        legendRow->setObjectName(QStringLiteral("scale-up-legend"));
        c->addWidget(legendRow);
        const double opening = numberOr0(phasePlan.value(u"openingBalance"));
        ScaleUpEquity equity;
        // Recorded, all wins and all losses, in the order the painter reads them. With an opening
        // of 1000 and balances of 1020 and 1010, the recorded line is 1000, 1020, 1010. Each row
        // adds one value to each list, so the three stay equal in length.
        equity.series = {QList<double>{opening}, QList<double>{opening}, QList<double>{opening}};
        for (const QJsonValue &row : rows) {
            const QJsonObject r = row.toObject();
            equity.series[0].append(numberOr0(r.value(u"balance")));
            equity.series[1].append(numberOr0(r.value(u"winBalance")));
            equity.series[2].append(numberOr0(r.value(u"lossBalance")));
        }
        equity.compare = m_compare;
        equity.labels = palette().color(QPalette::PlaceholderText);
        // Falling back to the opening balance keeps an unknown target from stretching the scale
        // down to 0.
        equity.target = finite(phaseProjection.value(u"targetBalance")).value_or(opening);
        auto *chart = new ScaleUpEquityChart(equity);
        chart->setAccessibleName(QStringLiteral("Phase ") + QString::number(m_phase + 1) + QStringLiteral(" equity path. Opening ")
                                 + scaleUpMoney(opening) + QStringLiteral(", closing ")
                                 + scaleUpMoney(phaseProjection.value(u"closingBalance")) + u'.');
        c->addWidget(chart);
        QList<QPair<QString, QString>> figures{{QStringLiteral("Drawdown"), scaleUpPercent(phaseProjection.value(u"drawdown"))},
                                               {QStringLiteral("Modeled withdrawal"), scaleUpMoney(phaseProjection.value(u"modeledWithdrawal"))},
                                               {QStringLiteral("Balance after withdrawals"), scaleUpMoney(phaseProjection.value(u"retained"))}};
        // Gaps of less than half a cent, in either direction, are left out.
        if (std::abs(numberOr0(phaseProjection.value(u"fundingGap"))) >= 0.005)
            figures.append({QStringLiteral("Opening balance adjustment"), scaleUpMoney(phaseProjection.value(u"fundingGap"))});
        c->addWidget(metrics(figures));
        // Applies once the target is met: a modeled withdrawal of 300 against a planned 500 shows
        // the note.
        if (phaseProjection.value(u"targetReached") == QJsonValue(true)
            && numberOr0(phaseProjection.value(u"modeledWithdrawal")) < numberOr0(phasePlan.value(u"withdrawal")))
            c->addWidget(words(QStringLiteral("The planned withdrawal exceeds the modeled balance."), TextRole::bodySmall,
                               QStringLiteral("scale-up-withdrawal-note")));
    }
    return panel(w, QStringLiteral("scale-up-equity"));
}

// Builds the card of one trade from the plan's entry and the projection's row at the same index.
// The handlers keep phase and index as plain numbers, so they hold good only while the trades stay
// in the same order; a removal needs new cards.
QWidget *ScaleUpPage::tradeCard(int index, const QJsonObject &trade, const QJsonObject &row, const QJsonObject &phaseProjection)
{
    const QString owner = QStringLiteral("p") + QString::number(m_phase) + QStringLiteral(".t") + QString::number(index);
    const bool reached = phaseProjection.value(u"targetReached") == QJsonValue(true);
    const bool pending = trade.value(u"outcome") == QJsonValue(QStringLiteral("pending"));
    const int pendingTrades = pendingCount();
    // The index of the earliest pending trade, or -1 when there is none, which matches no card.
    int firstPending = -1;
    const QJsonArray trades = tradesOf(phasePlan());
    for (int i = 0; i < trades.size() && firstPending < 0; ++i) {
        if (trades.at(i).toObject().value(u"outcome") == QJsonValue(QStringLiteral("pending")))
            firstPending = i;
    }
    auto *w = new QWidget;
    auto *c = new QVBoxLayout(w);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(8);
    QList<KitItem> top{words(QStringLiteral("Trade ") + QString::number(index + 1), TextRole::titleSmall), kitStretch};
    // The first five trades can't be removed. From the sixth on a pending one can, if another is
    // pending too or no new trade may be added; a lone pending trade stays while adding is
    // allowed. With a stale projection canAdd() is no guide, so the button is withheld.
    const bool removable = index >= 5 && pending && (pendingTrades > 1 || !canAdd()) && !m_projectionStale;
    if (removable) {
        auto *remove = new QToolButton;
        remove->setObjectName(QStringLiteral("scale-up-remove"));
        remove->setText(QStringLiteral("\u2715"));
        remove->setToolTip(QStringLiteral("Remove pending trade ") + QString::number(index + 1));
        remove->setEnabled(!m_busy);
        remove->setAutoRaise(true);
        const int p = m_phase;
        connect(remove, &QToolButton::clicked, this, [this, p, index] {
            change([p, index](QJsonObject &plan) {
                QJsonArray phases = plan.value(u"phases").toArray();
                QJsonObject phase = phases.at(p).toObject();
                QJsonArray list = phase.value(u"trades").toArray();
                list.removeAt(index);
                phase.insert(QStringLiteral("trades"), list);
                phases.replace(p, phase);
                plan.insert(QStringLiteral("phases"), phases);
            });
            // Removing index 5 turns index 6 into 5, and without a new generation its card would
            // take over the removed trade's inputs. request() rebuilds at once, so the generation
            // has to change before it.
            ++m_planGeneration;
            request(QStringLiteral("preview"));
        });
        top.append(remove);
    }
    c->addWidget(kitRow(top, 8));
    // The order of the tests matters: a sixth trade that is first in line reads Next to record,
    // not Continuation. Once the target is reached, the first label is no longer given.
    const QString tag = index == firstPending && !reached ? QStringLiteral("Next to record")
                        : index >= 5                      ? QStringLiteral("Continuation")
                                                          : QString();
    if (!tag.isEmpty())
        c->addWidget(words(tag, TextRole::labelSmall, QStringLiteral("scale-up-tag")));
    if (!row.isEmpty()) {
        c->addWidget(metrics({{QStringLiteral("Lots"), scaleUpLots(row.value(u"lots"))},
                              {QStringLiteral("Risk"), scaleUpMoney(row.value(u"risk"))},
                              {QStringLiteral("Potential gain"), scaleUpMoney(row.value(u"target"))},
                              {QStringLiteral("Balance"), scaleUpMoney(row.value(u"balance"))}}));
        if (row.value(u"exceedsEquity") == QJsonValue(true))
            c->addWidget(words(QStringLiteral("Risk exceeds the modeled equity."), TextRole::bodySmall, QStringLiteral("scale-up-exceeds")));
    }
    auto *outcome = new QComboBox;
    outcome->setObjectName(QStringLiteral("scale-up-outcome"));
    for (const Choice &choice : kOutcomes)
        outcome->addItem(choice.label, choice.value);
    const QString current = trade.value(u"outcome").toString();
    outcome->setCurrentIndex(std::max(0, outcome->findData(current)));
    outcome->setEnabled(!m_busy);
    const int p = m_phase;
    // Choosing the value already set sends nothing. A new one goes into the plan and is sent for
    // calculation at once, unlike an edited stop, which waits for Calculate.
    connect(outcome, &QComboBox::activated, this, [this, outcome, current, p, index](int i) {
        const QString value = outcome->itemData(i).toString();
        if (value == current)
            return;
        change([p, index, value](QJsonObject &plan) {
            QJsonArray phases = plan.value(u"phases").toArray();
            QJsonObject phase = phases.at(p).toObject();
            QJsonArray list = phase.value(u"trades").toArray();
            QJsonObject t = list.at(index).toObject();
            t.insert(QStringLiteral("outcome"), value);
            list.replace(index, t);
            phase.insert(QStringLiteral("trades"), list);
            phases.replace(p, phase);
            plan.insert(QStringLiteral("phases"), phases);
        });
        request(QStringLiteral("preview"));
    });
    auto *outcomeField = new QWidget;
    auto *oc = new QVBoxLayout(outcomeField);
    oc->setContentsMargins(0, 0, 0, 0);
    oc->setSpacing(4);
    oc->addWidget(words(QStringLiteral("Outcome"), TextRole::labelSmall));
    oc->addWidget(outcome);
    c->addWidget(fields({field(owner, trade, QStringLiteral("stopPips"), QStringLiteral("Stop (pips)")), outcomeField}));
    c->addWidget(field(owner, trade, QStringLiteral("note"), QStringLiteral("Note"), false, 240));
    auto *card = panel(w, QStringLiteral("scale-up-trade"));
    return card;
}

// The buttons are enabled from the flags as they stand at build time, so a change of state shows
// after the next rebuild. Calculate needs a stale projection and Save an unsaved change. Saving
// doesn't wait for a calculation, as run() takes a projection from the save's answer too.
QWidget *ScaleUpPage::actionBar()
{
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("scale-up-actions"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto *c = new QVBoxLayout(bar);
    c->setContentsMargins(16, 10, 16, 10);
    c->setSpacing(6);
    const auto button = [this](const QString &label, const QString &name, bool enabled, const QString &action) {
        auto *b = new QPushButton(label);
        b->setObjectName(name);
        b->setEnabled(enabled);
        connect(b, &QPushButton::clicked, this, [this, action] { request(action); });
        return b;
    };
    c->addWidget(kitRow({button(QStringLiteral("Calculate"), QStringLiteral("scale-up-calculate"), !m_busy && m_projectionStale,
                                QStringLiteral("preview")),
                         button(QStringLiteral("Save plan"), QStringLiteral("scale-up-save"), !m_busy && m_unsaved, QStringLiteral("save")),
                         button(QStringLiteral("Reset draft"), QStringLiteral("scale-up-reset"), !m_busy, QStringLiteral("reset-preview")),
                         kitStretch}, 8));
    if (m_busy) {
        auto *running = new QProgressBar;
        running->setObjectName(QStringLiteral("scale-up-busy"));
        running->setRange(0, 0);
        running->setFixedHeight(4);
        running->setTextVisible(false);
        c->addWidget(running);
    }
    const QString status = statusText();
    if (!status.isEmpty())
        c->addWidget(words(status, TextRole::bodySmall, QStringLiteral("scale-up-status")));
    // The message stays until the next request clears it. Reloading replaces the draft once the
    // load succeeds, so unsaved edits are gone from then on; if it fails, they remain.
    if (m_error) {
        auto *sentence = words(*m_error, TextRole::bodySmall, QStringLiteral("scale-up-error"));
        sentence->setColour(argb(tone::lossRed), true);
        c->addWidget(kitRow({sentence, kitStretch, button(QStringLiteral("Reload saved plan"), QStringLiteral("scale-up-reload"), !m_busy,
                                                       QStringLiteral("load"))}, 8));
    }
    return bar;
}

} // namespace dez

#include "moc_scale_up_page.cpp"
