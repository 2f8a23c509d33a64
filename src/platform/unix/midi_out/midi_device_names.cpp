#include "midi_device_names.h"

#include <algorithm>

namespace unixwin {
namespace {
constexpr std::size_t kUnits = 31;  // MAXPNAMELEN less the terminator
// The end kept of a long name: its last word when that is short, else its last units.
constexpr std::size_t kLongestLastWord = 12;
constexpr std::size_t kEndUnits = 8;

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c < 0xDC00;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c < 0xE000;
}

char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool Alike(const std::u16string& a, const std::u16string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return Fold(x) == Fold(y); });
}

bool AlikeAny(const std::u16string& name, const std::vector<std::u16string>& others) {
    return std::any_of(others.begin(), others.end(),
                       [&](const std::u16string& o) { return Alike(name, o); });
}

// At most units units, never half a surrogate pair.
std::u16string Head(const std::u16string& s, std::size_t units) {
    if (s.size() <= units) return s;
    if (units > 0 && IsHighSurrogate(s[units - 1])) --units;
    return s.substr(0, units);
}

std::u16string KeepEnd(const std::u16string& s) {
    if (s.size() <= kUnits) return s;
    const std::size_t space = s.rfind(u' ');
    std::size_t end = kEndUnits;
    if (space != std::u16string::npos && space > 0 && s.size() - space <= kLongestLastWord)
        end = s.size() - space;
    if (IsLowSurrogate(s[s.size() - end])) ++end;
    return Head(s, kUnits - 1 - end) + u"…" + s.substr(s.size() - end);
}

std::u16string Fit(const std::u16string& s, bool keepEnd) {
    return keepEnd ? KeepEnd(s) : Head(s, kUnits);
}
}  // namespace

std::vector<std::u16string> DistinctDeviceNames(const std::vector<std::u16string>& names,
                                                const std::vector<std::u16string>& taken) {
    std::vector<std::u16string> cut;
    for (const std::u16string& name : names) cut.push_back(Head(name, kUnits));
    // Where the cut took away the part that told a name from another, keep that part.
    std::vector<bool> keepEnd(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].size() <= kUnits) continue;
        bool hidden = AlikeAny(cut[i], taken);
        for (std::size_t j = 0; j < names.size() && !hidden; ++j)
            hidden = j != i && Alike(cut[i], cut[j]) && !Alike(names[i], names[j]);
        keepEnd[i] = hidden;
    }
    std::vector<std::u16string> shown;
    std::vector<std::u16string> used = taken;
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::u16string name = Fit(names[i], keepEnd[i]);
        // Each number makes a start of its own, so this ends within used.size() tries.
        for (int number = 2; AlikeAny(name, used); ++number) {
            std::u16string prefix;
            for (char c : std::to_string(number)) prefix += static_cast<char16_t>(c);
            name = Fit(prefix + u"- " + names[i], keepEnd[i]);
        }
        used.push_back(name);
        shown.push_back(name);
    }
    return shown;
}

}  // namespace unixwin
