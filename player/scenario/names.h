// Names as a scenario writes them: near-name suggestions, "instance.Name"
// references, key names, type names and numbers.
//
// These are small pure functions so that the parser and the runner share one
// reading of every name, and so that each rule can be tested alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_interface.h"

// Edit distance (insert, delete, substitute, swap neighbours), without
// regard to case. Time a.size() * b.size(), memory b.size().
int EditDistance(const std::string& a, const std::string& b);

// Names longer than this get no suggestion: no name of a block, pin, key or
// field is near so long a text, and its edit distances would cost seconds.
constexpr size_t kMaxSuggestedNameLength = 100;

// The closest candidate when it is near enough to be a likely typo
// (distance at most a third of the name's length, and at least 1 allowed);
// failing that, the longest candidate of at least three characters that
// the name holds, when it is at least a third of it ("Spacebar" holds
// "Space"). Without regard to case.
std::optional<std::string> NearestName(const std::string& name,
                                       const std::vector<std::string>& candidates);

// The length of the UTF-8 character at text[at] (1 to 4 bytes, its code in
// *code), or 0 when the bytes there are not one: a stray continuation byte,
// a sequence cut short, an overlong form, a surrogate, past U+10FFFF.
size_t Utf8Length(std::string_view text, size_t at, char32_t* code = nullptr);

// A text from the input as messages show it: UTF-8 characters as
// themselves, control characters as \n, \t, \0 or \xNN (\u0085 past
// ASCII), and a byte that is not UTF-8 as \xNN; whole up to
// kMaxShownTextLength characters, else its first kShownTextStart, "..." and
// its length ("qqqq... (1048576 characters)"), so that no message echoes a
// megabyte. QuotedText puts it in single quotes ("'qqqq...' (1048576
// characters)").
constexpr size_t kMaxShownTextLength = 80;
constexpr size_t kShownTextStart = 60;
std::string ShownText(const std::string& text);
std::string QuotedText(const std::string& text);
// The character at text[at] quoted, with its code: "'é' (U+00E9)",
// "'a' (code 97)", "'\x01' (code 1)", or a byte that is not UTF-8,
// "'\xC3' (byte 195, not UTF-8)". Its length in bytes goes to *length.
std::string ShownCharacter(const std::string& text, size_t at, size_t* length = nullptr);

// "unknown KIND 'NAME'" with " (did you mean 'X'?)" when one is near, else
// the valid names (the first twelve); each name as QuotedText shows it.
std::string UnknownNameMessage(const std::string& kind, const std::string& name,
                               const std::vector<std::string>& candidates);

// "instance.Name" split at the first dot; "instance.#2" gives an index (a
// pin's, or a local parameter's), "in#2", "out#2", "local#2" a parameter's of
// that kind, for parameters declared without a name.
enum class MemberKind { Any, Input, Output, Local };
struct MemberRef {
  std::string instance;
  std::string name;  // empty when given by index
  int index = -1;
  MemberKind kind = MemberKind::Any;
  std::string Text() const;
};
std::optional<MemberRef> ParseMemberRef(const std::string& text);

// A whole number as scenarios write it, the one reading of every number of
// the player: an optional sign, then decimal digits or 0x and hex digits
// ("57", "-1", "0x39"), as the engine's text forms read them. Never octal:
// "010" is ten. No blanks. A number that 64 bits do not hold gives nothing,
// with *outOfRange set, so that a caller can say which it was.
std::optional<long long> ParseInteger(const std::string& text, bool* outOfRange = nullptr);
std::optional<double> ParseNumber(const std::string& text);

// The largest key value a parameter of type key takes (its 32 bits), and so
// the largest number a mapper binding's command can be.
constexpr long long kMaxKeyValue = 0xFFFFFFFF;

// A key by engine name (without regard to case), else by number 0..255;
// names come first, as in the engine's key text form ("1" is the digit key).
std::optional<uint32_t> ParseKey(const std::string& text);
// Every key name the engine knows, for suggestions.
std::vector<std::string> KnownKeyNames();

// A parameter type by the player's short name ("int", "key"...), the engine's
// type name, or "0xAAAAAAAA,0xBBBBBBBB".
std::optional<TQGUID> ParseTypeName(const std::string& text, TQParameterManager& types);
std::vector<std::string> ShortTypeNames();

// "BR_AGAIN (1)", "BR_GENERIC_ERROR (0xA000)", or the number in hex.
std::string ResultText(int result);
// A result by name or number.
std::optional<int> ParseResult(const std::string& text);
