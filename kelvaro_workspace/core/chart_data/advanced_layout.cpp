/*
 * Accepts a chart layout by writing it as compact JSON, measuring that text and parsing it back.
 */
#include "kelvaro_workspace/core/chart_data/advanced_layout.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonDocument>

namespace dez {

std::optional<QJsonObject> advancedLayout(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QByteArray text = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // The limit counts characters, not UTF-8 bytes; the text is never longer in characters.
    if (text.size() > kAdvancedLayoutLimit && QString::fromUtf8(text).size() > kAdvancedLayoutLimit)
        return std::nullopt;
    return QJsonDocument::fromJson(text).object();
}

std::optional<QJsonObject> advancedLayoutInChart(const QJsonValue &document)
{
    const QJsonObject doc = object(document);
    // A nested layout wins. The document stands in for it only when the key is absent or null; a
    // nested value of another type gives none, even beside a "charts" list.
    QJsonValue layout = doc.value(u"advancedLayout");
    if ((layout.isUndefined() || layout.isNull()) && doc.value(u"charts").isArray())
        layout = doc;
    return advancedLayout(layout);
}

} // namespace dez
