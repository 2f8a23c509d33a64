// The storm and the fuzz target trust these judgements, so they are pinned here.
#include <gtest/gtest.h>

#include "midi_checks.h"

namespace {
using unixwin::MidiCall;
using unixwin::MidiCallRecord;

// Of the last three rows, 0x000080C0 has a program number past 0x7F, 0xFFFFFFC0 has every byte
// above the status out of range, and 0x000000B0 has a status that is neither 0x90 nor 0xC0.
TEST(MidiChecks, ShortMessages) {
    const struct {
        std::uint32_t message;
        bool valid;
    } cases[] = {
        {0x007F3C90, true},  {0x00003C90, true},  {0x000028C0, true},
        {0x00007FC0, true},  {0x00003C80, false},  // the 0x80 status is never sent
        {0x007F3C91, false},                       // channel 2
        {0x00408090, false},                       // data byte 0x80
        {0x00403C90, false},                       // velocity other than 127 or 0
        {0x010028C0, false},                       // top byte set
        {0x000128C0, false},                       // program change with a second data byte
        {0x000080C0, false}, {0xFFFFFFC0, false}, {0x000000B0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidShortMessage(c.message), c.valid) << std::hex << c.message;
}

// Level 1 gives 655 (0x028F) and level 33 gives 21626 (0x547A), both rounded down.
TEST(MidiChecks, VolumeWords) {
    const struct {
        std::uint32_t word;
        bool valid;
    } cases[] = {
        {0x00000000, true},  {0x028F028F, true},  {0x547A547A, true},
        {0x7FFF7FFF, true},  {0xFFFFFFFF, true},  {0x7FFF0000, false},
        {0x00007FFF, false}, {0x80008000, false},  // equal halves, but no volume from 0 to 100
                                                   // gives them
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidVolumeWord(c.word), c.valid) << std::hex << c.word;
}

// One ledger runs through the whole test, so each expectation depends on the calls before it.
TEST(MidiChecks, LedgerFollowsNotesResetsAndTheOpenDevice) {
    MidiLedger ledger;
    std::string problem;
    const MidiCallRecord play[] = {
        {1, MidiCall::open, 0},
        {1, MidiCall::shortMessage, 0x007F3C90},
        {1, MidiCall::shortMessage, 0x007F3E90},
        {1, MidiCall::shortMessage, 0x00003C90},
    };
    for (const auto& call : play) ASSERT_TRUE(ApplyCall(ledger, call, problem)) << problem;
    // Notes 0x3C and 0x3E went on and 0x3C went off again, which leaves one.
    EXPECT_EQ(SoundingNotes(ledger, 1), 1);
    EXPECT_EQ(SoundingNotes(ledger, 0), 0);
    EXPECT_EQ(SoundingNotes(ledger), 1);

    EXPECT_TRUE(ApplyCall(ledger, {1, MidiCall::reset, 0}, problem));
    EXPECT_EQ(SoundingNotes(ledger), 0);

    // Device 1 is still open after its reset. The refused open must leave it so, or the next
    // message to device 2 would be accepted.
    EXPECT_FALSE(ApplyCall(ledger, {2, MidiCall::open, 0}, problem)) << "two ports open";
    EXPECT_FALSE(ApplyCall(ledger, {2, MidiCall::shortMessage, 0x007F3C90}, problem))
        << "a message to a device that is not open";
    EXPECT_FALSE(ApplyCall(ledger, {1, MidiCall::setVolume, 0x12345678}, problem));
    // Index 9 is past kMaxCheckedDevices and must be refused before it can index the ledger.
    EXPECT_FALSE(ApplyCall(ledger, {9, MidiCall::reset, 0}, problem)) << "no such device";

    // A note has to be sounding here, or the zero count after ForgetDevice would prove nothing.
    EXPECT_TRUE(ApplyCall(ledger, {1, MidiCall::shortMessage, 0x007F4090}, problem));
    EXPECT_TRUE(ForgetDevice(ledger, 1));
    EXPECT_EQ(SoundingNotes(ledger), 0);
    EXPECT_EQ(ledger.openDevice, -1);
    // The first call already set openDevice to -1, so the second finds nothing open.
    EXPECT_FALSE(ForgetDevice(ledger, 1));
}
}  // namespace
