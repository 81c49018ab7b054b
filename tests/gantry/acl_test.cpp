/*
 * Tests Acl::allows. A command must match a key of allowed exactly, byte for byte, and the window
 * label must match one of that entry's compiled glob patterns. An entry with no patterns, or an
 * empty Acl, allows nothing.
 */
#include <gtest/gtest.h>

#include "gantry/context.h"

namespace {

using gantry::Acl;
using gantry::AllowedCommand;
using gantry::GlobPattern;

// Builds an entry that allows windows whose labels match any of the patterns. The compile result
// is dereferenced without a check, so every pattern given must compile.
AllowedCommand for_windows(std::initializer_list<const char*> patterns) {
    AllowedCommand entry;
    for (const char* p : patterns) entry.windows.push_back(*GlobPattern::compile(p));
    return entry;
}

TEST(Acl, AllowsByExactNameAndWindowLabel) {
    Acl acl;
    acl.allowed.emplace("plugin:window|title", for_windows({"main"}));
    acl.allowed.emplace("plugin:app|version", for_windows({"main", "doc-*"}));
    acl.allowed.emplace("plugin:event|emit", for_windows({}));

    struct Case {
        const char* command;
        const char* label;
        bool allowed;
    };
    // "doc-*" matches "doc-1" but not "doc", and "main" does not match "main2": a pattern with no
    // wildcard matches only the whole label.
    for (const auto& c : std::vector<Case>{
             {"plugin:window|title", "main", true},
             {"plugin:window|title", "other", false},
             {"plugin:window|title", "main2", false},
             {"plugin:window|set_title", "main", false},
             {"plugin:window|Title", "main", false},
             {"plugin:window|title ", "main", false},
             {"plugin:window|titl", "main", false},
             {"plugin:app|version", "doc-1", true},
             {"plugin:app|version", "main", true},
             {"plugin:app|version", "doc", false},
             {"plugin:event|emit", "main", false},
             {"", "main", false},
         }) {
        SCOPED_TRACE(std::string(c.command) + " from " + c.label);
        EXPECT_EQ(acl.allows(c.command, c.label), c.allowed);
    }
}

TEST(Acl, EmptyListAllowsNothing) { EXPECT_FALSE(Acl{}.allows("plugin:window|title", "main")); }

}  // namespace
