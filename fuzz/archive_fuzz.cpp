// The chart history archive as a chart finds it on disk: its index and pages, then the candles the
// screen adds and the times it browses to. The input is {"index": index (a map, or its text),
// "pages": {"<n>.json": page (a map, or its text)}, "add": [chart answers], "seed": chart answer,
// "at": [times]}.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/chart_history_archive.h"
#include "testing/run_task.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace dez;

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
    const QTemporaryDir folder;
    const QString directory = folder.path();
    fuzz::writeFile(QDir(directory).filePath(ChartArchive::kIndexFile), input.value(QStringLiteral("index")));
    const QJsonObject pages = object(input.value(QStringLiteral("pages")));
    for (auto it = pages.begin(); it != pages.end(); ++it) {
        // Only plain names: the input describes the folder, it does not reach outside it.
        if (!it.key().isEmpty() && !it.key().contains(u'/') && it.key() != u"." && it.key() != u"..")
            fuzz::writeFile(QDir(directory).filePath(it.key()), it.value());
    }
    try {
        const auto archive = testing::runTask(ChartArchive::acquire(directory, 1 << 20));
        fuzz::expect(archive->bytes() >= 0, "the archive counts a negative size");
        // The index may already record more than the quota; what the archive keeps is that no
        // write takes it there.
        const auto expectWithinQuota = [&archive](qint64 before) {
            fuzz::expect(archive->bytes() <= before || archive->bytes() <= archive->quota(),
                         "the archive grew past its quota");
        };
        for (const QJsonObject &document : objects(input.value(QStringLiteral("add")))) {
            const qint64 before = archive->bytes();
            try {
                (void)testing::runTask(archive->add(document));
            } catch (const FormatError &) {
            } catch (const ChartArchiveFull &) {
            }
            expectWithinQuota(before);
        }
        if (input.value(QStringLiteral("seed")).isObject()) {
            const qint64 before = archive->bytes();
            try {
                testing::runTask(archive->seed(input.value(QStringLiteral("seed")).toObject()));
            } catch (const FormatError &) {
            } catch (const ChartArchiveFull &) {
            }
            expectWithinQuota(before);
        }
        for (const QJsonValue &time : input.value(QStringLiteral("at")).toArray()) {
            (void)testing::runTask(archive->at(time.toDouble()));
            (void)testing::runTask(archive->before(time.toDouble()));
        }
        (void)archive->oldest();
        (void)archive->newest();
        (void)archive->complete();
    } catch (const StateError &) {
        // The folder could not be opened.
    }
    ChartArchive::forget(directory);
    return 0;
}
