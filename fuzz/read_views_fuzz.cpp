// A member's saved read views as read back from disk. An input that is gzip already is the file
// itself; anything else is gzipped first, so that the JSON inside is reached too.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/store/saved_read_views.h"
#include "testing/gzip.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

using namespace dez;

namespace {
const QString kOwner = QStringLiteral("member-1");
const QString kAccount = QStringLiteral("acct-1");
QTemporaryDir *g_folder = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    g_folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    QByteArray file = fuzz::bytes(data, size);
    if (!file.startsWith("\x1f\x8b")) {
        // The fastest level: the reader sees the same JSON whatever the level.
        file = testing::gzipped(file, 1);
        if (file.isEmpty())
            fuzz::broken("zlib did not start");
    }
    SavedReadViews views([] { return g_folder->path(); },
                         [] { return QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC); });
    const QString path = QDir(views.folder()).filePath(SavedReadViews::fileName(kOwner, kAccount));
    QDir().mkpath(views.folder());
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size())
        fuzz::broken("the fuzz folder refused a write");
    out.close();
    const SavedReadViewSet set = QCoro::waitFor(views.read(kOwner, kAccount));
    fuzz::expect(set.views.size() <= SavedReadViews::kMostViews, "more saved views came back than a file keeps");
    for (const auto &[key, view] : set.views)
        fuzz::expect(SavedReadViews::holds(key, kAccount), "a saved view of another account came back");
    return 0;
}
