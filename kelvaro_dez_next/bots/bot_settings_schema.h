#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// The settings of the two hosted TAVIO Bots as the packaged schema describes them: which settings
// exist, their labels, kinds, bounds, groups and defaults. It checks every typed value and turns
// the form's values into the settings a save sends.
class BotSettingsSchema {
public:
    static constexpr int kMaxFields = 400;

    // Reads and decodes the asset off the UI thread. Throws FormatError (empty message) when the
    // document is not a JSON object. An empty path reads the packaged "assets/bot-settings.json".
    static QCoro::Task<BotSettingsSchema> load(QString path = {});
    // Throws FormatError (empty message) when the document is not an object.
    static BotSettingsSchema fromJson(const QByteArray &text);

    // The field descriptors of the product in display order; throws FormatError for a malformed list.
    QList<QJsonObject> fields(const QString &product) const;
    QJsonObject defaults(const QString &product) const;
    // The form's starting values: the defaults with the saved settings over them. Throws
    // AuthFailure when the saved settings hold a setting this schema does not know.
    QJsonObject values(const QString &product, const std::optional<QJsonObject> &draft) const;
    // The message for an unacceptable value of the field, or none.
    static std::optional<QString> validate(const QJsonObject &field, const QJsonValue &value);
    // The settings to save, one converted entry per field; throws AuthFailure with the first
    // label and message.
    QJsonObject parse(const QString &product, const QJsonObject &values) const;

    const QJsonObject &document() const { return m_document; }

private:
    QJsonObject m_document;
};

} // namespace dez
