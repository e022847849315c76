// The C++ interface before the package is loaded: one call of operator 0, then an exception with
// the operator's index and 2205; later calls try again and succeed once the package is there.
#include "VelzoraPackage/VelzoraPackagecppxl.h"
#include "halcon/standin.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(VelzoraUnloadedCpp, Throws2205UntilThePackageLoads) {
    ASSERT_EQ(std::getenv("VZ_HALCON_PACKAGES"), nullptr);
    HalconCpp::HTuple version;
    for (Hlong calls : {1, 2}) {
        try {
            HalconCpp::VzGetVersion(0, &version);
            ADD_FAILURE() << "no exception";
        } catch (const HalconCpp::HOperatorException& e) {
            EXPECT_EQ(e.ProcIndex(), 14);
            EXPECT_EQ(e.ErrorCode(), H_ERR_PACKAGE_NOT_LOADED);
        }
        EXPECT_EQ(hstandin::calls_of(0), calls);
    }
    ASSERT_EQ(hstandin::load_package("VelzoraPackage").result, H_TRUE);
    HalconCpp::VzGetVersion(0, &version);
    EXPECT_EQ(version.S(), "1.0.7.0");
    EXPECT_EQ(hstandin::calls_of(0), 2);
}
