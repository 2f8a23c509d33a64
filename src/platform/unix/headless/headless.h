// A front end with no display, for tests: a script of input events fed to the core one
// at a time, each only when the program has handled everything before it, so that the
// program's own WinMain runs unchanged, single-threaded and deterministic.
#pragma once

#include <functional>
#include <vector>

#include "controls.h"
#include "frontend.h"

namespace unixwin::headless {

// A point on the screen, worked out when its step is reached.
using Place = std::function<POINT()>;

Place AtScreen(int x, int y);
// Pixels from the top-left corner of the control with that ID in the first dialog.
Place OnControl(int controlId, int dx, int dy);
Place OnControlCentre(int controlId);
Place OnTrackbarThumb(int controlId);
// The channel point where the trackbar's thumb shows that position.
Place OnTrackbarPosition(int controlId, int position);
// The middle of an entry of the combo box's opened list.
Place OnComboEntry(int controlId, int index);

struct Step;
using Script = std::vector<Step>;

struct Step {
    enum class Kind { key, pointerMove, pointerButton, wheel, close, checkpoint, together, expand };
    Kind kind = Kind::key;
    KeyInput key;
    Place place;
    PointerButton button = PointerButton::left;
    bool pressed = false;
    int wheelNotches = 0;
    std::function<void()> checkpoint;
    Script group;                    // together
    std::function<Script()> expand;  // expand
};

Step KeyDown(BYTE virtualKey);
Step KeyRepeat(BYTE virtualKey);  // an auto-repeat key-down: the key stays held
Step KeyUp(BYTE virtualKey);
Script Tap(BYTE virtualKey);
// Down, the auto-repeats, up.
Script Hold(BYTE virtualKey, int repeats);
// The steps with a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) held down round them.
Script WithModifier(BYTE modifier, const Script& steps);

Step Press(Place place);
Step Move(Place place);
Step Release(Place place);
Script Click(Place place);
Script Drag(Place from, Place to);
Step Wheel(int notches, Place place);  // notches up when positive
// Opens the combo box's list with a click, scrolls the entry into view with the wheel
// and clicks it.
Script PickComboEntry(int controlId, int index);

Step CloseBox();  // the close box of the first top-level window
// Runs inside the program's run when reached, between two input events.
Step Checkpoint(std::function<void()> action);
// Events that all happen before the program handles the first of them.
Step Together(Script steps);
// Steps decided when reached.
Step Expand(std::function<Script()> steps);

Script Concat(std::initializer_list<Script> parts);

// Installs the headless front end with this script. When the script runs out while
// windows remain, it asks each top-level window to close, once; after that GetMessageW
// fails, so a run always ends.
void Start(Script script);
void Stop();
bool ScriptFinished();  // every step was delivered
bool RanDry();          // the script ran out before the program ended by itself

}  // namespace unixwin::headless
