// Uploads: the order of refusals, the body's limits, storage and the JSON replies.
#include <QBuffer>
#include <QImage>
#include <future>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "receiver/photo_store.hpp"
#include "test_photo_server_fixture.hpp"

namespace zantrel::test {
namespace {

using namespace std::chrono_literals;

// The PNG is written in memory through the buffer into bytes. The copy into a string goes by
// length, so zero bytes inside the PNG survive.
std::string small_png() {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 30, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Each header passed in must end with its own CRLF, because the one added here is the blank line
// that closes the header block.
std::string upload(const std::string& headers, const std::string& body = "",
                   const std::string& target = "/upload") {
    return "POST " + target + " HTTP/1.1\r\nHost: pc:8765\r\n" + headers + "\r\n" + body;
}

// The length is a separate argument and not taken from a body, so a test can announce more or
// fewer bytes than it sends.
std::string with_token(const std::string& type, std::size_t length) {
    return "X-Pair-Token: " + TOKEN + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(length) + "\r\n";
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// These are whole replies, so a comparison also tells apart refusals that share the status 400.
const std::string NOT_PAIRED = error_json("403 Forbidden", "Chưa ghép nối với PC");
const std::string BAD_LENGTH = error_json("413 Content Too Large", "Ảnh trống hoặc vượt 25 MB");
const std::string BAD_DATA = error_json("400 Bad Request", "Dữ liệu ảnh không hợp lệ");
const std::string SHORT_BODY = error_json("400 Bad Request", "Ảnh truyền chưa đủ");

// The name of the stored photo out of a 200 reply, after checking the reply's layout.
std::string stored_name(const std::string& got, bool pasted) {
    static const std::regex name_form("IMG_[0-9]{8}_[0-9]{6}_[0-9a-f]{12}\\.png");
    auto at = got.find("\"filename\": \"");
    if (at == std::string::npos) return "(no filename in " + got + ")";
    // The search text is 13 characters long. The name is 36: "IMG_" 4, date 8, underscore 1, time
    // 6, underscore 1, hex 12 and ".png" 4.
    std::string name = got.substr(at + 13, 36);
    EXPECT_TRUE(std::regex_match(name, name_form)) << name;
    std::string json = std::string("{\"saved\": true, \"filename\": \"") + name +
                       "\", \"pasted\": " + (pasted ? "true" : "false") + "}";
    EXPECT_EQ(got, json_reply("200 OK", json));
    return name;
}

TEST_F(PhotoServerTest, UploadIsStoredAsSentAndNamedInTheReply) {
    const std::string png = small_png();
    // Bytes beyond the announced length are not part of the photo.
    std::string name =
        stored_name(reply(upload(with_token("image/png", png.size()), png + "EXTRA")), false);
    EXPECT_EQ(read_file(dir / "photos" / name), png);
    // The callback must be given the full path of the stored file, while the reply holds just its
    // name.
    EXPECT_EQ(last_received(), dir / "photos" / name);
    EXPECT_EQ(received_calls, 1);

    paste = Paste::yes;
    name = stored_name(reply(upload(with_token("image/png", png.size()), png)), true);
    EXPECT_EQ(read_file(dir / "photos" / name), png);

    // A failing callback is a photo not pasted; the photo stays.
    paste = Paste::fail;
    // The declared type is JPEG here, yet stored_name() insists on ".png": the extension comes
    // from the data.
    name = stored_name(reply(upload(with_token("image/jpeg", png.size()), png)), false);
    EXPECT_EQ(read_file(dir / "photos" / name), png);
    // The failing call counts too, so each of the three uploads reached the callback once.
    EXPECT_EQ(received_calls, 3);
}

TEST_F(PhotoServerTest, RefusalsComeInOrderPathTokenLength) {
    // Exactly 12 bytes, matching the lengths announced below. Getting BAD_DATA for it proves that
    // path, token and length were all accepted, as the data is looked at after them.
    const std::string garbage = "not a photo!";
    const std::string token = "X-Pair-Token: " + TOKEN + "\r\n";
    // With a repeated header the first one counts, for the token as for the length. A query or an
    // absolute URL doesn't change the path, but a trailing slash or another case does. 26214401 is
    // one byte over 25 x 1024 x 1024, and a chunked body is refused because it announces no
    // length. "  +12 " still reads as 12.
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {upload(with_token("image/png", 12), garbage, "/upload/"), standard_error("404 Not Found")},
        {upload(with_token("image/png", 12), garbage, "/Upload"), standard_error("404 Not Found")},
        {upload("", "", "/upload/"), standard_error("404 Not Found")},
        {upload(with_token("image/png", 12), garbage, "/upload?x=1"), BAD_DATA},
        {upload(with_token("image/png", 12), garbage, "http://pc:8765/upload?token=" + TOKEN),
         BAD_DATA},
        // Token before length: a wrong token with a huge length is still 403.
        {upload("X-Pair-Token: wrong\r\nContent-Length: 104857600\r\n"), NOT_PAIRED},
        {upload("Content-Length: 12\r\n", garbage), NOT_PAIRED},
        {upload("X-Pair-Token:\r\nContent-Length: 12\r\n", garbage), NOT_PAIRED},
        {upload("X-Pair-Token: " + TOKEN.substr(0, 31) + "\r\nContent-Length: 12\r\n", garbage),
         NOT_PAIRED},
        {upload("x-pair-token: " + TOKEN + "\r\ncontent-type: image/png\r\ncontent-length: 12\r\n",
                garbage),
         BAD_DATA},
        {upload(token + "X-Pair-Token: wrong\r\nContent-Type: image/png\r\nContent-Length: 12\r\n",
                garbage),
         BAD_DATA},
        {upload("X-Pair-Token: wrong\r\n" + token + "Content-Length: 12\r\n", garbage), NOT_PAIRED},
        {upload(token + "Content-Length: 0\r\n"), BAD_LENGTH},
        {upload(token + "Content-Length: -5\r\n"), BAD_LENGTH},
        {upload(token + "Content-Length: abc\r\n", garbage), BAD_LENGTH},
        {upload(token, garbage), BAD_LENGTH},
        {upload(token + "Content-Length: 26214401\r\n"), BAD_LENGTH},
        {upload(token + "Transfer-Encoding: chunked\r\n", "c\r\nnot a photo!\r\n0\r\n\r\n"),
         BAD_LENGTH},
        {upload(token +
                    "Content-Length: 12\r\nContent-Length: 99999999\r\nContent-Type: image/png\r\n",
                garbage),
         BAD_DATA},
        {upload(token + "Content-Type: image/png\r\nContent-Length:  +12 \r\n", garbage), BAD_DATA},
        {upload(token + "Content-Length: 12\r\n", garbage),
         error_json("400 Bad Request", "Ảnh không hợp lệ hoặc vượt 25 MB")},
    };
    for (const auto& c : cases) EXPECT_EQ(reply(c.request), c.reply) << c.request;
    EXPECT_EQ(received_calls, 0);
    // A refused upload may or may not have made the folder, but it must not leave a file in it.
    EXPECT_FALSE(std::filesystem::exists(dir / "photos") &&
                 !std::filesystem::is_empty(dir / "photos"));
}

TEST_F(PhotoServerTest, ShortBodyThatEndsIsRefusedAndASilentOneIsDropped) {
    // MAX_PHOTO_BYTES itself is an allowed length, so the answer must be about the short body and
    // not about the size.
    for (std::size_t announced : {std::size_t{1000}, MAX_PHOTO_BYTES}) {
        LoopbackClient client(server->port());
        client.send(upload(with_token("image/png", announced), std::string(500, 'x')));
        // Only the sending side is closed: the server sees the body end after 500 bytes, while the
        // client can still read the reply.
        client.shutdown_send();
        EXPECT_EQ(mask_date(client.read_all().bytes), SHORT_BODY) << announced;
    }

    // Must be set before the silent client connects and stalls, so that the test waits 300 ms for
    // the drop.
    server->set_body_timeout(300ms);
    LoopbackClient silent(server->port());
    silent.send(upload(with_token("image/png", 1000), std::string(500, 'x')));
    // 20 s is far above the server's 300 ms, so a closed connection is the server's doing. It
    // closes without sending any reply.
    auto got = silent.read_all(20s);
    EXPECT_TRUE(got.closed);
    EXPECT_EQ(got.bytes, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "photos"));
}

TEST_F(PhotoServerTest, StorageFailuresMapToTheirReplies) {
    const std::string png = small_png();
    // The bytes are a valid PNG; the declared type alone causes the refusal.
    EXPECT_EQ(reply(upload(with_token("application/octet-stream", png.size()), png)),
              error_json("400 Bad Request", "Ảnh không hợp lệ hoặc vượt 25 MB"));

    // A regular file stands where the folder should be, so the photo passes every check and fails
    // only when it is stored.
    write_text(dir / "a-file", "x");
    server->set_folder(dir / "a-file");
    EXPECT_EQ(server->folder(), dir / "a-file");
    EXPECT_EQ(reply(upload(with_token("image/png", png.size()), png)),
              error_json("500 Internal Server Error", "PC không ghi được ảnh vào thư mục"));

    // The next upload goes to the new folder at once.
    server->set_folder(dir / "elsewhere" / "deeper");
    // Neither "elsewhere" nor "deeper" exists yet; the upload itself has to create both.
    std::string name = stored_name(reply(upload(with_token("image/png", png.size()), png)), false);
    EXPECT_EQ(read_file(dir / "elsewhere" / "deeper" / name), png);
    // The two refused uploads must not have reached the callback.
    EXPECT_EQ(received_calls, 1);
}

TEST_F(PhotoServerTest, OldTokenCantUploadAfterItWasReplaced) {
    const std::string png = small_png();
    // The running server has to take the new token without a restart: with_token() still sends the
    // old one and gets 403, the same photo with the new one gets 200.
    server->set_token("rotated");
    EXPECT_EQ(reply(upload(with_token("image/png", png.size()), png)), NOT_PAIRED);
    EXPECT_EQ(reply(upload("X-Pair-Token: rotated\r\nContent-Type: image/png\r\nContent-Length: " +
                               std::to_string(png.size()) + "\r\n",
                           png))
                  .substr(0, 15),
              "HTTP/1.0 200 OK");
}

TEST_F(PhotoServerTest, UploadsAtTheSameTimeAreAllStored) {
    const std::string png = small_png();
    std::vector<std::future<std::string>> replies;
    for (int i = 0; i < 8; ++i) {
        // launch::async gives each upload its own thread. The lambda borrows png, which is
        // declared before the futures and so outlives them, as the futures from async wait for
        // their threads when destroyed.
        replies.push_back(std::async(std::launch::async, [&] {
            return reply(upload(with_token("image/png", png.size()), png));
        }));
    }
    std::set<std::string> names;
    for (auto& r : replies) names.insert(stored_name(r.get(), false));
    // All eight photos have the same bytes and mostly the same second, so only the random part
    // keeps the names apart. The set would merge equal names and come out smaller than 8.
    EXPECT_EQ(names.size(), 8u);
    for (const auto& name : names) EXPECT_EQ(read_file(dir / "photos" / name), png);
}

}  // namespace
}  // namespace zantrel::test
