#include "kelvaro_dez_next/raduvide/preview_trading_vault.h"

#include "kelvaro_dez_next/auth/secure_session_vault.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "platform/secure_store.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace dez {

namespace {

// The server client says the same when it cannot read the entry.
const QString kUnreadable =
    QStringLiteral("Dez cannot read the saved broker request. Restore secure storage access before another order.");

// Every vault of the process shares the one entry, so they share one chain too.
WriteChain &queue()
{
    static WriteChain chain;
    return chain;
}

// A text that is not JSON fails; a JSON value that is not an object holds no records. Read by the
// strict decoder, which keeps an account id that begins with U+FEFF as Qt wrote it.
QJsonObject records(const QString &text)
{
    const std::optional<QJsonValue> value = api::decodeJson(text.toUtf8());
    if (!value)
        throw FormatError(kUnreadable);
    return value->isObject() ? value->toObject() : QJsonObject();
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

PreviewTradingVault::PreviewTradingVault(std::optional<QString> accountId, std::shared_ptr<SecureStore> store)
    : m_accountId(std::move(accountId))
    , m_store(store ? std::move(store) : std::make_shared<KeychainSecureStore>())
{
}

QCoro::Task<std::optional<QString>> PreviewTradingVault::read()
{
    std::shared_ptr<SecureStore> store = m_store;
    const std::optional<QString> accountId = m_accountId;
    std::function<QCoro::Task<std::optional<QString>>()> step = [store, accountId] { return readNow(store, accountId); };
    auto reading = queue().run<std::optional<QString>>(std::move(step));
    co_return co_await std::move(reading);
}

QCoro::Task<> PreviewTradingVault::write(QString text)
{
    std::shared_ptr<SecureStore> store = m_store;
    const std::optional<QString> accountId = m_accountId;
    std::function<QCoro::Task<>()> step = [store, accountId, text] { return writeNow(store, accountId, text); };
    auto writing = queue().run<void>(std::move(step));
    co_await std::move(writing);
}

QCoro::Task<> PreviewTradingVault::clear()
{
    std::shared_ptr<SecureStore> store = m_store;
    const std::optional<QString> accountId = m_accountId;
    std::function<QCoro::Task<>()> step = [store, accountId] { return writeNow(store, accountId, std::nullopt); };
    auto clearing = queue().run<void>(std::move(step));
    co_await std::move(clearing);
}

QCoro::Task<std::optional<QString>> PreviewTradingVault::readNow(std::shared_ptr<SecureStore> store,
                                                                std::optional<QString> accountId)
{
    const SecureSessionVault entry(SecureSessionVault::kPendingTradingKey, *store);
    auto reading = entry.read();
    const std::optional<QString> text = co_await std::move(reading);
    if (!text || !accountId)
        co_return text;
    const QJsonObject stored = records(*text);
    QJsonObject own;
    if (stored.contains(*accountId))
        own.insert(*accountId, stored.value(*accountId));
    co_return jsonText(own);
}

// None as the text clears: the account's record, or the whole entry without an account.
QCoro::Task<> PreviewTradingVault::writeNow(std::shared_ptr<SecureStore> store, std::optional<QString> accountId,
                                            std::optional<QString> text)
{
    const SecureSessionVault entry(SecureSessionVault::kPendingTradingKey, *store);
    if (!accountId) {
        if (text) {
            auto writing = entry.write(*text);
            co_await std::move(writing);
        } else {
            auto clearing = entry.clear();
            co_await std::move(clearing);
        }
        co_return;
    }
    // Read first, and stop on any doubt: writing over an entry that could not be read would
    // discard the records of the other accounts.
    auto reading = entry.read();
    const std::optional<QString> storedText = co_await std::move(reading);
    QJsonObject stored = storedText ? records(*storedText) : QJsonObject();
    const QJsonObject given = text ? records(*text) : QJsonObject();
    if (given.contains(*accountId))
        stored.insert(*accountId, given.value(*accountId));
    else
        stored.remove(*accountId);
    auto writing = entry.write(jsonText(stored));
    co_await std::move(writing);
}

} // namespace dez
