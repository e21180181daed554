// The smart-calendar answer as the page reads it. Whatever the server sends, the reader keeps at
// most 100 events, earliest first, each "High" or "Medium"; at most 6 saved notes, each ready with
// a summary; a breakdown it gives has its 8 sections and a neutral longer term while unconfirmed;
// and every release time gives a countdown.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/calendar/smart_calendar.h"

using namespace dez;

namespace {
void checkEvent(const SmartCalendarEvent &event, const QDateTime &from)
{
    fuzz::expect(event.impact == u"High" || event.impact == u"Medium", "an impact other than High or Medium");
    fuzz::expect(!event.id.isEmpty() && !event.title.isEmpty(), "an event without an id or a title text");
    for (const auto *figure : {&event.forecast, &event.previous, &event.actual})
        fuzz::expect(!*figure || (!(*figure)->isEmpty() && **figure == (*figure)->trimmed()), "an untrimmed or empty figure");
    const QJsonObject breakdown = event.breakdown();
    if (!breakdown.isEmpty()) {
        fuzz::expect(objects(breakdown.value(u"sections")).size() == 8, "a breakdown without its 8 sections");
        if (event.reactionOnly() || !event.actual)
            fuzz::expect(object(breakdown.value(u"longTerm")).value(u"bias") == QJsonValue(QStringLiteral("neutral")),
                         "an unconfirmed figure with a longer-term direction");
    }
    fuzz::expect(!smartCalendarCountdown(from.msecsTo(event.at)).isEmpty(), "an empty countdown");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed || !SmartCalendarData::readable(*parsed))
        return 0;
    const SmartCalendarData calendar =
        SmartCalendarData::fromJson(*parsed, JsonNumberTokens::read(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))));
    const QDateTime from = calendar.fetchedAt.value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    fuzz::expect(calendar.events.size() <= SmartCalendarData::kMostEvents, "more than 100 events");
    fuzz::expect(calendar.recentAnalyses.size() <= SmartCalendarData::kMostRecentAnalyses, "more than 6 saved notes");
    for (qsizetype i = 0; i < calendar.events.size(); ++i) {
        if (i > 0)
            fuzz::expect(calendar.events.at(i - 1).at <= calendar.events.at(i).at, "events out of time order");
        fuzz::expect(calendar.events.at(i).at.toMSecsSinceEpoch() > 0, "an event without its time");
        checkEvent(calendar.events.at(i), from);
    }
    for (const SmartCalendarEvent &note : calendar.recentAnalyses) {
        fuzz::expect(note.hasAnalysis(), "a saved note that is not ready");
        checkEvent(note, from);
    }
    return 0;
}
