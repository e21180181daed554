#include "kelvaro_dez_next/accounts/account_selection_store.h"

#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "platform/secure_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace dez {

namespace {
const QString kPrefix = QStringLiteral("kelvaro.account-selection.v1.");

WriteChain &selectionWrites()
{
    static WriteChain chain;
    return chain;
}

bool fieldOk(const QString &text)
{
    return !text.isEmpty() && text.size() <= SecureAccountSelectionStore::kMaxFieldLength;
}

bool fieldOk(const QJsonValue &value)
{
    return value.isString() && fieldOk(value.toString());
}

QCoro::Task<> nothing()
{
    co_return;
}

QCoro::Task<> writeEntry(SecureStore *store, QString member, SavedAccountSelection selection)
{
    if (!fieldOk(selection.id) || !fieldOk(selection.login) || !fieldOk(selection.server))
        throw FormatError(QStringLiteral("Invalid account preference identity"));
    const QString key = SecureAccountSelectionStore::key(member);
    const OrderedJson entry{
        {QStringLiteral("version"), 1},
        {QStringLiteral("owner"), member},
        {QStringLiteral("id"), selection.id},
        {QStringLiteral("login"), selection.login},
        {QStringLiteral("server"), selection.server},
    };
    const SelectionVault vault(*store, key);
    auto writing = vault.write(QString::fromUtf8(entry.compactJson()));
    co_await std::move(writing);
}
} // namespace

bool SavedAccountSelection::matches(const DezAccount &account) const
{
    return account.id == id && account.login == login && account.server == server;
}

SelectionVault::SelectionVault(SecureStore &store, QString key)
    : m_store(&store)
    , m_key(std::move(key))
{
}

QCoro::Task<std::optional<QString>> SelectionVault::read() const
{
    SecureStore *store = m_store;
    const QString key = m_key;
    auto reading = store->read(key);
    std::optional<QString> text = co_await std::move(reading);
    co_return text;
}

QCoro::Task<> SelectionVault::write(QString text) const
{
    SecureStore *store = m_store;
    const QString key = m_key;
    auto writing = store->write(key, text);
    co_await std::move(writing);
    auto reading = store->read(key);
    const std::optional<QString> back = co_await std::move(reading);
    if (!back || *back != text)
        throw StateError(QStringLiteral("Secure storage did not retain the account preference"));
}

SecureAccountSelectionStore::SecureAccountSelectionStore(SecureStore &store)
    : m_store(&store)
{
}

QString SecureAccountSelectionStore::key(const QString &member)
{
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    if (!form.match(member).hasMatch())
        throw FormatError(QStringLiteral("Invalid account preference owner"));
    return kPrefix + member;
}

QCoro::Task<std::optional<SavedAccountSelection>> SecureAccountSelectionStore::read(QString member) const
{
    SecureStore *store = m_store;
    // An empty step on the chain ends once every write queued before it has ended.
    auto turn = selectionWrites().run<void>(std::function<QCoro::Task<>()>(nothing));
    co_await std::move(turn);

    const SelectionVault vault(*store, key(member));
    auto reading = vault.read();
    const std::optional<QString> text = co_await std::move(reading);
    if (!text || text->size() > kMaxStoredLength)
        co_return std::nullopt;
    const std::optional<QJsonValue> read = api::decodeJson(text->toUtf8());
    if (!read)
        throw FormatError(QStringLiteral("Invalid account preference"));
    const QJsonValue decoded = *read;
    if (!decoded.isObject())
        co_return std::nullopt;
    const QJsonObject stored = decoded.toObject();
    const QJsonValue version = stored.value(u"version");
    if (!version.isDouble() || version.toDouble() != 1 || stored.value(u"owner") != QJsonValue(member)
        || !fieldOk(stored.value(u"id")) || !fieldOk(stored.value(u"login")) || !fieldOk(stored.value(u"server")))
        co_return std::nullopt;
    co_return SavedAccountSelection{stored.value(u"id").toString(), stored.value(u"login").toString(),
                                    stored.value(u"server").toString()};
}

QCoro::Task<> SecureAccountSelectionStore::write(QString member, SavedAccountSelection selection) const
{
    SecureStore *store = m_store;
    // The step is a plain function that starts a named coroutine with its values.
    std::function<QCoro::Task<>()> step = [store, member, selection]() { return writeEntry(store, member, selection); };
    auto writing = selectionWrites().run<void>(std::move(step));
    co_await std::move(writing);
}

} // namespace dez
