/*
 * Keeps the playing volume either in player.volume, after a step command, or in the slider's own
 * position. A step starts from whichever is current, holds the result and moves the slider to
 * match; a slider event drops the hold. Both paths finish by setting the volume of the device in
 * player.deviceId.
 */
#include "midi/midi_port.h"
#include "performance/volume_control.h"
#include "platform/win32.h"
#include "shell/player_state.h"

namespace {
void SetSliderPosition(int position) {
    SendMessageW(player.volumeSlider, TBM_SETPOS, TRUE, position);
}

void HoldVolume(int volume) {
    player.volume = volume;
    SetSliderPosition(volume);
    ApplyVolume(static_cast<std::uint32_t>(player.deviceId));
}
}  // namespace

int CurrentVolume() {
    if (player.volume != NoVolumeHeld) return player.volume;
    return static_cast<int>(SendMessageW(player.volumeSlider, TBM_GETPOS, 0, 0));
}

void ApplyVolume(std::uint32_t device) {
    SetDeviceVolume(device, VolumeWord(CurrentVolume()));
}

void VolumeUp() {
    // A current volume of 40 becomes 45, while 97 stops at 100.
    HoldVolume(VolumeSteppedUp(CurrentVolume()));
}

void VolumeDown() {
    HoldVolume(VolumeSteppedDown(CurrentVolume()));
}

void OnSliderEvent(int code) {
    // Must come before ApplyVolume, or CurrentVolume would return the old held value instead of
    // the slider's position.
    player.volume = NoVolumeHeld;
    if (code == TB_PAGEUP || code == TB_PAGEDOWN) {
        // A click in the channel beside the thumb: jump to the point under the cursor
        // rather than moving by a page.
        POINT cursor{};
        RECT slider{};
        GetCursorPos(&cursor);
        GetWindowRect(player.volumeSlider, &slider);
        SetSliderPosition(SliderPositionFromCursor(cursor.x, slider.left, slider.right));
    }
    ApplyVolume(static_cast<std::uint32_t>(player.deviceId));
}
