// The labels' face through fontconfig and FreeType, as the X11 front end picks it through
// Xft: the candidates both share (label_faces.h), checked the same way, rendered with the load
// flags that fontconfig's settings for the face ask for; glyphs are kept once rendered.
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>

#include "label_faces.h"
#include "wayland_state.h"

namespace {
using label_faces::Candidate;
using label_faces::kCandidates;
using label_faces::kJapaneseSample;

// Offsets in whole pixels: left runs from the pen to the mask's first column, top from the
// baseline up to its first row. A glyph that failed to load keeps the zeros and is drawn as
// nothing.
struct Glyph {
    pixman_image_t* mask = nullptr;  // a8, nullptr for a blank glyph
    int left = 0, top = 0, advance = 0;
};

// The one open face with all it depends on. FreeType keeps a pointer to stream, so this must stay
// in place while the face is open. The pattern in match is owned here once Open has succeeded.
struct Font {
    FT_Library library = nullptr;
    // The face's file, read where FreeType asks rather than mapped: a Japanese face is
    // megabytes, and the mapped pages its tables and few glyphs touched (each fault
    // mapping its neighbours too) stayed resident, about 2 MB of a 6 MB face.
    FT_StreamRec stream{};
    FT_Face face = nullptr;
    FcPattern* match = nullptr;
    FT_Int32 loadFlags = FT_LOAD_DEFAULT;
    int ascent = 0, descent = 0;
    // Keyed by the face's glyph index, not by character, so all characters the face lacks share
    // one entry.
    std::map<FT_UInt, Glyph> glyphs;
};
Font font;

// A surrogate pair is one character; a lone half is never a glyph.
bool NextCharacter(const char16_t*& text, const char16_t* end, FcChar32* out) {
    // Ends at the given end or at a zero unit, whichever comes first; otherwise text moves on by
    // one or two units.
    if (text >= end || !*text) return false;
    const char16_t unit = *text++;
    // The end is tested before the second unit is read. For D83C DFB5, 0x3C << 10 is 0xF000 and
    // the low half adds 0x3B5, which gives 0x1F3B5.
    if (unit >= 0xD800 && unit < 0xDC00 && text < end && *text >= 0xDC00 && *text < 0xE000) {
        *out = 0x10000 + ((unit - 0xD800) << 10) + (*text++ - 0xDC00);
    } else {
        *out = unit;
    }
    return true;
}

// One missing character is enough to refuse the face, and so is a pattern without a character set.
// The set belongs to the pattern and is not freed here.
bool Covers(FcPattern* match, const char16_t* text) {
    FcCharSet* set = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &set) != FcResultMatch) return false;
    const char16_t* end = text + std::char_traits<char16_t>::length(text);
    FcChar32 c;
    while (NextCharacter(text, end, &c)) {
        if (!FcCharSetHasChar(set, c)) return false;
    }
    return true;
}

// Needed because fontconfig answers with the nearest font when the one asked for is not installed.
// A font may list several family names, for instance one per language, so all are tried.
bool IsFamily(FcPattern* match, const char* family) {
    FcChar8* found = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &found) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(found, reinterpret_cast<const FcChar8*>(family)) == 0) return true;
    }
    return false;
}

// The caller owns the result. The size goes in before the substitutions, so that rules depending
// on it apply, and fontconfig requires both substitutions before the match.
FcPattern* Match(const char* name, double pixelSize) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) return nullptr;
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixelSize);
    FcPatternAddBool(pattern, FC_ANTIALIAS, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

// What Xft would ask FreeType for, from the same settings.
FT_Int32 LoadFlags(FcPattern* match) {
    // These values stand where the pattern does not say, since a failed get leaves its variable
    // unchanged.
    FcBool antialias = FcTrue, hinting = FcTrue, autohint = FcFalse;
    int hintStyle = FC_HINT_SLIGHT;
    FcPatternGetBool(match, FC_ANTIALIAS, 0, &antialias);
    FcPatternGetBool(match, FC_HINTING, 0, &hinting);
    FcPatternGetBool(match, FC_AUTOHINT, 0, &autohint);
    FcPatternGetInteger(match, FC_HINT_STYLE, 0, &hintStyle);
    FT_Int32 flags = FT_LOAD_DEFAULT;
    if (!hinting || hintStyle == FC_HINT_NONE) {
        flags |= FT_LOAD_NO_HINTING;
    } else if (antialias && hintStyle != FC_HINT_FULL) {
        flags |= FT_LOAD_TARGET_LIGHT;
    }
    if (autohint) flags |= FT_LOAD_FORCE_AUTOHINT;
    // The hinting target is a number inside the flags, not a bit of its own: light (1) combined
    // with mono (2) would read as 3, another mode. Light is set only with antialiasing and mono
    // only without, so they never meet.
    if (!antialias) flags |= FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME;
    return flags;
}

// A count of 0 is a seek, which a positioned read needs nothing for.
unsigned long ReadFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                       unsigned long count) {
    // For a seek the result is an error code, 0 for success, and not a number of bytes. In a file
    // of 1000 bytes, offset 1000 passes and 1001 fails.
    if (count == 0) return offset <= stream->size ? 0 : 1;
    const ssize_t got = pread(static_cast<int>(stream->descriptor.value), buffer, count,
                              static_cast<off_t>(offset));
    // A failed read returns -1, which as an unsigned count would look huge; 0 tells FreeType that
    // nothing came.
    return got > 0 ? static_cast<unsigned long>(got) : 0;
}

void CloseFile(FT_Stream stream) {
    if (stream->descriptor.value >= 0) close(static_cast<int>(stream->descriptor.value));
    // Marks the descriptor as closed, so that a second call cannot close a number since given to
    // another file.
    stream->descriptor.value = -1;
}

// FreeType closes the stream itself, also when the face does not open.
bool OpenFace(const char* path, int index) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat about {};
    if (fd < 0) return false;
    if (fstat(fd, &about) != 0) {
        close(fd);
        return false;
    }
    // An earlier candidate that failed leaves its own values in the stream, so it starts empty
    // each time.
    font.stream = FT_StreamRec{};
    font.stream.size = static_cast<unsigned long>(about.st_size);
    font.stream.descriptor.value = fd;
    font.stream.read = ReadFile;
    font.stream.close = CloseFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &font.stream;
    // From this call on the descriptor is FreeType's to close, which is why the failure below does
    // not close it, unlike the one above.
    if (FT_Open_Face(font.library, &args, index, &font.face)) {
        font.face = nullptr;
        return false;
    }
    return true;
}

// Takes over the pattern only when it succeeds; on false the caller still has to destroy it.
bool Open(FcPattern* match, double pixelSize) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return false;
    // A collection file holds several faces; without an index the first is used.
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    if (!OpenFace(reinterpret_cast<const char*>(file), index)) return false;
    FT_Set_Pixel_Sizes(font.face, 0, static_cast<FT_UInt>(pixelSize + 0.5));
    font.match = match;
    font.loadFlags = LoadFlags(match);
    const FT_Size_Metrics& m = font.face->size->metrics;
    // FreeType counts in 64ths of a pixel and the descender is negative; both are rounded up so
    // that no row is cut. An ascender of 705 gives 768 >> 6 = 12, a descender of -150 gives 213 >>
    // 6 = 3.
    font.ascent = static_cast<int>((m.ascender + 63) >> 6);
    font.descent = static_cast<int>((-m.descender + 63) >> 6);
    return true;
}

// The name belongs to the pattern and lasts only as long as it does.
const char* Family(FcPattern* match) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch) return "?";
    return reinterpret_cast<const char*>(family);
}

// A failed glyph is stored too, so it is not tried at each repaint. The reference stays valid as
// more glyphs are added, since a map does not move its entries.
const Glyph& GlyphFor(FT_UInt index) {
    auto found = font.glyphs.find(index);
    if (found != font.glyphs.end()) return found->second;
    Glyph g;
    if (FT_Load_Glyph(font.face, index, font.loadFlags) == 0 &&
        FT_Render_Glyph(font.face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_GlyphSlot slot = font.face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        // Rounded to the nearest pixel: 480 64ths, or 7.5, gives 8, and 479 gives 7.
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        // A space has an empty bitmap: it gets no mask, but its advance still moves the pen.
        if (bitmap.width && bitmap.rows && bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            g.mask = pixman_image_create_bits(PIXMAN_a8, static_cast<int>(bitmap.width),
                                              static_cast<int>(bitmap.rows), nullptr, 0);
            auto* to = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(g.mask));
            const int stride = pixman_image_get_stride(g.mask);
            // Copied because the slot is overwritten by the next glyph loaded, and row by row
            // because the two strides differ: pixman rounds a row up to 4 bytes, so 7 pixels take
            // 8.
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const std::uint8_t* from = bitmap.buffer + row * bitmap.pitch;
                std::copy(from, from + bitmap.width, to + row * stride);
            }
        }
    }
    return font.glyphs.emplace(index, g).first->second;
}
}  // namespace

// Tries the candidates in order and keeps the first that passes. Open comes last among the checks,
// as it alone changes the shared font. True means that some face is open, not that it draws
// Japanese.
bool WaylandOpenFont(int pixelSize) {
    if (FT_Init_FreeType(&font.library)) return false;
    for (const Candidate& c : kCandidates) {
        FcPattern* match = Match(c.pattern, pixelSize);
        if (!match) continue;
        if ((!c.family || IsFamily(match, c.family)) && Covers(match, kJapaneseSample) &&
            Open(match, pixelSize))
            return true;
        FcPatternDestroy(match);
    }
    // Playing needs no text: without a Japanese face the labels make do with another.
    FcPattern* match = Match("sans-serif", pixelSize);
    const bool opened = match && Open(match, pixelSize);
    std::fprintf(stderr,
                 "fenu: no font that draws Japanese (install fonts-ipafont-gothic or "
                 "fonts-noto-cjk); %s%s\n",
                 opened ? "the labels use " : "no font at all, the window shows no text",
                 opened ? Family(match) : "");
    if (!opened && match) FcPatternDestroy(match);
    return opened;
}

void WaylandCloseFont() {
    for (auto& [index, glyph] : font.glyphs) {
        if (glyph.mask) pixman_image_unref(glyph.mask);
    }
    font.glyphs.clear();
    // The face goes before the library that made it, and closes its file through CloseFile.
    if (font.face) FT_Done_Face(font.face);
    if (font.match) FcPatternDestroy(font.match);
    if (font.library) FT_Done_FreeType(font.library);
    // Leaves nothing of the old size behind, so the font can be opened again at another.
    font = Font();
}

void WaylandDrawText(pixman_image_t* image, const pixman_color_t& color, int x, int y, int width,
                     int height, const std::u16string& text) {
    // With no font installed at all the program still plays: it only shows no words.
    if (text.empty() || width <= 0 || height <= 0 || !font.face) return;
    // Keeps glyphs that reach past the box, at its right edge or in a box lower than the font,
    // from painting over what is around it.
    pixman_region32_t clip;
    pixman_region32_init_rect(&clip, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
    pixman_image_set_clip_region32(image, &clip);
    pixman_image_t* ink = pixman_image_create_solid_fill(&color);
    // Centres ascent plus descent in the box. With y 10, height 20, ascent 11 and descent 3, the
    // spare 6 is halved and the baseline is 10 + 3 + 11 = 24.
    const int baseline = y + (height - (font.ascent + font.descent)) / 2 + font.ascent;
    int pen = x;
    const char16_t* at = text.data();
    const char16_t* end = at + text.size();
    FcChar32 c;
    while (NextCharacter(at, end, &c) && pen < x + width) {
        const Glyph& g = GlyphFor(FT_Get_Char_Index(font.face, c));
        if (g.mask) {
            // The mask says how much of the solid colour each pixel takes. Top counts upwards
            // while rows count downwards, hence the subtraction: baseline 24 and top 9 start at
            // row 15.
            pixman_image_composite32(PIXMAN_OP_OVER, ink, g.mask, image, 0, 0, 0, 0, pen + g.left,
                                     baseline - g.top, pixman_image_get_width(g.mask),
                                     pixman_image_get_height(g.mask));
        }
        pen += g.advance;
    }
    pixman_image_unref(ink);
    // The clip would otherwise stay on the caller's image and cut whatever is drawn there next.
    pixman_image_set_clip_region32(image, nullptr);
    pixman_region32_fini(&clip);
}
