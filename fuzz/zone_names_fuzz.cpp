// The time-zone database's text as the chart reads its zone and link names. Every name read is
// a whole field of the text: never empty, never holding a space or a line break.
#include "kelvaro_workspace/core/native_chart/model/chart_time.h"

#include "fuzz/fuzz_input.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &name : nativeChartZoneNamesOf(text)) {
        fuzz::expect(!name.isEmpty(), "an empty zone name");
        for (const char space : {' ', '\t', '\n', '\v', '\f', '\r'})
            fuzz::expect(!name.contains(space), "a zone name that is not one field");
        fuzz::expect(text.indexOf(name) >= 0, "a zone name the text does not hold");
    }
    return 0;
}
