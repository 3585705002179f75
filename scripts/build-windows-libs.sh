#!/usr/bin/env bash
# Fetches the Debian source packages of SQLite, zlib, libxml2 and libxslt and cross-builds them as
# static 32-bit Windows libraries: build-windows-libs.sh FOLDER. Sources go to FOLDER/src, the
# libraries, headers and licences to FOLDER/prefix. A finished library is not built again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
folder="$(mkdir -p "$1" && cd "$1" && pwd)"
src="$folder/src"
prefix="$folder/prefix"
jobs="$(nproc 2>/dev/null || echo 2)"
[ "$jobs" -gt 8 ] && jobs=8
cross=i686-w64-mingw32
toolchain="$root/cmake/mingw-i686.cmake"
mkdir -p "$src" "$prefix/lib" "$prefix/include" "$prefix/licenses"

# Unpacks the package's source (Debian patches applied) once; prints its folder.
fetch() {
  local package="$1" source_name="${2:-$1}"
  local found
  found="$(find "$src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -n 1)"
  if [ -z "$found" ]; then
    # A second and third try for a mirror that hiccups.
    local try
    for try in 1 2 3; do
      (cd "$src" && apt-get source -qq "$source_name" >/dev/null 2>"$src/$package.log") && break
      if [ "$try" -eq 3 ]; then
        cat "$src/$package.log" >&2
        exit 1
      fi
      sleep 5
    done
    found="$(find "$src" -maxdepth 1 -type d -name "$package-[0-9]*" | head -n 1)"
  fi
  [ -n "$found" ] || { echo "no source folder for $package" >&2; exit 1; }
  echo "$found"
}

# A library counts as built when its stamp names the current version of this script; the thread
# runtime's also names its addition and the cross compiler's version whose source it is built from.
version="$(sha256sum "$0" | cut -d ' ' -f 1)"
stamp() { [ "$(cat "$prefix/.built-$1" 2>/dev/null)" = "${2:-$version}" ]; }
done_stamp() { echo "${2:-$version}" >"$prefix/.built-$1"; }

cross_cmake() {
  local source="$1" build="$2"
  shift 2
  cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix;/usr/$cross" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DCMAKE_C_FLAGS="-DLIBXML_STATIC -DLIBXSLT_STATIC -DLIBEXSLT_STATIC" \
    "$@" >"$build.log" 2>&1 ||
    { tail -n 30 "$build.log" >&2; exit 1; }
  cmake --build "$build" -j "$jobs" >>"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; exit 1; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 30 "$build.log" >&2; exit 1; }
}

# The thread runtime (winpthreads) of the installed cross compiler's version, built here so that a
# DLL can release at its unload what the runtime keeps for the process (the compiler's own copy
# keeps it for good): thread.c is compiled with scripts/thread_runtime/thread_release.c's
# addition. It takes the place of the compiler's libpthread.a in every link of the build.
runtime_version="$(dpkg-query -W -f='${Version}' mingw-w64-i686-dev)"
runtime_stamp="$version $(sha256sum "$root/scripts/thread_runtime/thread_release.c" |
  cut -d ' ' -f 1) $runtime_version"
if ! stamp winpthreads "$runtime_stamp"; then
  runtime="$src/mingw-w64-$runtime_version"
  if [ ! -d "$runtime/winpthreads/src" ]; then
    mkdir -p "$runtime"
    # Only the runtime's folder of the large source is unpacked; it has no Debian patches.
    for try in 1 2 3; do
      (cd "$runtime" && apt-get source -qq --download-only "mingw-w64=$runtime_version" \
        >/dev/null 2>"$src/mingw-w64.log") && break
      if [ "$try" -eq 3 ]; then
        cat "$src/mingw-w64.log" >&2
        exit 1
      fi
      sleep 5
    done
    tar -xjf "$runtime"/mingw-w64_*.orig.tar.bz2 -C "$runtime" --strip-components=2 \
      --wildcards '*/mingw-w64-libraries/winpthreads/*'
  fi
  build="$folder/winpthreads-build"
  rm -rf "$build"
  mkdir -p "$build"
  for file in barrier cond misc mutex rwlock spinlock ref sem sched clock nanosleep; do
    "$cross-gcc-posix" -O2 -Wall -DWIN32_LEAN_AND_MEAN -DIN_WINPTHREAD -DWINPTHREAD_DBG=1 \
      -D__USE_MINGW_ANSI_STDIO=0 -I"$runtime/winpthreads/include" \
      -c "$runtime/winpthreads/src/$file.c" -o "$build/$file.o"
  done
  "$cross-gcc-posix" -O2 -Wall -DWIN32_LEAN_AND_MEAN -DIN_WINPTHREAD -DWINPTHREAD_DBG=1 \
    -D__USE_MINGW_ANSI_STDIO=0 -I"$runtime/winpthreads/include" -I"$runtime/winpthreads/src" \
    -c "$root/scripts/thread_runtime/thread_release.c" -o "$build/thread.o"
  rm -f "$prefix/lib/libpthread.a" "$prefix/lib/libwinpthread.a"
  "$cross-ar" rcs "$prefix/lib/libwinpthread.a" "$build"/*.o
  cp "$prefix/lib/libwinpthread.a" "$prefix/lib/libpthread.a"
  cp "$runtime/winpthreads/COPYING" "$prefix/licenses/winpthreads.txt"
  done_stamp winpthreads "$runtime_stamp"
fi

# zlib: the release suite's version (see install-windows-deps.sh).
if ! stamp zlib; then
  dir="$(fetch zlib)"
  # Debian's source lacks the win32 makefiles; the library is its C files.
  mkdir -p "$folder/zlib-build"
  rm -f "$prefix/lib/libz.a"
  for file in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
    inftrees trees uncompr zutil; do
    "$cross-gcc-posix" -O2 -c "$dir/$file.c" -o "$folder/zlib-build/$file.o"
  done
  "$cross-ar" rcs "$prefix/lib/libz.a" "$folder"/zlib-build/*.o
  cp "$dir/zlib.h" "$dir/zconf.h" "$prefix/include/"
  sed -n '/Copyright/,$p' "$dir/README" >"$prefix/licenses/zlib.txt"
  done_stamp zlib
fi

# SQLite: the amalgamation is generated on this machine (it needs tclsh), then cross-compiled.
if ! stamp sqlite3; then
  dir="$(fetch sqlite3)"
  if [ ! -f "$dir/bld/sqlite3.c" ]; then
    mkdir -p "$dir/bld"
    (cd "$dir/bld" && ../configure >/dev/null 2>&1 && make -j "$jobs" sqlite3.c >/dev/null 2>&1)
  fi
  "$cross-gcc-posix" -O2 -c "$dir/bld/sqlite3.c" -o "$folder/sqlite3.o" \
    -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA=1 -DSQLITE_OMIT_LOAD_EXTENSION=1 \
    -DSQLITE_WIN32_MALLOC=0
  rm -f "$prefix/lib/libsqlite3.a"
  "$cross-ar" rcs "$prefix/lib/libsqlite3.a" "$folder/sqlite3.o"
  cp "$dir/bld/sqlite3.h" "$dir/bld/sqlite3ext.h" "$prefix/include/"
  cp "$dir/debian/copyright" "$prefix/licenses/sqlite3.txt"
  done_stamp sqlite3
fi

# libxml2 and libxslt with their CMake files, as static libraries (without the *_STATIC macros
# their functions are marked for export and every DLL linking them would export them too); without iconv (the plug-ins hand libxml2 a handler
# for windows-1252), HTTP, FTP, Python or programs.
if ! stamp libxml2; then
  dir="$(fetch libxml2)"
  cross_cmake "$dir" "$folder/libxml2-build" -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF \
    -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=ON -DLIBXML2_WITH_PYTHON=OFF \
    -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_TESTS=OFF \
    -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_THREADS=ON
  cp "$dir/Copyright" "$prefix/licenses/libxml2.txt"
  done_stamp libxml2
fi
if ! stamp libxslt; then
  dir="$(fetch libxslt)"
  cross_cmake "$dir" "$folder/libxslt-build" -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_TESTS=OFF \
    -DLIBXSLT_WITH_PROGRAMS=OFF -DLIBXSLT_WITH_CRYPTO=OFF -DLIBXSLT_WITH_PROFILER=OFF \
    -DLIBXSLT_WITH_MODULES=OFF \
    -DLibXml2_DIR="$(find "$prefix/lib/cmake" -maxdepth 1 -type d -name 'libxml2-*' | head -n 1)"
  cp "$dir/COPYING" "$prefix/licenses/libxslt.txt"
  done_stamp libxslt
fi

# GoogleTest from Debian's googletest package, for the test programs that run under Wine.
if ! stamp googletest; then
  cross_cmake /usr/src/googletest "$folder/googletest-build" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
    -Dgtest_force_shared_crt=ON
  done_stamp googletest
fi
