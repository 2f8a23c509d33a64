// The faces both desktop front ends try for the labels, so that the two draw the same text.
#pragma once

namespace label_faces {

// Kana, kanji, the full-width forms and the flat sign: what the instrument labels use
// beyond ASCII.
inline constexpr char16_t kJapaneseSample[] = u"アイウーガ・音楽器鍵盤（）１Ｅ♭";

// Tried in turn, each only if it really has the glyphs: the proportional Japanese faces
// Debian ships read best in the narrow fields, then fontconfig's own choice for lang=ja,
// then further faces by name in case the machine's lang=ja rule picks something odd.
// A named face counts only when fontconfig found that very face, not a stand-in.
struct Candidate {
    const char* pattern;
    const char* family;  // nullptr: whatever fontconfig chose for the pattern
};
inline constexpr Candidate kCandidates[] = {
    {"Noto Sans CJK JP:lang=ja", "Noto Sans CJK JP"},
    {"IPAPGothic:lang=ja", "IPAPGothic"},
    {"sans-serif:lang=ja", nullptr},
    {"IPAGothic", "IPAGothic"},
    {"VL PGothic", "VL PGothic"},
    {"TakaoPGothic", "TakaoPGothic"},
};

}  // namespace label_faces
