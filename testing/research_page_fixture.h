#pragma once

// The research page's section tests: a research page over a page stack, on a server double.
// Header only: the views' test programs link the screens, this library does not.

#include "kelvaro_workspace/core/research/research_page_state.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/research/research_page.h"
#include "testing/fake_clock.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <memory>

namespace dez::testing {

// A research page over a page stack, on a server double whose research route answers runs with
// `result` and reviews with a setup of the trade (or a refusal).
struct ReportFixture {
    FakeClock clock{QDateTime(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc())};
    TempFolders folders;
    ApiServerDouble server;
    bool started = server.start();
    DocumentRoutes documents{server};
    std::unique_ptr<TestStore> store;
    QWidget window;
    DezPageStack *stack = new DezPageStack(&window);
    ResearchPage *page = nullptr;
    QJsonObject result;
    QByteArray resultText; // when set, the result line's result as written
    QList<QJsonObject> reviews;
    int reviewStatus = 0;
    int reviewDelayMs = 0;

    ReportFixture()
    {
        documents.set(QStringLiteral("preferences"), 1, QJsonObject{{QStringLiteral("instrument"), QStringLiteral("XAU_USD")}});
        server.streamRoute(QStringLiteral("POST"), QStringLiteral("/api/mobile/research"), [this](const LoggedRequest &request) {
            const QJsonObject body = request.json();
            if (body.value(u"action") == QJsonValue(QStringLiteral("review"))) {
                reviews.append(body);
                StreamReply answer;
                answer.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
                QJsonObject json{{QStringLiteral("candles"), QJsonArray()}, {QStringLiteral("instrument"), QStringLiteral("XAU_USD")}};
                if (reviewStatus) {
                    answer.status = reviewStatus;
                    json = QJsonObject{{QStringLiteral("error"), QStringLiteral("Setup review is busy.")}};
                }
                answer.pieces.append(StreamPiece{reviewDelayMs, QJsonDocument(json).toJson(QJsonDocument::Compact)});
                return answer;
            }
            // A result given as text goes out as written, its numbers' writing kept.
            if (!resultText.isEmpty())
                return StreamReply::ndjson({StreamPiece{0, R"({"type":"result","result":)" + resultText + "}\n"}});
            const QJsonObject line{{QStringLiteral("type"), QStringLiteral("result")}, {QStringLiteral("result"), result}};
            return StreamReply::ndjson({StreamPiece{0, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n'}});
        });
        DezApiOptions options;
        options.origin = server.origin();
        store = std::make_unique<TestStore>(
            std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(), std::move(options)),
            std::make_shared<MemoryDevicePreferences>(), std::make_shared<ResearchCache>());
        runTask(store->attachPresentationSession(QJsonObject(), QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}},
                                                 QStringLiteral("acc-1"), validSession()));
        page = new ResearchPage(store.get(), QStringLiteral("kelvaro-premium"));
        stack->setRoot(page);
        window.resize(1300, 900);
        stack->resize(1300, 900);
        window.show();
    }
    ~ReportFixture()
    {
        delete stack;
        store->dispose();
    }

    // Opens the page, runs a test that gives the report, and shows the section.
    bool show(const QJsonObject &report, int section, const QJsonObject &extra = {})
    {
        result = extra;
        result.insert(QStringLiteral("report"), report);
        result.insert(QStringLiteral("instrument"), QStringLiteral("EUR_USD"));
        result.insert(QStringLiteral("timeframe"), QStringLiteral("M15"));
        if (!QTest::qWaitFor([this] { return server.count(QStringLiteral("GET"), QStringLiteral("/api/workspace")) == 1
                                              && !page->state()->preferences().isEmpty(); }))
            return false;
        runTask(page->state()->_run());
        page->state()->setSection(section);
        return page->state()->result().has_value();
    }
    // As show, with the result written out as `text`.
    bool showText(const QByteArray &text, int section)
    {
        resultText = text;
        if (!QTest::qWaitFor([this] { return server.count(QStringLiteral("GET"), QStringLiteral("/api/workspace")) == 1
                                              && !page->state()->preferences().isEmpty(); }))
            return false;
        runTask(page->state()->_run());
        page->state()->setSection(section);
        return page->state()->result().has_value();
    }
    template <typename T> T *find(const QString &name) const { return page->content()->findChild<T *>(name); }
    QString text(const QString &name) const
    {
        auto *t = find<DezText>(name);
        return t ? t->text() : QStringLiteral("<none>");
    }
};

} // namespace dez::testing
