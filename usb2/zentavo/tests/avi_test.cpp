// AVI files of our writer, read back by our parser and by OpenCV's FFmpeg reader.
#include "avi_writer.h"
#include "control_display.h"
#include "pixels.h"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> picture(int w, int h, int k) {
    std::vector<uint8_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * w + x] = uint8_t((x * 3 + y * 5 + k * 40) & 0xFF);
    return p;
}

} // namespace

TEST(Avi, FramesReadBackByOurParserAndByOpenCv) {
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/a.avi").toStdString();
    const int w = 642, h = 48; // rows not a multiple of four
    AviWriter avi;
    ASSERT_EQ(avi.open(file, w, h, aviRate(29.997), 100), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file))); // only the temporary file yet
    std::vector<uint8_t> frame(size_t(w) * h);
    for (int k = 0; k < 3; ++k) {
        const auto p = picture(w, h, k);
        toBottomUp0(p.data(), frame.data(), w, h);
        ASSERT_EQ(avi.writeFrame(k, frame.data(), w, h), 0);
    }
    ASSERT_EQ(avi.close(), AviEnd::kept);
    const AviContents c = readAvi(file);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.stream_type, "vids");
    EXPECT_EQ(c.rate, 2999);
    EXPECT_EQ(c.scale, 100);
    EXPECT_EQ(c.width, w);
    EXPECT_EQ(c.height, h);
    EXPECT_EQ(c.format.size(), 1064u);
    EXPECT_EQ(c.format[14], 8);             // bits per pixel
    EXPECT_EQ(c.format[40 + 4 * 200], 200); // grey palette
    EXPECT_EQ(c.total_frames, 3u);
    EXPECT_EQ(c.stream_length, 3u);
    EXPECT_EQ(c.index_entries, 3u);
    ASSERT_EQ(c.frames.size(), 3u);

    cv::VideoCapture cap(file, cv::CAP_FFMPEG);
    ASSERT_TRUE(cap.isOpened());
    EXPECT_EQ(cap.get(cv::CAP_PROP_FRAME_WIDTH), w);
    EXPECT_EQ(cap.get(cv::CAP_PROP_FRAME_HEIGHT), h);
    for (int k = 0; k < 3; ++k) {
        cv::Mat m;
        ASSERT_TRUE(cap.read(m)) << k;
        const auto p = picture(w, h, k);
        // Top-down again: pixel (x, y) is the picture's.
        for (int y = 0; y < h; y += 7)
            for (int x = 0; x < w; x += 13)
                ASSERT_EQ(m.at<cv::Vec3b>(y, x)[0], p[size_t(y) * w + x])
                    << k << " " << x << " " << y;
    }
    cv::Mat extra;
    EXPECT_FALSE(cap.read(extra));
}

TEST(Avi, LimitsRatesAndFailures) {
    EXPECT_EQ(aviSizeLimit(640, 480), 6825);
    EXPECT_EQ(aviRate(25.0), 2500);
    EXPECT_EQ(aviRate(29.997), 2999);
    AviWriter avi;
    EXPECT_EQ(avi.open("/nonexistent/folder/a.avi", 4, 4, 2500, 100), -1);
    EXPECT_EQ(avi.writeFrame(0, nullptr, 4, 4), -1);
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/b.avi").toStdString();
    ASSERT_EQ(avi.open(file, 4, 2, 2500, 100), 0);
    const uint8_t f[8] = {};
    EXPECT_EQ(avi.writeFrame(0, f, 2, 4), -1); // another size
    EXPECT_EQ(avi.writeFrame(0, f, 4, 2), 0);
    ASSERT_EQ(avi.close(), AviEnd::kept);
    const AviContents c = readAvi(file);
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.frames.size(), 1u);
    // A truncated file does not parse.
    QFile::resize(QString::fromStdString(file), 100);
    EXPECT_FALSE(readAvi(file).ok);
}

// A file that got no frame is not kept: a file of its name, or the one its link leads to, stays
// as it was, and nothing is left beside it.
TEST(Avi, AFileWithoutAFrameLeavesTheEarlierOne) {
    QTemporaryDir dir;
    const QString earlier = dir.path() + "/earlier.avi", link = dir.path() + "/film.avi";
    {
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    ASSERT_TRUE(QFile::link("earlier.avi", link));
    for (const QString& name : {earlier, link}) {
        SCOPED_TRACE(name.toStdString());
        AviWriter avi;
        ASSERT_EQ(avi.open(name.toStdString(), 4, 2, 2500, 100), 0);
        EXPECT_EQ(avi.close(), AviEnd::empty);
        ASSERT_EQ(avi.open(name.toStdString(), 4, 2, 2500, 100), 0);
        avi.discard();
        EXPECT_FALSE(avi.isOpen());
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "earlier");
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), earlier);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  (QStringList{"earlier.avi", "film.avi"}));
    }
}
