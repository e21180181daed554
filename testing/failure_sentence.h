#pragma once

#include <QString>

#include <functional>

namespace dez::testing {

// The sentence of the failure of that type the call throws; "no failure" when it throws none.
template<typename Error>
QString failureSentence(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.sentence();
    }
    return QStringLiteral("no failure");
}

} // namespace dez::testing
