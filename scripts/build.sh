# Shared by scripts/test and scripts/run: set up dependencies when missing,
# then configure, build and install into build/install.
root="${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
source "$root/scripts/deps.env"

# Two builds, each in a folder of its own so neither rebuilds the other:
#   VN_BUILD_KIND=test (the default; scripts/test): build/, with every test
#     program, every target at -O0 -g1 without NDEBUG so the asserts run under
#     every test; its install is the program to try a change in.
#   VN_BUILD_KIND=release (scripts/run, scripts/bench): build-release/, only
#     the deliverables (and the benchmarks for scripts/bench).
#   VN_BUILD_KIND=sanitize (scripts/test --sanitize): build-sanitize/, the
#     test build with AddressSanitizer and UndefinedBehaviorSanitizer.
# VN_BUILD_DIR moves the folder of either.
VN_BUILD_KIND="${VN_BUILD_KIND:-test}"
case "$VN_BUILD_KIND" in
  test)
    VN_BUILD_DIR="${VN_BUILD_DIR:-$root/build}"
    vn_kind_args=(-DCMAKE_BUILD_TYPE=Debug -DVN_BUILD_TESTS=ON) ;;
  release)
    VN_BUILD_DIR="${VN_BUILD_DIR:-$root/build-release}"
    vn_kind_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVN_BUILD_TESTS=OFF) ;;
  sanitize)
    VN_BUILD_DIR="${VN_BUILD_DIR:-$root/build-sanitize}"
    vn_kind_args=(-DCMAKE_BUILD_TYPE=Debug -DVN_BUILD_TESTS=ON -DVN_SANITIZE=ON) ;;
  *)
    echo "VN_BUILD_KIND must be test, release or sanitize, not '$VN_BUILD_KIND'" >&2
    exit 2 ;;
esac
# More cache settings for the configure (scripts/bench adds the benchmarks).
vn_extra_args=()
VN_INSTALL_DIR="$VN_BUILD_DIR/install"

# VN_JOBS caps the parallel jobs of the build (default: one per processor)
# and of the tests (default: half as many again).

# Set by vn_setup_and_build: the build's wall time in seconds and this build's
# ccache line ("hits/cacheable (rate)"), empty without ccache.
VN_BUILD_SECONDS=0
VN_CCACHE_SUMMARY=""

# Arguments, when given, are a command run after configuring and before
# building (scripts/test checks the includes there).
vn_setup_and_build() {
  bash "$root/scripts/setup"
  local started=$SECONDS
  # This build's own ccache counters, apart from the cache's totals.
  export CCACHE_STATSLOG="$VN_BUILD_DIR/ccache-stats.log"
  mkdir -p "$VN_BUILD_DIR"
  rm -f "$CCACHE_STATSLOG"
  # CMake describes its targets to scripts/check-deps through its file API.
  mkdir -p "$VN_BUILD_DIR/.cmake/api/v1/query"
  touch "$VN_BUILD_DIR/.cmake/api/v1/query/codemodel-v2"
  cmake -S "$root" -B "$VN_BUILD_DIR" -G Ninja \
    -DVN_WHISPER_PREFIX="$VN_WHISPER_PREFIX" -DVN_WHISPER_CLI_PREFIX="$VN_WHISPER_CLI_PREFIX" \
    -DVN_WHISPER_CLI_UPSTREAM_PREFIX="$VN_WHISPER_CLI_UPSTREAM_PREFIX" \
    -DVN_ORT_PREFIX="$VN_ORT_PREFIX" \
    -DVN_NEWSREADER_PREFIX="$VN_NEWSREADER_PREFIX" -DVN_READER_FONTS_PREFIX="$VN_READER_FONTS_PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$VN_INSTALL_DIR" "${vn_kind_args[@]}" "${vn_extra_args[@]}" >/dev/null
  if [ "$#" -gt 0 ]; then "$@"; fi
  cmake --build "$VN_BUILD_DIR" -j "${VN_JOBS:-$(nproc)}"
  cmake --install "$VN_BUILD_DIR" >/dev/null
  VN_BUILD_SECONDS=$((SECONDS - started))
  if command -v ccache >/dev/null && [ -f "$CCACHE_STATSLOG" ]; then
    VN_CCACHE_SUMMARY="$(ccache --show-log-stats | sed -n 's/^ *Hits: *//p' | head -n1)"
  fi
  unset CCACHE_STATSLOG
}
