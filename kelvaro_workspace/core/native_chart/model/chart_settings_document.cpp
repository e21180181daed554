/*
 * Checks, reads and writes a list of named chart-settings templates kept as JSON. Stored data is
 * read leniently: a bad template is dropped and the rest stay, while a document that cannot be
 * understood is held as it came and blocks changes. New data is handled strictly, with a
 * FormatError for what does not fit. A change works on a copy and returns it, so the document it
 * was called on keeps its contents.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_settings_document.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/appearance_template.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <set>

namespace dez {

namespace {

// Size in bytes of the compact JSON text, the measure that both reading and adding hold against
// kMaximumBytes.
qsizetype compactBytes(const OrderedJson &object)
{
    return object.compactJson().size();
}

} // namespace

std::optional<QString> nativeChartTemplateName(const QJsonValue &value)
{
    // Trimming comes before the length check, so blanks at the ends do not count: 64 letters with
    // blanks around them pass, 65 letters do not. The size is in UTF-16 units, so a character
    // outside the basic plane counts as two.
    if (!value.isString())
        return std::nullopt;
    const QString name = value.toString().trimmed();
    if (name.isEmpty() || name.size() > 64 || nativeChartHasControlCharacter(name))
        return std::nullopt;
    return name;
}

// Takes over values that are already checked and checks nothing itself. The unnamed bool is never
// read; it only tells this constructor apart from the public one that checks its arguments.
NativeChartSettingsTemplate::NativeChartSettingsTemplate(QString name, qint64 updatedAt, QJsonObject content, bool)
    : m_name(std::move(name))
    , m_updatedAt(updatedAt)
    , m_content(std::move(content))
{
}

NativeChartSettingsTemplate::NativeChartSettingsTemplate(const QString &name, qint64 updatedAt, const QJsonValue &content)
{
    // Stores the trimmed name and the content as the reader returns it, which need not equal the
    // arguments.
    const auto acceptedName = nativeChartTemplateName(name);
    const auto acceptedContent = nativeChartReadTemplateContent(content);
    if (!acceptedName || !acceptedContent || updatedAt < 0 || updatedAt > kLatestTime)
        throw FormatError(QStringLiteral("Review the chart-settings template."));
    m_name = *acceptedName;
    m_updatedAt = updatedAt;
    m_content = *acceptedContent;
}

std::optional<NativeChartSettingsTemplate> NativeChartSettingsTemplate::read(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject stored = value.toObject();
    const auto name = nativeChartTemplateName(stored.value(u"name"));
    const auto content = nativeChartReadTemplateContent(stored.value(u"content"));
    const QJsonValue time = stored.value(u"updatedAt");
    // A time that is not a number becomes -1 and is turned away by the range check below.
    const double updatedAt = time.isDouble() ? time.toDouble() : -1;
    // The range has to be checked before the cast to qint64, which is undefined for a double that
    // does not fit. The latest time is below 2^53, so its double is exact.
    if (!name || !content || !std::isfinite(updatedAt) || updatedAt < 0 || updatedAt > double(kLatestTime))
        return std::nullopt;
    // Fractions are cut off: 1.9 is read as 1.
    return NativeChartSettingsTemplate(*name, qint64(std::trunc(updatedAt)), *content, true);
}

OrderedJson NativeChartSettingsTemplate::toJson() const
{
    return OrderedJson{{QStringLiteral("name"), m_name},
                       {QStringLiteral("updatedAt"), m_updatedAt},
                       {QStringLiteral("content"), m_content}};
}

NativeChartSettingsDocument NativeChartSettingsDocument::read(const QJsonValue &value)
{
    NativeChartSettingsDocument document;
    // Nothing stored yet is a normal start: the document is empty and can be written to.
    if (value.isUndefined() || value.isNull())
        return document;
    const QJsonObject stored = value.toObject();
    const QJsonValue version = stored.value(u"version");
    // toObject() gives an empty object for any other kind of value, so the lookups above are
    // harmless before this test of the kind.
    if (!value.isObject() || !version.isDouble() || version.toDouble() != 1 || !stored.value(u"templates").isArray()) {
        // Read as empty, the next save would replace the stored templates with nothing.
        document.m_unreadable = value;
        return document;
    }
    std::set<QString> names;
    qsizetype total = 0;
    for (const QJsonValue &element : stored.value(u"templates").toArray()) {
        // Counts the templates taken, not the elements seen, so malformed and repeated entries use
        // up no place.
        if (document.m_templates.size() == kMaximumTemplates)
            break;
        const auto entry = NativeChartSettingsTemplate::read(element);
        // Of two templates with the same name the first one stays. Names are compared trimmed and
        // with their case, so "Night" and "night" are two.
        if (!entry || names.count(entry->name()) > 0)
            continue;
        // A template that does not fit is passed over; a later, smaller one may still be taken.
        const qsizetype bytes = compactBytes(entry->toJson());
        if (total + bytes > kMaximumBytes)
            continue;
        document.m_templates.append(*entry);
        names.insert(entry->name());
        total += bytes;
    }
    return document;
}

QJsonValue NativeChartSettingsDocument::toJson() const
{
    // Hands back the stored value whole, even one that is not an object.
    if (m_unreadable)
        return *m_unreadable;
    return toOrderedJson().object();
}

OrderedJson NativeChartSettingsDocument::toOrderedJson() const
{
    // A stored value that is not an object comes out as an empty one here; only toJson() keeps it.
    if (m_unreadable)
        return OrderedJson(m_unreadable->toObject());
    QList<OrderedJson> templates;
    for (const auto &entry : m_templates)
        templates.append(entry.toJson());
    OrderedJson out{{QStringLiteral("version"), 1}};
    return out.insert(QStringLiteral("templates"), templates);
}

void NativeChartSettingsDocument::requireWritable() const
{
    if (m_unreadable)
        throw FormatError(QStringLiteral("Saved chart-settings templates could not be read, so they were left as they "
                                         "are. Update the app to change them."));
}

NativeChartSettingsDocument NativeChartSettingsDocument::withTemplate(const NativeChartSettingsTemplate &entry) const
{
    requireWritable();
    NativeChartSettingsDocument next = *this;
    // Replacing in place keeps the order and also works when the list is full. The non-const
    // begin() detaches the copied list, so the write does not reach this document.
    const auto same = std::find_if(next.m_templates.begin(), next.m_templates.end(),
                                   [&](const NativeChartSettingsTemplate &t) { return t.name() == entry.name(); });
    if (same != next.m_templates.end()) {
        *same = entry;
    } else {
        if (next.m_templates.size() >= kMaximumTemplates)
            throw FormatError(QStringLiteral("Remove a template before saving more than 32."));
        next.m_templates.append(entry);
    }
    // Checked after both branches, as a replacement can be larger than the template it takes the
    // place of.
    if (compactBytes(next.toOrderedJson()) > kMaximumBytes)
        throw FormatError(QStringLiteral("Chart-settings templates exceed the storage bound."));
    return next;
}

NativeChartSettingsDocument NativeChartSettingsDocument::withoutTemplate(const QString &name) const
{
    // The name is compared as given, without trimming. A name that is not in the list gives an
    // equal copy and no error.
    requireWritable();
    NativeChartSettingsDocument next = *this;
    next.m_templates.removeIf([&](const NativeChartSettingsTemplate &t) { return t.name() == name; });
    return next;
}

} // namespace dez
