// The playing volume on the slider's scale 0..100, shared by the slider and the
// Page Up / Page Down commands, and its setting on the MIDI output device.
#pragma once

#include <cstdint>

// PlayerState.volume holds this when the slider's position is the volume.
inline constexpr std::int32_t NoVolumeHeld = -1;
inline constexpr int VolumeStep = 5;
inline constexpr int MaxVolume = 100;

// Pure rules.

// The device volume word: both 16-bit channel levels equal to v * 65535 / 100.
std::uint32_t VolumeWord(int v);
int VolumeSteppedUp(int v);    // v + 5, at most 100
int VolumeSteppedDown(int v);  // v - 5, at least 0

// The slider position under the cursor, taking the channel to be the slider's window
// less 9 pixels at each end. It may fall outside 0..100; the slider clamps it. A slider
// of 18 pixels or less has no channel, and a click in it gives 0.
int SliderPositionFromCursor(int cursorX, int left, int right);

// Sequences over the slider and the port.

int CurrentVolume();                     // the held volume, or the slider's position
void ApplyVolume(std::uint32_t device);  // sets VolumeWord(CurrentVolume()) on device
void VolumeUp();
void VolumeDown();
void OnSliderEvent(int code);  // one WM_HSCROLL from the slider, code its TB_ code
