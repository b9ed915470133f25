// Markdown as terminal text, for the block reference that `--list --block`
// prints. It reads the subset of Markdown that docs/blocks.md is written in:
//
// - headings (`#` to `######`): the heading's text as a line of its own;
// - paragraphs: their lines joined and wrapped to the width;
// - list items (`-`, `*` or `+`, indented or not), with their continuation
//   lines: "- " and the text wrapped under it;
// - tables (`| a | b |` rows, the row of dashes under the header): the cells
//   in aligned columns two spaces apart, the header's rule drawn as dashes
//   under each column (a right-aligned column, `---:`, is aligned so); a
//   table wider than the width has its widest columns wrapped within
//   themselves, down to their longest word;
// - code, fenced (```) or indented by four spaces: its lines as they are,
//   indented by four, never wrapped;
// - HTML comments (`<!-- ... -->`, on lines of their own): dropped;
// - within text: `**strong**` and `*emphasis*` without their marks, `code`
//   without its backticks, [links](target) as their text, <autolinks> as
//   their address, and a backslash before punctuation as that character.
//
// Blocks are separated by one blank line wherever the source has one or
// more; widths count characters (UTF-8 code points), not bytes. The text
// ends with one newline.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The width a paragraph is wrapped to when no terminal says otherwise.
constexpr size_t kDefaultTextWidth = 80;
// The narrowest width honoured: below it the text could not be read.
constexpr size_t kNarrowestTextWidth = 20;

// A whole Markdown text as terminal text, wrapped to width.
std::string MarkdownText(std::string_view markdown, size_t width);

// One line's or paragraph's inline Markdown as plain text.
std::string InlineText(std::string_view text);

// The words of text (split at spaces) in lines of at most width characters,
// each line after the first indented by indent spaces; the first line starts
// after firstUsed characters that the caller puts before it. A word longer
// than a line stands alone on its line.
std::vector<std::string> WrapWords(std::string_view text, size_t width, size_t firstUsed,
                                   size_t indent);

// The table's rows (the rule row left out), each row's cells already plain
// text, as aligned lines; rightAligned says which columns are aligned right.
// The header row is the first, and the rule is drawn under it.
std::vector<std::string> TableLines(const std::vector<std::vector<std::string>>& rows,
                                    const std::vector<bool>& rightAligned, size_t width);

// The section of a Markdown text that starts at the heading "## NAME" and
// ends before the next "## " heading; none when there is no such heading.
std::optional<std::string_view> MarkdownSection(std::string_view markdown, std::string_view name);

// The characters of a UTF-8 text: its bytes less its continuation bytes.
size_t TextWidth(std::string_view text);

// The width to wrap to: a terminal's own width (terminalColumns, 0 when it
// gives none), else the COLUMNS variable (columns, null when unset) when the
// output is a terminal, else kDefaultTextWidth; never below
// kNarrowestTextWidth.
size_t ChooseTextWidth(bool terminal, size_t terminalColumns, const char* columns);

// ChooseTextWidth for the file descriptor fd, asking the terminal with
// TIOCGWINSZ and reading COLUMNS from the environment.
size_t OutputTextWidth(int fd);
