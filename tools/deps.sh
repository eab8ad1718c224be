# Sourced by the tools: installs the Debian packages a step needs when they are
# missing and we are root; otherwise says exactly what to install.

# ensure_packages GROUP: GROUP is native, windows or fuzz.
ensure_packages() {
  local wanted
  case "$1" in
    native) wanted="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev" ;;
    # clang and lld 16 build the DLL and its PDB against MinGW-w64's GCC 12
    # runtime: the win32 thread model's for the DLL, the posix one's for the
    # tests.
    windows) wanted="g++-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-win32 clang-16 lld-16 llvm-16 wine64
                     binutils-mingw-w64-x86-64 python3" ;;
    fuzz) wanted="clang libclang-rt-14-dev" ;;
    *) echo "ensure_packages: unknown group '$1'" >&2; return 2 ;;
  esac
  local missing=""
  for p in $wanted; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  else
    echo "Missing packages:$missing"
    echo "Install them with: sudo apt-get update && sudo apt-get install -y$missing"
    return 1
  fi
}
