#pragma once

#include <QtGlobal>

namespace dez {

// The Material 3 colour roles of one brightness, generated from the workspace's seed colour.
// The field order is the order the generator in tools/material_scheme writes.
struct MaterialScheme {
    quint32 primary, onPrimary, primaryContainer, onPrimaryContainer;
    quint32 secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    quint32 tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    quint32 error, onError, errorContainer, onErrorContainer;
    quint32 background, onBackground;
    quint32 surface, onSurface, surfaceVariant, onSurfaceVariant;
    quint32 surfaceDim, surfaceBright;
    quint32 surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    quint32 surfaceContainerHigh, surfaceContainerHighest;
    quint32 outline, outlineVariant, shadow, scrim;
    quint32 inverseSurface, inverseOnSurface, inversePrimary, surfaceTint;
};

// The untouched scheme from seed 0xFF2864ED; the theme overrides some roles afterwards.
const MaterialScheme &materialSchemeFromSeed(bool dark);

} // namespace dez
