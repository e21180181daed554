// The research stream's lines, cut at chunk borders taken from the input: the first four bytes give
// the chunk lengths (1 to 64, in turn), the rest is the streamed body. However the body is cut, the
// splitter must give the same lines as the whole body in one piece, with "\n", "\r\n" and "\r" each
// ending one line; every line then goes to the event reader as the stream reads it.
#include "fuzz/fuzz_input.h"
#include "kelvaro_workspace/core/server/line_splitter.h"

using namespace dez;

namespace {
QList<QByteArray> wholeLines(const QByteArray &body)
{
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        lines.append(std::exchange(line, QByteArray()));
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
            ++i;
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > fuzz::kMaxInput)
        return 0;
    const QByteArray body = fuzz::bytes(data + 4, size - 4);
    LineSplitter splitter;
    QList<QByteArray> lines;
    qsizetype at = 0;
    for (int turn = 0; at < body.size(); ++turn) {
        const qsizetype length = 1 + data[turn % 4] % 64;
        const QByteArray chunk = body.mid(at, length);
        at += chunk.size();
        lines += splitter.feed(chunk);
        fuzz::expect(splitter.partialBytes() <= at, "the splitter keeps more than it was fed");
    }
    if (auto last = splitter.finish())
        lines.append(*last);
    fuzz::expect(splitter.partialBytes() == 0, "the splitter keeps bytes after the stream ended");
    fuzz::expect(lines == wholeLines(body), "the chunk borders changed the lines");

    for (const QByteArray &line : std::as_const(lines)) {
        if (line.isEmpty() || !line.isValidUtf8())
            continue;
        if (const auto event = api::researchEvent(QString::fromUtf8(line)))
            (void)event->value(QStringLiteral("type"));
    }
    return 0;
}
