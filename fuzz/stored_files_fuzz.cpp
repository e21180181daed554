// What the program finds on the device for one member ("member") and account ("account"): the
// trade request journal ("tradeJournal"), the automation journal ("tressaneJournal"), a cached
// research report ("research", for "market" and "frame"), a cached chart layout ("layout"), the
// terminal views remembered in memory ("views"), the secure-store entry of the account
// selection ("selection") and the order-flow chart settings of the member ("flowLayout"). A text is laid as its UTF-8 bytes, any other value as JSON. Each reader
// gives what it found, none, or its own failure; a damaged journal refuses every operation, never read half.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/accounts/account_selection_store.h"
#include "kelvaro_dez_next/terminal/trade_journal.h"
#include "kelvaro_dez_next/tressane/file_tressane_journal.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chart_data/chart_layout_cache.h"
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/core/store/terminal_view_cache.h"
#include "platform/app_folders.h"
#include "platform/secure_store.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

using namespace dez;
using dez::terminal::FileTradeJournal;

namespace {

QString layoutFile(const QString &owner, const QString &account)
{
    const QByteArray name = QJsonDocument(QJsonArray{owner, account}).toJson(QJsonDocument::Compact);
    return AppFolders::support() + QStringLiteral("/chart-layouts/")
           + QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".json");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    fuzz::fixClockAtSeedTime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const QString member = input.value(QStringLiteral("member")).toString();
    const QString account = input.value(QStringLiteral("account")).toString();
    const testing::TempFolders folders;

    fuzz::writeFile(FileTradeJournal::file(), input.value(QStringLiteral("tradeJournal")));
    FileTradeJournal trades;
    fuzz::tolerant([&] {
        const auto entry = testing::runTask(trades.read(member, account));
        fuzz::expect(!entry || FileTradeJournal::validEntry(*entry), "the trade journal gave an entry it would refuse");
    });

    FileTressaneJournal automation(FileTressaneJournal::kActivationFile);
    fuzz::writeFile(automation.path(), input.value(QStringLiteral("tressaneJournal")));
    fuzz::tolerant([&] { (void)testing::runTask(automation.pending(member, account)); });

    const QString market = input.value(QStringLiteral("market")).toString();
    const QString frame = input.value(QStringLiteral("frame")).toString();
    ResearchCache research([&] { return folders.support(); });
    if (!member.isEmpty()) {
        QDir().mkpath(research.folder());
        fuzz::writeFile(QDir(research.folder()).filePath(ResearchCache::key(member, market, frame) + QStringLiteral(".json")),
                        input.value(QStringLiteral("research")));
    }
    fuzz::tolerant([&] { (void)testing::runTask(research.read(member, market, frame)); });

    if (!member.isEmpty() && !account.isEmpty()) {
        QDir().mkpath(AppFolders::support() + QStringLiteral("/chart-layouts"));
        fuzz::writeFile(layoutFile(member, account), input.value(QStringLiteral("layout")));
    }
    (void)testing::runTask(ChartLayoutCache().read(member, account));

    TerminalViewCache views;
    for (const QJsonValue &view : input.value(QStringLiteral("views")).toArray()) {
        const QJsonObject map = view.toObject();
        const QString key = map.value(QStringLiteral("key")).toString();
        views.remember(member, account, key, object(map.value(QStringLiteral("view"))));
        fuzz::expect(views.size() <= TerminalViewCache::kLimit, "the view cache grew past its limit");
        const auto again = views.read(member, account, key);
        if (again)
            fuzz::expect(QJsonDocument(*again).toJson(QJsonDocument::Compact).size() <= TerminalViewCache::kMostBytes,
                         "the view cache gave a view above its size");
    }

    if (!member.isEmpty()) {
        flow::FileFlowPreferences flow(member);
        fuzz::writeFile(flow.path(), input.value(QStringLiteral("flowLayout")));
        fuzz::tolerant([&] { (void)testing::runTask(flow.read()); });
    }

    MemorySecureStore secure;
    const QJsonValue selection = input.value(QStringLiteral("selection"));
    if (selection.isString())
        fuzz::tolerant([&] { // a member id the store refuses has no entry
            testing::runTask(secure.write(SecureAccountSelectionStore::key(member), selection.toString()));
        });
    fuzz::tolerant([&] {
        const auto saved = testing::runTask(SecureAccountSelectionStore(secure).read(member));
        fuzz::expect(!saved || (saved->id.size() <= SecureAccountSelectionStore::kMaxFieldLength
                                && saved->login.size() <= SecureAccountSelectionStore::kMaxFieldLength
                                && saved->server.size() <= SecureAccountSelectionStore::kMaxFieldLength),
                     "an account selection beyond its field limit");
    });
    return 0;
}
