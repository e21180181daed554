// A picked picture as the chat prepares it, named as a GIF: the input is the file. The GIF walk
// keeps only an animation's blocks; what it gives is a GIF of the input's signature, ends in the
// trailer, is no longer than the input with a trailer supplied, and walks again to itself. A
// picture the chat sends as a GIF is the walk's answer and has a size.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chat/chat_photo.h"

using namespace dez;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    const QByteArray input = fuzz::bytes(data, size);

    const std::optional<QByteArray> walked = chat_photo::animationOnly(input);
    if (walked) {
        fuzz::expect(walked->left(6) == input.left(6), "the walk changed the signature");
        fuzz::expect(walked->endsWith('\x3B'), "the walk gave no trailer");
        fuzz::expect(walked->size() <= input.size() + 1, "the walk made the file longer");
        fuzz::expect(chat_photo::animationOnly(*walked) == walked, "the walk's answer walks to something else");
    }

    fuzz::tolerant([&] {
        const ChatOutgoing out = chat_photo::preparePhoto(input, QStringLiteral("picked.gif"));
        fuzz::expect(out.width.value_or(0) > 0 && out.height.value_or(0) > 0 && out.thumb, "a picture of no size");
        if (out.mime == QStringLiteral("image/gif"))
            fuzz::expect(walked && out.bytes == *walked, "a GIF sent that is not the walk's answer");
    });
    return 0;
}
