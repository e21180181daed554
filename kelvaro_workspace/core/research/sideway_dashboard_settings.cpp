/*
 * Copies the entries whose key is in a fixed list from an indicator's settings into a new object,
 * leaving the values as they are and the input unchanged.
 */
#include "kelvaro_workspace/core/research/sideway_dashboard_settings.h"

#include <QSet>

namespace dez {

QJsonObject sidewayDashboardSettings(const QJsonObject &settings)
{
    // Built once, on the first call. Keys match exactly, including case, so a new dashboard
    // setting is dropped without any notice until its key is added here.
    static const QSet<QString> keys{
        QStringLiteral("sc_on"),        QStringLiteral("sc_move"),      QStringLiteral("sc_move_bars"),
        QStringLiteral("sc_slow"),      QStringLiteral("sc_quiet"),     QStringLiteral("sc_life"),
        QStringLiteral("sc_share"),     QStringLiteral("sc_near"),      QStringLiteral("sc_rest"),
        QStringLiteral("sc_zones"),     QStringLiteral("useAdxModule"), QStringLiteral("i_adx_len"),
        QStringLiteral("i_adx_smo"),    QStringLiteral("i_adx_peak"),   QStringLiteral("i_adx_flat"),
        QStringLiteral("i_peak_ttl"),   QStringLiteral("i_grid_mins"),  QStringLiteral("i_wh_enable"),
        QStringLiteral("i_wh_start_h"), QStringLiteral("i_wh_start_m"), QStringLiteral("i_wh_end_h"),
        QStringLiteral("i_wh_end_m"),   QStringLiteral("i_wh_buffer"),  QStringLiteral("i_adr_on"),
        QStringLiteral("i_adr_days"),   QStringLiteral("i_adr_rule"),   QStringLiteral("i_adr_gate"),
        QStringLiteral("i_adr_exit"),   QStringLiteral("i_adr_stop"),   QStringLiteral("i_dash_on"),
        QStringLiteral("i_dash_pos"),   QStringLiteral("i_dash_size"),  QStringLiteral("tfMode"),
        QStringLiteral("customTF"),
    };
    QJsonObject out;
    // Walking the settings rather than the list means a listed key that is absent stays absent; no
    // default is filled in.
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        if (keys.contains(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace dez
