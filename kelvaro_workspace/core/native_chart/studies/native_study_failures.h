#pragma once

#include "kelvaro_workspace/core/base/failure.h"

#include <optional>

namespace dez::chart {

// An argument the study engine refuses: input that the configuration check should have kept out, or
// bars that break the engine's rules. It carries either a message or the name of the offending input
// with its value; the chart shows a generic reason for it, never its text.
class NativeStudyArgumentError : public Failure {
public:
    explicit NativeStudyArgumentError(QString message);
    NativeStudyArgumentError(QString name, double value);

    // The message, or empty when the failure names an input.
    const QString &message() const { return m_message; }
    // The offending input's name and value, when the failure names one.
    const QString &name() const { return m_name; }
    std::optional<double> value() const { return m_value; }

private:
    QString m_message;
    QString m_name;
    std::optional<double> m_value;
};

// A study the engine cannot compute as asked; its message is shown to the member as the reason.
class NativeStudyUnavailable : public Failure {
public:
    explicit NativeStudyUnavailable(QString message)
        : Failure(std::move(message))
    {
    }
    const QString &message() const { return sentence(); }
};

} // namespace dez::chart
