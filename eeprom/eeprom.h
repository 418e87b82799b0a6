// EEPROM link and transactions: the bit-level link to the pager's EEPROM
// through the parallel port, the EEPROM's word map, and the read and write.
#pragma once
#include <array>
#include <cstdint>

namespace vx {

// Image tables: each slot holds one 16-bit word in its low half.
extern std::uint32_t eeprom[22];    // words 0 to 21
extern std::uint32_t eeprom1[38];   // words 22 to 59
extern std::uint32_t pager[22];     // the lock words 19 to 21
using staging_slots = std::array<std::uint32_t, 19>;
extern staging_slots eepary;        // addresses, and words 8 to 17 in slots 9 to 18
extern std::uint32_t verify_image[60];  // the words read back by a full verify
extern std::uint32_t read_check;
extern std::uint32_t write_check;
extern std::int16_t write_timeout;  // a ready poll of the last write ran out
extern std::uint16_t timeout_word;  // the word whose ready poll ran out
extern const std::uint32_t PassWord;
extern std::uint16_t i, j;
// 1 when a READ of the last word operation found no chip: its dummy bit read
// 1. A slot: the READs' dummy bits land in it at their due point.
extern std::uint32_t no_chip;
// The two reads of word 19 by the last lock check, and 1 when they differ
// and neither is the lock marker: the link is too noisy to tell.
extern std::uint32_t lock_first, lock_second;
// The second read of the lock words 19 to 21, in slots of its own.
extern std::uint32_t lock_again[3];
extern std::int16_t lock_unsure;
// 1 when a read of word 19 by the last lock check was within two bits of
// the lock marker without being it: a lock misread, or a lock. Writes take
// it for the marker.
extern std::int16_t lock_near;
// The words that a write sends back as the last read found them, and the
// slots that hold them.
constexpr int carried_words[3] = {18, 58, 59};

constexpr std::uint32_t image_marker = 0xAAAA;
constexpr std::uint32_t lock_marker = 0x5AA5;
// The marker, or a word within two bits of it: the image marker 0xAAAA is
// eight bits away, so only a lock, or a pager that is not this program's,
// reads this near.
bool near_lock_marker(std::uint32_t word);

// Line signalling and bit primitives.
void send1();
void send0();
void wenp();
void wdsp();
void line_high(std::uint8_t mask);
void line_low(std::uint8_t mask);
void command_frame(std::uint16_t command);
// The word lands in slot, and its dummy bit in bit 0 of dummy (no_chip
// unless named), once samples_due() has returned: words_close() makes them
// due.
void word_read(std::uint16_t word, std::uint32_t& slot);
void word_read(std::uint16_t word, std::uint32_t& slot, std::uint32_t& dummy);
bool word_write(std::uint16_t word, std::uint32_t slot);

// The frame of a run of word READs, as every word operation has it: CS low
// for 50 ms first (and no_chip cleared), CS low and 1 ms after the last,
// and then every sample of the run due.
void words_open();
void words_close();

// Word operations; each returns 2.
int eeprd();
int eepwr();
int check_pager();
int checkwrite();
int eepverify();

// Image layout.
std::uint32_t& image_word(int word);
std::uint16_t swap_bytes(std::uint32_t word);
std::uint32_t address_high(std::uint32_t address);
std::uint32_t address_low(std::uint32_t address);
std::uint32_t address_of(std::uint32_t high, std::uint32_t low);
std::uint32_t image_checksum();
void pack_image();
void unpack_image();

// What the last transaction came to, left by its core for whoever presents it.
enum class verdict : std::uint8_t {
    none,
    read_ok,            // the image accepted into the settings
    read_checksum,      // accepted, but word 17 is not the sum of words 0 to 16
    marker_refused,     // word 19 is not the image marker
    signature_refused,  // word 57 is not the signature
    write_ok,
    checksum_differs,   // word 17 read back is not the word written
    poll_ran_out,       // at timeout_word; the words after it were not sent
    verify_differs,     // the full read-back differs in differing_words
    read_no_chip,       // a READ of the read found no chip; the settings are as they were
    read_unsure,        // two reads of word 19, or of a carried word, differ; the settings are as they were
    write_unsure,       // two reads of word 19 differ at the lock check; nothing was written
    write_no_chip,      // a READ of the write found no chip; met at the lock check, nothing was written
    locked,             // a locked pager, and no code was given
    code_refused,       // a locked pager, and the code given is not its code
};
extern verdict outcome;
// 1 while an outcome's message waits for its key: a run that ends there
// ends with the outcome unanswered.
extern std::int16_t outcome_waiting;
extern std::uint64_t differing_words;  // bit n: word n

// Reads the lock words twice; true when either read of word 19 is the lock
// marker. A pager that did not answer (no_chip) is not locked: the
// transaction that follows reports it, as it reports lock_unsure.
bool pager_locked();
// For a write: the marker, or a read near it (lock_near), on a pager that
// answered. A near read counts as the marker from here on, so the reads
// that differ are no longer unsure.
bool pager_locked_for_write();
// The lock check without a screen: the unlock code comes from the settings.
// False, with the outcome set, when the transaction must end here.
bool lock_check_code();

// The transactions without the screen, to be run after a lock check that let
// them go on: each leaves its outcome. An accepted read has unpacked the
// image into the settings. When the lock check found no chip they end at
// once.
void read_pager();
void write_pager();

// The transactions as the operator sees them: lock check, row 20, the key
// wait of the outcome.
int read_English();
int write_English();

// The row-20 text of the outcome; nullptr when there is none (a lock ends a
// transaction silently).
const char* outcome_text();
// Prints the outcome on row 20, in colour 10, or in colour 9 with a beep when
// it is a failure.
void show_outcome();

void image_reset();
void words_reset();
void outcome_reset();

}  // namespace vx
