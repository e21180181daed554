#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// The accepted form of a template name: trimmed, 1 to 64 characters, no control character.
std::optional<QString> nativeChartTemplateName(const QJsonValue &value);

// One named chart look; its content is already cleaned.
class NativeChartSettingsTemplate {
public:
    static constexpr qint64 kLatestTime = 8'640'000'000'000'000LL; // milliseconds

    // Throws FormatError "Review the chart-settings template." for a bad name, content or time.
    NativeChartSettingsTemplate(const QString &name, qint64 updatedAt, const QJsonValue &content);
    // The template of a stored object, or none.
    static std::optional<NativeChartSettingsTemplate> read(const QJsonValue &value);

    const QString &name() const { return m_name; }
    qint64 updatedAt() const { return m_updatedAt; }
    const QJsonObject &content() const { return m_content; }
    // {"name", "updatedAt", "content"}, in this order.
    OrderedJson toJson() const;

    friend bool operator==(const NativeChartSettingsTemplate &, const NativeChartSettingsTemplate &) = default;

private:
    NativeChartSettingsTemplate(QString name, qint64 updatedAt, QJsonObject content, bool);

    QString m_name;
    qint64 m_updatedAt = 0;
    QJsonObject m_content;
};

// A member's named chart-settings templates: at most 32, names unique, stored order kept, at most
// 524,288 bytes of JSON. Immutable; every change gives a new document.
class NativeChartSettingsDocument {
public:
    static constexpr int kMaximumTemplates = 32;
    static constexpr qsizetype kMaximumBytes = 524288;

    // An absent value is the empty document. Malformed, repeated, surplus and oversize templates
    // are left out. A stored value that is not a document of this version (a newer program's, or
    // a damaged one) lists no templates and is kept as it is: such a document refuses every change.
    static NativeChartSettingsDocument read(const QJsonValue &value);

    const QList<NativeChartSettingsTemplate> &templates() const { return m_templates; }
    // False for a stored document that could not be read.
    bool writable() const { return !m_unreadable; }
    // {"version": 1, "templates": [...]}; for a document that could not be read, the stored value
    // unchanged.
    QJsonValue toJson() const;
    // The same, keys in order, as it is saved; only a writable document is saved.
    OrderedJson toOrderedJson() const;

    // Adds the template or replaces the one of its name in place. Throws FormatError when full,
    // over the storage bound, or not writable.
    NativeChartSettingsDocument withTemplate(const NativeChartSettingsTemplate &entry) const;
    // Without the template of exactly that name. Throws FormatError when not writable.
    NativeChartSettingsDocument withoutTemplate(const QString &name) const;

    friend bool operator==(const NativeChartSettingsDocument &, const NativeChartSettingsDocument &) = default;

private:
    NativeChartSettingsDocument() = default;
    void requireWritable() const;

    QList<NativeChartSettingsTemplate> m_templates;
    std::optional<QJsonValue> m_unreadable;
};

} // namespace dez
