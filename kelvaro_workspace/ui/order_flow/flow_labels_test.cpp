/*
 * Checks how a label's key is written and which label leaves a full cache.
 */
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez::flow;

class FlowLabelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyJoinsTextSizeColourAndWeight()
    {
        // The colour is its ARGB value as a decimal number: 0xFF0F1622 is 4279178786.
        QCOMPARE(FlowLabels::keyOf(QStringLiteral("1.50"), QColor::fromRgba(0xFF0F1622), 9, 700),
                 QStringLiteral("1.50|9.0|4279178786|700"));
    }

    void oldestUnusedLabelLeavesFirst()
    {
        // A cache of its own starts empty, which the shared one might not.
        FlowLabels labels;
        const auto first = labels.get(QStringLiteral("0"), Qt::white, 9);
        QCOMPARE(labels.get(QStringLiteral("0"), Qt::white, 9), first); // laid out once
        labels.get(QStringLiteral("1"), Qt::white, 9);
        // Together with "0" and "1" this makes exactly kCapacity labels, so nothing has been
        // dropped yet and the next new text drops one.
        for (int i = 2; i < FlowLabels::kCapacity; ++i)
            labels.get(QString::number(i), Qt::white, 9);
        labels.get(QStringLiteral("0"), Qt::white, 9); // "0" is now the newest, "1" the oldest
        labels.get(QStringLiteral("new"), Qt::white, 9);
        QCOMPARE(labels.count(), FlowLabels::kCapacity);
        QVERIFY(labels.contains(FlowLabels::keyOf(QStringLiteral("0"), Qt::white, 9, 400)));
        QVERIFY(!labels.contains(FlowLabels::keyOf(QStringLiteral("1"), Qt::white, 9, 400)));
        QVERIFY(first->width() > 0);
    }
};

DEZ_TEST_MAIN(FlowLabelsTest)
#include "flow_labels_test.moc"
