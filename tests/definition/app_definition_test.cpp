/*
 * Checks the gantry::Context that app_definition builds from the embedded assets: its identity and
 * version, its single window, its security and module settings, its package data, its icons and
 * its ordered script list. The fixture builds the context again for every test from one assets
 * pointer, which lets the last checks compare that pointer by identity. Security and module
 * settings are compared with what their own builders return, so these checks cover the wiring and
 * leave the content to those builders' tests.
 */
#include "definition/app_definition.h"

#include <gtest/gtest.h>

#include <fstream>

#include "definition/cloud_sign_in_script.h"
#include "definition/embedded_assets.h"
#include "definition/module_settings.h"
#include "definition/security_policy.h"
#include "gantry/scripts.h"

namespace lirva::definition {
namespace {

class AppDefinition : public ::testing::Test {
  protected:
    // This member is declared before context, and members are initialized in declaration order, so
    // assets already holds the pointer when app_definition reads it.
    std::shared_ptr<const gantry::Assets> assets = embedded_assets();
    gantry::Context context = app_definition(assets);
};

TEST_F(AppDefinition, Identity) {
    EXPECT_EQ(context.product_name, "Lirva");
    EXPECT_EQ(context.version.major, 2u);
    EXPECT_EQ(context.version.minor, 12u);
    EXPECT_EQ(context.version.patch, 1151u);
    EXPECT_EQ(context.version.to_string(), "2.12.1151");
    EXPECT_EQ(context.identifier, "com.quillwrent.lirva");
}

TEST_F(AppDefinition, OneMainWindow) {
    ASSERT_EQ(context.windows.size(), 1u);
    EXPECT_EQ(context.windows[0].label, "main");
}

TEST_F(AppDefinition, SecurityAndModuleSettings) {
    EXPECT_EQ(context.csp, page_policy());
    EXPECT_EQ(context.capabilities, std::vector<std::string>{"default"});
    EXPECT_EQ(context.plugins, module_settings());
    // This count is the same 95 that the page permission tests pin command by command.
    EXPECT_EQ(context.acl.allowed.size(), 95u);
}

TEST_F(AppDefinition, PackageInformation) {
    EXPECT_EQ(context.package.name, "Lirva");
    EXPECT_EQ(context.package.version.to_string(), "2.12.1151");
    EXPECT_EQ(context.package.authors, "quillwrent");
    EXPECT_EQ(context.package.description, "Lirva \xE2\x80\x94 a typographic ebook reader");
    EXPECT_EQ(context.package.crate_name, "lirva");
}

// Each packaging icon exists in the project in the format its name promises.
TEST_F(AppDefinition, PackagingIconsAreInTheProject) {
    // Each icon path is paired with the leading bytes its format starts with. The four bytes for
    // .ico are a zero reserved field followed by type 1.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"icons/32x32.png", "\x89PNG"},
        {"icons/128x128.png", "\x89PNG"},
        {"icons/128x128@2x.png", "\x89PNG"},
        {"icons/icon.icns", "icns"},
        {"icons/icon.ico", std::string("\0\0\1\0", 4)},
    };
    ASSERT_EQ(context.bundle_icons.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(context.bundle_icons[i], expected[i].first);
        // LIRVA_PROJECT_DIR comes from the build. If the file is missing, the read leaves magic
        // all zero bytes, so the comparison fails and the message names the file.
        std::ifstream file(std::string(LIRVA_PROJECT_DIR) + "/" + expected[i].first, std::ios::binary);
        std::string magic(expected[i].second.size(), '\0');
        file.read(magic.data(), static_cast<std::streamsize>(magic.size()));
        EXPECT_EQ(magic, expected[i].second) << expected[i].first;
    }
}

TEST_F(AppDefinition, WindowIconIsSixteenSquareRgba) {
    const auto& icon = context.default_window_icon;
    EXPECT_EQ(icon.width, 16u);
    EXPECT_EQ(icon.height, 16u);
    // 16 × 16 pixels × 4 bytes per pixel = 1024.
    ASSERT_EQ(icon.rgba.size(), 1024u);
    // Pixels are stored row by row, with alpha as the fourth byte. For example, (8, 8) is read at
    // (8·16 + 8)·4 + 3 = 547.
    auto alpha = [&](int x, int y) { return icon.rgba[(y * 16 + x) * 4 + 3]; };
    EXPECT_LT(alpha(0, 0), 64);   // the tile's rounded corner
    EXPECT_EQ(alpha(8, 8), 255);  // the book
}

TEST_F(AppDefinition, AssetsAreTheObjectHandedIn) { EXPECT_EQ(context.assets, assets); }

TEST_F(AppDefinition, ScriptInterfaceInOrder) {
    const std::vector<std::string> expected = {
        gantry::scripts::core_interface(), gantry::scripts::dialog_interface(),
        gantry::scripts::log_interface(), gantry::scripts::updater_interface(),
        gantry::scripts::window_state_interface(), cloud_sign_in_script()};
    // Vector equality compares by position, so this also fixes the order in which the scripts are
    // listed.
    EXPECT_EQ(context.script_interface, expected);
}

}  // namespace
}  // namespace lirva::definition
