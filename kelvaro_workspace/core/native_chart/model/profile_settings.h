#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"
#include "kelvaro_workspace/core/native_chart/model/plot_appearance.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>


namespace dez {

enum class NativeProfileRangeMode { visible, fixed };
enum class NativeVolumeKind { chart, tick };
enum class NativeProfilePhase { idle, loading, ready, empty, incomplete, failed };
// Keeping the profile settings on the device: reading back, ready, read back, saving, saved, save
// failed with the edit still open, save held with the earlier file kept.
enum class NativeProfileSavePhase { restoring, ready, restored, saving, saved, failed, held };

QString nativeProfileRangeModeName(NativeProfileRangeMode mode);
QString nativeVolumeKindName(NativeVolumeKind kind);
QString nativeProfilePhaseName(NativeProfilePhase phase);
QString nativeProfileSavePhaseName(NativeProfileSavePhase phase);

// What the member chooses for a volume profile: its range, rows, value area and look.
class NativeProfileSettings {
public:
    struct Fields {
        NativeProfileRangeMode mode = NativeProfileRangeMode::visible;
        qint64 rowCount = 24;  // 1 … 500
        double valueArea = 0.7; // 0 … 1
        qint64 fixedStart = 0;  // epoch seconds
        qint64 fixedEnd = 0;
        NativeProfileAppearance appearance;
        friend bool operator==(const Fields &, const Fields &) = default;
    };

    NativeProfileSettings();
    // Checked in every mode: rows and value area first, then the fixed range.
    explicit NativeProfileSettings(Fields fields); // throws NativeChartArgumentError

    NativeProfileRangeMode mode() const { return m_fields.mode; }
    qint64 rowCount() const { return m_fields.rowCount; }
    double valueArea() const { return m_fields.valueArea; }
    qint64 fixedStart() const { return m_fields.fixedStart; }
    qint64 fixedEnd() const { return m_fields.fixedEnd; }
    const NativeProfileAppearance &appearance() const { return m_fields.appearance; }
    const Fields &fields() const { return m_fields; }

    // The stored object, its keys in the order of jsonKeys().
    OrderedJson toJson() const;
    static const QStringList &jsonKeys();
    // The calculation inputs the settings add to a profile, as JSON text: [rowCount,valueArea].
    QString calculationKey() const;
    // The visible range in visible mode, the fixed range in fixed mode.
    NativeChartTimeRange range(const NativeChartTimeRange &visible) const;

    friend bool operator==(const NativeProfileSettings &, const NativeProfileSettings &) = default;

private:
    Fields m_fields;
};

// Epoch seconds of a typed "YYYY-MM-DDTHH:MM:SSZ" (optionally ".000" before the Z); throws FormatError.
qint64 parseNativeProfileUtc(const QString &text);

} // namespace dez
