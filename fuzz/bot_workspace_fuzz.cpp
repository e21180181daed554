// The Bots workspace's "/api/bots" answer for one account and Bot ("bots", "accountId", "botId",
// with the store's "presentation" settings), as the bot screen derives it: the licence and its
// access, the saved setup and its form, the installations, and the progress and confirmation
// lines of the licence, its remote and the account's installations. Every figure is read without
// failing, and every progress line has a title and counts within its three steps.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/bots/bot_progress.h"
#include "kelvaro_workspace/core/bots/bot_workspace_model.h"

using namespace dez;

namespace {
void checkProgress(const QJsonObject &progress)
{
    fuzz::expect(!progress.value(u"title").toString().trimmed().isEmpty(), "a progress line without a title");
    const double completed = progress.value(u"completed").toDouble(-1);
    fuzz::expect(completed >= 0 && completed <= progress.value(u"total").toDouble(), "progress past its steps");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::fixClockAtSeedTime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    BotWorkspaceModel model;
    model.bots = object(input.value(u"bots"));
    model.accountId = input.value(u"accountId").toString();
    model.botId = input.value(u"botId").toString();
    model.presentation = object(input.value(u"presentation"));
    model.preview = input.value(u"preview").toBool();

    const QJsonObject license = model.license();
    (void)model.access();
    (void)model.suite();
    (void)model.companyDefaults();
    (void)model.account();
    (void)model.allowed();
    (void)model.setupOnly();
    (void)model.settingsValues();
    for (const QJsonValue &field : model.settingsSchema())
        fuzz::expect(field.isObject(), "a settings field that is not a map");
    const qint64 revision = model.revision();
    fuzz::expect(revision >= 0, "a saved revision below zero");
    (void)model.unsavedContract(input.value(u"symbol").toString(), input.value(u"timeframe").toString());
    (void)model.paired();
    (void)model.commandPending();
    (void)model.installationInProgress();
    (void)model.accountInstalling();
    (void)model.syncedSymbol(input.value(u"symbol").toString());
    const QString timeframe = model.syncedTimeframe();

    const bool compatible = model.compatibleEngine();
    checkProgress(botSetupProgress(license, compatible));
    const QJsonObject other = model.otherInstallation();
    if (!other.isEmpty())
        checkProgress(accountEngineProgress(other));
    for (const QJsonObject &installation : objects(model.bots.value(u"accountInstallations")))
        checkProgress(accountEngineProgress(installation));
    fuzz::expect(!botSettingsConfirmation(object(license.value(u"remote")), revision).isEmpty(),
                 "a settings confirmation without a sentence");
    (void)licenseDraftRevision(license);
    (void)withLicenseRemote(model.bots, license.value(u"id").toString(), object(license.value(u"remote")));
    return 0;
}
