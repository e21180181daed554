#pragma once

#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/server/session_vault.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_planning_review.h"

#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class DezPageStack;
class DezStore;
class OriginalDezShell;

// The sample's network: every request fails before it leaves the device.
class SampleNetworkBlocked : public HttpClient {
public:
    static const QString kBlocked; // "Sample workspace: network access is disabled."

    QCoro::Task<HttpResponse> send(HttpRequest request) override;
    int attempts() const { return m_attempts; }

private:
    int m_attempts = 0;
};

// A session or trading vault that lives in memory only.
class SampleMemoryVault : public SessionVault {
public:
    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString text) override;
    QCoro::Task<> clear() override;

private:
    std::optional<QString> m_text;
};

// A research cache that keeps nothing, and removes nothing of the device's own reports.
class SampleMemoryResearch : public ResearchCache {
public:
    using ResearchCache::ResearchCache;
    QCoro::Task<std::optional<QJsonObject>> read(QString owner, QString market, QString frame,
                                                 std::shared_ptr<JsonNumberTokens> resultTokens) override;
    QCoro::Task<> write(QString owner, QString market, QString frame, QJsonObject inputs, QJsonObject result,
                        JsonNumberTokens resultTokens) override;
    QCoro::Task<> clear() override;
};

// The offline sample of the hosted workspace: the real Dez shell over a real store in preview
// mode, with every outside effect replaced (no network, vaults and preferences in memory, a
// research cache that keeps nothing), under a banner that says so and offers the way out.
class SampleWorkspace : public QWidget {
    Q_OBJECT
public:
    SampleWorkspace(QJsonObject settings, std::function<void()> exit, QWidget *parent = nullptr);
    ~SampleWorkspace() override;

    DezStore *store() const { return m_store.get(); }
    const SampleNetworkBlocked &network() const { return *m_network; }
    DezPageStack *routes() const { return m_routes; }
    OriginalDezShell *shell() const;
    // Made once, when the sample opens: every chart page shows the same bars.
    const NativeChartReviewData &chartData() const { return m_chartData; }

private:
    void followTheme();
    void fadeOut(const QPixmap &look);
    QWidget *banner();
    void openCoverage();
    void openChart();

    QJsonObject m_settings;
    std::function<void()> m_exit;
    std::shared_ptr<SampleNetworkBlocked> m_network;
    NativeChartReviewData m_chartData;
    std::unique_ptr<DezStore> m_store;
    DezPageStack *m_routes = nullptr;
    QPointer<OriginalDezShell> m_shell;
    QWidget *m_banner = nullptr;
    std::optional<bool> m_themeDark;
};

} // namespace dez
