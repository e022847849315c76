#pragma once
// What the back ends of the frame-grabber layer throw and hand out. Failures carry a text for the
// layer's own use; the exports turn every one into a result code.
//
// A back end is a class with
//   static std::unique_ptr<Backend> Create(std::string_view configuration);
//   void setSize(int32_t& width, int32_t& height); // writes back the size in effect
//   void startGrab();
//   void stopGrab();
//   void wait(int32_t timeout_ms);                   // throws TimeOut when the time passed
//   Image takeImage();                               // {null, 0} when no image is ready
// whose destructor stops a running acquisition and releases everything without throwing.
#include <cstdint>
#include <stdexcept>

namespace vzfg {

class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A wait whose time passed before an image came.
class TimeOut : public Failure {
public:
    TimeOut() : Failure("time out") {}
};

// One image: where it lies in the grabber's memory and its size in bytes.
struct Image {
    void* data = nullptr;
    int32_t size = 0;
};

// width x height x bytes per pixel as an image size; throws Failure for a size below 0 or above
// what an int32 holds.
int32_t ImageBytes(int64_t width, int64_t height, int64_t bytes_per_pixel);

} // namespace vzfg
