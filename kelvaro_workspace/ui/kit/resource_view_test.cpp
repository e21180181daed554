/*
 * Drives ResourceView and DataStamp with an in-memory resource whose state the tests set by hand.
 * Table rows pair a state with the expected look or stamp text, and the other tests count retries,
 * builds and viewers through captured variables. The view does not notice a changed state by
 * itself, so a test edits the resource and then calls refresh(). Where a test has both, the
 * resource is declared before the view, because the view's destructor still calls it.
 */
#include "kelvaro_workspace/ui/kit/resource_view.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimeZone>

using namespace dez;

namespace {

// A resource of the store as the kit sees it: a state and a viewer count.
class MemoryResource : public ViewedResource {
public:
    ResourceState state;
    // Goes up and down without a floor, so a double retain or a stray release shows as a wrong
    // number.
    int viewers = 0;
    ResourceState viewState() const override { return state; }
    void retainView() override { ++viewers; }
    void releaseView() override { --viewers; }
};

// The "stale" key inside the data picks the "Saved view" label; the stale flag of ResourceState is
// a separate input that the rows set on its own.
QJsonObject savedData() { return QJsonObject{{QStringLiteral("balance"), 10}, {QStringLiteral("stale"), true}}; }
QJsonObject freshData() { return QJsonObject{{QStringLiteral("balance"), 10}}; }
QDateTime at0705() { return QDateTime(QDate(2026, 12, 15), QTime(0, 5), QTimeZone(0)); }  // 07:05 at UTC+7

// Visibility is asked relative to w, so a text hidden inside it is left out whether or not w
// itself is on screen. The separator lets callers search the joined string for one text.
QString textsOf(const QWidget *w)
{
    QStringList out;
    for (const DezText *t : w->findChildren<DezText *>())
        if (t->isVisibleTo(w))
            out << t->text();
    return out.join(u'|');
}

} // namespace

class ResourceViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before the other tests, so the fonts are loaded before any view lays out
    // text. The result must be empty to pass.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void looks_data();
    void looks();
    void statusLineRunsTheRetry();
    void failedCardOffersTryAgain();
    void blockedDataIsNotBuilt();
    void countsItselfAsViewer();
    void contentIsKeptWhileDataIsUnchanged();
    void contentMadeBeforeItsPartIsKept();
    void stamp_data();
    void stamp();
};

// An empty status means that no status button may exist, and the enabled column is then not read.
// An empty title skips the checks of the card. The values of each state stand in the order data,
// error, loading, stale, loadedAt.
void ResourceViewTest::looks_data()
{
    QTest::addColumn<ResourceState>("state");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("sentence");
    using K = ResourceViewLook::Kind;
    const QString none;
    // Loading alone adds no status line to data that is neither stale nor failed.
    QTest::newRow("fresh data, loading") << ResourceState{freshData(), {}, true, false, at0705()} << int(K::content) << none << true << none << none;
    // Stale but not loading: the text already says updating, while the line stays enabled because
    // no load runs.
    QTest::newRow("saved view restored") << ResourceState{savedData(), {}, false, true, at0705()} << int(K::contentWithStatus)
                                         << QStringLiteral("Saved view · updating…") << true << none << none;
    QTest::newRow("saved view reloading") << ResourceState{savedData(), {}, true, true, at0705()} << int(K::contentWithStatus)
                                          << QStringLiteral("Saved view · updating…") << false << none << none;
    // Status 0 does not block data, and without a load the suffix is retrying. The flag in the
    // data wins over the known load time, so no clock is shown.
    QTest::newRow("data with status 0 error") << ResourceState{savedData(), ResourceError{QStringLiteral("Showing the last verified broker snapshot."), 0}, false, false, at0705()}
                                              << int(K::contentWithStatus) << QStringLiteral("Saved view · retrying") << true << none << none;
    // Without that flag the load time is used: 00:05 UTC appears as 07:05.
    QTest::newRow("fresh data failed later") << ResourceState{freshData(), ResourceError{QStringLiteral("Timed out."), 504}, false, false, at0705()}
                                             << int(K::contentWithStatus) << QStringLiteral("Updated 07:05 · retrying") << true << none << none;
    // Both exceptions in one row: a missing load time gives "Saved view" without the flag, and a
    // running load gives updating in spite of the error.
    QTest::newRow("no load time is a saved view") << ResourceState{freshData(), ResourceError{QStringLiteral("x"), 500}, true, false, std::nullopt}
                                                  << int(K::contentWithStatus) << QStringLiteral("Saved view · updating…") << false << none << none;
    // The held data is withheld, and 401 has no title of its own, so the general one appears with
    // the error's sentence.
    QTest::newRow("401 over data") << ResourceState{freshData(), ResourceError{QStringLiteral("Sign in again."), 401}, false, false, at0705()}
                                   << int(K::failed) << none << true << QStringLiteral("This view could not be loaded") << QStringLiteral("Sign in again.");
    QTest::newRow("402 over data") << ResourceState{freshData(), ResourceError{QStringLiteral("Membership ended."), 402}, false, false, at0705()}
                                   << int(K::failed) << none << true << QStringLiteral("Membership required") << QStringLiteral("Membership ended.");
    // The same error as the row above, but with a load running, so the skeleton takes the card's
    // place.
    QTest::newRow("402 reloading") << ResourceState{freshData(), ResourceError{QStringLiteral("Membership ended."), 402}, true, false, at0705()}
                                   << int(K::skeleton) << none << true << none << none;
    QTest::newRow("403") << ResourceState{std::nullopt, ResourceError{QStringLiteral("Wait for approval."), 403}, false, false, std::nullopt}
                         << int(K::failed) << none << true << QStringLiteral("Account approval required") << QStringLiteral("Wait for approval.");
    QTest::newRow("409 over data") << ResourceState{freshData(), ResourceError{QStringLiteral("Conflict."), 409}, false, false, at0705()}
                                   << int(K::failed) << none << true << QStringLiteral("This view could not be loaded") << QStringLiteral("Conflict.");
    // A default state has no error to quote, so both the title and the sentence are the built-in
    // ones.
    QTest::newRow("never loaded") << ResourceState{} << int(K::failed) << none << true << QStringLiteral("Your account view is next")
                                  << QStringLiteral("Your connected account will appear here.");
    QTest::newRow("first load") << ResourceState{std::nullopt, {}, true, false, std::nullopt} << int(K::skeleton) << none << true << none << none;
}

// No refresh is needed, since the constructor builds the view from the state set beforehand. The
// view is given a size and shown first because the later checks read positions, heights and
// visibility.
void ResourceViewTest::looks()
{
    QFETCH(ResourceState, state);
    QFETCH(int, kind);
    QFETCH(QString, status);
    QFETCH(bool, enabled);
    QFETCH(QString, title);
    QFETCH(QString, sentence);
    MemoryResource resource;
    resource.state = state;
    ResourceView view(&resource, [] {}, [](const QJsonObject &) { return new QLabel(QStringLiteral("content")); });
    view.resize(600, 400);
    view.show();
    QCOMPARE(int(view.look().kind), kind);
    const bool hasContent = kind == int(ResourceViewLook::Kind::content) || kind == int(ResourceViewLook::Kind::contentWithStatus);
    QCOMPARE(bool(view.content()), hasContent);
    QCOMPARE(bool(view.statusButton()), !status.isEmpty());
    if (view.statusButton()) {
        QCOMPARE(view.statusButton()->text(), status);
        QCOMPARE(view.statusButton()->objectName(), QStringLiteral("cached-read-status"));
        QCOMPARE(view.statusButton()->isEnabled(), enabled);
        // The line stands at the right, under the content.
        const QPoint corner = view.statusButton()->mapTo(&view, QPoint(view.statusButton()->width(), 0));
        // Mapping the button's full width gives the x just past its last pixel, which equals the
        // view's width when the stretch pushes it fully right and no margin remains.
        QCOMPARE(corner.x(), view.width());
        // bottom() is top + height - 1, the last row of the content, so a line starting directly
        // below it passes as well.
        QVERIFY(corner.y() >= view.content()->geometry().bottom());
    }
    if (!title.isEmpty()) {
        QVERIFY(textsOf(&view).contains(title));
        QVERIFY(textsOf(&view).contains(sentence));
        QCOMPARE(view.retryButton()->text(), QStringLiteral("Try again"));
    }
    if (kind == int(ResourceViewLook::Kind::skeleton)) {
        auto *skeleton = view.findChild<ReadViewSkeleton *>(QStringLiteral("read-view-skeleton"));
        QVERIFY(skeleton);
        // The view asks for the full form of the skeleton; the compact one would be too low for
        // the height check below.
        QVERIFY(!skeleton->compact());
        QVERIFY(skeleton->isVisible());
        QVERIFY(skeleton->height() > 150);
        QCOMPARE(skeleton->accessibleName(), QStringLiteral("Loading account information"));
    }
}

// Starts from stale data with no load running, which gives an enabled status line, and then
// repeats the click with a load under way.
void ResourceViewTest::statusLineRunsTheRetry()
{
    MemoryResource resource;
    resource.state = ResourceState{savedData(), {}, false, true, at0705()};
    int retries = 0;
    ResourceView view(&resource, [&] { ++retries; }, [](const QJsonObject &) { return new QLabel; });
    view.show();
    QTest::mouseClick(view.statusButton(), Qt::LeftButton);
    QCOMPARE(retries, 1);
    // While a load runs the line cannot be pressed.
    resource.state.loading = true;
    // The refresh replaces the status row, so the button is asked for again below rather than kept
    // from the first click.
    view.refresh();
    QTest::mouseClick(view.statusButton(), Qt::LeftButton);
    QCOMPARE(retries, 1);
}

// An untouched resource has no data, error or load, which is enough to get the card with its
// button.
void ResourceViewTest::failedCardOffersTryAgain()
{
    MemoryResource resource;
    int retries = 0;
    ResourceView view(&resource, [&] { ++retries; }, [](const QJsonObject &) { return new QLabel; });
    view.show();
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    QCOMPARE(retries, 1);
}

void ResourceViewTest::blockedDataIsNotBuilt()
{
    MemoryResource resource;
    resource.state = ResourceState{freshData(), {}, false, false, at0705()};
    int builds = 0;
    ResourceView view(&resource, [] {}, [&](const QJsonObject &) { ++builds; return new QLabel; });
    // The constructor has already built the content once.
    QCOMPARE(builds, 1);
    resource.state.error = ResourceError{QStringLiteral("Membership ended."), 402};
    view.refresh();
    QVERIFY(!view.content());
    // The 402 removes the content without calling the builder, although the resource still holds
    // its data.
    QCOMPARE(builds, 1);
}

// The inner block ends the view's life while both resources are still alive, so the release made
// by the destructor can be read afterwards.
void ResourceViewTest::countsItselfAsViewer()
{
    MemoryResource first;
    MemoryResource second;
    {
        ResourceView view(&first, [] {}, [](const QJsonObject &) { return new QLabel; });
        QCOMPARE(first.viewers, 1);
        view.refresh();
        // Setting the resource it already has must not count the view twice.
        view.setResource(&first);
        QCOMPARE(first.viewers, 1);
        view.setResource(&second);
        QCOMPARE(first.viewers, 0);
        QCOMPARE(second.viewers, 1);
    }
    QCOMPARE(second.viewers, 0);
}

void ResourceViewTest::contentIsKeptWhileDataIsUnchanged()
{
    MemoryResource resource;
    resource.state = ResourceState{freshData(), {}, false, false, at0705()};
    int builds = 0;
    ResourceView view(&resource, [] {}, [&](const QJsonObject &) { ++builds; return new QLabel; });
    QWidget *content = view.content();
    resource.state.loading = true;
    view.refresh();
    // Comparing the pointer shows that the very same widget is still there, so whatever state it
    // holds outlived the refresh.
    QCOMPARE(view.content(), content);
    resource.state.data = QJsonObject{{QStringLiteral("balance"), 11}};
    view.refresh();
    // One build came from the constructor and one from the balance going from 10 to 11; the
    // refresh with loading set added none.
    QCOMPARE(builds, 2);
}

void ResourceViewTest::contentMadeBeforeItsPartIsKept()
{
    // A page makes the view over data it has already, then names the part the content shows.
    MemoryResource resource;
    QJsonObject data = freshData();
    data.insert(QStringLiteral("checkedAt"), QStringLiteral("2026-12-15T00:05:00Z"));
    resource.state = ResourceState{data, {}, false, false, at0705()};
    int builds = 0;
    ResourceView view(&resource, [] {}, [&](const QJsonObject &) { ++builds; return new QLabel; });
    // Drops checkedAt from what the view remembers, leaving {balance 10}. Without that step the
    // next refresh would compare the whole data with the part and build again.
    view.setShownPart(ResourceView::withoutCheckTime);
    view.refresh();
    data.insert(QStringLiteral("checkedAt"), QStringLiteral("2026-12-15T00:06:00Z"));
    resource.state.data = data;
    view.refresh();
    // Neither naming the part nor the later check time caused a build, so the constructor's is
    // still the only one.
    QCOMPARE(builds, 1);
    // The balance belongs to the shown part, so this change has to reach the builder.
    data.insert(QStringLiteral("balance"), 11);
    resource.state.data = data;
    view.refresh();
    QCOMPARE(builds, 2);
}

void ResourceViewTest::stamp_data()
{
    QTest::addColumn<ResourceState>("state");
    QTest::addColumn<bool>("brokerDates");
    QTest::addColumn<QString>("text");
    // 02:30 UTC as milliseconds with a fraction added, since JSON numbers are doubles; the stamp
    // drops the fraction and shows 09:30.
    const double checkedAt = double(QDateTime(QDate(2026, 12, 15), QTime(2, 30), QTimeZone(0)).toMSecsSinceEpoch()) + 0.9;
    // The load time 07:05 is present too, so the row also proves that the broker's time takes
    // precedence.
    QTest::newRow("broker snapshot") << ResourceState{QJsonObject{{QStringLiteral("checkedAt"), checkedAt}}, {}, false, false, at0705()}
                                     << true << QStringLiteral("Broker snapshot 09:30 · Broker dates · commission & swap included");
    // A checkedAt of 0 counts as no time, so the load time steps in. Data together with an error,
    // even one of status 0, adds the suffix.
    QTest::newRow("loaded, saved snapshot") << ResourceState{QJsonObject{{QStringLiteral("checkedAt"), 0}}, ResourceError{QStringLiteral("x"), 0}, false, false, at0705()}
                                            << false << QStringLiteral("Loaded 07:05 · Account data is read only · Saved snapshot");
    // A string is treated as no check time, and with no load time either the text starts directly
    // with the fixed part.
    QTest::newRow("checkedAt not a number") << ResourceState{QJsonObject{{QStringLiteral("checkedAt"), QStringLiteral("soon")}}, {}, false, false, std::nullopt}
                                            << false << QStringLiteral("Account data is read only");
}

// The constructor applies the state through setState, so the text can be read without showing the
// widget.
void ResourceViewTest::stamp()
{
    QFETCH(ResourceState, state);
    QFETCH(bool, brokerDates);
    QFETCH(QString, text);
    DataStamp stamp(state, brokerDates);
    QCOMPARE(stamp.text(), text);
}

DEZ_TEST_MAIN(ResourceViewTest)
#include "resource_view_test.moc"
