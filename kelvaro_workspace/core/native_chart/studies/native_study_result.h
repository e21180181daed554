#pragma once

#include "kelvaro_workspace/core/native_chart/studies/native_study_series.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace dez::chart {

// A small map that keeps the order in which keys were first set; setting a key again replaces its
// value in place. Study maps hold a handful of entries, so a search beats hashing.
template <typename T>
class NativeStudyMap {
public:
    using Entry = std::pair<QString, T>;

    NativeStudyMap() = default;
    NativeStudyMap(std::initializer_list<Entry> entries)
    {
        for (const auto &e : entries)
            insert(e.first, e.second);
    }

    void insert(const QString &key, T value)
    {
        for (auto &e : m_entries) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        m_entries.emplace_back(key, std::move(value));
    }
    const T *find(QStringView key) const
    {
        for (const auto &e : m_entries) {
            if (e.first == key)
                return &e.second;
        }
        return nullptr;
    }
    bool contains(QStringView key) const { return find(key) != nullptr; }
    T value(QStringView key, T fallback = T()) const
    {
        const T *v = find(key);
        return v ? *v : std::move(fallback);
    }
    QStringList keys() const
    {
        QStringList out;
        for (const auto &e : m_entries)
            out.append(e.first);
        return out;
    }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    friend bool operator==(const NativeStudyMap &, const NativeStudyMap &) = default;

private:
    std::vector<Entry> m_entries;
};

using NativeNumericInputs = NativeStudyMap<double>;   // input key to number (whole or real)
using NativeStudyOptions = NativeStudyMap<QString>;   // input key to text
using NativeSnapshotValue = std::variant<double, QString>;

// One calculated study: a plot series per plot name, each one value per bar in bar order with NaN
// where a bar has no value. Immutable; its series are shared, so copies are cheap.
class NativeStudyResult {
public:
    NativeStudyResult(QString name,
                      NativeStudyMap<NativeSeries> series,
                      std::optional<bool> overlay,
                      bool volumeDerived = false,
                      NativeStudyMap<int> offsets = {},
                      NativeStudyMap<NativeSnapshotValue> inputSnapshot = {});

    const QString &name() const { return m_name; }
    // In the order the study produced its plots, "Smoothed MA" last.
    const NativeStudyMap<NativeSeries> &series() const { return m_series; }
    std::optional<bool> overlay() const { return m_overlay; }
    bool volumeDerived() const { return m_volumeDerived; }
    // Value i of a plot is drawn at bar i + offset; a plot without an entry has offset 0.
    const NativeStudyMap<int> &offsets() const { return m_offsets; }
    int offset(QStringView plot) const { return m_offsets.value(plot, 0); }
    // The inputs the result was calculated with.
    const NativeStudyMap<NativeSnapshotValue> &inputSnapshot() const { return m_inputSnapshot; }

private:
    QString m_name;
    NativeStudyMap<NativeSeries> m_series;
    std::optional<bool> m_overlay;
    bool m_volumeDerived = false;
    NativeStudyMap<int> m_offsets;
    NativeStudyMap<NativeSnapshotValue> m_inputSnapshot;
};

} // namespace dez::chart
