// Request heads, targets and the upload's header fields, parsed without sockets.
#include <gtest/gtest.h>

#include <string>

#include "receiver/http_request.hpp"
#include "receiver/photo_request.hpp"

namespace zantrel {
namespace {

// The head starts with an empty line, which is skipped, and its target is in absolute form:
// scheme, host and the #top fragment are dropped, leaving /upload and x=1.
TEST(RequestHead, HeaderNamesIgnoreCaseAndTheFirstOccurrenceCounts) {
    ParsedHead p = parse_request_head(
        "\r\nPOST http://phone.local:8765/upload?x=1#top HTTP/1.1\r\n"
        "x-pair-token: first\r\nX-PAIR-TOKEN: second\r\nEmpty:\r\n"
        "Content-Length: \t 12 \r\n\r\n");
    // Status 0 means the head was accepted; any other value is the HTTP status to refuse it with.
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.request.method, "POST");
    EXPECT_EQ(p.request.version, "HTTP/1.1");
    EXPECT_EQ(p.request.path, "/upload");
    EXPECT_EQ(p.request.query, "x=1");
    EXPECT_EQ(p.request.header("X-Pair-Token"), "first");
    EXPECT_EQ(p.request.header("content-length"), "12");
    // header() gives an empty string both for an empty header and for an absent one, so only
    // has_header() can tell them apart.
    EXPECT_TRUE(p.request.has_header("empty"));
    EXPECT_EQ(p.request.header("Missing"), "");
    EXPECT_FALSE(p.request.has_header("Missing"));
}

TEST(RequestHead, RefusalsCarryTheirStatus) {
    // The path alone fills the limit, so the method and version around it push the line over.
    const std::string long_target(MAX_REQUEST_LINE_BYTES, 'a');
    std::string many_headers = "GET / HTTP/1.0\r\n";
    // The <= adds one header more than MAX_HEADER_COUNT.
    for (std::size_t i = 0; i <= MAX_HEADER_COUNT; ++i) many_headers += "A: b\r\n";
    const struct {
        std::string head;
        // A well-formed version other than 1.x gives 505, while HTTP/1.10 counts as malformed and
        // gives 400 because of its two-digit minor number. Folded header lines and control
        // characters in values are refused, not repaired.
        int status;
    } cases[] = {
        {"GET / HTTP/1.0\nHost: x\n\n", 0},  // bare LF line ends are tolerated
        {"GET /" + long_target + " HTTP/1.0\r\n\r\n", 414},
        {many_headers + "\r\n", 431},
        {"GET / HTTP/1.0\r\nA: " + std::string(MAX_HEADER_LINE_BYTES, 'v') + "\r\n\r\n", 431},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / HTTP/0.9\r\n\r\n", 505},
        {"GET / FTP/1.0\r\n\r\n", 400},
        {"GET / HTTP/1.10\r\n\r\n", 400},
        {"GET /\r\n\r\n", 400},
        {"GET  / HTTP/1.0\r\n\r\n", 400},
        {"G(T / HTTP/1.0\r\n\r\n", 400},
        {"GET / HTTP/1.0\r\nNo colon\r\n\r\n", 400},
        {"GET / HTTP/1.0\r\nBad Name: x\r\n\r\n", 400},
        {"GET / HTTP/1.0\r\nA: b\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.0\r\nA: b\x01\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_request_head(c.head).status, c.status) << c.head.substr(0, 60);
    }
}

TEST(RequestHead, EndIsFoundOnlyAfterAnEmptyLineThatFollowsTheRequestLine) {
    EXPECT_EQ(find_head_end("GET / HTTP/1.0\r\nA: b\r\n"), std::string::npos);
    EXPECT_EQ(find_head_end("\r\n\r\n"), std::string::npos);
    // The result is the offset just past the empty line, where the body starts: 2 for the leading
    // line end, 14 for the request line, 2 for its own line end and 2 for the empty line make 20.
    EXPECT_EQ(find_head_end("\r\nGET / HTTP/1.0\r\n\r\nBODY"), 20u);
    EXPECT_EQ(find_head_end("GET / HTTP/1.0\n\nBODY"), 16u);
}

// Paths are not percent-decoded and keep a trailing slash, so /app%2Ejs and /upload/ stay
// different from /app.js and /upload. The fragment is cut before the query is looked for, which is
// why /#frag?x has no query. An absolute target without a path gives an empty path, not "/".
TEST(RequestTarget, OnlyThePathSelectsTheRoute) {
    const struct {
        const char* target;
        const char* path;
        const char* query;
    } cases[] = {
        {"/upload?x=1", "/upload", "x=1"},
        {"/upload/", "/upload/", ""},
        {"/app%2Ejs", "/app%2Ejs", ""},
        {"http://192.168.1.5:8765/?token=abc", "/", "token=abc"},
        {"HTTP://host", "", ""},
        {"//host/style.css?v", "/style.css", "v"},
        {"/a:b/c", "/a:b/c", ""},
        {"/#frag?x", "/", ""},
        {"*", "*", ""},
    };
    for (const auto& c : cases) {
        TargetParts parts = split_target(c.target);
        EXPECT_EQ(parts.path, c.path) << c.target;
        EXPECT_EQ(parts.query, c.query) << c.target;
    }
}

TEST(UploadFields, TokenMatchesOnlyTheExactAsciiText) {
    const std::string token = "Ab-_0123456789abcdefghijklmnopqr";
    EXPECT_TRUE(token_matches(token, token));
    EXPECT_FALSE(token_matches("", token));
    // An empty token matches nothing, not even an empty expected one.
    EXPECT_FALSE(token_matches("", ""));
    EXPECT_FALSE(token_matches(token.substr(0, 31), token));
    EXPECT_FALSE(token_matches(token + "x", token));
    EXPECT_FALSE(token_matches("Bb-_0123456789abcdefghijklmnopqr", token));
    EXPECT_FALSE(token_matches("x", ""));
    // The same text with a byte outside ASCII never matches, not even itself.
    const std::string accented = "\xC3\xA9t\xC3\xA9";
    EXPECT_FALSE(token_matches(accented, accented));
}

// Pairs are split first and decoded afterwards, names included, so t%6Fken counts as token. A plus
// becomes a space before the percent escapes are resolved: a%2Bb+c gives "a+b c". Invalid escapes
// stay as they are, and no match gives an empty string.
TEST(UploadFields, QueryValueIsTheFirstNonEmptyPairOfThatName) {
    const struct {
        const char* query;
        const char* value;
    } cases[] = {
        {"token=abc", "abc"},
        {"token=&token=abc", "abc"},
        {"token&token=abc", "abc"},
        {"token=abc&token=def", "abc"},
        {"x=1&token=a%2Bb+c", "a+b c"},
        {"t%6Fken=abc", "abc"},
        {"token=%C3%A9", "\xC3\xA9"},
        {"token=%zz", "%zz"},
        {"token=abc%", "abc%"},
        {"tokens=abc", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(query_value(c.query, "token"), c.value) << c.query;
}

// Blanks around the number and one sign are accepted; anything else that isn't a digit makes the
// whole text 0, so a caller can't tell a malformed length from a real zero. Negative values come
// through unchanged, and a number too large for 64 bits stops at INT64_MAX instead of wrapping.
TEST(UploadFields, ContentLengthIsAWholeDecimalNumberOrZero) {
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"12", 12},
        {" +12 ", 12},
        {"\t-5\n", -5},
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"12abc", 0},
        {"1 2", 0},
        {"+", 0},
        {"--1", 0},
        {"0x10", 0},
        {"1_000", 0},
        {"1.0", 0},
        {"26214401", 26'214'401},
        {"99999999999999999999999", INT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.text), c.value) << c.text;
}

TEST(UploadFields, JsonKeepsOrderSeparatorsAndUtf8) {
    EXPECT_EQ(
        json_text({{"saved", true}, {"filename", std::string("IMG_1.jpg")}, {"pasted", false}}),
        R"({"saved": true, "filename": "IMG_1.jpg", "pasted": false})");
    EXPECT_EQ(json_text({{"error", std::string("Ảnh truyền chưa đủ")}}),
              "{\"error\": \"Ảnh truyền chưa đủ\"}");
    EXPECT_EQ(json_text({{"a\"", std::string("\\\n\x01")}}), R"({"a\"": "\\\n\u0001"})");
    EXPECT_EQ(json_text({}), "{}");
}

}  // namespace
}  // namespace zantrel
