#pragma once

#include <QWidget>

namespace dez {

// A desktop workspace page made of the visual kit, at the size the picture is taken.
inline constexpr int kKitScreenWidth = 1360;
inline constexpr int kKitScreenHeight = 1180;

QWidget *buildKitScreenPage();

} // namespace dez
