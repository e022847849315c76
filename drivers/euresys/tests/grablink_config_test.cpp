// The channel configuration: board and connector from the text's tail, a board token that must
// be a number, and the camera file's name without folder and extension.
#include <gtest/gtest.h>

#include "acquire/error.h"
#include "grablink_frame_grabber.h"

using orv3d::driver::CameraFileName;
using orv3d::driver::ParseGrablinkTail;

TEST(GrablinkConfig, BoardAndConnectorComeFromTheTail) {
    struct Case {
        const char* text;
        int board;
        const char* connector;
    } cases[] = {
        {"configfile=D:\\cams\\gl2048.cam", 0, "M"},
        {"configfile=gl2048.cam|2|B", 2, "B"},
        {"configfile=x.cam|12|A", 12, "A"},
        {"configfile=x.cam|123|A", 0, "A"}, // a three-character token is no board
        {"configfile=x.cam|width=5", 0, "M"},
        {"1|A", 0, "A"}, // the last '|' must stand at index 3 or later for a board
        {"abc|7", 0, "7"},
        {"configfile=x.cam|-1|A", -1, "A"},
    };
    for (const Case& c : cases) {
        const auto tail = ParseGrablinkTail(c.text);
        EXPECT_EQ(tail.board, c.board) << c.text;
        EXPECT_EQ(tail.connector, c.connector) << c.text;
    }
}

TEST(GrablinkConfig, BoardTokenMustBeANumber) {
    for (const char* text :
         {"configfile=x.cam|AB|C", "configfile=x.cam| 1|C", "configfile=x.cam|+|C"}) {
        try {
            ParseGrablinkTail(text);
            ADD_FAILURE() << text;
        } catch (const orv3d::Error& e) {
            EXPECT_EQ(e.code(), -18);
            EXPECT_STREQ(e.error.message, "Unknown error in the framer grabber");
        }
    }
}

TEST(GrablinkConfig, CameraFileNameDropsFolderAndExtension) {
    EXPECT_EQ(CameraFileName("D:\\cams\\gl2048.cam"), "gl2048");
    EXPECT_EQ(CameraFileName("/opt/cams/gl2048.cam"), "gl2048");
    EXPECT_EQ(CameraFileName("gl2048"), "gl2048");
    EXPECT_EQ(CameraFileName("a.cam.cam"), "a");
    EXPECT_EQ(CameraFileName("C:\\x.cam\\line.camera"), "line");
}
