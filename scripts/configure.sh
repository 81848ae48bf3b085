# Sourced by the build scripts: configure_build DIR [CMAKE ARGS...] configures a Ninja build
# of the source tree in DIR unless a finished one is there.
#
# CMake writes build.ninja last, once the whole configure and generate step has succeeded, so
# a folder without it holds a configure that failed or was cut off: its cache is removed and
# the configure runs again, which is how a build recovers by itself once what it lacked has
# been installed. The configure's output goes to DIR/configure.log and is shown when it fails.

configure_build() {
  local dir=$1
  shift
  if [[ -f "$dir/build.ninja" && -f "$dir/CMakeCache.txt" ]]; then
    return 0
  fi
  rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  mkdir -p "$dir"
  if ! cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" \
    >"$dir/configure.log" 2>&1; then
    tail -n 30 "$dir/configure.log" >&2
    rm -f "$dir/CMakeCache.txt"
    echo "build: configuring $dir failed (whole output in $dir/configure.log);" \
      "the next build configures it again" >&2
    return 1
  fi
}

# Stops with the set-up command to run when packages the build needs are missing.
require_packages() {
  local missing
  if ! missing=$(bash "$root/scripts/setup.sh" --check); then
    echo "build: missing Debian packages: $missing" >&2
    echo "build: install them with: sudo bash $root/scripts/setup.sh" >&2
    exit 1
  fi
}
