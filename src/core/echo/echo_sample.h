#pragma once

#include <QByteArray>

namespace EchoSample {
// Resource path of the preview sample (engine format, raw samples).
inline constexpr const char *kPath = ":/assets/audio/bismillah.pcm";
// The preview sample's samples; empty when the resource is missing.
QByteArray preview();
} // namespace EchoSample
