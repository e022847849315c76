// The object database: reference-counted entries under one lock.
#include "runtime.h"

#include <cstring>

namespace hstandin {

// Allocates aligned pixel buffers and keeps images, objects and object tuples under numeric keys
// with reference counts. A new entry starts with one reference, which belongs to whoever added it;
// retain adds one and release takes one away. A tuple owns a reference to each of its objects, and
// an object to each of its channel images, so dropping the last reference to a tuple also frees
// what only it was holding.
size_t pixel_bytes(int32_t kind) {
    switch (kind) {
    case H_IMAGE_BYTE:
        return 1;
    case H_IMAGE_UINT2:
        return 2;
    case H_IMAGE_REAL:
        return 4;
    default:
        return 0;
    }
}

// error is written only on failure, so the caller must set it to H_TRUE beforehand.
PixelBuffer allocate_pixels(int32_t kind, int32_t width, int32_t height, Herror& error) {
    // At most 2^31 pixels, as the runtime's image sizes are 32-bit.
    constexpr uint64_t kMaxPixels = uint64_t{1} << 31;
    const size_t bytes = pixel_bytes(kind);
    if (bytes == 0) {
        error = H_ERR_WRONG_IMAGE_TYPE;
        return nullptr;
    }
    // Both sides are widened before multiplying, so the product cannot overflow. 65536 by 32768 is
    // exactly 2^31 pixels and still passes.
    if (width < 1 || height < 1 ||
        static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels) {
        error = H_ERR_WRONG_IMAGE_SIZE;
        return nullptr;
    }
    constexpr size_t kAlignment = 64;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * bytes;
    // aligned_alloc wants a size that is a multiple of the alignment: 10 by 10 byte pixels take
    // 100 bytes and are rounded up to 128.
    const size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    PixelBuffer buffer(std::aligned_alloc(kAlignment, rounded));
    if (!buffer)
        error = H_ERR_NO_MEMORY;
    return buffer;
}

Database& database() {
    static Database instance;
    return instance;
}

Hkey Database::add(Element element) {
    std::lock_guard lock(mutex_);
    const Hkey key = next_++;
    elements_.emplace(key, std::move(element));
    return key;
}

Hkey Database::add_image(ImageEntry entry) {
    return add(Element{1, std::move(entry)});
}

Hkey Database::add_object(ObjectEntry entry) {
    return add(Element{1, std::move(entry)});
}

Hkey Database::add_tuple(std::vector<Hkey> objects) {
    return add(Element{1, TupleEntry{std::move(objects)}});
}

void Database::retain(Hkey key) {
    std::lock_guard lock(mutex_);
    auto it = elements_.find(key);
    if (it != elements_.end())
        ++it->second.refs;
}

void Database::release(Hkey key) {
    // Entries whose last reference went; their contours are freed outside the lock.
    std::vector<ObjectEntry> freed;
    {
        std::lock_guard lock(mutex_);
        // A work list takes the release from tuple to objects to channel images under one lock. An
        // object listed twice in a tuple is pending twice and gives up two references.
        std::vector<Hkey> pending{key};
        while (!pending.empty()) {
            const Hkey k = pending.back();
            pending.pop_back();
            auto it = elements_.find(k);
            if (it == elements_.end() || --it->second.refs > 0)
                continue;
            // Moved out before the erase, which would destroy the lists of children still to be
            // read.
            Element element = std::move(it->second);
            elements_.erase(it);
            if (auto* t = std::get_if<TupleEntry>(&element.value)) {
                pending.insert(pending.end(), t->objects.begin(), t->objects.end());
            } else if (auto* o = std::get_if<ObjectEntry>(&element.value)) {
                for (Hkey channel : o->channels)
                    if (channel != 0)
                        pending.push_back(channel);
                if (o->contour)
                    freed.push_back(std::move(*o));
            }
        }
    }
    for (ObjectEntry& o : freed)
        if (o.freeContour)
            o.freeContour(nullptr, o.contour);
}

template <class T>
T* Database::find(Hkey key) {
    // The lock covers only the lookup. The pointer is used after it is dropped, so the caller must
    // keep a reference to the entry meanwhile. A key of another entry type gives null, like an
    // unknown key.
    std::lock_guard lock(mutex_);
    auto it = elements_.find(key);
    return it == elements_.end() ? nullptr : std::get_if<T>(&it->second.value);
}

ImageEntry* Database::image(Hkey key) {
    return find<ImageEntry>(key);
}

ObjectEntry* Database::object(Hkey key) {
    return find<ObjectEntry>(key);
}

TupleEntry* Database::tuple(Hkey key) {
    return find<TupleEntry>(key);
}

size_t Database::size() {
    std::lock_guard lock(mutex_);
    return elements_.size();
}

} // namespace hstandin
