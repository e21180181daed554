#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

#include <sys/prctl.h>

// The server double of a benchmark runs in a child process of the benchmark itself, so that its
// work never counts as the member's side's. True in the child (its arguments hold --serve), which
// then goes with its parent, even when the parent crashes.
inline bool servesAsChild(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--serve") {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            return true;
        }
    }
    return false;
}

// Starts this program again with --serve and the arguments; the origin of the "origin ADDRESS"
// line the child prints once it listens, or nothing when it did not start.
inline QString startChildDouble(QProcess &child, const QStringList &arguments = {})
{
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--serve")} + arguments);
    QString origin;
    while (origin.isEmpty() && child.waitForReadyRead(10000)) {
        while (origin.isEmpty() && child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith(u"origin "))
                origin = line.mid(7);
        }
    }
    return origin;
}
