// A stand-in for the parts of Apple's AppKit that desktop/platform/paste_mac.mm uses, with
// the system's own declarations (see ../Foundation/Foundation.h).
#pragma once

#import <Foundation/Foundation.h>

@interface NSImage : NSObject
- (instancetype)initWithData:(NSData*)data;
@end

@interface NSPasteboard : NSObject
@property(class, readonly, strong) NSPasteboard* generalPasteboard;
- (NSInteger)clearContents;
- (BOOL)writeObjects:(NSArray<id>*)objects;
@end
