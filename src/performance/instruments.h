// The 128 instrument labels of the instrument list and the program change they stand for.
#pragma once

#include "performance/short_message.h"

inline constexpr int InstrumentCount = 128;

// UTF-16 labels indexed by General MIDI program number 0..127.
extern const char16_t* const InstrumentCatalogue[InstrumentCount];

ShortMessage ProgramChangeMessage(int program);

// Sends the program change of the instrument list's current entry on the open port.
void SendCurrentProgram();
