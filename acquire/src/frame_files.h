#pragma once
// Frames and bitmaps of the image-file library (also used by the range map file reader).
#include <memory>

#include "acquire/frame.h"

struct FIBITMAP;

namespace orv3d {

// Makes sure the image-file library is initialised, with its built-in formats only.
void EnsureImageLibrary();

using BitmapOwner = std::shared_ptr<FIBITMAP>;

// Wraps a loaded bitmap (unloaded when the owner goes) in a shared owner.
BitmapOwner OwnBitmap(FIBITMAP* bitmap);

// A frame that views the bitmap's pixels (or, for palette bitmaps, a new frame); the frame keeps
// the bitmap's owner. 0 on success; else the record is filled and its code returned.
int FrameFromBitmap(const BitmapOwner& bitmap, core::Frame** out, orv3d_error* err);

} // namespace orv3d
