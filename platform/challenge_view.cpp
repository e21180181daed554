#include "platform/challenge_view.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// Exported by Qt Gui; the browser engine itself sets the shared context this way.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace dez {

ChallengeView::~ChallengeView() = default;

namespace {

const char kModuleEntry[] = "dez_make_challenge_view";

// The view of a run whose browser engine could not be loaded: it fails to initialise, which the
// challenge shows as a view that did not start.
class UnavailableChallengeView : public ChallengeView {
public:
    explicit UnavailableChallengeView(QString why)
        : m_why(std::move(why))
    {
    }
    QCoro::Task<> initialize() override
    {
        throw ChallengeViewError(m_why);
        co_return;
    }
    bool initialized() const override { return false; }
    void denyPopups() override {}
    void addDocumentScript(const QString &) override {}
    QCoro::Task<> load(QUrl) override
    {
        throw ChallengeViewError(m_why);
        co_return;
    }
    void stopLoading() override {}
    QWidget *display() override { return nullptr; }
    void dispose() override {}

private:
    QString m_why;
};

ChallengeView::Factory &testFactory()
{
    static ChallengeView::Factory factory;
    return factory;
}

QString &modulePath()
{
    static QString path;
    return path;
}

using MakeView = ChallengeView *(*)();

// Loaded once and never unloaded: its views and the engine live until the process ends.
MakeView moduleEntry(QString *why)
{
    static MakeView entry = nullptr;
    static QString failure;
    if (entry || !failure.isEmpty()) {
        *why = failure;
        return entry;
    }
    if (modulePath().isEmpty()) {
        failure = QStringLiteral("The web view is not installed.");
    } else {
        prepareWebEngineGraphics(); // the engine checks for the context as its library loads
        auto *library = new QLibrary(modulePath());
        entry = library->load() ? reinterpret_cast<MakeView>(library->resolve(kModuleEntry)) : nullptr;
        if (!entry)
            failure = QStringLiteral("The web view could not be loaded: %1").arg(library->errorString());
    }
    *why = failure;
    return entry;
}

} // namespace

std::unique_ptr<ChallengeView> makeChallengeView()
{
    if (testFactory())
        return testFactory()();
    QString why;
    if (const MakeView entry = moduleEntry(&why))
        return std::unique_ptr<ChallengeView>(entry());
    return std::make_unique<UnavailableChallengeView>(why);
}

void setChallengeViewFactory(ChallengeView::Factory factory)
{
    testFactory() = std::move(factory);
}

void setChallengeViewModule(const QString &path)
{
    modulePath() = path;
}

void prepareWebEngineGraphics()
{
    if (QOpenGLContext::globalShareContext())
        return;
    auto *context = new QOpenGLContext(QCoreApplication::instance());
    context->create();
    qt_gl_set_global_share_context(context);
}

} // namespace dez

#include "moc_challenge_view.cpp"
