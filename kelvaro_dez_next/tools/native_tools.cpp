/*
 * Builds one workspace page whose path chooses what it reads and shows: profile, trading accounts,
 * billing or MT5 connection, with some paths handed to separate pages. Answers live in the store,
 * and its changes lead to rebuild(), which compares a text key of the state and replaces the body
 * only when the key differs. The input fields move between a hidden keeper and the current body,
 * so typed text survives a build. start() makes the first reads, a single-shot timer drives
 * poll(), and run() carries one request at a time and reloads the views after it.
 */
#include "kelvaro_dez_next/tools/native_tools.h"

#include "kelvaro_dez_next/setup/mt5_server_picker.h"
#include "kelvaro_dez_next/tools/mt5_connection.h"
#include "kelvaro_dez_next/signin/window_lifecycle.h"
#include "kelvaro_dez_next/updates/updates_page.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_backdrop.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/shop/broker_referral_card.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/pages/kelvaro_originals.h"
#include "kelvaro_workspace/ui/tools/own_account_view.h"
#include "kelvaro_workspace/ui/social/creator_profile.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

const QString kAccountPath = QStringLiteral("/api/account");
const QString kMt5Path = QStringLiteral("/api/mt5");
const QString kBillingPath = QStringLiteral("/api/billing");
const QString kSlotsPath = QStringLiteral("/api/accounts/summary");
const QString kSlots = QStringLiteral("account-slots");
const QString kBilling = QStringLiteral("billing");
const QString kAutomation = QStringLiteral("/app/automation");
const QString kPreviewOnly = QStringLiteral("Preview only. Sign in to apply changes to your account.");
const QString kUnconfirmed =
    QStringLiteral("The submission result could not be confirmed. Check your referral status before submitting again.");
constexpr char32_t kBackGlyph = 0xE5C4; // Material "arrow_back"

DezLoadOptions forced()
{
    DezLoadOptions options;
    options.force = true;
    return options;
}

// A forced read of a view; its failure lives in the resource.
QCoro::Task<> reload(QPointer<DezStore> store, QString key, QString path)
{
    // The key and path are parameters by value because the coroutine can outlive the caller's
    // strings.
    if (!store)
        co_return;
    auto reading = store->load(std::move(key), std::move(path), forced());
    co_await std::move(reading);
}

QString pathComponent(const QString &path)
{
    // Drops the query and fragment: "/app/billing?plan=x" becomes "/app/billing".
    return QUrl(path).path();
}

// A reload keeps its failure in its view; the request's outcome says it instead of "saved".
void throwIfReloadFailed(DezStore *store, const QString &key)
{
    if (!store)
        return;
    if (const std::optional<DezApiError> failure = store->resource(key)->error())
        throw *failure;
}

bool statusIn(const std::exception_ptr &failure, std::initializer_list<int> statuses, bool orSetupRejected = false)
{
    // An exception_ptr can only be examined by throwing it again, so the type of the failure is
    // sorted out by the handlers.
    try {
        std::rethrow_exception(failure);
    } catch (const DezApiError &error) {
        for (int s : statuses) {
            if (error.status() == s)
                return true;
        }
        // With orSetupRejected, an error that reports the setup as not accepted counts even when
        // its status is not in the list.
        return orSetupRejected && error.setupNotAccepted();
    } catch (...) {
        return false; // only a refusal of the server counts here
    }
}

QString sentenceOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &f) {
        return f.sentence();
    } catch (...) {
        return QStringLiteral("Dez could not complete this view. Refresh to check the latest status before repeating any action.");
    }
}

// The answer as the page shows it: its server clock stamp changes with every read and shows nothing.
QString jsonText(const std::optional<QJsonObject> &data)
{
    // The dash keeps "no answer yet" apart from an empty answer, which gives "{}".
    if (!data)
        return QStringLiteral("-");
    QJsonObject shown = *data;
    shown.remove(QStringLiteral("serverTime"));
    return QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact));
}

} // namespace

DezStore *NativeTools::store() const
{
    return m_store;
}

// m_section and m_apiPath are worked out from m_path, since the path parameter has already been
// moved from. The fields start as children of the hidden keeper m_keep, where they wait whenever
// no section shows them.
NativeTools::NativeTools(DezStore *store, QString title, QString path, Options options, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_title(std::move(title))
    , m_path(std::move(path))
    , m_section(pathComponent(m_path))
    , m_apiPath(apiPathFor(m_path))
    , m_options(std::move(options))
    , m_requestId(controlRequestId())
    , m_keep(new QWidget(this))
    , m_password(new QLineEdit(m_keep))
    , m_login(new QLineEdit(m_keep))
    , m_name(new QLineEdit(m_keep))
    , m_note(new QLineEdit(m_keep))
    , m_serverChoice(new QLineEdit(m_keep))
    , m_serverPicker(new Mt5ServerPicker(m_broker, true, m_keep))
    , m_lifecycle(new WindowLifecycle(this))
{
    setObjectName(QStringLiteral("native-tools"));
    m_keep->hide();
    m_password->setObjectName(QStringLiteral("mt5-password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText
                                    | Qt::ImhNoAutoUppercase);
    m_password->setPlaceholderText(QStringLiteral("MT5 trading password"));
    m_password->setAccessibleName(QStringLiteral("MT5 trading password"));
    m_login->setObjectName(QStringLiteral("account-login"));
    m_login->setPlaceholderText(QStringLiteral("MT5 account number"));
    m_login->setAccessibleName(QStringLiteral("MT5 account number"));
    m_login->setInputMethodHints(Qt::ImhDigitsOnly);
    m_name->setObjectName(QStringLiteral("account-name"));
    m_name->setPlaceholderText(QStringLiteral("Your name"));
    m_name->setAccessibleName(QStringLiteral("Your name"));
    m_name->setMaxLength(80);
    m_note->setObjectName(QStringLiteral("account-note"));
    m_note->setPlaceholderText(QStringLiteral("Referral details · optional"));
    m_note->setAccessibleName(QStringLiteral("Referral details · optional"));
    m_note->setMaxLength(500);
    m_serverPicker->setObjectName(QStringLiteral("account-server"));

    if (m_store && m_store->member())
        m_name->setText(textValue(m_store->member()->value(u"name"), QString()));
    // These four fields decide whether a button can be pressed. The referral note is optional and
    // has no part in that, so it is not connected.
    connect(m_login, &QLineEdit::textChanged, this, &NativeTools::followTyping);
    connect(m_serverPicker->field(), &QLineEdit::textChanged, this, &NativeTools::followTyping);
    connect(m_name, &QLineEdit::textChanged, this, &NativeTools::followTyping);
    connect(m_password, &QLineEdit::textChanged, this, &NativeTools::followTyping);

    // The timer fires once and is set again when a poll has ended, so a slow read never has a
    // second poll started on top of it by the timer.
    m_statusTimer.setSingleShot(true);
    connect(&m_statusTimer, &QTimer::timeout, this, &NativeTools::tick);
    connect(m_lifecycle, &WindowLifecycle::changed, this,
            [this](AppLifecycleState state) { setResumed(state == AppLifecycleState::resumed); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The updates page still reads the page's view and polls it, as every section does.
    if (m_section == u"/app/updates")
        outer->addWidget(new AppUpdatesPage(m_options.embedded));
    // Returns before the store is connected and before start() is scheduled, so this page's own
    // views are neither read nor polled here; the assistant page gets the store directly.
    if (m_path.startsWith(u"/app/assistant")) {
        outer->addWidget(new DezAssistantPage(m_store, m_options.embedded));
        return;
    }
    if (m_section == u"/app/custom-dez") {
        outer->addWidget(new CustomDezPage(m_store, false, m_options.embedded));
        return;
    }
    // While m_holdBuild is set, store changes pass without a build; start() uses this to wait for
    // both of its answers.
    if (m_store)
        m_storeConnection = connect(m_store, &DezStore::changed, this, [this] {
            if (!m_holdBuild)
                rebuild();
        });
    // A page made on its own is built where it is first shown: built before it is placed, all of
    // it took the style of its new place again, and it was built once more for its app bar.
    m_unplaced = !parent;
    // Without a parent this returns at once and showEvent() makes the first build. With one, the
    // page is built now from whatever the store already holds, before the reads go out.
    rebuild(true);
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            startDetached(start(self)); // reads keep their failures in the store
    });
}

void NativeTools::setStore(DezStore *store)
{
    // Sections made of a separate page keep the store they were built with, so they ignore the
    // change.
    if (store == m_store || m_section == u"/app/updates" || m_path.startsWith(u"/app/assistant")
        || m_section == u"/app/custom-dez")
        return;
    // Must come before m_store changes hands, or the old store would go on triggering builds of a
    // page that shows the new one.
    QObject::disconnect(m_storeConnection);
    m_store = store;
    if (m_store)
        m_storeConnection = connect(m_store, &DezStore::changed, this, [this] {
            if (!m_holdBuild)
                rebuild();
        });
    // The fields and what was typed in them stay; the sections read the new store's views.
    rebuild(true);
    startDetached(start(QPointer(this))); // reads keep their failures in the store
}

NativeTools::~NativeTools()
{
    // The window's lifecycle changes as the window goes; the page no longer hears it by then.
    QObject::disconnect(m_lifecycle, nullptr, this, nullptr);
    m_statusTimer.stop();
    m_password->clear();
}

QString NativeTools::apiPathFor(const QString &path)
{
    // The shell hands the whole path with its query; only the path component chooses the view.
    const QString part = pathComponent(path);
    // The accounts section is fed by the billing answer, so both paths share one API path.
    if (part == u"/app/billing" || part == u"/app/accounts")
        return kBillingPath;
    if (part == kAutomation)
        return kMt5Path;
    return kAccountPath;
}

int NativeTools::pollIntervalMs(const QString &path, const QString &memberStatus)
{
    const QString part = pathComponent(path);
    if (part == kAutomation)
        return 15000;
    // Someone waiting for approval is polled as often as the MT5 section: "/app/account" with
    // "pending" gives 15 seconds, with "approved" 60.
    if (part == u"/app/account" && memberStatus == u"pending")
        return 15000;
    return 60000;
}

QJsonObject NativeTools::viewData() const
{
    if (!m_store)
        return {};
    // Returns a copy, and an empty object while nothing is loaded, so callers can look up keys
    // without checking first.
    const auto &data = m_store->resource(viewKey())->data();
    return data ? *data : QJsonObject();
}

QJsonObject NativeTools::viewMember() const
{
    return object(viewData().value(u"member"));
}

void NativeTools::loadView(bool force)
{
    if (!m_store)
        return;
    DezLoadOptions options;
    options.force = force;
    startDetached(m_store->load(viewKey(), m_apiPath, options)); // a failed read lives in the resource
}

QCoro::Task<> NativeTools::reloadView()
{
    return reload(m_store, viewKey(), m_apiPath);
}

QCoro::Task<> NativeTools::start(QPointer<NativeTools> self)
{
    // `self` must be alive on entry, as it is read before the first suspension; both callers pass
    // a live page.
    QPointer<DezStore> store = self->m_store;
    if (!store)
        co_return;
    // From here on a return to the foreground may reload; see setResumed().
    self->m_started = true;
    DezLoadOptions options;
    options.force = self->m_section == kAutomation;
    // Copied out of the page because it may be deleted while the reads run.
    const QString key = self->viewKey();
    const QString api = self->m_apiPath;
    // Both reads go out at once and the page is built once with both answers: built at each, the
    // whole page was made twice in its opening.
    self->m_holdBuild = true;
    auto reading = store->load(key, api, options);
    std::optional<QCoro::Task<>> slots;
    // A registration page leaves the account slots unread, here as in poll() and run().
    if (!self->m_options.registration)
        slots.emplace(store->load(kSlots, kSlotsPath, forced()));
    co_await std::move(reading);
    if (slots)
        co_await std::move(*slots);
    // Either object may have gone during the waits, so nothing of them is touched before this
    // check.
    if (!self || !store)
        co_return;
    self->m_holdBuild = false;
    // Fills the name only while the field is empty, so that text typed during the reads is not
    // overwritten.
    if (self->m_name->text().isEmpty()) {
        const QJsonObject data = self->viewData();
        self->m_name->setText(textValue(object(data.value(u"member")).value(u"name"),
                                        textValue(object(data.value(u"profile")).value(u"name"), QString())));
    }
    // The hold is already lifted. Without `always`, this builds only if the answers differ from
    // what the page was last built with.
    self->rebuild();
    self->refreshStatus();
}

void NativeTools::refreshStatus()
{
    // Stopping first lets any caller use this to restart the wait; there is one timer, so a
    // restart replaces the pending turn.
    m_statusTimer.stop();
    if (!m_store || m_store->preview())
        return; // the sample workspace never polls
    const QString status = m_store->member() ? textValue(m_store->member()->value(u"status"), QString()) : QString();
    m_statusTimer.start(pollIntervalMs(m_section, status));
}

bool NativeTools::isShownPage() const
{
    // Covered by another page of its own stack, it waits.
    return isVisible() && !DezPageStack::covered(this);
}

void NativeTools::tick()
{
    startDetached(poll(QPointer(this))); // reads keep their failures in the store
}

QCoro::Task<> NativeTools::poll(QPointer<NativeTools> self)
{
    if (!self)
        co_return;
    QPointer<DezStore> store = self->m_store;
    // A hidden, suspended or busy page skips the reads, yet the end of the function still sets the
    // timer, so polling carries on once the page is shown again. Leaving out busy turns keeps a
    // poll from reloading views in the middle of a request.
    if (store && self->isShownPage() && self->m_resumed && !self->m_busy) {
        const QString key = self->viewKey();
        const QString api = self->m_apiPath;
        const bool registration = self->m_options.registration;
        const bool automation = self->m_section == kAutomation;
        auto reading = store->load(key, api, forced());
        co_await std::move(reading);
        // The store is checked after each wait in this function, since it can be destroyed while a
        // read is out; the page itself is not needed until the end.
        if (store && !registration) {
            auto slots = store->load(kSlots, kSlotsPath, forced());
            co_await std::move(slots);
        }
        if (store && automation) {
            const auto &data = store->resource(key)->data();
            const QJsonObject connection = object(data ? data->value(u"connection") : QJsonValue());
            const auto live = store->resource(store->liveKey());
            // The account is connected but its live view is empty or failed. Billing is read
            // first, then the live view, then home, one after the other. Once live data is there
            // without an error, later polls skip these extra reads.
            if (connection.value(u"state") == QJsonValue(QStringLiteral("connected")) && (!live->data() || live->error())) {
                auto billing = store->load(kBilling, kBillingPath, forced());
                co_await std::move(billing);
                if (store) {
                    auto liveRead = store->loadLive(DezLoadFlags{false, true});
                    co_await std::move(liveRead);
                }
                if (store) {
                    auto home = store->loadHome(DezLoadFlags{false, true});
                    co_await std::move(home);
                }
            }
        }
    }
    if (self)
        self->refreshStatus();
}

void NativeTools::setResumed(bool resumed)
{
    m_resumed = resumed;
    m_statusTimer.stop();
    // Before start() has run there is nothing to refresh. Afterwards a return to the foreground
    // reads at once instead of waiting out the interval, and the stopped timer is set again.
    if (resumed && m_started) {
        loadView(true);
        refreshStatus();
    }
}

void NativeTools::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The app bar follows the stack or shell it now sits in; where that is as it was built, the
    // build stands.
    m_unplaced = false;
    // buildKey() knows nothing of the app bar, so a move to another stack or shell is noticed only
    // through this comparison, and the build has to be forced.
    if (!m_body || barKey() != m_builtBar)
        rebuild(true);
}

QString NativeTools::barKey() const
{
    const WorkspacePageBack *shellBack = WorkspacePageBack::maybeOf(this);
    const DezPageStack *stack = DezPageStack::of(this);
    const bool canPop = stack && stack->depth() > 1 && stack->topPage() && stack->topPage()->isAncestorOf(this);
    // The pointers serve as identities only and are never followed from this text. The last part
    // turns from 0 to 1 when, for example, the page sits on top of a stack of depth 2 rather than
    // 1.
    return QStringList{QString::number(ownProfilePage()), QString::number(quintptr(shellBack)),
                       QString::number(quintptr(stack)), QString::number(canPop)}
        .join(u':');
}

void NativeTools::followTyping()
{
    // Adjusts the buttons in place rather than rebuilding, so typing does not replace the body
    // around the field. A button the current section lacks is null and is passed over.
    const bool idle = !m_busy;
    // The password is not trimmed, as spaces may belong to it, whereas a name or login of spaces
    // only counts as empty below.
    if (m_connectButton)
        m_connectButton->setEnabled(idle && m_consent && !m_password->text().isEmpty());
    // A typed server is not enough: it has to be one the catalogue lists for the chosen broker. An
    // unconfirmed submission keeps the button off whatever the fields say.
    if (m_requestButton)
        m_requestButton->setEnabled(idle && !m_submissionUnconfirmed && !m_name->text().trimmed().isEmpty()
                                    && !m_login->text().trimmed().isEmpty()
                                    && hasSelectedServer(m_broker, m_serverPicker->text()));
    if (m_saveButton)
        m_saveButton->setEnabled(idle && !m_name->text().trimmed().isEmpty());
    if (m_submitAccountButton)
        m_submitAccountButton->setEnabled(idle && !m_login->text().trimmed().isEmpty()
                                          && hasSelectedServer(m_broker, m_serverPicker->text()));
}

void NativeTools::chooseBroker(const QString &broker)
{
    // Choosing the same broker again must not wipe the server already picked.
    if (broker == m_broker)
        return;
    m_broker = broker;
    m_serverPicker->setBroker(broker);
    // A server belongs to one broker, so the old choice is emptied; the request and submit buttons
    // then stay off until a listed server is entered.
    m_serverPicker->setText(QString());
    rebuild(true);
}

bool NativeTools::ownProfilePage() const
{
    // On such a page rebuild() leaves out the app bar, which is why this result is also part of
    // barKey().
    return !nativeDesktop() && !m_options.registration && m_section == u"/app/account"
        && viewMember().value(u"status") == QJsonValue(QStringLiteral("approved"));
}

QString NativeTools::buildKey() const
{
    if (!m_store)
        return {};
    const auto view = m_store->resource(viewKey());
    const auto slots = m_store->resource(kSlots);
    // A poll that brings the same answer builds nothing again (a plan card would ask its price
    // again); only a sent connect waits for a newer answer, whatever it says.
    const bool answerCounts = m_section == kAutomation && m_connectSent;
    // Whatever the body shows has to be represented here; state left out would not be redrawn by a
    // store change. Text typed into the name, login, note and password fields is absent on purpose
    // of the design: those widgets carry it from build to build themselves.
    QStringList parts{jsonText(view->data()),
                      view->error() ? view->error()->message() + QString::number(view->error()->status()) : QString(),
                      answerCounts && view->loadedAt() ? view->loadedAt()->toString(Qt::ISODateWithMs) : QString(),
                      jsonText(slots->data()),
                      jsonText(m_store->resource(kBilling)->data()),
                      jsonText(m_store->member()),
                      m_notice.value_or(QStringLiteral("-")),
                      QString::number(m_busy),
                      QString::number(m_consent),
                      QString::number(m_connectSent),
                      QString::number(m_submissionUnconfirmed),
                      QString::number(m_months),
                      QString::number(m_quantity),
                      QString::number(m_generation),
                      QString::number(m_accountFormOpen),
                      QString::number(m_store->accountId().size()) + m_store->accountId(),
                      m_broker,
                      m_serverChoice->text(),
                      QString::number(m_store->dark()),
                      QString::number(m_store->sounds()),
                      m_store->soundVoice()};
    return parts.join(u'\n');
}

void NativeTools::rebuild(bool always)
{
    // These sections fill the layout with their own page in the constructor, so there is no body
    // to replace.
    if (!m_store || m_section == u"/app/updates" || m_path.startsWith(u"/app/assistant") || m_section == u"/app/custom-dez")
        return;
    if (m_unplaced)
        return; // built when first shown
    const QString key = buildKey();
    if (!always && key == m_builtKey)
        return;
    // Both keys are stored before the build starts, so an unforced call that comes in during it
    // with the same state returns early.
    m_builtKey = key;
    m_builtBar = barKey();

    // The fields outlive every build; they go back to the keeper before the old build goes. The
    // own profile waits in the old build for the new one to take it: each move of a widget shown
    // before styles all of it again.
    QWidget *focused = QApplication::focusWidget();
    // Any field that must survive belongs in this list, because whatever is still inside the old
    // body is deleted with it.
    QList<QWidget *> kept{m_password, m_login, m_name, m_note, m_serverChoice, m_serverPicker};
    if (m_coupon)
        kept << m_coupon;
    if (m_referral)
        kept << m_referral;
    for (QWidget *w : kept)
        w->setParent(m_keep);
    // Hidden now but deleted from the event loop, since the click that led to this build may come
    // from a widget inside the old body and still be running.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    // These point into the old body. followTyping() tests them for null, so clearing them keeps it
    // from reaching a deleted button.
    m_connectButton = nullptr;
    m_requestButton = nullptr;
    m_saveButton = nullptr;
    m_submitAccountButton = nullptr;

    // In its place from the start, so that what it holds takes the page's style once.
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("tools-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool ownPage = ownProfilePage();
    WorkspacePageBack *shellBack = WorkspacePageBack::maybeOf(this);
    DezPageStack *stack = DezPageStack::of(this);
    // The same test as in barKey(); the two have to agree, or showEvent() would miss a change that
    // adds or removes the back button.
    const bool canPop = stack && stack->depth() > 1 && stack->topPage() && stack->topPage()->isAncestorOf(this);
    // An embedded page gets a bar only when the shell offers a way back; a page on its own gets
    // one in any case, if only for the title.
    if (!ownPage && (!m_options.embedded || shellBack)) {
        auto *bar = new QWidget;
        bar->setObjectName(QStringLiteral("tools-app-bar"));
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(8, 6, 16, 6);
        // The way back is the shell's when embedded, else the caller's handler, else a pop of the
        // stack. With none of them the bar has no button.
        std::function<void()> back;
        if (m_options.embedded) {
            // The click can come after the shell object has gone, so the handler holds a guarded
            // pointer; the stack below is held the same way.
            QPointer<WorkspacePageBack> held(shellBack);
            back = [held] {
                if (held)
                    held->back();
            };
        } else if (m_options.onBack) {
            back = m_options.onBack;
        } else if (canPop) {
            QPointer<DezPageStack> held(stack);
            back = [held] {
                if (held)
                    held->pop();
            };
        }
        if (back) {
            auto *button = new QToolButton;
            button->setObjectName(QStringLiteral("tools-back"));
            button->setIcon(glyphIcon(kBackGlyph, 20, QColor::fromRgba(0xFF2864ED), IconFont::material));
            button->setAutoRaise(true);
            button->setToolTip(QStringLiteral("Back"));
            connect(button, &QToolButton::clicked, bar, [back] { back(); });
            row->addWidget(button);
        }
        auto *heading = new DezText(m_title, TextRole::titleLarge);
        heading->setObjectName(QStringLiteral("tools-title"));
        row->addWidget(heading, 1);
        column->addWidget(bar);
        markHasAppBar(body);
    }

    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(24, 16, 24, 0);
    list->setSpacing(0);
    m_list = list;
    // The scroll stands in the page before the section is built into it, so that the section takes
    // the page's style once instead of again when moved in.
    if (!nativeDesktop())
        content->setMaximumWidth(1200);
    auto *scroll = transparentScrollArea(content);
    scroll->setObjectName(QStringLiteral("tools-scroll"));
    // A pull-down refresh reads the page's view again, forced.
    new PullRefresh(scroll, [store = QPointer<DezStore>(m_store), key = viewKey(), path = m_apiPath] { return reload(store, key, path); });
    column->addWidget(new DezBackdrop(scroll), 1);
    if (m_store->preview())
        list->addWidget(new Pill(QStringLiteral("Preview · Sample data"), QColor::fromRgba(0xFF8157C8)), 0, Qt::AlignLeft);
    if (m_notice && m_section != kAutomation) {
        auto *notice = new DezText(*m_notice, TextRole::bodyMedium);
        notice->setObjectName(QStringLiteral("tools-notice"));
        list->addSpacing(12);
        list->addWidget(new GlassCard(notice));
        list->addSpacing(12);
    }
    if (m_busy) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("tools-busy"));
        // An empty range makes Qt show a moving bar without a percentage, as the length of a
        // request is unknown.
        bar->setRange(0, 0);
        bar->setMaximumHeight(3);
        bar->setTextVisible(false);
        list->addWidget(bar);
    }
    auto *resource = new StoreResource(m_store, viewKey());
    QPointer self(this);
    auto *view = new ResourceView(
        resource,
        [self] {
            if (self)
                self->loadView(true);
        },
        content, [self](const QJsonObject &data, QWidget *in) -> QWidget * {
            // The view expects a widget even if the page has gone, so an empty one is returned.
            if (!self)
                return new QWidget;
            // The section's view before the view is told back: the own profile is made in it.
            self->m_view = static_cast<ResourceView *>(in);
            return self->buildSection(data);
        });
    view->setObjectName(QStringLiteral("tools-section"));
    // The view lets go of its resource in its own destructor; the resource goes right after.
    connect(view, &QObject::destroyed, [resource] { delete resource; });
    m_view = view;
    list->addWidget(view);
    list->addSpacing(24);
    list->addStretch(1);
    layout()->addWidget(body);
    m_body = body;
    // The section is built into the page in its place.
    view->refresh();
    // If the new build did not take the own profile, it is still inside the old body and would be
    // deleted with it; the keeper saves it for a later build.
    if (m_ownView && !body->isAncestorOf(m_ownView))
        m_ownView->setParent(m_keep);
    // The old body went at once: the new one is on screen, laid out, before the next paint.
    kitShowPlaced(body);
    // Moving a field to the keeper takes its focus away. It gets it back only if the new section
    // has placed it, as a field left in the keeper is hidden.
    if (focused && kept.contains(focused) && focused->parentWidget() != m_keep)
        focused->setFocus();
    // Comes last because the new buttons exist only now and need their state from the fields that
    // were carried over.
    followTyping();
}

QWidget *NativeTools::buildSection(const QJsonObject &data)
{
    if (m_section == kAutomation)
        return connectionSection(data);
    if (m_section == u"/app/accounts")
        return accountsSection(data);
    if (m_section == u"/app/billing")
        return billingSection(data);
    // Any other path ends at the profile, matching apiPathFor(), which falls back to the account
    // answer.
    return profileSection(data);
}

void NativeTools::openPath(const QString &title, const QString &path)
{
    startDetached(openWorkspace(this, m_store, title, path)); // the router never throws
}

void NativeTools::setupAction(const QString &path)
{
    const QString part = pathComponent(path);
    // An action that points at the section already open does not open a second page of it; for
    // automation it leads to the password field instead.
    if (part == m_section) {
        if (part == kAutomation)
            startDetached(focusPassword(QPointer(this))); // nothing to report: the form may not be offered
        return;
    }
    // Stands for the MT5 section and also for any path not named below.
    QString title = QStringLiteral("MT5 Connection");
    if (part == u"/app/bots")
        title = QStringLiteral("Trade Manager");
    else if (part == u"/app/accounts")
        title = QStringLiteral("Trading Accounts");
    else if (part == u"/app/billing")
        title = QStringLiteral("Plans & Billing");
    openPath(title, path);
}

QCoro::Task<> NativeTools::focusPassword(QPointer<NativeTools> self)
{
    // A field still in the keeper means the current body offers no form. A forced read may bring
    // an answer that does, and the store change then rebuilds the page.
    if (self->m_password->parentWidget() == self->m_keep) {
        auto reading = reload(self->m_store, self->viewKey(), self->m_apiPath);
        co_await std::move(reading);
        if (!self)
            co_return;
        // A timer of zero length lets the event loop turn once, so that pending work is done
        // before the field's place is looked at again.
        QTimer frame;
        frame.setSingleShot(true);
        frame.start(0);
        co_await qCoro(&frame, &QTimer::timeout);
        if (!self)
            co_return;
    }
    if (self->m_password->parentWidget() == self->m_keep)
        co_return; // the form is not offered
    self->m_password->setFocus(Qt::OtherFocusReason);
    if (auto *scroll = self->findChild<QScrollArea *>(QStringLiteral("tools-scroll")); scroll && scroll->widget()) {
        // The field glides to a fifth of the viewport's height from its top.
        QScrollBar *bar = scroll->verticalScrollBar();
        const int fieldTop = self->m_password->mapTo(scroll->widget(), QPoint()).y();
        // With the field at 500 and a viewport 600 high the target is 500 - 120 = 380; a field at
        // 50 would give -70 and is held at 0.
        const int target = std::clamp(fieldTop - int(scroll->viewport()->height() * 0.2), 0, bar->maximum());
        auto *move = new QPropertyAnimation(bar, "value", bar);
        move->setDuration(180);
        move->setEasingCurve(QEasingCurve::OutCubic);
        // No start value is set, so the glide begins wherever the bar stands.
        move->setEndValue(target);
        move->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void NativeTools::signOut()
{
    // A handler from the host replaces the store's own sign-out entirely.
    if (m_options.onSignOut) {
        m_options.onSignOut();
        return;
    }
    QPointer self(this);
    // The failure is said in passing; the page stays as it was.
    startDetached(storeSignOut(m_store, [self](const QString &sentence) {
        if (self)
            self->showSnack(sentence);
    }));
}

void NativeTools::openFromAccount(const QString &path)
{
    // Only these two paths get their titles here; the others go through setupAction(), which also
    // handles the section already open.
    const QString part = pathComponent(path);
    if (part == u"/app/feed")
        openPath(QStringLiteral("Kelvaro Feed"), path);
    else if (part == u"/app/calendar")
        openPath(QStringLiteral("P&L Calendar"), path);
    else
        setupAction(path);
}

QCoro::Task<std::optional<QJsonObject>> NativeTools::action(QString path, QJsonObject body, ActionOptions options)
{
    // The work is done in a static coroutine that holds the page by QPointer, so `this` is not
    // used once the request is under way.
    auto running = run(QPointer(this), std::move(path), std::move(body), std::move(options));
    co_return co_await std::move(running);
}

QCoro::Task<> NativeTools::send(QPointer<NativeTools> self, QString path, QJsonObject body, ActionOptions options)
{
    // For callers that want no answer: the outcome still reaches the page through its notice.
    auto running = run(std::move(self), std::move(path), std::move(body), std::move(options));
    co_await std::move(running);
}

QCoro::Task<std::optional<QJsonObject>> NativeTools::run(QPointer<NativeTools> self, QString path, QJsonObject body,
                                                         ActionOptions options)
{
    // One request at a time per page. A caller gets the same empty result for a request never sent
    // as for a failed one.
    if (!self || self->m_busy)
        co_return std::nullopt;
    // After a registration whose outcome is unknown, a second submission could be a duplicate, so
    // it is held back here as well as at the button.
    if (self->m_options.registration && self->m_submissionUnconfirmed)
        co_return std::nullopt;
    QPointer<DezStore> store = self->m_store;
    if (!store)
        co_return std::nullopt;
    // What the outcome needs of the body is read now; the body itself goes only to the wire.
    const QString kind = body.value(u"action").toString();
    const bool connect = path == kMt5Path && kind == u"connect";
    // These requests can alter the member's own record, which is then fetched again after the
    // views.
    const bool rereadsMember = path == kAccountPath || (path == kMt5Path && (kind == u"change_server" || kind == u"retry_login"));
    // The sample workspace never sends: the password is wiped, the notice explains, and the forced
    // build shows it.
    if (store->preview()) {
        self->m_password->clear();
        self->m_notice = kPreviewOnly;
        self->rebuild(true);
        co_return std::nullopt;
    }
    // Set before the rebuild, so that the new body shows the progress bar and its buttons start
    // disabled.
    self->m_busy = true;
    self->m_notice.reset();
    if (connect) {
        self->m_connectSent = true;
        // Load time of the answer held at the send, the mark by which a later answer can be told
        // to be newer; a null time stands for no answer yet.
        self->m_connectSnapshot = store->resource(self->viewKey())->loadedAt().value_or(QDateTime());
    }
    self->rebuild(true);
    // Taken now because the page may be deleted at any wait below, while the reloads go on with
    // the store alone.
    const bool registration = self->m_options.registration;
    const QString key = self->viewKey();
    const QString api = self->m_apiPath;
    std::exception_ptr failure;
    std::optional<QJsonObject> result;
    try {
        // A patch takes precedence over numberTokens; only the general request() call can carry
        // those tokens.
        auto sending = options.patch          ? store->api()->patch(path, std::move(body))
                       : options.numberTokens ? store->api()->request(QStringLiteral("POST"), path,
                                                                      DezRequestOptions{std::move(body), {}, {}, options.numberTokens})
                                              : store->api()->post(path, std::move(body));
        body = QJsonObject(); // nothing of the request is kept past its send
        QJsonObject answer = co_await std::move(sending);
        if (self) {
            // The server's own message comes first. Without one, {"pending": true} gives the
            // "Requested" sentence and anything else "Saved".
            self->m_notice = textValue(answer.value(u"message"),
                                       answer.value(u"pending") == QJsonValue(true)
                                           ? QStringLiteral("Requested. Dez is checking the provider.")
                                           : QStringLiteral("Saved to your Dez."));
        }
        if (options.onAccepted) {
            // The handler runs only if the page still exists and still shows the store the request
            // was sent with; otherwise the caller gets no result. Its reload is not waited for, so
            // the caller has the answer sooner.
            if (self && store && self->m_store == store) {
                auto accepted = options.onAccepted(answer);
                co_await std::move(accepted);
                if (store)
                    startDetached(store->load(key, api, forced())); // a failed read lives in the resource
                result = answer;
            }
        } else {
            // The new member is laid over the held answer at once, key by key, so keys the reply
            // does not mention stay until the reload replaces the whole.
            if (registration && path == kAccountPath && answer.value(u"member").isObject() && store) {
                const auto &held = store->resource(key)->data();
                QJsonObject merged = held ? *held : QJsonObject();
                for (auto it = answer.begin(); it != answer.end(); ++it)
                    merged.insert(it.key(), it.value());
                store->updateResource(key, merged);
            }
            if (store) {
                // Each reload is awaited and checked inside the same try block, so a failed one
                // ends up in the handler below like a failed request and replaces the "saved"
                // notice.
                auto reading = store->load(key, api, forced());
                co_await std::move(reading);
                throwIfReloadFailed(store, key);
            }
            if (!registration && store) {
                auto billing = store->load(kBilling, kBillingPath, forced());
                co_await std::move(billing);
                throwIfReloadFailed(store, kBilling);
                if (store) {
                    auto slots = store->load(kSlots, kSlotsPath, forced());
                    co_await std::move(slots);
                    throwIfReloadFailed(store, kSlots);
                }
            }
            // Part of buildKey(), so a completed request counts as a change even when the answers
            // read the same.
            if (self)
                ++self->m_generation;
            if (!registration && rereadsMember && store) {
                // Read straight from the API rather than through a view, because the store's
                // member record is set from it; billing is then read once more under the new
                // record.
                auto account = store->api()->get(kAccountPath);
                const QJsonObject fresh = co_await std::move(account);
                if (store) {
                    store->setMemberRecord(object(fresh.value(u"member")));
                    auto billing = store->load(kBilling, kBillingPath, forced());
                    co_await std::move(billing);
                    throwIfReloadFailed(store, kBilling);
                }
            }
            result = answer;
        }
    } catch (...) {
        // C++ does not allow co_await inside a handler, so the failure is kept and dealt with
        // after the block, where the session can be cleared.
        failure = std::current_exception();
    }
    if (failure) {
        // A 401 means the session no longer holds, so the device drops it, whether or not the page
        // is still there.
        if (statusIn(failure, {401}) && store) {
            auto clearing = store->clearSession();
            try {
                co_await std::move(clearing);
            } catch (const std::exception &) {
                // The session is gone on this device either way; the page shows the request's failure.
            }
        }
        if (self) {
            self->m_notice = sentenceOf(failure);
            // A purchase's failure is also said where the member looks.
            if (options.onAccepted && store && self->m_store == store)
                self->showSnack(*self->m_notice);
            // The listed statuses are plain refusals, after which trying again is fine. Anything
            // else, a 500 or a lost connection for instance, may have come after the server took
            // the submission, so further ones are locked and the notice says to check first.
            if (registration && path == kAccountPath && !statusIn(failure, {400, 401, 403, 409, 422})) {
                self->m_submissionUnconfirmed = true;
                self->m_notice = kUnconfirmed;
            }
            // A refused connect takes back the sent mark, which lets the form open again. Other
            // failures keep it, since the request may have arrived; the form then waits for a
            // newer answer.
            if (connect && statusIn(failure, {400, 401, 402, 403, 422}, true))
                self->m_connectSent = false;
        }
    }
    if (!self)
        co_return std::nullopt;
    // Wiped on success and failure alike, so a password has to be typed anew for every attempt.
    self->m_password->clear();
    // Must be cleared before the rebuild, or the new body would show the progress bar and keep its
    // buttons off.
    self->m_busy = false;
    self->rebuild(true);
    co_return result;
}

} // namespace dez

#include "moc_native_tools.cpp"
