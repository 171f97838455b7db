// The npm packages that `make test` packs from the build under test (or `make release` from the
// release build, with TIDEWALL_NPM_DIR pointing there), installed from their tarballs into a fresh
// TypeScript project without a registry, then used only through `npx tidewall` and git; and the
// same project under real husky 9.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <map>

#include "e2e/e2e_support.hpp"
#include "support/pinned_tools.hpp"
#include "support/scoped_env.hpp"

namespace tidewall::testing {
namespace {

namespace fs = std::filesystem;

// Picks the folder that holds the packed tarballs. A non-empty TIDEWALL_NPM_DIR in the environment
// wins; if it is unset or empty, the path compiled in under the same name is used.
fs::path npm_dir() {
  const char* chosen = std::getenv("TIDEWALL_NPM_DIR");
  return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(TIDEWALL_NPM_DIR);
}
const std::string kVersion = TIDEWALL_VERSION;
// This name is used as a tarball name, as a folder under node_modules, as an `npm rm` argument and
// inside the launcher's expected error text, so all of them have to agree.
const std::string kEnginePackage = "tidewall-linux-x64";

// Follows npm pack naming: for a version 1.2.3, "tidewall" maps to <npm_dir>/tidewall-1.2.3.tgz.
fs::path tarball(const std::string& name) { return npm_dir() / (name + "-" + kVersion + ".tgz"); }

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// A TypeScript project in a git repository with a temporary HOME; npm never reaches a registry.
struct NpmProject {
  // home and repo are declared before env on purpose, because members are initialised in
  // declaration order and env's initialiser reads both paths.
  TempDir home;
  TempRepo repo;
  // Extra variables: offline makes npm resolve only from the given tarballs and its cache; audit,
  // fund and the update notifier are off so that npm makes no network calls and adds none of its
  // own output.
  BinaryEnv env{home.path(),
                repo.path(),
                "/usr/local/bin:/usr/bin:/bin",
                {{"npm_config_offline", "true"},
                 {"npm_config_audit", "false"},
                 {"npm_config_fund", "false"},
                 {"npm_config_update_notifier", "false"}}};

  // A minimal strict TypeScript project. The .gitignore keeps node_modules out of every `git add
  // -A` the tests run, and cart.ts starts clean so the first commit passes.
  NpmProject() {
    repo.write("package.json", R"({"name": "shop", "version": "1.0.0", "private": true})"
                               "\n");
    repo.write("tsconfig.json", R"({"compilerOptions": {"strict": true}, "include": ["src"]})"
                                "\n");
    repo.write(".gitignore", "node_modules/\n");
    repo.write("src/cart.ts", "export const total = (items: number[]) => items.length;\n");
  }
  BinaryRun run(const std::string& program, const std::vector<std::string>& args) const {
    return run_program(program, args, env);
  }
  // args is taken by value so "tidewall" can be put in front, giving `npx tidewall <args>`.
  BinaryRun npx(std::vector<std::string> args) const {
    args.insert(args.begin(), "tidewall");
    return run("npx", args);
  }
  // Commits whatever is staged at the moment; callers stage first.
  BinaryRun commit() const { return run("git", {"commit", "-q", "-m", "change"}); }
};

// A macro rather than a function, because GTEST_SKIP has to return from the test body itself. Both
// tarballs must exist, or the test is skipped with the folder it looked in.
#define SKIP_WITHOUT_TARBALLS()                                                 \
  if (!fs::exists(tarball("tidewall")) || !fs::exists(tarball(kEnginePackage))) \
  GTEST_SKIP() << "no npm tarballs in " << npm_dir().string() << " (make test packs them)"

// Installs the two packages (and any more tarballs) as development dependencies.
void install(const NpmProject& p, const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"install", "--save-dev", tarball("tidewall").string(),
                                   tarball(kEnginePackage).string()};
  // Extra tarballs go after the two packages, so the project ends up with all of them as dev
  // dependencies.
  args.insert(args.end(), more.begin(), more.end());
  BinaryRun installed = p.run("npm", args);
  // A fatal assertion in a void helper returns only from the helper; tests that go on afterwards
  // check HasFatalFailure themselves.
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
}

// Husky sits beside the pinned Node bin folder: it is the parent of TIDEWALL_NODE_BIN plus /husky.
fs::path husky_dir() { return fs::path(TIDEWALL_NODE_BIN).parent_path() / "husky"; }

// The two packages and husky 9 from the pinned test toolchain, packed into `packs` first.
void install_with_husky(const NpmProject& p, const TempDir& packs) {
  // npm pack runs in packs with the project's HOME, PATH and offline settings, so the husky
  // tarball is built locally and nothing is fetched.
  BinaryRun packed = run_program("npm", {"pack", husky_dir().string(), "--pack-destination", packs.str()},
                                 BinaryEnv{p.home.path(), packs.path(), p.env.path, p.env.extra});
  ASSERT_EQ(packed.status, 0) << packed.err;
  std::vector<std::string> husky_tarball;
  for (const auto& entry : fs::directory_iterator(packs.path())) husky_tarball.push_back(entry.path().string());
  // packs is a fresh folder, so after packing it must hold exactly one entry: the husky tarball.
  ASSERT_EQ(husky_tarball.size(), 1u);
  install(p, husky_tarball);
}

// A change the as-any-cast rule catches; the tests expect that rule's id in the blocked commit's
// stderr.
const std::string kAsAnySource = "export const total = (items as any).length;\n";

TEST(NpmPackage, InstalledFromTarballsGatesCommitsThroughNpx) {
  SKIP_WITHOUT_TARBALLS();
  NpmProject p;
  install(p);
  // The launcher package carries no engine; the engine package is a whole engine root.
  EXPECT_FALSE(p.repo.exists("node_modules/tidewall/hooks"));
  for (std::string_view file : {"bin/tidewall", "hooks/commit-hook.sh", "hooks/session-start.sh",
                                "skills/commit-gate/SKILL.md", "rules/baseline/ast"}) {
    EXPECT_TRUE(p.repo.exists("node_modules/" + kEnginePackage + "/" + std::string(file))) << file;
  }

  BinaryRun version = p.npx({"--version"});
  // The engine reports itself as "tidewall-rs" plus the package version, which shows the launcher
  // reached the real engine.
  EXPECT_EQ(version.out, "tidewall-rs " + kVersion + "\n");

  BinaryRun init = p.npx({"init"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_TRUE(contains(init.out, "\npre-commit hook: created\n")) << init.out;
  // The skills came from the engine root inside the engine package.
  EXPECT_TRUE(p.home.exists(".claude/skills/commit-gate/SKILL.md"));
  p.repo.git({"add", "-A"});
  BinaryRun first = p.commit();
  // With the hook installed, the clean first commit must pass, or the later block would prove
  // nothing.
  ASSERT_EQ(first.status, 0) << first.err;

  // git starts the hook with a search path that knows nothing of node_modules/.bin.
  p.repo.write_and_stage("src/cart.ts", kAsAnySource);
  BinaryRun blocked = p.commit();
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(contains(blocked.err, "VIOLATIONS IN STAGED FILES — COMMIT BLOCKED")) << blocked.err;
  EXPECT_TRUE(contains(blocked.err, "as-any-cast")) << blocked.err;

  // The baseline absorbs the staged as-any finding. `add -A` then stages the baseline file, so the
  // next commit passes.
  BinaryRun baseline = p.npx({"baseline", "--config", ".tidewall/config.toml"});
  ASSERT_EQ(baseline.status, 0) << baseline.err;
  p.repo.git({"add", "-A"});
  BinaryRun passed = p.commit();
  EXPECT_EQ(passed.status, 0) << passed.err;

  BinaryRun self_test = p.npx({"--self-test", "--config", ".tidewall/config.toml"});
  EXPECT_EQ(self_test.status, 0) << self_test.out << self_test.err;
}

TEST(NpmPackage, LauncherPassesOnStatusStreamsAndSignals) {
  SKIP_WITHOUT_TARBALLS();
  NpmProject p;
  install(p);
  const std::string launcher = "node_modules/.bin/tidewall";

  // Streams and a failing status come from the real engine unchanged.
  BinaryRun direct = p.run("node_modules/" + kEnginePackage + "/bin/tidewall", {"--staged", "--config", "none.toml"});
  // Both are given a config that makes the engine fail, so the comparison also covers a non-zero
  // status and error text passed through the launcher.
  BinaryRun through = p.run(launcher, {"--staged", "--config", "none.toml"});
  EXPECT_NE(direct.status, 0);
  EXPECT_EQ(through.status, direct.status);
  EXPECT_EQ(through.out, direct.out);
  EXPECT_EQ(through.err, direct.err);

  // An engine that a signal ends (a stand-in: the real one cannot be made to) ends the launcher
  // the same way, and a signal sent to the launcher reaches the engine.
  const fs::path engine = p.repo.path() / "node_modules" / kEnginePackage / "bin" / "tidewall";
  // The engine binary is moved aside and a shell script takes its path. Called with "die", the
  // script sends TERM to itself before the trap is set and so dies by the signal. Otherwise it
  // sets the trap, creates the file named by its second argument to say it is ready, and loops
  // until TERM makes it print and exit 7.
  const fs::path real = engine.string() + ".real";
  fs::rename(engine, real);
  write_script(p.repo, "node_modules/" + kEnginePackage + "/bin/tidewall",
               "#!/bin/sh\n"
               "if [ \"$1\" = die ]; then kill -TERM $$; fi\n"
               "trap 'echo engine got TERM; exit 7' TERM\n"
               ": > \"$2\"\n"
               "while :; do sleep 0.05; done\n");
  // run_program reports a death by signal as status -1, so the launcher has to end by the same
  // signal and not by an exit code.
  EXPECT_EQ(p.run(launcher, {"die"}).status, -1);
  // The launcher runs in the background, and the shell waits for the ready file so that TERM
  // arrives only after the engine's trap is set. The launcher's own exit status, 7, has to match
  // the engine's.
  BinaryRun forwarded = p.run("sh", {"-c",
                                     "node_modules/.bin/tidewall wait ready & pid=$!\n"
                                     "while [ ! -f ready ]; do sleep 0.05; done\n"
                                     "kill -TERM $pid; wait $pid; echo \"launcher $?\""});
  EXPECT_EQ(forwarded.out, "engine got TERM\nlauncher 7\n");

  // Without an engine of its own the launcher runs one it finds: TIDEWALL_BIN, then a tidewall on
  // PATH (never itself, nor another launcher that would come back to it); only then it fails.
  const fs::path path_with_engine = p.home.path() / "engine-bin";
  fs::create_directories(path_with_engine);
  // A folder whose only tidewall is a link to the built engine, to be put on PATH in some cases.
  fs::create_symlink(TIDEWALL_BIN, path_with_engine / "tidewall");
  // This folder holds the launcher itself under the name tidewall, so putting it first on PATH
  // checks that the launcher skips itself.
  const std::string launcher_dir = (p.repo.path() / "node_modules" / ".bin").string();
  // JavaScript run before the launcher that sets process.arch to arm64, so the launcher finds no
  // prebuilt package for the platform.
  const std::string kArm = "Object.defineProperty(process, 'arch', {value: 'arm64'});";
  const std::string kNoPrebuilt =
      "tidewall: no prebuilt engine for linux-arm64 (prebuilt: linux-x64); build tidewall from source and put it "
      "on PATH, or set TIDEWALL_BIN to it\n";
  const std::string kNotInstalled =
      "tidewall: the engine package tidewall-linux-x64 for linux-x64 is not installed (was it left out with "
      "--omit=optional or --no-optional?); reinstall tidewall, or put a tidewall engine on PATH or in TIDEWALL_BIN\n";
  const std::string kEngineVersion = "tidewall-rs " + kVersion + "\n";
  struct Case {
    std::string name, node_prelude, path;
    std::map<std::string, std::string> env;
    int want_status;
    std::string want_out, want_err;
  };
  const Case cases[] = {
      {"a platform without an engine package", kArm, p.env.path, {}, 1, "", kNoPrebuilt},
      {"the engine package left out of the install", "", p.env.path, {}, 1, "", kNotInstalled},
      {"only the launcher itself on PATH", kArm, launcher_dir + ":" + p.env.path, {}, 1, "", kNoPrebuilt},
      {"an engine on PATH",
       kArm,
       launcher_dir + ":" + path_with_engine.string() + ":" + p.env.path,
       {},
       0,
       kEngineVersion,
       ""},
      {"an engine on PATH when the package is missing",
       "",
       path_with_engine.string() + ":" + p.env.path,
       {},
       0,
       kEngineVersion,
       ""},
      {"TIDEWALL_BIN", kArm, p.env.path, {{"TIDEWALL_BIN", TIDEWALL_BIN}}, 0, kEngineVersion, ""},
      {"started by another launcher: no second search",
       kArm,
       path_with_engine.string() + ":" + p.env.path,
       {{"TIDEWALL_FROM_LAUNCHER", "1"}},
       1,
       "",
       kNoPrebuilt},
      {"TIDEWALL_BIN naming the launcher",
       kArm,
       p.env.path,
       {{"TIDEWALL_BIN", launcher_dir + "/tidewall"}},
       1,
       "",
       kNoPrebuilt},
  };
  // The engine package is moved out of node_modules before any case runs. The cases with an empty
  // prelude stay on linux-x64 and so reach the "not installed" path instead of "no prebuilt".
  fs::rename(p.repo.path() / "node_modules" / kEnginePackage, p.repo.path() / "engine-package-aside");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BinaryEnv env = p.env;
    env.path = c.path;
    // Each case starts from the project environment, sets its own PATH and adds its own variables
    // on top.
    for (const auto& [key, value] : c.env) env.extra[key] = value;
    // Runs the launcher script inside node. The prelude runs first, argv[1] is set to the .bin
    // path so the launcher sees itself where npm links it, and --version is added as the engine
    // argument.
    BinaryRun run = run_program(
        "node",
        {"-e", c.node_prelude + "process.argv[1] = './node_modules/.bin/tidewall'; process.argv.push('--version');" +
                   "require('./node_modules/tidewall/bin/tidewall.js')"},
        env);
    EXPECT_EQ(run.status, c.want_status);
    EXPECT_EQ(run.out, c.want_out);
    EXPECT_EQ(run.err, c.want_err);
  }
}

TEST(NpmPackage, HuskyRunsTheGateAlsoAfterItsPrepareStepRanAgain) {
  SKIP_WITHOUT_TARBALLS();
  // Skipped when the pinned toolchain has no husky.
  TIDEWALL_REQUIRE_PINNED_TOOLS("husky");
  NpmProject p;
  TempDir packs;
  install_with_husky(p, packs);
  // Needed because the fatal assertions in install_with_husky leave only that helper.
  if (HasFatalFailure()) return;
  ASSERT_EQ(p.npx({"init"}).status, 0);

  // husky init writes "npm test" as the hook. It is replaced with an echo, so commits neither run
  // npm test nor pass silently: the echo proves husky ran the project's hook.
  BinaryRun husky_init = p.run("npx", {"husky", "init"});
  ASSERT_EQ(husky_init.status, 0) << husky_init.err;
  ASSERT_EQ(p.repo.read(".husky/pre-commit"), "npm test\n");
  p.repo.write(".husky/pre-commit", "echo husky ran the project hook\n");

  // The expected text uses fs::canonical because the engine prints the resolved repository path.
  BinaryRun install_hooks = p.npx({"install-hooks", "--config", ".tidewall/config.toml"});
  EXPECT_EQ(install_hooks.out, "tidewall: pre-commit hook appended (" + fs::canonical(p.repo.path()).string() +
                                   "/.husky/pre-commit)\n"
                                   "tidewall: husky found — the block is in its pre-commit file, which husky runs "
                                   "and keeps\n");
  EXPECT_EQ(install_hooks.status, 0) << install_hooks.err;

  const std::string rounds[] = {"after husky init", "after npm install ran husky's prepare again"};
  for (size_t round = 0; round < std::size(rounds); ++round) {
    SCOPED_TRACE(rounds[round]);
    // The round number goes into the file, so each round has a real change to commit.
    p.repo.write("src/cart.ts",
                 "export const total = (items: number[]) => items.length + " + std::to_string(round) + ";\n");
    p.repo.git({"add", "-A"});
    BinaryRun clean = p.commit();
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(contains(clean.err, "husky ran the project hook")) << clean.err;

    p.repo.write_and_stage("src/cart.ts", kAsAnySource);
    BinaryRun blocked = p.commit();
    EXPECT_EQ(blocked.status, 1);
    EXPECT_TRUE(contains(blocked.err, "as-any-cast")) << blocked.err;
    // Puts cart.ts back to HEAD in both index and work tree, so the next round starts from a clean
    // state.
    p.repo.git({"checkout", "HEAD", "--", "src/cart.ts"});

    // Deletes husky's generated .husky/_ folder. `npm install` runs husky's prepare step again,
    // which rebuilds it, and the next round shows that the gate still runs after that.
    fs::remove_all(p.repo.path() / ".husky" / "_");
    BinaryRun reinstall = p.run("npm", {"install"});
    ASSERT_EQ(reinstall.status, 0) << reinstall.err;
    ASSERT_TRUE(p.repo.exists(".husky/_/pre-commit"));
  }
}

// Taking tidewall out again: after `uninstall`, and after the packages are gone, a plain commit
// passes and husky's hook holds only the project's own line.
TEST(NpmPackage, UninstallUnderHuskyLeavesCommitsWorking) {
  SKIP_WITHOUT_TARBALLS();
  TIDEWALL_REQUIRE_PINNED_TOOLS("husky");
  NpmProject p;
  TempDir packs;
  install_with_husky(p, packs);
  if (HasFatalFailure()) return;
  // Here husky is set up before tidewall init, so init finds husky and appends its block to
  // husky's pre-commit file.
  ASSERT_EQ(p.run("npx", {"husky", "init"}).status, 0);
  const std::string own_hook = "echo husky ran the project hook\n";
  p.repo.write(".husky/pre-commit", own_hook);
  BinaryRun init = p.npx({"init"});
  ASSERT_EQ(init.status, 0) << init.err;
  const std::string root = fs::canonical(p.repo.path()).string();
  EXPECT_TRUE(
      contains(init.out, "\npre-commit hook: appended — husky found; block in " + root + "/.husky/pre-commit\n"))
      << init.out;

  p.repo.write_and_stage("src/cart.ts", kAsAnySource);
  BinaryRun blocked = p.commit();
  EXPECT_EQ(blocked.status, 1);
  EXPECT_TRUE(contains(blocked.err, "as-any-cast")) << blocked.err;

  BinaryRun uninstall = p.npx({"uninstall"});
  EXPECT_EQ(uninstall.status, 0) << uninstall.err;
  EXPECT_TRUE(contains(uninstall.out, "tidewall: pre-commit hook block removed (" + root + "/.husky/pre-commit)\n"))
      << uninstall.out;
  EXPECT_TRUE(contains(uninstall.out, "tidewall: left " + root + "/.tidewall/ ")) << uninstall.out;
  EXPECT_TRUE(contains(uninstall.out, "`npm rm tidewall`")) << uninstall.out;
  // After removal the hook file has to match the project's own line byte for byte.
  EXPECT_EQ(p.repo.read(".husky/pre-commit"), own_hook);

  // The as-any change staged earlier is still staged; with the block gone, this commit has to
  // pass.
  BinaryRun passed = p.commit();
  EXPECT_EQ(passed.status, 0) << passed.err;
  EXPECT_TRUE(contains(passed.err, "husky ran the project hook")) << passed.err;

  // With both packages removed as well, a commit still passes, so nothing left in the hook needs
  // tidewall.
  ASSERT_EQ(p.run("npm", {"rm", "tidewall", kEnginePackage}).status, 0);
  p.repo.write_and_stage("src/cart.ts", "export const total = 2;\n");
  BinaryRun without_package = p.commit();
  EXPECT_EQ(without_package.status, 0) << without_package.err;
}

}  // namespace
}  // namespace tidewall::testing
