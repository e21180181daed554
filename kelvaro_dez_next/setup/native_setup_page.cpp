/*
 * Shows how far the MT5 set-up of one account has come, submits it, and follows it until the Bots
 * are ready. load() reads the saved progress and setup() sends a request; both store the answer in
 * m_progress, let scheduleRefresh() arm the next read, and call refresh() to build the two cards
 * anew from the members. Both also take a new load generation, and an answer whose generation is
 * no longer current is dropped, which is how reopen() and closing cut off requests in flight. The
 * input fields and buttons outlive each rebuild and are moved from the old cards into the new
 * ones. Reading starts with the first show and rests while the app is not resumed.
 */
#include "kelvaro_dez_next/setup/native_setup_page.h"

#include "kelvaro_dez_next/accounts/account_readiness.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"
#include "kelvaro_dez_next/setup/setup_scaffold.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

namespace dez {

namespace {
constexpr char32_t kDoneGlyph = 0xE86C; // material "check_circle"

// The two lines of one entry in the progress card.
struct Step {
    QString title;
    QString detail;
};

// The index counts from 1, and whatever is not 1 to 3 gets the text of the fourth step. Only that
// step depends on running: with automation on, it must not say that trading is kept paused.
Step stepText(int index, bool running)
{
    switch (index) {
    case 1:
        return {QStringLiteral("Account & paid access"), QStringLiteral("Check the account, broker server and paid slot.")};
    case 2:
        return {QStringLiteral("Secure MT5 connection"), QStringLiteral("Connect the selected account securely.")};
    case 3:
        return {QStringLiteral("Prepare all Bots"), QStringLiteral("One shared connector prepares all four modules.")};
    default:
        return running ? Step{QStringLiteral("Installed Bots verified"), QStringLiteral("Current trading mode stays unchanged.")}
                       : Step{QStringLiteral("Verify · keep trading paused"),
                              QStringLiteral("Wait for the installed Bots to confirm.")};
    }
}

DezText *text(const QString &value, TextRole role, QWidget *parent = nullptr)
{
    return new DezText(value, role, parent);
}

// A text of a live region of the page: read out when its sentence differs from the one last read
// out, not at each rebuild of the card.
DezText *liveText(QObject *page, const QString &region, const QString &value, TextRole role,
                  std::optional<QColor> colour = std::nullopt)
{
    auto *shown = text(value, role);
    if (colour)
        shown->setColour(*colour, true);
    kitLiveRegion(page, region)->place(shown, value);
    return shown;
}

// A live region the card does not show this time: its sentence is read out again when it comes back.
void leftOut(QObject *page, const QString &region)
{
    kitLiveRegion(page, region)->clear();
}

// Chooses between the full list of steps with badges and the single current step without one.
bool desktopSteps()
{
    return isDesktopPlatform(runningPlatform());
}

} // namespace

// The api is kept by address, so it must outlive the page. The constructor draws the page without
// any progress, which gives "Step 1 of 4" and no form; the first read waits for showEvent().
NativeSetupPage::NativeSetupPage(const DezNativeSetupApi &api, std::shared_ptr<const AuthSession> session,
                                 AccountCatalog catalog, DezAccountRef account, std::function<void()> onBack,
                                 std::function<void()> onOpenConnection, NativeSetupPageOptions options,
                                 QWidget *parent)
    : QWidget(parent)
    , m_api(&api)
    , m_session(std::move(session))
    , m_catalog(std::move(catalog))
    , m_account(std::move(account))
    , m_onBack(std::move(onBack))
    , m_onOpenConnection(std::move(onOpenConnection))
    , m_options(options)
    , m_timer(new QTimer(this))
    , m_progressCard(new GlassCard)
    , m_mainCard(new GlassCard)
    , m_password(new QLineEdit(this))
    , m_counter(new DezText(QString(), TextRole::labelSmall, this))
    , m_confirm(new QCheckBox(this))
    , m_setupButton(new QPushButton(this))
    , m_refreshButton(new QPushButton(QStringLiteral("Refresh saved setup"), this))
    , m_backButton(new QPushButton(QStringLiteral("Back to my account"), this))
    , m_connectionButton(new QPushButton(QStringLiteral("Open MT5 Connection"), this))
{
    m_timer->setSingleShot(true);
    // The timer is single-shot, so repeated reading goes on only because load() arms it again
    // through scheduleRefresh() after each answer. The armed value is dropped first, since nothing
    // is pending once the timer has fired.
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_armedMs.reset();
        startDetached(load()); // a failure other than AuthFailure leaves the page as it is
    });

    m_password->setObjectName(QStringLiteral("setup-password"));
    m_password->setEchoMode(QLineEdit::Password);
    // The mask is the same dot on every platform, not the style's own.
    m_password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    // The limit is repeated as "/128" in updateControls(), and the two must change together. Both
    // count UTF-16 units, so a character outside the basic plane takes two of the 128.
    m_password->setMaxLength(128);
    m_password->setPlaceholderText(QStringLiteral("MT5 trading password"));
    m_password->setAccessibleName(QStringLiteral("MT5 trading password"));
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                    | Qt::ImhSensitiveData);
    // A key or a tick changes only the counter and the button: the field keeps the keyboard.
    connect(m_password, &QLineEdit::textChanged, this, [this] { updateControls(); });
    // Enter goes by the button's state, so it cannot submit without the tick or with a missing
    // password.
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        if (m_setupButton->isEnabled())
            startDetached(setup()); // its failures are shown on the page
    });
    // m_confirmed is the value setup() reads, and the box only mirrors it. A toggle that brings no
    // change ends here.
    connect(m_confirm, &QCheckBox::toggled, this, [this](bool on) {
        if (m_confirmed == on)
            return;
        m_confirmed = on;
        updateControls();
    });
    connect(m_setupButton, &QPushButton::clicked, this, [this] { startDetached(setup()); });
    // A press by hand gives the automatic reads their full count again, so following can go on
    // after the limit has been reached.
    connect(m_refreshButton, &QPushButton::clicked, this, [this] {
        m_refreshes = 0;
        startDetached(load());
    });
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
    });
    connect(m_connectionButton, &QPushButton::clicked, this, [this] {
        if (m_onOpenConnection)
            m_onOpenConnection();
    });
    m_refreshButton->setFlat(true);
    holdControls();

    auto *cards = new QWidget;
    m_cards = new QBoxLayout(QBoxLayout::TopToBottom, cards);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(16);
    // The progress card has no stretch and the main card takes the spare room. arrange() turns the
    // direction of this same layout, so neither card has to be moved to another one.
    m_cards->addWidget(m_progressCard, 0, Qt::AlignTop);
    m_cards->addWidget(m_mainCard, 1, Qt::AlignTop);
    m_scaffold = new SetupScaffold(QStringLiteral("Set up all Bots"), m_account, [this] {
        if (m_onBack)
            m_onBack();
    }, {cards}, true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scaffold);
    refresh();
}

NativeSetupPage::~NativeSetupPage()
{
    // Closing drops every answer in flight and the armed read; the field goes with the page.
    ++m_loadGeneration;
    // The raised generation and this flag mark every pending answer as out of date. Clearing the
    // field below still fires textChanged and so updateControls(), which works because the child
    // widgets are deleted later, in the QWidget destructor.
    m_closed = true;
    m_timer->stop();
    m_password->clear();
    // The lifecycle object is shared by the whole application and outlives the page, so its signal
    // is cut before the members go.
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
}

void NativeSetupPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A page that is hidden and shown again does not connect a second time or start another read;
    // the first show does both.
    if (m_started)
        return;
    m_started = true;
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &NativeSetupPage::lifecycleChanged);
    startDetached(load()); // a failure other than AuthFailure leaves the page as it is
}

void NativeSetupPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void NativeSetupPage::arrange()
{
    const bool wide = width() >= kSideBySideWidth;
    // Most resizes do not cross the threshold and end here. The direction is compared as well as
    // the flag, so a flag that already fits does not hide a layout still turned the other way.
    if (wide == m_sideBySide && m_cards->direction() == (wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom))
        return;
    m_sideBySide = wide;
    m_cards->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide)
        m_progressCard->setFixedWidth(320);
    else {
        // setFixedWidth(320) set the minimum and the maximum at once, so both have to be undone.
        // With either one left, the card would not follow the width of the narrow page.
        m_progressCard->setMinimumWidth(0);
        m_progressCard->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_cards->setAlignment(m_progressCard, Qt::AlignTop);
}

// Gives an existing page new inputs. With the same session object and an account of equal id,
// login and server, the progress, the typed password and a request in flight are kept, and just
// the catalogue, the callback and the account reference are replaced. Anything else, including a
// missing account on either side, starts over, so that nothing of one account shows under another.
void NativeSetupPage::reopen(std::shared_ptr<const AuthSession> session, AccountCatalog catalog, DezAccountRef account,
                             std::function<void()> onOpenConnection)
{
    const bool sameAccount = account && m_account && account->id == m_account->id && account->login == m_account->login
        && account->server == m_account->server;
    m_catalog = std::move(catalog);
    m_onOpenConnection = std::move(onOpenConnection);
    if (session == m_session && sameAccount) {
        m_account = std::move(account);
        return;
    }
    m_session = std::move(session);
    m_account = std::move(account);
    ++m_loadGeneration;
    // The raised generation makes the old request's answer void, so that request will not clear
    // this flag. Left set, it would make the load() at the end return at once.
    m_loading = false;
    m_confirmed = false;
    // The next set-up must not go out under the request id of the former account or session.
    m_requestId.reset();
    m_progress.reset();
    m_notice.reset();
    m_error.reset();
    m_password->clear();
    m_timer->stop();
    m_armedMs.reset();
    m_scaffold->setAccount(m_account);
    refresh();
    startDetached(load()); // a failure other than AuthFailure leaves the page as it is
}

// Turns the code of a set-up that needs attention into a sentence for the page. A code without a
// text of its own is shown in brackets, so it can still be quoted; "X1" gives "This setup needs
// review (X1)."
QString NativeSetupPage::setupReason(const QString &code)
{
    if (code == u"AUTOMATION_MUST_BE_PAUSED")
        return QStringLiteral("Pause automatic entries in the current Bot before verifying this paused setup. "
                              "Setup will not stop or close trades for you.");
    if (code == u"MULTIPLE_INSTALLATIONS_REVIEW")
        return QStringLiteral("More than one installation record needs review. Dez will not install another connector.");
    if (code == u"SETUP_CHECK_WINDOW_ENDED")
        return QStringLiteral("The bounded progress check ended. Recheck this same operation; existing installations "
                              "will be reused.");
    return QStringLiteral("This setup needs review (") + code
        + QStringLiteral("). Refresh its saved progress before continuing. Your paid access is retained.");
}

// The delay in milliseconds as asked for, before timerScale is applied, or nothing when no read is
// pending.
std::optional<int> NativeSetupPage::armedMs() const
{
    return m_timer->isActive() ? m_armedMs : std::nullopt;
}

// Ready counts only while the answer is fresh, so this can turn false with time alone, without a
// new answer. scheduleRefresh() therefore reads again about when the validity ends.
bool NativeSetupPage::readyNow() const
{
    return m_progress && m_progress->ready && m_progress->fresh();
}

bool NativeSetupPage::runningNow() const
{
    return readyNow() && m_progress->active;
}

// The number of finished steps, 0 to 4, not the number of the current one. With phase "bots" it is
// 2: steps 1 and 2 are ticked, step 3 is current, and the title says "Step 3 of 4". A required
// password comes before the phase and gives 1. An unknown phase, such as "attention", gives 0, and
// so does missing progress.
int NativeSetupPage::step() const
{
    if (readyNow())
        return 4;
    if (!m_progress)
        return 0;
    if (m_progress->needsPassword)
        return 1;
    const QString &phase = m_progress->phase;
    if (phase == u"credentials" || phase == u"terminal")
        return 1;
    if (phase == u"bots")
        return 2;
    if (phase == u"verifying")
        return 3;
    return 0;
}

QCoro::Task<> NativeSetupPage::load()
{
    // One request at a time: a timer, a button or a resume that comes during another read or a
    // set-up is dropped, not queued. The running request arms the next read when it ends.
    if (m_loading || !m_resumed)
        co_return;
    const quint64 generation = ++m_loadGeneration;
    m_loading = true;
    m_error.reset();
    m_notice.reset();
    refresh();
    // The page can be deleted while the request is awaited. After each co_await the code goes
    // through self and checks the generation before it touches a member.
    QPointer<NativeSetupPage> self(this);
    const DezNativeSetupApi *api = m_api;
    try {
        auto reading = api->status(m_session, m_catalog, m_account);
        NativeSetupProgress answer = co_await std::move(reading);
        if (self && self->current(generation))
            self->m_progress = std::move(answer);
    } catch (const AuthFailure &failure) {
        if (self && self->current(generation)) {
            self->m_error = failure.sentence();
            // Without progress scheduleRefresh() arms nothing, so after this failure reading stops
            // until the member presses refresh, the app resumes or the page is reopened.
            self->m_progress.reset();
        }
    } catch (...) {
        if (self && self->current(generation)) {
            // Any other exception leaves the former progress on the page. The loading flag must
            // still be taken back before the rethrow, or each later load() and setup() would
            // return at its first line.
            self->m_loading = false;
            self->scheduleRefresh();
            self->refresh();
        }
        throw;
    }
    // A newer request or reopen() now owns m_loading and the timer, so an outdated read must leave
    // both alone.
    if (!self || !self->current(generation))
        co_return;
    m_loading = false;
    scheduleRefresh();
    refresh();
}

// Arms at most one read, chosen by the state of the last answer: 10 s while set-up is unavailable,
// 5 s while an operation is followed, and otherwise the end of a ready answer's validity. The
// first two share m_refreshes and stop at kMaxRefreshes; the ready case has no such limit.
void NativeSetupPage::scheduleRefresh()
{
    m_timer->stop();
    m_armedMs.reset();
    if (!m_resumed)
        return;
    const auto arm = [this](int ms) {
        m_armedMs = ms;
        // The scale shortens or stretches the real wait, while armedMs() keeps the plain value:
        // with a scale of 0.01, 5000 ms runs for 50 ms and is still reported as 5000.
        m_timer->start(std::max(0, int(ms * m_options.timerScale)));
    };
    if (m_progress && !m_progress->available) {
        if (++m_refreshes < kMaxRefreshes)
            return arm(10000);
    }
    if (m_progress && m_progress->following()) {
        if (++m_refreshes < kMaxRefreshes)
            return arm(5000);
    }
    if (m_progress && m_progress->ready)
        arm(int(std::clamp<qint64>(m_progress->validUntil - DezClock::nowMillis(), 1000, 25000)));
}

// Submits the set-up once for each tick of the confirmation. After an AuthFailure it reads the
// saved status, because the request may have been accepted although its answer was lost, and then
// chooses between following that operation, asking for the password again and showing the error.
QCoro::Task<> NativeSetupPage::setup()
{
    if (m_loading || !m_resumed || !m_confirmed || !m_progress || !m_progress->available)
        co_return;
    m_timer->stop();
    m_armedMs.reset();
    const quint64 generation = ++m_loadGeneration;
    // Stays empty unless the last answer asked for a password, so a recheck goes out without one.
    std::optional<QString> password;
    if (m_progress->needsPassword)
        password = m_password->text();
    // The field is emptied before the request leaves, and never filled again.
    m_password->clear();
    m_loading = true;
    m_error.reset();
    m_notice.reset();
    // The tick is spent here; a further submission needs a new one.
    m_confirmed = false;
    // A request that carries a password gets a new id. One without a password repeats the last id
    // if there is one, so a recheck stays with the same request.
    if (password || !m_requestId)
        m_requestId = controlRequestId();
    const QString requestId = *m_requestId;
    refresh();

    QPointer<NativeSetupPage> self(this);
    const DezNativeSetupApi *api = m_api;
    // Copies, because reopen() with the same account replaces the catalogue and the account
    // reference without raising the generation. The status read after a failure then asks with the
    // same values as the set-up did.
    const auto session = m_session;
    const AccountCatalog catalog = m_catalog;
    const DezAccountRef account = m_account;
    std::optional<AuthFailure> failed;
    try {
        auto sending = api->setup(session, catalog, account, requestId, std::move(password));
        NativeSetupProgress answer = co_await std::move(sending);
        if (self && self->current(generation))
            self->m_progress = std::move(answer);
    } catch (const AuthFailure &failure) {
        // The failure is only stored here, since C++ does not allow co_await inside a handler and
        // the status read has to be awaited.
        failed.emplace(failure);
    } catch (...) {
        if (self && self->current(generation)) {
            self->m_loading = false;
            self->scheduleRefresh();
            self->refresh();
        }
        throw;
    }
    if (failed && self && self->current(generation)) {
        std::optional<NativeSetupProgress> saved;
        // While the app is not resumed no second read is sent. saved then stays empty, and the
        // last of the three cases below tells the member to refresh first.
        if (self->m_resumed) {
            try {
                auto reading = api->status(session, catalog, account);
                NativeSetupProgress answer = co_await std::move(reading);
                saved = std::move(answer);
            } catch (const AuthFailure &) {
                // The read after a failed set-up only looks for the saved operation; none is shown.
            }
        }
        if (self && self->current(generation)) {
            // Also replaces the progress when the read found nothing. With m_progress empty the
            // form disappears, so a new submission has to wait for a successful refresh.
            self->m_progress = saved;
            if (saved && (saved->following() || saved->ready)) {
                self->m_error.reset();
                self->m_notice = QStringLiteral("Your saved setup was recovered. Following the same request; "
                                                "no second setup was submitted.");
            } else if (saved && saved->needsPassword) {
                self->m_error = failed->sentence()
                    + QStringLiteral(" Your paid access is confirmed. Enter your MT5 password again in the secure form below.");
            } else {
                self->m_error = failed->sentence()
                    + QStringLiteral(" Refresh this account’s existing setup before submitting again.");
            }
        }
    }
    if (!self || !self->current(generation))
        co_return;
    m_loading = false;
    // A newly followed operation starts with the full number of automatic reads, whatever earlier
    // polling has used up.
    if (m_resumed && m_progress && m_progress->following())
        m_refreshes = 0;
    scheduleRefresh();
    refresh();
}

// Leaving the resumed state stops the timer and takes back the tick, but a request in flight goes
// on. If it ends in the background, scheduleRefresh() arms nothing and the read below catches up
// on return; if it is still running on return, it arms the next read itself.
void NativeSetupPage::lifecycleChanged(AppLifecycleState state)
{
    const bool resumed = state == AppLifecycleState::resumed;
    if (resumed == m_resumed)
        return;
    m_resumed = resumed;
    if (!resumed) {
        m_timer->stop();
        m_armedMs.reset();
        m_confirmed = false;
        refresh();
        return;
    }
    if (!m_loading) {
        m_refreshes = 0;
        startDetached(load()); // a failure other than AuthFailure leaves the page as it is
    }
}

QWidget *NativeSetupPage::progressCard() const
{
    return m_progressCard;
}

QWidget *NativeSetupPage::mainCard() const
{
    return m_mainCard;
}

// The widgets that survive a rebuild. A new lasting control belongs in this list, or it stays
// behind in the old content of its card.
QList<QWidget *> NativeSetupPage::heldControls() const
{
    return {m_password, m_counter, m_confirm, m_setupButton, m_refreshButton, m_backButton, m_connectionButton};
}

void NativeSetupPage::holdControls()
{
    // Hidden where they are: a control the new cards take moves there straight, styled again once.
    for (QWidget *held : heldControls())
        held->hide();
}

void NativeSetupPage::keepLeftControls()
{
    // The controls the new cards left out wait under the scaffold, whose sheet and palette the cards share.
    for (QWidget *held : heldControls()) {
        // Hidden means not placed this time: holdControls() hid them all, and the build methods
        // show each one they use. The rest must leave the old content now, or they would be
        // deleted with it.
        if (held->isHidden() && held->parentWidget() != m_scaffold)
            held->setParent(m_scaffold);
    }
}

void NativeSetupPage::updateControls()
{
    m_counter->setText(QString::number(m_password->text().size()) + QStringLiteral("/128"));
    // Availability and the resumed state are not tested here. The button is placed only when
    // set-up is available, and setup() checks both again before it sends.
    m_setupButton->setEnabled(!m_loading && m_confirmed && m_progress
                              && (!m_progress->needsPassword || !m_password->text().isEmpty()));
}

// The cards hold no state of their own: a change of the progress, the notice, the error or the
// loading flag becomes visible through this call.
void NativeSetupPage::refresh()
{
    // What the member opened, focused and scrolled comes back in the new cards.
    kitRebuild(this, [this] { fillCards(); });
}

// The order matters: hide the lasting controls, let both cards take what they need, then collect
// the leftovers. Collecting earlier would move controls that the second card is still about to
// place.
void NativeSetupPage::fillCards()
{
    holdControls();
    // Each card's content is filled before it is shown: shown, every widget added would be shown on its own,
    // each with a layout pass, and the page painted before they settle and again after.
    auto rebuild = [this](GlassCard *card, void (NativeSetupPage::*fill)(QVBoxLayout *)) {
        auto *content = new QWidget(card);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        (this->*fill)(column);
        // The old content leaves the screen in the same frame: deleted later, it would be painted over again.
        if (QWidget *old = card->child())
            old->hide();
        card->setChild(content);
    };
    // The two cards are laid out together once both hold their new content, not one at a time.
    m_cards->setEnabled(false);
    rebuild(m_progressCard, &NativeSetupPage::buildProgress);
    rebuild(m_mainCard, &NativeSetupPage::buildMain);
    m_cards->setEnabled(true);
    kitShowPlaced(m_cards->parentWidget());
    keepLeftControls();
}

void NativeSetupPage::buildProgress(QVBoxLayout *column)
{
    const int s = step();
    const bool ready = readyNow();
    const bool running = runningNow();
    column->addWidget(new Eyebrow(QStringLiteral("Setup progress")));
    // step() counts finished steps, so the title adds one. It is at most 3 while the set-up is not
    // ready, so the title does not go past "Step 4 of 4".
    column->addWidget(text(running ? QStringLiteral("Ready · automation on")
                               : ready ? QStringLiteral("Ready · trading paused")
                                       : QStringLiteral("Step ") + QString::number(s + 1) + QStringLiteral(" of 4"),
                           TextRole::titleLarge));
    auto *bar = new QProgressBar;
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // A range of 0 to 0 puts QProgressBar into its busy state, so a value is set only when nothing
    // is loading.
    bar->setRange(0, m_loading ? 0 : 4);
    if (!m_loading)
        bar->setValue(s);
    column->addWidget(bar);

    const DezTheme &theme = dezThemeOf(this);
    const auto addStep = [&](int index) {
        const Step shown = stepText(index, running);
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        if (desktopSteps()) {
            QWidget *badge;
            // index counts from 1 and s is the number of finished steps. With s = 2, indexes 1 and
            // 2 get the tick, 3 the primary colour and 4 the muted one.
            if (index - 1 < s) {
                auto *done = new DezIcon(kDoneGlyph, 20, IconFont::material);
                done->setColour(argb(tone::gainGreen), true);
                badge = done;
            } else {
                auto *number = text(QString::number(index), TextRole::labelLarge);
                number->setColour(index - 1 == s ? theme.primary() : theme.mutedColour());
                number->setAlignment(Qt::AlignCenter);
                badge = number;
            }
            badge->setFixedSize(24, 24);
            line->addWidget(badge, 0, Qt::AlignTop);
        }
        auto *words = new QVBoxLayout;
        words->addWidget(text(shown.title, TextRole::titleSmall));
        auto *detail = text(shown.detail, TextRole::bodySmall);
        detail->setMuted(true);
        words->addWidget(detail);
        line->addLayout(words, 1);
        column->addWidget(row);
    };
    // Desktop lists all four steps. Elsewhere only the current one is shown, and none once the
    // set-up is ready, as the title then says enough.
    if (desktopSteps()) {
        for (int index = 1; index <= 4; ++index)
            addStep(index);
    } else if (!ready) {
        addStep(std::min(s + 1, 4));
    }
}

void NativeSetupPage::buildMain(QVBoxLayout *column)
{
    // Taken once, so every part of this card agrees even if the answer's freshness runs out during
    // the build.
    const bool ready = readyNow();
    const bool running = runningNow();
    const bool following = m_progress && m_progress->following();
    if (!ready)
        column->addWidget(new Pill(QStringLiteral("One setup for all Bots"), argb(tone::accentBlue)), 0, Qt::AlignLeft);
    else
        column->addWidget(new Pill(running ? QStringLiteral("Engine online · automation on")
                                           : QStringLiteral("Engine online · automation paused"),
                                   argb(tone::gainGreen)),
                          0, Qt::AlignLeft);
    column->addWidget(text(ready ? QStringLiteral("All Bots installed. You choose what runs.")
                                 : QStringLiteral("One connection. All your Bots."),
                           TextRole::headlineSmall));
    column->addWidget(text(running ? QStringLiteral("Your selected Bot is running. Opening setup does not pause it, "
                                                    "change its settings or reinstall anything.")
                               : ready ? QStringLiteral("Each Bot keeps its own settings. Choose a Bot and review its "
                                                        "risk before starting.")
                                       : QStringLiteral("Connect this account once to prepare Manual Trading, Rarur "
                                                        "Uzore, Dazo Zuza and Tressane For Life."),
                           TextRole::bodyMedium));
    auto *small = text(QStringLiteral("Dez reuses this account’s terminal and connector whenever they already exist. "
                                      "Setup never starts trading or closes positions."),
                       TextRole::bodySmall);
    small->setMuted(true);
    column->addWidget(small);
    // The notice, the reason, the availability and the error below are live regions. Each must be
    // either placed or marked as left out in every build, or a sentence that comes back would not
    // be read out again.
    if (m_progress && m_progress->needsPassword)
        column->addWidget(text(QStringLiteral("Paid access confirmed · account slot active"), TextRole::labelLarge));
    if (m_notice)
        column->addWidget(liveText(this, QStringLiteral("setup-notice"), *m_notice, TextRole::bodyMedium));
    else
        leftOut(this, QStringLiteral("setup-notice"));
    if (following)
        column->addWidget(text(QStringLiteral("Your setup is saved on Dez. You can close this app and return to this "
                                              "same operation."),
                               TextRole::bodyMedium));
    if (m_progress && m_progress->phase == u"attention")
        column->addWidget(liveText(this, QStringLiteral("setup-reason"), setupReason(m_progress->code),
                                   TextRole::bodyMedium, argb(tone::lossRed)));
    else
        leftOut(this, QStringLiteral("setup-reason"));

    if (ready) {
        for (const AccountModule &module : accountModules()) {
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *done = new DezIcon(kDoneGlyph, 20, IconFont::material);
            done->setColour(argb(tone::gainGreen), true);
            line->addWidget(done, 0, Qt::AlignTop);
            auto *words = new QVBoxLayout;
            words->addWidget(text(module.name, TextRole::titleSmall));
            auto *subtitle = text(QStringLiteral("Installed · settings checked before use"), TextRole::bodySmall);
            subtitle->setMuted(true);
            words->addWidget(subtitle);
            line->addLayout(words, 1);
            column->addWidget(row);
        }
        column->addWidget(m_backButton, 0, Qt::AlignLeft);
        // A lasting control has to be shown after it is added. Without that it still counts as
        // hidden, and keepLeftControls() would take it out of the card again.
        m_backButton->show();
    }

    // The form and the availability text are left out while an operation is followed, so a second
    // set-up cannot be started from the page during that time, and before the first answer has
    // come.
    const bool offered = m_progress && !ready && !following;
    if (!offered || m_progress->available)
        leftOut(this, QStringLiteral("setup-availability"));
    if (offered && !m_progress->available) {
        column->addWidget(liveText(this, QStringLiteral("setup-availability"), m_progress->availabilityMessage,
                                   TextRole::bodyMedium));
        // Without a callback there is no other page to send the member to, so the text promises
        // the form here; with one, the button leads to it.
        if (!m_onOpenConnection) {
            column->addWidget(text(QStringLiteral("Your payment and account slot are saved. This page checks "
                                                  "availability automatically. Enter your MT5 password here when "
                                                  "setup is available."),
                                   TextRole::bodySmall));
        } else {
            column->addWidget(text(QStringLiteral("Your payment and account slot are saved. Open MT5 Connection to "
                                                  "check for a secure sign-in or follow an existing setup."),
                                   TextRole::bodySmall));
            m_connectionButton->setEnabled(!m_loading);
            column->addWidget(m_connectionButton, 0, Qt::AlignLeft);
            m_connectionButton->show();
        }
    }
    if (offered && m_progress->available) {
        if (m_progress->needsPassword) {
            column->addWidget(text(QStringLiteral("MT5 trading password"), TextRole::labelLarge));
            column->addWidget(m_password);
            m_password->show();
            auto *helper = new QWidget;
            auto *line = new QHBoxLayout(helper);
            line->setContentsMargins(0, 0, 0, 0);
            auto *hint = text(QStringLiteral("Encrypted for this account’s assigned Dez host."), TextRole::bodySmall);
            hint->setMuted(true);
            line->addWidget(hint, 1);
            line->addWidget(m_counter);
            m_counter->show();
            column->addWidget(helper);
        }
        auto *confirmRow = new QWidget;
        auto *line = new QHBoxLayout(confirmRow);
        line->setContentsMargins(0, 0, 0, 0);
        {
            // The flag leads and the box follows: setup() clears m_confirmed while the box is
            // still ticked, and this brings the box back in line without its signal.
            const QSignalBlocker quiet(m_confirm);
            m_confirm->setChecked(m_confirmed);
        }
        m_confirm->setEnabled(!m_loading);
        // The login is part of the sentence, so the member confirms one particular account;
        // without an account that part is empty.
        const QString title = QStringLiteral("Set up ") + (m_account ? m_account->login : QString())
            + QStringLiteral(" · keep all Bots paused");
        m_confirm->setAccessibleName(title);
        line->addWidget(m_confirm, 0, Qt::AlignTop);
        m_confirm->show();
        auto *words = new QVBoxLayout;
        words->addWidget(text(title, TextRole::titleSmall));
        auto *subtitle = text(QStringLiteral("Keep existing settings and follow any installation already in progress."),
                              TextRole::bodySmall);
        subtitle->setMuted(true);
        words->addWidget(subtitle);
        line->addLayout(words, 1);
        column->addWidget(confirmRow);
        m_setupButton->setText(m_progress->phase == u"attention" ? QStringLiteral("Recheck this setup · keep paused")
                                                                 : QStringLiteral("Set up all Bots · keep paused"));
        // Builds happen while a request runs too, so the counter and the button's enabled state
        // are worked out again here.
        updateControls();
        column->addWidget(m_setupButton, 0, Qt::AlignLeft);
        m_setupButton->show();
    }
    if (m_error)
        column->addWidget(liveText(this, QStringLiteral("setup-error"), *m_error, TextRole::bodyMedium, argb(tone::lossRed)));
    else
        leftOut(this, QStringLiteral("setup-error"));
    m_refreshButton->setEnabled(!m_loading);
    column->addWidget(m_refreshButton, 0, Qt::AlignLeft);
    m_refreshButton->show();
    if (m_progress && m_progress->operationId) {
        auto *id = new QLabel(QStringLiteral("Setup ID · ") + *m_progress->operationId);
        // By default QLabel guesses the format, and an id that looks like markup would be drawn as
        // rich text.
        id->setTextFormat(Qt::PlainText); // the server's id
        id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto *details = new DezExpansionTile(text(QStringLiteral("Setup details"), TextRole::titleSmall), nullptr, {id},
                                             DezExpansionTile::keyed(this, QStringLiteral("setup-details")));
        details->setObjectName(QStringLiteral("setup-details"));
        column->addWidget(details);
    }
}

// The texts on the page as a list, the progress card first and then the main card. Only texts,
// buttons and labels are collected, so neither the typed password nor the box's accessible name
// appears.
QStringList NativeSetupPage::shownTexts() const
{
    QStringList out;
    for (GlassCard *card : {m_progressCard, m_mainCard}) {
        if (!card->child())
            continue;
        const auto widgets = card->child()->findChildren<QWidget *>();
        for (QWidget *widget : widgets) {
            // Children a layout adopted are shown by the event loop; only those hidden on purpose are left out.
            if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                continue;
            if (auto *shown = qobject_cast<DezText *>(widget))
                out << shown->text();
            else if (auto *button = qobject_cast<QPushButton *>(widget))
                out << button->text();
            else if (auto *label = qobject_cast<QLabel *>(widget))
                out << label->text();
        }
    }
    return out;
}

} // namespace dez
