// The C interface before the package is loaded: one call of operator 0, then 2205; later calls
// try again and succeed once the package is there.
#include "VelzoraPackage/VelzoraPackagec.h"
#include "halcon/standin.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(VelzoraUnloadedC, Answers2205UntilThePackageLoads) {
    ASSERT_EQ(std::getenv("VZ_HALCON_PACKAGES"), nullptr);
    char version[HC_STRING_SIZE] = "untouched";
    EXPECT_EQ(vz_get_version(0, version), H_ERR_PACKAGE_NOT_LOADED);
    EXPECT_STREQ(version, "untouched");
    EXPECT_EQ(hstandin::calls_of(0), 1);
    Hlong count = -5;
    EXPECT_EQ(vz_get_num_port(&count), H_ERR_PACKAGE_NOT_LOADED);
    EXPECT_EQ(count, -5);
    Htuple out = nullptr;
    EXPECT_EQ(T_vz_get_num_port(&out), H_ERR_PACKAGE_NOT_LOADED);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(hstandin::calls_of(0), 3);

    ASSERT_EQ(hstandin::load_package("VelzoraPackage").result, H_TRUE);
    EXPECT_EQ(vz_get_version(0, version), H_TRUE);
    EXPECT_STREQ(version, "1.0.7.0");
    EXPECT_EQ(hstandin::calls_of(0), 3);
}
