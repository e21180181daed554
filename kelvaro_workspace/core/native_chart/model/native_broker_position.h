#pragma once

#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// An open position of the member's broker account, accepted only when it belongs to the chart's
// live broker identity and is well formed. What the chart draws and what a review acts on are
// compared through `terms` before anything is sent.
class NativeBrokerPosition {
public:
    // Nothing unless the identity has a live scope and the map names its login, server and
    // instrument with a usable identifier, ticket, side, symbol, entry, volume and protection.
    static std::optional<NativeBrokerPosition> read(const QJsonObject &map, const NativeChartIdentity &identity);

    const NativeChartIdentity &identity() const { return m_identity; }
    const QJsonObject &values() const { return m_values; }

    QString ticket() const;
    QString side() const; // "buy" or "sell"
    double entry() const;
    double volume() const;
    double stop() const;   // 0 for none
    double target() const; // 0 for none
    std::optional<double> tick() const;
    qint64 observedAt() const; // epoch milliseconds, 0 when unknown
    QString currency() const;

    // Observed by the server at most 20 s ago (or up to 5 s ahead, for skew), by the
    // server-corrected clock, so a device clock that runs wrong neither ages nor revives it.
    bool fresh() const;
    bool freshAt(qint64 nowMillis) const;
    // The JSON text of what a broker-side change would alter; compared, never sent.
    QString terms() const;

private:
    NativeBrokerPosition(NativeChartIdentity identity, QJsonObject values)
        : m_identity(std::move(identity))
        , m_values(std::move(values))
    {
    }
    NativeChartIdentity m_identity;
    QJsonObject m_values;
};

enum class NativeProtectionLevel { stopLoss, takeProfit };
QString nativeProtectionLevelName(NativeProtectionLevel level); // "stopLoss", "takeProfit"

// An edit of a position's protection waiting for review.
struct NativeProtectionDraft {
    NativeBrokerPosition position;
    std::optional<double> stop;
    std::optional<double> target;
};

} // namespace dez
