/*
 * Stands in for a display by playing a script of steps into the core's input functions. Start
 * queues the script and installs WaitForInput, which takes steps off the front and delivers them
 * as the core asks for input. Places are closures worked out at delivery, so they follow the
 * windows as they are then, not as they were when the script was written. The queue and the end
 * flags share one static state that Start resets and Stop leaves alone, so the results can still
 * be read afterwards.
 */
#include "headless.h"

#include <algorithm>
#include <deque>

#include "keyboard_layout.h"
#include "metrics.h"

namespace unixwin::headless {
namespace {
struct HeadlessState {
    std::deque<Step> pending;
    bool ranDry = false;
    // Once set, an empty queue makes WaitForInput return false, so the close requests go out a
    // single time in a run.
    bool closeSent = false;
};

HeadlessState& State() {
    static HeadlessState state;
    return state;
}

// Looked up afresh at each use, since a script is usually built before its dialog exists. Null
// when no dialog is open.
HWND FirstDialog() {
    for (HWND top : TopLevelWindows()) {
        WindowView view;
        if (ViewWindow(top, view) && view.kind == WindowKind::dialog) return top;
    }
    return nullptr;
}

RECT ControlRect(int controlId) {
    WindowView view;
    // Without a view the rectangle is all zeros, so OnControl then gives just (dx, dy).
    if (!ViewWindow(GetDlgItem(FirstDialog(), controlId), view)) return RECT{};
    return view.rect;
}

void Deliver(const Step& step) {
    switch (step.kind) {
    case Step::Kind::key:
        InputKey(step.key);
        break;
    case Step::Kind::pointerMove: {
        // Pointer and wheel steps must carry a place: calling an empty std::function throws.
        const POINT at = step.place();
        InputPointerMove(at.x, at.y);
        break;
    }
    case Step::Kind::pointerButton: {
        const POINT at = step.place();
        InputPointerButton(step.button, step.pressed, at.x, at.y);
        break;
    }
    case Step::Kind::wheel: {
        const POINT at = step.place();
        InputPointerWheel(step.wheelNotches * WHEEL_DELTA, at.x, at.y);
        break;
    }
    case Step::Kind::close:
        InputCloseRequest(FirstDialog() ? FirstDialog() : ActiveWindow());
        break;
    case Step::Kind::together:
        for (const Step& inner : step.group) Deliver(inner);
        break;
    case Step::Kind::checkpoint:
    // WaitForInput handles these two kinds itself. They get here only from inside a Together
    // group, where they do nothing.
    case Step::Kind::expand:
        break;
    }
}

// One event or one checkpoint a turn, so that each runs only after the program has
// handled everything before it, including what an earlier checkpoint posted.
bool WaitForInput(void*) {
    HeadlessState& state = State();
    while (!state.pending.empty()) {
        // Taken off the queue before it runs, so the step's own action sees only what is still to
        // come.
        Step step = std::move(state.pending.front());
        state.pending.pop_front();
        if (step.kind == Step::Kind::checkpoint) {
            step.checkpoint();
            return true;
        }
        if (step.kind == Step::Kind::expand) {
            Script more = step.expand();
            // The new steps go in front of the rest in their own order: if the first step expands
            // to A and B and C follows, the queue becomes A, B, C. The loop then goes on in the
            // same turn, so an empty expansion costs nothing.
            state.pending.insert(state.pending.begin(), more.begin(), more.end());
            continue;
        }
        Deliver(step);
        return true;
    }
    if (state.closeSent) return false;
    state.closeSent = true;
    state.ranDry = true;
    const std::vector<HWND> tops = TopLevelWindows();
    for (HWND top : tops) InputCloseRequest(top);
    // With no top-level window nothing was sent that the program could handle, so the answer is
    // false at once.
    return !tops.empty();
}

Step KeyStep(BYTE virtualKey, bool down, bool repeat) {
    Step step;
    step.kind = Step::Kind::key;
    step.key.virtualKey = virtualKey;
    step.key.scanCode = ScanCodeForKey(virtualKey, &step.key.extended);
    step.key.down = down;
    step.key.repeat = repeat;
    return step;
}

Step ButtonStep(Place place, bool pressed) {
    Step step;
    step.kind = Step::Kind::pointerButton;
    step.place = std::move(place);
    step.pressed = pressed;
    return step;
}
}  // namespace

Place AtScreen(int x, int y) {
    return [x, y] { return POINT{x, y}; };
}

Place OnControl(int controlId, int dx, int dy) {
    // Captured by value, because the closure runs long after this call has returned.
    return [=] {
        const RECT rect = ControlRect(controlId);
        return POINT{rect.left + dx, rect.top + dy};
    };
}

Place OnControlCentre(int controlId) {
    return [=] {
        const RECT rect = ControlRect(controlId);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    };
}

Place OnTrackbarThumb(int controlId) {
    return [=] {
        TrackbarView view;
        ViewTrackbar(GetDlgItem(FirstDialog(), controlId), view);
        // The right edge is exclusive, hence the -1: a thumb from 10 to 21 covers pixels 10 to 20,
        // and the middle is 15.
        return POINT{(view.thumb.left + view.thumb.right - 1) / 2,
                     (view.thumb.top + view.thumb.bottom) / 2};
    };
}

Place OnTrackbarPosition(int controlId, int position) {
    return [=] {
        TrackbarView view;
        ViewTrackbar(GetDlgItem(FirstDialog(), controlId), view);
        const int length = view.channel.right - view.channel.left;
        // At least 1, so that a trackbar whose minimum equals its maximum does not divide by zero.
        const int range = std::max(1, view.maximum - view.minimum);
        // Multiplying first keeps the precision of whole numbers: a channel from 100 to 300 with
        // range 0 to 50 puts position 20 at 100 + 20 * 200 / 50 = 180.
        const int x = view.channel.left + (position - view.minimum) * length / range;
        return POINT{x, (view.channel.top + view.channel.bottom) / 2};
    };
}

Place OnComboEntry(int controlId, int index) {
    return [=] {
        ComboBoxView view;
        ViewComboBox(GetDlgItem(FirstDialog(), controlId), view);
        const bool scrolls = int(view.items.size()) > view.visibleEntries;
        // Rows count from the first visible entry: with topIndex 5, entry 7 is row 2.
        const RECT entry =
            ComboListRow(LayOutComboList(view.listRect, scrolls), index - view.topIndex);
        return POINT{(entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2};
    };
}

Step KeyDown(BYTE virtualKey) {
    return KeyStep(virtualKey, true, false);
}

Step KeyRepeat(BYTE virtualKey) {
    return KeyStep(virtualKey, true, true);
}

Step KeyUp(BYTE virtualKey) {
    return KeyStep(virtualKey, false, false);
}

Script Tap(BYTE virtualKey) {
    return {KeyDown(virtualKey), KeyUp(virtualKey)};
}

Script Hold(BYTE virtualKey, int repeats) {
    // With no repeats this equals Tap.
    Script steps{KeyDown(virtualKey)};
    for (int i = 0; i < repeats; ++i) steps.push_back(KeyRepeat(virtualKey));
    steps.push_back(KeyUp(virtualKey));
    return steps;
}

Script WithModifier(BYTE modifier, const Script& steps) {
    Script all{KeyDown(modifier)};
    all.insert(all.end(), steps.begin(), steps.end());
    all.push_back(KeyUp(modifier));
    return all;
}

Step Press(Place place) {
    return ButtonStep(std::move(place), true);
}

Step Release(Place place) {
    return ButtonStep(std::move(place), false);
}

Step Move(Place place) {
    Step step;
    step.kind = Step::Kind::pointerMove;
    step.place = std::move(place);
    return step;
}

Script Click(Place place) {
    return {Press(place), Release(place)};
}

Script Drag(Place from, Place to) {
    // The target is worked out twice, for the move and again for the release, so a place that
    // follows a moving control may give two different points.
    return {Press(from), Move(to), Release(to)};
}

Step Wheel(int notches, Place place) {
    Step step;
    step.kind = Step::Kind::wheel;
    step.wheelNotches = notches;
    step.place = std::move(place);
    return step;
}

Script PickComboEntry(int controlId, int index) {
    Script steps = Click(OnControlCentre(controlId));
    // How far to scroll depends on the list's state after the opening click, so the wheel steps
    // are decided only when this step is reached. The last click finds its point later still, once
    // those wheel steps have been delivered.
    steps.push_back(Expand([=] {
        ComboBoxView view;
        ViewComboBox(GetDlgItem(FirstDialog(), controlId), view);
        Script scroll;
        // A running forecast of the first visible entry, not the list's own value. It may drop
        // below 0, which does no harm because the last click reads the real topIndex.
        int top = view.topIndex;
        const Place onList = OnComboEntry(controlId, top);
        // One notch scrolls three entries; scroll until the entry shows.
        while (index < top) {
            scroll.push_back(Wheel(1, onList));
            top -= 3;
        }
        // For entry 12 with 8 visible and top at 0, top goes to 3 and then 6; entries 6 to 13 now
        // show, so two notches are enough.
        while (index >= top + view.visibleEntries) {
            scroll.push_back(Wheel(-1, onList));
            top += 3;
        }
        return scroll;
    }));
    Script pick = Click(OnComboEntry(controlId, index));
    steps.insert(steps.end(), pick.begin(), pick.end());
    return steps;
}

Step CloseBox() {
    Step step;
    step.kind = Step::Kind::close;
    return step;
}

Step Checkpoint(std::function<void()> action) {
    Step step;
    step.kind = Step::Kind::checkpoint;
    step.checkpoint = std::move(action);
    return step;
}

Step Together(Script steps) {
    Step step;
    step.kind = Step::Kind::together;
    step.group = std::move(steps);
    return step;
}

Step Expand(std::function<Script()> steps) {
    Step step;
    step.kind = Step::Kind::expand;
    step.expand = std::move(steps);
    return step;
}

Script Concat(std::initializer_list<Script> parts) {
    Script all;
    for (const Script& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

void Start(Script script) {
    HeadlessState& state = State();
    // Clears the flags of an earlier run too. With closeSent left set, a new script would end
    // without asking the windows to close.
    state = HeadlessState{};
    state.pending.assign(std::make_move_iterator(script.begin()),
                         std::make_move_iterator(script.end()));
    FrontEnd frontEnd;
    frontEnd.waitForInput = WaitForInput;
    SetFrontEnd(&frontEnd);
}

void Stop() {
    SetFrontEnd(nullptr);
}

bool ScriptFinished() {
    // Already true while the last step is being carried out, since steps leave the queue first.
    return State().pending.empty();
}

bool RanDry() {
    return State().ranDry;
}

}  // namespace unixwin::headless
