# The Debian packages the build, the tests and the scan need. Sourced by the
# scripts; installs only what is missing.
VX_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev liblcms2-dev libtiff-dev netpbm
  libusb-1.0-0-dev umockdev libumockdev-dev
  libsdl2-dev xvfb libx11-dev libxtst-dev
)
# What scripts/fuzz adds: clang with libFuzzer and the sanitizer runtimes.
VX_FUZZ_PACKAGES=(clang libclang-rt-dev)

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
