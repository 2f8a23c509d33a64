/*
 * Makes a MIDI output device out of a sequencer port, with its UTF-8 name converted to UTF-16 and
 * cut to 31 units. The device connects in Open, sends through that connection, and drops it in
 * Close or, if still open, in its destructor.
 */
#include "alsa_seq.h"
#include "desktop_devices.h"

namespace {
using unixwin::MidiDeviceCapabilities;
using unixwin::MidiStatus;

constexpr size_t kNameUnits = 31;

class AlsaSeqDevice : public unixwin::MidiOutDevice {
  public:
    AlsaSeqDevice(int client, int port, std::u16string name)
        : client_(client), port_(port), name_(std::move(name)) {}
    ~AlsaSeqDevice() override {
        AlsaSeqDisconnect(output_);
    }

    MidiStatus QueryCapabilities(MidiDeviceCapabilities& capabilities) override {
        capabilities.name = name_;
        capabilities.technology = unixwin::MidiTechnology::port;
        capabilities.hasVolumeControl = false;
        return MidiStatus::ok;
    }
    MidiStatus Open() override {
        output_ = AlsaSeqConnect(client_, port_);
        return output_ ? MidiStatus::ok : MidiStatus::gone;
    }
    MidiStatus SendShortMessage(std::uint32_t message) override {
        AlsaSeqSend(output_, message);
        return MidiStatus::ok;
    }
    MidiStatus SetVolume(std::uint32_t) override {
        return MidiStatus::unsupported;
    }
    MidiStatus Reset() override {
        AlsaSeqReset(output_);
        return MidiStatus::ok;
    }
    void Close() override {
        AlsaSeqDisconnect(output_);
        // Null again, so that the destructor's disconnect has nothing left to free.
        output_ = nullptr;
    }

  private:
    int client_;
    int port_;
    std::u16string name_;
    AlsaSeqOutput* output_ = nullptr;
};
}  // namespace

// Decodes one character per turn and stops at the terminator or when the next character would
// exceed maxUnits. Malformed input yields U+FFFD rather than ending the conversion.
std::u16string Utf16FromUtf8(const char* utf8, size_t maxUnits) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        char32_t c = *p;
        // The lead byte tells how many bytes follow; -1 marks a continuation byte with no lead,
        // which is replaced on its own.
        int more = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        if (more < 0) {
            c = 0xFFFD;
            more = 0;
        } else if (more) {
            // Keeps the lead byte's payload: the mask is 0x1F, 0x0F or 0x07 for one, two or three
            // following bytes.
            c &= 0x3F >> more;
        }
        ++p;
        for (int i = 0; i < more; ++i, ++p) {
            // The terminator fails this test too, so a sequence cut short never reads past the
            // end. The offending byte is not consumed and starts the next character.
            if ((*p & 0xC0) != 0x80) {
                c = 0xFFFD;
                break;
            }
            c = c << 6 | (*p & 0x3F);
        }
        const size_t units = c >= 0x10000 ? 2 : 1;
        // Counted before appending, so a surrogate pair is never split: with 30 of 31 units used,
        // a two-unit character is left out.
        if (out.size() + units > maxUnits) break;
        if (units == 2) {
            // U+1F3B9 less 0x10000 is 0xF3B9, which gives 0xD83C and 0xDFB9.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::unique_ptr<unixwin::MidiOutDevice> MakeAlsaSeqDevice(int client, int port,
                                                          const char* utf8Name) {
    return std::make_unique<AlsaSeqDevice>(client, port, Utf16FromUtf8(utf8Name, kNameUnits));
}
