// The database as programs fill and inspect it, through object tuple handles.
#include "runtime.h"

#include <cstring>

namespace hstandin {

namespace {

// Builds images in the database and reads them back for programs that hold only a tuple handle.
// Pixels go into an image entry, the image becomes a channel of an object, and the object goes
// into a tuple whose key is the handle; each level takes over the reference to the one below. The
// reading functions go down the same path, with objects and channels counted from 1. Handle 0
// stands for an empty tuple, while an unknown handle is an error.
const std::vector<Hkey>* objects_of(Hobject tuple) {
    static const std::vector<Hkey> none;
    if (tuple == 0)
        return &none;
    const TupleEntry* t = database().tuple(tuple);
    return t ? &t->objects : nullptr;
}

// Null covers an unknown handle, an index outside 1 to the count, and a key that is not an object,
// so callers report all three alike.
ObjectEntry* object_at(Hobject tuple, Hlong index) {
    const std::vector<Hkey>* objects = objects_of(tuple);
    if (!objects || index < 1 || static_cast<size_t>(index) > objects->size())
        return nullptr;
    return database().object((*objects)[static_cast<size_t>(index - 1)]);
}

Herror image_entry(int32_t kind, int32_t width, int32_t height, const void* pixels, Hkey& key) {
    Herror error = H_TRUE;
    ImageEntry entry;
    entry.pixels = allocate_pixels(kind, width, height, error);
    if (!entry.pixels)
        return error;
    const size_t bytes =
        static_cast<size_t>(width) * static_cast<size_t>(height) * pixel_bytes(kind);
    // With null pixels the image starts at zero; otherwise the caller must supply width times
    // height pixels of this kind, without padding between rows.
    if (pixels)
        std::memcpy(entry.pixels.get(), pixels, bytes);
    else
        std::memset(entry.pixels.get(), 0, bytes);
    entry.image.kind = kind;
    entry.image.width = width;
    entry.image.height = height;
    // Moving the entry into the database moves the buffer's ownership but not its address, so this
    // pointer stays right.
    entry.image.pixel.p = entry.pixels.get();
    key = database().add_image(std::move(entry));
    return H_TRUE;
}

} // namespace

} // namespace hstandin

using namespace hstandin;

Herror HdbGenImage(Hobject* object, int32_t kind, int32_t width, int32_t height,
                   const void* pixels) {
    if (!object)
        return H_ERR_WRONG_PARAMETER;
    Hkey image = 0;
    const Herror r = image_entry(kind, width, height, pixels, image);
    if (r != H_TRUE)
        return r;
    ObjectEntry o;
    o.channels.push_back(image);
    // Run bounds are inclusive: an image 640 wide and 480 high gets 480 runs, rows 0 to 479, each
    // from column 0 to 639.
    o.domain = rectangle_runs(0, 0, height - 1, width - 1);
    *object = database().add_tuple({database().add_object(std::move(o))});
    return H_TRUE;
}

// Changes the object itself, so each tuple that shares it sees the new channel. Only a handle with
// exactly one object is accepted.
Herror HdbAddChannel(Hobject object, const void* pixels) {
    const std::vector<Hkey>* objects = objects_of(object);
    if (!objects || objects->size() != 1)
        return H_ERR_BAD_KEY;
    ObjectEntry* o = database().object(objects->front());
    if (!o || o->xld || o->channels.empty())
        return H_ERR_MISSING_CHANNEL;
    const ImageEntry* first = database().image(o->channels.front());
    if (!first)
        return H_ERR_MISSING_CHANNEL;
    Hkey image = 0;
    // Kind and size come from the first channel, which keeps the channels added here alike.
    const Herror r =
        image_entry(first->image.kind, first->image.width, first->image.height, pixels, image);
    if (r == H_TRUE)
        o->channels.push_back(image);
    return r;
}

Herror HdbGenEmptyObject(Hobject* object) {
    if (!object)
        return H_ERR_WRONG_PARAMETER;
    *object = database().add_tuple({database().add_object(ObjectEntry{})});
    return H_TRUE;
}

Herror HdbConcat(Hobject first, Hobject second, Hobject* both) {
    const std::vector<Hkey>* a = objects_of(first);
    const std::vector<Hkey>* b = objects_of(second);
    if (!a || !b || !both)
        return H_ERR_BAD_KEY;
    std::vector<Hkey> objects(*a);
    objects.insert(objects.end(), b->begin(), b->end());
    // The new tuple needs references of its own, because clearing it releases one per listed
    // object. A handle joined with itself lists each object twice and retains it twice.
    for (Hkey k : objects)
        database().retain(k);
    *both = database().add_tuple(std::move(objects));
    return H_TRUE;
}

// No entry is copied: both handles are the same key with one more reference, so a change to the
// objects shows through both, and each handle needs its own HdbClear.
Herror HdbCopyHandle(Hobject object, Hobject* copy) {
    if (!copy)
        return H_ERR_WRONG_PARAMETER;
    if (object != 0 && !database().tuple(object))
        return H_ERR_BAD_KEY;
    if (object != 0)
        database().retain(object);
    *copy = object;
    return H_TRUE;
}

Herror HdbClear(Hobject object) {
    if (object == 0)
        return H_TRUE;
    if (!database().tuple(object))
        return H_ERR_BAD_KEY;
    database().release(object);
    return H_TRUE;
}

Hlong HdbCount(Hobject object) {
    const std::vector<Hkey>* objects = objects_of(object);
    return objects ? static_cast<Hlong>(objects->size()) : -1;
}

Herror HdbChannels(Hobject object, Hlong index, int32_t* channels) {
    const ObjectEntry* o = object_at(object, index);
    if (!o || !channels)
        return H_ERR_BAD_KEY;
    *channels = static_cast<int32_t>(o->channels.size());
    return H_TRUE;
}

// Copies the image description, but its pixel pointer still leads into the database and lasts only
// as long as the image entry.
Herror HdbGetImage(Hobject object, Hlong index, int32_t channel, Himage* image) {
    const ObjectEntry* o = object_at(object, index);
    if (!o || !image || o->xld)
        return H_ERR_BAD_KEY;
    if (channel < 1 || static_cast<size_t>(channel) > o->channels.size())
        return H_ERR_MISSING_CHANNEL;
    const ImageEntry* e = database().image(o->channels[static_cast<size_t>(channel - 1)]);
    if (!e)
        return H_ERR_MISSING_CHANNEL;
    *image = e->image;
    return H_TRUE;
}

// The runs are not copied. They stay valid until the object's domain is replaced or the object is
// released.
Herror HdbGetDomain(Hobject object, Hlong index, const Hrun** runs, Hlong* count) {
    const ObjectEntry* o = object_at(object, index);
    if (!o || !runs || !count || o->xld)
        return H_ERR_BAD_KEY;
    *runs = o->domain.data();
    *count = static_cast<Hlong>(o->domain.size());
    return H_TRUE;
}

Herror HdbGetContour(Hobject object, Hlong index, const Hcont** contour) {
    const ObjectEntry* o = object_at(object, index);
    if (!o || !contour || !o->xld)
        return H_ERR_BAD_KEY;
    *contour = static_cast<const Hcont*>(o->contour);
    return H_TRUE;
}
