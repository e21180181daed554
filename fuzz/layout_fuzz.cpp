// The chart layouts folder as a chart finds it on start: its own file, the previous broker chart's
// and earlier layouts that may name it. The input is {"own": layout, "previous": layout, "others":
// [layouts]}, each a map or its text. A layout that is found must save and read back as the same
// document.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"
#include "testing/run_task.h"

#include <QDir>
#include <QTemporaryDir>

using namespace dez;

namespace {
const QString kOwner = QStringLiteral("member-1");
const QString kAccount = QStringLiteral("acct-9");

template<typename Read>
std::optional<NativeChartDocument> tried(Read read)
{
    try {
        return testing::runTask(read());
    } catch (const Failure &) {
        return std::nullopt;
    }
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
    const QTemporaryDir root;
    const QString support = root.path();
    const QString folder = support + u'/' + NativeLayoutRepository::kFolder;
    QDir().mkpath(folder);
    const NativeChartIdentity analysis =
        NativeChartIdentity::analysis(kOwner, QStringLiteral("XAU_USD"), QStringLiteral("M5"), kAccount, QStringLiteral("1:1"));
    const NativeChartIdentity broker(kOwner, kAccount, QStringLiteral("XAU_USD"), QStringLiteral("M5"), QStringLiteral("1:1"),
                                     QStringLiteral("5001234"), QStringLiteral("Kelvaro-Live"));
    fuzz::writeFile(folder + u'/' + NativeLayoutRepository::fileName(analysis), input.value(QStringLiteral("own")));
    fuzz::writeFile(folder + u'/' + NativeLayoutRepository::fileName(broker), input.value(QStringLiteral("previous")));
    int n = 0;
    for (const QJsonValue &other : input.value(QStringLiteral("others")).toArray())
        fuzz::writeFile(folder + u'/' + QStringLiteral("%1.json").arg(++n, 64, 16, QLatin1Char('0')), other);

    NativeLayoutRepository repository([support] { return support; });
    (void)tried([&] { return repository.read(analysis); });
    (void)tried([&] { return repository.read(broker); });
    if (const auto found = tried([&] { return repository.readAnalysis(analysis, broker); })) {
        try {
            testing::runTask(repository.write(analysis, *found, [] { return true; }));
        } catch (const StateError &) {
            return 0; // too large to save: the chart keeps its earlier file
        }
        const auto again = tried([&] { return repository.read(analysis); });
        fuzz::expect(again && again->encode() == found->encode(), "a found layout does not save and read back as itself");
    }
    return 0;
}
