#pragma once

#include "kelvaro_workspace/core/base/failure.h"

namespace dez {

// A value that breaks the rules of a chart type (a price range upside down, an unknown mode).
class NativeChartArgumentError : public Failure {
public:
    using Failure::Failure;
};

// A stored chart value of the wrong JSON kind where the reader allows only one.
class NativeChartTypeError : public Failure {
public:
    using Failure::Failure;
};

} // namespace dez
