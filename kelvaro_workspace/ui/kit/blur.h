#pragma once

// The screens blur with the painters' blur: one blur for the chart and the kit.
#include "kelvaro_workspace/core/native_chart/painters/image_blur.h"
