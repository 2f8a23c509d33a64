// Shared-memory buffers: each surface keeps the ones it drew, and draws into one the
// compositor has let go of, so that a repaint never shows half drawn.
#include <sys/mman.h>
#include <unistd.h>

#include "wayland_state.h"

namespace {
void OnRelease(void* data, wl_buffer*) {
    static_cast<WaylandBuffer*>(data)->busy = false;
}
const wl_buffer_listener kBufferListener = {OnRelease};

void Free(WaylandBuffer* b) {
    if (b->image) pixman_image_unref(b->image);
    if (b->buffer) wl_buffer_destroy(b->buffer);
    if (b->data) munmap(b->data, b->size);
    delete b;
}

WaylandBuffer* Make(int width, int height, bool alpha) {
    WaylandState& w = Wayland();
    const int stride = width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    const int fd = memfd_create("fenu-buffer", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* b = new WaylandBuffer;
    b->data = data;
    b->size = size;
    b->width = width;
    b->height = height;
    wl_shm_pool* pool = wl_shm_create_pool(w.shm, fd, static_cast<std::int32_t>(size));
    b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride,
                                          alpha ? WL_SHM_FORMAT_ARGB8888 : WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(b->buffer, &kBufferListener, b);
    b->image = pixman_image_create_bits(alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, width, height,
                                        static_cast<std::uint32_t*>(data), stride);
    return b;
}
}  // namespace

WaylandBuffer* WaylandTakeBuffer(WaylandSurface& s) {
    for (std::size_t i = s.buffers.size(); i-- > 0;) {
        WaylandBuffer* b = s.buffers[i];
        if (b->busy) continue;
        if (b->width == s.width && b->height == s.height) return b;
        // Of another size: the surface changed; a free one is not kept.
        Free(b);
        s.buffers.erase(s.buffers.begin() + static_cast<long>(i));
    }
    // A list may leave a pad of its buffer uncovered (see wayland_surfaces.cpp): see-through.
    WaylandBuffer* b = Make(s.width, s.height, s.isList);
    if (b) s.buffers.push_back(b);
    return b;
}

WaylandBuffer* WaylandMakeBuffer(int width, int height, bool alpha) {
    return Make(width, height, alpha);
}

void WaylandFreeBuffer(WaylandBuffer* b) {
    if (b) Free(b);
}

void WaylandReleaseBuffers(WaylandSurface& s) {
    for (WaylandBuffer* b : s.buffers) Free(b);
    s.buffers.clear();
}
