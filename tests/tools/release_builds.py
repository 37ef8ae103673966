"""What the tests that build the release again share: the environment of a build, one logged
build step, builds side by side with the log of the one that failed, and a file's bytes."""
import concurrent.futures
import os
import subprocess
import sys

# The test run's environment without what pins its clock or dates its sources.
BUILD_ENV = {name: value for name, value in os.environ.items()
             if name not in ("LD_PRELOAD", "FAKETIME", "FAKETIME_FMT", "SOURCE_DATE_EPOCH")}


def package_env(home, **settings):
    """A packager's build's environment: none of the test run's pins or flags, no git, no CI
    (a builder is not CI: a test that its builder cannot give what it needs, root say, is left
    out with its line, as it is in sbuild's and makepkg's own roots), the user's own home."""
    env = {name: value for name, value in BUILD_ENV.items()
           if not name.startswith(("DEB_", "DH_", "MAKE", "CTEST", "GIT_"))
           and name not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS", "DESTDIR", "TZ", "CI")}
    env.update(HOME=home, LC_ALL="C.UTF-8", **settings)
    return env


def read(path):
    """The bytes of the file at `path`, or None when there is none."""
    if not os.path.exists(path):
        return None
    with open(path, "rb") as data:
        return data.read()


def step(tree, log, argv, build_env, umask=0o022):
    """One command in `tree`, its output appended to `log`; its exit status."""
    log.write(f"$ {' '.join(argv)}\n")
    log.flush()
    return subprocess.run(argv, cwd=tree, env=build_env, stdout=log, stderr=subprocess.STDOUT,
                          preexec_fn=lambda: os.umask(umask), timeout=1200, check=False).returncode


def build_side_by_side(work, builds):
    """Runs each (tree, build) of `builds` at once, build(tree, log) with a log in `work`; a build
    returns None, or what failed, and the first failure ends the test with its log's end."""
    logs = [open(os.path.join(work, f"build-{index}.log"), "w+") for index in range(len(builds))]
    with concurrent.futures.ThreadPoolExecutor(len(builds)) as pool:
        results = [pool.submit(build, tree, log) for (tree, build), log in zip(builds, logs)]
        for (tree, _), log, result in zip(builds, logs, results):
            if result.result() is not None:
                log.seek(0)
                sys.exit(f"FAIL {result.result()} failed in {tree}:\n{log.read()[-4000:]}")
