// File format, UTF-8, one device a line in device-ID order:
//     <name>                      a plain device
//     <name> | no-caps no-volume  with flags after a bar
// Blank lines and lines starting with '#' are skipped.
#include "devices.h"

#include "call_log.h"

namespace {
constexpr UINT kMaxDevices = 16;
// The index is the device ID. Entries are filled in file order and stay unchanged after loading.
PretendDevice devices[kMaxDevices];
UINT deviceCount = 0;
bool loaded = false;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void Trim(const char*& begin, const char*& end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && IsBlank(end[-1])) --end;
}

// Matches whole words only, so "no-caps" isn't found in "no-caps2". The bar is no blank: a flag
// must have a blank before it.
bool HasWord(const char* begin, const char* end, const char* word) {
    const int length = lstrlenA(word);
    for (const char* p = begin; p + length <= end; ++p) {
        const bool startsWord = p == begin || IsBlank(p[-1]);
        const bool endsWord = p + length == end || IsBlank(p[length]);
        if (startsWord && endsWord && CompareStringA(LOCALE_INVARIANT, 0, p, length, word, length) == CSTR_EQUAL)
            return true;
    }
    return false;
}

// Skipped lines use up no ID, and devices past the sixteenth are dropped.
void AddDevice(const char* begin, const char* end) {
    Trim(begin, end);
    if (begin == end || *begin == '#' || deviceCount == kMaxDevices) return;
    // Without a bar this stops at the end, which leaves an empty range for the flags, so both are
    // false.
    const char* bar = begin;
    while (bar < end && *bar != '|') ++bar;
    PretendDevice& device = devices[deviceCount++];
    const char* nameEnd = bar;
    Trim(begin, nameEnd);
    // One unit is kept back for the terminator. A failed conversion, such as a name longer than 31
    // units, returns 0 and leaves the name empty.
    const int units = MultiByteToWideChar(CP_UTF8, 0, begin, static_cast<int>(nameEnd - begin),
                                          device.name, MAXPNAMELEN - 1);
    device.name[units] = 0;
    device.capsFail = HasWord(bar, end, "no-caps");
    device.noVolume = HasWord(bar, end, "no-volume");
}

void Load() {
    // Set before anything can fail, so a missing file is tried and logged once, not on each query.
    loaded = true;
    WCHAR path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"FENU_WINMM_DEVICES", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A test that names a file it did not write should see why it has no devices.
        LogLine("recorder cannot-read-devices-file - -");
        return;
    }
    static char text[8192];
    DWORD size = 0;
    ReadFile(file, text, sizeof text - 1, &size, nullptr);
    CloseHandle(file);
    const char* line = text;
    // Runs one step past the text so that a last line without a newline is added too. The end is
    // tested before *p is read.
    for (const char* p = text; p <= text + size; ++p) {
        if (p == text + size || *p == '\n') {
            AddDevice(line, p);
            line = p + 1;
        }
    }
}
}  // namespace

UINT PretendDeviceCount() {
    if (!loaded) Load();
    return deviceCount;
}

const PretendDevice* PretendDeviceById(UINT id) {
    // Asking for the count first makes sure that the file is loaded. MIDI_MAPPER is far above any
    // count, so it gives nullptr.
    return id < PretendDeviceCount() ? &devices[id] : nullptr;
}
