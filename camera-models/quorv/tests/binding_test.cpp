// The plug-in's generated binding: every token the Quorv handlers work through names a record of
// the tree (a token the tree lacked would make its reads fail with -1000), and every handler the
// tree names is bound.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string text_of(const char* path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(QuorvBinding, EveryModuleTokenNamesARecord) {
    const std::string binding = text_of(VZ_QUORV_BINDING);
    ASSERT_FALSE(binding.empty());
    std::set<std::string> absent;
    const std::regex absent_line(R"(extern const PropertyToken (g_t_\w+) = 0xF0000000u;)");
    for (std::sregex_iterator it(binding.begin(), binding.end(), absent_line), end; it != end; ++it)
        absent.insert((*it)[1]);
    const std::string tokens = text_of(VZ_QUORV_TOKENS);
    const std::regex token_line(R"(VZ_TOKEN\((g_t_\w+)\))");
    int count = 0;
    for (std::sregex_iterator it(tokens.begin(), tokens.end(), token_line), end; it != end; ++it) {
        ++count;
        EXPECT_EQ(absent.count((*it)[1]), 0u) << (*it)[1];
    }
    EXPECT_GT(count, 20);
}

TEST(QuorvBinding, NothingIsLeftOut) {
    EXPECT_EQ(text_of(VZ_QUORV_LEFT_OUT), "");
    const std::string summary = text_of(VZ_QUORV_SUMMARY);
    for (const char* line :
         {"left-out 0\n", "rows 2628\n", "root_children 117\n", "structs 57\n", "nodes 474\n",
          "bounds 322\n", "items 1477\n", "events 297\n", "access.register 284\n",
          "access.handlers 187\n", "access.constant 3\n"})
        EXPECT_NE(summary.find(line), std::string::npos) << line;
}

} // namespace
