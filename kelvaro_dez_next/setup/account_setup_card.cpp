/*
 * Turns the server's answer about account set-up into a card and keeps it current by polling.
 * SetupJourney::read makes plain values of the JSON, while AccountSetupCard keeps the raw object
 * in m_data and parses it again where it needs a field. The first showing, the timer, the buttons,
 * a resumed application and an account switch lead into refresh(), which reads through the store,
 * records an answer or an error and calls rebuild(). rebuild() picks the skeleton, error, compact
 * or full layout from m_data and m_error. refresh() returns at once until showEvent() has set
 * m_started, and m_loading keeps two reads from overlapping.
 */
#include "kelvaro_dez_next/setup/account_setup_card.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/kit/read_view_skeleton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kPath = QStringLiteral("/api/accounts/setup");
const QColor kGreen = QColor::fromRgba(0xFF087D74);
const QColor kBlue = QColor::fromRgba(0xFF2864ED);
constexpr char32_t kCheckGlyph = 0xE5CA;    // check
constexpr char32_t kVerifiedGlyph = 0xEF76; // verified
constexpr char32_t kNextGlyph = 0xE5C8;     // arrow_forward
constexpr char32_t kRefreshGlyph = 0xE5D5;  // refresh
constexpr char32_t kWaitGlyph = 0xE836;     // radio_button_unchecked
constexpr char32_t kCurrentGlyph = 0xE837;  // radio_button_checked
constexpr int kCheckMs = 30000;

// Fractions are cut, not rounded, so 7.9 becomes 7. The clamp comes before the cast because
// converting a double outside the range of int is undefined.
int wholeNumber(const QJsonValue &value, int fallback)
{
    const auto n = number(value);
    if (!n)
        return fallback;
    return int(std::clamp(std::trunc(*n), -1e9, 1e9));
}

// The key becomes the object name, by which the tests find a label. The label has no parent yet:
// the layout it is added to hands it to a widget, which then owns it.
DezText *text(const QString &content, TextStyle style, const char *key = nullptr, std::optional<QColor> colour = {})
{
    auto *label = new DezText(content, style);
    if (key)
        label->setObjectName(QString::fromLatin1(key));
    if (colour)
        label->setColour(*colour);
    return label;
}

QPushButton *button(const QString &label, KitButtonLook look, const char *key, char32_t icon = 0)
{
    auto *b = new QPushButton(label);
    setKitButtonLook(b, look);
    b->setObjectName(QString::fromLatin1(key));
    b->setCursor(Qt::PointingHandCursor);
    if (icon)
        b->setIcon(glyphIcon(icon, 16, look == KitButtonLook::filled ? QColor(Qt::white) : kBlue, IconFont::material));
    return b;
}

// A tinted round badge with a mark or a number.
class StepBadge : public QWidget {
public:
    // A glyph of 0 means that the number is drawn instead, so a caller gives one or the other.
    StepBadge(QColor fill, QColor ink, char32_t glyph, QString number, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(fill), m_ink(ink), m_glyph(glyph), m_number(std::move(number))
    {
        setFixedSize(28, 28);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawEllipse(QRectF(rect()));
        if (m_glyph) {
            // Taking 6 pixels off each side of the 28 pixel badge leaves the 16 pixels that the
            // glyph is made for.
            glyphIcon(m_glyph, 16, m_ink, IconFont::material).paint(&p, rect().adjusted(6, 6, -6, -6));
            return;
        }
        p.setPen(m_ink);
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(12);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, m_number);
    }

private:
    QColor m_fill;
    QColor m_ink;
    char32_t m_glyph;
    QString m_number;
};

QProgressBar *progressBar(const SetupJourney &journey)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(QStringLiteral("setup-progress"));
    // A scale of 1000 lets the bar move in finer steps than whole percents: 3 of 6 gives 500, and
    // 1 of 6 rounds to 167.
    bar->setRange(0, 1000);
    bar->setValue(int(std::lround(journey.progress() * 1000)));
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    bar->setAccessibleName(QStringLiteral("Trading workspace setup"));
    bar->setAccessibleDescription(journey.countLine());
    return bar;
}

} // namespace

const QString AccountSetupCard::kRetry = QStringLiteral("Retry setup status");
const QString AccountSetupCard::kStillShown = QStringLiteral(" Last confirmed progress remains visible.");

SetupJourney SetupJourney::read(const QJsonObject &answer)
{
    // The fields may sit under "journey" or at the top level. An empty journey object counts as
    // missing, so the answer itself is read then.
    const QJsonObject nested = object(answer.value(u"journey"));
    const QJsonObject j = nested.isEmpty() ? answer : nested;
    SetupJourney out;
    out.complete = j.value(u"state").toString() == u"complete";
    out.title = textValue(j.value(u"title"));
    out.detail = textValue(j.value(u"detail"));
    // The empty fallback matters here: accountLine() tests login for emptiness, and a placeholder
    // text would pass for a real login.
    out.login = textValue(j.value(u"login"), QString());
    out.server = textValue(j.value(u"server"));
    out.completed = wholeNumber(j.value(u"completed"), 0);
    out.total = wholeNumber(j.value(u"total"), 6);
    for (const QJsonObject &step : objects(j.value(u"steps")))
        out.steps.append({textValue(step.value(u"label")), textValue(step.value(u"detail")), step.value(u"state").toString()});
    const QJsonObject action = object(j.value(u"action"));
    const QString href = textValue(action.value(u"href"), QString());
    if (!action.isEmpty() && !href.isEmpty())
        out.action = Action{textValue(action.value(u"label")), href};
    // The journey's own pollAfter wins whenever the key is there, even if its value cannot be read
    // as a number. The top-level one is a stand-by for a missing key.
    const auto poll = j.contains(u"pollAfter") ? number(j.value(u"pollAfter")) : number(answer.value(u"pollAfter"));
    // Cut first, then held within the limits: 12.7 gives 12, 2 gives 5 and 600 gives 60. Without a
    // readable number the card polls at 30 seconds.
    out.pollSeconds = poll ? int(std::clamp(std::trunc(*poll), 5.0, 60.0)) : 30;
    return out;
}

double SetupJourney::progress() const
{
    // A total of 0 or less would divide by zero or turn the sign, so it counts as no progress.
    if (total < 1)
        return 0;
    // The cast avoids integer division, which would make 3 of 6 zero. The clamp keeps 7 of 6 at a
    // full bar, though countLine() still prints the numbers as they came.
    return std::clamp(double(completed) / total, 0.0, 1.0);
}

QString SetupJourney::countLine() const
{
    return QString::number(completed) + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" steps confirmed");
}

QString SetupJourney::accountLine() const
{
    if (login.isEmpty())
        return QStringLiteral("Select or submit your trading account to begin.");
    return u'#' + login + QStringLiteral(" · ") + server;
}

// Gives the first step marked current, or null when there is none. The pointer leads into this
// journey's own list, so it must not outlive the journey.
const SetupJourney::Step *SetupJourney::currentStep() const
{
    for (const Step &step : steps) {
        if (step.state == u"current")
            return &step;
    }
    return nullptr;
}

// One key per account, shared by the kept data the card starts with, the read in refresh() and the
// lookup of a kept error. If these differed, the card would look for its data in the wrong place.
QString AccountSetupCard::resourceKey(const QString &accountId)
{
    return QStringLiteral("account-setup:") + accountId;
}

namespace {
// The remembered open state of "View verified setup steps".
constexpr char kEvidenceKey[] = "completed-desktop-setup-evidence";
} // namespace

AccountSetupCard::AccountSetupCard(DezStore *store, Settings settings, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(std::move(settings))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("account-setup-card"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Single shot, so a slow read cannot pile up ticks: refresh() arms the next one after it has
    // finished.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { startDetached(refresh(true)); }); // shown on the card
    // The card becomes the footer's Qt parent and so deletes it with itself. rebuild() moves the
    // footer about but leaves it alive.
    if (m_settings.footer)
        m_settings.footer->setParent(this);
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &AccountSetupCard::lifecycleChanged);
    if (m_store) {
        m_scope = currentScope();
        m_evidenceOpen = m_store->property(kEvidenceKey).toBool();
        // Kept data for this account is taken before the first rebuild(), so a card made anew
        // opens with the last answer instead of the skeleton.
        if (const auto &cached = m_store->resource(resourceKey(m_store->accountId()))->data())
            m_data = cached;
        connect(m_store, &DezStore::changed, this, &AccountSetupCard::scopeChanged);
    }
    rebuild();
}

AccountSetupCard::~AccountSetupCard()
{
    m_timer.stop();
}

// Owner and account together, because the same account under another owner must count as a change.
// Empty once the store is gone.
QString AccountSetupCard::currentScope() const
{
    return m_store ? m_store->owner() + u':' + m_store->accountId() : QString();
}

void AccountSetupCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the card appears again, but the first read belongs to the
    // first one. Later reads come from the timer, the buttons and the other triggers.
    if (m_started)
        return;
    m_started = true;
    if (!m_store || m_store->preview())
        return;
    // The first read waits for the first frame.
    const bool force = !(m_data && SetupJourney::read(*m_data).complete);
    // With the card as context, Qt drops the call if the card is destroyed before the event loop
    // gets to it. Force is off when the kept answer is already complete, so that the store may
    // serve it without a new read.
    QTimer::singleShot(0, this, [this, force] { startDetached(refresh(force)); });
}

// Turning the card off stops the timer but not a read under way, whose answer refresh() then
// leaves unused. Turning it on again reads anew, provided the card has been shown before;
// otherwise showEvent() makes the first read.
void AccountSetupCard::setActive(bool active)
{
    const bool was = m_settings.active;
    m_settings.active = active;
    if (!active) {
        m_timer.stop();
        return;
    }
    if (!was && m_started) {
        QTimer::singleShot(0, this, [this] {
            // Checked again because the card may have been turned off between the request and this
            // later turn of the event loop.
            if (m_settings.active)
                startDetached(refresh(true));
        });
    }
}

void AccountSetupCard::lifecycleChanged(AppLifecycleState state)
{
    m_resumed = state == AppLifecycleState::resumed;
    // Stopped on every change of state. While the application is away nothing needs to tick, since
    // coming back starts a read that arms the timer again.
    m_timer.stop();
    if (m_resumed)
        startDetached(refresh(true));
}

void AccountSetupCard::scopeChanged()
{
    // The store's signal may come for other reasons, so nothing happens unless owner or account
    // differs from the remembered scope.
    if (!m_store || currentScope() == m_scope)
        return;
    m_scope = currentScope();
    // The new account's kept data, or nothing, replaces the old before the redraw, so one
    // account's progress is not shown under another.
    m_data = m_store->resource(resourceKey(m_store->accountId()))->data();
    m_error.reset();
    m_timer.stop();
    rebuild();
    // If a read for the old account is still under way, this call returns at the m_loading check,
    // and that read starts the new one when it ends.
    startDetached(refresh());
}

void AccountSetupCard::setTimer(int ms)
{
    m_timer.stop();
    m_timer.start(ms);
}

QCoro::Task<> AccountSetupCard::refresh(bool force)
{
    if (!m_started || m_loading || !m_settings.active || !m_store || m_store->preview())
        co_return;
    // A read asked for by hand takes the place of the pending poll. This comes after the guard, so
    // a refused call leaves the timer alone.
    m_timer.stop();
    // A card nobody can see does not read. It looks again after kCheckMs, so polling picks up by
    // itself once the card is uncovered.
    if (!m_resumed || DezPageStack::covered(this)) {
        setTimer(kCheckMs);
        co_return;
    }
    m_loading = true;
    // Copied before the wait, because the store may have moved to another account by the time the
    // answer is there.
    const QString owner = m_store->owner();
    const QString account = m_store->accountId();
    const bool wasComplete = m_data && SetupJourney::read(*m_data).complete;
    // Both the card and the store may be destroyed while the read is waiting. The second pointer
    // is local because m_store cannot be touched once the card is gone.
    QPointer<AccountSetupCard> self(this);
    QPointer<DezStore> store(m_store);
    std::optional<QJsonObject> answer;
    std::optional<QString> failure;
    bool dropData = false;
    try {
        // The last argument is the age passed for kept data: 60 seconds for a finished set-up,
        // which hardly changes, and 5 seconds while steps are open.
        answer = co_await store->readView(resourceKey(account), kPath, force,
                                          wasComplete ? std::chrono::seconds(60) : std::chrono::seconds(5));
        // The store answers its kept data over a failed read; the card still says the read failed.
        if (store) {
            // Looked up under the account that was read, not the one selected now. Clearing the
            // answer sends the result down the failure branch, where m_data stays because dropData
            // is still false.
            if (const auto &kept = store->resource(resourceKey(account))->error()) {
                failure = kept->message();
                answer.reset();
            }
        }
    } catch (const DezApiError &e) {
        failure = e.message();
        // These statuses speak about the member's standing or a conflict, so the progress shown
        // before may no longer hold and is dropped. Other failures, such as a 500, leave it on the
        // card.
        dropData = e.status() == 401 || e.status() == 402 || e.status() == 403 || e.status() == 409;
    } catch (const Failure &e) {
        failure = e.sentence();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return; // the card went away; its answer matters to nobody
    // True when the store still stands on the owner and account that the read was made for.
    // Otherwise neither the answer nor the error is recorded.
    const bool same = m_store && m_store->owner() == owner && m_store->accountId() == account;
    bool completed = false;
    if (answer && same && m_settings.active) {
        m_data = answer;
        m_error.reset();
        completed = SetupJourney::read(*answer).complete;
    } else if (failure && same) {
        m_error = failure;
        if (dropData)
            m_data.reset();
    }
    // Cleared on both the good and the failed path, and before onComplete, so a host that asks for
    // a refresh from there is not turned away.
    m_loading = false;
    rebuild();
    // Called after each complete answer, not just the first, so the host must bear repeats. It may
    // also destroy the card, which is why self is tested again below.
    if (completed && m_settings.onComplete)
        m_settings.onComplete();
    if (!self)
        co_return;
    // The switch was refused a read of its own while this one ran, so it is made up for here. The
    // new refresh() then takes care of the timer.
    if (!same) {
        startDetached(refresh());
        co_return;
    }
    if (m_settings.active && m_resumed) {
        const QJsonObject shown = m_data.value_or(QJsonObject());
        // The pace comes from the data on the card, also after a failure that kept it: a pollAfter
        // of 10 gives 10000 ms. Without data it is 30000 ms.
        setTimer((m_data ? SetupJourney::read(shown).pollSeconds : 30) * 1000);
    }
}

void AccountSetupCard::rebuild()
{
    // A poll answered like the last one shows the same card: the widgets stay. The server's clock
    // in each answer is not shown.
    std::optional<QJsonObject> data = m_data;
    if (data)
        data->remove(QStringLiteral("serverTime"));
    auto shown = std::make_pair(std::move(data), m_error);
    // The content test lets the first build through. Keeping the widgets spares the member a lost
    // focus or a flicker at each poll.
    if (m_content && m_shownFor == shown)
        return;
    m_shownFor = std::move(shown);
    delete m_content;
    QWidget *content = nullptr;
    if (!m_data) {
        if (m_error) {
            content = buildErrorCard();
        } else {
            content = new ReadViewSkeleton(true);
            content->setObjectName(QStringLiteral("setup-read-skeleton"));
        }
    } else {
        const SetupJourney journey = SetupJourney::read(*m_data);
        // A finished compact card is an empty widget rather than null, so m_content is set and the
        // comparison above works for it too.
        if (m_settings.compact)
            content = journey.complete ? new QWidget : buildCompact(journey);
        else
            content = buildFull(journey, nativeDesktop());
    }
    m_content = content;
    m_layout->addWidget(content);
    if (m_settings.footer) {
        // Under the compact card while there is set-up data to show.
        const bool footerShown = m_settings.compact && m_data && !SetupJourney::read(*m_data).complete;
        // The new content was appended behind the footer, so the footer is taken out and added
        // again to stay last.
        m_layout->removeWidget(m_settings.footer);
        m_layout->addWidget(m_settings.footer);
        m_settings.footer->setVisible(footerShown);
    }
    // The old content went at once: the new one is on screen, laid out, before the next paint.
    kitShowPlaced(content);
}

// Needs m_error to be set, which rebuild() has checked. The sentence stands without kStillShown,
// as there is no progress left to see.
QWidget *AccountSetupCard::buildErrorCard()
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text(*m_error, TextStyle{13, 400, 0, 1.4}, "setup-error"));
    auto *retry = button(kRetry, KitButtonLook::text, "setup-retry", kRefreshGlyph);
    connect(retry, &QPushButton::clicked, this, [this] { startDetached(refresh(true)); });
    layout->addWidget(retry, 0, Qt::AlignLeft);
    return new GlassCard(column);
}

QWidget *AccountSetupCard::actionRow(const SetupJourney &journey, bool withRefreshIcon)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (journey.action) {
        auto *action = button(journey.action->label, KitButtonLook::filled, "setup-action", kNextGlyph);
        // Copied, because the journey is a local of rebuild() and is gone by the time the button
        // is clicked.
        const QString href = journey.action->href;
        connect(action, &QPushButton::clicked, this, [this, href] {
            if (m_settings.onOpen)
                m_settings.onOpen(href);
        });
        // In the compact row the action stretches and pushes the icon to the edge. In the full row
        // it keeps its size, and the stretch at the end holds both buttons to the left.
        layout->addWidget(action, withRefreshIcon ? 1 : 0);
    }
    if (withRefreshIcon) {
        auto *refreshIcon = new QToolButton;
        refreshIcon->setObjectName(QStringLiteral("setup-refresh-icon"));
        refreshIcon->setIcon(glyphIcon(kRefreshGlyph, 18, dezTone(this, kBlue), IconFont::material));
        refreshIcon->setToolTip(QStringLiteral("Refresh progress"));
        refreshIcon->setAccessibleName(QStringLiteral("Refresh progress"));
        refreshIcon->setAutoRaise(true);
        connect(refreshIcon, &QToolButton::clicked, this, [this] { startDetached(refresh(true)); });
        layout->addWidget(refreshIcon);
    } else {
        auto *refreshText = button(QStringLiteral("Refresh progress"), KitButtonLook::text, "setup-refresh", kRefreshGlyph);
        connect(refreshText, &QPushButton::clicked, this, [this] { startDetached(refresh()); });
        layout->addWidget(refreshText);
        layout->addStretch(1);
    }
    return row;
}

QWidget *AccountSetupCard::buildCompact(const SetupJourney &journey)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto *heading = new QHBoxLayout;
    const SetupJourney::Step *current = journey.currentStep();
    // The current step says more than the title in a small space. The title stands in when no step
    // is marked current.
    heading->addWidget(text(current ? current->label : journey.title, TextStyle{15, 600}, "setup-heading"), 1);
    heading->addWidget(text(QString::number(journey.completed) + u'/' + QString::number(journey.total),
                            TextStyle{13, 600}, "setup-count"));
    layout->addLayout(heading);
    layout->addWidget(progressBar(journey));
    layout->addWidget(text(journey.detail, TextStyle{13, 400, 0, 1.4, true}, "setup-detail"));
    layout->addWidget(actionRow(journey, true));
    if (m_error)
        layout->addWidget(text(*m_error + kStillShown, TextStyle{12, 400, 0, 1.4}, "setup-error",
                               dezTone(this, QColor::fromRgba(0xFFC3465B))));
    return new GlassCard(column);
}

// One of three bodies: a finished desktop card hides its steps behind a toggle, an unfinished one
// sets them beside the current step, and elsewhere they are numbered one below the other.
QWidget *AccountSetupCard::buildFull(const SetupJourney &journey, bool desktop)
{
    const bool dark = dezThemeOf(this).dark;
    const QColor green = dezTone(dark, kGreen);
    const QColor blue = dezTone(dark, kBlue);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    if (desktop) {
        const QColor tone = journey.complete ? green : blue;
        header->addWidget(new StepBadge(withOpacity(tone, 0.12), tone, journey.complete ? kVerifiedGlyph : kNextGlyph, QString()),
                          0, Qt::AlignTop);
    }
    auto *heads = new QVBoxLayout;
    heads->setSpacing(4);
    const QString eyebrow = desktop && journey.complete ? QStringLiteral("Verified account setup") : QStringLiteral("Your next step");
    heads->addWidget(text(eyebrow, TextStyle{11, 700, 1.0}, "setup-eyebrow", journey.complete && desktop ? green : blue));
    heads->addWidget(text(journey.title, TextStyle{20, 700, -0.2, 1.2}, "setup-title"));
    heads->addWidget(text(journey.accountLine(), TextStyle{13, 400, 0, 1.4, true}, "setup-account"));
    header->addLayout(heads, 1);
    layout->addLayout(header);
    layout->addWidget(progressBar(journey));
    layout->addWidget(text(journey.countLine(), TextStyle{12, 600}, "setup-count"));

    // Captures by reference, which is fine because it is called within this method and not kept.
    const auto stepList = [&](bool numbered) {
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("setup-steps"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        int position = 0;
        for (const SetupJourney::Step &step : journey.steps) {
            // Counts finished steps too, so a current step behind one finished step bears the
            // number 2, not 1.
            ++position;
            const bool done = step.state == u"complete";
            const bool current = step.state == u"current";
            StepBadge *badge = nullptr;
            if (numbered) {
                if (done)
                    badge = new StepBadge(withOpacity(green, 0.12), green, kCheckGlyph, QString());
                else if (current)
                    badge = new StepBadge(kBlue, Qt::white, 0, QString::number(position));
                else
                    badge = new StepBadge(withOpacity(blue, 0.12), blue, 0, QString::number(position));
            } else {
                const QColor tone = done ? green : blue;
                badge = new StepBadge(Qt::transparent, tone, done ? kCheckGlyph : current ? kCurrentGlyph : kWaitGlyph, QString());
            }
            auto *row = new QHBoxLayout;
            row->addWidget(badge, 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            texts->addWidget(text(step.label, TextStyle{14, current && numbered ? 700 : 500}, "setup-step-label"));
            texts->addWidget(text(step.detail, TextStyle{12, 400, 0, 1.4, true}, "setup-step-detail"));
            row->addLayout(texts, 1);
            rows->addLayout(row);
        }
        return list;
    };

    if (desktop && journey.complete) {
        layout->addWidget(text(journey.detail, TextStyle{13, 400, 0, 1.4, true}, "setup-detail"));
        auto *toggle = button(QStringLiteral("View verified setup steps"), KitButtonLook::text, "setup-evidence-toggle");
        QWidget *steps = stepList(false);
        steps->setVisible(m_evidenceOpen);
        // The raw pointer holds because the toggle and the list belong to the same content and are
        // deleted together by rebuild().
        connect(toggle, &QPushButton::clicked, this, [this, steps] {
            // Remembered with the workspace's store, so a card its host builds anew opens the same way.
            m_evidenceOpen = !m_evidenceOpen;
            if (m_store)
                m_store->setProperty(kEvidenceKey, m_evidenceOpen);
            steps->setVisible(m_evidenceOpen);
        });
        layout->addWidget(toggle, 0, Qt::AlignLeft);
        layout->addWidget(steps);
    } else if (desktop) {
        auto *side = new QWidget;
        auto *sideLayout = new QVBoxLayout(side);
        sideLayout->setContentsMargins(0, 0, 0, 0);
        if (const SetupJourney::Step *current = journey.currentStep())
            sideLayout->addWidget(text(current->label, TextStyle{15, 600}, "setup-side-step"));
        sideLayout->addWidget(text(journey.detail, TextStyle{13, 400, 0, 1.4, true}, "setup-detail"));
        sideLayout->addStretch(1);
        layout->addWidget(new DesktopSplitPane(stepList(false), side, 340));
    } else {
        layout->addWidget(stepList(true));
        layout->addWidget(text(journey.detail, TextStyle{13, 400, 0, 1.4, true}, "setup-detail"));
    }
    layout->addWidget(actionRow(journey, false));
    // Reached with data on the card, so an error here means that the newest read failed while the
    // older progress was kept.
    if (m_error)
        layout->addWidget(text(*m_error + kStillShown, TextStyle{12, 400, 0, 1.4}, "setup-error",
                               dezTone(dark, QColor::fromRgba(0xFFC3465B))));
    auto *card = new GlassCard(column);
    if (desktop)
        card->setObjectName(QStringLiteral("desktop-setup-summary"));
    return card;
}

} // namespace dez

#include "moc_account_setup_card.cpp"
