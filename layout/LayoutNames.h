// The names that layout files use for elements and values that have a role but no name of their own elsewhere:
// the layout reader matches them, the drawing code compares item values with them. All are snake case, like the
// rest of the layout vocabulary.
#pragma once

#include "foundation/StringHash.h"

#include <cstdint>

namespace QV {
namespace LayoutNames {

// Layout-wide switches.
inline constexpr const char *AspectFit = "aspect_fit";           // fit the coordinate rectangle to the screen
inline constexpr const char *ImmediateInput = "immediate_input"; // take input from the first update on
inline constexpr const char *KeepKeys = "keep_keys";             // leave handled navigation keys to other layouts
inline constexpr const char *Preload = "preload";                // hold a texture for the layout's lifetime

// Animation items and animations.
inline constexpr const char *Clickable = "clickable";
inline constexpr const char *NoTrackInside = "no_track_inside";
inline constexpr const char *NoHitTest = "no_hit_test";
inline constexpr const char *StartTime = "start_time";

// Sections and keys.
inline constexpr const char *ItemTime = "item_time";
inline constexpr const char *Glide = "glide";

// Item settings and value properties.
inline constexpr const char *FixedTextBox = "fixed_text_box";
inline constexpr const char *SpareFlag = "spare_flag";
inline constexpr const char *Grid = "grid";
inline constexpr const char *CornerPosition = "corner_position";

// Values of `blend_mode`, `halign` and `valign` without a name of their own.
inline constexpr const char *BlendPremultiplied = "premultiplied";
inline constexpr const char *AlignKeepEnd = "keep_end";
inline constexpr const char *AlignBoxCenter = "box_center";

} // namespace LayoutNames
} // namespace QV
