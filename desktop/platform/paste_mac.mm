// The AppKit general pasteboard behind the macOS paste steps. The classes are looked up by
// name once AppKit is loaded, so a process where they can't be reached simply doesn't paste.
#import <AppKit/AppKit.h>

#include <dlfcn.h>

#include <string>

#include "desktop/platform/paste_steps.hpp"

namespace zantrel {

namespace {

constexpr const char* APPKIT_PATH = "/System/Library/Frameworks/AppKit.framework/AppKit";

class SystemPasteboard final : public MacPasteboard {
public:
    bool available() override {
        static const bool loaded = dlopen(APPKIT_PATH, RTLD_LAZY) != nullptr;
        return loaded && NSClassFromString(@"NSPasteboard") != nil &&
               NSClassFromString(@"NSImage") != nil;
    }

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
            NSImage* image = [[NSClassFromString(@"NSImage") alloc] initWithData:data];
            if (image == nil) return false;
            BOOL written = [general() writeObjects:@[ image ]];
            [image release];
            if (!written) [general() clearContents];
            return written == YES;
        }
    }

private:
    static NSPasteboard* general() {
        return [NSClassFromString(@"NSPasteboard") generalPasteboard];
    }
};

}  // namespace

MacPasteboard& system_mac_pasteboard() {
    static SystemPasteboard pasteboard;
    return pasteboard;
}

}  // namespace zantrel
