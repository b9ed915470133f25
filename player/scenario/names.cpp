// Name rules shared by the scenario parser and the runner (see names.h).
#include "player/scenario/names.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

// Turns the text a scenario writes into keys, types, results, numbers and member references, and
// words the messages for names that are not known. An unknown name goes to NearestName, which
// measures each candidate with EditDistance and falls back on HeldName for a name that contains a
// candidate. Text bound for a message is walked one character at a time by Utf8Length and escaped
// by AppendShown, with a byte that is not UTF-8 counted as one character. ParseNumber, ParseKey,
// ParseResult and ParseMemberRef build on ParseInteger, so they agree on signs, hex and range. The
// tables here are constant, and the functions keep no state between calls.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

struct ShortType {
  const char* name;
  TQGUID guid;
};

constexpr ShortType kShortTypes[] = {
    {"int", PTYPE_INT},
    {"float", PTYPE_FLOAT},
    {"bool", PTYPE_BOOL},
    {"vector", PTYPE_VECTOR},
    {"2dvector", PTYPE_2DVECTOR},
    {"string", PTYPE_STRING},
    {"key", PTYPE_KEY},
    {"voidbuf", PTYPE_VOIDBUF},
    {"angle", PTYPE_ANGLE},
    {"bitmask", PTYPE_BITMASK},
    {"mouse_event", PTYPE_MOUSE_EVENT},
    {"joy_axis", PTYPE_JOY_AXIS},
    {"keyboard_section", PTYPE_KEYBOARD_SECTION},
};

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// A start longer than the text is refused before substr; an empty start matches any text.
bool StartsWith(const std::string& text, const std::string& start) {
  return start.size() <= text.size() && SameIgnoringCase(text.substr(0, start.size()), start);
}

}  // namespace

int EditDistance(const std::string& a, const std::string& b) {
  // Optimal string alignment: insertions, deletions, substitutions and swaps
  // of neighbours each cost 1, since a swap is the commonest typo. Three rows
  // of the table are kept: the swap looks two rows back.
  const size_t m = b.size();
  // The zeros in before are not used as distances: the swap case needs i > 1, and by then before
  // holds row zero.
  std::vector<int> before(m + 1), previous(m + 1), row(m + 1);
  // Row zero: making the first j characters of b out of nothing takes j insertions.
  for (size_t j = 0; j <= m; ++j) previous[j] = static_cast<int>(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    // Column zero: turning i characters of a into nothing takes i deletions.
    row[0] = static_cast<int>(i);
    for (size_t j = 1; j <= m; ++j) {
      const int cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      // For "fo" against "of", at i = 2 and j = 2 the letters cross, so the cost is before[0] + 1
      // = 1, where two substitutions would cost 2.
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
          Lower(a[i - 2]) == Lower(b[j - 1])) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    // The two swaps rotate the rows: previous becomes before, row becomes previous, and the oldest
    // row is left to be overwritten. Swapped in the other order, before would receive the row just
    // finished.
    std::swap(before, previous);
    std::swap(previous, row);
  }
  // The last rotation left the finished row in previous. With a empty the loop did not run, and
  // row zero gives m.
  return previous[m];
}

namespace {

std::string Lowered(const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), Lower);
  return lower;
}

// The longest candidate of at least three characters that name holds, and
// at least a third of it; on a tie, one that name begins with.
std::optional<std::string> HeldName(const std::string& name,
                                    const std::vector<std::string>& candidates) {
  constexpr size_t kShortest = 3;
  const std::string lower = Lowered(name);
  const std::string* best = nullptr;
  bool bestStarts = false;
  for (const std::string& candidate : candidates) {
    // Multiplying avoids the rounding of a division: a name of 10 characters needs a candidate of
    // 4, since 3 * 3 = 9 falls short.
    if (candidate.size() < kShortest || candidate.size() * 3 < name.size()) continue;
    if (candidate.size() > name.size()) continue;
    // find gives the first place, so a candidate that the name begins with is seen at 0 even if it
    // occurs again later.
    const size_t at = lower.find(Lowered(candidate));
    if (at == std::string::npos) continue;
    const bool starts = at == 0;
    if (!best || candidate.size() > best->size() ||
        (candidate.size() == best->size() && starts && !bestStarts)) {
      // best points into the caller's list, so the answer keeps the candidate's own spelling and
      // not the lowered one.
      best = &candidate;
      bestStarts = starts;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace

std::optional<std::string> NearestName(const std::string& name,
                                       const std::vector<std::string>& candidates) {
  if (name.size() > kMaxSuggestedNameLength) return std::nullopt;
  // The division rounds down: names of up to 5 characters allow 1 edit, "Spacebar" with 8 allows
  // 2.
  const int allowed = std::max(1, static_cast<int>(name.size()) / 3);
  std::optional<std::string> best;
  // One more than allowed, so the comparison below also refuses a candidate that is too far when
  // none has been found yet.
  int bestDistance = allowed + 1;
  for (const std::string& candidate : candidates) {
    // The lengths' difference is a floor of the distance.
    const size_t gap = candidate.size() > name.size() ? candidate.size() - name.size()
                                                      : name.size() - candidate.size();
    // Skips the table for a candidate that cannot come within the allowed distance.
    if (gap > static_cast<size_t>(allowed)) continue;
    const int d = EditDistance(name, candidate);
    // On a tie, a candidate that the name begins is the likelier meaning
    // ("Of" is "Off" cut short, more than "On" mistyped).
    const bool tieWithPrefix =
        d == bestDistance && best && !StartsWith(*best, name) && StartsWith(candidate, name);
    // On any other tie the earlier candidate stays, so the order of the list matters.
    if (d < bestDistance || tieWithPrefix) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best ? best : HeldName(name, candidates);
}

// The lead byte is read before any length is checked, so at must be less than text.size().
size_t Utf8Length(std::string_view text, size_t at, char32_t* code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;  // the smallest code of this length: below it is overlong
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is refused here, before the loop reads its later
  // bytes.
  if (text.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    // Each continuation byte has the form 10xxxxxx and adds six bits: C3 A9 gives 0x03 << 6 | 0x29
    // = 0xE9.
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // E0 80 80 decodes to 0, below 0x800, and so is overlong; ED A0 80 decodes to 0xD800, a
  // surrogate.
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  // Written on success alone: after a result of 0 the caller's code is as it was.
  if (code) *code = value;
  return length;
}

namespace {

// Fills from the right and pads with zeros: 0xE9 in four digits is "00E9". Digits that do not fit
// are dropped from the left, so callers choose a width that holds the value.
std::string Hex(unsigned value, int digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) {
    text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  }
  return text;
}

// Appends the character of length bytes at text[at] (0: a byte that is not
// UTF-8) as a message shows it.
void AppendShown(std::string& out, const std::string& text, size_t at, size_t length,
                 char32_t code) {
  if (length == 0) {
    out += "\\x" + Hex(static_cast<unsigned char>(text[at]), 2);
  } else if (code == '\n') {
    out += "\\n";
  } else if (code == '\t') {
    out += "\\t";
  } else if (code == 0) {
    out += "\\0";
  } else if (code < 0x20 || code == 0x7F) {
    out += "\\x" + Hex(code, 2);
  } else if (code >= 0x80 && code < 0xA0) {
    out += "\\u" + Hex(code, 4);
  } else {
    out.append(text, at, length);
  }
}

// The text shown, and after it, when it was cut, its length.
std::pair<std::string, std::string> Shown(const std::string& text) {
  size_t characters = 0;
  // Utf8Length gives 0 for a bad byte; the step of at least 1 keeps the loop moving and counts
  // that byte as one character.
  for (size_t i = 0; i < text.size(); ++characters) i += std::max<size_t>(1, Utf8Length(text, i));
  // A text of 80 characters is shown whole, one of 81 as its first 60, so a cut hides at least 21.
  const size_t shown = characters <= kMaxShownTextLength ? characters : kShownTextStart;
  std::string out;
  size_t i = 0;
  for (size_t n = 0; n < shown; ++n) {
    char32_t code = 0;
    const size_t length = Utf8Length(text, i, &code);
    AppendShown(out, text, i, length, code);
    i += std::max<size_t>(1, length);
  }
  if (shown == characters) return {out, ""};
  return {out + "...", " (" + std::to_string(characters) + " characters)"};
}

}  // namespace

std::string ShownText(const std::string& text) {
  auto [shown, length] = Shown(text);
  return shown + length;
}

std::string QuotedText(const std::string& text) {
  auto [shown, length] = Shown(text);
  return "'" + shown + "'" + length;
}

std::string ShownCharacter(const std::string& text, size_t at, size_t* length) {
  char32_t code = 0;
  const size_t bytes = Utf8Length(text, at, &code);
  // At least 1, so a caller that steps through a text by this length moves past a bad byte.
  if (length) *length = std::max<size_t>(1, bytes);
  std::string out = "'";
  AppendShown(out, text, at, bytes, code);
  out += "' (";
  if (bytes == 0) {
    return out + "byte " + std::to_string(static_cast<unsigned char>(text[at])) + ", not UTF-8)";
  }
  if (code < 0x80) return out + "code " + std::to_string(code) + ")";
  // At least four digits, with a fifth above U+FFFF and a sixth above U+FFFFF, so that Hex drops
  // none.
  return out + "U+" + Hex(code, code > 0xFFFFF ? 6 : code > 0xFFFF ? 5 : 4) + ")";
}

std::string UnknownNameMessage(const std::string& kind, const std::string& name,
                               const std::vector<std::string>& candidates) {
  std::string message = "unknown " + kind + " " + QuotedText(name);
  if (auto near = NearestName(name, candidates)) {
    return message + " (did you mean " + QuotedText(*near) + "?)";
  }
  if (candidates.empty()) return message + " (there are none)";
  // None is near: the valid names, the first kMaxListed of them.
  constexpr size_t kMaxListed = 12;
  message += " (valid: ";
  for (size_t i = 0; i < candidates.size() && i < kMaxListed; ++i) {
    message += (i ? ", " : "") + QuotedText(candidates[i]);
  }
  // With 15 candidates, 12 are listed and the message ends in "and 3 more".
  if (candidates.size() > kMaxListed) {
    message += " and " + std::to_string(candidates.size() - kMaxListed) + " more";
  }
  return message + ")";
}

namespace {

// The order is that of MemberKind: Text indexes this table by kind, and ParseMemberRef turns a
// position back into a kind. A change to either needs the same change in the other.
constexpr const char* kKindPrefixes[] = {"", "in", "out", "local"};

}  // namespace

std::string MemberRef::Text() const {
  if (!name.empty() || index < 0) return instance + "." + name;
  return instance + "." + kKindPrefixes[static_cast<int>(kind)] + "#" + std::to_string(index);
}

std::optional<MemberRef> ParseMemberRef(const std::string& text) {
  const size_t dot = text.find('.');
  // Both sides of the dot must hold something. As the first dot splits, "a.b.c" is instance "a"
  // and member "b.c".
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
  MemberRef ref;
  ref.instance = text.substr(0, dot);
  const std::string member = text.substr(dot + 1);
  const size_t hash = member.find('#');
  if (hash == std::string::npos) {
    ref.name = member;
    return ref;
  }
  const std::string prefix = member.substr(0, hash);
  const auto* kind = std::find(std::begin(kKindPrefixes), std::end(kKindPrefixes), prefix);
  // For "in#2" the prefix "in" is found at position 1, which is Input, and the index is 2; for
  // "#2" the empty prefix at position 0 gives Any.
  auto index = ParseInteger(member.substr(hash + 1));
  if (kind == std::end(kKindPrefixes) || !index || *index < 0 || *index > 1000000) {
    ref.name = member;  // a name that happens to hold '#'
    return ref;
  }
  ref.kind = static_cast<MemberKind>(kind - std::begin(kKindPrefixes));
  ref.index = static_cast<int>(*index);
  return ref;
}

std::optional<long long> ParseInteger(const std::string& text, bool* outOfRange) {
  long long value = 0;
  if (!TQParseInteger(text, &value, outOfRange)) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(const std::string& text) {
  // strtod would skip leading blanks, so they are refused first.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
  // Whole numbers take ParseInteger's reading; what it refuses, such as "1.5" or a number too
  // large for 64 bits, goes on to strtod.
  if (auto integer = ParseInteger(text)) return static_cast<double>(*integer);
  // strtod sets errno on a range error but does not clear it, so an old value would look like a
  // failure.
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // The end must be that of the whole text, so "1.5x" is refused, and so is "1e999", which sets
  // errno.
  if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

std::optional<uint32_t> ParseKey(const std::string& text) {
  // Names first, as the engine's key text form reads them: "1" is the digit key.
  uint32_t code = 0;
  if (TQKeyFromName(text.c_str(), &code)) return code;
  auto number = ParseInteger(text);
  if (!number || *number < 0 || *number > 255) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

std::vector<std::string> KnownKeyNames() {
  std::vector<std::string> names;
  // The same 0 to 255 that ParseKey takes as numbers; codes without a name are left out.
  for (uint32_t code = 0; code < 256; ++code) {
    if (const char* name = TQKeyName(code)) names.emplace_back(name);
  }
  return names;
}

std::optional<TQGUID> ParseTypeName(const std::string& text, TQParameterManager& types) {
  for (const ShortType& type : kShortTypes) {
    if (SameIgnoringCase(text, type.name)) return type.guid;
  }
  if (TQParameterTypeDesc* desc = types.GetParameterTypeDescriptionByName(text.c_str())) {
    return desc->Guid;
  }
  unsigned a = 0, b = 0;
  char tail = 0;
  // The count is 2 only when nothing follows the second number: a further character fills tail and
  // makes it 3.
  if (std::sscanf(text.c_str(), "%x,%x%c", &a, &b, &tail) == 2) return TQGUID{a, b};
  return std::nullopt;
}

std::vector<std::string> ShortTypeNames() {
  std::vector<std::string> names;
  for (const ShortType& type : kShortTypes) names.emplace_back(type.name);
  return names;
}

namespace {

struct NamedResult {
  const char* name;
  int value;
};
constexpr NamedResult kResults[] = {{"BR_DONE", BR_DONE},
                                    {"BR_AGAIN", BR_AGAIN},
                                    {"BR_GENERIC_ERROR", BR_GENERIC_ERROR},
                                    {"BR_OWNER_ERROR", BR_OWNER_ERROR}};

}  // namespace

std::string ResultText(int result) {
  // From 0 to 15 in decimal, others in hex; the cast shows a negative result as its 32-bit
  // pattern.
  std::string number = result >= 0 && result < 16 ? std::to_string(result)
                                                  : TQHexText(static_cast<uint32_t>(result), 1);
  for (const NamedResult& r : kResults) {
    if (r.value == result) return std::string(r.name) + " (" + number + ")";
  }
  return number;
}

std::optional<int> ParseResult(const std::string& text) {
  for (const NamedResult& r : kResults) {
    if (SameIgnoringCase(text, r.name)) return r.value;
  }
  // A result is 32 bits, written signed or unsigned (0xA000, -1).
  const auto number = ParseInteger(text);
  if (number && *number >= INT32_MIN && *number <= static_cast<long long>(UINT32_MAX)) {
    // Going through uint32_t gives both spellings one value: 4294967295 and -1 both come out as
    // -1.
    return static_cast<int>(static_cast<uint32_t>(*number));
  }
  return std::nullopt;
}
