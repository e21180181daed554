/*
 * Checks that the runs in a text widget react to mouse and click, and that a line limit shortens
 * both its height and its text. The click tests build the shared fixture, find a run by probing
 * points of the laid-out widget, then send mouse events there and compare what the openers
 * recorded. The limit tests need no shown widget: they ask for heights and shown text at a given
 * width.
 */
#include "kelvaro_workspace/ui/feed/feed_words_view.h"

#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {

const QString kId = QStringLiteral("3f6c2a1e-8b4d-4c7a-9e21-5d0b7f3a9c11");

// A point of the view over the first character of the run.
QPoint over(const FeedWords &words, qsizetype from)
{
    // Steps of 3 pixels down are finer than a line of text, while x goes pixel by pixel so that
    // the first hit is the run's left edge. The 2 added to x moves the point off that edge.
    for (int y = 2; y < words.height(); y += 3) {
        for (int x = 0; x < words.width(); ++x) {
            const auto span = words.spanAt(QPoint(x, y));
            if (span && span->from == from)
                return QPoint(x + 2, y);
        }
    }
    // No x in the scan is negative, so -1 can only mean that the run was not found.
    return QPoint(-1, -1);
}

struct Shown {
    Shown()
    {
        // No layout sizes this widget, so it gets the height its text needs at 520; the scan for
        // runs stops at that height.
        words.resize(520, words.heightForWidth(520));
        words.show();
    }
    // Must stay declared before the widget, which is built from it: members are initialised in
    // this order. The mention starts at index 3, after "hi ".
    QString text = QStringLiteral("hi @Ana see ") + feedPostLink(kId) + QStringLiteral(" ok");
    FeedWords words{text, {{QStringLiteral("m-ana"), QStringLiteral("Ana")}}, TextStyle{}};
};

} // namespace

class FeedWordsViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void runsOpenTheirMemberOrPost()
    {
        Shown s;
        QStringList opened;
        s.words.setMentionOpener([&opened](const QString &id) { opened.append(QStringLiteral("member ") + id); });
        s.words.setPostOpener([&opened](const QString &id) { opened.append(QStringLiteral("post ") + id); });
        QCOMPARE(s.words.spans().size(), 2);
        const QPoint mention = over(s.words, 3);
        const QPoint link = over(s.words, s.text.indexOf(u"http"));
        QVERIFY(mention.x() >= 0 && link.x() >= 0);
        QTest::mouseMove(&s.words, mention);
        QCOMPARE(s.words.cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(&s.words, QPoint(1, mention.y()));
        QCOMPARE(s.words.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(&s.words, Qt::LeftButton, {}, mention);
        QTest::mouseClick(&s.words, Qt::LeftButton, {}, link);
        // x = 1 falls on the plain "hi", so this click must add no third entry.
        QTest::mouseClick(&s.words, Qt::LeftButton, {}, QPoint(1, mention.y()));
        QCOMPARE(opened, (QStringList{QStringLiteral("member m-ana"), QStringLiteral("post ") + kId}));
    }

    void withoutAnOpenerARunDoesNothing()
    {
        Shown s;
        QStringList opened;
        // Only mentions get an opener here, so a link that used it by mistake would show up in the
        // list.
        s.words.setMentionOpener([&opened](const QString &id) { opened.append(id); });
        const QPoint link = over(s.words, s.text.indexOf(u"http"));
        QTest::mouseMove(&s.words, link);
        QCOMPARE(s.words.cursor().shape(), Qt::ArrowCursor);
        QTest::mouseClick(&s.words, Qt::LeftButton, {}, link);
        QVERIFY(opened.isEmpty());
    }

    void aLineLimitCutsTheHeight()
    {
        FeedWords words(QStringLiteral("one two three four five six seven eight nine ten eleven twelve"), {}, TextStyle{});
        const int all = words.heightForWidth(60);
        words.setLineLimit(2);
        // The width is the one measured before the limit, so a remembered height that outlived the
        // change would fail here.
        QVERIFY(words.heightForWidth(60) < all);
        QVERIFY(words.heightForWidth(60) > 0);
    }

    // The last line a limit allows ends with an ellipsis when text is left over; the runs before
    // the cut keep their colour, a run past it is gone.
    void aLimitedTextEndsWithAnEllipsis_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("cut");
        const QString words = QStringLiteral("Gold held the London low again and the range is narrow today. ");
        // The second mention starts at index 380 (8 + 6 × 62), far past two lines at width 220.
        QTest::newRow("a long body with a mention") << QStringLiteral("hi @Ana ") + words.repeated(6) + QStringLiteral("@Ana") << true;
        QTest::newRow("a body that fits") << QStringLiteral("hi @Ana ok") << false;
    }
    void aLimitedTextEndsWithAnEllipsis()
    {
        QFETCH(QString, text);
        QFETCH(bool, cut);
        FeedWords words(text, {{QStringLiteral("m-ana"), QStringLiteral("Ana")}}, TextStyle{});
        words.setLineLimit(2);
        const FeedWordsShown shown = words.shownAt(220);
        QCOMPARE(shown.text.endsWith(u'\u2026'), cut);
        if (cut) {
            QVERIFY(shown.text.size() < text.size());
            // Without the ellipsis and any space before it, what is left must be an unchanged
            // start of the text.
            QVERIFY(text.startsWith(shown.text.chopped(1).trimmed()));
            // "@Ana" fills indexes 3 to 6, so the end, 7, is exclusive.
            QCOMPARE(shown.spans, (QList<FeedSpan>{{3, 7, {}, QStringLiteral("m-ana")}}));
        } else {
            QCOMPARE(shown.text, text);
            QCOMPARE(shown.spans, words.spans());
        }
    }
};

DEZ_TEST_MAIN(FeedWordsViewTest)
#include "feed_words_view_test.moc"
