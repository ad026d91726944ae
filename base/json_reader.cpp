/*
 * Parses JSON text by recursive descent over one shared position. read_json starts document, which
 * reads a single value between optional white space; value picks a branch by the first byte, and
 * array and object call it again one level deeper. Each step moves the position past what it
 * accepted and returns false at the first breach of the grammar, which ends the whole read with no
 * result. Nested values go through the same checks as kept ones.
 */
#include "base/json_reader.hpp"

#include "base/utf8.hpp"

namespace zantrel {

namespace {

class JsonReader {
public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    std::optional<JsonNode> document() {
        JsonNode v;
        skip_space();
        if (!value(v, 0)) return std::nullopt;
        skip_space();
        // Anything left after the value refuses the text, so "true false" gives nothing rather
        // than true.
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    // Bounds the recursion of value through array and object, so that deeply nested text can't
    // exhaust the stack. The outermost value has depth 0; one at depth 257 is refused.
    static constexpr int MAX_DEPTH = 256;

    void skip_space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    bool literal(std::string_view word) {
        // Near the end substr returns a shorter piece, which can't equal the word, so no length
        // check is needed.
        if (s_.substr(i_, word.size()) != word) return false;
        i_ += word.size();
        return true;
    }
    bool digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
        return i_ > start;
    }

    bool value(JsonNode& v, int depth) {
        if (depth > MAX_DEPTH || i_ >= s_.size()) return false;
        switch (s_[i_]) {
            case '{':
                return object(v, depth);
            case '[':
                // Arrays, like numbers and null, leave the kind at OTHER: their grammar is checked
                // but their content isn't passed on.
                return array(depth);
            case '"':
                v.kind = JsonNode::STRING;
                return string(v.text);
            case 't':
                // Set before the word is checked; a misspelt word fails the whole read, so the
                // early flag never gets out.
                v.kind = JsonNode::BOOLEAN, v.flag = true;
                return literal("true");
            case 'f':
                v.kind = JsonNode::BOOLEAN, v.flag = false;
                return literal("false");
            case 'n':
                return literal("null");
            default:
                return number();
        }
    }

    bool number() {
        eat('-');
        // After a leading 0 no further digit is taken: in "01" the 1 stays unread, and the caller
        // fails on it because it expects a comma, a closing bracket or the end.
        if (!eat('0') && !digits()) return false;
        if (eat('.') && !digits()) return false;
        if (eat('e') || eat('E')) {
            if (!eat('+')) eat('-');
            if (!digits()) return false;
        }
        return true;
    }

    bool hex4(char32_t& out) {
        // The position never passes the end, so this subtraction can't wrap around.
        if (s_.size() - i_ < 4) return false;
        out = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
            if (d < 0) return false;
            out = (out << 4) | static_cast<char32_t>(d);
        }
        return true;
    }

    // Must be called with the position on the opening quotation mark. Decoded text is appended to
    // `out` as it is read, so after a failure `out` may hold part of it.
    bool string(std::string& out) {
        ++i_;  // the opening quotation mark
        for (;;) {
            if (i_ >= s_.size()) return false;
            const char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            // The two strings match by position: "n" is at index 5 in FROM, and TO[5] is the line
            // feed. "u" is absent, so it falls through to the hexadecimal form.
            static constexpr std::string_view FROM = "\"\\/bfnrt", TO = "\"\\/\b\f\n\r\t";
            if (auto k = FROM.find(e); k != std::string_view::npos) {
                out += TO[k];
                continue;
            }
            char32_t cp = 0;
            if (e != 'u' || !hex4(cp)) return false;
            // A character outside the basic plane comes as a surrogate pair. The grammar also
            // lets a lone half through, which is no character: it reads as U+FFFD, as UTF-16
            // decoders do, so that one odd escape costs only the text it is in.
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                const std::size_t after_high = i_;
                char32_t low = 0;
                if (literal("\\u") && hex4(low) && low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    i_ = after_high;  // what follows is read on its own
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            append_utf8(out, cp);
        }
    }

    bool array(int depth) {
        ++i_;
        skip_space();
        if (eat(']')) return true;
        for (;;) {
            JsonNode ignored;
            skip_space();
            // The closing bracket is looked for only before the first element and after each one,
            // so in "[1,]" the bracket reaches value, which refuses it.
            if (!value(ignored, depth + 1)) return false;
            skip_space();
            if (eat(']')) return true;
            if (!eat(',')) return false;
        }
    }

    bool object(JsonNode& v, int depth) {
        ++i_;
        v.kind = JsonNode::OBJECT;
        skip_space();
        if (eat('}')) return true;
        for (;;) {
            skip_space();
            std::string name;
            if (i_ >= s_.size() || s_[i_] != '"' || !string(name)) return false;
            skip_space();
            if (!eat(':')) return false;
            skip_space();
            JsonNode member;
            if (!value(member, depth + 1)) return false;
            // Only the outermost object stores its members; a nested one reports its kind and
            // nothing more.
            if (depth == 0) {
                member.members.clear();
                v.members.insert_or_assign(std::move(name), std::move(member));
            }
            skip_space();
            if (eat('}')) return true;
            if (!eat(',')) return false;
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

std::optional<JsonNode> read_json(std::string_view text) {
    return JsonReader(text).document();
}

}  // namespace zantrel
