// The presentation settings as the packaged file writes them, read for one of the maker's
// indicators with the member's own settings ("current" of the input) laid over its defaults, in
// the order the text wrote the keys. Every setting shows once, whatever the text.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h" // completes the editor's field type
#include "kelvaro_workspace/ui/research/company_indicator_editor.h"

#include <QStringList>

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<QJsonObject> settings = fuzz::jsonInput(data, size);
    if (!settings)
        return 0;
    const JsonKeyOrder order = JsonKeyOrder::read(fuzz::bytes(data, size));
    const QJsonObject current = settings->value(u"current").toObject();
    for (const char *key : {"darevid", "toolkit", "oscillator", "sideway"}) {
        const CompanyIndicatorInputs in = CompanyIndicatorInputs::read(*settings, QLatin1String(key), current, order);
        QStringList shown = orderedKeys(in.values, in.order);
        shown.sort();
        fuzz::expect(shown == in.values.keys(), "a setting is shown twice or not at all");
        for (const QString &name : in.order)
            fuzz::expect(!name.isNull(), "a written key without a name");
    }
    return 0;
}
