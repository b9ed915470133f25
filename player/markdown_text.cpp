// Markdown as terminal text (see markdown_text.h): a line-by-line reader of
// the blocks, and a left-to-right reader of the text within them.
#include "player/markdown_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

// Also the number of spaces Code puts before each line of output, so code keeps the indentation
// that marked it.
constexpr size_t kCodeIndent = 4;
constexpr size_t kColumnGap = 2;

// The cast matters for bytes above 127: where char is signed they are negative, which std::ispunct
// must not be given.
bool IsPunctuation(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }

size_t RunOf(std::string_view text, size_t at, char c) {
  size_t end = at;
  while (end < text.size() && text[end] == c) ++end;
  return end - at;
}

// Where the code span opened by the backticks at `at` closes (the first run
// of as many backticks), or npos.
size_t CodeSpanEnd(std::string_view text, size_t at, size_t run) {
  // Runs are compared whole, so a shorter or longer run inside the span is passed over: in ``a`b``
  // the single backtick does not close the span, the final pair does.
  for (size_t k = at + run; k < text.size();) {
    const size_t found = RunOf(text, k, '`');
    if (found == run) return k;
    k += found > 0 ? found : 1;
  }
  return std::string_view::npos;
}

// Where the emphasis of `run` stars opened before `from` closes: a run of
// exactly as many stars after a character that is not a space, outside code
// spans and escapes; npos when it does not.
size_t EmphasisEnd(std::string_view text, size_t from, size_t run) {
  for (size_t k = from; k < text.size();) {
    if (text[k] == '\\') {
      // May step past the end after a final backslash; the loop condition then ends the search.
      k += 2;
    } else if (text[k] == '`') {
      const size_t ticks = RunOf(text, k, '`');
      const size_t end = CodeSpanEnd(text, k, ticks);
      // Backticks that never close are plain text, so only they are skipped and a star after them
      // can still close the emphasis.
      k = end == std::string_view::npos ? k + ticks : end + ticks;
    } else if (text[k] == '*') {
      const size_t stars = RunOf(text, k, '*');
      if (stars == run && k > from && text[k - 1] != ' ') return k;
      k += stars;
    } else {
      ++k;
    }
  }
  return std::string_view::npos;
}

// The `]` that closes the link text opened at `at`, or npos.
size_t LinkTextEnd(std::string_view text, size_t at) {
  // Counts nested brackets, the one at `at` included: in [a [b] c] the depth goes 1, 2, 1, 0, and
  // the last bracket is the match.
  int depth = 0;
  for (size_t k = at; k < text.size(); ++k) {
    if (text[k] == '\\') {
      ++k;
    } else if (text[k] == '[') {
      ++depth;
    } else if (text[k] == ']' && --depth == 0) {
      return k;
    }
  }
  return std::string_view::npos;
}

// Takes the text between < and >. Anything without one of these schemes, such as <br>, is refused
// and InlineText prints it as it stands.
bool IsAutolink(std::string_view inside) {
  if (inside.find(' ') != std::string_view::npos) return false;
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (inside.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

size_t Indentation(std::string_view line) {
  const size_t first = line.find_first_not_of(' ');
  return first == std::string_view::npos ? line.size() : first;
}

std::string WithoutTrailingSpaces(std::string line) {
  // For a line of spaces only, the search gives npos, and npos + 1 wraps to 0, so the whole line
  // is erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// What follows the three characters is not looked at, so an opening line may name a language; Line
// drops the fence line itself.
bool IsFence(std::string_view line) {
  const std::string_view trimmed = Trimmed(line);
  return Indentation(line) < kCodeIndent &&
         (trimmed.substr(0, 3) == "```" || trimmed.substr(0, 3) == "~~~");
}

bool IsComment(std::string_view line) { return Trimmed(line).substr(0, 4) == "<!--"; }

bool IsTableRow(std::string_view line) {
  return Indentation(line) < kCodeIndent && Trimmed(line).substr(0, 1) == "|";
}

// The level of a heading line ("## Key Event" is 2), 0 for any other line.
size_t HeadingLevel(std::string_view line) {
  if (Indentation(line) >= kCodeIndent) return 0;
  const std::string_view trimmed = Trimmed(line);
  const size_t level = RunOf(trimmed, 0, '#');
  if (level == 0 || level > 6) return 0;
  // "##" alone is a heading without text, while "#5" is none because no space follows the run.
  return level == trimmed.size() || trimmed[level] == ' ' ? level : 0;
}

std::string HeadingText(std::string_view line) {
  std::string_view text = Trimmed(Trimmed(line).substr(HeadingLevel(line)));
  // A closing run of #, after a space, does not belong to the heading.
  const size_t closing = text.find_last_not_of('#');
  // "Key ##" becomes "Key", but "C#" keeps its sign because the character before the run is not a
  // space.
  if (closing != std::string_view::npos && closing + 1 < text.size() && text[closing] == ' ') {
    text = Trimmed(text.substr(0, closing));
  }
  return InlineText(text);
}

// The width of a list item's marker and its space ("- "), 0 for a line that
// starts no item.
size_t ItemMarker(std::string_view line) {
  // Trimming also takes the space after a bare "-", leaving one character, so a marker without
  // text starts no item. "**bold**" starts none either: its second character is not a space.
  const std::string_view trimmed = Trimmed(line);
  if (Indentation(line) >= kCodeIndent || trimmed.size() < 2) return 0;
  const char marker = trimmed[0];
  return (marker == '-' || marker == '*' || marker == '+') && trimmed[1] == ' ' ? 2 : 0;
}

// A table row's cells, split at the bars that are not escaped and not in a
// code span, each trimmed.
std::vector<std::string> TableCells(std::string_view line) {
  std::string_view row = Trimmed(line);
  if (!row.empty() && row.front() == '|') row.remove_prefix(1);
  // An escaped bar at the end belongs to the last cell and stays. The size check keeps the look at
  // the character before it inside the row.
  if (!row.empty() && row.back() == '|' && (row.size() < 2 || row[row.size() - 2] != '\\')) {
    row.remove_suffix(1);
  }
  std::vector<std::string> cells;
  std::string cell;
  for (size_t k = 0; k < row.size(); ++k) {
    // Only the escaped bar is resolved here; other escapes stay in the cell for InlineText, which
    // runs after the split.
    if (row[k] == '\\' && k + 1 < row.size() && row[k + 1] == '|') {
      cell += '|';
      ++k;
    } else if (row[k] == '`') {
      const size_t ticks = RunOf(row, k, '`');
      const size_t end = CodeSpanEnd(row, k, ticks);
      const size_t stop = end == std::string_view::npos ? k + ticks : end + ticks;
      // The span is copied with its backticks, since InlineText still has to recognise it in the
      // finished cell.
      cell.append(row.substr(k, stop - k));
      // One short of the stop, because the loop's own ++k follows.
      k = stop - 1;
    } else if (row[k] == '|') {
      cells.emplace_back(Trimmed(cell));
      cell.clear();
    } else {
      cell += row[k];
    }
  }
  cells.emplace_back(Trimmed(cell));
  return cells;
}

// Accepts dashes with an optional colon at either end. At least one dash must remain, so an empty
// cell or a lone ":" is no rule.
bool IsRuleCell(std::string_view cell) {
  if (!cell.empty() && cell.front() == ':') cell.remove_prefix(1);
  if (!cell.empty() && cell.back() == ':') cell.remove_suffix(1);
  return !cell.empty() && cell.find_first_not_of('-') == std::string_view::npos;
}

// Measures with TextWidth, not size(), so accented text lines up. A text wider than the column is
// returned unpadded, which also keeps the unsigned subtraction from wrapping.
std::string Padded(const std::string& text, size_t width, bool right) {
  const size_t fill = width > TextWidth(text) ? width - TextWidth(text) : 0;
  return right ? std::string(fill, ' ') + text : text + std::string(fill, ' ');
}

size_t LongestWord(std::string_view text) {
  size_t longest = 0;
  // At width 1 a second word cannot join the first, so each line that comes back is a single word.
  for (const std::string& word : WrapWords(text, 1, 0, 0)) {
    longest = std::max(longest, TextWidth(word));
  }
  return longest;
}

// Reads the lines one by one, keeping the paragraph, list item or table
// being read until a line ends it.
class TextRenderer {
 public:
  explicit TextRenderer(size_t width) : width_(width) {}

  void Line(std::string_view line) {
    // An open comment or fence is checked before anything else, because blank lines, bars and #
    // signs inside it are content and must not start or end a block.
    if (commentOpen_) {
      commentOpen_ = line.find("-->") == std::string_view::npos;
      return;
    }
    if (fenceOpen_) {
      if (IsFence(line)) {
        fenceOpen_ = false;
      } else {
        Code(line);
      }
      return;
    }
    if (Trimmed(line).empty()) {
      Blank();
      return;
    }
    // Must come before `open` is worked out and before a paragraph can start: table_ and
    // paragraph_ are then not filled together, and output keeps the order of the input.
    if (!table_.empty() && !IsTableRow(line)) Flush();
    const bool open = !paragraph_.empty() || itemOpen_;
    if (IsComment(line)) {
      Flush();
      // The line is dropped whole; a comment that closes on the same line leaves the flag unset.
      commentOpen_ = line.find("-->") == std::string_view::npos;
    } else if (IsFence(line)) {
      Flush();
      fenceOpen_ = true;
    } else if (HeadingLevel(line) > 0) {
      Flush();
      out_.push_back(HeadingText(line));
    } else if (IsTableRow(line)) {
      // Flushes only before the first row, to end a paragraph or item. Doing it on later rows
      // would print the table one row at a time.
      if (table_.empty()) Flush();
      table_.emplace_back(line);
    } else if (const size_t marker = ItemMarker(line); marker > 0) {
      Flush();
      itemOpen_ = true;
      itemIndent_ = Indentation(line);
      // The item's text goes into paragraph_, so lines that follow join it below as they would a
      // paragraph: "- one" and then "  two" give "- one two".
      paragraph_ = Trimmed(line).substr(marker);
    } else if (!open && Indentation(line) >= kCodeIndent) {
      // Reached only with no paragraph or item open; otherwise an indented line continues that
      // text. Indentation beyond the four columns is kept.
      Code(line.substr(kCodeIndent));
    } else {
      if (!paragraph_.empty()) paragraph_ += ' ';
      paragraph_ += Trimmed(line);
    }
  }

  // Call it once, after the last Line: it writes out whatever block is still open and drops blank
  // lines at the end.
  std::string Finish() {
    Flush();
    while (!out_.empty() && out_.back().empty()) out_.pop_back();
    std::string text;
    for (const std::string& line : out_) text += WithoutTrailingSpaces(line) + "\n";
    return text;
  }

 private:
  void Blank() {
    Flush();
    // Allows no blank line at the start and no two in a row, however many the source has.
    if (!out_.empty() && !out_.back().empty()) out_.emplace_back();
  }

  void Code(std::string_view line) {
    Flush();
    // An empty line inside a fence is stored as four spaces, not as an empty string, so Blank and
    // Finish do not take it for a separator. Finish trims the spaces when it joins the lines.
    out_.push_back(std::string(kCodeIndent, ' ') + std::string(line));
  }

  // Ends the open block, if there is one, and resets its state. Calling it with nothing open does
  // nothing, so the branches of Line can call it freely.
  void Flush() {
    if (itemOpen_) {
      const std::string lead = std::string(itemIndent_, ' ') + "- ";
      std::vector<std::string> lines =
          WrapWords(InlineText(paragraph_), width_, lead.size(), lead.size());
      // Text that renders to no words, such as a code span holding one space, still gets its
      // marker printed; front() needs a line to exist.
      if (lines.empty()) lines.emplace_back();
      lines.front() = lead + lines.front();
      out_.insert(out_.end(), lines.begin(), lines.end());
    } else if (!paragraph_.empty()) {
      const std::vector<std::string> lines = WrapWords(InlineText(paragraph_), width_, 0, 0);
      out_.insert(out_.end(), lines.begin(), lines.end());
    }
    itemOpen_ = false;
    paragraph_.clear();
    FlushTable();
  }

  void FlushTable() {
    if (table_.empty()) return;
    std::vector<std::vector<std::string>> rows;
    std::vector<bool> right;
    bool ruled = false;
    for (size_t r = 0; r < table_.size(); ++r) {
      std::vector<std::string> cells = TableCells(table_[r]);
      // Only the second line can be the rule, so a single row, or rows without dashes there, are
      // printed as text below.
      if (r == 1 && std::all_of(cells.begin(), cells.end(), IsRuleCell)) {
        ruled = true;
        for (const std::string& cell : cells)
          right.push_back(cell.size() > 1 && cell.back() == ':');
        continue;
      }
      // Cells are rendered after splitting, so a bar that comes out of an escape or code span
      // cannot divide a cell.
      for (std::string& cell : cells) cell = InlineText(cell);
      rows.push_back(std::move(cells));
    }
    if (ruled) {
      const std::vector<std::string> lines = TableLines(rows, right, width_);
      out_.insert(out_.end(), lines.begin(), lines.end());
    } else {
      // Rows without the rule under a header are no table: their text.
      for (const std::string& line : table_) {
        const std::vector<std::string> lines = WrapWords(InlineText(Trimmed(line)), width_, 0, 0);
        out_.insert(out_.end(), lines.begin(), lines.end());
      }
    }
    table_.clear();
  }

  size_t width_;
  // Finished lines; an empty string is a blank line between blocks.
  std::vector<std::string> out_;
  std::string paragraph_;  // the paragraph's or the item's text so far
  bool itemOpen_ = false;
  size_t itemIndent_ = 0;
  std::vector<std::string> table_;  // the table's lines so far
  // Not set together with commentOpen_: while one is set, Line returns before it can set the
  // other.
  bool fenceOpen_ = false;
  bool commentOpen_ = false;
};

}  // namespace

// Calls itself for emphasised text and link text, so markup nests there; code spans and autolinks
// are copied as they are.
std::string InlineText(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    // A backslash before a letter, digit or space is kept, so "\d" prints unchanged.
    if (c == '\\' && i + 1 < text.size() && IsPunctuation(text[i + 1])) {
      out += text[i + 1];
      i += 2;
    } else if (c == '`') {
      const size_t run = RunOf(text, i, '`');
      const size_t end = CodeSpanEnd(text, i, run);
      if (end == std::string_view::npos) {
        // The whole run is written at once; going on one backtick at a time would try the same run
        // again as a shorter opener.
        out.append(run, '`');
        i += run;
        continue;
      }
      std::string_view code = text.substr(i + run, end - i - run);
      if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
          code.find_first_not_of(' ') != std::string_view::npos) {
        // One space on each side is dropped, which lets code begin or end with a backtick: `` `a`
        // `` prints `a`. Code made only of spaces is left alone.
        code = code.substr(1, code.size() - 2);
      }
      out += code;
      i = end + run;
    } else if (c == '*') {
      const size_t run = std::min<size_t>(RunOf(text, i, '*'), 2);
      // Stars before a space open nothing, so the star in "2 * 3" is printed.
      const size_t end = i + run < text.size() && text[i + run] != ' '
                             ? EmphasisEnd(text, i + run, run)
                             : std::string_view::npos;
      if (end == std::string_view::npos) {
        out.append(run, '*');
        i += run;
        continue;
      }
      out += InlineText(text.substr(i + run, end - i - run));
      i = end + run;
    } else if (c == '[') {
      const size_t close = LinkTextEnd(text, i);
      const size_t target =
          close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '('
              ? text.find(')', close + 2)
              : std::string_view::npos;
      if (target == std::string_view::npos) {
        // Only the bracket is written, so markup after it is still read.
        out += c;
        ++i;
        continue;
      }
      // Only the link's text is printed; the target in parentheses is dropped.
      out += InlineText(text.substr(i + 1, close - i - 1));
      i = target + 1;
    } else if (c == '<' && text.find('>', i) != std::string_view::npos &&
               IsAutolink(text.substr(i + 1, text.find('>', i) - i - 1))) {
      const size_t close = text.find('>', i);
      out += text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// firstUsed is the width the caller puts before the first line itself; later lines come back with
// their indent included. At width 10 with 2 and 2, "alpha beta go" gives "alpha", as 7 + 1 + 4 is
// over 10, then "  beta go", 9 wide.
std::vector<std::string> WrapWords(std::string_view text, size_t width, size_t firstUsed,
                                   size_t indent) {
  std::vector<std::string> lines;
  std::string line;
  bool hasWord = false;
  size_t used = firstUsed;
  for (size_t at = 0; at < text.size();) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const size_t stop = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, stop - start);
    const size_t wordWidth = TextWidth(word);
    // The first word is placed whatever its width. Words are not split, so a long one can pass the
    // width.
    if (!hasWord) {
      line += word;
      used += wordWidth;
      hasWord = true;
    } else if (used + 1 + wordWidth <= width) {
      line += ' ';
      line += word;
      used += 1 + wordWidth;
    } else {
      lines.push_back(line);
      line = std::string(indent, ' ') + std::string(word);
      used = indent + wordWidth;
    }
    at = stop;
  }
  // Text that is empty or all spaces gives no lines, which callers must allow for.
  if (hasWord) lines.push_back(line);
  return lines;
}

std::vector<std::string> TableLines(const std::vector<std::vector<std::string>>& rows,
                                    const std::vector<bool>& rightAligned, size_t width) {
  size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  std::vector<size_t> widths(columns, 0);
  // The widest single word in each column, below which shrinking would make a word overflow its
  // column.
  std::vector<size_t> narrowest(columns, 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], TextWidth(row[c]));
      narrowest[c] = std::max(narrowest[c], LongestWord(row[c]));
    }
  }
  // The check keeps columns - 1 from wrapping when there are no rows.
  size_t total = columns > 0 ? (columns - 1) * kColumnGap : 0;
  for (size_t w : widths) total += w;
  // Too wide: the widest column that can give gives a character, until the
  // table fits or none can.
  while (total > width) {
    size_t widest = columns;
    for (size_t c = 0; c < columns; ++c) {
      // On a tie the leftmost column gives. Widths 10 and 30 with the gap of 2 make 42; for a
      // limit of 30 the second shrinks to 18, if its longest word allows, and the first stays.
      if (widths[c] > narrowest[c] && (widest == columns || widths[c] > widths[widest])) {
        widest = c;
      }
    }
    // Each column is down to its longest word, so the table is left wider than asked.
    if (widest == columns) break;
    --widths[widest];
    --total;
  }
  // Rows can have more cells than the rule line; the extra columns are left-aligned.
  const auto right = [&](size_t c) { return c < rightAligned.size() && rightAligned[c]; };
  std::vector<std::string> lines;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<std::vector<std::string>> cells(columns);
    // Starts at 1 so that a row of empty cells still takes a line.
    size_t height = 1;
    for (size_t c = 0; c < rows[r].size(); ++c) {
      cells[c] = WrapWords(rows[r][c], widths[c], 0, 0);
      height = std::max(height, cells[c].size());
    }
    for (size_t h = 0; h < height; ++h) {
      std::string line;
      for (size_t c = 0; c < columns; ++c) {
        if (c > 0) line += std::string(kColumnGap, ' ');
        // Short cells and cells missing from the row are filled with spaces, which keeps the
        // columns to their right in place.
        line += Padded(h < cells[c].size() ? cells[c][h] : "", widths[c], right(c));
      }
      lines.push_back(WithoutTrailingSpaces(line));
    }
    if (r == 0) {
      std::string rule;
      for (size_t c = 0; c < columns; ++c) {
        if (c > 0) rule += std::string(kColumnGap, ' ');
        // At least one dash, so a column with no text at all still shows in the rule.
        rule += std::string(std::max<size_t>(widths[c], 1), '-');
      }
      lines.push_back(rule);
    }
  }
  return lines;
}

size_t TextWidth(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts the bytes that are not UTF-8 continuation bytes, so a two-byte "é" counts as one.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string MarkdownText(std::string_view markdown, size_t width) {
  TextRenderer renderer(width);
  for (size_t start = 0; start < markdown.size();) {
    const size_t end = std::min(markdown.find('\n', start), markdown.size());
    std::string_view line = markdown.substr(start, end - start);
    // Lines ending in CR LF would otherwise keep the CR, and an empty one would not count as
    // blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    renderer.Line(line);
    start = end + 1;
  }
  return renderer.Finish();
}

// The result includes the heading line and points into `markdown`, so that text must outlive it.
std::optional<std::string_view> MarkdownSection(std::string_view markdown, std::string_view name) {
  // The newline makes the match cover the whole line: asking for "Key" does not find "## Key
  // Event".
  const std::string heading = "## " + std::string(name) + "\n";
  size_t start = 0;
  while (start < markdown.size()) {
    const size_t end = markdown.find('\n', start);
    const size_t next = end == std::string_view::npos ? markdown.size() : end + 1;
    if (markdown.compare(start, heading.size(), heading) == 0) {
      size_t stop = next;
      // "### " does not match, so deeper headings stay in the section; the next "## " line or the
      // end of the text closes it.
      while (stop < markdown.size() && markdown.compare(stop, 3, "## ") != 0) {
        const size_t lineEnd = markdown.find('\n', stop);
        stop = lineEnd == std::string_view::npos ? markdown.size() : lineEnd + 1;
      }
      return markdown.substr(start, stop - start);
    }
    start = next;
  }
  return std::nullopt;
}

size_t ChooseTextWidth(bool terminal, size_t terminalColumns, const char* columns) {
  if (!terminal) return kDefaultTextWidth;
  size_t width = terminalColumns;
  // COLUMNS counts only when the terminal gave no width. Digits alone are accepted, as strtoul
  // would also take signs and trailing text, and six of them at most, so the number cannot
  // overflow.
  if (width == 0 && columns != nullptr && *columns != '\0' &&
      std::string_view(columns).find_first_not_of("0123456789") == std::string_view::npos &&
      std::string_view(columns).size() <= 6) {
    width = static_cast<size_t>(std::strtoul(columns, nullptr, 10));
  }
  // Also catches a COLUMNS of "0".
  if (width == 0) width = kDefaultTextWidth;
  return std::max(width, kNarrowestTextWidth);
}

size_t OutputTextWidth(int fd) {
  const bool terminal = isatty(fd) == 1;
  winsize size{};
  // A failed query gives 0, the same as a terminal that reports no width, and leads
  // ChooseTextWidth to COLUMNS and then the default.
  const size_t columns = terminal && ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
  return ChooseTextWidth(terminal, columns, std::getenv("COLUMNS"));
}
