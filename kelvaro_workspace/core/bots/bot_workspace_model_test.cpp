/*
 * Runs one table of draft revisions through licenseDraftRevision and through
 * BotWorkspaceModel::revision, so the free function and the model must agree.
 */
#include "kelvaro_workspace/core/bots/bot_workspace_model.h"

#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

class BotWorkspaceModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void draftRevision_data()
    {
        QTest::addColumn<QJsonValue>("revision");
        QTest::addColumn<qint64>("read");
        QTest::newRow("whole") << QJsonValue(3) << 3LL;
        QTest::newRow("none") << QJsonValue() << 0LL;
        QTest::newRow("a fraction") << QJsonValue(2.5) << 0LL;
        // A number written as text is not parsed; it reads as no revision.
        QTest::newRow("a text") << QJsonValue(u"4"_s) << 0LL;
        // A double this large would overflow a cast to qint64, so it must be rejected before the
        // cast.
        QTest::newRow("past a whole number's range") << QJsonValue(1e300) << 0LL;
        QTest::newRow("below a whole number's range") << QJsonValue(-1e300) << 0LL;
    }
    void draftRevision()
    {
        QFETCH(QJsonValue, revision);
        const QJsonObject license{{u"draft"_s, QJsonObject{{u"revision"_s, revision}}}};
        QTEST(licenseDraftRevision(license), "read");
        BotWorkspaceModel model;
        model.accountId = u"acc-1"_s;
        model.botId = u"tavio-quick-scalp"_s;
        // The model finds a licence by account and Bot, so the listed copy needs both ids, or
        // revision() would give 0 for each row.
        QJsonObject listed = license;
        listed.insert(u"accountId"_s, model.accountId);
        listed.insert(u"botId"_s, model.botId);
        model.bots = QJsonObject{{u"licenses"_s, QJsonArray{listed}}};
        QTEST(model.revision(), "read");
    }
};

DEZ_TEST_GUILESS_MAIN(BotWorkspaceModelTest)
#include "bot_workspace_model_test.moc"
