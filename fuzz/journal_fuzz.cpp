// A trading journal entry as the journal's answer gives it, opened in the reflection editor, and a
// picked chart screenshot. The input is the entry; its "photo", when a text, is taken as the
// picked file in base64. The editor must keep the screenshots past its three unchanged, and an
// entry it would save must open again as the same entry; a screenshot it takes stays within its
// bound.
#include "fuzz/fuzz_input.h"
#include "fuzz/offline_store.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/store/journal_photos.h"
#include "kelvaro_workspace/ui/calendar/journal_editor.h"

#include <QApplication>
#include <QJsonArray>

using namespace dez;

namespace {
DezStore *g_store = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the store outlives every input, and Qt must not be torn down under it at exit.
    new QApplication(*argc, *argv);
    // The editor only reads the member's accounts of the store.
    g_store = fuzz::offlineStore(std::make_shared<MemoryDevicePreferences>()).release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &given = *parsed;
    const QJsonValue photo = given.value(QStringLiteral("photo"));
    if (photo.isString()) {
        try {
            const QJsonObject taken = journalPhoto(QByteArray::fromBase64(photo.toString().toLatin1()));
            fuzz::expect(taken.value(QStringLiteral("data")).toString().size() <= kMostJournalPhotoChars,
                         "a screenshot past its bound was taken");
        } catch (const FormatError &) {
        }
    }
    QJsonObject first;
    {
        JournalEditor editor(g_store, given);
        (void)editor.tagChips();
        (void)editor.accountChoices();
        (void)editor.checklistBoxes();
        first = editor.entry();
    }
    const QJsonArray images = given.value(QStringLiteral("images")).toArray();
    const QJsonArray saved = first.value(QStringLiteral("images")).toArray();
    qsizetype maps = 0;
    for (const QJsonValue &image : images) {
        if (!image.isObject())
            continue;
        if (++maps > JournalEditor::kMostImages)
            fuzz::expect(saved.contains(image), "a screenshot past the editor's three was not saved back");
    }
    JournalEditor again(g_store, first);
    fuzz::expect(again.entry() == first, "an entry the editor would save opens as another entry");
    return 0;
}
