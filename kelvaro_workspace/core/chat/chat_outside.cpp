/*
 * Decides which received files the system may open, and makes the copies that leave the cache. For
 * opening, the name's extension and the file's first bytes must agree on a kind in the table; the
 * copy then gets a cleaned name with that kind's extension. Saving takes a file of any kind but
 * drops the permission to run it.
 */
#include "kelvaro_workspace/core/chat/chat_outside.h"

#include "kelvaro_workspace/core/base/outside_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <initializer_list>

namespace dez {

namespace {

// Signatures are measured as C strings, so a zero byte cannot be written in one; "?" stands at
// such places. The longest has 12 bytes, and one longer than kChatOpenableHead (16) could never
// match.
struct OpenableKind {
    const char *extension;
    const char *opensAs; // the extension of the opened copy
    // The first bytes a file of this kind starts with (any of them; "?" matches any byte); none
    // for a kind without a signature.
    std::initializer_list<const char *> signatures;
};

// Documents and media only: nothing here runs anything when the system opens it.
const OpenableKind kOpenable[] = {
    {"pdf", "pdf", {"%PDF-"}},
    {"png", "png", {"\x89PNG\r\n\x1a\n"}},
    {"jpg", "jpg", {"\xff\xd8\xff"}},
    {"jpeg", "jpg", {"\xff\xd8\xff"}},
    {"gif", "gif", {"GIF87a", "GIF89a"}},
    {"webp", "webp", {"RIFF????WEBP"}},
    {"mp4", "mp4", {"????ftyp"}},
    {"m4v", "m4v", {"????ftyp"}},
    {"mov", "mov", {"????ftyp", "????moov", "????mdat", "????wide", "????free", "????skip"}},
    {"m4a", "m4a", {"????ftyp"}},
    {"mp3", "mp3", {"ID3", "\xff\xfb", "\xff\xf3", "\xff\xf2"}},
    {"wav", "wav", {"RIFF????WAVE"}},
    {"txt", "txt", {}},
};

// The length is checked first, so a short or empty head is a mismatch and is never read past its
// end.
bool startsWith(const QByteArray &head, const char *signature)
{
    const qsizetype length = qsizetype(qstrlen(signature));
    if (head.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i)
        if (signature[i] != '?' && head.at(i) != signature[i])
            return false;
    return true;
}

// A text file holds no NUL byte at its start: a program renamed ".txt" is not text.
bool looksLikeText(const QByteArray &head)
{
    return !head.contains('\0');
}

} // namespace

QString chatOpenableKind(const QString &name, const QByteArray &head)
{
    const QString base = QFileInfo(name).fileName();
    const qsizetype dot = base.lastIndexOf(u'.');
    // Refuses a name with no dot (-1), one with just a leading dot such as ".pdf" (0), and one
    // that ends in its dot.
    if (dot <= 0 || dot + 1 >= base.size())
        return QString();
    const QString extension = base.mid(dot + 1).toLower();
    for (const OpenableKind &kind : kOpenable) {
        if (extension != QLatin1StringView(kind.extension))
            continue;
        if (kind.signatures.size() == 0)
            return looksLikeText(head) ? QString::fromLatin1(kind.opensAs) : QString();
        for (const char *signature : kind.signatures)
            if (startsWith(head, signature))
                return QString::fromLatin1(kind.opensAs);
        // The extension's row settles it: "x.jpg" holding PDF bytes is refused, not tried as a
        // PDF.
        return QString();
    }
    return QString();
}

QString chatSafeFileName(const QString &name)
{
    return outsideFileName(name);
}

QString chatOpenableCopy(const QString &cached, const QString &name)
{
    QFile source(cached);
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    const QString kind = chatOpenableKind(name, source.read(kChatOpenableHead));
    source.close();
    if (kind.isEmpty())
        return QString();
    QString safe = chatSafeFileName(name);
    // Swaps the last extension for the kind's: "x.PDF" becomes "x.pdf".
    safe = safe.left(safe.lastIndexOf(u'.') > 0 ? safe.lastIndexOf(u'.') : safe.size()) + u'.' + kind;
    const QFileInfo from(cached);
    // "key-1.bin" gives "open-key-1", so attachments that share a name do not collide.
    const QString folder = from.absolutePath() + QStringLiteral("/open-") + from.completeBaseName();
    if (!QDir().mkpath(folder))
        return QString();
    const QString target = QDir(folder).filePath(safe);
    // An existing copy of equal size is reused. Another is removed first, since QFile::copy does
    // not overwrite.
    if (!QFileInfo::exists(target) || QFileInfo(target).size() != from.size()) {
        QFile::remove(target);
        if (!QFile::copy(cached, target))
            return QString();
    }
    return target;
}

bool chatSaveCopy(const QString &cached, const QString &target)
{
    if (target.isEmpty())
        return false;
    const QFileInfo place(target);
    // Lies in the target's own folder, so the final step is a plain rename there: "setup.exe" goes
    // through ".setup.exe.part".
    const QString side = place.absolutePath() + QStringLiteral("/.") + place.fileName() + QStringLiteral(".part");
    QFile::remove(side);
    if (!QFile::copy(cached, side))
        return false;
    // The saved file can be read, never run.
    QFile::setPermissions(side, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ReadOther);
    // QFile::rename does not replace an existing file, hence the removal before it.
    if ((QFileInfo::exists(target) && !QFile::remove(target)) || !QFile::rename(side, target)) {
        QFile::remove(side);
        return false;
    }
    return true;
}

} // namespace dez
