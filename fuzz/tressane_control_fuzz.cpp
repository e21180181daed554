// The answers the Dez app's Tressane controls read of one account: the settings snapshot
// ("settings" with "preferences"), the bots answer ("bots"), the account book ("trading") and a
// pushed engine status ("push"). A control state that is built answers its blockers and review
// figures, a signal test record that reads answers its getters, a review of it refuses with a
// sentence or passes; the workspace's progress readings never fail and keep a map merged with
// itself as it is. The control panel then opens on the settings and reads the same answers again
// through its client, as the server would give them.
#include "fuzz/fuzz_input.h"
#include "fuzz/path_client.h"
#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_dez_next/tressane/signal_test_api.h"
#include "kelvaro_dez_next/tressane/tressane_controls.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"
#include "platform/app_folders.h"
#include "platform/dez_origin.h"

#include <QApplication>
#include <QTemporaryDir>

using namespace dez;

namespace {
// Both are set once in LLVMFuzzerInitialize and never deleted; from one input to the next only the
// client's answers change.
fuzz::PathClient *g_client = nullptr;
DezTressaneControlApi *g_control = nullptr;

// Builds the panel on settings already parsed, while the client serves the raw answers they came
// from, so the panel's own reads go through the same data again.
void openPanel(const QJsonObject &input, const DezAccountRef &account, const TressaneSettings &settings)
{
    // The whole table is replaced before the panel exists, so no answer of an earlier input can
    // reach it. A key the input lacks becomes an undefined value here.
    g_client->answers = {{QStringLiteral("/api/tressane"), input.value(u"settings")},
                         {QStringLiteral("/api/bots"), input.value(u"bots")},
                         {QStringLiteral("/api/trading"), input.value(u"trading")},
                         {QStringLiteral("/api/workspace"), input.value(u"preferences")}};
    const auto session = fuzz::memberSession();
    const AccountCatalog catalog = fuzz::memberCatalog(account);
    // Session and catalog are declared before the panel, so they are destroyed after it. The panel
    // itself goes at the end of this function, before the caller reads on.
    TressaneControlPanel panel(*g_control, session, catalog, settings, TressaneControlPanel::OnChanged(), false);
    // Runs what building the panel queued, then what was posted meanwhile. Nothing is waited for,
    // so a timer due later does not fire while the panel is open.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::fixClockAtSeedTime();
    // Statics are destroyed in reverse order, so the application, built first, outlives the
    // folder, the transport and the journals. A QApplication must also exist before the first
    // widget.
    static QApplication app(*argc, *argv);
    static QTemporaryDir folder;
    if (!folder.isValid())
        fuzz::broken("no folder for the journals");
    // Redirected before the journals are built, so that their files land in the temporary folder,
    // which stays until the process ends.
    AppFolders::setOverride(folder.filePath(QStringLiteral("support")), folder.filePath(QStringLiteral("temporary")));
    DezOrigin::set(QStringLiteral("https://dez.kelvaro.com"));
    g_client = new fuzz::PathClient;
    static DezTransport transport(*g_client);
    static FileTressaneJournal activation(FileTressaneJournal::kActivationFile);
    static FileTressaneJournal signalTest(FileTressaneJournal::kSignalTestFile);
    // This check accepts every session, because openPanel makes one anew for each input and no
    // single current session exists to compare with.
    g_control = new DezTressaneControlApi(transport, [](const std::shared_ptr<const AuthSession> &) { return true; },
                                          activation, signalTest);
    return 0;
}

// The progress readings come first, on the raw answer, so they also run for inputs whose account
// or settings are refused below.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const QJsonObject answer = object(input.value(QStringLiteral("settings")));
    const QJsonObject push = object(input.value(QStringLiteral("push")));
    // Two identities that hold for any map: merging a map with itself and applying an empty push
    // both give the map back.
    fuzz::expect(mergeTressaneProgress(answer, answer) == answer, "a progress map merged with itself changed");
    fuzz::expect(applyTressanePush(answer, QJsonObject()) == answer, "an empty push changed the progress");
    (void)applyTressanePush(answer, push);
    (void)tressanePauseConfirmed(answer, 0);
    (void)tressaneEntryLabel(answer);
    (void)tressaneStatusText(object(answer.value(QStringLiteral("status"))).value(QStringLiteral("code")));
    (void)tressaneConnectionHelp(answer);

    DezAccountRef account;
    std::optional<TressaneSettings> settings;
    try {
        // The account is read first because the settings are parsed for it. A FormatError from
        // either ends the input as an ordinary refusal, since nothing below works without
        // settings.
        account = std::make_shared<const DezAccount>(DezAccount::fromJson(object(input.value(QStringLiteral("account")))));
        settings = TressaneSettings::parse(account, answer, object(input.value(QStringLiteral("preferences"))));
    } catch (const FormatError &) {
        return 0;
    }
    // No try surrounds this call: an exception leaving the panel is not taken for a refusal but
    // ends the run.
    openPanel(input, account, *settings);
    // Stays empty when the record does not read. That does not end the input, as the control state
    // below does not depend on it.
    std::optional<SignalTestState> test;
    try {
        test = SignalTestState(*settings, false);
        (void)test->phase();
        (void)test->terminal();
        (void)test->pending();
        (void)test->inTime();
        // Only the phase "none" may lack an id; a "preview" without one fails here.
        fuzz::expect(test->phase() == u"none" || test->id().has_value(), "a signal test without its id");
    } catch (const FormatError &) {
    }
    std::optional<TressaneControlState> control;
    try {
        // A missing or non-boolean "pendingStart" counts as false. When parsing fails the input
        // ends, because a review needs a control state.
        control = TressaneControlState::parse(*settings, object(input.value(QStringLiteral("bots"))),
                                              object(input.value(QStringLiteral("trading"))),
                                              input.value(QStringLiteral("pendingStart")).toBool());
        (void)control->startBlocker();
        (void)control->selectionBlocker();
        (void)control->balance();
        (void)control->riskAmount();
        (void)control->allowance();
        (void)control->selected();
    } catch (const FormatError &) {
        return 0;
    }
    // A review is tried only when the test record was read and stands at "preview"; other phases
    // have been covered by the getters above.
    if (test && test->phase() == u"preview") {
        try {
            SignalTestReview review(*test, *control);
            (void)review.consume();
        } catch (const AuthFailure &e) {
            // A refusal is a valid outcome as long as it carries text to show. A FormatError
            // passes without a check, and any other exception ends the run.
            fuzz::expect(!e.sentence().isEmpty(), "a signal test review refused without a sentence");
        } catch (const FormatError &) {
        }
    }
    return 0;
}
