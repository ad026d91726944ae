#include "lang/lang.hpp"

namespace zantrel {

namespace {

std::string around_app_name(std::string_view before, std::string_view after) {
    std::string text(before);
    text += ' ';
    text += APP_NAME;
    text += ' ';
    text += after;
    return text;
}

}  // namespace

const Catalogue STRINGS{
    {"vi",
     {
         {"subtitle", "Quét mã bằng Camera iPhone · mở Safari · chụp."},
         {"language", "Ngôn ngữ"},
         {"folder_label", "Thư mục lưu ảnh"},
         {"choose", "Chọn…"},
         {"open", "Mở"},
         {"paste", "Tự dán vào cửa sổ đang dùng (Ctrl+V)"},
         {"autostart", "Mở app này khi bật máy"},
         {"shortcut", "Tạo lối tắt trên Desktop"},
         {"ip_label", "IP của PC trên Wi-Fi (đổi nếu QR không mở được)"},
         {"ip_invalid", "Nhập địa chỉ IPv4 của PC để tạo mã QR."},
         {"no_network",
          "Máy tính chưa có mạng: hãy kết nối máy tính này vào Wi-Fi mà iPhone đang dùng."},
         {"firewall_hint",
          around_app_name("iPhone không mở được trang? PC và iPhone phải cùng Wi-Fi, không dùng "
                          "Wi-Fi khách, và tường lửa phải cho phép",
                          "trên mạng riêng.")},
         {"starting", "Đang khởi động…"},
         {"waiting", "Đang chờ ảnh. Giữ ứng dụng này mở trên PC."},
         {"port_busy", "Chưa chạy: hãy đóng ứng dụng khác dùng port {port} rồi mở lại."},
         {"error_server", "Không mở được server"},
         {"port_busy_detail", "Port {port} có thể đang được dùng:\n{detail}"},
         {"saved_paste", "Đã lưu {name} · đã gửi lệnh dán."},
         {"saved_plain", "Đã lưu {name} · chưa dán, mở thư mục để dùng ảnh."},
         {"pick_folder", "Chọn thư mục lưu ảnh"},
         {"reset_title", "Đổi mã ghép nối"},
         {"reset_body", "Liên kết cũ trên iPhone sẽ ngừng hoạt động. Tiếp tục?"},
         {"reset_button", "Đổi mã ghép nối"},
         {"error_autostart", "Không bật được tự chạy"},
         {"error_shortcut", "Không tạo được lối tắt"},
         {"tray_show", "Mở cửa sổ"},
         {"tray_folder", "Mở thư mục lưu ảnh"},
         {"tray_quit", "Thoát"},
         {"hidden_hint", "Đang chạy nền trên tray — nhấp đúp biểu tượng để mở lại."},
         {"page_opened", "Điện thoại đã mở trang ({address})"},
         {"address_list", "Chọn một địa chỉ khác của PC này"},
         {"address_none", "Không tìm thấy địa chỉ IPv4 nào"},
         {"recent_tip",
          "Nhấp hoặc Enter để chép lại, nhấp đúp hoặc Ctrl+Enter để mở, kéo để thả vào ứng dụng "
          "khác."},
         {"yes", "Có"},
         {"no", "Không"},
         {"cancel", "Hủy"},
         {"chooser_look_in", "Tìm trong:"},
         {"chooser_folder", "Thư mục:"},
         {"chooser_type", "Loại tệp:"},
         {"chooser_accept", "Chọn"},
         {"qr_name", "Mã QR ghép nối"},
         {"recent_name", "Ảnh vừa nhận"},
         {"copy_photo", "Chép ảnh"},
         {"open_photo", "Mở ảnh"},
         {"copied", "Đã chép"},
         {"public_network",
          "Windows coi mạng này là mạng công cộng (Public) nên chặn iPhone. Hãy chuyển sang mạng "
          "riêng: Cài đặt → Mạng & Internet → mạng Wi-Fi này → Loại hồ sơ mạng → Riêng tư "
          "(Private)."},
     }},
    {"en",
     {
         {"subtitle", "Scan the code with your iPhone camera · open in Safari · shoot."},
         {"language", "Language"},
         {"folder_label", "Photo folder"},
         {"choose", "Choose…"},
         {"open", "Open"},
         {"paste", "Paste into the active window (Ctrl+V)"},
         {"autostart", "Start this app when I sign in"},
         {"shortcut", "Create a Desktop shortcut"},
         {"ip_label", "This PC's Wi-Fi address (change it if the QR won't open)"},
         {"ip_invalid", "Enter this PC's IPv4 address to build the QR code."},
         {"no_network",
          "This computer has no network: connect this computer to the Wi-Fi your iPhone "
          "is on."},
         {"firewall_hint",
          around_app_name("iPhone cannot open the page? PC and iPhone must share one Wi-Fi, guest "
                          "networks block devices, and the firewall must allow",
                          "on private networks.")},
         {"starting", "Starting…"},
         {"waiting", "Waiting for photos. Keep this app open on your PC."},
         {"port_busy", "Not running: close whatever uses port {port}, then open it again."},
         {"error_server", "Could not start the server"},
         {"port_busy_detail", "Port {port} may already be in use:\n{detail}"},
         {"saved_paste", "Saved {name} · paste command sent."},
         {"saved_plain", "Saved {name} · not pasted, open the folder to use it."},
         {"pick_folder", "Choose the photo folder"},
         {"reset_title", "Rotate pairing code"},
         {"reset_body", "The old link on your iPhone will stop working. Continue?"},
         {"reset_button", "Rotate pairing code"},
         {"error_autostart", "Could not enable start with Windows"},
         {"error_shortcut", "Could not create the shortcut"},
         {"tray_show", "Open window"},
         {"tray_folder", "Open photo folder"},
         {"tray_quit", "Quit"},
         {"hidden_hint", "Running in the tray — double-click the icon to reopen."},
         {"page_opened", "Phone opened the page ({address})"},
         {"address_list", "Pick another address of this PC"},
         {"address_none", "No IPv4 address found"},
         {"recent_tip",
          "Click or press Enter to copy it again, double-click or Ctrl+Enter to open it, drag to "
          "drop it elsewhere."},
         {"yes", "Yes"},
         {"no", "No"},
         {"cancel", "Cancel"},
         {"chooser_look_in", "Look in:"},
         {"chooser_folder", "Folder:"},
         {"chooser_type", "Files of type:"},
         {"chooser_accept", "Choose"},
         {"qr_name", "Pairing QR code"},
         {"recent_name", "Recent photos"},
         {"copy_photo", "Copy photo"},
         {"open_photo", "Open photo"},
         {"copied", "Copied"},
         {"public_network",
          "Windows treats this network as public and blocks the iPhone. Make it private: Settings "
          "→ Network & Internet → this Wi-Fi → Network profile type → Private."},
     }},
};

std::string tr(std::string_view lang, std::string_view key) {
    const auto vi = STRINGS.find(std::string_view("vi"));
    auto table = STRINGS.find(lang);
    if (table == STRINGS.end()) table = vi;
    if (auto text = table->second.find(key); text != table->second.end()) return text->second;
    if (auto text = vi->second.find(key); text != vi->second.end()) return text->second;
    return std::string(key);
}

}  // namespace zantrel
