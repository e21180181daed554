/*
 * Runs the layout cache against files placed in temporary folders and checks when a layout comes
 * back and when nothing does. The expected file names are written out as constants, not computed
 * with the cache's own code, so a change in how names are formed makes the reads miss. The failure
 * cases must end in an empty result, not in an exception that reaches the test.
 */
#include "kelvaro_workspace/core/chart_data/chart_layout_cache.h"

#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using dez::testing::runTask;

namespace {
// The name that belongs to owner "member-1" and account "acc-9", the pair used by the reads that
// look for this file.
const QString kMemberFile = QStringLiteral("05d6d8174914409e4a73881390c8c4c748f8d78ed0b35df3e3667303503d9c6a.json");

QString folder(const dez::testing::TempFolders &temp) { return temp.support() + QStringLiteral("/chart-layouts"); }

void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A layout object whose compact JSON text is exactly `size` bytes long.
QByteArray layoutOfSize(qsizetype size)
{
    // The fixed parts take 21 and 2 bytes, so a size of 1500000 needs 1499977 filler characters.
    // The size must be at least 23, or the filler count would turn negative.
    const QByteArray head = R"({"charts":[],"note":")";
    const QByteArray tail = "\"}";
    return head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
}
} // namespace

class ChartLayoutCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheMembersFile()
    {
        dez::testing::TempFolders temp;
        write(folder(temp) + u'/' + kMemberFile, R"({"charts":[{"symbol":"XAU_USD"}],"layout":"2x1"})");
        const auto layout = runTask(ChartLayoutCache().read(QStringLiteral("member-1"), QStringLiteral("acc-9")));
        QVERIFY(layout);
        QCOMPARE(layout->value(u"layout").toString(), QStringLiteral("2x1"));
        // Another account of the same member has a file of its own.
        QVERIFY(!runTask(ChartLayoutCache().read(QStringLiteral("member-1"), QStringLiteral("acc-8"))));
    }

    void fileNameCarriesTextsAsJson()
    {
        dez::testing::TempFolders temp;
        write(folder(temp) + QStringLiteral("/69f41a1e0dfbf65094026213627f76d1347df0347e21f7dfbbe2a919dd807632.json"),
              R"({"charts":[]})");
        // The quotation marks are escaped and the first letter is outside ASCII, so the name
        // matches only if the texts are encoded as compact UTF-8 JSON before hashing.
        QVERIFY(runTask(ChartLayoutCache().read(QStringLiteral("Łukasz \"q\""), QStringLiteral("42"))));
    }

    void unreadableFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("read");
        // The limit is inclusive. Both size rows hold valid JSON of the same shape, so size alone
        // decides between them.
        QTest::newRow("exactly at the limit") << layoutOfSize(1500000) << true;
        QTest::newRow("one byte over") << layoutOfSize(1500001) << false;
        // Valid JSON whose top level is not an object is refused, even when a layout sits inside
        // it.
        QTest::newRow("a list") << QByteArray(R"([{"charts":[]}])") << false;
        QTest::newRow("a number") << QByteArray("12") << false;
        QTest::newRow("not JSON") << QByteArray("{charts") << false;
        // The byte 0xff cannot occur in UTF-8, so this text has to fail although its brackets and
        // quotes are in order.
        QTest::newRow("not UTF-8") << QByteArray("{\"n\":\"\xff\"}") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void unreadableFilesGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, read);
        dez::testing::TempFolders temp;
        write(folder(temp) + u'/' + kMemberFile, bytes);
        QCOMPARE(runTask(ChartLayoutCache().read(QStringLiteral("member-1"), QStringLiteral("acc-9"))).has_value(), read);
    }

    void missingOwnerOrAccountGivesNothingAndNoFolder_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("account");
        QTest::newRow("no account") << QStringLiteral("member-1") << QString();
        QTest::newRow("no owner") << QString() << QStringLiteral("acc-9");
    }
    void missingOwnerOrAccountGivesNothingAndNoFolder()
    {
        QFETCH(QString, owner);
        QFETCH(QString, account);
        dez::testing::TempFolders temp;
        QVERIFY(!runTask(ChartLayoutCache().read(owner, account)));
        // The owner and account are checked before the folder is made; the other order would leave
        // an empty folder behind.
        QVERIFY(!QFileInfo::exists(folder(temp)));
    }

    void folderThatCannotBeMadeGivesNothing()
    {
        dez::testing::TempFolders temp;
        // A plain file takes the folder's path, so mkpath fails and the resulting StateError must
        // turn into an empty result.
        write(folder(temp), "a file where the folder should be");
        QVERIFY(!runTask(ChartLayoutCache().read(QStringLiteral("member-1"), QStringLiteral("acc-9"))));
    }

    void noFileGivesNothing()
    {
        dez::testing::TempFolders temp;
        QVERIFY(!runTask(ChartLayoutCache().read(QStringLiteral("member-1"), QStringLiteral("acc-9"))));
        // The folder is made while the path is built, so even a read that finds no file leaves it
        // behind.
        QVERIFY(QFileInfo(folder(temp)).isDir());
    }
};

DEZ_TEST_GUILESS_MAIN(ChartLayoutCacheTest)
#include "chart_layout_cache_test.moc"
