// The parameter types and their text forms, both ways.
//
// Every built-in type is known from construction; flags types come and go at
// run time. A text form either parses whole or fails with a sentence saying
// what was expected; nothing is ever read as a silent zero. Numbers print in
// their shortest form that reads back to the same value ("0.5", not
// "0.500000"), so a value written out and read back is the same value.
//
// Text forms:
//   int               "0", "-12" (decimal, or 0x hex), within 32 bits
//   float, angle      "0", "0.5", "-1.25"
//   bool              "TRUE"/"FALSE" in any case, or "1"/"0"; prints TRUE/FALSE
//   vector, 2D vector "x,y,z" and "x,y"; blanks around the numbers allowed
//   string            the text itself
//   key               a key name, or a code "0x1C"/"28"; prints the name or 0xNN
//   raw buffer        hex pairs "0a0B"; prints lowercase hex; "" is empty
//   bitmask           an unsigned number, decimal or 0x
//   flags             flag names joined by commas (any case) or numbers;
//                     prints the names of set bits in definition order, then
//                     any leftover bits as a number; "0" for none
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine_interface.h"

namespace {

const char kIntExpected[] = "expected a whole number";
const char kFloatExpected[] = "expected a number like 0, 0.5 or -1.25";
const char kBoolExpected[] = "expected TRUE, FALSE, 1 or 0";

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    pieces.push_back(Trim(text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return pieces;
}

// A whole number (TQParseInteger) within [low, high], blanks around it allowed.
bool ParseInteger(const std::string& text, long long low, long long high, long long& value) {
  long long v = 0;
  if (!TQParseInteger(Trim(text), &v) || v < low || v > high) return false;
  value = v;
  return true;
}

bool ParseFloat(const std::string& text, float& value) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  errno = 0;
  char* end = nullptr;
  float v = std::strtof(t.c_str(), &end);
  if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// The shortest text that reads back as the same float. A whole number
// below 100,000 in size (a pixel, a count) is its integer text: for those the
// shortest form is the plain one, never shorter in exponent form, and -0
// keeps its sign through the general path.
std::string FloatText(float value) {
  if (value != 0.0f && value > -100000.0f && value < 100000.0f) {
    const auto whole = static_cast<int32_t>(value);
    if (static_cast<float>(whole) == value) return std::to_string(whole);
  }
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value);
  if (ec != std::errc()) return "0";
  return {buffer, end};
}

template <typename T>
void PutBytes(std::vector<uint8_t>& out, const T& value) {
  out.resize(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
}

// Reads a fixed-size value from data of any size; missing bytes read as zero.
template <typename T>
T GetBytes(const void* data, int size) {
  T value{};
  if (data && size > 0) {
    std::memcpy(&value, data, std::min(static_cast<size_t>(size), sizeof(T)));
  }
  return value;
}

bool ParseFloats(const std::string& text, int count, std::vector<uint8_t>& out,
                 std::string& error) {
  std::vector<std::string> pieces = SplitCommas(text);
  std::vector<float> values(static_cast<size_t>(count));
  bool ok = static_cast<int>(pieces.size()) == count;
  for (int i = 0; ok && i < count; ++i) ok = ParseFloat(pieces[i], values[i]);
  if (!ok) {
    error = count == 3 ? "expected 3 numbers separated by commas like 0,0,0"
                       : "expected 2 numbers separated by commas like 0,0";
    return false;
  }
  out.resize(sizeof(float) * static_cast<size_t>(count));
  std::memcpy(out.data(), values.data(), out.size());
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out, std::string& error) {
  std::string t = Trim(text);
  if (t.size() % 2 != 0) {
    error = "expected an even number of hex digits";
    return false;
  }
  std::vector<uint8_t> bytes(t.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    int high = HexDigit(t[2 * i]), low = HexDigit(t[2 * i + 1]);
    if (high < 0 || low < 0) {
      error = "expected hex digits in pairs like 0a0B";
      return false;
    }
    bytes[i] = static_cast<uint8_t>(high * 16 + low);
  }
  out = std::move(bytes);
  return true;
}

std::string HexBytesText(const void* data, int size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (int i = 0; bytes && i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// "Name=1,Name=2" into its pairs; false when a piece is not a name and a number.
bool ParseFlagsDefinition(const char* definition,
                          std::vector<std::pair<std::string, uint32_t>>& flags) {
  if (!definition) return false;
  std::string text = Trim(definition);
  if (text.empty()) return true;
  for (const std::string& piece : SplitCommas(text)) {
    size_t equals = piece.find('=');
    if (equals == std::string::npos) return false;
    std::string name = Trim(piece.substr(0, equals));
    long long value = 0;
    if (name.empty() || !ParseInteger(piece.substr(equals + 1), 0, 0xFFFFFFFFLL, value)) {
      return false;
    }
    flags.emplace_back(name, static_cast<uint32_t>(value));
  }
  return true;
}

std::string FlagNamesList(const TQParameterTypeDesc& desc) {
  std::string list;
  for (const auto& [name, value] : desc.FlagNames) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  return list;
}

bool ParseFlags(const TQParameterTypeDesc& desc, const std::string& text, uint32_t& value,
                std::string& error) {
  std::string t = Trim(text);
  value = 0;
  if (t.empty()) return true;
  uint32_t result = 0;
  for (const std::string& piece : SplitCommas(t)) {
    long long number = 0;
    if (ParseInteger(piece, 0, 0xFFFFFFFFLL, number)) {
      result |= static_cast<uint32_t>(number);
      continue;
    }
    bool found = false;
    for (const auto& [name, bits] : desc.FlagNames) {
      if (EqualsNoCase(name, piece)) {
        result |= bits;
        found = true;
        break;
      }
    }
    if (!found) {
      error = "'" + piece + "' is not a flag of '" + desc.TypeName.CStr() +
              "' (flags: " + FlagNamesList(desc) + ")";
      return false;
    }
  }
  value = result;
  return true;
}

std::string FlagsText(const TQParameterTypeDesc& desc, uint32_t value) {
  std::string text;
  uint32_t left = value;
  for (const auto& [name, bits] : desc.FlagNames) {
    if (bits == 0 || (value & bits) != bits) continue;
    if (!text.empty()) text += ",";
    text += name;
    left &= ~bits;
  }
  if (left != 0) {
    if (!text.empty()) text += ",";
    text += TQHexText(left, 1);
  }
  return text.empty() ? "0" : text;
}

std::unique_ptr<TQParameterTypeDesc> MakeType(TQGUID guid, const char* name, int size) {
  auto desc = std::make_unique<TQParameterTypeDesc>();
  desc->Guid = guid;
  desc->TypeName = name;
  desc->DefaultSize = size;
  return desc;
}

}  // namespace

TQParameterManager::TQParameterManager() {
  types_.push_back(MakeType(PTYPE_INT, "Int", 4));
  types_.push_back(MakeType(PTYPE_FLOAT, "Float", 4));
  types_.push_back(MakeType(PTYPE_BOOL, "Boolean", 4));
  types_.push_back(MakeType(PTYPE_VECTOR, "Vector", 12));
  types_.push_back(MakeType(PTYPE_2DVECTOR, "2D Vector", 8));
  types_.push_back(MakeType(PTYPE_STRING, "String", 0));
  types_.push_back(MakeType(PTYPE_KEY, "Keyboard Key", 4));
  types_.push_back(MakeType(PTYPE_VOIDBUF, "Buffer", 0));
  types_.push_back(MakeType(PTYPE_ANGLE, "Angle", 4));
  types_.push_back(MakeType(PTYPE_BITMASK, "Bitmask", 4));
}

int TQParameterManager::RegisterNewFlags(TQGUID guid, const char* name, const char* definition) {
  if (GetParameterTypeDescription(guid)) return TQ_ERR_ALREADY_REGISTERED;
  std::vector<std::pair<std::string, uint32_t>> flags;
  if (!name || !ParseFlagsDefinition(definition, flags)) return TQ_ERR_PARSE;
  auto desc = MakeType(guid, name, 4);
  desc->IsFlags = true;
  desc->FlagNames = std::move(flags);
  types_.push_back(std::move(desc));
  return TQ_OK;
}

TQParameterTypeDesc* TQParameterManager::GetParameterTypeDescription(TQGUID guid) {
  for (auto& desc : types_) {
    if (desc->Guid == guid) return desc.get();
  }
  return nullptr;
}

TQParameterTypeDesc* TQParameterManager::GetParameterTypeDescriptionByName(const char* name) {
  if (!name) return nullptr;
  for (auto& desc : types_) {
    if (desc->TypeName == name) return desc.get();
  }
  return nullptr;
}

int TQParameterManager::UnRegisterParameterType(TQGUID guid) {
  for (auto it = types_.begin(); it != types_.end(); ++it) {
    if ((*it)->Guid == guid) {
      types_.erase(it);
      return TQ_OK;
    }
  }
  return TQ_ERR_NOT_FOUND;
}

std::string TQParameterManager::TypeName(TQGUID type) {
  const TQParameterTypeDesc* desc = GetParameterTypeDescription(type);
  if (desc) return desc->TypeName.CStr();
  return TQGuidWords(type);
}

bool TQParameterManager::TextToValue(TQGUID type, const char* text, std::vector<uint8_t>& out,
                                     std::string& error) {
  const TQParameterTypeDesc* desc = GetParameterTypeDescription(type);
  if (!desc) {
    error = "expected a registered parameter type, not " + TypeName(type);
    return false;
  }
  std::string t = text ? text : "";
  long long number = 0;
  if (type == PTYPE_INT) {
    if (!ParseInteger(t, INT32_MIN, INT32_MAX, number)) {
      error = std::string(kIntExpected) + " from -2147483648 to 2147483647";
      return false;
    }
    PutBytes(out, static_cast<int32_t>(number));
  } else if (type == PTYPE_FLOAT || type == PTYPE_ANGLE) {
    float value = 0;
    if (!ParseFloat(t, value)) {
      error = kFloatExpected;
      return false;
    }
    PutBytes(out, value);
  } else if (type == PTYPE_BOOL) {
    std::string b = Trim(t);
    int32_t value = 0;
    if (EqualsNoCase(b, "TRUE") || b == "1") {
      value = 1;
    } else if (!EqualsNoCase(b, "FALSE") && b != "0") {
      error = kBoolExpected;
      return false;
    }
    PutBytes(out, value);
  } else if (type == PTYPE_VECTOR || type == PTYPE_2DVECTOR) {
    return ParseFloats(t, type == PTYPE_VECTOR ? 3 : 2, out, error);
  } else if (type == PTYPE_STRING) {
    out.assign(t.begin(), t.end());
    out.push_back(0);
  } else if (type == PTYPE_KEY) {
    uint32_t code = 0;
    std::string k = Trim(t);
    if (!TQKeyFromName(k.c_str(), &code)) {
      if (!ParseInteger(k, 0, 0xFFFFFFFFLL, number)) {
        error = "expected a key name like Space or A, or a key code like 0x1C";
        return false;
      }
      code = static_cast<uint32_t>(number);
    }
    PutBytes(out, code);
  } else if (type == PTYPE_VOIDBUF) {
    return ParseHexBytes(t, out, error);
  } else if (type == PTYPE_BITMASK) {
    if (!ParseInteger(t, 0, 0xFFFFFFFFLL, number)) {
      error = "expected an unsigned number, decimal or 0x hex";
      return false;
    }
    PutBytes(out, static_cast<uint32_t>(number));
  } else if (desc->IsFlags) {
    uint32_t value = 0;
    if (!ParseFlags(*desc, t, value, error)) return false;
    PutBytes(out, value);
  } else {
    error = "expected a type with a text form, not " + TypeName(type);
    return false;
  }
  return true;
}

std::string TQParameterManager::ValueToText(TQGUID type, const void* data, int size) {
  if (type == PTYPE_INT) return std::to_string(GetBytes<int32_t>(data, size));
  if (type == PTYPE_FLOAT || type == PTYPE_ANGLE) return FloatText(GetBytes<float>(data, size));
  if (type == PTYPE_BOOL) return GetBytes<int32_t>(data, size) ? "TRUE" : "FALSE";
  if (type == PTYPE_VECTOR) {
    auto v = GetBytes<LuVector3>(data, size);
    return FloatText(v.x) + "," + FloatText(v.y) + "," + FloatText(v.z);
  }
  if (type == PTYPE_2DVECTOR) {
    auto v = GetBytes<LuVector2>(data, size);
    return FloatText(v.x) + "," + FloatText(v.y);
  }
  if (type == PTYPE_STRING) {
    const char* text = static_cast<const char*>(data);
    if (!text || size <= 0) return "";
    return {text, strnlen(text, static_cast<size_t>(size))};
  }
  if (type == PTYPE_KEY) {
    auto code = GetBytes<uint32_t>(data, size);
    const char* name = TQKeyName(code);
    return name ? name : TQHexText(code, 2);
  }
  if (type == PTYPE_BITMASK) return std::to_string(GetBytes<uint32_t>(data, size));
  // Only flags types need their description: the built-in ones above are
  // told by their identifier alone.
  const TQParameterTypeDesc* desc = GetParameterTypeDescription(type);
  if (desc && desc->IsFlags) return FlagsText(*desc, GetBytes<uint32_t>(data, size));
  return HexBytesText(data, size);
}

// ---------------------------------------------------------------------------
// Text forms shared by the engine and the player
// ---------------------------------------------------------------------------

std::string TQHexText(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "0x%0*X", digits, value);
  return buffer;
}

std::string TQGuidText(TQGUID guid) {
  return "(" + TQHexText(guid.d1) + ", " + TQHexText(guid.d2) + ")";
}

std::string TQGuidWords(TQGUID guid) { return TQHexText(guid.d1) + "," + TQHexText(guid.d2); }

bool TQParseInteger(const std::string& text, long long* value, bool* outOfRange) {
  if (outOfRange) *outOfRange = false;
  const bool negative = !text.empty() && text[0] == '-';
  size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  int base = 10;
  if (text.size() > at + 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  if (at == text.size()) return false;
  unsigned long long magnitude = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data() + at, last, magnitude, base);
  if (end != last || (error != std::errc() && error != std::errc::result_out_of_range)) {
    return false;
  }
  const unsigned long long limit =
      negative ? 1ULL << 63 : static_cast<unsigned long long>(INT64_MAX);
  if (error == std::errc::result_out_of_range || magnitude > limit) {
    if (outOfRange) *outOfRange = true;
    return false;
  }
  if (!negative) {
    *value = static_cast<long long>(magnitude);
  } else {
    *value = magnitude == 1ULL << 63 ? INT64_MIN : -static_cast<long long>(magnitude);
  }
  return true;
}
