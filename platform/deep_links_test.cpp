#include "platform/deep_links.h"

#include "testing/test_main.h"

#include <QSignalSpy>
#include <QtTest>

using namespace dez;

class DeepLinksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { DeepLinks::instance().take(); }

    void onlyTheProgramsOwnLinksCount_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("links");
        const QString payment = QStringLiteral("zuzovizize://payment/return?invoice=1");
        QTest::newRow("none") << QStringList{} << QStringList{};
        QTest::newRow("a link among options") << QStringList{QStringLiteral("--demo"), payment} << QStringList{payment};
        QTest::newRow("scheme in capitals") << QStringList{QStringLiteral("ZUZOVIZIZE://payment/return")}
                                            << QStringList{QStringLiteral("ZUZOVIZIZE://payment/return")};
        QTest::newRow("the lab scheme") << QStringList{QStringLiteral("kelvarolab://payment/return?invoice=1")}
                                        << QStringList{QStringLiteral("kelvarolab://payment/return?invoice=1")};
        QTest::newRow("another scheme") << QStringList{QStringLiteral("https://example.com/payment/return"),
                                                       QStringLiteral("file:///etc/passwd")}
                                        << QStringList{};
        QTest::newRow("the scheme inside a text") << QStringList{QStringLiteral("x zuzovizize://payment")}
                                                  << QStringList{};
        QTest::newRow("longer than any address") << QStringList{QStringLiteral("zuzovizize://") + QString(8200, u'a')}
                                                 << QStringList{};
    }
    void onlyTheProgramsOwnLinksCount()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, links);
        QCOMPARE(DeepLinks::linksIn(arguments), links);
    }

    // A link of the first start arrives before any screen listens; it must wait for one.
    void aLinkWithoutListenerIsKeptOnceAndAListenerGetsTheNextAtOnce()
    {
        DeepLinks &links = DeepLinks::instance();
        links.deliver({QStringLiteral("zuzovizize://payment/return?invoice=1")});
        QCOMPARE(links.take(), QStringList{QStringLiteral("zuzovizize://payment/return?invoice=1")});
        QVERIFY(links.take().isEmpty());

        QSignalSpy heard(&links, &DeepLinks::received);
        links.deliver({QStringLiteral("--flag"), QStringLiteral("zuzovizize://payment/return?invoice=2")});
        QCOMPARE(heard.size(), 1);
        QCOMPARE(heard.first().first().toString(), QStringLiteral("zuzovizize://payment/return?invoice=2"));
        QVERIFY(links.take().isEmpty()); // heard, so not kept for a second handling
    }

    void aFloodOfStartsKeepsOnlyTheNewest()
    {
        DeepLinks &links = DeepLinks::instance();
        for (int i = 0; i < 40; ++i)
            links.deliver({QStringLiteral("zuzovizize://payment/return?invoice=%1").arg(i)});
        const QStringList kept = links.take();
        QCOMPARE(kept.size(), 16);
        QCOMPARE(kept.last(), QStringLiteral("zuzovizize://payment/return?invoice=39"));
    }
};

DEZ_TEST_GUILESS_MAIN(DeepLinksTest)
#include "deep_links_test.moc"
