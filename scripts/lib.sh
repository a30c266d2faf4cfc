# Shared by the scripts in this folder; source it after cd to the checkout.

# Configures a build folder the first time only; later builds re-run CMake
# by themselves when a CMakeLists.txt changes.
configure_once() {  # $1: build folder; the rest: CMake options
    local folder=$1
    shift
    if [ ! -f "$folder/build.ninja" ]; then
        mkdir -p "$folder"
        cmake -S . -B "$folder" -G Ninja "$@" >"$folder/configure.log" 2>&1 ||
            { cat "$folder/configure.log"; return 1; }
    fi
}

# Runs a command and, while it runs, says every 20 seconds (KEEP_SAYING_SECONDS)
# on standard output that it still does, so that no step is silent for long:
#   keep_saying WHAT [--log FILE] COMMAND...
# With --log, the command's output (both streams) goes to FILE, while the
# lines saying it still runs go on reaching the terminal. The ticker's
# sleep holds none of the caller's streams and ends with it, so a pipe the
# caller writes into closes as soon as the command ends.
keep_saying() {
    local what=$1 started=$SECONDS status=0 ticker log=
    shift
    if [ "${1:-}" = --log ]; then
        log=$2
        shift 2
    fi
    (
        nap=
        trap '[ -z "$nap" ] || kill "$nap" 2>/dev/null; exit 0' TERM
        while :; do
            sleep "${KEEP_SAYING_SECONDS:-20}" </dev/null >/dev/null 2>&1 &
            nap=$!
            wait "$nap"
            echo "  ... still $what ($((SECONDS - started)) s)"
        done
    ) &
    ticker=$!
    if [ -n "$log" ]; then
        "$@" >"$log" 2>&1 || status=$?
    else
        "$@" || status=$?
    fi
    kill "$ticker" 2>/dev/null || true
    wait "$ticker" 2>/dev/null || true
    return "$status"
}

# Installs what is missing and builds the programs into build/ with
# Debian's hardening flags (fortify, stack protector, relro, bind-now; the
# compiler makes position-independent executables by default).
# $1: the set of packages to install, as install-deps.sh takes it (run by default).
build_programs() {
    bash scripts/install-deps.sh "${1:-run}"
    flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
    configure_once build -DCMAKE_BUILD_TYPE=Release -DVANTORRA_TESTS=OFF
    # Again each time, so that a folder configured before gets the flags too.
    cmake -S . -B build "-DCMAKE_CXX_FLAGS=$(flags CXXFLAGS) $(flags CPPFLAGS)" \
        "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)" "-DVANTORRA_HOMEPAGE=${VANTORRA_HOMEPAGE:-}" >/dev/null
    keep_saying "building the programs into build/" cmake --build build
}

# Sets the DPI that Wine gives windows, in the registry of the prefix that
# WINEPREFIX names, for programs started after it; WINE names Wine's loader.
set_wine_dpi() {
    "$WINE" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
}

# Qt wants a private runtime folder; root shells often have none. This one
# is the user's own, kept from run to run as a session's would be. (Git Bash
# on Windows, where the Windows tests run natively, needs none.)
if [ -z "${XDG_RUNTIME_DIR:-}" ] && [ "${OS:-}" != Windows_NT ]; then
    XDG_RUNTIME_DIR=${TMPDIR:-/tmp}/vantorra-runtime-$(id -u)
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    if [ ! -O "$XDG_RUNTIME_DIR" ] || [ -L "$XDG_RUNTIME_DIR" ]; then
        echo "$XDG_RUNTIME_DIR belongs to someone else; set XDG_RUNTIME_DIR to a folder of your own" >&2
        exit 1
    fi
    chmod 700 "$XDG_RUNTIME_DIR"
    export XDG_RUNTIME_DIR
fi
