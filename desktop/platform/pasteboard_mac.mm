// The AppKit general pasteboard behind the macOS paste steps. The platform library links
// AppKit, so its classes are always there and are used directly.
#import <AppKit/AppKit.h>

#include <string>

#include "desktop/platform/paste_mac.hpp"

namespace zantrel {

namespace {

class SystemPasteboard final : public MacPasteboard {
public:
    // Linked, so always there; the steps ask because their stand-ins in tests may not be.
    bool available() override { return true; }

    void clear_contents() override {
        @autoreleasepool {
            [general() clearContents];
        }
    }

    bool write_png_image(std::string png) override {
        @autoreleasepool {
            // The data object takes the PNG's buffer over without copying it and frees it
            // when the last user of the data lets go, however long the pasteboard keeps it.
            auto* owned = new std::string(std::move(png));
            NSData* data = [[[NSData alloc] initWithBytesNoCopy:owned->data()
                                                         length:owned->size()
                                                    deallocator:^(void*, NSUInteger) {
                                                      delete owned;
                                                    }] autorelease];
            NSImage* image = [[NSImage alloc] initWithData:data];
            if (image == nil) return false;
            BOOL written = [general() writeObjects:@[ image ]];
            [image release];
            if (!written) [general() clearContents];
            return written == YES;
        }
    }

private:
    static NSPasteboard* general() { return [NSPasteboard generalPasteboard]; }
};

}  // namespace

MacPasteboard& system_mac_pasteboard() {
    static SystemPasteboard pasteboard;
    return pasteboard;
}

}  // namespace zantrel
