// A stand-in for the parts of Apple's Foundation that desktop/platform/paste_mac.mm uses,
// declared as the system declares them, so that its Objective-C++ is checked on Linux
// (tests/checks). Add here what the file starts to use.
#pragma once

typedef signed char BOOL;
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#define nil nullptr
typedef unsigned long NSUInteger;
typedef long NSInteger;

@interface NSObject
+ (instancetype)alloc;
- (oneway void)release;
- (instancetype)autorelease;
@end

@interface NSArray<ObjectType> : NSObject
+ (instancetype)arrayWithObjects:(const ObjectType[])objects count:(NSUInteger)count;
@end

@interface NSData : NSObject
- (instancetype)initWithBytesNoCopy:(void*)bytes
                             length:(NSUInteger)length
                        deallocator:(void (^)(void* bytes, NSUInteger length))deallocator;
@end
