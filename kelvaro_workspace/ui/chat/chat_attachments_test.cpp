/*
 * Checks chatPictureSize row by row: the _data slot supplies picture sizes with the box each must
 * give, and Qt Test runs the slot of the same name once per row.
 */
#include "kelvaro_workspace/ui/chat/chat_attachments.h"

#include "testing/test_main.h"

#include <QtTest>

using namespace dez;

class ChatAttachmentsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aPictureFitsItsBox_data()
    {
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("landscape") << 4000LL << 3000LL << false << QSizeF(300, 225);
        QTest::newRow("landscape, compact") << 4000LL << 3000LL << true << QSizeF(210, 157.5);
        // The height limit gives 280 / 4000 = 0.07, which makes the width 70; the narrowest width
        // then raises it to 90, so the proportions are not kept.
        QTest::newRow("tall portrait held to the narrowest") << 1000LL << 4000LL << false << QSizeF(90, 280);
        QTest::newRow("small keeps its size") << 200LL << 100LL << false << QSizeF(200, 100);
        QTest::newRow("no size: 4 by 3 at the smallest box") << 0LL << 0LL << false << QSizeF(90, 70);
    }
    void aPictureFitsItsBox()
    {
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        QFETCH(bool, compact);
        // A zero in the table reaches the function as nullopt.
        const auto given = [](qint64 v) { return v > 0 ? std::optional<qint64>(v) : std::nullopt; };
        QTEST(chatPictureSize(given(width), given(height), compact), "size");
    }
};

DEZ_TEST_MAIN(ChatAttachmentsTest)
#include "chat_attachments_test.moc"
