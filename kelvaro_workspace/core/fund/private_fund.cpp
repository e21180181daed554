/*
 * Keeps the private fund page in step with the server and signals changed() when what it shows may
 * differ. Reads are numbered by m_fetchCount, and read() applies an answer only if no later read
 * has started. act() posts one action at a time under m_busy and then loads the view again;
 * sendScreenshot() chains pickPrepared() into act(). The object can go away while a coroutine
 * waits, so each one holds a QPointer to it and checks that before touching members again.
 */
#include "kelvaro_workspace/core/fund/private_fund.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QJsonDocument>

namespace dez {

const QString PrivateFundState::kPath = QStringLiteral("/api/fund");
const QString PrivateFundState::kUnreadable = QStringLiteral("Dez could not load the private fund. Please try again.");
const QString PrivateFundState::kActionFailed = QStringLiteral("Dez could not complete this fund action. Please try again.");

namespace {

// Both money actions use this one scope for their request ids.
const QString kFundScope = QStringLiteral("fund");

bool moneyAction(const QString &action)
{
    return action == u"deposit" || action == u"take-out";
}

// What makes two sends of a money action the same request: everything but the picture, which a
// member may choose again for the same transfer.
QByteArray fundSameness(QJsonObject body)
{
    body.remove(QStringLiteral("picture"));
    body.remove(QStringLiteral("requestId"));
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

// Called after each successful read: with takeOut open and a state of "ended" the answer is false,
// and the page returns to main.
bool fundStepStays(FundStep step, const QString &state)
{
    switch (step) {
    case FundStep::main:
        return true;
    case FundStep::apply:
        return state == u"locked" || state == u"ended";
    case FundStep::addMoney:
    case FundStep::addPayment:
    case FundStep::takeOut:
        return state == u"active";
    case FundStep::bank:
        return state == u"deposit" || state == u"active";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new step is not handled.
    return false;
}

PrivateFundState::PrivateFundState(DezStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    if (!offered())
        return;
    // The first build shows the loading screen; nobody is told.
    m_loading = true;
    startRead();
}

// Asked anew before each load, action and picture read, because the store is held weakly and its
// session may have changed.
bool PrivateFundState::offered() const
{
    return m_store && m_store->signedIn() && !m_store->preview() && m_store->api();
}

DezStore *PrivateFundState::store() const
{
    return m_store;
}

void PrivateFundState::setAddCents(qint64 cents)
{
    m_addCents = cents;
}

void PrivateFundState::startRead()
{
    ++m_fetchCount;
    // A read reports its own end on the state.
    startDetached(read(QPointer(this), m_fetchCount));
}

QCoro::Task<> PrivateFundState::load()
{
    if (!offered())
        co_return;
    const QPointer self(this);
    // A higher number outdates any read under way: if read 3 is still waiting when read 4 starts,
    // the answer to 3 is dropped even when it arrives last.
    const int number = ++m_fetchCount;
    m_loading = true;
    m_loadError.reset();
    Q_EMIT changed();
    // read() is static and gets the guarded pointer and the number as locals, so no member is used
    // after the signal, whose receivers may have deleted this object.
    co_await read(self, number);
}

QCoro::Task<> PrivateFundState::read(QPointer<PrivateFundState> self, int number)
{
    std::optional<FundView> view;
    QString sentence;
    QPointer<DezApi> api = self && self->m_store ? self->m_store->api() : nullptr;
    if (api) {
        try {
            auto reading = api->get(kPath);
            const QJsonObject answer = co_await std::move(reading);
            view = FundView::from(answer);
        } catch (const DezApiError &error) {
            sentence = error.sentence();
        } catch (const std::exception &) {
            // Any other failure shows the page's own sentence.
        }
    }
    // Checked before anything is written. An outdated read also leaves m_loading set, since the
    // newer one will clear it.
    if (!self || number != self->m_fetchCount)
        co_return; // a newer read decides
    // Forgetting the failed pictures lets the next picture() call for them start a new read. This
    // happens even when the view itself could not be read.
    for (const QString &id : std::as_const(self->m_failedPictures))
        self->m_pictures.remove(id);
    self->m_failedPictures.clear();
    if (view && self->m_store)
        self->m_store->noteFundState(view->state);
    // Checked again in case the call into the store led to the end of this object.
    if (!self)
        co_return;
    self->m_loading = false;
    // A failed read leaves the previous view in place and adds only the error.
    if (!view) {
        self->m_loadError = sentence.isEmpty() ? kUnreadable : sentence;
    } else {
        self->m_view = std::move(view);
        if (!fundStepStays(self->m_step, self->m_view->state))
            self->m_step = FundStep::main;
    }
    Q_EMIT self->changed();
}

QCoro::Task<std::optional<QJsonObject>> PrivateFundState::act(QJsonObject body, std::optional<FundStep> then)
{
    // A refused start is silent: no signal and no error text, just none.
    if (m_busy || !offered())
        co_return std::nullopt;
    const QPointer self(this);
    const QPointer<DezApi> api = m_store->api();
    // Set before the first suspension, so a second call made during the wait is turned away.
    m_busy = true;
    m_actionError.reset();
    Q_EMIT changed();
    const QString action = body.value(u"action").toString();
    if (moneyAction(action))
        body.insert(QStringLiteral("requestId"), m_requestIds.idFor(kFundScope, fundSameness(body)));

    std::optional<QJsonObject> answer;
    std::optional<DezApiError> refused;
    std::optional<QString> failed;
    try {
        auto posting = api->post(kPath, body);
        answer = co_await std::move(posting);
    } catch (const DezApiError &error) {
        refused = error;
    } catch (const Failure &failure) {
        failed = failure.sentence();
    } catch (const std::exception &) {
        failed = kActionFailed;
    }
    // The caller still gets the answer when the page has gone, but no member is updated.
    if (!self)
        co_return answer;
    // Any answer settles the request; only a send that got none is sent again with the same id.
    if (moneyAction(action) && !(refused && refused->status() == 0))
        self->m_requestIds.forget(kFundScope);
    if (answer) {
        // Set before the reload, so that read() can still send the page back to main if the new
        // state does not allow this step. m_busy stays set until the fresh view is in.
        if (then)
            self->m_step = *then;
        co_await self->load();
    } else if (refused) {
        self->m_actionError = refused->sentence();
        Q_EMIT self->changed();
        // After a conflict, or when no answer came, the server's state may differ from the view on
        // show. load() clears only the load error, so the action's message stays visible.
        if (self && (refused->status() == 409 || refused->status() == 0))
            co_await self->load();
    } else if (failed) {
        self->m_actionError = failed->isEmpty() ? kActionFailed : *failed;
        Q_EMIT self->changed();
    }
    // The object may have gone during the awaited reload or the signals.
    if (self) {
        self->m_busy = false;
        Q_EMIT self->changed();
    }
    co_return answer;
}

// Does not check whether the fund state allows the step; the next successful read does that.
void PrivateFundState::go(FundStep step)
{
    m_step = step;
    m_actionError.reset();
    Q_EMIT changed();
}

void PrivateFundState::openBank(FundStep after)
{
    // Stored before go(), whose signal may make a screen read bankReturn() at once.
    m_bankReturn = after;
    go(FundStep::bank);
}

FundPictureRead PrivateFundState::picture(const QString &id)
{
    const auto known = m_pictures.constFind(id);
    if (known != m_pictures.constEnd())
        return *known;
    // The running read is stored, not just its result, so a second request for the same id joins
    // it instead of asking the server again. When the page is not offered the API is null and the
    // read ends as failed.
    FundPictureRead read = FundPictureRead::start(readPicture(QPointer(this), offered() ? m_store->api() : nullptr, id));
    m_pictures.insert(id, read);
    return read;
}

QCoro::Task<std::optional<FundStoredPicture>> PrivateFundState::readPicture(QPointer<PrivateFundState> self,
                                                                            QPointer<DezApi> api, QString id)
{
    std::optional<FundStoredPicture> picture;
    if (api && !id.isEmpty()) {
        try {
            auto reading = api->get(kPath, DezQuery{{QStringLiteral("view"), QStringLiteral("picture")},
                                                    {QStringLiteral("id"), id}});
            const QJsonObject answer = co_await std::move(reading);
            const QString data = answer.value(u"data").toString();
            if (!data.isEmpty()) {
                // By default Qt skips invalid base64 characters; this option makes damaged data
                // fail instead of giving altered bytes.
                auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (decoded && !decoded.decoded.isEmpty()) {
                    // Whatever is not declared as PNG is labelled JPEG.
                    const bool png = answer.value(u"mime").toString() == u"image/png";
                    picture = FundStoredPicture{decoded.decoded, png ? QStringLiteral("image/png") : QStringLiteral("image/jpeg")};
                }
            }
        } catch (const std::exception &) {
            // A picture that cannot be read shows as broken until the next read of the view.
        }
    }
    // The empty result stays in m_pictures as well, so repeated calls do not hit the server until
    // read() clears both entries.
    if (!picture && self)
        self->m_failedPictures.insert(id);
    co_return picture;
}

// Runs in two phases: m_picking is set while the member chooses, m_busy while the chosen bytes are
// prepared. Each is cleared before the result is returned.
QCoro::Task<std::optional<FundPicture>> PrivateFundState::pickPrepared()
{
    if (m_busy || m_picking)
        co_return std::nullopt;
    const QPointer self(this);
    m_picking = true;
    m_actionError.reset();
    Q_EMIT changed();
    std::optional<QByteArray> bytes;
    // A missing picker is reported like a file that could not be opened.
    bool unopened = !m_picker;
    if (m_picker) {
        try {
            auto picking = m_picker();
            bytes = co_await std::move(picking);
        } catch (const std::exception &) {
            unopened = true;
        }
    }
    if (!self)
        co_return std::nullopt;
    m_picking = false;
    if (unopened)
        m_actionError = QStringLiteral("The picture could not be opened. Choose another one.");
    // A cancelled choice ends here too, with no bytes and no error text.
    if (unopened || !bytes) {
        Q_EMIT changed();
        co_return std::nullopt;
    }
    m_busy = true;
    Q_EMIT changed();
    std::optional<FundPicture> prepared;
    try {
        auto preparing = prepareFundPicture(std::move(*bytes));
        prepared = co_await std::move(preparing);
    } catch (const FormatError &) {
        if (self)
            m_actionError = QStringLiteral("This file is not a picture. Choose a PNG or JPEG picture.");
    } catch (const std::exception &) {
        if (self)
            m_actionError = QStringLiteral("The picture could not be made ready. Choose another one.");
    }
    if (!self)
        co_return std::nullopt;
    // Must be cleared before returning, because sendScreenshot() goes on to act(), which does
    // nothing while m_busy is set.
    m_busy = false;
    Q_EMIT changed();
    co_return prepared;
}

QCoro::Task<> PrivateFundState::sendScreenshot(qint64 amountCents, QString kind)
{
    // The first deposit is the server's planned amount: one the fund's rules do not take is not
    // reported.
    if (kind == u"first" && (!m_view || !m_view->rules.allows(amountCents))) {
        m_actionError = kUnreadable;
        Q_EMIT changed();
        co_return;
    }
    const QPointer self(this);
    auto picking = pickPrepared();
    const std::optional<FundPicture> picture = co_await std::move(picking);
    // If there was a reason for the missing picture, pickPrepared() has already put it in
    // m_actionError.
    if (!picture || !self)
        co_return;
    // JSON numbers are doubles, which hold whole cents exactly up to 2^53, well above the
    // 9999999999999 that fundCentsOf() can return at most.
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("deposit")},
                     {QStringLiteral("kind"), kind},
                     {QStringLiteral("amountCents"), double(amountCents)},
                     {QStringLiteral("picture"), picture->base64()}};
    if (kind == u"add")
        body.insert(QStringLiteral("restart"), true);
    // The move to main happens only on success; after a failure the step stays open for another
    // try.
    auto acting = act(body, FundStep::main);
    co_await std::move(acting);
}

} // namespace dez
