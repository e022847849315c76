// The file driver: image names from the configuration, a list file or the file chooser, every
// image loaded on configuration, and frames handed out in turn over the stored pixels.
#include "file_frame_grabber.h"

#include <memory>
#include <optional>

#include "acquire/error.h"
#include "drivers/config_string.h"
#include "drivers/file_chooser.h"
#include "drivers/grabber_buffer.h"
#include "platform/regular_file.h"

namespace orv3d::driver {

namespace {

// Holds the extra reference to the stored frame whose pixels a handed-out frame shows.
class StoredFrameContext final : public BufferReleaseContext {
public:
    explicit StoredFrameContext(orv3d::core::Frame* stored) : stored_(stored) {
        orv3d_frame_share(stored_, nullptr);
    }
    ~StoredFrameContext() override { orv3d_frame_release(stored_, nullptr); }
    void giveBack(void*) override {} // the stored frame goes with the context

private:
    orv3d::core::Frame* stored_;
};

orv3d::core::Frame* Load(const std::string& name) {
    LocalErrorRecord record;
    orv3d::core::Frame* frame = nullptr;
    record.check(orv3d_frame_new_from_file(name.c_str(), &frame, record.get()));
    return frame;
}

int Width(orv3d::core::Frame* f) {
    return orv3d_frame_get_width(f, nullptr);
}

int Height(orv3d::core::Frame* f) {
    return orv3d_frame_get_height(f, nullptr);
}

} // namespace

FileFrameGrabber::~FileFrameGrabber() {
    releaseFrames();
}

void FileFrameGrabber::releaseFrames() {
    for (orv3d::core::Frame* f : frames_)
        orv3d_frame_release(f, nullptr);
    frames_.clear();
}

std::vector<std::string> FileFrameGrabber::collectNames(const std::string& config) {
    std::vector<std::string> names;
    for (size_t cursor = 0; cursor < config.size(); cursor = ConfigString::next(config, cursor)) {
        const std::string key = ConfigString::keyAt(config, cursor);
        if (key == "image")
            names.push_back(ConfigString::valueAt(config, cursor));
        else if (key == "listfile")
            readListFile(ConfigString::valueAt(config, cursor), names);
    }
    return names;
}

void FileFrameGrabber::readListFile(const std::string& path, std::vector<std::string>& names) {
    // Only a regular file: a FIFO or a folder in its place lists nothing.
    const std::optional<std::string> text = platform::read_regular_file(path);
    if (!text)
        return;
    // Only lines that end with a line feed are entries.
    for (size_t start = 0, end; (end = text->find('\n', start)) != std::string::npos;
         start = end + 1) {
        std::string line = text->substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        names.push_back(line);
    }
}

std::vector<std::string> FileFrameGrabber::chooseFiles() {
    OpenFileRequest request;
    request.title = "Select Image Files To Grab";
    request.filters = {
        {"All Image Files",
         "*.bmp;*.gif;*.jpg;*.jif;*.jpeg;*.jpe;*.jp2;*.png;*.tga;*.targa;*.tif;*.tiff"},
        {"Windows or OS/2 Bitmap File (*.bmp)", "*.bmp"},
        {"Graphics Interchange Format (*.gif)", "*.gif"},
        {"Independent JPEG Group (*.jpg, *.jif, *.jpeg, *.jpe)", "*.jpg;*.jif;*.jpeg;*.jpe"},
        {"JPEG-2000 File Format (*.jp2)", "*.jp2"},
        {"Portable Network Graphics (*.png)", "*.png"},
        {"Truevision Targa Files (*.tga, *.targa)", "*.tga;*.targa"},
        {"Tagged Image File Format (*.tif, *.tiff)", "*.tif;*.tiff"},
        {"All Files (*.*)", "*.*"},
    };
    request.buffer_chars = 520000;
    request.file_must_exist = true;
    request.path_must_exist = true;
    request.multiple_selection = true;
    const OpenFileResult result = ChooseFile(request);
    if (!result.confirmed)
        return {};
    return SelectedPaths(result.selection);
}

void FileFrameGrabber::configure(const std::string& config) {
    std::vector<std::string> names = collectNames(config);
    if (names.empty())
        names = chooseFiles();
    if (names.empty())
        throw Error(-5, "No files specified");
    loadFrames(names);
}

void FileFrameGrabber::loadFrames(const std::vector<std::string>& names) {
    orv3d::core::Frame* first = Load(names[0]);
    releaseFrames();
    frames_.push_back(first);
    // The position points into the new list at once, so that a later load failure never leaves
    // it past the frames that were kept.
    position_ = 0;
    for (size_t i = 1; i < names.size(); ++i) {
        orv3d::core::Frame* f = Load(names[i]);
        if (Width(f) == Width(first) && Height(f) == Height(first))
            frames_.push_back(f);
        else
            orv3d_frame_release(f, nullptr);
    }
}

int FileFrameGrabber::wait(orv3d_error* err) const {
    if (!grabbing_)
        return SetErrorRecord(err, -8, "wait called while frame grabber not grabbing");
    return ClearErrorRecord(err);
}

orv3d::core::Frame* FileFrameGrabber::nextFrame() {
    orv3d::core::Frame* stored = frames_.at(position_);
    auto context = std::make_unique<StoredFrameContext>(stored);
    char* base = nullptr;
    const VpaEntry* vpa = nullptr;
    LocalErrorRecord record;
    record.check(orv3d_frame_get_vpa(stored, 0, &base, &vpa, record.get()));
    const int width = Width(stored);
    const int height = Height(stored);
    BufferLayout layout;
    // A one-pixel row or column has no second offset to take a step from.
    layout.data = base + vpa[0].column + vpa[0].row;
    layout.width = width;
    layout.height = height;
    layout.planes = 1;
    layout.datatype = orv3d_frame_get_data_type(stored, 0, nullptr);
    layout.column_step = width > 1 ? vpa[1].column - vpa[0].column : 0;
    layout.row_step = height > 1 ? vpa[1].row - vpa[0].row : 0;
    layout.plane_step = 0;
    orv3d::core::Frame* frame = WrapGrabberBuffer(std::move(context), owner_, layout);
    position_ = (position_ + 1) % frames_.size();
    return frame;
}

} // namespace orv3d::driver
