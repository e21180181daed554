// The studies of a saved chart layout and the broker positions the chart draws. The studies
// ("studies", each as a saved layout holds it) are read as a restored layout reads them: each is
// refused with its failure or kept with the catalogue's inputs in order and every plot's look
// (none for a study the catalogue does not type), an identity of at most 100 safe characters, and
// it reads back from what it writes unchanged. The positions ("positions") are read for the chart of one live broker login ("identity", else the
// double's demo account): one that is kept is of that login, server and instrument, with a ticket
// of digits, a side, an entry and a volume above zero, and terms that do not change on a second
// read.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/native_chart/model/native_broker_position.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_catalogue.h"
#include "kelvaro_workspace/core/native_chart/studies/native_study_configuration.h"

#include <QRegularExpression>

#include <cmath>

using namespace dez;

namespace {

void checkStudy(const QJsonObject &map)
{
    std::optional<chart::NativeStudyConfiguration> study;
    try {
        study = chart::NativeStudyConfiguration::read(map);
    } catch (const Failure &failure) {
        fuzz::expect(!failure.sentence().isEmpty(), "a refused study without its sentence");
        return;
    }
    static const QRegularExpression identity(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,100}")));
    fuzz::expect(identity.match(study->id()).hasMatch(), "a study identity out of form");
    // A study the catalogue does not type keeps no inputs and no looks.
    if (const chart::NativeStudyDefinition *definition = study->definition()) {
        fuzz::expect(definition->name == study->name(), "a study of another catalogue entry");
        fuzz::expect(study->inputs().size() == definition->inputs.size(), "a study without each of its inputs");
        for (qsizetype i = 0; i < study->inputs().size(); ++i)
            fuzz::expect(study->inputs().at(i).first == definition->inputs.at(i).key, "inputs out of the catalogue's order");
        fuzz::expect(study->appearance().size() == definition->plots.size(), "a study without each plot's look");
    } else {
        fuzz::expect(study->inputs().isEmpty() && study->appearance().isEmpty(), "inputs or looks of a study the catalogue does not type");
    }
    (void)study->options();
    (void)study->numericInputs();
    (void)study->auxiliaryPlots();
    const OrderedJson written = study->toJson();
    const chart::NativeStudyConfiguration again = chart::NativeStudyConfiguration::read(written.object());
    fuzz::expect(again.toJson() == written && again.calculationKey() == study->calculationKey(), "a study that reads back otherwise");
    fuzz::expect(!study->copyWith().visible(), "a hidden copy that shows");
}

NativeChartIdentity identityOf(const QJsonObject &map)
{
    const auto field = [&map](const char *key, const char *fallback) {
        const QJsonValue value = map.value(QLatin1String(key));
        return value.isString() ? value.toString() : QString::fromLatin1(fallback);
    };
    return NativeChartIdentity(field("owner", "m-1"), field("accountId", "acc-1"), field("instrument", "XAUUSD"),
                               field("timeframe", "M5"), field("session", "s-1"), field("login", "81234567"),
                               field("server", "Exness-MT5Trial"));
}

void checkPositions(const QJsonObject &input)
{
    std::optional<NativeChartIdentity> identity;
    try {
        identity = identityOf(object(input.value(u"identity")));
    } catch (const Failure &) {
        return;
    }
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,30}")));
    for (const QJsonObject &map : objects(input.value(u"positions"))) {
        const std::optional<NativeBrokerPosition> position = NativeBrokerPosition::read(map, *identity);
        if (!position)
            continue;
        fuzz::expect(identity->hasLiveScope() && position->identity() == *identity, "a position of another chart");
        fuzz::expect(digits.match(position->ticket()).hasMatch(), "a ticket that is not digits");
        fuzz::expect(position->side() == u"buy" || position->side() == u"sell", "a position of no side");
        fuzz::expect(position->entry() > 0 && position->volume() > 0, "a position without an entry or a volume");
        fuzz::expect(std::isfinite(position->stop()) && std::isfinite(position->target()), "a protection that is not a price");
        (void)position->tick();
        (void)position->observedAt();
        (void)position->currency();
        (void)position->freshAt(fuzz::kSeedTimeMs);
        const auto again = NativeBrokerPosition::read(map, *identity);
        fuzz::expect(again && again->terms() == position->terms(), "a position whose terms change on a second read");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto input = fuzz::jsonInput(data, size);
    if (!input)
        return 0;
    for (const QJsonObject &map : objects(input->value(u"studies")))
        checkStudy(map);
    checkPositions(*input);
    return 0;
}
