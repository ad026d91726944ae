#pragma once

#include <QImage>
#include <string>
#include <string_view>

namespace zantrel {

// Side of the QR code image in the window, in pixels.
inline constexpr int QR_SIZE = 216;
// Quiet zone around the symbol, in modules, as the QR standard asks for.
inline constexpr int QR_BORDER = 4;

// "http://" + address + ":" + port + "/?token=" + token, with no escaping.
std::string pairing_link(std::string_view address, std::uint16_t port, std::string_view token);

// One QR Code symbol holding `text` exactly, black modules on white with its quiet zone,
// one pixel per module, scaled to QR_SIZE × QR_SIZE by nearest neighbour; a null image
// when the text is too long for any symbol.
QImage qr_code_image(const std::string& text);

}  // namespace zantrel
