// Conditional elements of the data files ("os", "other_os") and the screen's aspect and size classes.
// The XML reader evaluates the conditions for the layout, locale and resource readers; the game manager
// uses the classes to decide when layouts must be reloaded after a resize.
#pragma once

namespace QV {

// Aspect classes: landscape classes are even, their portrait counterparts the odd index after them.
enum AspectClass {
    AspectClass_4x3 = 0,
    AspectClass_3x4 = 1,
    AspectClass_3x2 = 2,
    AspectClass_2x3 = 3,
    AspectClass_16x9 = 4,
    AspectClass_9x16 = 5,
    AspectClass_16x10 = 6,
    AspectClass_10x16 = 7,
    AspectClass_Count = 8
};

enum SizeClass { SizeClass_Small = 0, SizeClass_Normal = 1, SizeClass_Large = 2, SizeClass_XLarge = 3 };

// The aspect class nearest to the screen's aspect pair, among the landscape or portrait classes as the
// application's orientation says.
int GetAspectClass();
// Width divided by height of an aspect class; 0 for an index outside the table.
float GetAspectRatioOfClass(int aspectClass);
// The size class of the screen's size metric.
int GetSizeClass();

// Evaluates the value of a conditional element: terms joined by '&' or '+' (and) and ',' or '|' (or),
// strictly from left to right; a term may start with '!'. A null or empty value is true.
bool EvaluateCondition(const char *value);

// The term "online_id" asks whether the player has an online identity. The leaderboards install the
// answer when they exist; until then (or after installing null) the term is false.
using OnlineIdentityQuery = bool (*)();
void SetOnlineIdentityQuery(OnlineIdentityQuery query);

} // namespace QV
