// The names the device list shows: the program finds a device by its name, so two
// devices must never show alike.
#pragma once

#include <string>
#include <vector>

namespace unixwin {

// The names devices show as, in registration order, for the full names they have: each
// at most 31 UTF-16 units, no two alike as the program compares names (ASCII letters
// fold), and none like a name in taken. A name whose first 31 units look like another's
// keeps its last word instead, with "…" for the middle; names still alike get "2- ",
// "3- ", ... in front, from the second on.
std::vector<std::u16string> DistinctDeviceNames(const std::vector<std::u16string>& names,
                                                const std::vector<std::u16string>& taken);

}  // namespace unixwin
