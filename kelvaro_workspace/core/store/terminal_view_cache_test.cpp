/*
 * Checks the terminal view cache by remembering tiny views and reading them back while a fake
 * clock stands in for the device clock. A view carries a number in its first candle, and the tests
 * compare that number to tell which view came back. The cases cover eviction order, ageing,
 * refused views, the size bound, the kept keys and copies between caches. A test builds its own
 * clock and cache, so entries do not carry over from one to the next.
 */
#include "kelvaro_workspace/core/store/terminal_view_cache.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonArray>

#include <limits>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kOwner = QStringLiteral("m1");
const QString kAccount = QStringLiteral("a1");

// The smallest view remember() accepts, with `mark` as the candle's "t". Keys of `extra` go in
// last, so one named "candles" would replace the marked candle.
QJsonObject view(int mark, const QJsonObject &extra = {})
{
    QJsonObject v{{QStringLiteral("candles"), QJsonArray{QJsonObject{{QStringLiteral("t"), mark}}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        v.insert(it.key(), it.value());
    return v;
}
// A miss gives -1, which no view here uses as its mark, so one comparison checks both that a view
// came back and which one.
int markOf(const std::optional<QJsonObject> &v)
{
    return v ? v->value(QStringLiteral("candles")).toArray().at(0).toObject().value(QStringLiteral("t")).toInt() : -1;
}
} // namespace

class TerminalViewCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Order of keys, least recent first: 0 1 2 3 4 5, after reading "0" 1 2 3 4 5 0, after adding
    // "6" 2 3 4 5 0 6. So "1" is dropped although "0" was remembered earlier.
    void seventhViewDropsTheLeastRecentlyUsed()
    {
        FakeClock clock;
        TerminalViewCache cache;
        for (int i = 0; i < 6; ++i)
            cache.remember(kOwner, kAccount, QString::number(i), view(i));
        QCOMPARE(markOf(cache.read(kOwner, kAccount, QStringLiteral("0"))), 0); // read: now the most recent
        cache.remember(kOwner, kAccount, QStringLiteral("6"), view(6));
        QCOMPARE(cache.size(), 6);
        QVERIFY(!cache.read(kOwner, kAccount, QStringLiteral("1")));
        QCOMPARE(markOf(cache.read(kOwner, kAccount, QStringLiteral("0"))), 0);
        cache.remember(kOwner, kAccount, QStringLiteral("2"), view(22)); // replaces, no eviction
        QCOMPARE(cache.size(), 6);
        QCOMPARE(markOf(cache.read(kOwner, kAccount, QStringLiteral("2"))), 22);
    }

    void viewsAgeOut()
    {
        FakeClock clock;
        TerminalViewCache cache;
        cache.remember(kOwner, kAccount, QStringLiteral("k"), view(1));
        cache.remember(kOwner, kAccount, QStringLiteral("old"), view(2));
        // Exactly 300 s: the age limit is inclusive, so this read still succeeds.
        clock.advance(300000);
        const auto snapshot = cache.readSnapshot(kOwner, kAccount, QStringLiteral("k"));
        QVERIFY(snapshot);
        // Reading moves a view to the end of the list but keeps its time, so repeated reads cannot
        // prolong its life.
        QCOMPARE(snapshot->savedAt, clock.now().addSecs(-300));
        clock.advance(1000);
        // At 301 s the read takes the entry out before it looks at the age, and does not put it
        // back.
        QVERIFY(!cache.read(kOwner, kAccount, QStringLiteral("old")));
        // "k" is just as old by now but still counts: the age is checked when a key is read or
        // copied, not by a timer.
        QCOMPARE(cache.size(), 1); // the old one is gone, the read one stays
    }

    void refusedViews()
    {
        FakeClock clock;
        TerminalViewCache cache;
        // Three refusals: no owner, no candles, and candles that are bare numbers, since only
        // objects count as candles.
        cache.remember(QString(), kAccount, QStringLiteral("k"), view(1));
        cache.remember(kOwner, kAccount, QStringLiteral("k"), QJsonObject{{QStringLiteral("shapes"), QJsonArray{1}}});
        cache.remember(kOwner, kAccount, QStringLiteral("k"), QJsonObject{{QStringLiteral("candles"), QJsonArray{1, 2}}});
        QCOMPARE(cache.size(), 0);
        QVERIFY(!cache.read(QString(), kAccount, QStringLiteral("k")));
    }

    void sizeBound()
    {
        FakeClock clock;
        TerminalViewCache cache;
        // This small view stays under "k" as the witness: a refused view must leave it alone, so
        // mark 1 is expected after each oversized attempt.
        cache.remember(kOwner, kAccount, QStringLiteral("k"), view(1));
        // {"candles":[{"t":1}],"shapes":"..."}: pad the text to the bound exactly, then one byte over.
        const QByteArray head = "{\"candles\":[{\"t\":1}],\"shapes\":\"";
        // The 2 is the closing quote and brace. The head has 31 bytes, so fill is 1,499,967 and 31
        // + 1,499,967 + 2 gives 1,500,000.
        const int fill = int(TerminalViewCache::kMostBytes - head.size() - 2);
        // The quick estimate counts six bytes a character and lands far above the bound, so the
        // real text is measured, and a length equal to the bound is accepted.
        cache.remember(kOwner, kAccount, QStringLiteral("fits"), view(1, {{QStringLiteral("shapes"), QString(fill, u'x')}}));
        QVERIFY(cache.read(kOwner, kAccount, QStringLiteral("fits")));
        cache.remember(kOwner, kAccount, QStringLiteral("k"), view(2, {{QStringLiteral("shapes"), QString(fill + 1, u'x')}}));
        // The size is checked before the older entry of the key is removed; the other order would
        // lose the view with mark 1.
        QCOMPARE(markOf(cache.read(kOwner, kAccount, QStringLiteral("k"))), 1);
        // Multi-byte characters count as their UTF-8 bytes.
        cache.remember(kOwner, kAccount, QStringLiteral("k"), view(3, {{QStringLiteral("shapes"), QString(fill / 2 + 1, QChar(0x00E9))}}));
        // 749,984 characters of two bytes plus the 33 around them make 1,500,001, one over.
        QCOMPARE(markOf(cache.read(kOwner, kAccount, QStringLiteral("k"))), 1);
        // Characters written as escapes count as their escapes, numbers as their longest digits.
        cache.remember(kOwner, kAccount, QStringLiteral("k"), view(4, {{QStringLiteral("shapes"), QString(fill / 6 + 1, QChar(0x01))}}));
        // 249,995 escapes of six bytes plus 33 make 1,500,003.
        QCOMPARE(markOf(cache.read(kOwner, kAccount, QStringLiteral("k"))), 1);
        QJsonArray longest;
        // Each number is 24 characters and its comma one more, so 60,001 of them pass 1,500,000.
        // An estimate below 24 a number could skip the measuring and let this view in.
        for (qint64 i = 0; i <= TerminalViewCache::kMostBytes / 25; ++i)
            longest.append(-1.2345678901234567e-300);
        cache.remember(kOwner, kAccount, QStringLiteral("k"), view(5, {{QStringLiteral("rsi"), longest}}));
        QCOMPARE(markOf(cache.read(kOwner, kAccount, QStringLiteral("k"))), 1);
    }

    void onlyTheKeptKeysComeBack()
    {
        FakeClock clock;
        TerminalViewCache cache;
        cache.remember(kOwner, kAccount, QStringLiteral("k"),
                       view(1, {{QStringLiteral("rsi"), QJsonArray{30}}, {QStringLiteral("secret"), 1},
                                {QStringLiteral("customLayoutRevision"), 4}}));
        const auto got = cache.read(kOwner, kAccount, QStringLiteral("k"));
        QVERIFY(got);
        // QJsonObject lists its keys sorted, so the expected order is alphabetical and not that of
        // kViewKeys.
        QCOMPARE(got->keys(), (QStringList{QStringLiteral("candles"), QStringLiteral("customLayoutRevision"), QStringLiteral("rsi")}));
    }

    void theReadViewIsTheRememberedValue()
    {
        FakeClock clock;
        TerminalViewCache cache;
        // A value its JSON text cannot hold (it would read back as null) comes back as it went in:
        // the view is not written out and parsed again on each read.
        const double unbounded = std::numeric_limits<double>::infinity();
        cache.remember(kOwner, kAccount, QStringLiteral("k"), view(1, {{QStringLiteral("atr"), unbounded}}));
        const auto got = cache.read(kOwner, kAccount, QStringLiteral("k"));
        QVERIFY(got);
        QCOMPARE(got->value(QStringLiteral("atr")).toDouble(0), unbounded);
        QCOMPARE(markOf(got), 1);
    }

    void copiesForOneOwnerAndAccount()
    {
        FakeClock clock;
        TerminalViewCache cache;
        cache.remember(kOwner, kAccount, QStringLiteral("a"), view(1));
        clock.advance(200000);
        cache.remember(kOwner, kAccount, QStringLiteral("b"), view(2));
        cache.remember(kOwner, QStringLiteral("a2"), QStringLiteral("c"), view(3));
        clock.advance(150000); // "a" is now 350 s old
        TerminalViewCache copy = cache.copyFor(kOwner, kAccount);
        // "a" is left out for its age and "c" for its account; "b", 150 s old, remains.
        QCOMPARE(copy.size(), 1);
        QCOMPARE(markOf(copy.read(kOwner, kAccount, QStringLiteral("b"))), 2);
        QCOMPARE(cache.copyFor(kOwner, QStringLiteral("a9")).size(), 0);

        TerminalViewCache other;
        other.remember(kOwner, kAccount, QStringLiteral("x"), view(9));
        // An empty owner empties the target, whatever the source holds.
        other.restoreFrom(cache, QString(), kAccount);
        QCOMPARE(other.size(), 0);
        other.remember(kOwner, kAccount, QStringLiteral("x"), view(9));
        // Restoring from itself returns before the list is cleared; otherwise the source would be
        // emptied before it was copied.
        other.restoreFrom(other, kOwner, kAccount);
        QCOMPARE(other.size(), 1);
        other.restoreFrom(cache, kOwner, QStringLiteral("a2"));
        // Restoring replaces and does not merge: "x" is fresh and of the same owner, yet it goes.
        QVERIFY(!other.read(kOwner, kAccount, QStringLiteral("x")));
        QCOMPARE(markOf(other.read(kOwner, QStringLiteral("a2"), QStringLiteral("c"))), 3);
        other.clear();
        QCOMPARE(other.size(), 0);
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalViewCacheTest)
#include "terminal_view_cache_test.moc"
