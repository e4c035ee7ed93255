# The Debian packages the build, the tests and the scan need, and the
# configuration of the sanitizer tree that scripts/test and scripts/fuzz
# share. Sourced by the scripts; installs only what is missing.
VX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev liblcms2-dev libtiff-dev netpbm
  libusb-1.0-0-dev umockdev libumockdev-dev
  libsdl2-dev xvfb libx11-dev libxtst-dev libxfixes-dev
  libfreetype-dev fonts-dejavu-core fonts-dejavu-extra
  libsndfile1-dev libasound2-dev
)
# The sanitizer tree's compiler: clang with libFuzzer and the sanitizer
# runtimes, and its linker (cmake/Vellumix.cmake).
VX_CLANG_PACKAGES=(clang libclang-rt-dev lld)

vx_install_deps() {
  local missing=()
  local p
  for p in "${VX_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages: ${missing[*]} (run as root to install them)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}" >&2
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# vx_timed NAME COMMAND...: runs one phase of a script and says how long it
# took; the status is the command's.
vx_timed() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "$(basename "$0"): $name took $((SECONDS - start)) s" >&2
  return $rc
}

# vx_configure_sanitizer_tree DIR [cmake options]: the tree the tests and the
# fuzz targets share, compiled once. clang with AddressSanitizer and
# UndefinedBehaviorSanitizer; every library also carries libFuzzer's coverage
# counters, so the fuzz targets link against the objects the tests ran;
# line tables for debug information, which is all a stack trace needs.
vx_configure_sanitizer_tree() {
  local build=$1
  shift
  # A tree another compiler configured is configured anew.
  if [ -f "$build/CMakeCache.txt" ] &&
      ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
  fi
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DVX_SANITIZE=ON -DVX_FUZZ=ON -DVX_WERROR=ON -DVX_BUILD_TESTS=ON -DVX_DEBUG_INFO=lines "$@"
}
