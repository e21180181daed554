// A back-test result as the research calendar and trades list read it: the month grid of every
// month the result lists ("months") and of the month asked for ("month", "yyyy-MM"), the trades of
// its report ("report" with "trades") under every filter with their pages, their CSV and the
// trades closed on each listed day ("days"). A month grid holds whole weeks with its days after
// the blanks; a filter lists a part of the trades, last first, the five filters together listing
// each trade as often as its side and its state; a page lies within the list.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/research/research_calendar.h"
#include "kelvaro_workspace/core/research/research_trades.h"

using namespace dez;

namespace {
void checkMonth(const QJsonObject &result, const QDate &month)
{
    const ResearchCalendarMonth shown = ResearchCalendarMonth::of(result, month);
    fuzz::expect(shown.month.isValid() && shown.month.day() == 1 && shown.blanks >= 0 && shown.blanks < 7
                     && shown.days == shown.month.daysInMonth() && shown.cells % 7 == 0
                     && shown.cells >= shown.blanks + shown.days && shown.cells < shown.blanks + shown.days + 7,
                 "a month grid that is not whole weeks of its days");
    int days = 0;
    for (int cell = 0; cell < shown.cells; ++cell) {
        const std::optional<QDate> day = shown.dayOf(cell);
        if (!day)
            continue;
        ++days;
        fuzz::expect(day->month() == month.month() && day->day() == cell - shown.blanks + 1, "a cell of another day");
        const std::optional<QJsonObject> record = shown.record(*day);
        (void)researchDayColour(record);
        if (record)
            fuzz::expect(!researchDayNet(*record).isEmpty(), "a day record without its net");
    }
    fuzz::expect(days == shown.days, "a grid without every day of its month");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto result = fuzz::jsonInput(data, size);
    if (!result)
        return 0;
    for (const QJsonObject &record : objects(result->value(u"months"))) {
        const QDate month = QDate::fromString(textValue(record.value(u"month")) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
        if (month.isValid())
            checkMonth(*result, month);
    }
    const QDate asked = QDate::fromString(textValue(result->value(u"month")) + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    if (asked.isValid())
        checkMonth(*result, asked);

    const QJsonObject report = object(result->value(u"report"));
    const qsizetype all = objects(report.value(u"trades")).size();
    qsizetype sides = 0;
    qsizetype states = 0;
    for (const QString &filter : researchTradeFilters()) {
        const QList<QJsonObject> listed = researchListedTrades(report, filter);
        fuzz::expect(listed.size() <= all, "a filter that lists more trades than there are");
        if (filter == u"All")
            fuzz::expect(listed.size() == all && (listed.isEmpty() || listed.first() == objects(report.value(u"trades")).last()),
                         "all trades but not last first");
        else if (filter == u"Long" || filter == u"Short")
            sides += listed.size();
        else
            states += listed.size();
        for (const int asked : {-1, 0, 1, 1000000}) {
            const ResearchTradePage page = researchTradePage(int(listed.size()), asked);
            fuzz::expect(page.shown >= 0 && page.shown < page.pageCount && page.count >= 0
                             && page.count <= ResearchTradePage::kPerPage && page.first + page.count <= listed.size(),
                         "a page outside the list");
        }
        const QString csv = researchCsv(listed);
        fuzz::expect(!csv.isEmpty(), "a CSV without its header");
    }
    fuzz::expect(sides == all && states == all, "filters that do not part the trades");
    for (const QJsonObject &day : objects(result->value(u"days"))) {
        const QDate date = QDate::fromString(textValue(day.value(u"day")), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid())
            fuzz::expect(researchTradesClosedOn(report, date).size() <= all, "more trades closed on a day than there are");
    }
    return 0;
}
