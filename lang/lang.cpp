/*
 * Holds the window's texts in Vietnamese and English and finds one by language and key. Both
 * tables are built once, while the program's static objects are initialised, and are only read
 * from then on. Two small helpers run during that building and put the application's name into the
 * sentences that mention it, so a finished text already contains the name but still has its
 * placeholders in braces. Lookups go through one function that tries the asked language, then
 * Vietnamese, then gives back the key, so a gap in a table shows up on screen and not as an error.
 */
#include "lang/lang.hpp"

namespace zantrel {

namespace {

// Joins two halves of a sentence with the name between them, one space on each side. "Photo not
// saved:" and "may not write to {folder}." give "Photo not saved: Zantrel may not write to
// {folder}." The halves are passed without spaces at the join, since one of their own would show
// as a double space. Word order differs between the languages, so each entry chooses its own split
// and the name can fall anywhere inside the sentence.
std::string around_app_name(std::string_view before, std::string_view after) {
    // Copies the first half into a string of its own, so the result doesn't depend on the views
    // once the function returns. Placeholders such as {name} are plain characters here and pass
    // through unchanged.
    std::string text(before);
    // Added whatever the first half holds: with an empty one the text would begin with a space,
    // which is why sentences that open with the name use app_name_first instead.
    text += ' ';
    // The name comes from the one constant in the header, so changing it there changes the
    // sentences of both languages together. It is a compile-time constant and therefore ready even
    // though this runs during static initialisation.
    text += APP_NAME;
    text += ' ';
    // The second half always follows a space, so it has to start with a word: one that started
    // with a comma would read "Zantrel ,". The sentence's closing full stop belongs to this half.
    text += after;
    return text;
}

// The application's name, one space, then `after`.
std::string app_name_first(std::string_view after) {
    // Starting from the name leaves no space in front of it. With "can't write to this folder.
    // Choose another one." the result is "Zantrel can't write to this folder. Choose another one."
    std::string text(APP_NAME);
    text += ' ';
    // Begins in lower case where the language asks for it, because it continues the sentence that
    // the name opened.
    text += after;
    return text;
}

}  // namespace

// A new text needs its key in both tables: one missing from "en" appears in Vietnamese in an
// English window, and one missing from "vi" appears to Vietnamese readers as the bare key.
// Placeholders must be spelled the same in both languages, as the caller fills them by that
// spelling. The order of entries is free, since a map sorts its keys, but a key written twice in
// one table silently loses one of its texts. The calls to the helpers make this a run-time
// initialisation, so the initialiser of a static object in another source file must not count on
// finding it filled.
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
         // Why a photo wasn't pasted ({tool}: the program, {package}: what to install).
         {"not_pasted_own_window",
          around_app_name("Đã lưu {name} · chưa dán vì cửa sổ",
                          "đang ở trước. Hãy bấm vào cửa sổ cần dán trước khi chụp ảnh tiếp.")},
         {"not_pasted_tool_missing",
          "Đã lưu {name} · chưa dán: máy chưa cài {tool}. Hãy cài gói {package} rồi gửi lại ảnh."},
         {"not_pasted_part_missing", "Đã lưu {name} · chưa dán: không chạy được {tool}."},
         {"not_pasted_tool_failed",
          "Đã lưu {name} · chưa dán: {tool} bị lỗi. Hãy kiểm tra gói {package} trong phiên làm "
          "việc này, hoặc mở thư mục để dùng ảnh."},
         {"not_pasted_part_failed",
          "Đã lưu {name} · chưa dán: {tool} bị lỗi, mở thư mục để dùng ảnh."},
         {"not_pasted_failed", "Đã lưu {name} · chưa dán do lỗi khi dán, mở thư mục để dùng ảnh."},
         {"not_pasted_refused",
          around_app_name("Đã lưu {name} và chép vào bộ nhớ tạm · chưa dán: máy tính không cho",
                          "nhấn Ctrl+V. Hãy cho phép khi được hỏi, hoặc tự dán.")},
         {"not_pasted_unreadable",
          "Đã lưu {name} · chưa dán: không đọc được ảnh để chép, mở thư mục để dùng ảnh."},
         // Why a photo couldn't be stored, and the folder's own check ({folder}: the folder).
         {"save_no_permission",
          around_app_name("Không lưu được ảnh:",
                          "không có quyền ghi vào {folder}. Hãy chọn thư mục khác hoặc cho "
                          "phép ghi vào đó.")},
         {"save_not_folder",
          "Không lưu được ảnh: {folder} không phải là thư mục (có một tệp ở chỗ đó). Hãy chọn "
          "thư mục khác."},
         {"save_disk_full",
          "Không lưu được ảnh: ổ đĩa chứa {folder} đã đầy. Hãy giải phóng dung lượng hoặc chọn "
          "thư mục khác."},
         {"save_cannot_create",
          "Không lưu được ảnh: không tạo được thư mục {folder}. Hãy chọn thư mục khác."},
         {"save_failed", "Không lưu được ảnh vào {folder}. Hãy kiểm tra thư mục rồi gửi lại ảnh."},
         {"folder_no_permission",
          app_name_first("không ghi được vào thư mục này. Hãy chọn thư mục khác.")},
         {"folder_not_folder", "Đây là một tệp, không phải thư mục. Hãy chọn một thư mục."},
         {"folder_cannot_create",
          "Thư mục này chưa có và không tạo được ở đây. Hãy chọn thư mục khác."},
         // The server that couldn't start, the folder that couldn't be opened, the boxes.
         {"not_receiving",
          "Chưa nhận ảnh: port {port} đang bị chương trình khác dùng. Hãy đóng chương trình đó "
          "rồi bấm Thử lại."},
         {"retry_server", "Thử lại"},
         {"error_open", "Không mở được thư mục ảnh"},
         {"open_not_folder",
          "{folder} là một tệp, không phải thư mục. Hãy chọn một thư mục rồi thử lại."},
         {"open_cannot_create",
          "Không tạo được thư mục {folder}. Hãy chọn thư mục khác rồi thử lại."},
         {"open_no_file_manager",
          "Không mở được trình quản lý tệp để hiện {folder}. Hãy tự mở thư mục, hoặc cài một "
          "trình quản lý tệp."},
         {"autostart_failed",
          "Không đổi được việc tự chạy khi đăng nhập. Hãy kiểm tra thư mục cài đặt của bạn có "
          "ghi được không rồi thử lại."},
         {"shortcut_failed",
          "Không đổi được lối tắt trên Desktop. Hãy kiểm tra thư mục Desktop có tồn tại và ghi "
          "được không rồi thử lại."},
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
         {"not_pasted_own_window",
          around_app_name("Saved {name} · not pasted:",
                          "was the window in front. Click the window to paste into before the "
                          "next photo.")},
         {"not_pasted_tool_missing",
          "Saved {name} · not pasted: {tool} isn't installed. Install the package {package}, "
          "then send the photo again."},
         {"not_pasted_part_missing", "Saved {name} · not pasted: {tool} could not be started."},
         {"not_pasted_tool_failed",
          "Saved {name} · not pasted: {tool} failed. Check the package {package} in this "
          "session, or open the folder to use the photo."},
         {"not_pasted_part_failed",
          "Saved {name} · not pasted: {tool} failed, open the folder to use it."},
         {"not_pasted_failed",
          "Saved {name} · not pasted: pasting failed, open the folder to use it."},
         {"not_pasted_refused",
          around_app_name("Saved {name} and copied · not pasted: the desktop didn't let",
                          "press Ctrl+V. Allow it when asked, or paste it yourself.")},
         {"not_pasted_unreadable",
          "Saved {name} · not pasted: the photo couldn't be read for the clipboard, open the "
          "folder to use it."},
         {"save_no_permission",
          around_app_name("Photo not saved:",
                          "may not write to {folder}. Choose another folder, or allow writing "
                          "there.")},
         {"save_not_folder",
          "Photo not saved: {folder} isn't a folder (a file is in its place). Choose another "
          "folder."},
         {"save_disk_full",
          "Photo not saved: the disk that holds {folder} is full. Free some space or choose "
          "another folder."},
         {"save_cannot_create",
          "Photo not saved: the folder {folder} can't be created. Choose another folder."},
         {"save_failed",
          "Photo not saved in {folder}. Check the folder, then send the photo again."},
         {"folder_no_permission",
          app_name_first("can't write to this folder. Choose another one.")},
         {"folder_not_folder", "This is a file, not a folder. Choose a folder."},
         {"folder_cannot_create",
          "This folder doesn't exist and can't be made here. Choose another one."},
         {"not_receiving",
          "Not receiving photos: another program uses port {port}. Close it, then press Try "
          "again."},
         {"retry_server", "Try again"},
         {"error_open", "Could not open the photo folder"},
         {"open_not_folder", "{folder} is a file, not a folder. Choose a folder, then try again."},
         {"open_cannot_create",
          "The folder {folder} can't be created. Choose another folder, then try again."},
         {"open_no_file_manager",
          "No file manager could be started to show {folder}. Open the folder yourself, or "
          "install a file manager."},
         {"autostart_failed",
          "Start at sign-in couldn't be changed. Check that your settings folder can be written, "
          "then try again."},
         {"shortcut_failed",
          "The Desktop shortcut couldn't be changed. Check that the Desktop folder exists and can "
          "be written, then try again."},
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

// Returns a copy, so the caller can fill in the placeholders without touching the catalogue, which
// stays constant and needs no lock for lookups from several threads. Codes are compared exactly:
// "en" finds the English table, while "EN" or "en-US" counts as unknown, so asking either of them
// for "yes" gives "Có".
std::string tr(std::string_view lang, std::string_view key) {
    // Looked up first because both fallbacks below rest on it. The result isn't compared with
    // end(), so the catalogue must always hold a table under exactly "vi"; renaming or removing
    // that entry would make the uses of it below undefined. The maps compare with std::less<>,
    // which lets a view be searched for without first building a std::string.
    const auto vi = STRINGS.find(std::string_view("vi"));
    auto table = STRINGS.find(lang);
    // After this line `table` points at a real entry whatever code was passed, an empty one
    // included, so it can be dereferenced without another check.
    if (table == STRINGS.end()) table = vi;
    // Only a missing key leads on to the fallback: an entry that is present but empty is returned
    // as the empty text it is.
    if (auto text = table->second.find(key); text != table->second.end()) return text->second;
    // Matters when the chosen table is another language's. When it is already the Vietnamese one,
    // this repeats a search that has just failed and falls through to the key.
    if (auto text = vi->second.find(key); text != vi->second.end()) return text->second;
    // A misspelt key such as "tray_shw" comes back as "tray_shw", so the caller still has
    // something to show and the mistake can be seen in the window. The view is turned into a
    // string explicitly, as std::string has no implicit conversion from one.
    return std::string(key);
}

}  // namespace zantrel
