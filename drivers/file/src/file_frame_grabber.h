#pragma once
// The driver handle of file.fgd: a fixed set of image files, loaded once per configuration and
// handed out in turn as frames that share the stored pixels.
#include <cstddef>
#include <string>
#include <vector>

#include "acquire/frame.h"

namespace orv3d::driver {

class FileFrameGrabber {
public:
    explicit FileFrameGrabber(orv3d::core::FrameGrabber* owner) : owner_(owner) {}
    ~FileFrameGrabber();
    FileFrameGrabber(const FileFrameGrabber&) = delete;
    FileFrameGrabber& operator=(const FileFrameGrabber&) = delete;

    // Builds the name list from the configuration (asking the file chooser when it names no
    // file) and loads the frames. Throws orv3d::Error.
    void configure(const std::string& config);

    void grab() { grabbing_ = true; }
    void freeze() { grabbing_ = false; }
    // -8 while not grabbing, else 0 at once.
    int wait(orv3d_error* err) const;
    // The next stored frame as a new frame sharing its pixels (plane 0 only). Throws.
    orv3d::core::Frame* nextFrame();

    bool grabbing() const { return grabbing_; }
    size_t frameCount() const { return frames_.size(); }

    static std::vector<std::string> collectNames(const std::string& config);
    static void readListFile(const std::string& path, std::vector<std::string>& names);
    static std::vector<std::string> chooseFiles();

private:
    void loadFrames(const std::vector<std::string>& names);
    void releaseFrames();

    size_t position_ = 0;
    bool grabbing_ = false;
    std::vector<orv3d::core::Frame*> frames_; // each holds one reference
    orv3d::core::FrameGrabber* owner_;
};

} // namespace orv3d::driver
