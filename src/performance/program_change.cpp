#include "midi/midi_port.h"
#include "performance/instruments.h"
#include "platform/win32.h"
#include "shell/player_state.h"

void SendCurrentProgram() {
    // The list index is the program number: the list was filled in catalogue order.
    const LRESULT index = SendMessageW(player.instrumentList, CB_GETCURSEL, 0, 0);
    SendShortMessage(ProgramChangeMessage(static_cast<int>(index)));
}
