/*
 * Takes one resource through a successful load and a refused forced reload, answered by routes on
 * the fixture's server. A single StoreResource, made before the first load, has to show each
 * outcome.
 */
#include "kelvaro_workspace/ui/kit/store_resource.h"

#include "kelvaro_workspace/core/store/dez_store.h"

#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

class StoreResourceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheStoreAndCountsItsViewers()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        f.server.route(QStringLiteral("GET"), QStringLiteral("/api/bots"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("bots"), 1}}));
        StoreResource view(f.store.get(), QStringLiteral("bots"));
        // Nothing has loaded yet, so the view must report no data rather than fail.
        QVERIFY(!view.viewState().data);

        runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots")));
        // viewState() returns a value that later loads do not touch, so a new one is taken after
        // each load.
        const ResourceState loaded = view.viewState();
        QVERIFY(loaded.data);
        QCOMPARE(loaded.data->value(u"bots").toInt(), 1);
        QVERIFY(loaded.loadedAt);
        QCOMPARE(ResourceViewLook::of(loaded).kind, ResourceViewLook::Kind::content);

        f.server.route(QStringLiteral("GET"), QStringLiteral("/api/bots"),
                       DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Membership ended")}}, 402));
        DezLoadOptions force;
        force.force = true;
        // The load may throw on the 402, and without the catch the test would end before it could
        // look at the state.
        try {
            runTask(f.store->load(QStringLiteral("bots"), QStringLiteral("/api/bots"), force));
        } catch (const Failure &) {
            // the failure is the resource's too; that is what the view shows
        }
        const ResourceState refused = view.viewState();
        QVERIFY(!refused.data); // 402 drops the data
        QVERIFY(refused.error);
        QCOMPARE(refused.error->status, 402);
        QCOMPARE(ResourceViewLook::of(refused).kind, ResourceViewLook::Kind::failed);

        // The count is read from the resource the store hands out, which proves that the view
        // passes its calls to that shared object and not to one of its own.
        const auto resource = f.store->resource(QStringLiteral("bots"));
        view.retainView();
        QCOMPARE(resource->viewers(), 1);
        view.releaseView();
        QCOMPARE(resource->viewers(), 0);
    }
};

DEZ_TEST_MAIN(StoreResourceTest)
#include "store_resource_test.moc"
