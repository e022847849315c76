#ifndef HALCON_HDATABASE_H
#define HALCON_HDATABASE_H
/* The object database of the runtime stand-in, as programs and tests fill and inspect it.
 *
 * An Hobject is a handle to a tuple of objects (0: the empty tuple). Objects are image objects
 * (channels of one size and a run-length domain) or XLD objects (one contour). Every handle a
 * function here or an output store hands out is the caller's, released with HdbClear; pointers
 * into the database (pixels, runs, contours) stay valid while a handle to the object lives.
 * Object numbers count from 1, channels from 1. */

#include "halcon/hbase.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef Hkey Hobject;

/* One image object with one channel of the given kind and size and the full domain; the pixels
 * (width * height of the kind) are copied, or zero when `pixels` is null. */
VZ_EXPORT Herror HdbGenImage(Hobject* object, int32_t kind, int32_t width, int32_t height,
                             const void* pixels);
/* Adds a channel of the first channel's kind and size to the single object of `object`. */
VZ_EXPORT Herror HdbAddChannel(Hobject object, const void* pixels);
/* One image object without channels. */
VZ_EXPORT Herror HdbGenEmptyObject(Hobject* object);
/* The objects of `first` followed by those of `second`, as a new handle. */
VZ_EXPORT Herror HdbConcat(Hobject first, Hobject second, Hobject* both);
/* A second handle to the same objects. */
VZ_EXPORT Herror HdbCopyHandle(Hobject object, Hobject* copy);
VZ_EXPORT Herror HdbClear(Hobject object);

VZ_EXPORT Hlong HdbCount(Hobject object);
/* Number of channels of object `index` (0 for an XLD object). */
VZ_EXPORT Herror HdbChannels(Hobject object, Hlong index, int32_t* channels);
VZ_EXPORT Herror HdbGetImage(Hobject object, Hlong index, int32_t channel, Himage* image);
VZ_EXPORT Herror HdbGetDomain(Hobject object, Hlong index, const Hrun** runs, Hlong* count);
VZ_EXPORT Herror HdbGetContour(Hobject object, Hlong index, const Hcont** contour);

#ifdef __cplusplus
}
#endif

#endif
