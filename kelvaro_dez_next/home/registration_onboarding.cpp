/*
 * Shows the registration journey and, when asked, the registration form in front of it, while it
 * keeps checking a pending request for a new status. check() loads the account answer, a changed
 * status reaches storeChanged() through the store's signal, and rebuild() redraws the journey;
 * schedule() then sets the next check. The page shares its store with the gate, and setStore()
 * moves both page and form to a newer one. m_checking lets one read run at a time.
 */
#include "kelvaro_dez_next/home/registration_onboarding.h"

#include "kelvaro_dez_next/raduvide/raduvide_store.h"
#include "kelvaro_dez_next/signin/window_lifecycle.h"
#include "kelvaro_dez_next/tools/native_tools.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/shell/onboarding_journey.h"
#include "kelvaro_workspace/ui/shell/onboarding_journey_data.h"

#include <QStackedLayout>

#include <cmath>

namespace dez {

namespace {
const QString kAccountKey = QStringLiteral("tools:/api/account");
}

RegistrationOnboarding::RegistrationOnboarding(std::shared_ptr<RaduvideStore> store, QString name, bool busy,
                                               std::function<void()> onSignOut, QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_name(std::move(name))
    , m_busy(busy)
    , m_onSignOut(std::move(onSignOut))
    , m_stack(new QStackedLayout(this))
    , m_lifecycle(new WindowLifecycle(this))
{
    setObjectName(QStringLiteral("registration-onboarding"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { startDetached(check(QPointer(this))); });
    m_status = readStatus();
    m_storeConnection = connect(m_store.get(), &DezStore::changed, this, &RegistrationOnboarding::storeChanged);
    connect(m_lifecycle, &WindowLifecycle::changed, this,
            [this](AppLifecycleState state) { setResumed(state == AppLifecycleState::resumed); });
    rebuild();
    setEnabled(!m_busy);
    schedule();
}

RegistrationOnboarding::~RegistrationOnboarding()
{
    // The window's lifecycle changes as the window goes; the page no longer hears it by then.
    QObject::disconnect(m_lifecycle, nullptr, this, nullptr);
    m_timer.stop();
}

// Attempts 0 to 9 wait 6 seconds, 10 to 19 wait 30, later ones 60. From a fresh count that is
// about one minute of quick checks, then five minutes of slower ones, not counting the reads.
int RegistrationOnboarding::checkDelayMs(int attempts)
{
    if (attempts < 10)
        return 6000;
    if (attempts < 20)
        return 30000;
    return 60000;
}

// A number is turned into text, 2 into "2"; a missing status or one of another type gives an empty
// string, which storeChanged() treats as no status yet.
QString RegistrationOnboarding::readStatus() const
{
    const auto resource = m_store->resource(kAccountKey);
    const QJsonObject member = object(resource->data().value_or(QJsonObject()).value(QStringLiteral("member")));
    const QJsonValue status = member.value(QStringLiteral("status"));
    if (status.isDouble())
        return std::isfinite(status.toDouble()) ? QString::number(status.toDouble()) : QString();
    return status.isString() ? status.toString() : QString();
}

void RegistrationOnboarding::setBusy(bool busy)
{
    m_busy = busy;
    setEnabled(!busy);
}

void RegistrationOnboarding::setStore(std::shared_ptr<RaduvideStore> store)
{
    if (!store || store == m_store)
        return;
    disconnect(m_storeConnection);
    m_store = std::move(store);
    m_storeConnection = connect(m_store.get(), &DezStore::changed, this, &RegistrationOnboarding::storeChanged);
    // The form was given a plain pointer, so it must move as well, before the gate disposes the
    // old store.
    if (auto *form = qobject_cast<NativeTools *>(m_form.data()))
        form->setStore(m_store.get());
    // The new store's answer counts as a change of the old one's.
    storeChanged();
    // storeChanged() returns early on an equal status, yet the name or review may differ in the
    // new store.
    rebuild();
}

void RegistrationOnboarding::schedule()
{
    m_timer.stop();
    if (m_status == QStringLiteral("pending") && m_resumed)
        m_timer.start(checkDelayMs(m_attempts));
}

// Coming back checks at once instead of waiting out the delay. On leaving, a read under way still
// ends, but schedule() sets no timer while m_resumed is false.
void RegistrationOnboarding::setResumed(bool resumed)
{
    m_resumed = resumed;
    m_timer.stop();
    if (resumed && m_status == QStringLiteral("pending"))
        startDetached(check(QPointer(this)));
}

void RegistrationOnboarding::checkNow()
{
    if (m_checking)
        return;
    // After 14 attempts the wait was 30 seconds; from zero, this check makes the count 1 and the
    // next wait is 6 seconds again.
    m_attempts = 0;
    startDetached(check(QPointer(this)));
}

QCoro::Task<> RegistrationOnboarding::check(QPointer<RegistrationOnboarding> self)
{
    if (!self || self->m_checking)
        co_return;
    self->m_checking = true;
    self->m_timer.stop();
    self->rebuild();
    // Own reference: setStore() may replace m_store during the wait, and the load needs its store
    // until it ends.
    std::shared_ptr<RaduvideStore> store = self->m_store;
    try {
        DezLoadOptions options;
        options.force = true;
        co_await store->load(kAccountKey, QStringLiteral("/api/account"), options);
        const auto resource = store->resource(kAccountKey);
        if (self && resource->data() && self->m_store == store) {
            store->setMemberRecord(object(resource->data()->value(QStringLiteral("member"))));
            store->updateResource(QStringLiteral("account"), *resource->data());
        }
    } catch (const std::exception &) {
        // Counted like a read that worked; the store keeps the failure in its resource and the
        // journey goes on showing the last answer.
    }
    if (!self)
        co_return;
    // Raised before schedule(), so the delay fits the new count: the tenth check makes it 10 and
    // the next wait 30 seconds.
    ++self->m_attempts;
    self->m_checking = false;
    self->rebuild();
    self->schedule();
}

void RegistrationOnboarding::storeChanged()
{
    const QString status = readStatus();
    if (status == m_status)
        return;
    const bool fromNothing = m_status.isEmpty() || m_status == QStringLiteral("rejected");
    m_status = status;
    m_attempts = 0;
    schedule();
    rebuild();
    // Rejected to pending closes the form, as does approval; pending to rejected leaves it open.
    if (m_form && (status == QStringLiteral("approved") || (status == QStringLiteral("pending") && fromNothing))) {
        // Closed from the event loop, since the store may signal while the form's own code is
        // running; by then the form may be gone, hence the second test.
        QTimer::singleShot(0, this, [this] {
            if (m_form)
                closeForm();
        });
    }
}

void RegistrationOnboarding::rebuild()
{
    const auto resource = m_store->resource(kAccountKey);
    const QJsonObject member = object(resource->data().value_or(QJsonObject()).value(QStringLiteral("member")));
    const QString memberName = member.value(QStringLiteral("name")).toString();
    QPointer self(this);
    std::function<void()> checkAction;
    if (!m_checking)
        checkAction = [self] {
            if (self)
                self->checkNow();
        };
    const QJsonObject answer = resource->data().value_or(QJsonObject());
    OnboardingJourneyData data = registrationJourney(
        member, memberName.isEmpty() ? m_name : memberName, checkAction,
        [self] {
            if (self)
                self->openForm();
        },
        object(answer.value(QStringLiteral("review"))));
    // No extra tiles, no fund link and no help on this journey; the sign-out is the gate's.
    if (m_journey) {
        m_journey->setJourney(std::move(data), {}, {}, {}, m_onSignOut);
    } else {
        m_journey = new OnboardingJourney(std::move(data), {}, {}, {}, m_onSignOut);
        m_stack->insertWidget(0, m_journey);
    }
    QWidget *journey = m_journey;
    // rebuild() also runs on timed checks, so an open form must stay in front.
    m_stack->setCurrentWidget(m_form ? m_form.data() : journey);
}

void RegistrationOnboarding::openForm()
{
    if (m_form)
        return;
    QPointer self(this);
    NativeTools::Options options;
    options.registration = true;
    options.onSignOut = m_onSignOut;
    options.onBack = [self] {
        if (self)
            self->closeForm();
    };
    m_form = new NativeTools(m_store.get(), QStringLiteral("Registration & referral"), QStringLiteral("/app/account"),
                             std::move(options));
    m_stack->addWidget(m_form);
    m_stack->setCurrentWidget(m_form);
}

void RegistrationOnboarding::closeForm()
{
    if (!m_form)
        return;
    m_stack->removeWidget(m_form);
    // closeForm() can be called from the form's own back callback, so the deletion waits; clearing
    // m_form at once lets openForm() build a new one.
    m_form->deleteLater();
    m_form = nullptr;
    if (m_journey)
        m_stack->setCurrentWidget(m_journey);
}

} // namespace dez

#include "moc_registration_onboarding.cpp"
