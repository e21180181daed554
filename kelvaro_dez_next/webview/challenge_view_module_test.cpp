#include "platform/challenge_view.h"

#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QOpenGLContext>
#include <QtTest>

using namespace dez;

// The program makes its challenge views through the engine's module, loaded by path on first use.
class ChallengeViewModuleTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { setChallengeViewModule(QString()); }

    void viewsComeFromTheModule()
    {
        setChallengeViewModule(QStringLiteral(DEZ_WEBVIEW_LIBRARY));
        std::unique_ptr<ChallengeView> view = makeChallengeView();
        QVERIFY(view);
        testing::runTask(view->initialize());
        QVERIFY(view->initialized());
        QVERIFY(view->display());
        QVERIFY(QOpenGLContext::globalShareContext()); // made before the engine's first page
        view->dispose();
    }
};

DEZ_TEST_MAIN(ChallengeViewModuleTest)
#include "challenge_view_module_test.moc"
