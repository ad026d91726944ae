// The clipboard's PNG writer when the system can't start another thread: the write fails
// with an exception its caller counts as "not pasted", and the process goes on. The test
// program stands in for the system's pthread_create, so that the failure comes exactly
// where a process out of threads meets it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "imaging/png_writer.hpp"

namespace {

// Threads that may still start before the next one fails; negative: no failures.
std::atomic<int> starts_left{-1};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    int left = starts_left.load();
    while (left > 0 && !starts_left.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return EAGAIN;
    return real(thread, attr, start, arg);
}

namespace zantrel {
namespace {

TEST(PngWriterThreadsTest, AWorkerThatCantStartFailsTheWriteNotTheProcess) {
    // Several bands of about 1 MiB, so that several workers are asked for.
    QImage image(1200, 1200, QImage::Format_RGB32);
    image.fill(qRgb(10, 120, 200));
    PngOptions options;
    options.threads = 4;
    for (int started : {0, 1, 2}) {
        starts_left = started;
        EXPECT_THROW(png_rgb(image, {}, options), std::system_error) << started;
        starts_left = -1;
    }
    // Nothing was left behind that stops the next write.
    EXPECT_FALSE(png_rgb(image, {}, options).empty());
}

}  // namespace
}  // namespace zantrel
