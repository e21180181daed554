/*
 * Builds a hosted store in layers, the session gate, the API over it and the store over that, then
 * makes a first load that must confirm the member or the account before the store is handed out.
 * The read of the saved views is set up before billing is asked, but its result is restored only
 * after billing has listed the account. A failure in attaching or checking disposes the store and
 * reaches the caller as the same exception.
 */
#include "kelvaro_dez_next/raduvide/raduvide_store_factory.h"

#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_dez_next/raduvide/preview_trading_vault.h"
#include "kelvaro_dez_next/raduvide/raduvide_session_client.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/saved_read_views.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/base/dez_assets.h"

#include <QFile>
#include <QJsonArray>
#include <QStringList>

namespace dez {

namespace {
const QString kRefreshAccess = QStringLiteral("Refresh the selected account’s workspace access.");
const QString kReopenAccount = QStringLiteral("Reopen your signed-in account.");

struct MobileConfig {
    QJsonObject settings;
    JsonKeyOrder order; // settings pages list their fields as the file wrote them
};

// An unreadable or broken file gives an empty object: the presentation then keeps its defaults.
MobileConfig readMobileConfig()
{
    QFile file(dezAssetPath(QStringLiteral("assets/mobile-config.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The same bytes are read twice, once for the settings and once for the key order, because
    // QJsonObject sorts its keys and so loses the order of the file.
    const QByteArray text = file.readAll();
    return MobileConfig{object(api::decodeJson(text).value_or(QJsonValue())), JsonKeyOrder::read(text)};
}

// The views object is held by the task, so a store dropped meanwhile cannot free it mid-read.
QCoro::Task<SavedReadViewSet> readSavedViews(std::shared_ptr<SavedReadViews> views, QString owner, QString account)
{
    auto reading = views->read(std::move(owner), std::move(account));
    SavedReadViewSet set = co_await std::move(reading);
    co_return set;
}

QCoro::Task<> retainSavedViews(std::shared_ptr<SavedReadViews> views, QString owner, QStringList accountIds)
{
    auto retaining = views->retain(std::move(owner), std::move(accountIds));
    co_await std::move(retaining);
}

// All three fields must match within one row. The login goes through textValue, so a numeric
// 5100123 matches the text "5100123". The id and server are compared as JSON values, so there a
// number never equals a string.
bool listsAccount(const QJsonObject &billing, const DezAccount &account)
{
    for (const QJsonObject &row : objects(billing.value(QStringLiteral("accounts")))) {
        if (row.value(QStringLiteral("id")) == QJsonValue(account.id)
            && textValue(row.value(QStringLiteral("login")), QString()) == account.login
            && row.value(QStringLiteral("server")) == QJsonValue(account.server))
            return true;
    }
    return false;
}

// Ids become text, so a numeric id 42 gives "42", the form in which the saved views name their
// accounts.
QStringList billingAccountIds(const QJsonObject &billing)
{
    QStringList ids;
    for (const QJsonObject &row : objects(billing.value(QStringLiteral("accounts"))))
        ids.append(textValue(row.value(QStringLiteral("id")), QString()));
    return ids;
}

// The order of the steps is the rule here: the resource's error, then missing data, then the
// account listing are tested before any saved view is restored or tidied. A refused account
// therefore neither shows nor loses saved copies. Without an account the listing test is skipped,
// yet the tidying still runs.
QCoro::Task<> checkBilling(std::shared_ptr<RaduvideStore> store, std::optional<DezAccount> account,
                           std::shared_ptr<SavedReadViews> savedViews, SharedTask<SavedReadViewSet> savedRead,
                           QString owner)
{
    auto loading = store->load(QStringLiteral("billing"), QStringLiteral("/api/billing"));
    co_await std::move(loading);
    const std::shared_ptr<Resource> billing = store->resource(QStringLiteral("billing"));
    // A failed load is kept in the resource, so it has to be turned into an exception here.
    // Otherwise the factory would go on with a store that has no billing.
    if (billing->error())
        throw DezApiError(*billing->error());
    // Only a dropped answer leaves no data; without it nothing says which accounts to keep.
    if (!billing->data())
        throw DezApiError(DezStore::kNotLoaded);
    const QJsonObject answer = *billing->data();
    if (account && !listsAccount(answer, *account))
        throw DezApiError(kRefreshAccess, 409);

    // Valid only when the factory started the read, which takes both saved views and an account.
    // Waiting for it here means the store is given out with its saved copies already in place.
    if (savedRead.isValid()) {
        auto waiting = savedRead.wait();
        const SavedReadViewSet set = co_await std::move(waiting);
        store->restoreSavedReadViews(set);
    }
    if (savedViews) {
        // Tidying the disk copies must not hold up the workspace; a failure there leaves old files.
        startDetached(retainSavedViews(savedViews, owner, billingAccountIds(answer)));
    }
}

QCoro::Task<> checkEnrollment(std::shared_ptr<RaduvideStore> store, QString memberId)
{
    const QString key = QStringLiteral("tools:/api/account");
    auto loading = store->load(key, QStringLiteral("/api/account"));
    co_await std::move(loading);
    const std::shared_ptr<Resource> account = store->resource(key);
    if (account->error())
        throw DezApiError(*account->error());
    if (!account->data())
        throw DezApiError(kReopenAccount, 409);
    const QJsonObject answer = *account->data();
    const QJsonObject member = object(answer.value(QStringLiteral("member")));
    // An absent or empty member passes, so {"membership": "none"} is accepted. A member that has
    // fields must carry this very id: "member_02" is refused for "member_01", and so is a member
    // without an id, since an undefined value equals no string.
    if (!member.isEmpty() && member.value(QStringLiteral("id")) != QJsonValue(memberId))
        throw DezApiError(kReopenAccount, 409);
    // Published under the "account" key as well, but only after the member check, so a refused
    // answer is not put there.
    store->updateResource(QStringLiteral("account"), answer);
}
} // namespace

// The parameters are taken by value because the coroutine suspends, and the caller's own objects
// may be gone when it resumes.
QCoro::Task<std::shared_ptr<RaduvideStore>> createRaduvideStore(std::optional<DezAccount> account,
                                                                std::function<bool()> actionAllowed,
                                                                AccountHook accountHook, AuthSession session,
                                                                RaduvideStoreOptions options)
{
    // Stays null for an enrolment store. The later steps test this pointer to leave out reading,
    // restoring and tidying saved copies.
    std::shared_ptr<SavedReadViews> savedViews;
    if (!options.enrollmentOnly) {
        SavedReadViews::Directory directory;
        if (!options.supportFolder.isEmpty())
            directory = [folder = options.supportFolder] { return folder; };
        savedViews = std::make_shared<SavedReadViews>(std::move(directory), SavedReadViews::Clock());
    }

    // Null when no prefetcher was given or when it has been destroyed since, as a QPointer clears
    // itself. The gate is then built with no inner client.
    std::shared_ptr<HttpClient> inner;
    if (options.earlyReads)
        inner = options.earlyReads->lend();

    RaduvideSessionOptions gateOptions;
    gateOptions.enrollmentOnly = options.enrollmentOnly;
    gateOptions.isSessionCurrent = options.isSessionCurrent;
    auto gate = std::make_shared<RaduvideSessionClient>(account, std::move(inner), actionAllowed, session,
                                                        std::move(gateOptions));

    DezApiOptions apiOptions;
    apiOptions.tradingVault = std::make_shared<PreviewTradingVault>(
        account ? std::optional<QString>(account->id) : std::nullopt, options.secureStore);
    // An empty callable is not wrapped, because the wrapper would look set and throw
    // std::bad_function_call once it was called.
    if (actionAllowed)
        apiOptions.actionAllowed = [actionAllowed]() -> std::optional<bool> { return actionAllowed(); };
    auto api = std::make_unique<DezApi>(gate, std::make_shared<SessionLease>(), std::move(apiOptions));
    // The attach step below reads the session back from the API, so it must be in place by then.
    api->setSession(std::make_shared<const DezSession>(
        DezSession{session.credential.name, session.credential.value, session.expires}));

    std::shared_ptr<DevicePreferences> preferences = options.devicePreferences;
    if (!preferences)
        preferences = std::make_shared<SecureDevicePreferences>(options.secureStore);
    DezStoreOptions storeOptions;
    storeOptions.savedViews = savedViews;
    storeOptions.outcomeLocks = options.outcomeLocks;
    // The live account views' positions become the trade sounds.
    storeOptions.hearPositions = [](const QString &source, const QString &accountId, const QList<QJsonObject> &positions) {
        QJsonArray list;
        for (const QJsonObject &position : positions)
            list.append(position);
        hearPositions(source, accountId, list);
    };
    auto store = std::make_shared<RaduvideStore>(std::move(api), std::move(preferences), std::move(storeOptions),
                                                 std::move(accountHook), std::move(options.onEndSession));

    // Carries the exception out of the handler, so that dispose runs after the catch block has
    // ended and the rethrow keeps the exception's type.
    std::exception_ptr failure;
    try {
        const QString memberId = session.identity.id;
        const QString accountId = account ? account->id : QString();

        SharedTask<SavedReadViewSet> savedRead;
        if (savedViews && account)
            savedRead = SharedTask<SavedReadViewSet>::start(readSavedViews(savedViews, memberId, accountId));

        const QJsonObject member{{QStringLiteral("id"), memberId},
                                 {QStringLiteral("email"), session.identity.email},
                                 {QStringLiteral("name"), session.identity.name}};
        MobileConfig config = readMobileConfig();
        store->setPresentationOrder(std::move(config.order));
        // The member and account are attached before the first load, so the checks run on a store
        // that already has its identity. A store without an account gets an empty account id.
        auto attaching = store->attachPresentationSession(std::move(config.settings), member, accountId, store->api()->session());
        co_await std::move(attaching);

        if (!options.enrollmentOnly) {
            auto checking = checkBilling(store, account, savedViews, savedRead, memberId);
            co_await std::move(checking);
        } else {
            auto checking = checkEnrollment(store, memberId);
            co_await std::move(checking);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        store->dispose();
        std::rethrow_exception(failure);
    }
    co_return store;
}

} // namespace dez
