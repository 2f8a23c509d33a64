// Two keys of one modifier: while either is held the modifier is down, so Page Up does
// not step the volume (an accelerator only with no modifier held), and only when both
// are up does it step again.
#include "scenario.h"

namespace scenario {
namespace {

class ModifierPairs : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        AddDevice(u"1st synth");
    }
};

// A key event as a desktop front end gives it: the generic code, told apart by the
// scan code and the extended bit.
Step Side(BYTE virtualKey, WORD scanCode, bool extended, bool down) {
    Step step = down ? KeyDown(virtualKey) : KeyUp(virtualKey);
    step.key.scanCode = scanCode;
    step.key.extended = extended;
    return step;
}

TEST_F(ModifierPairs, TheModifierStaysDownWhileEitherKeyIsHeld) {
    const struct {
        const char* what;
        Step leftDown, rightDown, firstUp, secondUp;
    } cases[] = {
        {"Shift, left let go first", Side(VK_SHIFT, 0x2A, false, true),
         Side(VK_SHIFT, 0x36, false, true), Side(VK_SHIFT, 0x2A, false, false),
         Side(VK_SHIFT, 0x36, false, false)},
        {"Shift, right let go first", Side(VK_SHIFT, 0x2A, false, true),
         Side(VK_SHIFT, 0x36, false, true), Side(VK_SHIFT, 0x36, false, false),
         Side(VK_SHIFT, 0x2A, false, false)},
        {"Ctrl", Side(VK_CONTROL, 0x1D, false, true), Side(VK_CONTROL, 0x1D, true, true),
         Side(VK_CONTROL, 0x1D, true, false), Side(VK_CONTROL, 0x1D, false, false)},
        {"Alt", Side(VK_MENU, 0x38, false, true), Side(VK_MENU, 0x38, true, true),
         Side(VK_MENU, 0x38, false, false), Side(VK_MENU, 0x38, true, false)},
        {"sided codes", KeyDown(VK_LSHIFT), KeyDown(VK_RSHIFT), KeyUp(VK_RSHIFT), KeyUp(VK_LSHIFT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<std::uint32_t> withOneHeld, afterBoth;
        Run(Concat({FocusControl(IDC_DEVICE_LIST),
                    {Checkpoint(ClearRecordedMidiCalls), c.leftDown, c.rightDown, c.firstUp},
                    Tap(VK_PRIOR),
                    {Checkpoint([&] {
                         withOneHeld = VolumeWords(RecordedMidiCalls());
                         ClearRecordedMidiCalls();
                     }),
                     c.secondUp},
                    Tap(VK_PRIOR),
                    {Checkpoint([&] { afterBoth = VolumeWords(RecordedMidiCalls()); }),
                     KeyDown(VK_ESCAPE)}}));
        EXPECT_EQ(withOneHeld, std::vector<std::uint32_t>{});
        EXPECT_EQ(afterBoth, std::vector<std::uint32_t>{0x8CCC8CCC});
    }
}

}  // namespace
}  // namespace scenario
