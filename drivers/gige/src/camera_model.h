#pragma once
// What the GigE driver knows about a camera from its name and settings: the model and family its
// model name gives (shared with the 3D camera interface), the rows of one frame, and the pipeline
// buffers a payload needs.
#include <cstdint>
#include <string>

#include "drivers/camera_models.h"

namespace orv3d::core::driver {

using orv3d::driver::CameraFamilyFromName;
using orv3d::driver::CameraModelFromName;
using orv3d::driver::kUnknownFamily;
using orv3d::driver::kUnknownModel;
// Rows of one frame for the model, the 3D data format and the number of peaks; -1 when the model
// or format has no row count.
int32_t RowsPerFrame(int32_t model, int32_t data_format, int32_t peaks);
// The payload rounded up to a multiple of 32 bytes.
uint32_t PipelineBufferSize(int64_t payload);
// 256 buffers below 1,024,000 bytes, 128 below 2,048,000, else 64.
uint32_t PipelineBufferCount(uint32_t buffer_size);

} // namespace orv3d::core::driver
