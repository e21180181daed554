/*
 * Builds OnboardingJourney views from prepared journey data and checks what a member would see:
 * layout, texts, colours, buttons and callbacks. Widgets are reached by object name, so those
 * names are a contract between the view and these tests. The data mostly comes from one helper
 * that overwrites station states on a registration journey, while the last test goes through
 * setupJourney with a steps array. Slots ending in _data feed rows to the slot of the same name.
 * After a rebuild, deferred deletions are flushed before looking for widgets that should be gone.
 */
#include "kelvaro_workspace/ui/shell/onboarding_journey.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>

using namespace dez;

namespace {
// Overwrites the states of the leading stations only; later ones keep what registrationJourney
// gave them. The list must not be longer than the journey's six stations, since the loop indexes
// stations without a check.
OnboardingJourneyData journey(QList<JourneyState> states)
{
    OnboardingJourneyData data = registrationJourney({}, QStringLiteral("dara sok"), {}, {}, {});
    for (int i = 0; i < states.size(); ++i)
        data.stations[i].state = states[i];
    return data;
}

const QList<JourneyState> kAllDone(6, JourneyState::done);

QString textOf(QWidget *root, const char *name)
{
    auto *text = root->findChild<DezText *>(QLatin1String(name));
    return text ? text->text() : QStringLiteral("<none>");
}

bool shown(QWidget *root, const QString &name)
{
    for (QWidget *w : root->findChildren<QWidget *>(name)) {
        if (!w->isHidden())
            return true;
    }
    return false;
}
} // namespace

class OnboardingJourneyTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // The two rows sit on either side of the limit: 860 still counts as wide, 859 is the first
        // width that does not.
        QTest::newRow("860 is wide") << 860 << true;
        QTest::newRow("859 is one list") << 859 << false;
    }
    void layoutByWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, wide);
        OnboardingJourney view(journey({JourneyState::done, JourneyState::current}));
        view.resize(width, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.wide(), wide);
        QCoreApplication::sendPostedEvents(); // the old body goes at the next turn of the loop
        // Deferred deletions are asked for by type, because the plain call above can leave them
        // queued. Until they run, findChild could still find the replaced body and the check for
        // the absent layout would fail.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(view.findChild<QScrollArea *>(QStringLiteral("journey-left")) != nullptr, wide);
        QCOMPARE(view.findChild<QScrollArea *>(QStringLiteral("journey-list")) != nullptr, !wide);
        // Reached only when the pane exists: a failed QCOMPARE above has already returned from the
        // slot.
        if (wide)
            QCOMPARE(view.findChild<QScrollArea *>(QStringLiteral("journey-left"))->width(), 420);
    }

    void openNowAndFund_data()
    {
        QTest::addColumn<bool>("pages");
        QTest::addColumn<bool>("fund");
        QTest::addColumn<bool>("openNow");
        QTest::addColumn<bool>("fundLink");
        QTest::addColumn<bool>("fundRow");
        QTest::newRow("registration: neither") << false << false << false << false << false;
        // The fund row is expected whenever a fund action is given; the separate link is expected
        // only when there are no pages to list beside it.
        QTest::newRow("no pages, fund: the fund link") << false << true << false << true << true;
        QTest::newRow("pages and fund: the fund is the last row") << true << true << true << false << true;
        QTest::newRow("pages, no fund") << true << false << true << false << false;
    }
    void openNowAndFund()
    {
        QFETCH(bool, pages);
        QFETCH(bool, fund);
        QFETCH(bool, openNow);
        QFETCH(bool, fundLink);
        QFETCH(bool, fundRow);
        // Both counters are declared before the view, so they outlive the callbacks that hold
        // references to them.
        int opened = 0;
        int funds = 0;
        QList<JourneyOpenPage> list;
        if (pages)
            list.append(JourneyOpenPage{QStringLiteral("Feed"), QStringLiteral("Posts"), 0xE8B8, [&opened] { ++opened; }});
        // An empty JourneyAction stands for "no fund", which is how the view is told to leave the
        // entry out.
        OnboardingJourney view(journey({JourneyState::done}), list, fund ? JourneyAction([&funds] { ++funds; }) : JourneyAction());
        // A width of 500 is under the 860 limit, so these rows check the one-list layout.
        view.resize(500, 1400);
        QCOMPARE(view.findChild<QWidget *>(QStringLiteral("journey-open-now")) != nullptr, openNow);
        QCOMPARE(view.findChild<QWidget *>(QStringLiteral("journey-fund-link")) != nullptr, fundLink);
        QWidget *fundEntry = view.findChild<QWidget *>(QStringLiteral("setup-path-fund"));
        QCOMPARE(fundEntry != nullptr, fundRow);
        if (fundEntry) {
            view.show();
            // A mouse event is sent because the entry is looked up as a plain QWidget, which has
            // no click(). The point is relative to the entry itself.
            QTest::mouseClick(fundEntry, Qt::LeftButton, {}, QPoint(10, 10));
            QCOMPARE(funds, 1);
        }
        if (pages) {
            view.show();
            // The entry's object name ends in the page's label, here "Feed".
            QTest::mouseClick(view.findChild<QWidget *>(QStringLiteral("setup-path-open-Feed")), Qt::LeftButton, {}, QPoint(10, 10));
            QCOMPARE(opened, 1);
        }
    }

    void heroAndStepCard_data()
    {
        QTest::addColumn<QList<JourneyState>>("states");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("eyebrow");
        QTest::addColumn<quint32>("colour");
        // QTest matches column types strictly: a border written as 1 would be an int and not fit
        // this double column. Plain string literals are turned into QString when streamed.
        QTest::addColumn<double>("border");
        QTest::newRow("complete") << kAllDone << "Your account is ready" << "100%" << "ALL 6 STEPS DONE"
                                  << tone::gainGreen << 1.0;
        // One done station of six is 16.7 %, shown as 17%; the current station at index 1 reads as
        // step 2.
        QTest::newRow("one of six") << QList<JourneyState>{JourneyState::done, JourneyState::current}
                                    << "Let\u2019s get your account ready" << "17%" << "STEP 2 OF 6" << tone::accentBlue << 1.0;
        // A station that needs attention does not count as done, so the share stays 17%. It
        // changes the eyebrow, the colour and the border, which grows from 1.0 to 1.5.
        QTest::newRow("needs a fix") << QList<JourneyState>{JourneyState::done, JourneyState::attention}
                                     << "Let\u2019s get your account ready" << "17%" << "STEP 2 OF 6  \u00b7  NEEDS A FIX"
                                     << tone::lossRed << 1.5;
        // Two done stations of six are 33.3 %, shown as 33%, and the station in work at index 2 is
        // step 3.
        QTest::newRow("working") << QList<JourneyState>{JourneyState::done, JourneyState::done, JourneyState::working}
                                 << "Let\u2019s get your account ready" << "33%" << "STEP 3 OF 6  \u00b7  IN PROGRESS"
                                 << tone::accentBlue << 1.0;
    }
    void heroAndStepCard()
    {
        QFETCH(QList<JourneyState>, states);
        QFETCH(QString, headline);
        QFETCH(QString, percent);
        QFETCH(QString, eyebrow);
        QFETCH(quint32, colour);
        QFETCH(double, border);
        OnboardingJourney view(journey(states));
        // The name given was "dara sok": the greeting takes its first word and puts it in
        // capitals.
        QCOMPARE(textOf(&view, "journey-welcome"), QStringLiteral("WELCOME, DARA"));
        QCOMPARE(textOf(&view, "journey-headline"), headline);
        QCOMPARE(textOf(&view, "journey-percent"), percent);
        QCOMPARE(textOf(&view, "journey-eyebrow"), eyebrow);
        QWidget *card = view.findChild<QWidget *>(QStringLiteral("journey-step-card"));
        // The card exposes its colour and border as dynamic or declared properties, so they can be
        // checked without comparing pixels.
        QCOMPARE(card->property("cardColour").value<QColor>(), argb(colour));
        QCOMPARE(card->property("borderWidth").toDouble(), border);
        const bool complete = states == kAllDone;
        QCOMPARE(view.findChild<DezText *>(QStringLiteral("journey-next")) != nullptr, !complete);
        // The expected title is read from the view's own data, so rewording a station does not
        // break this check. A complete journey has no such line.
        if (!complete)
            QCOMPARE(textOf(&view, "journey-next"), QStringLiteral("  \u00b7  Next: ") + view.data().current().title);
    }

    void progressAndButtons()
    {
        OnboardingJourneyData data = journey({JourneyState::done, JourneyState::current});
        // A negative progress asks for a bar without a known value; Qt draws a bar whose minimum
        // and maximum are both 0 as busy.
        data.progress = -1.0;
        data.actionLabel = QStringLiteral("Go");
        // Without an action the button still shows its label but must be disabled.
        data.onAction = {};
        OnboardingJourney view(data);
        auto *bar = view.findChild<QProgressBar *>(QStringLiteral("journey-progress"));
        QVERIFY(bar);
        QCOMPARE(bar->maximum(), 0); // moving, without a value
        auto *primary = view.findChild<QPushButton *>(QStringLiteral("journey-primary"));
        QCOMPARE(primary->text(), QStringLiteral("Go"));
        QVERIFY(!primary->isEnabled());

        // An empty progress, unlike a negative one, means no bar at all.
        data.progress.reset();
        view.setJourney(data);
        // The bar from the first journey may still await deletion, and findChild would return it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!view.findChild<QProgressBar *>(QStringLiteral("journey-progress")));
    }

    void lastStationHasNoConnector()
    {
        OnboardingJourney view(journey({JourneyState::done}));
        const QList<QWidget *> rows = view.findChildren<QWidget *>(QStringLiteral("journey-station"));
        QCOMPARE(rows.size(), 6);
        // Rows 0 to 4 have a connector and row 5 has none. This relies on findChildren listing the
        // rows from first to last.
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i]->findChild<QWidget *>(QStringLiteral("journey-connector")) != nullptr, i < 5);
    }

    void headerButtons()
    {
        OnboardingJourney bare(journey({JourneyState::done}));
        auto *signOut = bare.findChild<QPushButton *>(QStringLiteral("journey-sign-out"));
        QVERIFY(signOut);
        // With no callbacks the sign-out button stays visible but disabled, while both help
        // buttons are left out entirely.
        QVERIFY(!signOut->isEnabled());
        QCOMPARE(signOut->toolTip(), QStringLiteral("Sign out"));
        QVERIFY(!bare.findChild<QPushButton *>(QStringLiteral("journey-help")));
        QVERIFY(!bare.findChild<QPushButton *>(QStringLiteral("journey-help-link")));

        int helps = 0;
        int outs = 0;
        OnboardingJourney full(journey({JourneyState::done}), {}, {}, [&helps] { ++helps; }, [&outs] { ++outs; });
        // Two help buttons share one callback, hence 2 below. click() does nothing on a disabled
        // button, so the counts also prove that the buttons are enabled.
        full.findChild<QPushButton *>(QStringLiteral("journey-help"))->click();
        full.findChild<QPushButton *>(QStringLiteral("journey-help-link"))->click();
        full.findChild<QPushButton *>(QStringLiteral("journey-sign-out"))->click();
        QCOMPARE(helps, 2);
        QCOMPARE(outs, 1);
    }

    void doneStationShowsItsFact()
    {
        // Only the referral step is reported complete, so station 1 swaps its description for the
        // fact built from "42", while station 2, absent from the steps, keeps its description.
        const QJsonArray steps{QJsonObject{{"id", "referral"}, {"state", "complete"}}};
        OnboardingJourney view(setupJourney({{"steps", steps}}, QJsonValue("42"), QString(), {}, {}, {}, QJsonValue()));
        const QList<DezText *> details = view.findChildren<DezText *>(QStringLiteral("journey-station-detail"));
        QCOMPARE(details[1]->text(), QStringLiteral("#42 · approved"));
        QCOMPARE(details[2]->text(), QStringLiteral("Switches on your dashboard and the Bots"));
    }
};

// The .moc include that follows is needed because a Q_OBJECT class is declared in a .cpp.
DEZ_TEST_MAIN(OnboardingJourneyTest)
#include "onboarding_journey_test.moc"
