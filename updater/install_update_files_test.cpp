#include "updater/install_update_files.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* name;
    bool isUpdate;
    const char* target;
};

TEST(UpdateFileNameTest, ExtensionAndTarget) {
    const NameCase cases[] = {
        {"loader.update", true, "loader"},
        {"libgeneral.so.update", true, "libgeneral.so"},
        {"a.update.update", true, "a"},          // every ".update" goes
        {"x.updatey.update", true, "xy"},
        {"loader.UPDATE", false, "loader.UPDATE"}, // case-sensitive
        {"loader.update.bak", false, "loader.bak"},
        {"loader.updates", false, "loaders"},
        {"update", false, "update"},
        {"loader", false, "loader"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(HasUpdateExtension(c.name), c.isUpdate) << c.name;
        EXPECT_EQ(UpdateTargetName(c.name), c.target) << c.name;
    }
}

}  // namespace
