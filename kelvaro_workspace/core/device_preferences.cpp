/*
 * Keeps the device preferences as one JSON object, either as text under a single key of the secure
 * store or in memory. Both versions read and write the object whole, so a caller changing one
 * entry must pass the others along.
 */
#include "kelvaro_workspace/core/device_preferences.h"

#include "kelvaro_workspace/core/failure.h"
#include "platform/secure_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace dez {

// Another key would leave the preferences already stored unread.
const QString SecureDevicePreferences::kKey = QStringLiteral("kelvaro.dez.appearance.v1");

// Without a store the keychain is used.
SecureDevicePreferences::SecureDevicePreferences(std::shared_ptr<SecureStore> store)
    : m_store(store ? std::move(store) : std::make_shared<KeychainSecureStore>())
{
}

QCoro::Task<QJsonObject> SecureDevicePreferences::read()
{
    // The local copy keeps the store alive while the coroutine is suspended, even if this object
    // goes away.
    auto store = m_store;
    auto reading = store->read(kKey);
    const std::optional<QString> text = co_await std::move(reading);
    if (!text)
        co_return QJsonObject();
    // Wrapped in a list so that any JSON value parses, a bare number or text included.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text->toUtf8() + ']', &error);
    // The count matters because of the list: a text such as 1,2 would parse as two values.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw FormatError(QStringLiteral("The device preferences could not be read."));
    // Valid JSON of another shape holds no preferences.
    const QJsonValue value = document.array().at(0);
    QJsonObject preferences = value.isObject() ? value.toObject() : QJsonObject();
    co_return preferences;
}

QCoro::Task<> SecureDevicePreferences::write(QJsonObject preferences)
{
    auto store = m_store;
    const QString text = QString::fromUtf8(QJsonDocument(preferences).toJson(QJsonDocument::Compact));
    auto writing = store->write(kKey, text);
    co_await std::move(writing);
}

QCoro::Task<QJsonObject> MemoryDevicePreferences::read()
{
    if (failing)
        throw SecureStoreError(QStringLiteral("The device preferences are not available."));
    QJsonObject copy = stored;
    co_return copy;
}

QCoro::Task<> MemoryDevicePreferences::write(QJsonObject preferences)
{
    if (failing)
        throw SecureStoreError(QStringLiteral("The device preferences are not available."));
    stored = std::move(preferences);
    // Counts only writes that succeeded, as a failing one throws earlier.
    ++writes;
    co_return;
}

} // namespace dez
