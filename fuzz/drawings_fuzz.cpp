// Chart drawings as they come back from the server's set, a layout file or this device's kept
// copy. The input is {"drawings": [maps], "base": [maps], "remote": [maps], "kept": the kept copy
// (a map, or its text)}. A drawing that reads must write out as text that reads back as the same
// text; the merge must keep each id once and at most 1000 drawings; a kept copy that reads must
// be written and read back as the same copy.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawings.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"
#include "testing/run_task.h"

#include <QDir>
#include <QJsonArray>
#include <QSet>
#include <QTemporaryDir>

using namespace dez;

namespace {
const QString kOwner = QStringLiteral("member-1");
const QString kSymbol = QStringLiteral("XAU_USD");

void readsBack(const QJsonObject &map)
{
    std::optional<NativeDrawing> drawing;
    try {
        drawing = NativeDrawing::read(map);
    } catch (const Failure &) {
        return;
    }
    try {
        // Compared as written: a tool that is no volume tool keeps no volume settings in its text.
        const NativeDrawing again = NativeDrawing::read(drawing->toJson().toObject());
        if (!(again.toJson() == drawing->toJson()))
            std::fprintf(stderr, "read: %s\nback: %s\n", qPrintable(drawing->toJson().toText()), qPrintable(again.toJson().toText()));
        fuzz::expect(again.toJson() == drawing->toJson(), "a drawing does not read back as itself");
    } catch (const Failure &) {
        fuzz::broken("a drawing it wrote does not read back");
    }
    fuzz::expect(nativeDrawingCanonicalText(drawing->toJson().toObject()) == nativeDrawingCanonicalText(map),
                 "a drawing's canonical text changed by writing it out");
}

bool sameKept(const NativeMarketDrawingsKept &a, const NativeMarketDrawingsKept &b)
{
    return a.drawings == b.drawings && a.synced == b.synced && a.revision == b.revision && a.adopted == b.adopted;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const QList<QJsonObject> drawings = objects(input.value(QStringLiteral("drawings")));
    for (const QJsonObject &map : drawings)
        readsBack(map);

    const NativeDrawingMerge merge = mergeNativeDrawingSets(objects(input.value(QStringLiteral("base"))), drawings,
                                                            objects(input.value(QStringLiteral("remote"))));
    fuzz::expect(merge.drawings.size() <= DezMarketDrawings::kMostDrawings, "the merge keeps over 1000 drawings");
    fuzz::expect(merge.dropped >= 0, "the merge drops a negative count");
    QSet<QString> ids;
    for (const QJsonObject &map : merge.drawings) {
        const QString id = nativeDrawingMapId(map);
        fuzz::expect(!ids.contains(id), "the merge keeps an id twice");
        ids.insert(id);
    }

    const QJsonValue kept = input.value(QStringLiteral("kept"));
    if (kept.isUndefined())
        return 0;
    const QTemporaryDir root;
    const QString support = root.path();
    const QString folder = support + u'/' + NativeMarketDrawingsRepository::kFolder;
    QDir().mkpath(folder);
    fuzz::writeFile(folder + u'/' + NativeMarketDrawingsRepository::fileName(kOwner, kSymbol), kept);
    auto repository = std::make_shared<NativeMarketDrawingsRepository>([support] { return support; });
    if (const auto read = testing::runTask(repository->readKept(kOwner, kSymbol))) {
        for (const QJsonObject &map : read->drawings)
            readsBack(map);
        testing::runTask(repository->writeKept(kOwner, kSymbol, *read, [] { return true; }));
        const auto again = testing::runTask(repository->readKept(kOwner, kSymbol));
        fuzz::expect(again && sameKept(*again, *read), "a kept copy does not read back as written");
    }
    (void)testing::runTask(repository->readKept(kOwner, QStringLiteral("EUR_USD")));
    return 0;
}
