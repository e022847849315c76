// Grey image files: read whole from a regular file only and decoded by OpenCV; written encoded
// by the file name's extension through the atomic writer.
#include "kr7evaluator/image_io.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/atomic_file.h"
#include "platform/regular_file.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>

namespace kr7 {

namespace {

// The file's bytes decoded as 8-bit grey; with `samples`, what they held first, and nothing
// for samples wider than 8 bits (-2).
int read_gray(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height,
              ImageSamples* samples) {
    // The whole file from a regular file only: a FIFO or a folder in its place is refused at
    // once. OpenCV's buffers hold at most INT_MAX bytes.
    const std::optional<std::string> bytes = platform::read_regular_file(path, INT_MAX);
    if (!bytes || bytes->empty()) {
        return -1;
    }
    cv::Mat image;
    try {
        const cv::Mat encoded(1, static_cast<int>(bytes->size()), CV_8UC1,
                              const_cast<char*>(bytes->data()));
        if (samples != nullptr) {
            // Decoded twice: the grey reading below stays the decoder's own conversion.
            const cv::Mat unchanged = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
            if (unchanged.empty()) {
                return -1;
            }
            samples->bits = static_cast<int>(unchanged.elemSize1()) * 8;
            samples->channels = unchanged.channels();
            if (samples->bits != 8) {
                return -2;
            }
        }
        image = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE);
    } catch (const cv::Exception&) {
        return -1;
    }
    if (image.empty() || image.type() != CV_8UC1) {
        return -1;
    }
    width = image.cols;
    height = image.rows;
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) {
        std::memcpy(pixels.data() + static_cast<size_t>(r) * width, image.ptr<uint8_t>(r),
                    static_cast<size_t>(width));
    }
    return 0;
}

} // namespace

int ReadGrayImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height) {
    return read_gray(path, pixels, width, height, nullptr);
}

int ReadGrayImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height,
                  ImageSamples& samples) {
    samples = {};
    return read_gray(path, pixels, width, height, &samples);
}

bool WriteGrayImage(const std::string& path, const uint8_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels == nullptr) {
        return false;
    }
    // The writer only reads the pixels. The file is encoded in memory and saved over the old one
    // in one step: a full disk leaves the old file, not a cut one.
    const cv::Mat image(height, width, CV_8UC1, const_cast<uint8_t*>(pixels));
    const std::string extension = std::filesystem::path(path).extension().string();
    std::vector<uchar> encoded;
    try {
        if (extension.empty() || !cv::imencode(extension, image, encoded)) {
            return false;
        }
        platform::write_file_atomically(
            path, std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()));
    } catch (const cv::Exception&) {
        return false;
    } catch (const platform::AtomicWriteError&) {
        return false;
    }
    return true;
}

} // namespace kr7
