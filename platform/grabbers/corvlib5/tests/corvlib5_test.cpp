// The simulated runtime-5 cards: configuration files (FIFOs refused), parameter checks, blocking
// acquisition losing images while buffers are blocked, and images awaited by number.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/corvlib5.h"
#include "platform/corvlib5_sim.h"

// Walks one simulated card through blocking acquisition: refused configurations, parameter checks,
// a two-buffer memory, images lost while both buffers are blocked, and release. The numbers trace
// one ring. Images 1 and 2 fill both buffers and image 3 is lost. Unblocking image 1 frees its
// buffer for image 5, while image 4 is lost to the buffer still held by image 2.
TEST(Corvlib5, BlockingAcquisitionLosesImagesWhileBuffersAreBlocked) {
    corvlib5::sim::Reset();
    // The process id keeps test processes that share the temporary folder from using each other's
    // file.
    const std::string mcf = testing::TempDir() + "cv5-" + std::to_string(::getpid()) + ".mcf";
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the card reads it.
    std::ofstream(mcf) << "card\n";
    EXPECT_EQ(cv5_init_config("/nonexistent.mcf", 0), nullptr);
    // A FIFO named as the configuration is refused at once.
    const std::string fifo = testing::TempDir() + "cv5-" + std::to_string(::getpid()) + ".fifo";
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a call
    // that did not refuse it could hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cv5_init_config(fifo.c_str(), 0), nullptr);
    std::remove(fifo.c_str());
    Cv5Grabber* g = cv5_init_config(mcf.c_str(), 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(cv5_init_config(mcf.c_str(), 0), nullptr); // the card is open
    int32_t w = 6;
    EXPECT_EQ(cv5_set_parameter(g, corvlib5::param::Width, &w, 0), corvlib5::ErrInvalidValue);
    w = 8;
    ASSERT_EQ(cv5_set_parameter(g, corvlib5::param::Width, &w, 0), 0);
    int32_t h = 2;
    ASSERT_EQ(cv5_set_parameter(g, corvlib5::param::Height, &h, 0), 0);
    // An 8 x 2 image at one byte per pixel takes 16 bytes, so 32 bytes hold exactly two buffers.
    Cv5Memory* m = cv5_alloc_mem(g, 2 * 16, 2, g);
    ASSERT_NE(m, nullptr);
    // The same call gives ErrNotAllocated before the acquisition starts and ErrNoImageYet once it
    // runs without a trigger.
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNext, 0, 0, 0, m), corvlib5::ErrNotAllocated);
    ASSERT_EQ(cv5_acquire(g, 0, corvlib5::Infinite, corvlib5::AcquireBlocking, m), 0);
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNext, 0, 0, 0, m), corvlib5::ErrNoImageYet);
    corvlib5::sim::Trigger(0, 0, 3);
    corvlib5::sim::Control().waitIdle();
    EXPECT_EQ(cv5_get_status(g, corvlib5::StatusBlockLostImages, 0, 0, m), 1);
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNext, 0, 0, 0, m), 1);
    // Getting an image does not release it: images 1 and 2 both stay blocked until StatusUnblock
    // names them.
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNext, 0, 0, 0, m), 2);
    auto* image2 = static_cast<uint8_t*>(cv5_image_pointer(g, 2, 0, m));
    EXPECT_EQ(image2[0], 1); // the second image the card made
    cv5_set_status(g, corvlib5::StatusUnblock, 1, 0, m);
    corvlib5::sim::Trigger(0, 0, 2); // image 4 finds buffer 1 blocked by image 2
    corvlib5::sim::Control().waitIdle();
    // The next image after 2 is 5: lost images use up their numbers, so a reader must expect gaps.
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNext, 0, 0, 0, m), 5);
    EXPECT_EQ(cv5_get_status(g, corvlib5::StatusBlockLostImages, 0, 0, m), 2);
    // Memory cannot be freed while the acquisition runs; the stop has to come first.
    EXPECT_EQ(cv5_free_mem(g, m), corvlib5::ErrBusy);
    ASSERT_EQ(cv5_stop_acquire(g, 0, m, corvlib5::StopAsync), 0);
    EXPECT_EQ(cv5_free_mem(g, m), 0);
    EXPECT_EQ(corvlib5::sim::Inspect().blocked_images, 2); // kept until unblocked
    cv5_set_status(g, corvlib5::StatusUnblock, 2, 0, m);
    cv5_set_status(g, corvlib5::StatusUnblock, 5, 0, m);
    EXPECT_EQ(corvlib5::sim::Inspect().blocked_images, 0);
    // The 64-bit operand matters: 4 shifted left by 30 is 4294967296, which does not fit a 32-bit
    // int.
    EXPECT_EQ(cv5_alloc_mem(g, uint64_t{4} << 30, 2, g), nullptr); // beyond what the card takes
    EXPECT_EQ(cv5_free_grabber(g), 0);
    std::remove(mcf.c_str());
}

// Runs the standard mode, where new images overwrite old ones, and asks for images by number.
// Three images in two buffers leave 2 and 3 readable with no loss counted.
TEST(Corvlib5, StandardAcquisitionOverwritesAndWaitsForImagesByNumber) {
    corvlib5::sim::Reset();
    const std::string mcf = testing::TempDir() + "cv5-std-" + std::to_string(::getpid()) + ".mcf";
    std::ofstream(mcf) << "card\n";
    Cv5Grabber* g = cv5_init_config(mcf.c_str(), 0);
    ASSERT_NE(g, nullptr);
    int32_t timeout = 0;
    EXPECT_EQ(cv5_get_parameter(g, corvlib5::param::Timeout, &timeout, 1), 0);
    EXPECT_GT(timeout, 0);
    // No size is set here, so the memory is laid out for 640 x 480 at one byte per pixel: 307200
    // bytes for each of the two buffers.
    const uint64_t image_bytes = 640 * 480;
    Cv5Memory* m = cv5_alloc_mem(g, 2 * image_bytes, 2, g);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(cv5_acquire(g, 0, corvlib5::Infinite, 7, m), corvlib5::ErrInvalidParameter);
    ASSERT_EQ(cv5_acquire(g, 0, corvlib5::Infinite, corvlib5::AcquireStandard, m), 0);
    EXPECT_EQ(cv5_last_picture_number(g, 0, m), 0);
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNumber, 1, 0, 0, m), corvlib5::ErrNoImageYet);
    // Image numbers start at 1, so 0 is a wrong argument and not an image still to come.
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNumber, 0, 0, 0, m), corvlib5::ErrInvalidParameter);
    corvlib5::sim::Trigger(0, 0, 3); // three images in two buffers: nothing is lost or blocked
    corvlib5::sim::Control().waitIdle();
    EXPECT_EQ(cv5_last_picture_number(g, 0, m), 3);
    EXPECT_EQ(cv5_get_status(g, corvlib5::StatusBlockLostImages, 0, 0, m), 0);
    EXPECT_EQ(corvlib5::sim::Inspect().blocked_images, 0);
    EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNumber, 2, 0, 0, m), 2);
    auto* image3 = static_cast<uint8_t*>(cv5_image_pointer(g, 3, 0, m));
    EXPECT_EQ(image3, cv5_image_pointer(g, 1, 0, m)); // image 3 took image 1's buffer
    // Pixel values count frames from 0 while image numbers count from 1, so image 3 begins with 2.
    EXPECT_EQ(image3[0], 2);
    {
        // The wait runs on a virtual clock: a timeout of 2 has to bring it to at least 2000
        // without the test sleeping that long.
        platform::clock::VirtualClockScope clock;
        EXPECT_EQ(cv5_get_image(g, corvlib5::ImageNumber, 4, 0, 2, m), corvlib5::ErrTimeout);
        EXPECT_GE(clock.now(), 2000u);
    }
    // A new acquisition numbers its images from 1 again.
    ASSERT_EQ(cv5_stop_acquire(g, 0, m, corvlib5::StopAsync), 0);
    ASSERT_EQ(cv5_acquire(g, 0, corvlib5::Infinite, corvlib5::AcquireStandard, m), 0);
    EXPECT_EQ(cv5_last_picture_number(g, 0, m), 0);
    corvlib5::sim::Trigger(0, 0, 1);
    corvlib5::sim::Control().waitIdle();
    EXPECT_EQ(cv5_last_picture_number(g, 0, m), 1);
    // Only index 0 has an acquisition, so index 1 reports an error code instead of a picture
    // number.
    EXPECT_EQ(cv5_last_picture_number(g, 1, m), corvlib5::ErrNotAllocated);
    ASSERT_EQ(cv5_stop_acquire(g, 0, m, corvlib5::StopAsync), 0);
    EXPECT_EQ(cv5_free_mem(g, m), 0);
    EXPECT_EQ(cv5_free_grabber(g), 0);
    std::remove(mcf.c_str());
}
