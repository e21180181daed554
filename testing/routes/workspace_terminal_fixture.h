#pragma once

#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/fake_clock.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/workspace_chart_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QJsonObject>
#include <QList>

#include <memory>
#include <optional>

namespace dez::testing {

// A workspace terminal page state over the chart and document routes of a signed-in store of
// account "acc-1", with its own temporary folder (the history archive) and a fake clock.
struct WorkspaceTerminalFixture {
    void start(bool active = true, std::optional<QJsonObject> setup = std::nullopt)
    {
        AppLifecycle::instance().reset();
        f.signIn(QStringLiteral("acc-1"));
        state = std::make_unique<TerminalPageState>(f.store.get(), std::move(setup), active);
    }
    // The chart requests of one kind: snapshots, or the history pages sent beside them.
    QList<QJsonObject> chartBodies(bool historical) const
    {
        QList<QJsonObject> out;
        for (const LoggedRequest &r : f.server.requests(QStringLiteral("/api/mobile/chart"))) {
            if (r.method == QStringLiteral("POST") && r.json().value(u"historical").toBool() == historical)
                out.append(r.json());
        }
        return out;
    }
    void open() { runTask(state->prepare()); }

    TempFolders folders;
    FakeClock clock;
    StoreFixture f;
    WorkspaceChartRoutes chart{f.server};
    DocumentRoutes documents{f.server};
    std::unique_ptr<TerminalPageState> state;
};

} // namespace dez::testing
