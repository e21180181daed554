/*
 * Plays rebuilds of a small screen against one `KitLiveRegion` and compares what was read out with
 * what should be heard. A table row holds a list of steps; each step deletes the old line, then
 * places a new one or clears the region, and delivers the posted events before the next step
 * begins.
 */
#include "kelvaro_workspace/ui/kit/kit_live_region.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/announcements.h"
#include "testing/test_main.h"

#include <QVBoxLayout>

using namespace dez;

class KitLiveRegionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each step is one rebuild of the screen: the sentences its region is placed with before the
    // event loop turns, "|" between them; an empty step leaves the region out.
    void aSentenceIsReadOutWhenItChanges_data()
    {
        QTest::addColumn<QStringList>("rebuilds");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("the same sentence built again") << QStringList{"Host unavailable", "Host unavailable", "Host unavailable"}
                                                       << QStringList{"Host unavailable"};
        QTest::newRow("a new sentence") << QStringList{"Host unavailable", "Setup failed"}
                                        << QStringList{"Host unavailable", "Setup failed"};
        // The empty step clears the sentence last read out, so the same words count as new when
        // they come back and are heard twice.
        QTest::newRow("gone and back") << QStringList{"Setup failed", "", "Setup failed"}
                                       << QStringList{"Setup failed", "Setup failed"};
        QTest::newRow("replaced before it stood") << QStringList{"Checking|Setup failed"} << QStringList{"Setup failed"};
        QTest::newRow("twice before it stood") << QStringList{"Setup failed|Setup failed"} << QStringList{"Setup failed"};
        QTest::newRow("left out before it stood") << QStringList{"Setup failed|"} << QStringList{};
    }
    void aSentenceIsReadOutWhenItChanges()
    {
        QFETCH(QStringList, rebuilds);
        QFETCH(QStringList, heard);
        testing::Announcements said;
        QWidget screen;
        auto *column = new QVBoxLayout(&screen);
        screen.show();
        // Declared after `screen`, so it is destroyed first and leaves its parent's child list
        // before the parent deletes its children.
        KitLiveRegion region(&screen);
        for (const QString &rebuild : rebuilds) {
            // Splitting keeps empty parts: an empty step gives one empty sentence, and "Setup
            // failed|" places the line and then clears the region.
            for (const QString &sentence : rebuild.split(u'|')) {
                qDeleteAll(screen.findChildren<DezText *>(Qt::FindDirectChildrenOnly));
                if (sentence.isEmpty()) {
                    region.clear();
                    continue;
                }
                auto *line = new DezText(sentence, TextRole::bodyMedium, &screen);
                column->addWidget(line);
                region.place(line, sentence);
            }
            // This is the turn of the event loop. The region's timer of 0 ms is delivered as a
            // posted event, so the read-out happens here, once per step.
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(said.said(), heard);
    }
};

DEZ_TEST_MAIN(KitLiveRegionTest)
#include "kit_live_region_test.moc"
