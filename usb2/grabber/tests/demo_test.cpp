// The whole demo program, and the .mcf files it saves right after creating each grabber.
#include "platform/run_program.h"
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(Usb2grabDemo, GrabsFromBothLibrariesAndSavesTheirDefaultFiles) {
    platform::testing::TempDir dir;
    // Standard error is merged into the output, so the failure message below also shows what the
    // program reported there.
    const auto run = platform::testing::run_program(std::string(USB2GRAB_DEMO) + " --mcf " +
                                                    dir.path.string() + " 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.out;
    // Only the last line is compared, so earlier output may change freely.
    EXPECT_EQ(platform::testing::last_line(run.out),
              "usb2grab_demo: 2 libraries, 20 pictures, .mcf round trip ok, dialog tabs 6 and 5");
    struct File {
        const char* name;
        const char* start;
        bool colour_keys;
    };
    for (const File& f :
         {File{"norrel_b3q_g12_y.mcf",
               "[Kamerasektion]\nHersteller='Velzora';\nTyp='Norrel-B3Q-g12-Y';\n", true},
          File{"kestov_n7_g3_y.mcf",
               "[Kamerasektion]\nHersteller='Velzora';\nTyp='Kestov-N7-g3-Y';\n", false}}) {
        // Binary mode keeps line ends as they are in the file, since the comparison relies on bare
        // "\n".
        std::ifstream in(dir.path / f.name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(s.str().rfind(f.start, 0), 0u) << f.name << "\n" << s.str();
        // The key must be present in the colour camera's file and absent from the other.
        EXPECT_EQ(s.str().find("ScalingFactorRed=100;\n") != std::string::npos, f.colour_keys)
            << f.name;
    }
}
