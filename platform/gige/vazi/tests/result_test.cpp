#include "vazi/result.h"

#include <gtest/gtest.h>

namespace {

TEST(VaziResult, CodesCarryTheTablesNamesAndDescriptions) {
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    const Case cases[] = {{0, "OK"},           {23, "NOT_CONNECTED"},
                          {30, "TIMEOUT"},     {2816, "INCOMPLETE_BUFFER"},
                          {2818, "DATA_LOST"}, {PvResult::Code::NOT_SUPPORTED, "NOT_SUPPORTED"},
                          {4242, "UNKNOWN"}};
    for (const auto& c : cases) {
        PvResult r(c.code);
        EXPECT_EQ(r.GetCodeString(), c.name) << c.code;
        EXPECT_EQ(r.IsOK(), c.code == 0);
        EXPECT_FALSE(r.GetDescription().IsEmpty());
    }
    EXPECT_EQ(PvResult(30).GetDescription(), "The operation did not finish in time");
    EXPECT_EQ(PvResult(30, "no frame").GetDescription(), "no frame");
    EXPECT_TRUE(PvResult(30) == PvResult::Code::TIMEOUT);
}

TEST(VaziResult, TheCodeListIsOrderedAndHoldsTheLostDataCode) {
    const auto codes = vazi::result_codes();
    ASSERT_FALSE(codes.empty());
    for (size_t i = 1; i < codes.size(); ++i)
        EXPECT_LT(codes[i - 1].code, codes[i].code);
    bool lost = false;
    for (const auto& c : codes)
        lost = lost || (c.code == 2818 && std::string(c.name) == "DATA_LOST");
    EXPECT_TRUE(lost);
}

TEST(VaziString, ListsKeepTheirItems) {
    PvStringList list;
    list.Add("a");
    list.Add(std::string("b"));
    EXPECT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(*list.GetItem(1), "b");
    EXPECT_EQ(list.GetItem(2), nullptr);
    EXPECT_EQ(PvString(nullptr), "");
}

} // namespace
