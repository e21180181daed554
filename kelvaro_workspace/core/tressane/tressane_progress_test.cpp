#include "kelvaro_workspace/core/tressane/tressane_progress.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {
QJsonObject progress(const QJsonValue &revision, const QJsonObject &test = {}, const QString &server = QStringLiteral("A"))
{
    QJsonObject map{{QStringLiteral("login"), 123}, {QStringLiteral("server"), server}, {QStringLiteral("revision"), revision}};
    if (!test.isEmpty())
        map.insert(QStringLiteral("test"), test);
    return map;
}
QJsonObject test(const QString &id, const QString &state)
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("state"), state}};
}
} // namespace

class TressaneProgressTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void merge_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<QJsonObject>("incoming");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonObject submitted = test(QStringLiteral("t1"), QStringLiteral("submitted"));
        const QJsonObject preview = test(QStringLiteral("t1"), QStringLiteral("preview"));
        const QJsonObject filled = test(QStringLiteral("t1"), QStringLiteral("filled"));
        const QJsonObject rejected = test(QStringLiteral("t1"), QStringLiteral("rejected"));
        const QJsonObject odd = test(QStringLiteral("t1"), QStringLiteral("odd"));

        QTest::newRow("older revision of the same account") << progress(5) << progress(4) << progress(5);
        QTest::newRow("newer revision") << progress(5, submitted) << progress(6, preview) << progress(6, preview);
        QTest::newRow("older revision of another server") << progress(5) << progress(4, {}, QStringLiteral("B"))
                                                          << progress(4, {}, QStringLiteral("B"));
        QTest::newRow("revision as a fraction is not compared") << progress(5) << progress(4.5) << progress(4.5);
        QTest::newRow("first answer") << QJsonObject() << progress(3, preview) << progress(3, preview);
        QTest::newRow("test moved on is kept") << progress(5, submitted) << progress(5, preview)
                                               << progress(5, submitted);
        QTest::newRow("filled stays over a later state") << progress(5, filled) << progress(5, test(QStringLiteral("t1"), QStringLiteral("unknown")))
                                                         << progress(5, filled);
        QTest::newRow("rejected stays over rejected") << progress(5, rejected) << progress(5, filled) << progress(5, rejected);
        QTest::newRow("a test moving on is taken") << progress(5, preview) << progress(5, submitted) << progress(5, submitted);
        QTest::newRow("another test id is taken") << progress(5, submitted)
                                                  << progress(5, test(QStringLiteral("t2"), QStringLiteral("checking")))
                                                  << progress(5, test(QStringLiteral("t2"), QStringLiteral("checking")));
        QTest::newRow("an unlisted stored state ranks lowest") << progress(5, odd) << progress(5, preview) << progress(5, preview);
        QTest::newRow("the incoming map's other keys are taken")
            << progress(5, submitted)
            << QJsonObject{{QStringLiteral("login"), 123}, {QStringLiteral("server"), QStringLiteral("A")}, {QStringLiteral("revision"), 5},
                           {QStringLiteral("test"), preview}, {QStringLiteral("entries"), true}}
            << QJsonObject{{QStringLiteral("login"), 123}, {QStringLiteral("server"), QStringLiteral("A")}, {QStringLiteral("revision"), 5},
                           {QStringLiteral("test"), submitted}, {QStringLiteral("entries"), true}};
    }
    void merge()
    {
        QFETCH(QJsonObject, stored);
        QFETCH(QJsonObject, incoming);
        QFETCH(QJsonObject, expected);
        QCOMPARE(mergeTressaneProgress(stored, incoming), expected);
    }
};

DEZ_TEST_GUILESS_MAIN(TressaneProgressTest)
#include "tressane_progress_test.moc"
