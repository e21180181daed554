// A picked or received video as the MP4 cleaner and trimmer read it: the input is the file. The
// cleaner must keep the file's length and, when it refuses, every byte; the trimmer must leave a
// file it refuses untouched and leave a file of whole boxes when it cuts, at every limit; a length
// it reads is more than nothing.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/chat/mp4_clean.h"

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QByteArray input = fuzz::bytes(data, size);

    QByteArray cleaned = input;
    const std::optional<Mp4Facts> facts = cleanMp4(cleaned);
    fuzz::expect(cleaned.size() == input.size(), "cleaning changed the file's length");
    if (!facts)
        fuzz::expect(cleaned == input, "a refused file was changed");
    else
        fuzz::expect((!facts->width || *facts->width > 0) && (!facts->height || *facts->height > 0)
                         && (!facts->durationMs || *facts->durationMs > 0),
                     "a display size or length of nothing");

    for (const qint64 maxMs : {qint64(0), qint64(1), qint64(1500), qint64(60000), qint64(1) << 40}) {
        QByteArray trimmed = input;
        if (!trimMp4(trimmed, maxMs)) {
            fuzz::expect(trimmed == input, "a file the trimmer refused was changed");
            continue;
        }
        fuzz::expect(bool(mp4::boxes(trimmed, 0, trimmed.size())), "a trimmed file is not whole boxes");
        QByteArray again = trimmed;
        const std::optional<Mp4Facts> cut = cleanMp4(again);
        fuzz::expect(!cut || !cut->durationMs || *cut->durationMs > 0, "a cut of nothing or less");
    }
    return 0;
}
