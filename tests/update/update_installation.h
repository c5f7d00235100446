#pragma once
// The starting point of the update tests: an installation at 1.0.0 as the
// working directory, and an update server (a local test origin) whose
// update.ini the test writes under /upd. Needs KV_TEST_STAGE_DIR, the
// directory the build lays the programs and databases out in.

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "update/update_info.h"
#include "loader/startup/url_config.h"
#include "tests/support/http_origin.h"
#include "tests/support/install_dir.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

namespace testsupport {

class UpdateInstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("KV_STAGE_DIR", KV_TEST_STAGE_DIR, 0);
        m_install = std::make_unique<InstallDir>(std::initializer_list<std::string>{});
        m_cwd = std::make_unique<ScopedWorkingDirectory>(m_install->path());
        m_install->setConfigStr("info_app_version", "1.0.0");
        UrlConfig::get().reset();
        UrlConfig::get().setUpdateUrl(m_origin.baseUrl() + "/upd");
    }
    void TearDown() override {
        UrlConfig::get().reset();
        UpdateInfo::get().clearFiles();
        m_cwd.reset();
    }
    std::string version() const { return m_install->configStr("info_app_version"); }
    // The version handed to updater ("" when none): the one line of
    // "update.version".
    std::string pendingVersion() const {
        const std::string content = m_install->readFile("update.version");
        return content.substr(0, content.find('\n'));
    }

    TempDir m_site;
    HttpOrigin m_origin{m_site.path()};
    std::unique_ptr<InstallDir> m_install;
    std::unique_ptr<ScopedWorkingDirectory> m_cwd;
};

}  // namespace testsupport
