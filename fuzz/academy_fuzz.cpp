// The academy answer as the server sends it, read by the academy library through the real server
// client. Every item it keeps must lie within its bounds, its place within its pages, and no
// address may carry anything but the pass it took.
#include "fuzz/answer_client.h"
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/academy/academy_library.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"

#include <QCoreApplication>
#include <QUrlQuery>

#include <cstdlib>

using namespace dez;

namespace {
// One client and one API serve the whole process: initialisation builds them once, and each input
// only replaces the body the client answers with before a new library loads it.
std::shared_ptr<fuzz::AnswerClient> g_client;
DezApi *g_api = nullptr;

void check(bool holds)
{
    fuzz::expect(holds, "an academy item outside its bounds");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    g_client = std::make_shared<fuzz::AnswerClient>();
    DezApiOptions options;
    options.origin = QStringLiteral("https://dez.example");
    g_api = new DezApi(g_client, std::make_shared<testing::MemoryVault>(), std::move(options));
    g_api->setSession(testing::validSession());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    g_client->body = fuzz::bytes(data, size);
    AcademyLibrary library(g_api);
    try {
        // The load is run to its end here, so the checks below read a settled library; reaching
        // the time limit is reported as a failure.
        testing::runTask(library.load(), 10000);
    } catch (const testing::TaskTimeout &) {
        fuzz::broken("the academy load did not end");
    }
    check(!library.loading());
    // Comparing the two flags with != demands exactly one: books and an error together fail, and
    // so does neither.
    check(library.books().has_value() != library.error().has_value());
    if (!library.books())
        return 0;
    for (const AcademyBook &book : *library.books()) {
        check(book.pages >= 1 && book.pages <= (book.video ? 14400 : 200));
        check(book.width >= 16 && book.width <= 4096 && book.height >= 16 && book.height <= 4096);
        // Place 0 and the last page are both allowed here, unlike for the current book below.
        check(book.page >= 0 && book.page <= book.pages);
        check(!book.title.isEmpty() && book.title == book.title.trimmed());
        const QUrl address = library.pageUri(book, book.pages);
        check(address.isValid() && address.path() == u"/api/academy/media");
        const QUrlQuery query(address);
        // Full decoding lets an escaped slash compare equal. For media "m" with 12 pages, k must
        // read "m/p12".
        check(query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded)
              == book.media + QStringLiteral("/p") + QString::number(book.pages));
        // This must come before the turn to the last page, while the place is still the one the
        // answer gave.
        check(library.placeOf(book) == book.page);
        library.turned(book, book.pages);
    }
    // Every book has been turned to its last page by now. A current book must still be strictly
    // inside: places 1 to 11 of 12, so a one-page book can never qualify.
    if (const std::optional<AcademyBook> current = library.current())
        check(library.placeOf(*current) > 0 && library.placeOf(*current) < current->pages);
    return 0;
}
