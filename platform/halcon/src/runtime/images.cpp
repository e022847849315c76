// Iconic objects and images as operators reach them: inputs by number, new output objects,
// new images and the puts that hand them to the database.
#include "runtime.h"

#include <cstring>

namespace hstandin {

namespace {

// Gives a running operator its input objects and images and takes its results into the database.
// Inputs are reached from parameter to object to channel image. For results, HPCrObj adds an
// object to an output, HNewImage supplies pixels owned by the call, and a put function hands them
// to the database, where they become a channel. Numbers count from 1, and key 0 means that there
// is no such object or channel. Keys handed to the operator are borrowed, so it does not release
// them itself.
bool valid_input(const HProcCall* proc, int32_t par) {
    return proc && par >= 1 && static_cast<size_t>(par) <= proc->inputs.size();
}

bool valid_output(const HProcCall* proc, int32_t par) {
    return proc && par >= 1 && static_cast<size_t>(par) <= proc->outputs.size();
}

// The objects of iconic input `par`.
const std::vector<Hkey>* input_objects(const HProcCall* proc, int32_t par) {
    // par must already be checked against the inputs. Callers treat a null result as an input
    // without objects.
    const TupleEntry* t = database().tuple(proc->inputs[static_cast<size_t>(par - 1)]);
    return t ? &t->objects : nullptr;
}

// Contour objects are turned away like unknown keys, so the image functions answer H_ERR_BAD_KEY
// for them.
ObjectEntry* image_object(Hkey key) {
    ObjectEntry* o = database().object(key);
    return o && !o->xld ? o : nullptr;
}

// The pixels of `image` for a new database image: adopted from the call's new images, or a
// copy. Null with `error` set otherwise.
PixelBuffer take_pixels(HProcCall* proc, const Himage& image, bool copy, Herror& error) {
    error = H_TRUE;
    if (!image.pixel.p) {
        error = H_ERR_WRONG_PARAMETER;
        return nullptr;
    }
    if (!copy) {
        // Only a buffer that HNewImage registered under its address can be adopted. Its
        // registration goes with it, so putting the same image a second time without copying gives
        // H_ERR_WRONG_MEMORY.
        auto it = proc->newImages.find(image.pixel.p);
        if (it == proc->newImages.end()) {
            error = H_ERR_WRONG_MEMORY;
            return nullptr;
        }
        PixelBuffer pixels = std::move(it->second);
        proc->newImages.erase(it);
        return pixels;
    }
    PixelBuffer pixels = allocate_pixels(image.kind, image.width, image.height, error);
    if (pixels)
        std::memcpy(pixels.get(), image.pixel.p,
                    static_cast<size_t>(image.width) * static_cast<size_t>(image.height) *
                        pixel_bytes(image.kind));
    return pixels;
}

Herror new_database_image(HProcCall* proc, const Himage* image, bool copy, Hkey& key) {
    if (!proc || !image)
        return H_ERR_WRONG_PARAMETER;
    Herror error = H_TRUE;
    ImageEntry entry;
    entry.pixels = take_pixels(proc, *image, copy, error);
    if (!entry.pixels)
        return error;
    entry.image = *image;
    // The description copied from the caller still points at the caller's pixels; after a copy it
    // must lead to the entry's own buffer instead.
    entry.image.pixel.p = entry.pixels.get();
    key = database().add_image(std::move(entry));
    return H_TRUE;
}

// Takes over the caller's reference to the image and releases the one it replaces. Channels may be
// set out of order: setting channel 3 of an object without channels leaves 0 in channels 1 and 2.
void set_channel(ObjectEntry& object, int32_t comp, Hkey image) {
    if (object.channels.size() < static_cast<size_t>(comp))
        object.channels.resize(static_cast<size_t>(comp), 0);
    Hkey& slot = object.channels[static_cast<size_t>(comp - 1)];
    if (slot != 0)
        database().release(slot);
    slot = image;
}

} // namespace

std::vector<Hrun> rectangle_runs(int32_t row1, int32_t col1, int32_t row2, int32_t col2) {
    std::vector<Hrun> runs;
    // Reversed bounds give an empty list, so a height of 0, passed as last row -1, yields an empty
    // domain.
    if (row2 < row1 || col2 < col1)
        return runs;
    runs.reserve(static_cast<size_t>(row2 - row1) + 1);
    for (int32_t row = row1; row <= row2; ++row)
        runs.push_back(Hrun{row, col1, col2});
    return runs;
}

} // namespace hstandin

using namespace hstandin;

Herror HNoInpObj(Hproc_handle proc, int32_t* empty) {
    if (!proc || !empty)
        return H_ERR_WRONG_PARAMETER;
    *empty = 1;
    // One input with an object is enough to clear the flag. An operator without input objects at
    // all is reported as empty.
    for (int32_t par = 1; static_cast<size_t>(par) <= proc->inputs.size(); ++par) {
        const std::vector<Hkey>* objects = input_objects(proc, par);
        if (objects && !objects->empty())
            *empty = 0;
    }
    return H_TRUE;
}

int32_t HCheckInpObjNum(Hproc_handle proc, int32_t par, Hlong num) {
    if (!valid_input(proc, par) || num < 1)
        return 0;
    const std::vector<Hkey>* objects = input_objects(proc, par);
    return objects && static_cast<size_t>(num) <= objects->size() ? 1 : 0;
}

// A number outside the input gives key 0 with H_TRUE, so the operator must test the key as well as
// the result.
Herror HPGetObj(Hproc_handle proc, int32_t par, Hlong num, Hkey* object) {
    if (!valid_input(proc, par) || !object)
        return H_ERR_WRONG_PARAMETER;
    const std::vector<Hkey>* objects = input_objects(proc, par);
    *object = objects && num >= 1 && static_cast<size_t>(num) <= objects->size()
                  ? (*objects)[static_cast<size_t>(num - 1)]
                  : 0;
    return H_TRUE;
}

// A channel past the last one, or a gap left between channels, also gives key 0 with H_TRUE.
Herror HPGetComp(Hproc_handle proc, Hkey object, int32_t comp, Hkey* image) {
    if (!proc || !image || comp < 1)
        return H_ERR_WRONG_PARAMETER;
    const ObjectEntry* o = image_object(object);
    if (!o)
        return H_ERR_BAD_KEY;
    *image = static_cast<size_t>(comp) <= o->channels.size()
                 ? o->channels[static_cast<size_t>(comp - 1)]
                 : 0;
    return H_TRUE;
}

Herror HPGetImage(Hproc_handle proc, Hkey image, Himage* out) {
    if (!proc || !out)
        return H_ERR_WRONG_PARAMETER;
    const ImageEntry* e = database().image(image);
    if (!e)
        return H_ERR_BAD_KEY;
    *out = e->image;
    return H_TRUE;
}

Herror HPCrObj(Hproc_handle proc, int32_t par, Hkey* object) {
    if (!valid_output(proc, par) || !object)
        return H_ERR_WRONG_PARAMETER;
    *object = database().add_object(ObjectEntry{});
    // The output list owns the new object's only reference. load_object passes it on to the
    // caller's tuple, and run_call releases it if the operator fails.
    proc->outputs[static_cast<size_t>(par - 1)].push_back(*object);
    return H_TRUE;
}

Herror HNewImage(Hproc_handle proc, Himage* image, int32_t kind, int32_t width, int32_t height) {
    if (!proc || !image)
        return H_ERR_WRONG_PARAMETER;
    Herror error = H_TRUE;
    PixelBuffer pixels = allocate_pixels(kind, width, height, error);
    if (!pixels)
        return error;
    image->kind = kind;
    image->width = width;
    image->height = height;
    image->pixel.p = pixels.get();
    // The call owns the pixels until a put without copying adopts them; otherwise they are freed
    // with the record. They are not initialised, so the operator has to write each pixel.
    proc->newImages.emplace(pixels.get(), std::move(pixels));
    return H_TRUE;
}

Herror HPPutDImage(Hproc_handle proc, Hkey object, int32_t comp, const Himage* image, int32_t copy,
                   Hkey* key) {
    if (!proc || comp < 1)
        return H_ERR_WRONG_PARAMETER;
    // The object is checked before the pixels are taken, so a bad key leaves a new image with the
    // call and it can still be put elsewhere.
    ObjectEntry* o = image_object(object);
    if (!o)
        return H_ERR_BAD_KEY;
    Hkey k = 0;
    const Herror r = new_database_image(proc, image, copy != 0, k);
    if (r != H_TRUE)
        return r;
    set_channel(*o, comp, k);
    if (key)
        *key = k;
    return H_TRUE;
}

Herror HPPutImage(Hproc_handle proc, const Himage* image, int32_t copy, Hkey* key) {
    Hkey k = 0;
    const Herror r = new_database_image(proc, image, copy != 0, k);
    if (r != H_TRUE)
        return r;
    // The image belongs to no object yet, so the call holds its reference until end_call. To
    // outlive the call it must be attached with HPDefObj, which takes a reference of its own.
    proc->looseImages.push_back(k);
    if (key)
        *key = k;
    return H_TRUE;
}

Herror HPDefObj(Hproc_handle proc, Hkey object, Hkey image, int32_t comp) {
    if (!proc || comp < 1)
        return H_ERR_WRONG_PARAMETER;
    ObjectEntry* o = image_object(object);
    if (!o || !database().image(image))
        return H_ERR_BAD_KEY;
    // Retained before set_channel releases the old image; when the channel already holds this same
    // image, the other order could free it in between.
    database().retain(image);
    set_channel(*o, comp, image);
    return H_TRUE;
}

Herror HPPutRect(Hproc_handle proc, Hkey object, int32_t width, int32_t height) {
    if (!proc)
        return H_ERR_WRONG_PARAMETER;
    ObjectEntry* o = image_object(object);
    if (!o)
        return H_ERR_BAD_KEY;
    // Replaces the whole domain with rows 0 to height - 1; the size is not compared with the
    // object's channels.
    o->domain = rectangle_runs(0, 0, height - 1, width - 1);
    return H_TRUE;
}

Herror HPPutDRL(Hproc_handle proc, Hkey object, const Hrlregion* region) {
    if (!proc || !region || region->num < 0 || (region->num > 0 && !region->rl))
        return H_ERR_WRONG_PARAMETER;
    ObjectEntry* o = image_object(object);
    if (!o)
        return H_ERR_BAD_KEY;
    // The runs are copied, so the operator may reuse or free its region afterwards. A region with
    // num 0 gives an empty domain.
    o->domain.assign(region->rl, region->rl + region->num);
    return H_TRUE;
}
