/*
 * Runs the real workspace shell on fictional data with its network and storage replaced. The
 * constructor builds from the inside out: a refusing HTTP client and memory vaults go into a
 * DezApi, that into a SampleStore in preview mode, and the store into the shell, which becomes the
 * root of a page stack under the banner. Banner buttons push pages on that stack or call the exit
 * callback. The store's changed signal leads back to followTheme, which restyles the window and
 * fades the old look. On the way down the widgets go before the store.
 */
#include "kelvaro_dez_next/app/sample_workspace.h"

#include "kelvaro_dez_next/setup/getting_started_page.h"
#include "kelvaro_dez_next/signin/workspace_auth_page.h"
#include "kelvaro_dez_next/tools/native_tools.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/dez_workspace_scaffold.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/shell/dez_shell.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace dez {

const QString SampleNetworkBlocked::kBlocked = QStringLiteral("Sample workspace: network access is disabled.");

namespace {

constexpr char32_t kFlaskGlyph = 0xEA4B;  // science
constexpr char32_t kInfoGlyph = 0xE88E;   // info
constexpr char32_t kCloseGlyph = 0xE5CD;  // close
constexpr int kThemeFadeMs = 200;

// The way back from a page pushed over the sample.
std::function<void()> backFrom(QWidget *page)
{
    // The callback may outlive the page, so it holds a guarded pointer. The stack is looked up on
    // the call, because the page is not on one yet when its app bar is made.
    QPointer<QWidget> guarded(page);
    return [guarded] {
        if (guarded) {
            if (DezPageStack *stack = DezPageStack::of(guarded))
                stack->pop();
        }
    };
}

// A page pushed over the sample, under its app bar.
QWidget *samplePage(const QString &title, QWidget *body)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageAppBar(title, backFrom(page), page));
    body->setParent(page);
    column->addWidget(body, 1);
    return page;
}

// The store of the sample, given the presentation settings the sign-in page loaded.
class SampleStore : public DezStore {
public:
    // The settings are applied before the constructor returns, so they are in place when
    // startPreview runs.
    SampleStore(std::unique_ptr<DezApi> api, QJsonObject settings)
        : DezStore(std::move(api), std::make_shared<MemoryDevicePreferences>(), std::make_shared<SampleMemoryResearch>())
    {
        setPresentationConfig(std::move(settings));
    }
};

// Nothing waits for a sample page's result.
QCoro::Task<> pushSamplePage(QPointer<DezPageStack> stack, DezRoute route)
{
    // Both arguments are taken by value, so they live in the coroutine after the caller has
    // returned. The stack may be gone by then, and nothing is pushed.
    if (!stack)
        co_return;
    auto pushing = stack->push(std::move(route));
    co_await std::move(pushing);
}

} // namespace

QCoro::Task<HttpResponse> SampleNetworkBlocked::send(HttpRequest)
{
    // Counted before the throw, so a refused request still shows in attempts().
    ++m_attempts;
    throw DezApiError(kBlocked);
    // Never reached, but it makes the function a coroutine: the error is kept in the task and
    // comes out where the task is awaited.
    co_return HttpResponse{};
}

QCoro::Task<std::optional<QString>> SampleMemoryVault::read()
{
    // An empty optional means nothing was written since the start or the last clear; a written
    // empty string is still a value.
    co_return m_text;
}

QCoro::Task<> SampleMemoryVault::write(QString text)
{
    m_text = std::move(text);
    co_return;
}

QCoro::Task<> SampleMemoryVault::clear()
{
    m_text.reset();
    co_return;
}

QCoro::Task<std::optional<QJsonObject>> SampleMemoryResearch::read(QString, QString, QString, std::shared_ptr<JsonNumberTokens>)
{
    // A miss each time, also right after a write under the same key.
    co_return std::nullopt;
}

QCoro::Task<> SampleMemoryResearch::write(QString, QString, QString, QJsonObject, QJsonObject, JsonNumberTokens)
{
    co_return;
}

// The store clears its research cache with the session; the sample's must not remove the
// reports a signed-in member keeps on this device.
QCoro::Task<> SampleMemoryResearch::clear()
{
    co_return;
}

SampleWorkspace::SampleWorkspace(QJsonObject settings, std::function<void()> exit, QWidget *parent)
    : QWidget(parent)
    , m_settings(std::move(settings))
    , m_exit(std::move(exit))
    , m_network(std::make_shared<SampleNetworkBlocked>())
    , m_chartData(NativeChartReviewData::fictional())
{
    setObjectName(QStringLiteral("sample-workspace"));
    setWindowTitle(QStringLiteral("Kelvaro · sample workspace"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));

    DezApiOptions apiOptions;
    // A definite false for each query, so the client's actionsAllowed() says no.
    apiOptions.actionAllowed = []() -> std::optional<bool> { return false; };
    // Trading and session text get separate vault objects, so a write to one does not show in the
    // other.
    apiOptions.tradingVault = std::make_shared<SampleMemoryVault>();
    // The client shares the network object with m_network, so network().attempts() counts what
    // this client tries to send.
    auto api = std::make_unique<DezApi>(m_network, std::make_shared<SampleMemoryVault>(), std::move(apiOptions));
    m_store = std::make_unique<SampleStore>(std::move(api), m_settings);
    // Preview starts before the shell is made, so the shell's first page already finds the store
    // in that mode.
    m_store->startPreview();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = banner();
    column->addWidget(m_banner);
    m_routes = new DezPageStack(this);
    m_routes->setObjectName(QStringLiteral("sample-routes"));
    column->addWidget(m_routes, 1);

    // The shell keeps the callbacks below; the guarded pointer lets them do nothing once this
    // widget is gone.
    QPointer self(this);
    DezShellConfig config;
    config.store = m_store.get();
    config.path = QStringLiteral("/app/terminal");
    // The shell's "Sign in" leaves the sample for the sign-in page.
    config.onSignIn = [self] {
        if (self && self->m_exit)
            self->m_exit();
    };
    config.signOut = config.onSignIn;
    // No account home here: "/app/setup" is the set-up card and the guide, whose links open in the
    // shell, and the tools' pages show the sample's data inside the shell.
    config.extraPages = [self](QWidget *, const QString &title, const QString &path) -> QWidget * {
        if (!self)
            return nullptr;
        DezStore *store = self->m_store.get();
        // Only the path part counts, so "/app/setup?step=2" opens the set-up page too.
        if (QUrl(path).path() != u"/app/setup") {
            // Other paths get a page here only when workspaceTarget sorts them under tools; for
            // the rest no widget is made.
            if (workspaceTarget(path, title, store->selectedBot(), nativeDesktop()).screen != WorkspaceScreen::tools)
                return nullptr;
            NativeTools::Options options;
            options.embedded = true;
            options.onSignOut = self->m_exit;
            return new NativeTools(store, title, path, std::move(options));
        }
        // Read when the callback runs, because the shell does not exist yet while the config is
        // being filled.
        QPointer<OriginalDezShell> shell(self->m_shell);
        return new GettingStartedPage(self->m_store.get(), [shell](const QString &title, const QString &to) {
            if (shell)
                shell->openDesktop(title, to);
        });
    };
    // The ticket's "Sign in" opens the workspace sign-in page, also before any account home was made.
    installTicketSignIn();
    m_shell = new OriginalDezShell(std::move(config));
    // The shell is the bottom page, at depth 1. Pushed pages cover it but not the banner, which
    // lies outside the stack.
    m_routes->setRoot(m_shell);

    // Called once by hand for the first look, as the signal only tells of later changes. The
    // banner must exist by now, since followTheme styles it.
    followTheme();
    connect(m_store.get(), &DezStore::changed, this, &SampleWorkspace::followTheme);
}

OriginalDezShell *SampleWorkspace::shell() const
{
    return m_shell;
}

SampleWorkspace::~SampleWorkspace()
{
    // The pages go first: they still read the store while they close.
    delete m_routes;
    // Keeps routes() from handing out the deleted stack while the store is disposed.
    m_routes = nullptr;
    // Disposed while this object is still whole; the store itself is freed afterwards with the
    // other members.
    m_store->dispose();
}

void SampleWorkspace::followTheme()
{
    const bool dark = m_store->dark();
    // m_themeDark starts empty, and an empty optional equals neither true nor false, so the first
    // call installs a theme. A later changed signal with the same value stops here.
    if (m_themeDark == dark)
        return;
    // A change of look fades the old one out over the new; at once under reduced motion.
    QPixmap before;
    // The bare m_themeDark asks whether a theme was installed before, not whether it was dark: the
    // first call has no old look to fade. The picture must be taken before the new theme goes in.
    if (m_themeDark && isVisible() && !platformAccessibility().reducedMotion)
        before = grab();
    m_themeDark = dark;
    installDezTheme(this, dezTheme(dark, desktopPointer(), runningPlatform()));
    if (!before.isNull())
        fadeOut(before);
    const DezTheme &theme = dezThemeOf(this);
    const QColor ground = theme.scheme.primaryContainer ? argb(theme.scheme.primaryContainer) : theme.primary();
    // HexArgb writes the alpha first, so opaque blue becomes #ff0000ff. The selector matches the
    // object name set in banner(), and the two must stay the same.
    m_banner->setStyleSheet(QStringLiteral("#sample-banner { background: %1; }").arg(ground.name(QColor::HexArgb)));
}

void SampleWorkspace::fadeOut(const QPixmap &look)
{
    // A fade still running is in the picture just taken.
    if (auto *running = findChild<QLabel *>(QStringLiteral("theme-fade"), Qt::FindDirectChildrenOnly))
        delete running;
    auto *fade = new QLabel(this);
    fade->setObjectName(QStringLiteral("theme-fade"));
    // Clicks go through to the real widgets while the old look is still fading above them.
    fade->setAttribute(Qt::WA_TransparentForMouseEvents);
    fade->setPixmap(look);
    // The label is not in the column layout, so it is placed by hand, over the banner as well.
    fade->setGeometry(rect());
    auto *opacity = new QGraphicsOpacityEffect(fade);
    fade->setGraphicsEffect(opacity);
    fade->show();
    fade->raise();
    // A child of the label, so deleting the label early for a newer fade also ends its animation.
    auto *animation = new QVariantAnimation(fade);
    animation->setDuration(kThemeFadeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // The default easing is linear: after 50 of the 200 ms the old look stands at 0.75.
    connect(animation, &QVariantAnimation::valueChanged, opacity,
            [opacity](const QVariant &value) { opacity->setOpacity(value.toDouble()); });
    // Deleted later, because the signal comes from the label's own child; a direct delete would
    // destroy the animation while it is still emitting.
    connect(animation, &QVariantAnimation::finished, fade, &QObject::deleteLater);
    animation->start();
}

QWidget *SampleWorkspace::banner()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sample-banner"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(10);
    auto *flask = new DezIcon(kFlaskGlyph, 20, IconFont::material, bar);
    row->addWidget(flask);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *title = new DezText(QStringLiteral("Sample · fictional data"), TextStyle{14, 600}, bar);
    title->setObjectName(QStringLiteral("sample-banner-title"));
    texts->addWidget(title);
    texts->addWidget(new DezText(QStringLiteral("No broker connection"), TextStyle{12, 400}, bar));
    // The stretch gives the texts the spare width and pushes the buttons to the right edge.
    row->addLayout(texts, 1);

    auto *coverage = new QToolButton(bar);
    coverage->setObjectName(QStringLiteral("sample-coverage"));
    coverage->setIcon(glyphIcon(kInfoGlyph, 20, QColor::fromRgba(0xFF2864ED), IconFont::material));
    coverage->setToolTip(QStringLiteral("Sample coverage"));
    // The button shows only an icon, so a screen reader needs this name.
    coverage->setAccessibleName(QStringLiteral("Sample coverage"));
    coverage->setAutoRaise(true);
    connect(coverage, &QToolButton::clicked, this, &SampleWorkspace::openCoverage);
    row->addWidget(coverage);

    auto *chart = new QPushButton(QStringLiteral("Chart"), bar);
    chart->setObjectName(QStringLiteral("sample-native-chart"));
    chart->setFlat(true);
    connect(chart, &QPushButton::clicked, this, &SampleWorkspace::openChart);
    row->addWidget(chart);

    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("exit-sample"));
    close->setIcon(glyphIcon(kCloseGlyph, 20, QColor::fromRgba(0xFF6A6D78), IconFont::material));
    close->setToolTip(QStringLiteral("Exit sample"));
    close->setAccessibleName(QStringLiteral("Exit sample"));
    close->setAutoRaise(true);
    QPointer self(this);
    connect(close, &QToolButton::clicked, this, [self] {
        if (self && self->m_exit)
            self->m_exit();
    });
    row->addWidget(close);
    return bar;
}

void SampleWorkspace::openCoverage()
{
    startDetached(pushSamplePage(m_routes, workspacePageRoute(this, [] { 
        auto *coverage = new SampleCoveragePage;
        // Set after construction, because the way back needs the pointer of the finished page.
        coverage->setBack(backFrom(coverage));
        return coverage;
    })));
}

void SampleWorkspace::openChart()
{
    // The bars and the theme are copied into the route's builder, so it does not reach back into
    // this object when it runs.
    const QList<Bar> chartBars = m_chartData.chartBars;
    const QList<Bar> sourceBars = m_chartData.sourceBars;
    const bool dark = m_store->dark();
    startDetached(pushSamplePage(m_routes, workspacePageRoute(this, [chartBars, sourceBars, dark] {
        return samplePage(QStringLiteral("Native chart · fictional data"),
                          new NativeChartPlanningReview(chartBars, dark, sourceBars));
    })));
}

} // namespace dez

#include "moc_sample_workspace.cpp"
