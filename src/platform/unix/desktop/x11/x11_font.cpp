#include "x11_font.h"

#include <fontconfig/fcfreetype.h>

#include <cstdio>

#include "face_reads.h"
#include "label_faces.h"

namespace {
using label_faces::Candidate;
using label_faces::kCandidates;
using label_faces::kJapaneseSample;

bool IsFamily(FcPattern* match, const char* family) {
    FcChar8* found = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    }
    return false;
}

FcPattern* MatchPattern(Display* display, int screen, const char* name, double pixelSize) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return nullptr;
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    XftDefaultSubstitute(display, screen, pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

// Xft reads the face it is handed in the pattern instead of opening the file itself (see
// face_reads.h). Xft never frees a face it was handed, and a closed font may stay in its
// cache until the display closes: the faces stay for the process's life, one per font
// opened (the front end opens one).
FcPattern* ReadThroughStream(FcPattern* match) {
    static FT_Library library = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return match;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (!library && FT_Init_FreeType(&library)) return match;
    FT_Face face =
        label_faces::OpenFaceByReads(library, reinterpret_cast<const char*>(file), index);
    if (!face) return match;
    FcPatternDel(match, FC_FILE);
    FcPatternDel(match, FC_INDEX);
    FcPatternAddFTFace(match, FC_FT_FACE, face);
    return match;
}

XftFont* OpenMatch(Display* display, FcPattern* match) {
    // An opened font owns the matched pattern; a failed open leaves it ours.
    XftFont* font = XftFontOpenPattern(display, ReadThroughStream(match));
    if (!font) FcPatternDestroy(match);
    return font;
}

XftFont* OpenPattern(Display* display, int screen, const char* name, double pixelSize) {
    FcPattern* match = MatchPattern(display, screen, name, pixelSize);
    return match ? OpenMatch(display, match) : nullptr;
}

// A surrogate pair is one character; the labels use none, but a lone half is never a
// glyph.
bool NextCharacter(const char16_t*& text, FcChar32* out) {
    if (!*text) return false;
    const char16_t unit = *text++;
    // At the end of the text *text is the terminating zero, which fails the range test. 0xD83D
    // 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (unit >= 0xD800 && unit < 0xDC00 && *text >= 0xDC00 && *text < 0xE000) {
        *out = 0x10000 + ((unit - 0xD800) << 10) + (*text++ - 0xDC00);
    } else {
        *out = unit;
    }
    return true;
}
}  // namespace

bool X11FontCovers(Display* display, XftFont* font, const char16_t* text) {
    FcChar32 c;
    while (NextCharacter(text, &c)) {
        if (!XftCharExists(display, font, c)) return false;
    }
    return true;
}

XftFont* X11OpenJapaneseFont(Display* display, int screen, double pixelSize) {
    for (const Candidate& c : kCandidates) {
        FcPattern* match = MatchPattern(display, screen, c.pattern, pixelSize);
        if (!match) continue;
        // A stand-in for a named face shows in the match: opening it would load a face
        // only to drop it (a millisecond, and pages Xft keeps).
        if (c.family && !IsFamily(match, c.family)) {
            FcPatternDestroy(match);
            continue;
        }
        XftFont* font = OpenMatch(display, match);
        if (font && X11FontCovers(display, font, kJapaneseSample)) return font;
        if (font) XftFontClose(display, font);
    }
    return nullptr;
}

XftFont* X11OpenFallbackFont(Display* display, int screen, double pixelSize) {
    return OpenPattern(display, screen, "sans-serif", pixelSize);
}

// The name belongs to the font's pattern: it is valid only while the font is open.
const char* X11FontFamily(XftFont* font) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(font->pattern, FC_FAMILY, 0, &family) != FcResultMatch) return "?";
    return reinterpret_cast<const char*>(family);
}

int X11FontAverageWidth(Display* display, XftFont* font) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    XGlyphInfo extents;
    XftTextExtentsUtf8(display, font, reinterpret_cast<const FcChar8*>(kLetters), 52, &extents);
    // Rounds the average advance of the 52 letters to the nearest pixel: 390 / 26 = 15, and (15 +
    // 1) / 2 = 8 for 7.5.
    return (extents.xOff / 26 + 1) / 2;
}

int X11FontLineHeight(XftFont* font) {
    return font->ascent + font->descent;
}
