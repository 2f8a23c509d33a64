// The user-interface font of the desktop front end: a sans face that draws Japanese.
#pragma once

#include <X11/Xft/Xft.h>

// Opens a Japanese-capable sans font at pixelSize. A plain sans-serif match would draw
// the instrument names as boxes, so fontconfig is asked for lang=ja and the glyphs
// the labels need are checked; nullptr when no installed font has them.
XftFont* X11OpenJapaneseFont(Display* display, int screen, double pixelSize);

// The face fontconfig picks for a plain sans-serif, for machines with no Japanese font:
// Latin labels draw and Japanese ones show boxes. nullptr when there is no font at all.
XftFont* X11OpenFallbackFont(Display* display, int screen, double pixelSize);

// The family name of an opened font, for messages.
const char* X11FontFamily(XftFont* font);

// Whether font has a glyph for every character of the UTF-16 text.
bool X11FontCovers(Display* display, XftFont* font, const char16_t* text);

// Average width of the Latin letters, as dialog units are measured, and the line height.
int X11FontAverageWidth(Display* display, XftFont* font);
int X11FontLineHeight(XftFont* font);
