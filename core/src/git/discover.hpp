#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "model/environment.hpp"

namespace tidewall::git {

// The work tree's top folder for `dir`, found without starting git, in the common case only: no
// variable among those the git started with `env` would get that changes how it finds a repository, a `.git` folder (or
// a
// `.git` file naming one) owned by this user, on the same file system all the way up, with a
// configuration that sets nothing about the work tree or the repository's format. The answer is
// the physical path, as `git rev-parse --show-toplevel` prints it. Anything else (no repository
// found, a bare repository, running inside `.git`, a path that is not UTF-8) is nullopt: ask git.
[[nodiscard]] std::optional<std::string> find_toplevel_in_process(const std::filesystem::path& dir,
                                                                  const model::Environment& env);

// The work tree a configuration folder lies in as it is named, when the folder is a symbolic link
// whose real place is in another work tree than `resolved_root` (a `.tidewall` linked to a shared
// one): the repository the command was run for. Nothing when the folder is no link, or its named
// place is in no work tree or in that same one.
[[nodiscard]] std::optional<std::string> work_tree_as_named(const std::filesystem::path& config_dir,
                                                            const std::string& resolved_root,
                                                            const model::Environment& env);

}  // namespace tidewall::git
