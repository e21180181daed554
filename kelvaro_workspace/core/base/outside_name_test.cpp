/*
 * Runs outsideFileName and withoutInvisibles over tables of names and texts with the expected
 * results. The name rows follow the steps of the cleaning: invisible characters, folders,
 * forbidden characters, trimming, the fallback, then the cut to 255 bytes. Several rows pass only
 * if those steps run in that order. Each name is also cleaned a second time to show that the
 * result is stable.
 */
#include "kelvaro_workspace/core/base/outside_name.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

namespace {
QString times(const QString &piece, int count)
{
    return piece.repeated(count);
}
} // namespace

class OutsideNameTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesAsShownAndSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Report 2026.pdf") << QStringLiteral("Report 2026.pdf");
        // Only the override goes; the letters stay in their stored order, so the real ending .exe
        // becomes visible.
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoicefdp.exe");
        QTest::newRow("isolates and embeddings") << QStringLiteral("a\u2067b\u2069\u202Bc\u202C.pdf") << QStringLiteral("abc.pdf");
        QTest::newRow("marks") << QStringLiteral("\u200Ephoto\u200F\u061C.png") << QStringLiteral("photo.png");
        QTest::newRow("zero-width") << QStringLiteral("re\u200Bpo\u200Crt\u2060\uFEFF.pdf") << QStringLiteral("report.pdf");
        QTest::newRow("soft hyphen") << QStringLiteral("in\u00ADvoice.pdf") << QStringLiteral("invoice.pdf");
        QTest::newRow("tag characters") << (QStringLiteral("doc") + QString::fromUcs4(U"\U000E0041\U000E007F") + QStringLiteral(".txt"))
                                        << QStringLiteral("doc.txt");
        QTest::newRow("line breaks and controls") << QStringLiteral("a\u2028b\nc\td\u0007.pdf") << QStringLiteral("abcd.pdf");
        // 0xD800 is followed by a dot, not by a low surrogate, so it stays a single code point and
        // is dropped as half a pair.
        QTest::newRow("broken surrogate") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral(".pdf")) << QStringLiteral("a.pdf");
        QTest::newRow("folders") << QStringLiteral("../../etc/passwd") << QStringLiteral("passwd");
        // The cut falls after the last slash of either kind, which takes the drive and its colon
        // away too.
        QTest::newRow("other folders") << QStringLiteral("C:\\Users\\m\\run.exe") << QStringLiteral("run.exe");
        QTest::newRow("folder characters") << QStringLiteral("a:b*c?\"<>|.pdf") << QStringLiteral("abc.pdf");
        // Trimming has to follow the removal of the zero-width space: done first, it would leave
        // the space before that character at the end of the name.
        QTest::newRow("spaces around") << QStringLiteral("  notes.txt \u200B ") << QStringLiteral("notes.txt");
        QTest::newRow("hidden") << QStringLiteral(".bashrc") << QStringLiteral("attachment.bashrc");
        // The dot becomes the first character only after the override is gone, so the test for a
        // hidden name must come after the cleaning.
        QTest::newRow("hidden once cleaned") << QStringLiteral("\u202E.desktop") << QStringLiteral("attachment.desktop");
        // Unicode counts these two fillers as letters, so they are caught by their code points,
        // not by category.
        QTest::newRow("fillers only") << QStringLiteral("\u3164\u115F.pdf") << QStringLiteral("attachment.pdf");
        QTest::newRow("empty") << QString() << QStringLiteral("attachment");
        QTest::newRow("empty once cleaned") << QStringLiteral("\u202E\u200B \u2066") << QStringLiteral("attachment");
        // The joiner is a format character like those dropped above, but stays because both
        // neighbours are pictographs.
        QTest::newRow("emoji keeps its joiner")
            << QString::fromUcs4(U"\U0001F468\u200D\U0001F469.png") << QString::fromUcs4(U"\U0001F468\u200D\U0001F469.png");
        QTest::newRow("255 bytes stay") << (times(QStringLiteral("a"), 251) + QStringLiteral(".pdf"))
                                        << (times(QStringLiteral("a"), 251) + QStringLiteral(".pdf"));
        // The extension takes 4 bytes, which leaves 251 for the rest, so one letter is dropped.
        QTest::newRow("256 bytes keep the extension") << (times(QStringLiteral("a"), 252) + QStringLiteral(".pdf"))
                                                      << (times(QStringLiteral("a"), 251) + QStringLiteral(".pdf"));
        // Two-byte letters can't fill the 251 bytes exactly: 125 take 250, and a 126th would need
        // 252. The result has 254 bytes.
        QTest::newRow("two-byte letters at the cut") << (times(QStringLiteral("\u00E9"), 150) + QStringLiteral(".pdf"))
                                                     << (times(QStringLiteral("\u00E9"), 125) + QStringLiteral(".pdf"));
        // Here 62 letters take 248 bytes and one more would make 252, over the 251 left.
        QTest::newRow("four-byte letters at the cut") << (times(QString::fromUcs4(U"\U0001F600"), 70) + QStringLiteral(".png"))
                                                      << (times(QString::fromUcs4(U"\U0001F600"), 62) + QStringLiteral(".png"));
        QTest::newRow("long without extension") << times(QStringLiteral("b"), 300) << times(QStringLiteral("b"), 255);
        // What follows the dot is longer than the 32 bytes allowed for an extension, so the name
        // is cut as a whole: 2 + 253 = 255.
        QTest::newRow("long after a far dot") << (QStringLiteral("a.") + times(QStringLiteral("b"), 300))
                                              << (QStringLiteral("a.") + times(QStringLiteral("b"), 253));
        // The length is measured after the cleaning. Before it, each zero-width space would add 3
        // bytes.
        QTest::newRow("invisibles do not count") << (times(QStringLiteral("a\u200B"), 251) + QStringLiteral(".pdf"))
                                                 << (times(QStringLiteral("a"), 251) + QStringLiteral(".pdf"));
    }
    void namesAsShownAndSaved()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString cleaned = outsideFileName(name);
        QCOMPARE(cleaned, expected);
        QVERIFY(cleaned.toUtf8().size() <= kLongestFileNameBytes);
        // Holds for the fallback rows too: attachment.bashrc no longer starts with a dot and gets
        // no second prefix.
        QCOMPARE(outsideFileName(cleaned), cleaned); // cleaning twice changes nothing
    }

    void textKeepsWhatIsSeen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("Happy dance") << QStringLiteral("Happy dance");
        // Right-to-left letters are kept; only the characters that control direction are dropped.
        QTest::newRow("accents and scripts") << QStringLiteral("Caf\u00E9 \u05E9\u05DC\u05D5\u05DD \u4F60\u597D")
                                             << QStringLiteral("Caf\u00E9 \u05E9\u05DC\u05D5\u05DD \u4F60\u597D");
        QTest::newRow("override and zero-width") << QStringLiteral("cat\u202E\u200B gif") << QStringLiteral("cat gif");
        // A line break is dropped with no space in its place, so the words run together.
        QTest::newRow("line break") << QStringLiteral("two\nlines") << QStringLiteral("twolines");
    }
    void textKeepsWhatIsSeen()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(withoutInvisibles(text), expected);
    }
};

DEZ_TEST_GUILESS_MAIN(OutsideNameTest)
#include "outside_name_test.moc"
