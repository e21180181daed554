/*
 * Checks that the dashboard filter keeps every listed key with its value and drops near misses and
 * foreign keys. The settings are filled with all wanted keys first, then with decoys and one
 * replaced value, and the result is compared against that same object.
 */
#include "kelvaro_workspace/core/research/sideway_dashboard_settings.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;

class SidewayDashboardSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsOnlyTheDashboardKeys()
    {
        // This list repeats the one in the filter on purpose of comparison, so a key added there
        // has to be added here too, together with the count below.
        const QStringList dashboard{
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
        QJsonObject settings;
        // Each key gets its own index as value, so two values swapped between keys would be
        // noticed.
        for (int i = 0; i < dashboard.size(); ++i)
            settings.insert(dashboard.at(i), i);
        settings.insert(QStringLiteral("sc_ON"), true);      // keys are exact
        settings.insert(QStringLiteral("i_adx_len2"), 3);
        settings.insert(QStringLiteral("fastLength"), 9);
        // Replaces the number the loop stored under this key, which is why the comparison below
        // reads from the settings and not from the index.
        settings.insert(QStringLiteral("i_dash_pos"), QJsonArray{1, 2}); // values are kept as they are
        const QJsonObject kept = sidewayDashboardSettings(settings);
        // The 34 listed keys and nothing else; the exact count also catches extra keys that the
        // named decoys do not cover.
        QCOMPARE(kept.size(), 34);
        for (const QString &key : dashboard)
            QCOMPARE(kept.value(key), settings.value(key));
        QVERIFY(!kept.contains(u"sc_ON") && !kept.contains(u"i_adx_len2") && !kept.contains(u"fastLength"));
        QVERIFY(sidewayDashboardSettings({}).isEmpty());
    }
};

DEZ_TEST_GUILESS_MAIN(SidewayDashboardSettingsTest)
#include "sideway_dashboard_settings_test.moc"
