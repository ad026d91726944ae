#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zantrel {

// Decodes one UTF-8 sequence at `i`, strictly: no overlong forms, no encoded surrogates,
// nothing above U+10FFFF. Advances `i` past it on success.
bool next_code_point(std::string_view s, std::size_t& i, char32_t& cp);

// Whether all of `s` is strict UTF-8.
bool valid_utf8(std::string_view s);

// Appends the UTF-8 form of `cp` (a Unicode scalar value).
void append_utf8(std::string& out, char32_t cp);

}  // namespace zantrel
