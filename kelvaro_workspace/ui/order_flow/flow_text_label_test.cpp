/*
 * Checks that FlowTextLabel answers heightForWidth with the same heights as a plain QLabel while
 * laying its text out less often. Both tests dress one label of each kind alike, compare their
 * heights, then read layouts() to count the asks that missed the kept heights. The _data slots
 * supply the rows, and Qt Test runs the matching slot once per row.
 */
#include "kelvaro_workspace/ui/order_flow/flow_text_label.h"

#include "testing/test_main.h"

#include <QtTest>

#include <functional>

using namespace dez::flow;

namespace {
const QString kNote = QStringLiteral("<div style=\"line-height:135%\">A setup needs stops taken inside a supply or "
                                     "demand zone of M5 or higher, and a close back inside.<br>No earlier setup on "
                                     "this chart.</div>");
const QString kPlain = QStringLiteral("Buy stops above 2651.20 are being taken");

// The same text in a plain label, as the heights must come out.
void dress(QLabel &label, Qt::TextFormat format, const QString &text)
{
    label.setTextFormat(format);
    label.setWordWrap(true);
    label.setText(text);
    label.setStyleSheet(QStringLiteral("font-size:11px;"));
}
} // namespace

class FlowTextLabelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laysOutOncePerWidth_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<int>("layouts");
        // Four rounds over three widths make 12 asks but 3 layouts: the first round fills the list
        // and the later ones read from it.
        QTest::newRow("a rich note, with the scroll bar and without") << int(Qt::RichText) << kNote
                                                                      << QList<int>{255, 276, 262} << 4 << 3;
        // Width 0 is kept like any other width, so 12 asks at four widths give 4 layouts.
        QTest::newRow("a wrapped cell at its least and its share") << int(Qt::PlainText) << kPlain
                                                                   << QList<int>{0, 16, 50, 48} << 3 << 4;
        QList<int> many;
        // Nine widths, 40 to 360, against eight kept: 360 pushes out 40, so in round two 40 misses
        // and pushes out 80, which then misses in turn. All 18 asks lay out.
        for (int w = 1; w <= FlowTextLabel::kWidths + 1; ++w)
            many << 40 * w;
        // The oldest width is let go for the newest.
        QTest::newRow("more widths than it keeps") << int(Qt::PlainText) << kPlain << many << 2
                                                   << int(2 * (FlowTextLabel::kWidths + 1));
    }
    void laysOutOncePerWidth()
    {
        QFETCH(int, format);
        QFETCH(QString, text);
        QFETCH(QList<int>, widths);
        QFETCH(int, rounds);
        QFETCH(int, layouts);
        FlowTextLabel label;
        QLabel plain;
        dress(label, Qt::TextFormat(format), text);
        dress(plain, Qt::TextFormat(format), text);
        // The style sheet's font has to be in force before the first ask; a later polish could
        // clear the kept heights and raise the count.
        label.ensurePolished();
        plain.ensurePolished();
        for (int round = 0; round < rounds; ++round) {
            for (int width : std::as_const(widths))
                QCOMPARE(label.heightForWidth(width), plain.heightForWidth(width));
        }
        QCOMPARE(label.layouts(), layouts);
    }

    void changeMeasuresAgain_data()
    {
        // The rows cover both ways a height is dropped: text, wrapping and format are caught by
        // the compare in heightForWidth, font and margins by changeEvent.
        QTest::addColumn<std::function<void(QLabel &)>>("change");
        QTest::newRow("another text") << std::function<void(QLabel &)>([](QLabel &l) { l.setText(kPlain + kPlain); });
        QTest::newRow("a larger font") << std::function<void(QLabel &)>(
            [](QLabel &l) { l.setStyleSheet(QStringLiteral("font-size:17px;")); });
        QTest::newRow("margins") << std::function<void(QLabel &)>([](QLabel &l) { l.setContentsMargins(30, 8, 30, 8); });
        QTest::newRow("no wrapping") << std::function<void(QLabel &)>([](QLabel &l) { l.setWordWrap(false); });
        QTest::newRow("rich text") << std::function<void(QLabel &)>([](QLabel &l) {
            l.setTextFormat(Qt::RichText);
            l.setText(kNote);
        });
    }
    void changeMeasuresAgain()
    {
        QFETCH(std::function<void(QLabel &)>, change);
        FlowTextLabel label;
        QLabel plain;
        dress(label, Qt::PlainText, kPlain);
        dress(plain, Qt::PlainText, kPlain);
        label.ensurePolished();
        plain.ensurePolished();
        // Fills the list for width 120, so that a change that went unnoticed would return this old
        // height below.
        QCOMPARE(label.heightForWidth(120), plain.heightForWidth(120));
        change(label);
        change(plain);
        label.ensurePolished();
        plain.ensurePolished();
        QCOMPARE(label.heightForWidth(120), plain.heightForWidth(120));
        // One layout before the change and one after it; a count of 1 would mean the old height
        // was served again.
        QCOMPARE(label.layouts(), 2);
    }
};

DEZ_TEST_MAIN(FlowTextLabelTest)
#include "flow_text_label_test.moc"
