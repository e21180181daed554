#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include "testing/failure_sentence.h"
#include "testing/test_main.h"

#include <QtTest>

Q_DECLARE_METATYPE(std::optional<dez::NativeChartIdentity>)

using namespace dez;
using namespace dez::testing;

namespace {

NativeChartCandidateParams chartOf(const QString &login, const QString &server)
{
    NativeChartCandidateParams p = chartParams(0);
    p.login = login;
    p.server = server;
    return p;
}

NativeChartIdentity scope(const QString &timeframe, const QString &server, const QString &login = QStringLiteral("5001234"))
{
    return NativeChartIdentity(QStringLiteral("member-1"), QStringLiteral("acct-9"), QStringLiteral("XAU_USD"), timeframe,
                               QStringLiteral("1:1"), login, server);
}

} // namespace

class NativeChartCandidateParamsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aChartIsCreatedOnlyForAnExactSession_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("liveData");
        QTest::addColumn<std::optional<NativeChartIdentity>>("brokerScope");
        QTest::addColumn<QString>("sentence");
        const QString ok = QStringLiteral("no failure");
        const QString live = NativeChartCandidateParams::kLiveScopeRequired;
        const QString mismatch = NativeChartCandidateParams::kBrokerScopeMismatch;
        const std::optional<NativeChartIdentity> none;
        QTest::newRow("live data, login with a letter") << "50012a4" << true << none << live;
        QTest::newRow("live data, digits, server and session") << "5001234" << true << none << ok;
        QTest::newRow("analysis chart without live data") << "" << false << none << ok;
        QTest::newRow("scope differing only in server")
            << "5001234" << true << std::optional(scope("M5", "Other-Live")) << ok;
        QTest::newRow("scope with another timeframe") << "5001234" << false << std::optional(scope("H1", "Kelvaro-Live"))
                                                      << mismatch;
        QTest::newRow("scope without a login") << "5001234" << false << std::optional(scope("M5", "Kelvaro-Live", ""))
                                               << mismatch;
        // The scope, not the chart, carries the live session.
        QTest::newRow("live scope over an analysis chart")
            << "" << true << std::optional(scope("M5", "Kelvaro-Live")) << ok;
    }
    void aChartIsCreatedOnlyForAnExactSession()
    {
        QFETCH(QString, login);
        QFETCH(bool, liveData);
        QFETCH(std::optional<NativeChartIdentity>, brokerScope);
        QFETCH(QString, sentence);
        NativeChartCandidateParams p = chartOf(login, login.isEmpty() ? QString() : QStringLiteral("Kelvaro-Live"));
        p.liveData = liveData;
        p.brokerScope = brokerScope;
        QCOMPARE(failureSentence<NativeChartArgumentError>([&] { p.check(); }), sentence);
    }

    void theIdentityIsCheckedFirst()
    {
        NativeChartCandidateParams p = chartOf(QStringLiteral("letters"), QString());
        p.owner.clear();
        p.liveData = true;
        QCOMPARE(failureSentence<NativeChartArgumentError>([&] { p.check(); }),
                 QStringLiteral("Exact chart identity required"));
    }
};

DEZ_TEST_GUILESS_MAIN(NativeChartCandidateParamsTest)
#include "native_chart_candidate_params_test.moc"
