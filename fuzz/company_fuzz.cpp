// The maker's indicator output of a chart answer: overlays, order zones, the moving average,
// tables, sub-panes and bar colours, read against the answer's own candles. The reader never
// fails; what it keeps must stay within its bounds and line up with the bars.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"

#include <QJsonArray>

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonObject> answer = fuzz::jsonInput(data, size);
    if (!answer)
        return 0;
    QList<Bar> bars;
    for (const QJsonValue &candle : answer->value(u"candles").toArray()) {
        if (const std::optional<Bar> bar = Bar::read(candle.toObject()))
            bars.append(*bar);
    }
    const NativeCompanyChartData company = NativeCompanyChartData::read(*answer, bars);
    fuzz::expect(company.emaValues().isEmpty() || company.emaValues().size() == bars.size(),
                 "the moving average does not line up with the bars");
    fuzz::expect(company.tables().size() <= NativeCompanyChartData::kMostTables, "more tables than the chart keeps");
    fuzz::expect(company.panes().size() <= 4, "more sub-panes than the chart keeps");
    for (auto it = company.barColors().cbegin(); it != company.barColors().cend(); ++it)
        fuzz::expect(it.key() >= 0 && it.key() < bars.size(), "a bar colour names no bar");
    return 0;
}
