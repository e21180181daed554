// The application's side of the window channel, fed the runner's answers and calls. The input is
// {"answers": {"frame": answer, "isMaximized": answer}, "calls": [{"method", "argument"}]} where an
// answer is {"value": any} for a success, {"code", "message"} for an error, or anything else for
// "not implemented". The caption and the maximised state may only follow answers that are true.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/window/window_channel_client.h"

#include <QCoreApplication>
#include <QVariant>

using namespace dez;

namespace {
// A "value" key wins over "code" when both are there, and its presence is enough: {"value": null}
// is still a success, one that carries null.
MethodResult answerOf(const QJsonValue &value)
{
    const QJsonObject map = object(value);
    if (map.contains(QStringLiteral("value")))
        return MethodResult::success(map.value(QStringLiteral("value")).toVariant());
    if (map.contains(QStringLiteral("code")))
        return MethodResult::error(map.value(QStringLiteral("code")).toString(), map.value(QStringLiteral("message")).toString(),
                                   map.value(QStringLiteral("details")).toVariant());
    return MethodResult::notImplemented();
}

// Only the JSON boolean true counts, so {"value": 1}, {"value": "true"}, an error and a missing
// answer all give false.
bool isTrue(const QJsonValue &answer)
{
    const QJsonValue value = object(answer).value(QStringLiteral("value"));
    return value.isBool() && value.toBool();
}

// Handling one event can queue another, so several rounds run before a state is checked; the fixed
// number of rounds keeps the wait bounded.
void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject answers = object(parsed->value(QStringLiteral("answers")));
    // DezWindow keeps its state between calls, so whatever the previous input left is dropped
    // before the new messenger is set.
    DezWindow::resetForTests();
    LocalMessenger messenger;
    messenger.runnerSide()->setMethodCallHandler(DezWindow::kChannel,
                                                 [&answers](const QString &method, const QVariant &, MethodResultSink result) {
                                                     // A call may come without a sink, and then nothing
                                                     // is answered. A method the input does not list
                                                     // gives an undefined value, which answerOf() turns
                                                     // into "not implemented".
                                                     if (result)
                                                         result(answerOf(answers.value(method)));
                                                 });
    DezWindow::setMessenger(messenger.applicationSide());
    auto starting = DezWindow::start();
    settle();
    fuzz::expect(DezWindow::custom() == isTrue(answers.value(QStringLiteral("frame"))),
                 "the caption does not follow the runner's frame answer");
    // The maximised state is compared with the runner's answer only when the frame answer has
    // turned the custom caption on.
    if (DezWindow::custom())
        fuzz::expect(DezWindow::maximized() == isTrue(answers.value(QStringLiteral("isMaximized"))),
                     "the maximised state does not follow the runner's answer");
    for (const QJsonObject &call : objects(parsed->value(QStringLiteral("calls")))) {
        const QJsonValue argument = call.value(QStringLiteral("argument"));
        messenger.runnerSide()->invokeMethod(DezWindow::kChannel, call.value(QStringLiteral("method")).toString(),
                                             argument.toVariant(), [](const MethodResult &) {});
        settle();
        // The argument has to be a real boolean: after a call with 1 or "true" the state must be
        // false, even if it was true before.
        if (call.value(QStringLiteral("method")).toString() == u"maximized")
            fuzz::expect(DezWindow::maximized() == (argument.isBool() && argument.toBool()),
                         "the maximised state does not follow the runner's call");
    }
    DezWindow::drag();
    DezWindow::minimize();
    DezWindow::toggleMaximize();
    settle();
    // The messenger is a local of this function, so DezWindow has to let go of it before the
    // return destroys it.
    DezWindow::setMessenger(nullptr);
    DezWindow::resetForTests();
    return 0;
}
