# Shared by scripts/test and scripts/run: set up dependencies when missing,
# then configure, build and install into build/install.
root="${root:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
source "$root/scripts/deps.env"
VN_BUILD_DIR="${VN_BUILD_DIR:-$root/build}"
VN_INSTALL_DIR="$VN_BUILD_DIR/install"

vn_setup_and_build() {
  bash "$root/scripts/setup"
  cmake -S "$root" -B "$VN_BUILD_DIR" -G Ninja \
    -DVN_WHISPER_PREFIX="$VN_WHISPER_PREFIX" -DVN_ORT_PREFIX="$VN_ORT_PREFIX" \
    -DVN_NEWSREADER_PREFIX="$VN_NEWSREADER_PREFIX" \
    -DCMAKE_INSTALL_PREFIX="$VN_INSTALL_DIR" >/dev/null
  cmake --build "$VN_BUILD_DIR" -j "$(nproc)"
  cmake --install "$VN_BUILD_DIR" >/dev/null
}
