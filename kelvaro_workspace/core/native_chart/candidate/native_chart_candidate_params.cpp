#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

namespace dez {

const QString NativeChartCandidateParams::kBrokerScopeMismatch =
    QStringLiteral("A broker overlay must match this exact chart session");
const QString NativeChartCandidateParams::kLiveScopeRequired =
    QStringLiteral("Exact live chart session/login/server required");

NativeChartIdentity NativeChartCandidateParams::identity() const
{
    return NativeChartIdentity(owner, accountId, instrument, timeframe, generation, login, server);
}

void NativeChartCandidateParams::check() const
{
    const NativeChartIdentity chart = identity();
    if (brokerScope) {
        const NativeChartIdentity &scope = *brokerScope;
        // The broker login and server may differ: positions are read under the book's own login.
        if (!scope.hasLiveScope() || scope.owner() != chart.owner() || scope.accountId() != chart.accountId()
            || scope.instrument() != chart.instrument() || scope.timeframe() != chart.timeframe()
            || scope.sessionGeneration() != chart.sessionGeneration())
            throw NativeChartArgumentError(kBrokerScopeMismatch);
    }
    if (liveData && !brokerScope.value_or(chart).hasLiveScope())
        throw NativeChartArgumentError(kLiveScopeRequired);
}

bool NativeChartCandidateParams::sameAccountScope(const NativeChartCandidateParams &other) const
{
    return owner == other.owner && accountId == other.accountId && generation == other.generation
        && login == other.login && server == other.server;
}

} // namespace dez
