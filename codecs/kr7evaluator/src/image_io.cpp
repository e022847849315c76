#include "kr7evaluator/image_io.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace kr7 {

int ReadGrayImage(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height) {
    cv::Mat image;
    try {
        image = cv::imread(path, cv::IMREAD_GRAYSCALE);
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

bool WriteGrayImage(const std::string& path, const uint8_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0 || pixels == nullptr) {
        return false;
    }
    // The writer only reads the pixels.
    const cv::Mat image(height, width, CV_8UC1, const_cast<uint8_t*>(pixels));
    try {
        return cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        return false;
    }
}

} // namespace kr7
