#include "desktop/heif_preload.hpp"

#include <filesystem>

#include "receiver/image_check/image_check.hpp"
#include "receiver/photo_store.hpp"

namespace zantrel {

namespace {

HeifPreload* running = nullptr;

}  // namespace

HeifPreload::HeifPreload() {
    // The folder is found and handed to Qt here, on the UI thread, before the window loads
    // its style and image plugins; the worker only loads. Qt re-reads its plugin lists when a
    // folder is added, which must not happen on the worker while the UI thread walks a list.
    const std::filesystem::path root = default_plugin_root();
    add_plugin_root(root);
    thread_.reset(QThread::create([root] { init_receiver(root); }));
    thread_->start();
    running = this;
}

HeifPreload::~HeifPreload() {
    finish_heif_preload();
}

void finish_heif_preload() {
    if (running == nullptr) return;
    if (running->thread_) running->thread_->wait();
    running->thread_.reset();
    running = nullptr;
}

}  // namespace zantrel
