#include "desktop/heif_preload.hpp"

#include "receiver/photo_store.hpp"

namespace zantrel {

namespace {

HeifPreload* running = nullptr;

}  // namespace

HeifPreload::HeifPreload() : thread_([] { init_receiver(); }) {
    running = this;
}

HeifPreload::~HeifPreload() {
    finish_heif_preload();
}

void finish_heif_preload() {
    if (running == nullptr) return;
    if (running->thread_.joinable()) running->thread_.join();
    running = nullptr;
}

}  // namespace zantrel
